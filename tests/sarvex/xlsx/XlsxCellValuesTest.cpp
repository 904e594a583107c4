// Cell values as XlsxWriter, openpyxl and Excel::Writer::XLSX write them (the fixtures of
// tests/data/peer-files/make-xlsx-value-fixtures.sh): an empty cached value is no result, and
// the largest double as those writers print it is read as that double.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SheetPartPackage.h"
#include "TestPaths.h"
#include "XlsxBytes.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexTrace.h"
#include "ExceptionText.h"
#include "../core/TraceMessages.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> FileBytes(const std::string& name) {
  const fs::path path = fs::path(morvaine::test::TestDataDir()) / "peer-files" / name;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The XML of one cell element of a sheet part ("(none)" when the sheet has no such cell).
std::string CellXml(const std::string& sheet, const std::string& ref) {
  const size_t start = sheet.find("<c r=\"" + ref + "\"");
  if (start == std::string::npos) return "(none)";
  const size_t selfClosed = sheet.find("/>", start), open = sheet.find('>', start);
  if (selfClosed != std::string::npos && selfClosed + 1 == open) return sheet.substr(start, open + 1 - start);
  const size_t end = sheet.find("</c>", start);
  return sheet.substr(start, end + 4 - start);
}

// The result an XLS save gives a formula that has none, read back: the reference for a formula
// whose cached value is empty.
TSingleFormulaValue ResultOfXlsSaveWithoutResult() {
  TXlsFile xls;
  xls.NewFile(1, TExcelFileFormat::v2016);
  xls.SetCellValue(1, 1, 2, TCellValue(TFormula::Create(u"=1+1")), -1);
  TXlsFile back;
  sarvex::test::Open(back, sarvex::test::Saved(xls, TFileFormats::Xls));
  return back.GetCellValue(1, 2).FormulaResult;
}

} // namespace

// openpyxl writes <v></v> after every formula, XlsxWriter for a result given as "", and
// Excel::Writer::XLSX after an array formula: no result, in the model and in both saves.
TEST(XlsxCellValuesTest, AnEmptyCachedValueIsNoResult) {
  struct TCase {
    const char* File;
    std::vector<std::string> Cells; // A1 references on the first sheet
  };
  const TCase cases[] = {
      {"openpyxl-formulas.xlsx", {"B1", "B2", "B3"}},
      {"xlsxwriter-empty-results.xlsx", {"B1"}},
      {"excel-writer-xlsx-array-formula.xlsx", {"B1"}},
  };
  const TSingleFormulaValue withoutResult = ResultOfXlsSaveWithoutResult();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    sarvex::test::Open(xls, FileBytes(c.File));
    const std::vector<uint8_t> xlsx = sarvex::test::Saved(xls, TFileFormats::Xlsx);
    const std::string sheet = sarvex::test::PartText(xlsx, u"/xl/worksheets/sheet1.xml");
    TXlsFile fromXls;
    sarvex::test::Open(fromXls, sarvex::test::Saved(xls, TFileFormats::Xls));
    for (const std::string& ref : c.Cells) {
      SCOPED_TRACE(ref);
      const TCellAddress a(morvaine::runtime::Utf8ToUtf16(ref));
      const TCellValue v = xls.GetCellValue(a.Row(), a.Col());
      ASSERT_EQ(v.Kind, TCellContentKind::Formula);
      EXPECT_TRUE(v.FormulaResult.IsEmpty()) << static_cast<int>(v.FormulaResult.ValueType());
      const std::string cell = CellXml(sheet, ref);
      EXPECT_NE(cell.find("<f"), std::string::npos) << cell;
      EXPECT_EQ(cell.find("<v"), std::string::npos) << cell;
      const TCellValue saved = fromXls.GetCellValue(a.Row(), a.Col());
      ASSERT_EQ(saved.Kind, TCellContentKind::Formula);
      EXPECT_EQ(saved.FormulaResult.ValueType(), withoutResult.ValueType());
      EXPECT_FALSE(saved.FormulaResult.IsNumber());
    }
  }
}

// openpyxl writes an array formula on the first cell of its range alone, its cached value empty:
// the other cells are cells of the formula all the same (BIFF8 gives each its FORMULA record),
// without a result, exactly as the first one, and nothing is made up for them.
TEST(XlsxCellValuesTest, TheCellsAnArrayFormulaLeavesOutHaveNoResult) {
  const sarvex::TOpenXmlNamespaces& ns = sarvex::TOpenXmlNamespaces::GetNamespaces(false);
  morvaine::runtime::TMemoryStream package;
  {
    TPackageWriter p(package);
    sarvex::test::Part(p, u"/xl/workbook.xml",
                       u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                       "<workbook xmlns=\"" + sarvex::test::MainNs + "\" xmlns:r=\"" + sarvex::test::RelNs +
                           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    sarvex::test::Part(p, u"/xl/worksheets/sheet1.xml",
                       u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
                       "<worksheet xmlns=\"" + sarvex::test::MainNs +
                           "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c>"
                           "<c r=\"B1\"><f t=\"array\" ref=\"B1:B3\">A1:A3*2</f><v></v></c></row>"
                           "<row r=\"2\"><c r=\"A2\"><v>3</v></c></row><row r=\"3\"><c r=\"A3\"><v>4</v></c></row>"
                           "</sheetData></worksheet>");
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
    p.Close();
  }
  const std::span<const uint8_t> bytes = package.Memory();
  TXlsFile xls;
  sarvex::test::Open(xls, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const TSingleFormulaValue withoutResult = ResultOfXlsSaveWithoutResult();
  TXlsFile fromXls;
  sarvex::test::Open(fromXls, sarvex::test::Saved(xls, TFileFormats::Xls));
  for (int32_t row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    const TCellValue v = xls.GetCellValue(row, 2);
    ASSERT_TRUE(v.IsFormula());
    EXPECT_TRUE(v.FormulaResult.IsEmpty()) << static_cast<int>(v.FormulaResult.ValueType());
    const TCellValue saved = fromXls.GetCellValue(row, 2);
    ASSERT_TRUE(saved.IsFormula());
    EXPECT_EQ(saved.AsFormula().Text, u"{=A1:A3*2}");
    EXPECT_EQ(saved.AsFormula().Span.Get_RowSpan(), 3);
    EXPECT_EQ(saved.FormulaResult.ValueType(), withoutResult.ValueType());
    if (withoutResult.IsError()) EXPECT_EQ(saved.FormulaResult.AsError(), withoutResult.AsError());
  }
}

// Only a text result can be empty; an empty value of any other type is no result, and a value
// that is there keeps its type.
TEST(XlsxCellValuesTest, EmptyValuesByResultType) {
  TXlsFile xls;
  sarvex::test::Load(xls,
                     "<worksheet xmlns=\"" + sarvex::test::MainNs +
                         "\"><sheetData><row r=\"1\">"
                         "<c r=\"A1\" t=\"str\"><f>\"\"</f><v></v></c>"
                         "<c r=\"B1\" t=\"b\"><f>1&gt;2</f><v></v></c>"
                         "<c r=\"C1\" t=\"e\"><f>1/0</f><v></v></c>"
                         "<c r=\"D1\" t=\"n\"><f>1-1</f><v>0</v></c>"
                         "<c r=\"E1\" t=\"b\"><f>1&gt;2</f><v>0</v></c>"
                         "<c r=\"F1\"><f t=\"array\" ref=\"F1:F2\"></f><v>3</v></c>"
                         "<c r=\"G1\"><f t=\"array\" ref=\"G1:G2\"/></c>"
                         "<c r=\"H1\" t=\"s\"><f>1+1</f><v></v></c>"
                         "</row></sheetData></worksheet>");
  const auto result = [&](int32_t col) { return xls.GetCellValue(1, col).FormulaResult; };
  EXPECT_TRUE(result(1).IsString());
  EXPECT_EQ(result(1).AsString(), u"");
  EXPECT_TRUE(result(2).IsEmpty());
  EXPECT_TRUE(result(3).IsEmpty());
  EXPECT_TRUE(result(4).IsNumber());
  EXPECT_TRUE(result(5).IsBoolean());
  // A shared-string result that is empty names no string: no result either.
  EXPECT_TRUE(result(8).IsEmpty());
  // An array formula without its text is no formula, as an absent one: the cell keeps its value.
  EXPECT_EQ(xls.GetCellValue(1, 6).Kind, TCellContentKind::Number);
  EXPECT_EQ(xls.GetCellValue(1, 6).Value, 3);
  EXPECT_EQ(xls.GetCellValue(1, 7).Kind, TCellContentKind::Empty);
  EXPECT_EQ(xls.GetCellValue(2, 7).Kind, TCellContentKind::Empty);
}

// A formula's text result with blanks at its ends or in a row (XlsxWriter writes ="12 346 " as
// <v>12 346 </v>): the reader keeps the blanks of a <v> without xml:space, and the writer gives
// them back in a plain <v>, as the schema has no attribute there; a shared string's <t> keeps its
// xml:space.
TEST(XlsxCellValuesTest, BlanksOfATextResultStandInAPlainValueElement) {
  const std::vector<std::pair<std::string, std::u16string>> results = {
      {"12 346 ", u"12 346 "}, {" lead", u" lead"}, {"a  b", u"a  b"}, {"   ", u"   "}, {"\t tab", u"\t tab"}};
  std::string rows;
  for (size_t i = 0; i < results.size(); ++i) {
    const std::string r = std::to_string(i + 1);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"str\"><f>\"x\"</f><v>" + results[i].first + "</v></c>" +
            (i == 0 ? "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> kept </t></is></c>" : "") +
            "</row>";
  }
  TXlsFile xls;
  sarvex::test::Load(xls, "<worksheet xmlns=\"" + sarvex::test::MainNs + "\"><sheetData>" + rows + "</sheetData></worksheet>");
  const std::vector<uint8_t> xlsx = sarvex::test::Saved(xls);
  const std::string sheet = sarvex::test::PartText(xlsx, u"/xl/worksheets/sheet1.xml");
  TXlsFile back;
  sarvex::test::Open(back, xlsx);
  for (size_t i = 0; i < results.size(); ++i) {
    const std::string ref = "A" + std::to_string(i + 1);
    SCOPED_TRACE(ref);
    const auto row = static_cast<int32_t>(i + 1);
    ASSERT_TRUE(xls.GetCellValue(row, 1).IsFormula());
    EXPECT_EQ(xls.GetCellValue(row, 1).FormulaResult.AsString(), results[i].second);
    const std::string cell = CellXml(sheet, ref);
    EXPECT_NE(cell.find("<v>" + results[i].first + "</v>"), std::string::npos) << cell;
    EXPECT_EQ(cell.find("xml:space"), std::string::npos) << cell;
    EXPECT_EQ(back.GetCellValue(row, 1).FormulaResult.AsString(), results[i].second);
  }
  EXPECT_NE(sarvex::test::PartText(xlsx, u"/xl/sharedStrings.xml").find("<t xml:space=\"preserve\"> kept </t>"),
            std::string::npos);
}

// Perl prints -DBL_MAX as "-1.79769313486232e+308" and XlsxWriter as "-1.797693134862316E+308",
// both just past the range of a double: read as the largest one, with one trace entry each.
TEST(XlsxCellValuesTest, TheLargestDoubleAsWritersPrintIt) {
  struct TCase {
    const char* File;
    std::vector<std::pair<std::string, double>> Cells;
  };
  const TCase cases[] = {
      {"excel-writer-xlsx-largest-numbers.xlsx", {{"A1", -DBL_MAX}, {"A2", DBL_MAX}}},
      {"xlsxwriter-empty-results.xlsx", {{"C1", -DBL_MAX}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    sarvex::test::TTraceMessages trace;
    {
      TSarvexTrace::TListenerScope scope(trace);
      sarvex::test::Open(xls, FileBytes(c.File));
    }
    ASSERT_EQ(trace.Messages.size(), c.Cells.size());
    for (size_t i = 0; i < c.Cells.size(); ++i) {
      const auto& [ref, value] = c.Cells[i];
      EXPECT_NE(trace.Messages[i].find(u"cell " + morvaine::runtime::Utf8ToUtf16(ref) + u" lies just past the range"),
                std::u16string::npos)
          << morvaine::runtime::Utf16ToUtf8(trace.Messages[i]);
      const TCellAddress a(morvaine::runtime::Utf8ToUtf16(ref));
      EXPECT_EQ(xls.GetCellValue(a.Row(), a.Col()).Value, value) << ref;
      for (const TFileFormats format : {TFileFormats::Xlsx, TFileFormats::Xls}) {
        TXlsFile back;
        sarvex::test::Open(back, sarvex::test::Saved(xls, format));
        EXPECT_EQ(back.GetCellValue(a.Row(), a.Col()).Value, value) << ref;
      }
    }
  }
}

// Numbers past the range that are no printing of the largest double stay refused.
TEST(XlsxCellValuesTest, NumbersFarPastTheRangeStayRefused) {
  for (const char* text : {"1.8e308", "-1e309", "1.79769313486233e+308", "1.7976931348623e+309"}) {
    SCOPED_TRACE(text);
    TXlsFile xls;
    EXPECT_EQ(sarvex::test::WhatOf([&] {
                sarvex::test::Load(xls, "<worksheet xmlns=\"" + sarvex::test::MainNs +
                                            "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" + text +
                                            "</v></c></row></sheetData></worksheet>");
              }),
              std::string("\"") + text + "\" is not a valid floating point value. Part /xl/worksheets/sheet1.xml, element <v>, the value of cell A1.");
  }
}
