#include "sarvex/core/UserDefinedFunction.h"

#include <gtest/gtest.h>

#include "FakeWorkbook.h"
#include "sarvex/core/VevDateTime.h"

namespace sarvex {
namespace {

using test::TFakeWorkbook;
using E = TVevFormulaErrorValue;

// Opens the argument helpers to the tests.
struct TProbe : TUserDefinedFunction {
  TProbe() : TUserDefinedFunction(u"PROBE") {}
  TFormulaValue Evaluate(TUdfEventArgs&, std::span<const TFormulaValue>) override { return TFormulaValue(0.0); }
  using TUserDefinedFunction::CheckParameters;
  using TUserDefinedFunction::GetSingleParameter;
  using TUserDefinedFunction::ProcessRange;
  using TUserDefinedFunction::TryGetArray;
  using TUserDefinedFunction::TryGetCellRange;
  using TUserDefinedFunction::TryGetDate;
  using TUserDefinedFunction::TryGetDouble;
  using TUserDefinedFunction::TryGetDoubleList;
  using TUserDefinedFunction::TryGetString;
};

TFormulaValue Range(int32_t sheet, int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return TFormulaValue(TSingleFormulaValue(TXls3DRange::Create(sheet, sheet, top, left, bottom, right)));
}

TEST(UserDefinedFunctionTest, NamesAndCheckParameters) {
  const TProbe probe;
  EXPECT_EQ(probe.Name(), u"PROBE");
  EXPECT_EQ(probe.DisplayName(), u"PROBE");

  const std::vector<TFormulaValue> two{TFormulaValue(1.0), TFormulaValue(u"x")};
  E error{};
  EXPECT_FALSE(TProbe::CheckParameters(two, 3, error));
  EXPECT_EQ(error, E::ErrValue);
  EXPECT_TRUE(TProbe::CheckParameters(two, -1, error));
  EXPECT_EQ(error, E::ErrNA);
  EXPECT_TRUE(TProbe::CheckParameters(two, 2, error));
  const std::vector<TFormulaValue> withErrors{TFormulaValue(1.0), TFormulaValue(E::ErrDiv0), TFormulaValue(E::ErrRef)};
  EXPECT_FALSE(TProbe::CheckParameters(withErrors, -1, error));
  EXPECT_EQ(error, E::ErrDiv0);
}

TEST(UserDefinedFunctionTest, SingleValuesNumbersAndText) {
  TFakeWorkbook xls;
  xls.Cells[{1, 2, 2}] = TCellValue(4.0);
  xls.Cells[{1, 3, 2}] = TCellValue(E::ErrNum);
  E error{};
  double number = -1;

  EXPECT_TRUE(TProbe::TryGetDouble(xls, TFormulaValue(2.5), number, error));
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(error, E::ErrNA);
  EXPECT_TRUE(TProbe::TryGetDouble(xls, Range(1, 2, 2, 2, 2), number, error));
  EXPECT_EQ(number, 4);
  EXPECT_TRUE(TProbe::TryGetDouble(xls, TFormulaValue(true), number, error));
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(TProbe::TryGetDouble(xls, Range(1, 3, 2, 3, 2), number, error));
  EXPECT_EQ(error, E::ErrNum);
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(TProbe::TryGetDouble(xls, Range(1, 2, 2, 3, 2), number, error)); // two cells
  EXPECT_EQ(error, E::ErrValue);
  EXPECT_FALSE(TProbe::TryGetDouble(xls, TFormulaValue(u"abc"), number, error));
  EXPECT_EQ(error, E::ErrValue);

  std::u16string text = u"old";
  EXPECT_TRUE(TProbe::TryGetString(xls, TFormulaValue(u"hello"), text, error));
  EXPECT_EQ(text, u"hello");
  EXPECT_FALSE(TProbe::TryGetString(xls, TFormulaValue(E::ErrName), text, error));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(error, E::ErrName);

  TXls3DRange range;
  EXPECT_TRUE(TProbe::TryGetCellRange(Range(1, 1, 1, 5, 2), range, error));
  EXPECT_EQ(range.Bottom, 5);
  EXPECT_FALSE(TProbe::TryGetCellRange(TFormulaValue(1.0), range, error));
  EXPECT_EQ(error, E::ErrValue);
  EXPECT_FALSE(range.HasValue);

  TFormulaValueArray2 array;
  EXPECT_TRUE(TProbe::TryGetArray(xls, TFormulaValue(2, 2), array, error));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->size(), 2u);
  EXPECT_FALSE(TProbe::TryGetArray(xls, TFormulaValue(1.0), array, error));
  EXPECT_EQ(error, E::ErrValue);
}

TEST(UserDefinedFunctionTest, TryGetDate) {
  TFakeWorkbook xls;
  E error{};
  double date = -1;
  EXPECT_FALSE(TProbe::TryGetDate(xls, TFormulaValue(-1.0), false, date, error));
  EXPECT_EQ(error, E::ErrValue);
  EXPECT_EQ(date, 0);
  // Serial 1 is 1900-01-01, the date-time value 2.
  EXPECT_TRUE(TProbe::TryGetDate(xls, TFormulaValue(1.75), true, date, error));
  EXPECT_EQ(date, 2.0);
  EXPECT_EQ(error, E::ErrNA);
  EXPECT_TRUE(TProbe::TryGetDate(xls, TFormulaValue(1.75), false, date, error));
  EXPECT_EQ(date, 2.75); // 18:00
  EXPECT_FALSE(TProbe::TryGetDate(xls, TFormulaValue(1e9), false, date, error));
  EXPECT_EQ(error, E::ErrValue);
  EXPECT_FALSE(TProbe::TryGetDate(xls, TFormulaValue(E::ErrRef), false, date, error));
  EXPECT_EQ(error, E::ErrRef);

  xls.Dates1904 = true;
  EXPECT_TRUE(TProbe::TryGetDate(xls, TFormulaValue(0.0), false, date, error));
  EXPECT_EQ(date, 1462.0); // 1904-01-01
}

TEST(UserDefinedFunctionTest, DoubleListsOverRangesArraysAndValues) {
  TFakeWorkbook xls;
  xls.Cells[{1, 1, 1}] = TCellValue(1.0);
  xls.Cells[{1, 3, 1}] = TCellValue(3.0); // row 2 empty
  xls.Cells[{2, 1, 1}] = TCellValue(u"x");
  xls.Cells[{3, 1, 1}] = TCellValue(E::ErrDiv0);
  std::vector<double> seen;
  const TDoubleAction collect = [&](double v, E&) {
    seen.push_back(v);
    return true;
  };
  E error{};

  // Rows past the sheet's last used row (3) give nothing.
  EXPECT_TRUE(TProbe::ProcessRange(xls, TXls3DRange::Create(1, 1, 1, 1, 1000, 1), error, collect));
  EXPECT_EQ(seen, (std::vector<double>{1, 0, 3}));
  EXPECT_EQ(xls.CellReads, 3);
  EXPECT_EQ(error, E::ErrNA);

  seen.clear();
  EXPECT_FALSE(TProbe::ProcessRange(xls, TXls3DRange::Create(2, 2, 1, 1, 1, 1), error, collect));
  EXPECT_EQ(error, E::ErrValue);
  EXPECT_FALSE(TProbe::ProcessRange(xls, TXls3DRange::Create(3, 3, 1, 1, 1, 1), error, collect));
  EXPECT_EQ(error, E::ErrDiv0);

  TFormulaValue array(1, 2);
  array.SetItems(0, 0, TSingleFormulaValue(5.0));
  array.SetItems(0, 1, TSingleFormulaValue(true));
  const std::vector<TFormulaValue> params{TFormulaValue(u"skipped"), Range(1, 1, 1, 3, 1), array, TFormulaValue(7.0)};
  seen.clear();
  EXPECT_TRUE(TProbe::TryGetDoubleList(xls, params, 1, -1, collect, error));
  EXPECT_EQ(seen, (std::vector<double>{1, 0, 3, 5, 1, 7}));
  EXPECT_EQ(error, E::ErrNA);

  seen.clear();
  EXPECT_TRUE(TProbe::TryGetDoubleList(xls, params, 2, 3, collect, error)); // the array only
  EXPECT_EQ(seen, (std::vector<double>{5, 1}));

  // An action answering false stops with the error it left.
  const TDoubleAction stopAtThree = [](double v, E& e) {
    if (v == 3) {
      e = E::ErrNum;
      return false;
    }
    return true;
  };
  EXPECT_FALSE(TProbe::TryGetDoubleList(xls, params, 1, -1, stopAtThree, error));
  EXPECT_EQ(error, E::ErrNum);

  TFormulaValue badArray(1, 1);
  badArray.SetItems(0, 0, TSingleFormulaValue(u"text"));
  const std::vector<TFormulaValue> bad{badArray};
  EXPECT_FALSE(TProbe::TryGetDoubleList(xls, bad, 0, -1, collect, error));
  EXPECT_EQ(error, E::ErrValue);
  // An end past the list is the list's end.
  EXPECT_TRUE(TProbe::TryGetDoubleList(xls, params, 3, 99, collect, error));
}

} // namespace
} // namespace sarvex
