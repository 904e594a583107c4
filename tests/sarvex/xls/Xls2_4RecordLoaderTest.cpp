// BIFF2-4 worksheets (bare record streams) built record by record, opened through the workbook object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenBytes.h"
#include "RecordStreamBytes.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/xls/Xls2_4RecordLoader.h"

using namespace sarvex;

namespace {

using test::Add;
using test::Bytes;
using test::Concat;
using test::Text8;

// A BIFF2 cell position with its three attribute bytes; the first holds the XF index.
Bytes Cell2(uint8_t row, uint8_t col, uint8_t xf) { return {row, 0, col, 0, xf, 0, 0}; }

Bytes Double(double value) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + 8);
}

// A BIFF2 worksheet: a font with its colour, the formats "General" and "0.00", XF 0 (General)
// and XF 1 ("0.00", right border), then the caller's records.
Bytes Biff2Sheet(const Bytes& records) {
  Bytes s;
  Add(s, 0x0009, {0x07, 0x00, 0x10, 0x00});
  Add(s, 0x0031, Concat({{0xC8, 0x00, 0x01, 0x00}, Text8("Arial")}));
  Add(s, 0x0045, {0x0A, 0x00});
  Add(s, 0x001E, Text8("General"));
  Add(s, 0x001E, Text8("0.00"));
  Add(s, 0x0043, {0x00, 0x00, 0x00, 0x00});
  Add(s, 0x0043, {0x00, 0x00, 0x01, 0x10});
  s.insert(s.end(), records.begin(), records.end());
  Add(s, 0x000A, {});
  return s;
}

void Open(TXlsFile& xls, const Bytes& file, TFileFormats format = TFileFormats::Automatic) {
  test::OpenBytes(xls, file, format);
}

std::string OpenError(const Bytes& file, TFileFormats format = TFileFormats::Automatic) {
  return test::OpenBytesError(file, format);
}

} // namespace

TEST(Xls2_4RecordLoader, Biff2SheetReadsCellsFormatsFormulasAndNames) {
  Bytes r;
  Add(r, 0x0003, Concat({Cell2(0, 0, 1), Double(1.5)}));                    // A1: 1.5 in "0.00"
  Add(r, 0x0004, Concat({Cell2(0, 1, 0), Text8("Hi")}));                    // B1
  Add(r, 0x0002, Concat({Cell2(0, 2, 0), {7, 0}}));                          // C1: INTEGER
  Add(r, 0x0044, {1, 0});                                                   // IXFE 1
  Add(r, 0x0003, Concat({Cell2(1, 0, 63), Double(2)}));                     // A2 through the IXFE
  // D1 =A1+1: the BIFF2 reference has a column byte.
  Add(r, 0x0006, Concat({Cell2(0, 3, 0), Double(2.5), {0, 8}, {0x44, 0x00, 0xC0, 0x00, 0x1E, 0x01, 0x00, 0x03}}));
  // Print_Area =$A$1:$B$2, a 2-D area that becomes the sheet's.
  Add(r, 0x0018, Concat({{0, 0, 0, 10, 7}, Bytes{'P', 'r', 'i', 'n', 't', '_', 'A', 'r', 'e', 'a'},
                         {0x25, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}}));
  TXlsFile xls;
  Open(xls, Biff2Sheet(r));
  EXPECT_EQ(xls.Get_SheetCount(), 1);
  EXPECT_EQ(xls.GetSheetName(1), u"Sheet"); // no file name
  EXPECT_EQ(xls.GetCellValue(1, 1).ToString(), u"1.5");
  EXPECT_EQ(xls.GetCellValue(1, 2).ToString(), u"Hi");
  EXPECT_EQ(xls.GetCellValue(1, 3).ToString(), u"7");
  EXPECT_EQ(xls.GetCellValue(1, 4).AsFormula().Text, u"=A1+1");
  // File XF 1 is workbook XF 3: its format and its thin right border of the automatic colour.
  const TVevFormat a1 = xls.GetCellVisibleFormatDef(1, 1);
  EXPECT_EQ(a1.Format, u"0.00");
  EXPECT_EQ(a1.Borders.Right.Style, TVevBorderStyle::Thin);
  EXPECT_EQ(a1.Borders.Left.Style, TVevBorderStyle::None);
  EXPECT_EQ(xls.GetCellVisibleFormatDef(2, 1).Format, u"0.00");
  EXPECT_EQ(xls.GetCellVisibleFormatDef(1, 2).Format, u"General");
  ASSERT_EQ(xls.Get_NamedRangeCount(), 1);
  const auto name = xls.GetNamedRange(1);
  EXPECT_EQ(name->NameSheetIndex, 1);
  EXPECT_EQ(name->RangeFormula, u"=Sheet!$A$1:$B$2");
}

TEST(Xls2_4RecordLoader, TheHeaderDecidesWhatIsRead) {
  Bytes biff4Book, chart, bof3;
  Add(biff4Book, 0x0409, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
  Add(biff4Book, 0x000A, {});
  Add(chart, 0x0209, {0x00, 0x00, 0x20, 0x00, 0x00, 0x00});
  Add(chart, 0x000A, {});
  Add(bof3, 0x0209, {0x00, 0x00, 0x10, 0x00, 0x00, 0x00});
  EXPECT_EQ(TXls2_4RecordLoader::CheckHeader(Biff2Sheet({})), 2);
  EXPECT_EQ(TXls2_4RecordLoader::CheckHeader(bof3), 3);
  EXPECT_EQ(TXls2_4RecordLoader::CheckHeader(biff4Book), 0);
  EXPECT_EQ(TXls2_4RecordLoader::CheckHeader(chart), 0);
  EXPECT_EQ(TXls2_4RecordLoader::CheckHeader(Bytes{0x09, 0x00, 0x04}), 0);
  // A worksheet opens by detection and as XLS alike; anything else keeps the messages of each.
  EXPECT_EQ(OpenError(Biff2Sheet({}), TFileFormats::Xls), "opened");
  EXPECT_EQ(OpenError(Biff2Sheet({}), TFileFormats::Automatic), "opened");
  EXPECT_EQ(OpenError(biff4Book, TFileFormats::Xls), "The file format is not xls 2 or up.");
  const std::string notSupported =
      "The file is not on any on the formats supported by Sarvex (Excel 2 or newer, pxl, text or xlsx).\" ";
  EXPECT_EQ(OpenError(biff4Book, TFileFormats::Automatic), notSupported);
  EXPECT_EQ(OpenError(Bytes(100, 0x41), TFileFormats::Automatic), notSupported);
}

TEST(Xls2_4RecordLoader, CodePageValuesOfTheFormatAreMapped) {
  const struct {
    uint16_t CodePage;
    char16_t Expected;
  } cases[] = {{32768, u'\u00E4'}, {32769, u'\u0160'}, {1251, u'\u0409'}};
  for (const auto& c : cases) {
    Bytes r;
    Add(r, 0x0042, {static_cast<uint8_t>(c.CodePage), static_cast<uint8_t>(c.CodePage >> 8)});
    Add(r, 0x0004, Concat({Cell2(0, 0, 0), Text8("\x8A")}));
    TXlsFile xls;
    Open(xls, Biff2Sheet(r));
    EXPECT_EQ(xls.GetCellValue(1, 1).ToString(), std::u16string(1, c.Expected)) << c.CodePage;
  }
}

TEST(Xls2_4RecordLoader, DamagedStreamsRefuseWithTheirMessages) {
  // Each message goes on to name the record and what ran out.
  const std::string invalid = "Error reading Excel records. File invalid";
  Bytes cut = Biff2Sheet({});
  cut.resize(cut.size() - 2);
  Bytes longRecord;
  Add(longRecord, 0x0009, {0x07, 0x00, 0x10, 0x00});
  longRecord.insert(longRecord.end(), {0x03, 0x00, 0x40, 0x00, 0x00});
  Bytes continueAlone, encrypted, shortXF, name;
  Add(continueAlone, 0x0009, {0x07, 0x00, 0x10, 0x00});
  Add(continueAlone, 0x003C, {1, 2});
  Add(continueAlone, 0x000A, {});
  Add(encrypted, 0x002F, {0, 0});
  Add(shortXF, 0x0243, {0, 0, 0});
  Add(name, 0x0018, {0, 0, 0, 40, 0, 'a'});
  EXPECT_EQ(OpenError(continueAlone).rfind(invalid, 0), 0u); // right after the BOF, it follows no record
  EXPECT_EQ(OpenError(Biff2Sheet(encrypted)), "This encryption method is not currently supported by Sarvex.");
  EXPECT_EQ(OpenError(Biff2Sheet(shortXF)).rfind(invalid, 0), 0u);
  EXPECT_EQ(OpenError(Biff2Sheet(name)).rfind(invalid, 0), 0u);
  EXPECT_EQ(OpenError(longRecord).rfind("End of stream reached with 63 bytes left to read", 0), 0u);
  // A stream that ends inside its last header, or holds a BOF alone, still gives its one sheet.
  EXPECT_EQ(OpenError(cut), "opened");
  Bytes bofAlone;
  Add(bofAlone, 0x0009, {0x07, 0x00, 0x10, 0x00});
  bofAlone.resize(8 + 4, 0);
  EXPECT_EQ(OpenError(bofAlone), "opened");
}

TEST(Xls2_4RecordLoader, ColumnDefaultsAndWhatIfTablesAreRead) {
  Bytes r;
  // COLUMNDEFAULT of B:D: B in file XF 1 ("0.00"), C in XF 0 (stays standard), D in XF 1; the
  // COLWIDTH of B:C after it keeps the formats.
  Add(r, 0x0020, {1, 0, 4, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0});
  Add(r, 0x0024, {1, 2, 0x00, 0x10});
  // B2:B3 hold a what-if table whose row input cell is A1 (TABLEOP), E2:E3 one of two inputs,
  // A1 and C1 (TABLEOP2); each cell's formula names the first cell of its table.
  const auto tableCell = [&](uint8_t row, uint8_t col, uint8_t firstRow, uint8_t firstCol) {
    Add(r, 0x0006, Concat({Cell2(row, col, 0), Double(0), {0, 4}, {0x02, firstRow, 0, firstCol}}));
  };
  tableCell(1, 1, 1, 1);
  Add(r, 0x0036, {1, 0, 2, 0, 1, 1, 0, 1, 0, 0, 0, 0});
  tableCell(2, 1, 1, 1);
  tableCell(1, 4, 1, 4);
  Add(r, 0x0037, {1, 0, 2, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0});
  tableCell(2, 4, 1, 4);
  TXlsFile xls;
  Open(xls, Biff2Sheet(r));
  EXPECT_EQ(xls.GetFormat(xls.GetColFormat(2)).Format, u"0.00");
  EXPECT_EQ(xls.GetFormat(xls.GetColFormat(3)).Format, u"General");
  EXPECT_EQ(xls.GetFormat(xls.GetColFormat(4)).Format, u"0.00");
  EXPECT_NEAR(xls.GetColWidth(2), 0x1000, 1); // the width is kept
  const struct {
    int32_t Row, Col;
    TXlsCellRange Range;
    const char16_t* RowInput;
    const char16_t* ColInput;
  } tables[] = {{2, 2, TXlsCellRange(2, 2, 3, 2), u"A1", u""}, {2, 5, TXlsCellRange(2, 5, 3, 5), u"A1", u"C1"}};
  for (const auto& t : tables) {
    TCellAddress rowInput, colInput;
    const TXlsCellRange range = xls.GetWhatIfTable(1, t.Row, t.Col, rowInput, colInput);
    EXPECT_TRUE(range.Equals(t.Range)) << t.Col;
    EXPECT_EQ(rowInput.IsNull() ? u"" : rowInput.Get_CellRef(), t.RowInput) << t.Col;
    EXPECT_EQ(colInput.IsNull() ? u"" : colInput.Get_CellRef(), t.ColInput) << t.Col;
  }
}
