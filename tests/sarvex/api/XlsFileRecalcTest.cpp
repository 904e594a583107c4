// Recalculation without a calculation engine (cached results kept, formulas that need an engine
// named), what-if tables, user-defined functions by scope, macro removal and the workbook's table
// styles through the workbook object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CustomTableStyle.h"
#include "sarvex/core/Formula.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/UserDefinedFunction.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/xls/Ole2File.h"

using namespace sarvex;

namespace {

// Pairs a formula text with a cached result without calculating anything, so a test decides what
// the workbook believes the result to be.
TCellValue FormulaWithResult(const std::u16string& text, double result) {
  return TCellValue(TFormula::Create(text, TSingleFormulaValue(result)));
}

// A workbook whose formulas hold results, as read from a file: A1 = 5, B1 = A1 (5), C1 = A1+1 (6).
void Calculated(TXlsFile& xls) {
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(5.0));
  xls.SetCellValue(1, 2, FormulaWithResult(u"=A1", 5));
  xls.SetCellValue(1, 3, FormulaWithResult(u"=A1+1", 6));
  // Lowered last, after the cells are written, so that the tests start with results that count as
  // current whatever the writes did to the flag.
  xls.Set_NeedsRecalc(false);
}

// Answers a cell's number, looking through a formula to its cached result. Anything that is not a
// number gives -1, so expected values must differ from -1.
double Number(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = 0;
  TCellValue v = xls.GetCellValue(row, col, xf);
  if (v.IsFormula()) v = TCellValue::FromFormulaValue(v.FormulaResult);
  return v.Kind == TCellContentKind::Number ? v.Value : -1;
}

// Ignores its arguments and answers 42, so seeing 42 proves that the registered function itself
// was called.
class TAnswer : public TUserDefinedFunction {
public:
  explicit TAnswer(std::u16string name) : TUserDefinedFunction(std::move(name)) {}
  TFormulaValue Evaluate(TUdfEventArgs&, std::span<const TFormulaValue>) override { return TFormulaValue(42.0); }
};

const auto ThisWorkbook = static_cast<TUserDefinedFunctionLocation>(0);

} // namespace

TEST(XlsFileRecalcTest, RecalcKeepsCachedResultsAndTheRequestToCalculate) {
  TXlsFile xls;
  Calculated(xls);
  // The flag is tried in both states: down stays down here, and up stays up after the second
  // Recalc, although neither call has an engine to work with.
  xls.Recalc(false);
  EXPECT_FALSE(xls.Get_NeedsRecalc());
  xls.Set_NeedsRecalc(true);
  xls.Recalc(true);
  EXPECT_FALSE(xls.Get_Recalculating());
  // Nothing was calculated: the saved file must still ask the reader to.
  EXPECT_TRUE(xls.Get_NeedsRecalc());
  // C1 still holds the 6 it was given.
  EXPECT_EQ(Number(xls, 1, 3), 6);
  EXPECT_EQ(xls.CurrentCalcState(), nullptr);
}

TEST(XlsFileRecalcTest, VerifyingNamesTheFormulasOnlyAnEngineEvaluates) {
  TXlsFile xls;
  Calculated(xls);
  // Of the three formulas, "=A1" is a plain reference and "=7" a constant, and neither is listed.
  // Only C1, "=A1+1", has an operator to evaluate.
  xls.SetCellValue(2, 1, FormulaWithResult(u"=7", 7));
  const std::unique_ptr<TUnsupportedFormulaList> list = xls.RecalcAndVerify();
  ASSERT_EQ(list->Count(), 1);
  // The list is indexed from 0, while the cell addresses in it count from 1.
  EXPECT_EQ((*list)[0].Cell.Row(), 1);
  EXPECT_EQ((*list)[0].Cell.Col(), 3);
  EXPECT_FALSE(xls.DoingRecalcVerify());
}

TEST(XlsFileRecalcTest, RangesAndCellsAnswerTheirCachedValues) {
  TXlsFile xls;
  Calculated(xls);
  // The range is top, left, bottom, right, so this is A1:C1. The answer is an array of rows: one
  // row of three values, with C1's 6 at [0][2].
  const TFormulaValue values = xls.RecalcRange(1, TXlsCellRange(1, 1, 1, 3), false);
  ASSERT_TRUE(values.IsArray());
  const TFormulaValueArray2 items = values.AsArray();
  ASSERT_EQ((*items)[0].size(), 3u);
  EXPECT_EQ(TCellValue::FromFormulaValue((*items)[0][2]).Value, 6);
  EXPECT_EQ(xls.RecalcCell(1, 1, 2, true).Value, 5);
  // The workbook has one sheet, so sheet 2 is refused. The expression after it is refused too: it
  // belongs to no cell and has no cached result to fall back on.
  EXPECT_THROW(xls.RecalcRange(2, TXlsCellRange(1, 1, 1, 1), false), ESarvexException);
  EXPECT_THROW(xls.RecalcExpression(u"=A1*2", false), ESarvexException);
}

TEST(XlsFileRecalcTest, FormulasBecomeValuesOnlyWithCurrentResults) {
  TXlsFile xls;
  Calculated(xls);
  xls.Set_NeedsRecalc(true);
  // The results are there but marked out of date, and that alone is enough to refuse. C1 remaining
  // a formula shows that the refusal left it as it was.
  EXPECT_THROW(xls.ConvertFormulasToValues(false), ESarvexException);
  int32_t xf = 0;
  EXPECT_TRUE(xls.GetCellValue(1, 3, xf).IsFormula());

  xls.Set_NeedsRecalc(false);
  xls.ConvertFormulasToValues(false);
  const TCellValue c1 = xls.GetCellValue(1, 3, xf);
  EXPECT_FALSE(c1.IsFormula());
  EXPECT_EQ(c1.Value, 6);
  EXPECT_EQ(Number(xls, 1, 2), 5);

  // A formula without a result refuses the whole conversion before anything changes.
  TXlsFile uncalculated;
  uncalculated.NewFile(1);
  uncalculated.SetCellValue(1, 1, FormulaWithResult(u"=1", 1));
  uncalculated.SetCellValue(1, 2, TCellValue(TFormula::Create(u"=B5*2")));
  // With the flag down, the refusal can only come from B1's absent result. A1 does have one and
  // comes first, so finding it still a formula shows that it was not converted on the way.
  uncalculated.Set_NeedsRecalc(false);
  EXPECT_THROW(uncalculated.ConvertFormulasToValues(false), ESarvexException);
  EXPECT_TRUE(uncalculated.GetCellValue(1, 1, xf).IsFormula());
}

TEST(XlsFileRecalcTest, WhatIfTablesAreAddedOnTheActiveSheet) {
  TXlsFile xls;
  xls.NewFile(1);
  // The table covers C3:D5 and has A1 as its row input. The default address stands for no column
  // input and reads back as null.
  xls.SetWhatIfTable(TXlsCellRange(3, 3, 5, 4), TCellAddress(1, 1), TCellAddress());
  const std::vector<TXlsCellRange> tables = xls.GetWhatIfTableList();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0], TXlsCellRange(3, 3, 5, 4));
  TCellAddress rowInput, colInput;
  // Looks the table up by sheet and cell, here its top left corner, and fills both input addresses
  // through the last two arguments.
  EXPECT_EQ(xls.GetWhatIfTable(1, 3, 3, rowInput, colInput), TXlsCellRange(3, 3, 5, 4));
  EXPECT_EQ(rowInput.Row(), 1);
  EXPECT_EQ(rowInput.Col(), 1);
  EXPECT_TRUE(colInput.IsNull());
  EXPECT_TRUE(xls.Get_NeedsRecalc());
  EXPECT_THROW(xls.SetWhatIfTable(TXlsCellRange(0, 1, 2, 2), TCellAddress(), TCellAddress()), ESarvexException);
}

TEST(XlsFileRecalcTest, UserDefinedFunctionsAreFoundByScope) {
  TXlsFile one, other;
  one.NewFile(1);
  other.NewFile(1);
  // The first argument is the scope: 1 keeps the function to this workbook, 0 makes it visible
  // from other workbooks too, and 7 is neither, so that name is not found afterwards although the
  // call does not throw.
  one.AddUserDefinedFunction(1, ThisWorkbook, std::make_unique<TAnswer>(u"ONLYHERE"));
  one.AddUserDefinedFunction(0, ThisWorkbook, std::make_unique<TAnswer>(u"EVERYWHERE_RECALC_TEST"));
  one.AddUserDefinedFunction(7, ThisWorkbook, std::make_unique<TAnswer>(u"NOWHERE"));
  EXPECT_TRUE(one.IsDefinedFunction(u"ONLYHERE"));
  EXPECT_FALSE(other.IsDefinedFunction(u"ONLYHERE"));
  EXPECT_TRUE(other.IsDefinedFunction(u"EVERYWHERE_RECALC_TEST"));
  EXPECT_FALSE(one.IsDefinedFunction(u"NOWHERE"));

  TUdfEventArgs args(&one, 1, 1, 1);
  TFormulaValue result;
  one.EvaluateUserDefinedFunction(u"ONLYHERE", args, {}, result);
  EXPECT_EQ(result.AsSingleValue(), TSingleFormulaValue(42.0));
  // The arguments still name the first workbook, but the lookup follows the object the method is
  // called on. An unknown name gives the #NAME? error as a value instead of throwing.
  other.EvaluateUserDefinedFunction(u"ONLYHERE", args, {}, result);
  EXPECT_EQ(result.AsSingleValue(), TSingleFormulaValue(TVevFormulaErrorValue::ErrName));

  // Added through one workbook and removed through the other, because functions of scope 0 are
  // shared between them.
  other.RemoveUserDefinedFunction(0, u"EVERYWHERE_RECALC_TEST");
  EXPECT_FALSE(one.IsDefinedFunction(u"EVERYWHERE_RECALC_TEST"));
  one.ClearUserDefinedFunctions(1);
  EXPECT_FALSE(one.IsDefinedFunction(u"ONLYHERE"));
}

TEST(XlsFileRecalcTest, RemovingMacrosKeepsTheOtherStreams) {
  TXlsFile xls;
  xls.NewFile(1);
  // Parses the current bytes of OtherStreams at each call, so the lists before and after compare
  // what is really stored.
  const auto streams = [&] {
    morvaine::runtime::TReadOnlyMemoryStream input(xls.OtherStreams);
    TOle2File file(input);
    return file.ListStreams();
  };
  const std::vector<std::u16string> before = streams();
  // Without this check, two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(xls.HasMacros());
  xls.RemoveMacros();
  EXPECT_FALSE(xls.HasMacros());
  EXPECT_EQ(streams(), before);

  // Three arbitrary bytes are enough, since HasMacros answers true without valid macro content.
  xls.SetMacrodata(std::vector<uint8_t>{1, 2, 3});
  EXPECT_TRUE(xls.HasMacros());
  xls.RemoveMacros();
  EXPECT_FALSE(xls.HasMacros());
  EXPECT_FALSE(xls.HasMacroXlsm());
}

TEST(XlsFileRecalcTest, TableStylesOfTheWorkbook) {
  TXlsFile xls;
  xls.NewFile(1);
  auto style = std::make_shared<TCustomTableStyle>();
  xls.SetCustomTableStyle(u"Mine", style);
  EXPECT_EQ(xls.Get_CustomTableStyleCount(), 1);
  // Lookup by name ignores case, while the style keeps the spelling it was set with.
  EXPECT_TRUE(xls.HasCustomTableStyle(u"MINE"));
  EXPECT_EQ(xls.GetCustomTableStyle(1)->Get_Name(), u"Mine");
  xls.RenameCustomTableStyle(u"Mine", u"Yours");
  EXPECT_FALSE(xls.HasCustomTableStyle(u"Mine"));
  EXPECT_NE(xls.GetCustomTableStyle(u"Yours"), nullptr);
  // Styles are numbered from 1, so with one style 2 is out of range. Deleting by the name given up
  // in the renaming throws as well.
  EXPECT_THROW(xls.GetCustomTableStyle(2), ESarvexException);
  EXPECT_THROW(xls.DeleteCustomTableStyle(u"Mine"), ESarvexException);
  xls.DeleteCustomTableStyle(1);
  EXPECT_EQ(xls.Get_CustomTableStyleCount(), 0);
  xls.SetCustomTableStyle(u"A", style);
  xls.SetCustomTableStyle(u"B", style);
  xls.DeleteAllCustomTableStylesInWorkbook();
  EXPECT_EQ(xls.Get_CustomTableStyleCount(), 0);
}

// Names that refer to another workbook go, from the last; one still used by a formula stays
// without its formula, so the formula no longer reaches the other workbook.
TEST(XlsFileRecalcTest, NamesOfOtherWorkbooksBecomeErrors) {
  TXlsFile xls;
  xls.NewFile(1);
  const auto addName = [&](const char16_t* name, const char16_t* formula) {
    TXlsNamedRange range;
    range.Name = name;
    range.RangeFormula = formula;
    xls.SetNamedRange(range);
  };
  // The order matters: the names become 1, 2 and 3, with the removable one last, so the two that
  // stay keep their numbers.
  addName(u"Used", u"=[Book2.xlsx]Sheet1!$A$1");
  addName(u"Local", u"=Sheet1!$A$2");
  addName(u"Unused", u"=[Book2.xlsx]Sheet1!$B$1:$B$3");
  // This formula is what keeps "Used" in the workbook; "Unused" has no such reference and goes.
  xls.SetCellFromString(1, 1, u"=Used+1");
  xls.ConvertExternalNamesToRefErrors();
  std::vector<std::u16string> names;
  for (int32_t i = 1; i <= xls.Get_NamedRangeCount(); ++i) {
    const std::u16string formula = xls.GetNamedRange(i)->RangeFormula;
    EXPECT_EQ(formula.find(u"Book2"), std::u16string::npos) << i;
    names.push_back(xls.GetNamedRange(i)->Name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Used", u"Local"}));
  EXPECT_EQ(xls.GetNamedRange(2)->RangeFormula, u"=Sheet1!$A$2");
  EXPECT_TRUE(xls.Get_NeedsRecalc());
}
