// Pocket Excel forms of the section, sheet-directory, window, row and cell records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "XFStore.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/records/WorkbookSettingsRecords.h"

using namespace sarvex;
using sarvex::test::TXFStore;

namespace {

using TBytes = std::vector<uint8_t>;

// Runs one save call against a fresh memory stream and returns the bytes it left, copied out
// before the stream goes away. The globals stay null unless a test passes them; the row, cell and
// column tests do so because their output carries format indexes.
TBytes Written(const std::function<void(TPxlStream&, TPxlSaveData&)>& write, const TXFGlobals* globals = nullptr) {
  TMemoryStream out;
  TPxlStream pxl(out);
  TPxlSaveData saveData(nullptr, globals, nullptr);
  write(pxl, saveData);
  return {out.Memory().begin(), out.Memory().end()};
}

// For records that save themselves from a row number and the save data alone; it always runs with
// null globals.
TBytes Record(const TBaseRecord& record, int32_t row = 0) {
  return Written([&](TPxlStream& s, TPxlSaveData& d) { record.SaveToPxl(s, row, d); });
}

// Copies the eight bytes in the machine's own order. On a little-endian machine 1.5 gives 00 00 00
// 00 00 00 F8 3F.
TBytes Double(double value) {
  TBytes b(8);
  std::memcpy(b.data(), &value, 8);
  return b;
}

// Lets an expected record mix literal bytes with the computed ones from Double, which a single
// braced byte list cannot hold.
TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

} // namespace

TEST(PxlRecordsTest, SectionAndDirectoryRecords) {
  TWindow1Record window;
  window.Set_ActiveSheet(2);
  TBoundSheetRecordList sheets;
  sheets.Add(std::make_unique<TBoundSheetRecord>(0x0000, u"Tab", 0));
  sheets.Add(std::make_unique<TBoundSheetRecord>(0x0200, u"Chart", 0));  // charts have no Pocket Excel form
  sheets.Add(std::make_unique<TBoundSheetRecord>(0x0001, u"H", 0));     // hidden worksheets do

  EXPECT_EQ(Record(*TBOFRecord::CreateEmptyWorkbook(8, 0)), (TBytes{0x09, 0x0F, 0x01, 0x05, 0x00}));
  EXPECT_EQ(Record(*TBOFRecord::CreateEmptyWorksheet(0)), (TBytes{0x09, 0x0F, 0x01, 0x10, 0x00}));
  // The check spans both creating and saving the record, so it passes whichever of the two raises.
  EXPECT_THROW(Record(*TBOFRecord::CreateEmptyWorksheet(1)), ESarvexException);
  EXPECT_EQ(Record(TEOFRecord()), TBytes{0x0A});
  EXPECT_EQ(Record(window), (TBytes{0x3D, 0x00, 0x00, 0x02, 0x00}));
  // The byte before each name counts characters, not bytes: "Tab" gives 3 followed by six bytes.
  // The skipped chart leaves no placeholder between the two entries.
  EXPECT_EQ(Written([&](TPxlStream& s, TPxlSaveData& d) { sheets.SaveToPxl(s, d); }),
            (TBytes{0x85, 0x00, 0x03, 0x54, 0x00, 0x61, 0x00, 0x62, 0x00, 0x85, 0x00, 0x01, 0x48, 0x00}));
}

TEST(PxlRecordsTest, RowsCapTheHeightAndFlagOnlyFormattedHiddenRows) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  // Index of the last cell format. The minimum formats must be in place first, as an empty list
  // would make the subtraction wrap. The cast to one byte lets the index stand in the expected
  // byte lists.
  const uint8_t xf = static_cast<uint8_t>(store.CellXF.Get_Count() - 1);
  const TRowRecord formattedHidden(xf, true, 9000, true, false, true, 0, false, false, false);
  const TRowRecord plainHidden(xf, false, 300, true, false, true, 0, false, false, false);
  const auto row = [&](const TRowRecord& r, int32_t n) {
    return Written([&](TPxlStream& s, TPxlSaveData& d) { r.SaveToPxl(s, n, d); }, &store.Globals);
  };
  // The height 9000 is cut to 0x2000 (8192), written as 00 20, and the hidden flag follows as 01.
  EXPECT_EQ(row(formattedHidden, 0x1234), (TBytes{0x08, 0x34, 0x12, 0x00, 0x20, 0x01, 0x00, xf, 0x00}));
  // The height 300 is below the cap and stays 0x012C. Without its own formatting the row loses
  // both the hidden flag and the format index, although it was built with the same xf.
  EXPECT_EQ(row(plainHidden, 7), (TBytes{0x08, 0x07, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00}));
  // Row 16383 is the last one that fits; the next is skipped silently instead of raising.
  EXPECT_TRUE(row(formattedHidden, 16384).empty());
}

TEST(PxlRecordsTest, CellsInEveryLayout) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  const uint8_t xf = static_cast<uint8_t>(store.CellXF.Get_Count() - 1);
  // The cells below are built from the addresses of these locals, so they are declared first and
  // outlive the loop.
  TNumberRecord number(1.5);
  TBoolErrRecord boolean(true);
  TBoolErrRecord error(TVevFormulaErrorValue::ErrDiv0);
  TSSTEntry text(TExcelString::Create(2, u"Hi", {}, false));
  TxLabelRecord label(std::u16string(300, u'z'));
  // The six leading zero bytes are the record's own address and format. The expected output still
  // shows row 5 and column 9, which come from the save call and the cell. The one-byte characters
  // are widened to two bytes each.
  TLabelRecord kept({0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x00, 'O', 'k'});  // a LABEL kept as read
  int32_t rk = 0;
  ASSERT_TRUE(TRKRecord::EncodeRK(2.0, rk));

  struct TCase {
    const char* name;
    TCell cell;
    // With xfMode 1 two format bytes follow the address; with 0 they are left out.
    int32_t row, xfMode;
    // When false, the column byte is missing and the record goes straight from the row to what
    // follows.
    bool writeCol;
    TBytes expected;
  };
  // The blank at row 16383, column 255 is the last cell of the grid, and the two "too far" cases
  // step one past it in each direction. Format 999 does not exist in the store and is written as
  // 0. Boolean and error share type 0x05 and differ in the final byte, 0 or 1.
  const TCase cases[] = {
      {"number", TCell::Create(3, xf, &number), 2, 1, true, Concat({{0x03, 0x02, 0x00, 0x03, xf, 0x00}, Double(1.5)})},
      {"inline rk", TCell::Create(0, 0, rk), 1, 0, false, Concat({{0x03, 0x01, 0x00}, Double(2.0)})},
      {"blank", TCell::CreateBlank(255, xf), 16383, 1, true, {0x01, 0xFF, 0x3F, 0xFF, xf, 0x00}},
      {"boolean", TCell::Create(1, 0, &boolean), 0, 1, true, {0x05, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}},
      {"error", TCell::Create(1, 0, &error), 0, 0, true,
       {0x05, 0x00, 0x00, 0x01, static_cast<uint8_t>(TVevFormulaErrorValue::ErrDiv0), 0x01}},
      {"shared text", TCell::Create(2, 0, &text), 0, 0, true, {0x04, 0x00, 0x00, 0x02, 0x02, 0x00, 'H', 0, 'i', 0}},
      // Text cells kept as read write their own text, so the record is never cut short.
      {"kept label", TCell::Create(9, 0, &kept), 5, 0, true, {0x04, 0x05, 0x00, 0x09, 0x02, 0x00, 'O', 0, 'k', 0}},
      {"unknown format", TCell::CreateBlank(0, 999), 0, 1, false, {0x01, 0x00, 0x00, 0x00, 0x00}},
      {"row too far", TCell::CreateBlank(0, 0), 16384, 1, true, {}},
      {"column too far", TCell::CreateBlank(256, 0), 0, 1, true, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Written([&](TPxlStream& s, TPxlSaveData& d) { c.cell.SaveToPxl(s, c.row, c.xfMode, c.writeCol, d); },
                      &store.Globals),
              c.expected)
        << c.name;

  // A text longer than 255 characters is cut, and the count says so.
  const TBytes long_ = Written(
      [&](TPxlStream& s, TPxlSaveData& d) { TCell::Create(0, 0, &label).SaveToPxl(s, 0, 0, true, d); });
  // Four bytes of type, row and column, two of count, then 255 two-byte characters: 516 in all.
  // This must hold before the bytes are indexed below.
  ASSERT_EQ(long_.size(), 4u + 2 + 2 * 255);
  EXPECT_EQ(long_[4], 0xFF);
  EXPECT_EQ(long_[5], 0x00);
}

TEST(PxlRecordsTest, ColumnsCoverTheWholePocketExcelGrid) {
  TXFStore store;
  TXFRecordList::EnsureMinimumCellXFs(store.Globals);
  const uint8_t xf = static_cast<uint8_t>(store.CellXF.Get_Count() - 1);
  TColInfoList columns(nullptr, true);
  columns.DefColWidth = 300;  // clamped to 255
  columns.AddCol(std::make_unique<TColInfo>(2, 3, 0x0500, xf, 0x01, true));
  // The last column 300 becomes 0xFF, and the option 0x02 is not carried over: only the hidden bit
  // of the run above reaches the output.
  columns.AddCol(std::make_unique<TColInfo>(250, 300, 0x0100, 0, 0x02, true));
  columns.AddCol(std::make_unique<TColInfo>(400, 401, 0x0100, 0, 0, true));  // beyond column 255
  // Gaps between the runs are filled with default entries, so columns 0 to 255 are covered without
  // a hole. The fillers have width 0x0900 whatever DefColWidth holds.
  const TBytes expected = {
      0x55, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00,              // DEFCOLWIDTH
      0x7D, 0x00, 0x00, 0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,  // default 0-1
      0x7D, 0x02, 0x00, 0x03, 0x00, 0x00, 0x05, xf, 0x00, 0x01,    // hidden run 2-3
      0x7D, 0x04, 0x00, 0xF9, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,  // default 4-249
      0x7D, 0xFA, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // run clipped at 255
  };
  EXPECT_EQ(Written([&](TPxlStream& s, TPxlSaveData& d) { columns.SaveToPxl(s, d); }, &store.Globals), expected);

  // With no columns, one default entry spans 0 to 255, after a default width of 8.
  TColInfoList empty(nullptr, true);
  const TBytes none = Written([&](TPxlStream& s, TPxlSaveData& d) { empty.SaveToPxl(s, d); });
  EXPECT_EQ(none, (TBytes{0x55, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x7D, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x09, 0x00,
                          0x00, 0x00}));
}

TEST(PxlRecordsTest, SheetWindowAndDefaultRowHeight) {
  TDefaultRowHeightRecord rowHeight;
  rowHeight.Set_Height(0x0123);
  // Flag 0x0002 turns the second output byte to 1, while 0x0001 alone leaves it 0.
  rowHeight.Set_Flags(0x0002);
  EXPECT_EQ(Record(rowHeight), (TBytes{0x25, 0x01, 0x00, 0x23, 0x01}));
  rowHeight.Set_Flags(0x0001);
  EXPECT_EQ(Record(rowHeight), (TBytes{0x25, 0x00, 0x00, 0x23, 0x01}));

  TWindow window;
  // Has to come before the lines below, which write through Window2. The pane is created by hand.
  window.EnsureRequiredRecords(0);
  window.Window2->FirstRow = 0x0102;
  window.Window2->FirstCol = 7;
  window.Window2->Set_IsFrozen(true);
  window.Window2->Set_IsFrozenButNoSplit(true);
  window.Pane = std::make_unique<TPaneRecord>();
  // The four values differ so that a swapped field order would show in the bytes.
  window.Pane->ColSplit = 1;
  window.Pane->RowSplit = 2;
  window.Pane->FirstVisibleRow = 3;
  window.Pane->FirstVisibleCol = 4;
  window.Pane->ActivePane = 0;
  EXPECT_EQ(Written([&](TPxlStream& s, TPxlSaveData& d) { window.SaveToPxl(s, d); }),
            (TBytes{0x3E, 0x02, 0x01, 0x07, 0x08, 0x01,                                     // WINDOW2
                    0x41, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00}));           // PANE

  // The selection: pane 3 only; a range outside the grid falls back to the active cell.
  TSheetSelection selection;
  selection.Select(0, {TXlsCellRange(0, 0, 0, 0)}, 0, 0, 0);
  EXPECT_TRUE(Written([&](TPxlStream& s, TPxlSaveData&) { selection.SaveToPxl(s); }).empty());
  // Written as first row, first column, last row, last column, then the active cell; rows take two
  // bytes and columns one.
  selection.Select(3, {TXlsCellRange(1, 2, 5, 6)}, 3, 4, 0);
  EXPECT_EQ(Written([&](TPxlStream& s, TPxlSaveData&) { selection.SaveToPxl(s); }),
            (TBytes{0x1D, 0x01, 0x00, 0x02, 0x05, 0x00, 0x06, 0x03, 0x00, 0x04}));
  // Row 20000 lies past 16383, so the active cell 3,4 stands in for both corners of the range.
  selection.Select(3, {TXlsCellRange(1, 2, 20000, 6)}, 3, 4, 0);
  EXPECT_EQ(Written([&](TPxlStream& s, TPxlSaveData&) { selection.SaveToPxl(s); }),
            (TBytes{0x1D, 0x03, 0x00, 0x04, 0x03, 0x00, 0x04, 0x03, 0x00, 0x04}));
  // Here the active cell itself is off the grid, which leaves nothing to fall back on, and no
  // record is written even though the range fits.
  selection.Select(3, {TXlsCellRange(1, 2, 5, 6)}, 16384, 4, 0);
  EXPECT_TRUE(Written([&](TPxlStream& s, TPxlSaveData&) { selection.SaveToPxl(s); }).empty());
}
