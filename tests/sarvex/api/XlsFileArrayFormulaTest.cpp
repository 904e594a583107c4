// Array formulas and what-if tables typed or set through the workbook object, and formulas set
// and read as public tokens.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FormulaCells.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/Token.h"

using namespace sarvex;
using sarvex::test::FormulaAt;
using sarvex::test::Reopened;

namespace {

// Sets formulas that cover several cells, and formulas given as token lists, and checks which
// cells they reach. ArrayValue builds the value for the first cell of a block of rows by cols;
// SetCellValue spreads it, and SpanAt and FormulaAt read single cells back. Several tests repeat
// the reading on the workbook that Reopened returns, so the formula has to survive a save as well.
// Where input is refused, the exception is checked first and then the old content of the cells.
TCellValue ArrayValue(const std::u16string& text, int32_t rows, int32_t cols) {
  return TCellValue(TFormula::Create(text, {}, TFormulaSpan::Create(rows, cols, true)));
}

TFormulaSpan SpanAt(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = -1;
  return xls.GetCellValue(1, row, col, xf).FormulaSpan;
}

} // namespace

TEST(XlsFileArrayFormula, TypedArrayFormulaIsStoredAsOne) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellFromString(5, 1, u"{=SUM(A1:A3*B1:B3)}");
  EXPECT_EQ(FormulaAt(xls, 1, 5, 1), "{=SUM(A1:A3*B1:B3)}");
  // Typed text carries no span, so the array covers just A5, which is then its own first cell.
  EXPECT_TRUE(SpanAt(xls, 5, 1).Get_IsTopLeft());
  // The array survives an XLS save.
  auto back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 5, 1), "{=SUM(A1:A3*B1:B3)}");
}

TEST(XlsFileArrayFormula, ArraySpanFillsItsCells) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, 4, TCellValue(9.0), -1); // replaced by the array
  xls.SetCellValue(1, 1, 4, ArrayValue(u"{=A1:A3*2}", 3, 1), -1);
  for (int32_t row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(FormulaAt(xls, 1, row, 4), "{=A1:A3*2}");
    const TFormulaSpan span = SpanAt(xls, row, 4);
    EXPECT_EQ(span.Get_RowSpan(), 3);
    // Each of the three cells reports the full height of 3, but only row 1 is the first cell.
    EXPECT_EQ(span.Get_IsTopLeft(), row == 1);
  }
  // FormulaAt gives "-" for a cell without a formula; D4 lies just below the three rows.
  EXPECT_EQ(FormulaAt(xls, 1, 4, 4), "-");
  // A member of the span set again only takes the format.
  xls.SetCellValue(1, 2, 4, TCellValue(TFormula::Create(u"{=A1:A3*2}", {}, TFormulaSpan::Create(3, 1, false))), 0);
  EXPECT_EQ(FormulaAt(xls, 1, 2, 4), "{=A1:A3*2}");
  // Part of the array cannot be overwritten by another; all of it can.
  EXPECT_THROW(xls.SetCellValue(1, 2, 4, ArrayValue(u"{=1}", 1, 2), -1), ESarvexException);
  // The refused array would have covered D2 and E2. E2 is outside the old array, so it shows that
  // nothing was written before the refusal.
  EXPECT_EQ(FormulaAt(xls, 1, 2, 5), "-");
  auto back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 3, 4), "{=A1:A3*2}");
  xls.SetCellValue(1, 1, 4, ArrayValue(u"{=A1:A3*3}", 3, 1), -1);
  EXPECT_EQ(FormulaAt(xls, 1, 3, 4), "{=A1:A3*3}");
}

TEST(XlsFileArrayFormula, RejectedArrayFormulaLeavesTheCellsAsTheyWere) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, 1, TCellValue(7.0), -1);
  // The asterisk has no right operand, so the text cannot be parsed. The 2 by 2 span would have
  // replaced A1 and reached B2, the two cells checked below.
  EXPECT_THROW(xls.SetCellValue(1, 1, 1, ArrayValue(u"{=SUM(A1:A3*}", 2, 2), -1), ESarvexException);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(1, 1, 1, xf).Value, 7.0);
  EXPECT_EQ(FormulaAt(xls, 1, 2, 2), "-");
}

TEST(XlsFileArrayFormula, WhatIfTables) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 27, 3, ArrayValue(u"{=table(A1,B1)}", 3, 3), -1);
  // The function name was given in lower case and reads back in capitals.
  EXPECT_EQ(FormulaAt(xls, 1, 27, 3), "{=TABLE(A1,B1)}");
  EXPECT_EQ(FormulaAt(xls, 1, 29, 5), "{=TABLE(A1,B1)}");
  TCellAddress rowInput, colInput;
  TXlsCellRange range = xls.GetWhatIfTable(1, 27, 3, rowInput, colInput);
  // Three rows from 27 end at 29, and three columns from 3 end at 5.
  EXPECT_TRUE(range.Equals(TXlsCellRange(27, 3, 29, 5)));
  EXPECT_EQ(rowInput.Get_CellRef(), u"A1");
  EXPECT_EQ(colInput.Get_CellRef(), u"B1");
  ASSERT_EQ(xls.GetWhatIfTableList().size(), 1u);
  EXPECT_TRUE(xls.GetWhatIfTableList()[0].Equals(range));
  // Not the first cell: no table.
  EXPECT_TRUE(xls.GetWhatIfTable(1, 28, 4, rowInput, colInput).IsNull());
  auto back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 28, 4), "{=TABLE(A1,B1)}");

  // Typed, one input of either kind, and none.
  const struct {
    const char16_t* Text;
    const char* Shown;
    const char16_t* Row;
    const char16_t* Col;
  } cases[] = {
      {u"{=TABLE(,B2)}", "{=TABLE(,B2)}", u"", u"B2"},
      {u"{=TABLE(A2,)}", "{=TABLE(A2,)}", u"A2", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    // The second case is typed over the table that the first one left in J10.
    xls.SetCellFromString(10, 10, c.Text);
    EXPECT_EQ(FormulaAt(xls, 1, 10, 10), c.Shown);
    // The two addresses are reused from the calls above, so an input the table lacks has to come
    // back as null rather than keep an earlier value.
    xls.GetWhatIfTable(1, 10, 10, rowInput, colInput);
    // A null address is compared as empty text, which is how the cases spell a missing input.
    EXPECT_EQ(rowInput.IsNull() ? u"" : rowInput.Get_CellRef(), c.Row);
    EXPECT_EQ(colInput.IsNull() ? u"" : colInput.Get_CellRef(), c.Col);
  }
}

TEST(XlsFileArrayFormula, FormulasAsPublicTokens) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellFromString(1, 1, u"=SUM(B1:B3)+\"\"");
  std::shared_ptr<ITokenList> tokens = xls.GetFormulaTokens(1, 1, 1);
  ASSERT_TRUE(tokens);
  // The four tokens are the range, the SUM call, the string and the plus operator.
  EXPECT_EQ(tokens->Count(), 4);
  xls.SetFormulaTokens(1, 2, 1, *tokens);
  EXPECT_EQ(FormulaAt(xls, 1, 2, 1), "=SUM(B1:B3)+\"\"");
  // A cell without a formula gives a null pointer, not an empty list.
  EXPECT_FALSE(xls.GetFormulaTokens(1, 3, 1));

  // A list that is refused leaves the cell as it was.
  auto bad = TTokenList_Create(1);
  // SUM is said to take two arguments, but the list holds no operand before it.
  bad->Add(std::make_unique<TTokenFunction>(u"SUM", 2));
  EXPECT_THROW(xls.SetFormulaTokens(1, 2, 1, *bad), ESarvexException);
  EXPECT_EQ(FormulaAt(xls, 1, 2, 1), "=SUM(B1:B3)+\"\"");
  auto back = Reopened(xls);
  EXPECT_EQ(FormulaAt(*back, 1, 2, 1), "=SUM(B1:B3)+\"\"");
}
