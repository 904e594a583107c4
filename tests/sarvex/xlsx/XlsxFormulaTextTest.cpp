// Formula text as other writers put it into packages (tests/data/formula-text, made by its
// script): structured references in every form the formula grammar allows, LibreOffice's union
// operator, and formulas that do not read, refused naming their place or, with the workbook's
// recovery of invalid formulas on, left out with a trace entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../core/TraceMessages.h"
#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "SheetPartPackage.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/DataValidationInfo.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/XlsxTable.h"

using namespace sarvex;
using namespace sarvex::test;
namespace fs = std::filesystem;

// Named: the test programs are built in batches of files that share their unnamed namespaces.
namespace formula_text_test {

std::string Utf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }

fs::path Fixture(const std::string& name) { return fs::path(morvaine::test::TestDataDir()) / "formula-text" / name; }

void OpenFixture(TXlsFile& xls, const std::string& name) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Open(Fixture(name).u16string());
}

// The cell's formula text, or its value as "n:10" when it holds none.
std::string Cell(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = 0;
  const TCellValue v = xls.GetCellValue(sheet, row, col, xf);
  if (v.Kind == TCellContentKind::Formula) return Utf8(v.Text.Value());
  if (v.Kind == TCellContentKind::Number) return "n:" + std::to_string(static_cast<int64_t>(v.Value));
  return "kind " + std::to_string(static_cast<int>(v.Kind));
}

// The formula texts of a saved package's worksheet part, in document order.
std::string SavedFormulas(TXlsFile& xls, std::u16string_view part) {
  const std::string xml = sarvex::test::PartText(sarvex::test::Saved(xls), part);
  std::string out;
  for (size_t at = xml.find("<f"); at != std::string::npos; at = xml.find("<f", at + 1)) {
    const size_t open = xml.find('>', at);
    const size_t close = xml.find("</f>", open);
    if (open == std::string::npos || close == std::string::npos || xml[open - 1] == '/') continue;
    out += xml.substr(open + 1, close - open - 1) + "\n";
  }
  return out;
}

std::string Sheet(const std::string& body) {
  return "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\">" + body + "</worksheet>";
}


// XlsxWriter writes a calculated column's "[@N]" as "[[#This Row],N]": a column after the item
// specifiers without brackets of its own. Every form reads, and saves write the form the
// spreadsheet application writes, with each column in brackets.
TEST(XlsxFormulaText, StructuredReferencesInEveryFormOfTheGrammar) {
  TXlsFile xls;
  OpenFixture(xls, "xlsxwriter-table-columns.xlsx");
  EXPECT_EQ(Cell(xls, 1, 2, 3), "=Table1[@[N]]*2");
  EXPECT_EQ(Cell(xls, 1, 2, 4), "=Table1[@[N]]*Table1[@[Unit Price]]");
  EXPECT_EQ(Cell(xls, 1, 2, 6), "=SUM(Table1[[#Data],[N]:[Unit Price]])");
  EXPECT_EQ(Cell(xls, 1, 3, 6), "=Table1[ @[N] ]+0");
  EXPECT_EQ(Cell(xls, 1, 4, 6), "=COUNTA(Table1[[#Headers],[N]:[Unit Price]])");
  EXPECT_EQ(Cell(xls, 1, 5, 6), "=SUM(Table1[[N]:[Twice]])");
  // Inside the table the short form stays as it was read.
  const std::string calculated = "[[#This Row],[N]]*2\nTable1[[#This Row],[N]]*[[#This Row],[Unit Price]]\n";
  EXPECT_EQ(SavedFormulas(xls, u"/xl/worksheets/sheet1.xml"),
            calculated + "SUM(Table1[[#Data],[N]:[Unit Price]])\n" + calculated + "Table1[ [#This Row], [N] ]+0\n" +
                calculated + "COUNTA(Table1[[#Headers],[N]:[Unit Price]])\nSUM(Table1[[N]:[Twice]])\n");
}

// Columns "Q1: Sales" and "a:b" are named in their own brackets, as XlsxWriter was given them:
// bare, "a:b" would read as the range of the columns "a" to "b". The XLSX save writes them so
// (another reader finds the brackets) and reads back to the same formula texts.
TEST(XlsxFormulaText, ColumnNamesWithAColonKeepTheirBracketsThroughBothSaves) {
  const morvaine::test::TTempDir dir;
  TXlsFile xls;
  OpenFixture(xls, "xlsxwriter-table-punctuation.xlsx");
  const auto texts = [](TXlsFile& file) {
    std::string out;
    for (int32_t row = 2; row <= 5; ++row) out += Cell(file, 1, row, 6) + "\n";
    out += Cell(file, 1, 2, 4) + "\n";
    const auto name = file.GetNamedRange(1);
    if (name) out += Utf8(name->Name) + " " + Utf8(name->RangeFormula) + "\n";
    return out;
  };
  const std::string read = texts(xls);
  EXPECT_EQ(read, "=SUM(Table1[[Q1: Sales]])\n=SUM(Table1[[a:b]])\n=SUM(Table1[[Q1: Sales]:[a:b]])\n"
                  "=COUNTA(Table1[[#Headers],[a:b]])\n=Table1[@[Q1: Sales]]*2\nSales =Table1[[Q1: Sales]]\n");
  const fs::path xlsx = dir.Path / "saved.xlsx", xlsFile = dir.Path / "saved.xls";
  xls.Save(xlsx.u16string(), TFileFormats::Xlsx, u',');
  xls.Save(xlsFile.u16string(), TFileFormats::Xls, u',');
  const auto reopened = [&](const fs::path& saved) {
    TXlsFile again;
    again.XlsxReader = &BuiltInXlsxReader();
    again.Open(saved.u16string());
    return texts(again);
  };
  EXPECT_EQ(reopened(xlsx), read);
  // BIFF8 formulas hold no structured references: the XLS save has the cells each one denotes,
  // the column "a:b" being C.
  EXPECT_EQ(reopened(xlsFile), "=SUM(Data!$B$2:$B$4)\n=SUM(Data!$C$2:$C$4)\n=SUM(Data!$B$2:$C$4)\n"
                               "=COUNTA(Data!$C$1:$C$1)\n=Data!$B$2:$B$2*2\nSales =Data!$B$2:$B$4\n");
  EXPECT_EQ(SavedFormulas(xls, u"/xl/worksheets/sheet1.xml"),
            "[[#This Row],[Q1: Sales]]*2\nSUM(Table1[[Q1: Sales]])\n[[#This Row],[Q1: Sales]]*2\nSUM(Table1[[a:b]])\n"
            "[[#This Row],[Q1: Sales]]*2\nSUM(Table1[[Q1: Sales]:[a:b]])\nCOUNTA(Table1[[#Headers],[a:b]])\n");

  if (morvaine::test::Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  const morvaine::test::TRun run = morvaine::test::Shell(
      "/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.load_workbook(sys.argv[1]); s=b['Data']; "
      "print('|'.join(s.cell(r, 6).value for r in range(2, 6))); "
      "print(b.defined_names['Sales'].attr_text); print(s.tables['Table1'].tableColumns[3].calculatedColumnFormula.attr_text)\" '" +
          xlsx.string() + "'",
      morvaine::test::TStderr::Merge);
  EXPECT_EQ(run.Out, "=SUM(Table1[[Q1: Sales]])|=SUM(Table1[[a:b]])|=SUM(Table1[[Q1: Sales]:[a:b]])|"
                     "=COUNTA(Table1[[#Headers],[a:b]])\nTable1[[Q1: Sales]]\n[[#This Row],[Q1: Sales]]*2\n");
}

// LibreOffice keeps its union operator "~" in its packages, also as a function's argument of its
// own ("SUM(A1:A3~B1:B3)" sums one union): it reads as the union, printed in parentheses.
TEST(XlsxFormulaText, LibreOfficeUnionOperatorReadsAsTheUnion) {
  TXlsFile xls;
  OpenFixture(xls, "libreoffice-union.xlsx");
  EXPECT_EQ(Cell(xls, 2, 1, 1), "=SUM((Data!A1:A3,Data!B1:B3))");
  EXPECT_EQ(Cell(xls, 2, 1, 2), "=SUM((Data!A1:A3,Data!B1:B3))");
  EXPECT_EQ(Cell(xls, 2, 1, 3), "=AREAS((Data!A1:A3,Data!B1:B3))");
  EXPECT_EQ(Cell(xls, 2, 1, 4), "=INDEX((Data!A1:A3,Data!B1:B3),1,1,2)");
  // Formulas entered through the API are the application's: "~" is no operator there.
  EXPECT_THROW(xls.SetCellValue(2, 2, 1, TCellValue(TFormula::Create(u"=SUM(A1~B1)")), -1), ESarvexException);
}

// Both saves give the union back to LibreOffice: its own form of each formula holds "~" again.
TEST(XlsxFormulaText, LibreOfficeReadsTheUnionFromBothSaves) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const morvaine::test::TTempDir dir;
  TXlsFile xls;
  OpenFixture(xls, "libreoffice-union.xlsx");
  const fs::path xlsx = dir.Path / "union.xlsx", xlsFile = dir.Path / "union-xls.xls", out = dir.Path / "out";
  xls.Save(xlsx.u16string(), TFileFormats::Xlsx, u',');
  xls.Save(xlsFile.u16string(), TFileFormats::Xls, u',');
  fs::create_directories(out);
  const auto run = morvaine::test::ConvertWithLibreOffice({xlsx, xlsFile}, "fods", out, dir.Path / "profile");
  ASSERT_EQ(run.Status, 0) << run.Out;
  for (const char* name : {"union.fods", "union-xls.fods"}) {
    std::ifstream in(out / name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string fods = text.str();
    const std::string areas = "([$Data.A1:.A3]~[$Data.B1:.B3])";
    const std::string sum = "of:=SUM(" + areas + ")";
    size_t sums = 0;
    for (size_t at = fods.find(sum); at != std::string::npos; at = fods.find(sum, at + 1)) ++sums;
    EXPECT_EQ(sums, 2u) << name;
    EXPECT_NE(fods.find("of:=AREAS(" + areas + ")"), std::string::npos) << name;
    EXPECT_NE(fods.find("of:=INDEX(" + areas + ";1;1;2)"), std::string::npos) << name;
  }
}

// XlsxWriter passes "=SUM({1,2;3,4" through as given: the array constant is not closed, and what
// was cut is not known. The workbook is refused naming the cell, unless it recovers invalid
// formulas: then the cell keeps its cached value, and the trace says so once.
TEST(XlsxFormulaText, AnInvalidCellFormulaIsRefusedOrLeftOutWithRecovery) {
  {
    TXlsFile xls;
    try {
      OpenFixture(xls, "xlsxwriter-unclosed-array.xlsx");
      ADD_FAILURE() << "opened";
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(Utf8(e.Message()),
                "Missing closing parentheses on formula: \"=SUM({1,2;3,4\" (cell B1 of sheet \"Sums\")");
    }
  }
  TXlsFile xls;
  xls.IgnoreErrorActions = true;
  TTraceMessages trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    OpenFixture(xls, "xlsxwriter-unclosed-array.xlsx");
  }
  EXPECT_EQ(Cell(xls, 1, 1, 2), "n:10");
  EXPECT_EQ(Cell(xls, 1, 2, 2), "=A1*2");
  ASSERT_EQ(trace.Messages.size(), 1u);
  EXPECT_EQ(Utf8(trace.Messages[0]), "The file has an invalid formula.");
}

// Recovery reaches every formula text of a sheet part: a shared formula's first cell (the cells
// sharing it keep their values), an array formula (its range too), a data validation, a
// conditional format rule and a table's calculated column formula (each left out).
TEST(XlsxFormulaText, RecoveryReachesSharedArrayValidationAndFormatFormulas) {
  const std::string xml = Sheet(
      "<sheetData><row r=\"1\">"
      "<c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">SUM(1,</f><v>4</v></c>"
      "<c r=\"B1\"><f t=\"array\" ref=\"B1:B2\">{1;2</f><v>1</v></c>"
      "<c r=\"C1\"><f>C2+1</f><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>5</v></c><c r=\"B2\"><v>2</v></c></row>"
      "<row r=\"4\"><c r=\"E4\" t=\"inlineStr\"><is><t>N</t></is></c>"
      "<c r=\"F4\" t=\"inlineStr\"><is><t>Twice</t></is></c></row>"
      "<row r=\"5\"><c r=\"E5\"><v>1</v></c><c r=\"F5\"><v>2</v></c></row></sheetData>"
      "<conditionalFormatting sqref=\"A1:A2\"><cfRule type=\"expression\" priority=\"1\"><formula>A1&gt;(</formula>"
      "</cfRule></conditionalFormatting>"
      "<dataValidations count=\"2\"><dataValidation type=\"whole\" sqref=\"C1\"><formula1>1+</formula1>"
      "</dataValidation><dataValidation type=\"whole\" sqref=\"C2\"><formula1>7</formula1></dataValidation>"
      "</dataValidations><tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>");
  const auto table = [](TPackageWriter& p) {
    Part(p, u"/xl/tables/table1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
         "<table xmlns=\"" + MainNs + "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"E4:F5\">"
         "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"N\"/><tableColumn id=\"2\" name=\"Twice\">"
         "<calculatedColumnFormula>T[[#This Row],[N]]*(</calculatedColumnFormula></tableColumn></tableColumns>"
         "</table>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../tables/table1.xml", 0,
                         TOpenXmlNamespaces::GetNamespaces(false).TableRelType, u"rIdT");
  };
  {
    TXlsFile xls;
    EXPECT_NE(ErrorCodeOf([&] { Load(xls, xml, false, table); }), -1);
  }
  TXlsFile xls;
  xls.IgnoreErrorActions = true;
  TTraceMessages trace;
  TWorkbook* model = nullptr;
  {
    TSarvexTrace::TListenerScope scope(trace);
    model = &Load(xls, xml, false, table);
  }
  EXPECT_EQ(Cell(xls, 1, 1, 1), "n:4");
  EXPECT_EQ(Cell(xls, 1, 2, 1), "n:5");
  EXPECT_EQ(Cell(xls, 1, 1, 2), "n:1");
  EXPECT_EQ(Cell(xls, 1, 2, 2), "n:2");
  EXPECT_EQ(Cell(xls, 1, 1, 3), "=C2+1");
  EXPECT_EQ(xls.Get_DataValidationCount(), 1);
  EXPECT_EQ(xls.GetDataValidationInfo(1).FirstFormula, u"=7");
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 0);
  const TXlsxTableList& tables = *model->Sheets->Get_Item(0)->Tables;
  ASSERT_EQ(tables.Count(), 1);
  EXPECT_EQ(tables.Item(0).Columns.Item(1).CalculatedColumnFormula, nullptr);
  EXPECT_EQ(trace.Messages.size(), 5u);
  for (const std::u16string& m : trace.Messages) EXPECT_EQ(Utf8(m), "The file has an invalid formula.");
  // BIFF8 formula tokens that do not read recover by the same switch.
  EXPECT_TRUE(model->Globals->Names->Get_RecoverInvalidFormulas());
  xls.IgnoreErrorActions = false;
  EXPECT_FALSE(model->Globals->Names->Get_RecoverInvalidFormulas());
}

// A table formula element whose markup does not read stays a refusal with recovery on: recovery
// is for formula text, and the reader must not stay on the element (it read it again forever).
TEST(XlsxFormulaText, RecoveryDoesNotReachTableFormulaMarkup) {
  const std::string xml = Sheet(
      "<sheetData><row r=\"4\"><c r=\"E4\" t=\"inlineStr\"><is><t>N</t></is></c></row></sheetData>"
      "<tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>");
  for (const char* element : {"calculatedColumnFormula", "totalsRowFormula"}) {
    SCOPED_TRACE(element);
    const auto table = [&](TPackageWriter& p) {
      Part(p, u"/xl/tables/table1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
           "<table xmlns=\"" + MainNs + "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"E4:E5\">"
           "<tableColumns count=\"1\"><tableColumn id=\"1\" name=\"N\"><" + element + " array=\"maybe\">E4*2</" +
               element + "></tableColumn></tableColumns></table>");
      p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../tables/table1.xml", 0,
                           TOpenXmlNamespaces::GetNamespaces(false).TableRelType, u"rIdT");
    };
    TXlsFile xls;
    xls.IgnoreErrorActions = true;
    TTraceMessages trace;
    TSarvexTrace::TListenerScope scope(trace);
    EXPECT_NE(ErrorCodeOf([&] { Load(xls, xml, false, table); }), -1);
    EXPECT_LE(trace.Messages.size(), 1u);
  }
}

} // namespace formula_text_test
