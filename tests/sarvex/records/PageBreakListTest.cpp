/*
 * Takes the row and column break lists from loading a record, through edits and shifts, to saving.
 * Positions are compared through a helper that sorts the list first, so insertion order does not
 * matter. Saved output is read back as 16-bit fields: a 4-byte record header, a count, then 6
 * bytes for each break.
 */
#include "sarvex/records/PageBreakList.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingStream.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

// Sorts the caller's own list, because Item follows the stored order; the list stays sorted
// afterwards.
std::vector<int> Ids(TPageBreakList& list) {
  list.Sort();
  std::vector<int> r;
  for (int i = 0; i < list.RealCount(); ++i) r.push_back(list.Item(i).Id());
  return r;
}

// The count fills one byte and the next is fixed at zero, so this suits fewer than 256 entries.
// Each value is cut to its low 16 bits, low byte first.
std::vector<uint8_t> Body(std::initializer_list<std::array<int, 3>> entries) {
  std::vector<uint8_t> b{static_cast<uint8_t>(entries.size()), 0};
  for (const auto& e : entries)
    for (int v : e) {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
  return b;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

struct TCountingListener : ISarvexTraceListener {
  int Count = 0;
  void OnError(const TSarvexErrorInfo&) override { ++Count; }
};

TEST(PageBreakListTest, LoadingAddingAndRemoving) {
  THPageBreakList list;
  // The second 10 is dropped on loading, and adding 10 again below leaves the count at 2 as well.
  list.AddRecord(TBiff8HPageBreakRecord(0x001B, Body({{10, 0, 255}, {5, 0, 255}, {10, 0, 255}})));
  EXPECT_EQ(Ids(list), (std::vector<int>{5, 10}));
  EXPECT_EQ(list.Item(0).Max(), 16383); // the BIFF8 edge means the whole sheet
  list.AddBreak(10, true);
  EXPECT_EQ(list.RealCount(), 2);
  list.AddBreak(7, false);
  list.DeleteBreak(5);
  EXPECT_EQ(Ids(list), (std::vector<int>{7, 10}));
  EXPECT_TRUE(list.HasPageBreak(7));

  // A record whose count promises more than it holds is refused.
  auto body = Body({{1, 0, 255}});
  // The count now claims 3 entries, or 18 bytes, while only 6 follow it.
  body[0] = 3;
  EXPECT_THROW(TBiff8VPageBreakRecord(0x001A, body), ESarvexXlsAdapterException);
}

TEST(PageBreakListTest, InsertingAndDeletingRows) {
  for (bool pinned : {false, true}) {
    THPageBreakList list;
    list.AddBreak(9, false);
    list.AddBreak(10, pinned);
    list.AddBreak(20, false);
    // The break at the insertion row itself moves, 10 to 13, unless it is pinned; 9 lies before it
    // and stays, and 20 becomes 23.
    list.InsertRows(10, 3);
    EXPECT_EQ(Ids(list), (std::vector<int>{9, pinned ? 10 : 13, 23}));
  }
  for (bool pinned : {false, true}) {
    THPageBreakList list;
    for (int r : {11, 12, 14, 20}) list.AddBreak(r, false);
    list.AddBreak(10, pinned);
    // Rows 10 to 14 go, taking the breaks at 11, 12 and 14 with them, and 20 moves up to 15. The
    // break at 10 survives only when pinned.
    list.DeleteRows(10, 5);
    EXPECT_EQ(Ids(list), pinned ? (std::vector<int>{10, 15}) : (std::vector<int>{15}));
  }
}

TEST(PageBreakListTest, AShiftPastTheLastRowChangesNothing) {
  THPageBreakList list;
  list.AddBreak(10, false);
  list.AddBreak(1048570, false);
  try {
    // 1048570 + 10 passes the last row, 1048575. The break at 10 could have moved to 20 but must
    // not, so a failed insert leaves no half-shifted list.
    list.InsertRows(5, 10);
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(static_cast<int>(e.ErrorCode()), 49);
  }
  EXPECT_EQ(Ids(list), (std::vector<int>{10, 1048570}));
  TVPageBreakList cols;
  cols.AddBreak(16380, false);
  EXPECT_THROW(cols.InsertCols(0, 10), ESarvexXlsAdapterException);
  EXPECT_EQ(Ids(cols), (std::vector<int>{16380}));
}

TEST(PageBreakListTest, WritingAndTheLimitOf1023) {
  THPageBreakList list;
  // Adds 1030 breaks from row 2060 down to 2, so the rows expected below also show that saving
  // puts them in order.
  for (int r = 1030; r >= 1; --r) list.AddBreak(r * 2, 0, 16383, false);
  TCountingListener listener;
  TSarvexTrace::TListenerScope scope(listener);
  TRecordingStream stream;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  list.SaveToStream(stream, save, nullptr);
  EXPECT_EQ(listener.Count, 1);
  ASSERT_EQ(stream.Bytes.size(), 4u + 6140u);
  EXPECT_EQ(U16(stream.Bytes, 0), 0x001B);
  EXPECT_EQ(U16(stream.Bytes, 2), 6140);
  EXPECT_EQ(U16(stream.Bytes, 4), 1023);
  EXPECT_EQ(U16(stream.Bytes, 6), 2);
  EXPECT_EQ(U16(stream.Bytes, 10), 255);
  // The last of the 1023 entries is row 2 * 1023 = 2046, so the 7 highest breaks are the ones left
  // out.
  EXPECT_EQ(U16(stream.Bytes, 4 + 2 + 6 * 1022), 2046);
  EXPECT_EQ(list.TotalSizeAll(), 6144);

  // With 1 as the first argument, the same overflow throws instead of being reported to the
  // listener.
  TSaveData raising(1, nullptr, nullptr, nullptr, 0);
  TRecordingStream other;
  EXPECT_THROW(list.SaveToStream(other, raising, nullptr), ESarvexXlsAdapterException);

  TVPageBreakList empty;
  TRecordingStream none;
  empty.SaveToStream(none, save, nullptr);
  EXPECT_TRUE(none.Bytes.empty());
  EXPECT_EQ(empty.TotalSizeAll(), 0);
}

TEST(PageBreakListTest, SavingARange) {
  THPageBreakList rows;
  for (int r : {2, 5, 12, 20, 21}) rows.AddBreak(r, false);
  // Both ends of the range count: 5, 12 and 20 are written, 2 and 21 are not. The third entry
  // starts at 4 + 2 + 2 * 6 = 18.
  TXlsCellRange range(5, 0, 20, 3);
  TRecordingStream stream;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  rows.SaveToStream(stream, save, &range);
  EXPECT_EQ(static_cast<int64_t>(stream.Bytes.size()), rows.TotalSize(&range));
  ASSERT_EQ(U16(stream.Bytes, 4), 3);
  EXPECT_EQ(U16(stream.Bytes, 6), 5);
  EXPECT_EQ(U16(stream.Bytes, 18), 20);

  TVPageBreakList cols;
  cols.AddBreak(3, 0, 1048575, false);
  TRecordingStream colStream;
  cols.SaveToStream(colStream, save, nullptr);
  // The end row 1048575 does not fit in 16 bits; the field holds 65535.
  EXPECT_EQ(U16(colStream.Bytes, 10), 65535);
}

TEST(PageBreakListTest, CopiesAreIndependent) {
  THPageBreakList a;
  a.AddBreak(4, true);
  THPageBreakList b;
  b.CopyFrom(&a);
  a.DeleteBreak(4);
  EXPECT_EQ(Ids(b), (std::vector<int>{4}));
  EXPECT_TRUE(b.Item(0).Pinned);
  EXPECT_THROW(b.CopyFrom(&b), ESarvexXlsAdapterException);
}

} // namespace
