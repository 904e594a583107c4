#include <gtest/gtest.h>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaBounds.h"

using namespace sarvex;

namespace {

class TSheets : public TCoreSheetInfo {
public:
  TSheets(int32_t insSheet, int32_t formulaSheet) : Ins(insSheet), Formula(formulaSheet) {}
  TCopiedGen CopiedGen() const override { return {}; }
  int32_t GetInsSheet() const override { return Ins; }
  int32_t GetSourceFormulaSheet() const override { return Formula; }
  int32_t Ins, Formula;
};

// Rows 0-9 of columns 0-2 on the formula's own sheet.
TFormulaBounds Box() {
  TFormulaBounds b;
  b.AddRow(0);
  b.AddRow(9);
  b.AddCol(2);
  b.AddCol(0);
  return b;
}

} // namespace

TEST(FormulaBounds, AddKeepsTheSmallestBoxAndSheetSpans) {
  TFormulaBounds b;
  EXPECT_EQ(b.FirstRow, -1);
  EXPECT_EQ(b.LastSheet, -1);
  b.AddRow(5);
  b.AddRow(2);
  EXPECT_EQ(b.FirstRow, 2);
  EXPECT_EQ(b.LastRow, 5);
  b.AddRow(7);
  EXPECT_EQ(b.LastRow, 7);

  b.AddSheets(TSheetRange::Create(0, -1)); // another workbook: nothing
  EXPECT_EQ(b.FirstSheet, -1);
  b.AddSheets(TSheetRange::Create(2, 4));
  EXPECT_EQ(b.FirstSheet, 2);
  EXPECT_EQ(b.LastSheet, 4);
  b.AddSheet(-2); // what cannot be skipped lies below every sheet
  EXPECT_EQ(b.FirstSheet, -2);

  b.Clear();
  EXPECT_EQ(b.FirstSheet, -1);
  EXPECT_EQ(b.FirstRow, -1);
  EXPECT_EQ(b.LastCol, -1);
}

TEST(FormulaBounds, OutBoundsSkipsOnlyWhatCannotBeTouched) {
  const TFormulaBounds b = Box();
  const TSheets same(0, 0);
  struct TCase {
    TXlsCellRange Range;
    int32_t Rows, Cols;
    bool Out;
  } cases[] = {
      {TXlsCellRange(10, 0, 10, 5), 1, 0, true},  // rows below every reference
      {TXlsCellRange(5, 3, 5, 3), 1, 0, true},    // rows in a column beside them
      {TXlsCellRange(5, 0, 5, 5), 1, 0, false},   // rows through them
      {TXlsCellRange(0, 4, 0, 4), 0, 1, true},    // columns right of every reference
      {TXlsCellRange(20, 1, 30, 1), 0, 1, true},  // columns in rows below them
      {TXlsCellRange(0, 1, 30, 1), 0, 1, false},  // columns through them
      {TXlsCellRange(5, 0, 5, 5), -1, 0, false},  // deleted rows through them
      {TXlsCellRange(10, 0, 10, 5), 0, 0, true},  // a copy in place below them
      {TXlsCellRange(20, 20, 20, 20), 1, 1, false}, // both counts: only the sheet rules decide
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Range.Top << "," << c.Range.Left << " " << c.Rows << "/" << c.Cols);
    EXPECT_EQ(b.OutBounds(c.Range, same, c.Rows, c.Cols), c.Out);
  }
}

TEST(FormulaBounds, OtherSheetsAndTheNeverSkipMark) {
  TFormulaBounds plain = Box();
  const TXlsCellRange rows(5, 0, 5, 5);
  // Inserting on sheet 1 cannot touch a formula of sheet 0 without 3-D references.
  EXPECT_TRUE(plain.OutBounds(rows, TSheets(1, 0), 1, 0));

  TFormulaBounds threeD = Box();
  threeD.AddSheets(TSheetRange::Create(1, 2));
  EXPECT_FALSE(threeD.OutBounds(rows, TSheets(1, 0), 1, 0));
  EXPECT_TRUE(threeD.OutBounds(rows, TSheets(3, 0), 1, 0));
  EXPECT_TRUE(threeD.OutBounds(TXlsCellRange(50, 0, 50, 5), TSheets(2, 0), 1, 0));

  TFormulaBounds never = Box();
  never.AddSheet(-2);
  EXPECT_FALSE(never.OutBounds(TXlsCellRange(100, 100, 100, 100), TSheets(0, 0), 1, 0));
  EXPECT_FALSE(never.OutBounds(rows, TSheets(5, 0), 1, 0));

  // No cell reference at all: any range of the sheet is out of bounds.
  const TFormulaBounds empty;
  EXPECT_TRUE(empty.OutBounds(TXlsCellRange(0, 0, 0, 0), TSheets(0, 0), 1, 0));
  EXPECT_TRUE(empty.OutBounds(TXlsCellRange(0, 0, 0, 0), TSheets(0, 0), 0, 1));
}
