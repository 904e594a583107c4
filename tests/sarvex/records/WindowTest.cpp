/*
 * Checks a sheet window's view records: WINDOW2, PANE, SELECTION, zoom and page layout.
 * EnsureRequiredRecords comes first in the tests that use Window2, because it creates that record.
 * The model may hold positions of the larger XLSX grid, and limits are applied to the bytes
 * written, not to the stored values. Which selections go out depends on the splits and the frozen
 * flag together, so SaveToStream of the selection takes the whole window.
 */
#include "sarvex/records/Window.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Records;

namespace {

// Reads a little-endian word at an offset into the whole stream, so record headers count.
uint16_t WindowU16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Returns the library's error code, or -1 when nothing was thrown. Exceptions of other types pass
// through and fail the test.
int ErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int>(e.ErrorCode());
  }
  return -1;
}

TEST(WindowTest, NewWindowWritesDefaultWindow2AndA1Selection) {
  TWindow window;
  window.EnsureRequiredRecords(0);
  window.Selection->Select(3, {TXlsCellRange(0, 0, 0, 0)}, -1, -1, 0);
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  window.SaveToStream(s, save, false);
  EXPECT_EQ(static_cast<int>(s.Bytes.size()), window.TotalSize(false));
  // WINDOW2 takes 22 bytes with its header, and 64 is the grid colour index. The SELECTION body is
  // the pane, the active row and column, the active range index, a count of 1 and six bytes for
  // the range.
  const std::vector<uint8_t> expected{0x3E, 0x02, 18, 0, 0xB6, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0x1D, 0, 15, 0, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(s.Bytes, expected);

  TWindow chart;
  chart.EnsureRequiredRecords(1);
  // A chart window has a 10-byte body instead of 18, so 14 with the header.
  EXPECT_EQ(chart.Window2->TotalSize(), 14);
  // Excluding selections from a repeatable save leaves them out.
  TSaveData hashSave(0, nullptr, nullptr, nullptr, 0, true, TExcludedRecords::CellSelections);
  TRecordingStream h;
  window.SaveToStream(h, hashSave, false);
  // What remains is the WINDOW2 record alone.
  EXPECT_EQ(h.Bytes.size(), 22u);
}

TEST(WindowTest, LongSelectionsSplitAndJoinAgain) {
  TPaneSelection pane;
  std::vector<TXlsCellRange> ranges;
  // One range more than fits: a body is 9 + 6 * n bytes, so 1367 ranges give 8211, and the last
  // one goes into a second record of 15. The modulo keeps columns below 256, since they are stored
  // in one byte.
  for (int i = 0; i < 1368; ++i) ranges.emplace_back(i, i % 200, i, i % 200);
  pane.Select(ranges, 5, 6, 7);
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  pane.SaveToStream(s, save, 3);
  EXPECT_EQ(Records(s.Bytes), (std::vector<std::pair<int, int>>{{0x1D, 8211}, {0x1D, 15}}));
  EXPECT_EQ(pane.TotalSize(), static_cast<int64_t>(s.Bytes.size()));

  TSheetSelection back;
  // The first body starts after its header, and the second is the last 15 bytes of the stream.
  // Both name pane 3, so their ranges must join in order.
  back.AddBiff8Record(std::make_unique<TBiff8SelectionRecord>(
      0x1D, std::vector<uint8_t>(s.Bytes.begin() + 4, s.Bytes.begin() + 4 + 8211)));
  back.AddBiff8Record(std::make_unique<TBiff8SelectionRecord>(0x1D, std::vector<uint8_t>(s.Bytes.end() - 15, s.Bytes.end())));
  EXPECT_EQ(back.GetSelection(3), ranges);
  EXPECT_EQ(back.ActiveCellId(3), 7);
  // The active cell was given as row 5 and column 6 from zero, and this getter counts from one.
  EXPECT_EQ(back.GetActiveCellBase1(3), TCellAddress(6, 7));

  // A body shorter than its count, and a pane number outside 0..3.
  EXPECT_EQ(ErrorCode([] { TBiff8SelectionRecord(0x1D, {3, 0, 0, 0, 0, 0, 0, 2, 0}); }), 4);
  // Pane 7 is skipped without an error, so no selection appears for it.
  back.AddBiff8Record(std::make_unique<TBiff8SelectionRecord>(0x1D, std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(back.CalcPane(7), nullptr);
}

// Positions past the XLS grid (a sheet of the larger XLSX grid) are written at its last row and
// column, and the window says so; the grid's last row and column, which close whole rows and
// columns, lose nothing.
TEST(WindowTest, PositionsPastTheGridAreWrittenAtItsEdge) {
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  struct TCase {
    TXlsCellRange Range;
    int32_t ActiveRow, ActiveCol;
    bool Past;
    // Active row and column, then the range as written: top, bottom, left, right.
    std::vector<int> Written;
  };
  // An active cell of -1, -1 stands for the first cell of the range. Row 1048575 and column 16383
  // close whole columns and rows, so they become 65535 and 255 without counting as past the grid,
  // while row 70000 does count. In the fourth case column 16383 is also where the range starts, so
  // a real position is lost.
  const TCase cases[] = {
      {TXlsCellRange(0, 0, 1048575, 0), -1, -1, false, {0, 0, 0, 65535, 0, 0}},
      {TXlsCellRange(4, 0, 4, 16383), -1, -1, false, {4, 0, 4, 4, 0, 255}},
      {TXlsCellRange(0, 0, 70000, 0), -1, -1, true, {0, 0, 0, 65535, 0, 0}},
      {TXlsCellRange(0, 16383, 0, 16383), -1, -1, true, {0, 255, 0, 0, 255, 255}},
      {TXlsCellRange(2, 3, 2, 3), 0, 16359, true, {0, 255, 2, 2, 3, 3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Range.Right * 10 + c.ActiveCol);
    TWindow w;
    w.EnsureRequiredRecords(0);
    w.Selection->Select(3, {c.Range}, c.ActiveRow, c.ActiveCol, 0);
    EXPECT_EQ(w.PointsPastXlsGrid(), c.Past);
    TRecordingStream s;
    w.Selection->SaveToStream(s, save, &w);
    // One range gives 4 + 15 bytes. The active cell is at offsets 5 and 7, the rows at 13 and 15,
    // and the columns are single bytes at 17 and 18.
    ASSERT_EQ(s.Bytes.size(), 19u);
    EXPECT_EQ((std::vector<int>{WindowU16(s.Bytes, 5), WindowU16(s.Bytes, 7), WindowU16(s.Bytes, 13),
                                WindowU16(s.Bytes, 15), s.Bytes[17], s.Bytes[18]}),
              c.Written);
  }

  // A view frozen after 16,359 columns: WINDOW2 and PANE start at the last column, which is frozen
  // with all before it; the model keeps the view as it was.
  TWindow w;
  w.EnsureRequiredRecords(0);
  EXPECT_FALSE(w.PointsPastXlsGrid());
  w.Window2->FirstCol = 16359;
  w.Window2->Set_IsFrozen(true);
  w.Pane = std::make_unique<TPaneRecord>();
  w.Pane->ColSplit = 16359;
  w.Pane->FirstVisibleCol = 16359;
  w.Pane->ActivePane = 1;
  EXPECT_TRUE(w.PointsPastXlsGrid());
  TRecordingStream s;
  w.SaveToStream(s, save, false);
  EXPECT_EQ(static_cast<int>(s.Bytes.size()), w.TotalSize(false));
  // Offset 8 is the first column in WINDOW2. PANE starts at 22, after that record, and its body at
  // 26 holds the column split, row split, first row and first column.
  EXPECT_EQ(WindowU16(s.Bytes, 8), 255);
  ASSERT_EQ(WindowU16(s.Bytes, 22), 0x41);
  EXPECT_EQ((std::vector<int>{WindowU16(s.Bytes, 26), WindowU16(s.Bytes, 28), WindowU16(s.Bytes, 30),
                              WindowU16(s.Bytes, 32)}),
            (std::vector<int>{255, 0, 0, 255}));
  // Saving must not clamp the model itself, or a later save as XLSX would lose the position.
  EXPECT_EQ(w.Pane->ColSplit, 16359);
  EXPECT_EQ(w.Window2->FirstCol, 16359);
}

TEST(WindowTest, PanesWrittenFollowSplitsAndFreezing) {
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  auto panesWritten = [&](TWindow& w) {
    TRecordingStream s;
    w.Selection->SaveToStream(s, save, &w);
    std::vector<int> r;
    // Steps from record to record by the length in each header and collects the first body byte,
    // which is the pane number.
    for (size_t at = 0; at + 4 <= s.Bytes.size(); at += 4 + WindowU16(s.Bytes, at + 2)) r.push_back(s.Bytes[at + 4]);
    return r;
  };
  TWindow w;
  w.EnsureRequiredRecords(0);
  // All four panes get a selection, so what is missing from the output was left out by the writer
  // and not by the setup.
  for (int p = 0; p < 4; ++p) w.Selection->Select(p, {TXlsCellRange(p, p, p, p)}, -1, -1, 0);
  // Without a PANE record the window has one pane, number 3.
  EXPECT_EQ(panesWritten(w), (std::vector<int>{3}));
  w.Pane = std::make_unique<TPaneRecord>();
  w.Pane->ColSplit = 2;
  w.Pane->RowSplit = 3;
  EXPECT_EQ(panesWritten(w), (std::vector<int>{3, 1, 2, 0}));
  w.Window2->Set_IsFrozen(true);
  // With rows frozen and no column split, only pane 2 is written.
  w.Pane->ColSplit = 0;
  EXPECT_EQ(panesWritten(w), (std::vector<int>{2}));

  // With false, one selection is left in pane 3, at A1. With true, pane 0 is the one that remains.
  w.Selection->SwitchPanes(false);
  EXPECT_EQ(w.Selection->GetSelection(3), (std::vector<TXlsCellRange>{TXlsCellRange(0, 0, 0, 0)}));
  for (int p : {0, 1, 2}) EXPECT_EQ(w.Selection->CalcPane(p), nullptr);
  w.Selection->SwitchPanes(true);
  EXPECT_NE(w.Selection->CalcPane(0), nullptr);
  EXPECT_EQ(w.Selection->CalcPane(3), nullptr);

  // Dialog sheets write no PLV or SCL.
  TWindow d;
  d.EnsureRequiredRecords(0);
  d.Plv = std::make_unique<TPlvRecord>(100, true, true, false);
  d.Scl = std::make_unique<TSCLRecord>(75);
  TRecordingStream ds;
  d.SaveToStream(ds, save, true);
  EXPECT_EQ(static_cast<int>(ds.Bytes.size()), d.TotalSize(true));
  EXPECT_EQ(ds.Bytes.size(), 22u);
  // WINDOW2 takes 22 bytes, PLV 20 and SCL 8. The size must depend on the dialog argument just as
  // the output does.
  EXPECT_EQ(d.TotalSize(false), 22 + 20 + 8);
}

TEST(WindowTest, CloneKeepsSelectionsButNotTheSelectedFlag) {
  TWindow w;
  w.EnsureRequiredRecords(0);
  w.Window2->Set_Selected(true);
  w.Selection->Select(0, {TXlsCellRange(1, 1, 2, 2), TXlsCellRange(4, 4, 5, 5)}, 4, 4, 1);
  auto c = w.Clone(nullptr);
  EXPECT_FALSE(c->Window2->Get_Selected());
  EXPECT_EQ(c->Selection->ActiveCellId(0), 1);
  // Selecting in the source after cloning shows that the clone keeps its own two ranges.
  w.Selection->Select(0, {TXlsCellRange(9, 9, 9, 9)}, -1, -1, 0);
  EXPECT_EQ(c->Selection->GetSelection(0).size(), 2u);

  TWindow other;
  other.Pane = std::make_unique<TPaneRecord>();
  // The merge moves records out of the other window, which loses its pane. Its missing WINDOW2
  // also replaces the one held here, so callers can't count on Window2 afterwards.
  w.MergeFromPxl(other);
  EXPECT_EQ(w.Window2, nullptr);
  EXPECT_NE(w.Pane, nullptr);
  EXPECT_EQ(other.Pane, nullptr);
  EXPECT_EQ(w.Selection->GetSelection(0).size(), 1u);
}

TEST(WindowTest, Window2Options) {
  TWindow2Record w(false);
  w.Set_Flags(0x0608);
  // Setting all option bits must leave bit 8 clear, while the frozen and selected flags stay on.
  w.Set_Options(0xFFFF);
  EXPECT_TRUE(w.Get_IsFrozen());
  EXPECT_TRUE(w.Get_Selected());
  EXPECT_EQ(w.Get_Flags() & 0x0100, 0);
  // Zoom is kept between 10 and 400, but 0 passes through as it is.
  for (auto [in, out] : {std::pair{5, 10}, {500, 400}, {0, 0}, {75, 75}}) {
    w.Set_SheetZoomNormalView(in);
    EXPECT_EQ(w.Get_SheetZoomNormalView(), out);
  }
  EXPECT_EQ(ErrorCode([] { TWindow2Record(0x023E, std::vector<uint8_t>(12, 0)); }), 4);
  // A loaded record without the automatic grid colour writes back its colour index and kept word.
  std::vector<uint8_t> body{0x96, 6, 2, 0, 3, 0, 10, 0, 0, 0, 60, 0, 90, 0, 0x34, 0x12, 0, 0};
  // The flags 0x0696 lack bit 5, which the default 0xB6 has. The colour index 10 and the word
  // 0x1234 at offset 14 must therefore survive the round trip.
  TWindow2Record loaded(0x023E, body);
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  loaded.SaveToStream(s, save, 0);
  EXPECT_EQ(std::vector<uint8_t>(s.Bytes.begin() + 4, s.Bytes.end()), body);
}

TEST(WindowTest, SclPlvAndPane) {
  // The zoom is a fraction: 3 / 4 is 75 percent. A denominator of 0 gives 100 instead of a
  // division by zero.
  EXPECT_EQ(TSCLRecord(0xA0, {3, 0, 4, 0}).Get_Zoom(), 75);
  EXPECT_EQ(TSCLRecord(0xA0, {3, 0, 0, 0}).Get_Zoom(), 100);
  EXPECT_EQ(TSCLRecord(75).Data, (std::vector<uint8_t>{75, 0, 100, 0}));
  TPlvRecord plv(5, true, false, true);
  EXPECT_EQ(plv.Get_ZoomPageLayout(), 10);
  EXPECT_TRUE(plv.Get_PageLayoutPreview());
  EXPECT_FALSE(plv.Get_ShowWhitespace());

  TPaneRecord pane;
  pane.RowSplit = 3;
  pane.FirstVisibleRow = 3;
  // Two rows go in at row 1, above the split at 3, so the split and the first visible row both
  // move to 5.
  pane.ArrangeInsertRange(TXlsCellRange(1, 0, 2, 16383), 1, 0, true);
  EXPECT_EQ(pane.RowSplit, 5);
  EXPECT_EQ(pane.FirstVisibleRow, 5);
  pane.RowSplit = 3;
  // Removing five rows takes away more than the three above the split, which stops at 0 instead of
  // going negative.
  pane.ArrangeInsertRange(TXlsCellRange(0, 0, 4, 16383), -1, 0, true);
  EXPECT_EQ(pane.RowSplit, 0);

  TPaneRecord rowsOnly;
  rowsOnly.RowSplit = 4;
  rowsOnly.ActivePane = 0;
  // Pane 0 does not exist without a column split, so the active pane moves to 2, the lower one.
  rowsOnly.EnsureSelectedVisible();
  EXPECT_EQ(rowsOnly.ActivePane, 2);

  TUserSViewEndRecord end;
  // The object form can't report a size. The record is written through the static SaveRecord
  // instead.
  EXPECT_THROW(end.TotalSize(), ESarvexException);
  TRecordingStream s;
  TUserSViewEndRecord::SaveRecord(s);
  EXPECT_EQ(s.Bytes, (std::vector<uint8_t>{0xAB, 0x01, 2, 0, 1, 0}));
}

} // namespace
