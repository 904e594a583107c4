// Text read into an open workbook and written from it through any text reader or writer, the
// remaining forms of setting a cell value, and the XLSX record loader the workbook hands out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/TextReader.h"
#include "runtime/TextWriter.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/Formula.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/BaseXlsxRecordLoader.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TStringReader;
using morvaine::runtime::TStringWriter;

namespace {

// The kind of value shows in the result, so a test can tell text from a number: the text "7" gives
// "7", while the number 7 gives "#7". The digit comes from adding the value to '0', so this holds
// only for numbers from 0 to 9, and a fraction is cut off. An empty cell gives "", and an error or
// a formula gives "?".
std::u16string CellText(TXlsFile& xls, int32_t row, int32_t col) {
  const TCellValue v = xls.GetCellValue(row, col);
  if (v.IsString()) return v.Text.ToString();
  if (v.Kind == TCellContentKind::Number) return u"#" + std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(v.Value)));
  return v.Kind == TCellContentKind::Empty ? u"" : u"?";
}

// Returns the message of the Sarvex exception that the call throws, or "" when it throws nothing.
// Exceptions of other types pass through and fail the test.
std::string XlsFileImportExportMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return "";
}

} // namespace

TEST(XlsFileImportExportTest, ImportFillsTheOpenWorkbookFromTheGivenCell) {
  // Types are given by position, so this one entry covers the first column only. The lambdas below
  // hold the vector by reference, so it has to outlive the loop over the cases.
  const std::vector<ColumnImportType> textFirst = {ColumnImportType::Text};
  const struct {
    const char* Name;
    std::function<void(TXlsFile&, TStringReader&)> Import;
    std::u16string Text;
  } cases[] = {
      {"delimited, quoted field with the delimiter",
       [&](TXlsFile& x, TStringReader& r) { x.Import(r, 2, 2, u';', u'\'', textFirst, {}); }, u"7;'a;b'\r\n8;c\n"},
      {"fixed width", [&](TXlsFile& x, TStringReader& r) {
         // Widths 1 and 3 cut "7a;b" into "7" and "a;b". The line "8c" ends before the second
         // width is filled and still gives "8" and "c".
         const std::vector<int32_t> widths = {1, 3};
         x.Import(r, 2, 2, widths, textFirst, {});
       },
       u"7a;b\n8c\n"},
  };
  for (const auto& c : cases) {
    TXlsFile xls;
    xls.NewFile(1);
    xls.SetCellValue(1, 1, TCellValue(u"kept"), -1);
    TStringReader reader(c.Text);
    c.Import(xls, reader);
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(xls.Get_SheetCount(), 1);
    EXPECT_EQ(CellText(xls, 1, 1), u"kept"); // no new file
    EXPECT_EQ(CellText(xls, 2, 2), u"7");    // the first column as text
    EXPECT_EQ(CellText(xls, 2, 3), u"a;b");
    EXPECT_EQ(CellText(xls, 3, 2), u"8");
    EXPECT_EQ(CellText(xls, 3, 3), u"c");
  }
  // Neither NewFile nor Open is called on this workbook, so the import has no sheet to fill and
  // must throw.
  TXlsFile closed;
  TStringReader reader(u"1");
  EXPECT_EQ(XlsFileImportExportMessage([&] { closed.Import(reader, 1, 1, u',', u'"', {}, {}); }), "There is no open file.");
}

TEST(XlsFileImportExportTest, ExportWritesTheRangeAsText) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(u"a,b"), -1);
  xls.SetCellValue(1, 2, TCellValue(2.0), -1);
  xls.SetCellValue(2, 1, TCellValue(u"x"), -1);
  xls.SetCellValue(3, 3, TCellValue(u"outside"), -1);

  TStringWriter delimited;
  xls.Export(delimited, TXlsCellRange(1, 1, 2, 2), u',', true);
  // The field holding the delimiter is quoted, the empty B2 still gets its comma, and C3 lies
  // outside the range.
  EXPECT_EQ(delimited.Text(), u"\"a,b\",2\nx,\n");

  TStringWriter fixed;
  const std::vector<int32_t> widths = {4, 2};
  xls.Export(fixed, TXlsCellRange(1, 1, 2, 2), 0, widths, true, false);
  // Cells are padded to widths 4 and 2, so "a,b" becomes "a,b " and 2 becomes "2 ". The empty B2
  // at the end of the second line adds no padding.
  EXPECT_EQ(fixed.Text(), u"a,b 2 \nx   \n");

  // What one writes the other reads back.
  TXlsFile back;
  back.NewFile(1);
  TStringReader reader(delimited.Text());
  back.Import(reader, 1, 1, u',', u'"', {}, {});
  EXPECT_EQ(CellText(back, 1, 1), u"a,b");
  // No column types were given, so the 2 comes back as a number.
  EXPECT_EQ(CellText(back, 1, 2), u"#2");
  EXPECT_EQ(CellText(back, 2, 1), u"x");
}

TEST(XlsFileImportExportTest, CellValuesOfErrorsAndFormulasAndWithoutRecalculation) {
  TXlsFile xls;
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TVevFormulaErrorValue::ErrDiv0, -1);
  EXPECT_EQ(xls.GetCellValue(1, 1).Kind, TCellContentKind::Error);
  // The error code is held in the numeric field, as a double.
  EXPECT_EQ(xls.GetCellValue(1, 1).Value, static_cast<double>(TVevFormulaErrorValue::ErrDiv0));

  xls.SetCellValue(1, 2, TFormula::Create(u"=1+1"), -1);
  EXPECT_TRUE(xls.GetCellValue(1, 2).IsFormula());
  EXPECT_EQ(xls.GetCellValue(1, 2).Text.ToString(), u"=1+1");

  // Without recalc the workbook is not marked for recalculation; with it, it is.
  xls.Set_NeedsRecalc(false);
  xls.SetCellValue(2, 3, 4, TCellValue(5.0), -1, false);
  EXPECT_FALSE(xls.Get_NeedsRecalc());
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(2, 3, 4, xf).Value, 5.0);
  xls.SetCellValue(2, 3, 4, TCellValue(6.0), -1, true);
  EXPECT_TRUE(xls.Get_NeedsRecalc());
  EXPECT_EQ(XlsFileImportExportMessage([&] { xls.SetCellValue(3, 1, 1, TCellValue(1.0), -1, false); }),
            "Sheet number \"3\" invalid. Must be between 1 and 2");
}

TEST(XlsFileImportExportTest, RecordLoaderComesFromTheXlsxReader) {
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1);
  TMemoryStream package;
  // The save only serves to produce a valid package for the reader below.
  xls.Save(package, TFileFormats::Xlsx);
  package.SetPosition(0);
  std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(package);
  EXPECT_NE(xls.CreateXlsxRecordLoader(*reader), nullptr);

  // Without a reader the workbook knows no package: the unsupported-format message.
  xls.XlsxReader = nullptr;
  // A result of 0 from rfind with start position 0 means that the message begins with this text;
  // what follows it is not compared.
  EXPECT_EQ(XlsFileImportExportMessage([&] { xls.CreateXlsxRecordLoader(*reader); }).rfind("The file is not on any on the formats", 0), 0u);
}
