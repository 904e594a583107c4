// Formula results and what the cell store evaluates and walks without a calculation engine.
#include <gtest/gtest.h>

#include "CellStore.h"
#include <limits>
#include <vector>

#include "../core/ErrorOf.h"
#include "../core/FakeWorkbook.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/ObjectCaseInsensitiveComparer.h"
#include "sarvex/workbook/SheetGlobals.h"

using namespace sarvex;
using sarvex::test::XlsErrorOf;

namespace {

using TStore = test::TCellStore;

// Nests one vector per row, so element (r, c) is rows[r][c]. The outer vector sits behind a shared
// pointer, which is the form GetItem and TFormulaValue take.
TFormulaValueArray2 Array(std::vector<std::vector<double>> rows) {
  auto a = std::make_shared<std::vector<TSingleFormulaValueArray>>();
  for (const auto& r : rows) {
    TSingleFormulaValueArray row;
    for (double d : r) row.push_back(TSingleFormulaValue(d));
    a->push_back(std::move(row));
  }
  return a;
}

// The calculation's cells of the fake workbook, and no defined names.
class TCalcWorkbook : public test::TFakeWorkbook {
public:
  INameRecordList* GetNameRecordList() override { return nullptr; }
  // The cache is a member, so the pointer handed out is good only as long as this workbook lives.
  TCoreFunctionCache* Get_FunctionCache() override { return &Cache; }
  TFunctionCache Cache;
};

} // namespace

TEST(FormulaResults, ArrayElementsForMemberCells) {
  const TFormulaValueArray2 row = Array({{1, 2, 3}});
  const TFormulaValueArray2 square = Array({{1, 2}, {3, 4}});
  // A single row fills every row of the range; outside the array #N/A.
  EXPECT_EQ(TFormulaRecord::GetItem(row, 1, 2).AsNumber(), 3);
  // Indices are 0-based, row first: (1, 1) picks 4 from {{1, 2}, {3, 4}}.
  EXPECT_EQ(TFormulaRecord::GetItem(square, 1, 1).AsNumber(), 4);
  // Only a single row repeats downwards. This array has two, so row 2 is outside it.
  EXPECT_TRUE(TFormulaRecord::GetItem(square, 2, 0).IsError());
  EXPECT_TRUE(TFormulaRecord::GetItem(square, 0, -1).IsError());
  EXPECT_TRUE(TFormulaRecord::GetItem(nullptr, 0, 0).IsError());
  // An array used as one value gives its top left element, here 1. A plain number passes through,
  // and an array with no rows has no such element and gives an error.
  EXPECT_EQ(TFormulaRecord::ArrayToNum(TFormulaValue(square)).AsNumber(), 1);
  EXPECT_EQ(TFormulaRecord::ArrayToNum(TFormulaValue(7.0)).AsNumber(), 7);
  EXPECT_TRUE(TFormulaRecord::ArrayToNum(TFormulaValue(std::make_shared<std::vector<TSingleFormulaValueArray>>())).IsError());
}

TEST(FormulaResults, StoredUnderTheWorkbooksOptions) {
  TStore s;
  s.Cells.SetValue(0, 0, TCellValue(TFormula::Create(u"=1")), -1);
  // The reference is to the record in the store, so the steps below build on each other and their
  // order matters.
  TFormulaRecord& f = *s.Cells.GetFormula(0, 0);
  // Without precision as displayed (no workbook) numbers stay; NaN and infinities are #NUM!.
  f.SetFormulaResult(TCellValue(2.345678), false, 1, nullptr);
  EXPECT_EQ(f.Get_Result().AsNumber(), 2.345678);
  f.SetFormulaResult(TCellValue(std::numeric_limits<double>::quiet_NaN()), false, 1, nullptr);
  EXPECT_EQ(f.Get_Result().AsError(), TVevFormulaErrorValue::ErrNum);
  f.SetFormulaResult(TCellValue(std::numeric_limits<double>::infinity()), false, 1, nullptr);
  EXPECT_EQ(f.Get_Result().AsError(), TVevFormulaErrorValue::ErrNum);
  // An empty result is stored as the number 0.
  f.SetFormulaResult(TCellValue(), false);
  EXPECT_EQ(f.Get_Result().AsNumber(), 0);
  // Recalculating keeps the cached result.
  f.SetFormulaResult(TCellValue(5.0), false);
  f.Recalc();
  EXPECT_EQ(f.Get_Result().AsNumber(), 5);
  EXPECT_TRUE(f.Get_Recalculated());

  // While a what-if table substitutes inputs, results and flags go to the what-if data.
  f.SetWhatIf(1, 2, 3);
  // The Recalc above set the record's own flag, but a new substitution starts with a flag of its
  // own, still unset.
  EXPECT_FALSE(f.Get_IsRecalculated());
  f.SetWhatIfFormulaResult(TCellValue(9.0), false);
  f.Set_IsRecalculated(true);
  EXPECT_EQ(f.Get_WhatIfFormulaValue().AsNumber(), 9);
  // The 9 above went to the what-if data only, so the ordinary result is still 5.
  EXPECT_EQ(f.Get_Result().AsNumber(), 5);
  f.SetWhatIf(1, 2, 3); // the same substitution keeps its data
  EXPECT_TRUE(f.Get_IsRecalculated());
  // With 0 as the first argument the what-if getter returns the ordinary 5 again and no longer the
  // 9.
  f.SetWhatIf(0, 2, 3);
  EXPECT_EQ(f.Get_WhatIfFormulaValue().AsNumber(), 5);
}

TEST(CellListCalc, TextsEvaluateOnlyConstantsAndPlainReferences) {
  TStore s;
  TCalcWorkbook wb;
  // The key is sheet, row and column, 1-based, so this fills C2 of sheet 1.
  wb.Cells[{1, 2, 3}] = TCellValue(42.0);
  TCellValue v;
  // The three numbers after the workbook are the sheet, row and column of the evaluating cell. An
  // empty text gives an empty value, not an error.
  s.Cells.CalcExpression(&wb, 1, 1, 1, u"", false, v);
  EXPECT_EQ(v.Kind, TCellContentKind::Empty);
  s.Cells.CalcExpression(&wb, 1, 1, 1, u"=\"x\"", false, v);
  EXPECT_EQ(v.Text.Value(), u"x");
  s.Cells.CalcExpression(&wb, 1, 1, 1, u"=(C2)", false, v);
  EXPECT_EQ(v.Value, 42);
  // Relative: A1 is the cell itself.
  s.Cells.CalcExpression(&wb, 1, 2, 3, u"=A1", true, v);
  EXPECT_EQ(v.Value, 42);
  // Anything to calculate names the missing feature instead of inventing a result.
  EXPECT_EQ(test::ErrorOf([&] { s.Cells.CalcExpression(&wb, 1, 1, 1, u"=1+1", false, v); }),
            u"This file has a not implemented kind of record: formula calculation");

  std::vector<std::pair<TCellAddress, TCellAddress>> ranges;
  // A range yields one pair holding its first and last corner. The vector is replaced on each
  // call, not appended to, so it can be reused below.
  s.Cells.CalcRange(&wb, 1, 1, 1, u"=B2:C5", false, ranges);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first.Get_CellRef(), u"Sheet1!B2");
  EXPECT_EQ(ranges[0].second.Get_CellRef(), u"Sheet1!C5");
  // A reference without a sheet name takes the sheet passed in, here sheet 2, named Data.
  s.Cells.CalcRange(&wb, 2, 1, 1, u"=D4", false, ranges);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].first.Get_CellRef(), u"Data!D4");
  s.Cells.CalcRange(&wb, 1, 1, 1, u"", false, ranges);
  EXPECT_TRUE(ranges.empty());

  std::u16string text;
  // The formula is moved from A1 to row 3, column 2. A1 shifts by two rows and one column to B3,
  // while the absolute $B$2 stays.
  s.Cells.OffsetRelativeFormula(&wb, 1, 3, 2, u"=A1+$B$2", text);
  EXPECT_EQ(text, u"=B3+$B$2");
}

TEST(CellListCalc, RangeStatisticsAndListsOfValues) {
  TStore s;
  // SetValue counts from 0 while the ranges below count from 1: this is A1, and (2, 1) is B3.
  s.Cells.SetValue(0, 0, std::u16string(u"x"), -1);
  s.Cells.SetValue(1, 0, std::u16string(u"X"), -1);
  s.Cells.SetValue(2, 0, 1.0, -1);
  s.Cells.SetValue(3, 0, std::u16string(u"y"), -1);
  s.Cells.SetValue(2, 1, 5.0, -1);
  const std::vector<TXlsCellRange> a1a4{TXlsCellRange(1, 1, 4, 1), TXlsCellRange::Null()};
  std::vector<double> numbers;
  std::vector<TCellRowAndCol> duplicates;
  // The null range adds nothing. "x" and "X" match without regard to case, so both cells are
  // reported, the later one first; 1 and "y" occur once and are not. B3 lies outside column A.
  EXPECT_EQ(s.Cells.GetListOfValues(a1a4, &numbers, &duplicates, 0), 1);
  EXPECT_EQ(numbers, std::vector<double>{1});
  ASSERT_EQ(duplicates.size(), 2u);
  EXPECT_EQ(duplicates[0], TCellRowAndCol::Create(1, 0));
  EXPECT_EQ(duplicates[1], TCellRowAndCol::Create(0, 0));

  double min = -1, max = -1, sum = -1;
  int64_t count = -1;
  // A range past the stored rows is walked to the last stored row.
  const std::vector<TXlsCellRange> wide{TXlsCellRange(1, 1, 100000, 2)};
  s.Cells.GetRangeStatistics(wide, min, max, count, sum);
  // Only numbers count: 1 in A3 and 5 in B3, giving the sum 6. The texts are passed over.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 5);
  EXPECT_EQ(sum, 6);
  const std::vector<TXlsCellRange> texts{TXlsCellRange(1, 1, 2, 1)};
  s.Cells.GetRangeStatistics(texts, min, max, count, sum);
  // Without numbers the outputs are reset, not left at the 1, 5, 2 and 6 of the call before.
  EXPECT_EQ(min + max + sum + static_cast<double>(count), 0);

  const TObjectCaseInsensitiveComparer c;
  EXPECT_TRUE(c.Equals(TCellValue(TRichString(u"abc")), TCellValue(TRichString(u"ABC"))));
  // Values that compare equal must hash alike, or a hash table would look for them in different
  // buckets.
  EXPECT_EQ(c.GetHashCode(TCellValue(TRichString(u"abc"))), c.GetHashCode(TCellValue(TRichString(u"ABC"))));
  // The kind is part of equality: a number and a date with the same serial value 1 differ.
  EXPECT_FALSE(c.Equals(TCellValue(1.0), TCellValue::CreateDateTime(1.0)));
  // Numbers sort before texts whatever their size, and false sorts before true.
  EXPECT_LT(c.Compare(TCellValue(5.0), TCellValue(TRichString(u"a"))), 0);
  EXPECT_LT(c.Compare(TCellValue(false), TCellValue(true)), 0);
}
