// The workbook object opened from and saved as delimited text, and the row and column queries
// the text writer walks the sheet with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "runtime/Stream.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex::test {
namespace {

using morvaine::runtime::TMemoryStream;

TMemoryStream StreamOf(const std::string& s) { return TMemoryStream(std::vector<uint8_t>(s.begin(), s.end())); }

std::string Saved(TXlsFile& xls, TFileFormats format, char16_t delimiter, const TEncoding* encoding) {
  TMemoryStream out;
  xls.Save(out, format, delimiter, encoding);
  return std::string(out.Memory().begin(), out.Memory().end());
}

std::u16string Text(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValue(row, col, xf);
  return v.IsString() ? v.AsString().Value() : u"(not text)";
}

// A workbook read from text with the culture-neutral conventions.
struct TTextBook {
  TXlsFile Xls;
  explicit TTextBook(const std::string& text, char16_t delimiter = u',',
                     std::span<const ColumnImportType> columns = {}) {
    Xls.FormatSettings = &TSarvexFormatSettings::Invariant();
    TMemoryStream in = StreamOf(text);
    Xls.Open(in, TFileFormats::Text, delimiter, 1, 1, columns);
  }
};

TEST(XlsFileTextTest, OpensDelimitedTextIntoANewOneSheetWorkbook) {
  const ColumnImportType columns[] = {ColumnImportType::General, ColumnImportType::Text};
  TTextBook b("\xEF\xBB\xBFname;\"a;b\";3\r\n\"x \"\"y\"\"\";007\n", u';', columns);
  TXlsFile& xls = b.Xls;
  EXPECT_EQ(xls.Get_SheetCount(), 1);
  EXPECT_EQ(xls.Get_ActiveSheet(), 1);
  EXPECT_EQ(Text(xls, 1, 1), u"name");
  EXPECT_EQ(Text(xls, 1, 2), u"a;b");
  EXPECT_EQ(Text(xls, 2, 1), u"x \"y\"");
  EXPECT_EQ(Text(xls, 2, 2), u"007"); // a text column keeps its leading zeros
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(1, 3, xf).AsNumber(), 3.0);
  EXPECT_EQ(xls.GetRowCount(1), 2);
  EXPECT_EQ(xls.Get_FileFormatWhenOpened(), TFileFormats::Xls);

  // Saved without a format after text, the workbook is written as XLS.
  const std::string xlsBytes = Saved(xls, TFileFormats::Automatic, u'\t', nullptr);
  EXPECT_EQ(xlsBytes.substr(0, 4), "\xD0\xCF\x11\xE0");
}

TEST(XlsFileTextTest, TextIsNeverDetectedAndSkipsTheStreamChecks) {
  TXlsFile xls;
  TMemoryStream csv = StreamOf("a,b\n1,2\n");
  EXPECT_EQ(XlsErrorOf([&] { xls.Open(csv); }), XlsErr::ErrInvalidFileFormat);
  csv.SetPosition(0);
  xls.Open(csv, TFileFormats::Text, u',', 1, 1, {});
  EXPECT_EQ(xls.ColCountInRow(2), 2);
  // An empty stream, or one read to its end, opens as an empty sheet.
  TMemoryStream empty;
  xls.Open(empty, TFileFormats::Text, u',', 1, 1, {});
  EXPECT_EQ(xls.Get_SheetCount(), 1);
  EXPECT_EQ(xls.GetRowCount(1), 0);
  EXPECT_EQ(Saved(xls, TFileFormats::Text, u',', nullptr), "\xEF\xBB\xBF");
}

TEST(XlsFileTextTest, SavesTheActiveSheetAsDelimitedLines) {
  TXlsFile xls;
  xls.FormatSettings = &TSarvexFormatSettings::Invariant();
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"a")), -1);
  xls.SetCellValue(1, 3, TCellValue(std::u16string(u"c")), -1);
  EXPECT_EQ(Saved(xls, TFileFormats::Text, u',', &TEncoding::UTF8()), "\xEF\xBB\xBF" "a,,c\n");
  EXPECT_EQ(Saved(xls, TFileFormats::Text, u',', nullptr), "\xEF\xBB\xBF" "a,,c\n");

  // An empty row inside the range, quoting, ANSI without a byte-order mark, LF only, and numbers
  // as their format shows them.
  xls.SetCellValue(3, 1, TCellValue(std::u16string(u"caf\u00e9 \"x\"")), -1);
  xls.SetCellValue(3, 2, TCellValue(std::u16string(u"two\r\nlines")), -1);
  TVevFormat thousands = xls.GetFormat(0);
  thousands.Format = u"#,##0.00";
  xls.SetCellValue(3, 3, TCellValue(1234.5), xls.AddFormat(thousands));
  const TEncoding ansi(1252);
  EXPECT_EQ(Saved(xls, TFileFormats::Text, u'\t', &ansi),
            "a\t\tc\n\t\t\n\"caf\xE9 \"\"x\"\"\"\t\"two\r\nlines\"\t1,234.50\n");
  EXPECT_EQ(Saved(xls, TFileFormats::Text, u',', &ansi).substr(5), ",,\n\"caf\xE9 \"\"x\"\"\",\"two\r\nlines\",\"1,234.50\"\n");

  // The text written opens again into the same cells.
  TTextBook again(Saved(xls, TFileFormats::Text, u',', nullptr), u',',
                  std::vector<ColumnImportType>(3, ColumnImportType::Text));
  EXPECT_EQ(Text(again.Xls, 3, 1), u"caf\u00e9 \"x\"");
  EXPECT_EQ(Text(again.Xls, 3, 2), u"two\r\nlines");
  EXPECT_EQ(Text(again.Xls, 3, 3), u"1,234.50");
}

TEST(XlsFileTextTest, RowsAreWalkedByTheirCellsPositions) {
  TXlsFile xls;
  xls.NewFile(1);
  for (const int32_t col : {2, 5, 9}) xls.SetCellValue(4, col, TCellValue(double(col)), -1);
  EXPECT_EQ(xls.GetRowCount(1), 4);
  EXPECT_EQ(xls.GetColCount(1, false), 9);
  EXPECT_EQ(xls.ColCountInRow(4), 3);
  EXPECT_EQ(xls.ColCountInRow(3), 0);
  EXPECT_EQ(xls.ColCountInRow(1, 1000), 0); // beyond the cell list
  struct TCase {
    int32_t Row, Index, Col;
  };
  for (const TCase c : {TCase{4, 0, 0}, TCase{4, 1, 2}, TCase{4, 3, 9}, TCase{4, 4, 0}, TCase{2, 1, 0}}) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(xls.ColFromIndex(c.Row, c.Index), c.Col);
  }
  for (const TCase c : {TCase{4, 1, 1}, TCase{4, 1, 2}, TCase{4, 2, 3}, TCase{4, 3, 9}, TCase{4, 4, 10},
                        TCase{2, 0, 1}}) {
    SCOPED_TRACE(c.Col);
    EXPECT_EQ(xls.ColToIndex(c.Row, c.Col), c.Index);
  }
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValueIndexed(4, 2, xf).AsNumber(), 5.0);
  EXPECT_GE(xf, 0);
  EXPECT_EQ(XlsErrorOf([&] { xls.GetCellValueIndexed(4, 4, xf); }), XlsErr{38});
  EXPECT_EQ(XlsErrorOf([&] { xls.GetCellValueIndexed(4, 0, xf); }), XlsErr{38});
  // The indexed read makes the sheet and row checks itself, with the messages of theirs; a row
  // without cells or beyond the cell list holds no position.
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(2, 4, 1, xf); }), u"Sheet number \"2\" invalid. Must be between 1 and 1");
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 0, 1, xf); }), u"Invalid row index: \"0\"");
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 1048577, 1, xf); }), u"Invalid row index: \"1048577\"");
  EXPECT_EQ(XlsErrorOf([&] { xls.GetCellValueIndexed(1, 3, 1, xf); }), XlsErr{38});
  EXPECT_EQ(XlsErrorOf([&] { xls.GetCellValueIndexed(1, 1000, 1, xf); }), XlsErr{38});
  EXPECT_FALSE(xls.GetRowHidden(4));
  EXPECT_FALSE(xls.GetColHidden(5));
  EXPECT_EQ(ErrorOf([&] { xls.ColCountInRow(1048577); }), u"Invalid row index: \"1048577\"");
  EXPECT_EQ(ErrorOf([&] { xls.ColToIndex(1, 0); }), u"Invalid column index: \"0\"");
  EXPECT_EQ(ErrorOf([&] { xls.GetRowCount(2); }), u"Sheet number \"2\" invalid. Must be between 1 and 1");
  TXlsFile closed;
  EXPECT_EQ(ErrorOf([&] { closed.ColCountInRow(1); }), u"There is no open file.");
  EXPECT_EQ(ErrorOf([&] { closed.GetCellValueIndexed(1, 1, 1, xf); }), u"There is no open file.");
}

} // namespace
} // namespace sarvex::test
