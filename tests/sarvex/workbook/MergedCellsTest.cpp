// Merged-cell entries and the sheet's list of them: MERGEDCELLS records read and written in
// pieces of 513 areas, whole and range saves, and merged areas following the sheet's cells.
#include <gtest/gtest.h>

#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using MergedCellsR = TXlsCellRange; // top, left, bottom, right (0-based)

namespace {
const int MaxRow = TVevConsts::Get_Max_Rows();
const int MaxCol = TVevConsts::Get_Max_Columns();

struct TNewSheet {
  TNewSheet() : Sheet(&Globals, false, false, NewGuid()) { Sheet.EnsureRequiredRecords(); }
  TWorkbookGlobals Globals;
  TWorkSheet Sheet;
  TSheetInfo Info{0, 0, 0, &Globals, &Globals, &Sheet, &Sheet, false};
};

std::unique_ptr<TMergedCells> Entry(const std::vector<MergedCellsR>& areas) {
  auto entry = std::make_unique<TMergedCells>();
  for (const MergedCellsR& a : areas) entry->MergeCells(a.Top, a.Left, a.Bottom, a.Right);
  return entry;
}

std::vector<uint8_t> Saved(const TMergedCells& entry, const MergedCellsR* part = nullptr) {
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  if (part) entry.SaveRangeToStream(out, save, *part);
  else entry.SaveToStream(out, save);
  return out.Bytes;
}

struct TMergedCollect : ISarvexTraceListener {
  int Count = 0;
  void OnError(const TSarvexErrorInfo&) override { ++Count; }
};
} // namespace

TEST(MergedCellsTest, ManyAreasGoToRecordsOf513) {
  std::vector<MergedCellsR> areas;
  for (int i = 0; i < 600; ++i) areas.push_back(MergedCellsR(i * 2, 0, i * 2 + 1, 1));
  const auto entry = Entry(areas);
  EXPECT_EQ(entry->TotalSize(), 6 + 513 * 8 + 6 + 87 * 8);
  const std::vector<uint8_t> bytes = Saved(*entry);
  ASSERT_EQ(static_cast<int64_t>(bytes.size()), entry->TotalSize());
  // Two records, each with its own header and count.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6)), (std::vector<uint8_t>{0xE5, 0, 0x0A, 0x10, 1, 2}));
  const size_t second = 4 + 2 + 513 * 8;
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + second, bytes.begin() + second + 6)),
            (std::vector<uint8_t>{0xE5, 0, 0xBA, 0x02, 87, 0}));

  // Read back from the two records: two entries with the same areas.
  TxBaseRecord first(0xE5, std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + second));
  TCellMergingRecord last(0xE5, std::vector<uint8_t>(bytes.begin() + second + 4, bytes.end()));
  TMergedCells a, b;
  a.LoadFromStream(nullptr, first);
  b.LoadFromStream(nullptr, last);
  ASSERT_EQ(a.MergedCount() + b.MergedCount(), 600);
  EXPECT_EQ(b.MergedCellOneBased(86), MergedCellsR(1199, 1, 1200, 2));

  // An empty entry writes nothing.
  EXPECT_TRUE(Saved(TMergedCells()).empty());
  EXPECT_EQ(TMergedCells().TotalSize(), 0);
}

TEST(MergedCellsTest, RangeSavesWriteTheAreasInsideThePart) {
  const auto entry = Entry({MergedCellsR(0, 0, 1, 1), MergedCellsR(5, 5, 6, 6), MergedCellsR(3, 0, 9, 0)});
  const MergedCellsR part(2, 0, 7, 7);
  EXPECT_EQ(Saved(*entry, &part), (std::vector<uint8_t>{0xE5, 0, 10, 0, 1, 0, 5, 0, 6, 0, 5, 0, 6, 0}));
  EXPECT_EQ(entry->TotalRangeSize(part), 14);
  const MergedCellsR outside(20, 20, 30, 30);
  EXPECT_TRUE(Saved(*entry, &outside).empty());
  EXPECT_EQ(entry->TotalRangeSize(outside), 0);

  // The sheet's list: a null range saves all, a part only what lies inside it.
  TRangeList<TMergedCells> list;
  list.Add(Entry({MergedCellsR(0, 0, 1, 1)}));
  list.Add(Entry({MergedCellsR(5, 5, 6, 6), MergedCellsR(3, 3, 4, 4)}));
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  const MergedCellsR null = MergedCellsR::Null();
  list.SaveToStream(out, save, &null);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), list.TotalSize(nullptr));
  EXPECT_EQ(list.TotalSize(nullptr), 14 + 22);
  EXPECT_EQ(list.TotalSize(&part), 22);
}

TEST(MergedCellsTest, ReadAreasEndingBeforeTheyStartAreDroppedWithATrace) {
  // Count 3: a reversed row span, a good area, a reversed column span.
  TCellMergingRecord record(0xE5, std::vector<uint8_t>{3, 0, 5, 0, 2, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0,
                                                       0, 0, 0, 0, 4, 0, 3, 0});
  TMergedCollect trace;
  TSarvexTrace::TListenerScope scope(trace);
  TMergedCells entry;
  entry.LoadFromStream(nullptr, record);
  EXPECT_EQ(entry.MergedCount(), 1);
  EXPECT_EQ(entry.MergedCellOneBased(0), MergedCellsR(2, 2, 3, 2));
  EXPECT_EQ(trace.Count, 2);
  // A count past the record is an error of the file.
  TCellMergingRecord shortRecord(0xE5, std::vector<uint8_t>{2, 0, 1, 0, 2, 0, 0, 0, 1, 0});
  EXPECT_THROW(entry.LoadFromStream(nullptr, shortRecord), ESarvexException);
}

TEST(MergedCellsTest, EntryLookupsAndUnmerging) {
  auto entry = Entry({MergedCellsR(0, 0, 1, 1), MergedCellsR(3, 3, 5, 5), MergedCellsR(10, 0, 10, 4)});
  MergedCellsR found(-1, -1, -1, -1);
  EXPECT_FALSE(entry->CheckCell(2, 2, found));
  EXPECT_EQ(found, MergedCellsR(-1, -1, -1, -1));
  EXPECT_TRUE(entry->CheckCell(4, 5, found));
  EXPECT_EQ(found, MergedCellsR(3, 3, 5, 5));
  entry->UnMergeCells(3, 3, 5, 4); // no area with exactly these bounds
  EXPECT_EQ(entry->MergedCount(), 3);
  entry->UnMergeCellsInRangeFullyInside(0, 0, 9, 5); // keeps the row sticking out
  EXPECT_EQ(entry->MergedCount(), 1);
  entry->UnMergeCellsInRangeIncludeAll(10, 4, 12, 12);
  EXPECT_EQ(entry->MergedCount(), 0);
  // A copy has areas of its own.
  auto copy = TRangeEntry::Clone(Entry({MergedCellsR(0, 0, 1, 1)}).get(), nullptr);
  EXPECT_EQ(static_cast<TMergedCells&>(*copy).MergedCount(), 1);
  EXPECT_EQ(TRangeEntry::Clone(nullptr, nullptr), nullptr);
}

TEST(MergedCellsTest, ListCopiesAndForwardsRangeOperations) {
  TNewSheet t;
  TRangeList<TMergedCells> list, source;
  list.Add(Entry({MergedCellsR(0, 0, 1, 1)}));
  list.Add(Entry({}));
  source.Add(Entry({MergedCellsR(2, 0, 2, 3)}));
  source.Add(Entry({MergedCellsR(4, 0, 5, 0)}));
  list.CopyFrom(source, nullptr);
  ASSERT_EQ(list.Get_Count(), 4);
  EXPECT_EQ(list.Get_Item(0)->MergedCount(), 1);
  EXPECT_EQ(list.Get_Item(2)->MergedCellOneBased(0), MergedCellsR(3, 1, 3, 4));
  EXPECT_THROW(list.CopyFrom(list, nullptr), ESarvexException);
  EXPECT_THROW(list.Get_Item(4), EArgumentOutOfRangeException);
  // Deleting the rows of every area of an entry leaves the entry, empty.
  list.DeleteRange(MergedCellsR(4, 0, 5, MaxCol), 1, 0, t.Info);
  ASSERT_EQ(list.Get_Count(), 4);
  EXPECT_EQ(list.Get_Item(3)->MergedCount(), 0);
  // An empty list takes every operation.
  TRangeList<TMergedCells> empty;
  empty.InsertAndCopyRange(MergedCellsR(0, 0, 0, 0), 0, 0, 1, 0, 0, TVevInsertMode::InsertShiftDown, t.Info);
  empty.MoveRange(MergedCellsR(0, 0, 0, 0), 3, 3, t.Info);
  EXPECT_EQ(empty.TotalSize(nullptr), 0);
}

TEST(MergedCellsTest, SheetMergesAndAreasFollowRowsAndColumns) {
  TNewSheet t;
  TSheet& s = t.Sheet;
  s.MergeCells(1, 1, 2, 2);
  s.MergeCells(2, 2, 3, 3);
  s.MergeCells(0, 0, 0, 0); // one cell merges nothing
  EXPECT_EQ(s.MergedAreas(), (std::vector<MergedCellsR>{MergedCellsR(1, 1, 3, 3)}));

  struct Case {
    const char* name;
    MergedCellsR area, deleted;
    std::vector<MergedCellsR> expected;
  } deletions[] = {
      {"second row of A1:A3", MergedCellsR(0, 0, 2, 0), MergedCellsR(1, 0, 1, MaxCol), {MergedCellsR(0, 0, 1, 0)}},
      {"both rows of A1:A2", MergedCellsR(0, 0, 1, 0), MergedCellsR(0, 0, 1, MaxCol), {}},
      {"one row of A1:A2 leaves one cell", MergedCellsR(0, 0, 1, 0), MergedCellsR(1, 0, 1, MaxCol), {}},
  };
  for (const Case& c : deletions) {
    TNewSheet d;
    d.Sheet.MergeCells(c.area.Top, c.area.Left, c.area.Bottom, c.area.Right);
    d.Sheet.DeleteRange(c.deleted, 1, 0, d.Info);
    EXPECT_EQ(d.Sheet.MergedAreas(), c.expected) << c.name;
  }

  // Inserting whole rows copying rows 1-3 below them repeats the area inside them.
  TNewSheet c;
  c.Sheet.MergeCells(0, 0, 1, 1);
  c.Sheet.MergeCells(1, 3, 5, 3); // partly inside: shifted, not copied
  c.Sheet.InsertAndCopyRange(MergedCellsR(0, 0, 2, MaxCol), 3, 0, 2, 0, 0, TVevInsertMode::InsertWholeRows, c.Info);
  EXPECT_EQ(c.Sheet.MergedAreas(), (std::vector<MergedCellsR>{MergedCellsR(0, 0, 1, 1), MergedCellsR(1, 3, 11, 3), MergedCellsR(3, 0, 4, 1), MergedCellsR(6, 0, 7, 1)}));
}

TEST(MergedCellsTest, MovedAreasNeverOverlapWhatStays) {
  TNewSheet t;
  TSheet& s = t.Sheet;
  // C1:C4 is cut by the moved block A1:C2; its moved part C4:C5 covers C4, so of the part that
  // stays only C3 would be left, and a single cell merges nothing.
  s.MergeCells(0, 2, 3, 2);
  s.MergeCells(4, 0, 5, 5); // A5:F6, partly under the destination A4:C5: D5:F6 and A6:C6 stay
  s.MoveRange(MergedCellsR(0, 0, 1, 2), 3, 0, t.Info);
  EXPECT_EQ(s.MergedAreas(), (std::vector<MergedCellsR>{MergedCellsR(3, 2, 4, 2), MergedCellsR(4, 3, 5, 5), MergedCellsR(5, 0, 5, 2)}));
  // The notification for another sheet changes nothing.
  TSheetInfo other{1, 0, 0, &t.Globals, &t.Globals, &t.Sheet, &t.Sheet, false};
  s.MergedCells->Get_Item(0)->ArrangeMoveRange(MergedCellsR(0, 0, 9, 9), 20, 20, other);
  EXPECT_EQ(s.MergedCells->Get_Item(0)->MergedCount(), 3);
}

TEST(MergedCellsTest, AnInsertionTheAreasCannotFollowChangesNothing) {
  TNewSheet t;
  TSheet& s = t.Sheet;
  s.Cells->SetValue(0, 0, TCellValue(1.0), -1);
  s.MergeCells(0, 0, 1, 1);
  s.MergeCells(2, 0, 3, 1);
  const std::vector<MergedCellsR> before = s.MergedAreas();
  // Two copies of rows 1-4 at the sheet's end would put the second area's copy past the last row.
  EXPECT_THROW(s.InsertAndCopyRange(MergedCellsR(0, 0, 3, MaxCol), MaxRow - 5, 0, 2, 0, 0, TVevInsertMode::InsertWholeRows, t.Info),
               ESarvexException);
  EXPECT_EQ(s.MergedAreas(), before);
  // The cells were not copied either.
  TCellValue value;
  int32_t xf = 0;
  s.Cells->GetValue(MaxRow - 5, 0, -1, value, xf);
  EXPECT_TRUE(value.IsEmpty());
}

TEST(MergedCellsTest, WalkingTheMergedAreasAcrossEntries) {
  TNewSheet t;
  TSheet& s = t.Sheet;
  s.MergedCells->Add(Entry({MergedCellsR(0, 0, 1, 1), MergedCellsR(2, 2, 3, 3)}));
  s.MergedCells->Add(Entry({}));
  s.MergedCells->Add(Entry({MergedCellsR(5, 5, 6, 6)}));
  std::vector<MergedCellsR> seen;
  TMergedCellPosition position;
  for (MergedCellsR r = s.CellMergedNext(position); !r.IsNull(); r = s.CellMergedNext(position)) seen.push_back(r);
  EXPECT_EQ(seen, (std::vector<MergedCellsR>{MergedCellsR(1, 1, 2, 2), MergedCellsR(3, 3, 4, 4), MergedCellsR(6, 6, 7, 7)}));
  EXPECT_TRUE(s.CellMergedNext(position).IsNull());
  EXPECT_EQ(s.CellMergedList(2), MergedCellsR(6, 6, 7, 7));
  EXPECT_EQ(s.CellMergedListCount(), 3);
  // Unmerging drops the entries it empties.
  s.UnMergeAllCellsInRange(0, 0, 3, 3, true);
  EXPECT_EQ(s.MergedCells->Get_Count(), 1);
}
