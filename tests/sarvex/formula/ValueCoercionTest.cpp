/*
 * Checks how formula values turn into booleans and numbers, how two of them are ordered and how
 * numbers are rounded, all through static functions of TBaseParsedToken. The conversions report
 * success by their return value and hand the result back through a reference, so the tests look at
 * both. Comparison returns a formula value instead, which holds either a number whose sign is the
 * order or an error. Most checks run from tables of cases, with the operands printed as text on
 * failure.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/formula/BaseParsedToken.h"

using namespace sarvex;

namespace {

const TSarvexFormatSettings& Settings() { return TSarvexFormatSettings::Invariant(); }

std::string Text(const TFormulaValue& v) { return morvaine::runtime::Utf16ToUtf8(v.ToStringInvariant()); }

// A value that is a cell address and not a content: the conversions refuse it, and a comparison
// with it on either side gives #N/A.
TFormulaValue Ref() { return TFormulaValue(TAddress::Create(nullptr, 0, 0, 0)); }

// An array of one cell stands for its single item, so OneByOne(2) is expected to be true just as a
// plain 2 would be.
TFormulaValue OneByOne(double number) {
  TFormulaValue v(1, 1);
  v.SetItems(0, 0, TSingleFormulaValue(number));
  return v;
}

} // namespace

TEST(ValueCoercion, TruthOfEveryKind) {
  struct Case {
    TFormulaValue Value;
    // Has is the expected return value and Truth the expected output. An empty value and a missing
    // argument both give false, but only the missing argument counts as having a truth.
    bool Has, Truth;
  } cases[] = {
      {TFormulaValue(u"true"), true, true},   {TFormulaValue(u"True"), true, true},
      {TFormulaValue(u"TRUE"), true, true},   {TFormulaValue(u"false"), true, false},
      {TFormulaValue(u"yes"), false, false},  {TFormulaValue(0.5), true, true},
      {TFormulaValue(0.0), true, false},      {OneByOne(2), true, true},
      {TFormulaValue::Empty(), false, false}, {TFormulaValue::MissingArg(), true, false},
      {TFormulaValue(true), true, true},      {TFormulaValue(TVevFormulaErrorValue::ErrNA), false, false},
      {TFormulaValue::CreateDateTime(3), false, false}, {Ref(), false, false},
  };
  for (const Case& c : cases) {
    // Starts as true so that an expected false proves the function wrote it. The output is checked
    // also where the conversion fails, which must leave false behind.
    bool truth = true;
    EXPECT_EQ(TBaseParsedToken::ExtToBool(c.Value, truth, Settings()), c.Has) << Text(c.Value);
    EXPECT_EQ(truth, c.Truth) << Text(c.Value);
  }
}

TEST(ValueCoercion, NumberOfEveryKind) {
  double d = -1;
  EXPECT_TRUE(TBaseParsedToken::ExtToDouble(TFormulaValue(true), d, false, Settings()));
  EXPECT_EQ(d, 1);
  // GetDouble leaves booleans to the slow path, which still reads them as numbers.
  EXPECT_TRUE(TBaseParsedToken::GetDouble(TFormulaValue(true), d, false, Settings()));
  EXPECT_EQ(d, 1);
  EXPECT_TRUE(TBaseParsedToken::GetDouble(TFormulaValue(u"50%"), d, false, Settings()));
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_TRUE(TBaseParsedToken::GetDouble(TFormulaValue::Empty(), d, false, Settings()));
  // The previous call left 0.5 here, so 0 can only come from this conversion.
  EXPECT_EQ(d, 0);
  // Empty text is not an empty value: the one has no number, the other reads as 0.
  EXPECT_FALSE(TBaseParsedToken::GetDouble(TFormulaValue(u""), d, false, Settings()));
  EXPECT_FALSE(TBaseParsedToken::GetDouble(TFormulaValue(u"abc"), d, false, Settings()));
  // A date value is refused, although a date written as text converts further down.
  EXPECT_FALSE(TBaseParsedToken::GetDouble(TFormulaValue::CreateDateTime(5), d, false, Settings()));
  EXPECT_FALSE(TBaseParsedToken::GetDouble(TFormulaValue(TVevFormulaErrorValue::ErrDiv0), d, false, Settings()));
  EXPECT_FALSE(TBaseParsedToken::GetDouble(Ref(), d, false, Settings()));
  // A date text has a number in the chosen date system; a 2x2 array has none and does not raise.
  double d1900 = 0, d1904 = 0;
  // These two are assertions because the lines after them compare the numbers they produce.
  ASSERT_TRUE(TBaseParsedToken::GetDouble(TFormulaValue(u"2020-01-02"), d1900, false, Settings()));
  ASSERT_TRUE(TBaseParsedToken::GetDouble(TFormulaValue(u"2020-01-02"), d1904, true, Settings()));
  EXPECT_EQ(d1900, 43832);
  // The same day is 43832 counted from 1900 and 42370 counted from 1904.
  EXPECT_EQ(d1900 - d1904, 1462);
  EXPECT_FALSE(TBaseParsedToken::GetDouble(TFormulaValue(2, 2), d, false, Settings()));
}

TEST(ValueCoercion, OrderOfTwoValues) {
  const TFormulaValue div0(TVevFormulaErrorValue::ErrDiv0);
  // An error operand comes back unchanged, as div0 does, while #N/A is what the comparison itself
  // gives for a kind it cannot order.
  const TFormulaValue na(TVevFormulaErrorValue::ErrNA);
  // Kinds rank before contents: numbers, then text, then booleans, so true is above 1 and "a"
  // above 5. An empty value equals 0, "" and false alike, and numbers 1e-13 apart count as equal.
  // Sides matter for a date value: #N/A on the left, but on the right it ranks above the number 1.
  struct Case {
    TFormulaValue A, B, Expected;
  } cases[] = {
      {TFormulaValue::Empty(), TFormulaValue::Empty(), TFormulaValue(0.0)},
      {TFormulaValue::Empty(), TFormulaValue(0.0), TFormulaValue(0.0)},
      {TFormulaValue::Empty(), TFormulaValue(u""), TFormulaValue(0.0)},
      {TFormulaValue(false), TFormulaValue::Empty(), TFormulaValue(0.0)},
      {TFormulaValue(1.0), TFormulaValue(1.0 + 1e-13), TFormulaValue(0.0)},
      {TFormulaValue(1.0), TFormulaValue(2.0), TFormulaValue(-1.0)},
      {TFormulaValue(1.0), TFormulaValue(u"a"), TFormulaValue(-1.0)},
      {TFormulaValue(u"a"), TFormulaValue(true), TFormulaValue(-1.0)},
      {TFormulaValue(u"a"), TFormulaValue(5.0), TFormulaValue(1.0)},
      {TFormulaValue(true), TFormulaValue(1.0), TFormulaValue(1.0)},
      {TFormulaValue(false), TFormulaValue(true), TFormulaValue(-1.0)},
      {TFormulaValue(u"abc"), TFormulaValue(u"ABC"), TFormulaValue(0.0)},
      {div0, TFormulaValue(1.0), div0},
      {TFormulaValue(1.0), div0, div0},
      {Ref(), TFormulaValue(1.0), na},
      {TFormulaValue::CreateDateTime(1), TFormulaValue(1.0), na},
      {TFormulaValue(1.0), TFormulaValue::CreateDateTime(1), TFormulaValue(-1.0)},
      {TFormulaValue(true), Ref(), na},
  };
  // Whole values are compared, so that expected errors and expected numbers go through the same
  // check.
  for (const Case& c : cases)
    EXPECT_TRUE(TBaseParsedToken::CompareValues(c.A, c.B, Settings()) == c.Expected)
        << Text(c.A) << " vs " << Text(c.B);
  // Text order is a sign, not necessarily -1 or 1; single control characters order by code.
  EXPECT_LT(TBaseParsedToken::CompareValues(TFormulaValue(u"a"), TFormulaValue(u"b"), Settings()).AsNumber(), 0);
  // The result is the difference of the codes, 1 - 5 = -4.
  EXPECT_EQ(TBaseParsedToken::CompareValues(TFormulaValue(u"\x01"), TFormulaValue(u"\x05"), Settings()).AsNumber(), -4);
}

TEST(ValueCoercion, RoundingHalfAwayFromZero) {
  // Negative digits round to the left of the decimal point: 1234 at -2 gives 1200. 1.25 is exact
  // in binary, so it is a true half and goes up to 1.3.
  struct Case {
    double Value, Digits, Expected;
  } cases[] = {{2.5, 0, 3},        {-2.5, 0, -3},   {1.25, 1, 1.3},    {1234, -2, 1200},
               {0, 3, 0},          {2.345678, 2, 2.35}, {0.5, 20, 0.5}, {1e-16, 30, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TBaseParsedToken::UpRound(c.Value, c.Digits), c.Expected) << c.Value;
  // Zero digits give 0 and not 10^0 = 1, so the factor cannot be multiplied in without looking at
  // it first.
  EXPECT_EQ(TBaseParsedToken::CalcFactor(0), 0);
  // The fraction of the digit count is dropped: 2.9 counts as 2, hence 100.
  EXPECT_EQ(TBaseParsedToken::CalcFactor(2.9), 100);
  // Digit counts above 15 give the same factor as 15.
  EXPECT_EQ(TBaseParsedToken::CalcFactor(99), TBaseParsedToken::CalcFactor(15));
  EXPECT_DOUBLE_EQ(TBaseParsedToken::CalcFactor(-2), 0.01);
}
