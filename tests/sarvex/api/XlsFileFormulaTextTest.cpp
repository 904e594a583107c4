// Stored formulas print with their workbook: references to other sheets, defined names, add-in
// and newer functions, array formulas and what-if tables read as text through the workbook
// object, in the A1 and the R1C1 style, before and after an XLS save.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FormulaCells.h"

using namespace sarvex;
using sarvex::test::FormulaAt;
using sarvex::test::Reopened;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;

namespace {

// Two sheets: Sheet1 holds 1 and 2 in A1:B1 and the formulas of the cases in row 1, Sheet2
// holds 5 in A1.
void BuildWithFormulas(TXlsFile& xls) {
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(1.0), -1);
  xls.SetCellValue(1, 2, TCellValue(2.0), -1);
  xls.SetCellValue(2, 1, 1, TCellValue(5.0), -1);
  xls.SetCellFromString(1, 3, u"=Sheet2!A1+1");
  xls.SetCellFromString(1, 4, u"=SUM(Sheet1:Sheet2!$A$1:B2)");
  xls.SetCellFromString(1, 5, u"=CONCAT(A1,B1)");
  xls.SetCellFromString(1, 6, u"=IFNA(Sheet2!A1,0)");
  xls.SetCellFromString(1, 7, u"=[Book2.xls]Sheet1!A1*2");
}

} // namespace

TEST(XlsFileFormulaTextTest, StoredFormulasPrintWithTheirWorkbookInA1AndR1C1) {
  struct TCase {
    const char* What;
    const char* File; // a corpus workbook, or null for the one BuildWithFormulas makes
    const char16_t* Sheet;
    int32_t Row, Col;
    const char* A1;
    const char* R1C1;
  };
  const TCase cases[] = {
      {"reference to another sheet", nullptr, u"Sheet1", 1, 3, "=Sheet2!A1+1", "=Sheet2!RC[-2]+1"},
      {"area over a span of sheets", nullptr, u"Sheet1", 1, 4, "=SUM('Sheet1:Sheet2'!$A$1:B2)",
       "=SUM('Sheet1:Sheet2'!R1C1:R[1]C[-2])"},
      {"newer function", nullptr, u"Sheet1", 1, 5, "=CONCAT(A1,B1)", "=CONCAT(RC[-4],RC[-3])"},
      {"newer function over another sheet", nullptr, u"Sheet1", 1, 6, "=IFNA(Sheet2!A1,0)", "=IFNA(Sheet2!RC[-5],0)"},
      {"reference to another workbook", nullptr, u"Sheet1", 1, 7, "=[Book2.xls]Sheet1!A1*2",
       "=[Book2.xls]Sheet1!RC[-6]*2"},
      {"sheet names that read as cells are quoted", "poi-3dFormulas.xls", u"Sheet1", 7, 1, "=SUM('Sh3'!A1:A4)",
       "=SUM('Sh3'!R[-6]C:R[-3]C)"},
      {"reference to its own sheet", "poi-3dFormulas.xls", u"Sheet1", 2, 2, "=Sheet1!B1", "=Sheet1!R[-1]C"},
      {"defined names", "poi-testNames.xls", u"Sheet1", 9, 1, "=SUM(nr_B2_D3)/nr_A1", "=SUM(nr_B2_D3)/nr_A1"},
      {"add-in function through an external name", "poi-testNames.xls", u"Sheet1", 1, 2, "=myFunc(\"_\")",
       "=myFunc(\"_\")"},
      {"array formula, first cell", "poi-testArraysAndTables.xls", u"Sheet1", 16, 2, "{={1,2,3,4} * {5,6,7,8}}",
       "{={1,2,3,4} * {5,6,7,8}}"},
      {"array formula, member", "poi-testArraysAndTables.xls", u"Sheet1", 20, 3, "{={3;4}*{5,6}}", "{={3;4}*{5,6}}"},
      {"what-if table, member", "poi-testArraysAndTables.xls", u"Sheet1", 28, 4, "{=TABLE(B26,)}",
       "{=TABLE(R26C2,)}"},
      {"newer function read from BIFF8", "sheetjs-formula_stress_test.xls", u"Math", 5, 2, "=AGGREGATE(A1,B1,C1:K1)",
       "=AGGREGATE(R[-4]C[-1],R[-4]C,R[-4]C[1]:R[-4]C[9])"},
      {"newer function with a dotted name", "sheetjs-formula_stress_test.xls", u"Statistical", 2, 2,
       "=BETA.DIST(C2,D2,E2,F2)", "=BETA.DIST(RC[1],RC[2],RC[3],RC[4])"},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    if (c.File)
      xls.Open(Utf8ToUtf16(morvaine::test::CorpusDir() + "/xls/" + c.File));
    else
      BuildWithFormulas(xls);
    const std::unique_ptr<TXlsFile> back = Reopened(xls);
    for (TXlsFile* book : {&xls, back.get()}) {
      const char* when = book == &xls ? "as read" : "after an XLS save";
      const int32_t sheet = book->GetSheetIndex(c.Sheet, true);
      EXPECT_EQ(FormulaAt(*book, sheet, c.Row, c.Col, TReferenceStyle::A1), c.A1) << c.What << ", " << when;
      EXPECT_EQ(FormulaAt(*book, sheet, c.Row, c.Col, TReferenceStyle::R1C1), c.R1C1) << c.What << ", " << when;
    }
  }
}

// A formula typed into a workbook that was read from a file finds the file's names, and keeps
// them through a save.
TEST(XlsFileFormulaTextTest, TypedFormulasUseTheNamesOfTheFile) {
  TXlsFile xls;
  sarvex::test::OpenNamesSample(xls);
  xls.SetCellFromString(20, 1, u"=nr_A1*2+n_K234");
  EXPECT_EQ(FormulaAt(xls, 1, 20, 1, TReferenceStyle::A1), "=nr_A1*2+n_K234");
  EXPECT_EQ(FormulaAt(*Reopened(xls), 1, 20, 1, TReferenceStyle::A1), "=nr_A1*2+n_K234");
}

// A reference to a sheet the workbook lacks, or to more than two sheets, is refused with the
// sheet text, and the cell keeps what it held.
TEST(XlsFileFormulaTextTest, ReferencesToUnknownSheetsAreRefused) {
  struct TCase {
    const char16_t* Formula;
    const char* Message;
  };
  const TCase cases[] = {
      {u"=Sheet9!A1+1", "Sheet does not exist: \"SHEET9\""},
      {u"=SUM(Sheet1:Sheet9!A1)", "Sheet does not exist: \"SHEET9\""},
      {u"=SUM('Sheet1:Sheet2:Sheet1'!A1)", "Invalid Cell: \"Sheet1:Sheet2:Sheet1\""},
  };
  TXlsFile xls;
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(7.0), -1);
  for (const TCase& c : cases) {
    std::string message;
    try {
      xls.SetCellValue(1, 1, TCellValue(TFormula::Create(c.Formula)), -1);
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.Message) << Utf16ToUtf8(c.Formula);
    int32_t xf = -1;
    EXPECT_EQ(xls.GetCellValue(1, 1, 1, xf).Value, 7.0) << Utf16ToUtf8(c.Formula);
  }
}
