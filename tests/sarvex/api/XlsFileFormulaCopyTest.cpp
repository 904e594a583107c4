// Copied formulas follow their copy: inserting copies of ranges, repeating them, copying single
// cells and whole rows, within a sheet, to another sheet and into another workbook, whose sheets
// and names the copies are made to use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormulaCells.h"

using namespace sarvex;
using sarvex::test::FormulaAt;
using sarvex::test::Reopened;

namespace {

struct TExpected {
  int32_t Sheet, Row, Col;
  const char* Text;
};

// Each expected text in the workbook and in what it saves as XLS.
void ExpectFormulas(TXlsFile& xls, const std::vector<TExpected>& expected, const std::string& what) {
  const std::unique_ptr<TXlsFile> back = Reopened(xls);
  for (TXlsFile* book : {&xls, back.get()})
    for (const TExpected& e : expected)
      EXPECT_EQ(FormulaAt(*book, e.Sheet, e.Row, e.Col), e.Text)
          << what << (book == &xls ? "" : ", after an XLS save") << ": sheet " << e.Sheet << " row " << e.Row
          << " col " << e.Col;
}

} // namespace

TEST(XlsFileFormulaCopyTest, CopiedFormulasFollowTheirCopy) {
  struct TCase {
    const char* What;
    std::function<void(TXlsFile&)> Copy;
    std::vector<TExpected> Expected;
  };
  const TCase cases[] = {
      {"copies inserted below, cells shifted down",
       [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 3), 2, 2, 3, TVevInsertMode::InsertShiftDown); },
       {{1, 4, 2, "=A4*2"}, {1, 4, 3, "=$A$1+Sheet2!A4"}, {1, 2, 2, "=A2*2"}}},
      {"copies repeated below, cell by cell",
       [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 3), 2, 2, 3, TVevInsertMode::RepeatDown); },
       {{1, 4, 2, "=A4*2"}, {1, 4, 3, "=$A$1+Sheet2!A4"}}},
      {"one cell copied", [](TXlsFile& x) { x.CopyCell(x, 1, 1, 1, 2, 4, 2); }, {{1, 4, 2, "=A4*2"}}},
      {"a cell copied onto itself", [](TXlsFile& x) { x.CopyCell(x, 1, 1, 1, 2, 1, 2); }, {{1, 1, 2, "=A1*2"}}},
      {"whole rows inserted as copies",
       [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 2, 1, 3, TVevInsertMode::InsertWholeRows); },
       {{1, 4, 2, "=A4*2"}, {1, 4, 3, "=$A$1+Sheet2!A4"}, {1, 5, 2, "-"}}},
      {"copies inserted to the right",
       [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 2), 1, 3, 2, TVevInsertMode::InsertShiftRight); },
       {{1, 1, 3, "=B1*2"}, {1, 1, 4, "=C1*2"}, {1, 1, 5, "=$A$1+Sheet2!A1"}}},
      {"copied to another sheet", [](TXlsFile& x) { x.CopyCell(x, 1, 2, 1, 3, 4, 3); },
       {{2, 4, 3, "=$A$1+Sheet2!A4"}}},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    xls.NewFile(2);
    for (int r = 1; r <= 8; ++r) xls.SetCellValue(r, 1, TCellValue(double(r)), -1);
    xls.SetCellFromString(1, 2, u"=A1*2");
    xls.SetCellFromString(1, 3, u"=$A$1+Sheet2!A1");
    c.Copy(xls);
    ExpectFormulas(xls, c.Expected, c.What);
  }
}

// Into another workbook, a reference to a sheet goes to the sheet of that name there (to the
// destination sheet when it pointed at the source's own sheet) and becomes #REF! when there is
// none; a newer function brings its name along.
TEST(XlsFileFormulaCopyTest, FormulasCopiedIntoAnotherWorkbookUseItsSheets) {
  TXlsFile source;
  source.NewFile(2);
  source.SetCellFromString(1, 2, u"=A1*2");
  source.SetCellFromString(1, 3, u"=Sheet2!A1+1");
  source.SetCellFromString(1, 4, u"=Sheet1!A1+1");
  source.SetCellFromString(1, 5, u"=CONCAT(A1,\"x\")");
  struct TCase {
    const char* What;
    int32_t DestSheets, DestSheet;
    std::vector<TExpected> Expected;
  };
  const TCase cases[] = {
      {"destination with both sheets, copied to its second",
       2,
       2,
       {{2, 3, 2, "=A3*2"}, {2, 3, 3, "=Sheet2!A3+1"}, {2, 3, 4, "=Sheet2!A3+1"}, {2, 3, 5, "=CONCAT(A3,\"x\")"}}},
      {"destination without the other sheet",
       1,
       1,
       {{1, 3, 2, "=A3*2"}, {1, 3, 3, "=#REF!A3+1"}, {1, 3, 4, "=Sheet1!A3+1"}, {1, 3, 5, "=CONCAT(A3,\"x\")"}}},
  };
  for (const TCase& c : cases) {
    TXlsFile dest;
    dest.NewFile(c.DestSheets);
    for (int32_t col = 2; col <= 5; ++col) dest.CopyCell(source, 1, c.DestSheet, 1, col, 3, col);
    ExpectFormulas(dest, c.Expected, c.What);
  }
  EXPECT_EQ(FormulaAt(source, 1, 1, 3), "=Sheet2!A1+1");
}

// A defined name the destination lacks is created there, local to the destination sheet, and
// copied cells that use it again share it.
TEST(XlsFileFormulaCopyTest, FormulasCopiedIntoAnotherWorkbookBringTheirNames) {
  TXlsFile dest;
  dest.NewFile(1);
  sarvex::test::CopyNamedFormulas(dest, 1);
  ExpectFormulas(dest, {{1, 5, 2, "=nr_A1*2+SUM(nr_B2_D3)"}, {1, 6, 2, "=SUM(nr_B2_D3)/nr_A1"}}, "names");
}

// References into a sheet follow rows inserted there, also from formulas on other sheets.
TEST(XlsFileFormulaCopyTest, ReferencesFromOtherSheetsFollowInsertedRows) {
  TXlsFile xls;
  xls.NewFile(2);
  const char16_t* formulas[] = {u"=Sheet1!A10", u"=Sheet1!A3", u"=SUM(Sheet1!A1:A10)", u"=Sheet2!A10",
                                u"=SUM(Sheet1:Sheet2!A10)"};
  for (int32_t row = 1; row <= 5; ++row)
    xls.SetCellValue(2, row, 1, TCellValue(TFormula::Create(formulas[row - 1])), -1);
  xls.InsertAndCopyRange(TXlsCellRange(5, 1, 6, 1), 5, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  ExpectFormulas(xls,
                 {{2, 1, 1, "=Sheet1!A12"},
                  {2, 2, 1, "=Sheet1!A3"},
                  {2, 3, 1, "=SUM(Sheet1!A1:A12)"},
                  {2, 4, 1, "=Sheet2!A10"},
                  {2, 5, 1, "=SUM('Sheet1:Sheet2'!A10)"}},
                 "two rows inserted at row 5 of Sheet1");
}
