/*
 * Checks a cell value that holds a number, date, text, boolean, error, formula or nothing: typed
 * reads, equality and hashing, sort order, conversion from formula results and display text. Two
 * ideas of sameness run through the tests: operator== is strict and goes with GetHashCode, while
 * CompareCellValues is looser and serves ordering. The display tests pass explicit format
 * settings, so the expected texts don't depend on the machine's locale.
 */
#include "sarvex/core/CellValue.h"

#include <gtest/gtest.h>

namespace sarvex {
namespace {

TEST(CellValueTest, PayloadReadersRaiseOnAnotherKindNamingBoth) {
  const TCellValue five(5);
  EXPECT_TRUE(five.IsNumber());
  EXPECT_EQ(five.AsNumber(), 5.0);
  try {
    five.AsDateTime();
    FAIL();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Message(), u"The TCellValue contains a Number and it can't be automatically converted to DateTime");
  }
  EXPECT_THROW(TCellValue(u"x").AsNumber(), ESarvexCoreException);
  // The cast follows the same rule as AsNumber: true does not become 1.
  EXPECT_THROW(static_cast<double>(TCellValue(true)), ESarvexCoreException);
  EXPECT_EQ(TCellValue(TVevFormulaErrorValue::ErrNA).AsError(), TVevFormulaErrorValue::ErrNA);
  EXPECT_TRUE(TCellValue(true).AsBoolean());
}

TEST(CellValueTest, EqualityAndHashAgree) {
  EXPECT_EQ(TCellValue::Empty(), TCellValue());
  EXPECT_EQ(TCellValue().GetHashCode(), 17);
  // The two doubles differ in their last bits. Equality sees that and the comparison does not, so
  // a result of 0 does not imply equal values.
  EXPECT_FALSE(TCellValue(0.1 + 0.2) == TCellValue(0.3));
  EXPECT_EQ(CompareCellValues(TCellValue(0.1 + 0.2), TCellValue(0.3)), 0);

  TVevFont bold = TVevFont::Create();
  bold.Style = TVevFontStyles::Bold;
  const TCellValue runs(TRichString(u"ab", std::vector<TRTFRun>{{1, bold}}));
  const TCellValue plain(u"ab");
  EXPECT_FALSE(runs == plain);
  // The hash leaves the formatting runs out. That is allowed, since equal values must share a hash
  // but unequal ones may share it too.
  EXPECT_EQ(runs.GetHashCode(), plain.GetHashCode());
  EXPECT_EQ(CompareCellValues(runs, plain), 0);

  const TCellValue f1(TFormula::Create(u"=A1+1", TSingleFormulaValue(3.0)));
  const TCellValue f2(TFormula::Create(u"=A1+1", TSingleFormulaValue(u"x")));
  const TCellValue f3(TFormula::Create(u"=a1+1", TSingleFormulaValue(3.0)));
  // The results 3 and "x" differ, but only the formula text counts for equality and hash, and its
  // case matters.
  EXPECT_EQ(f1, f2);
  EXPECT_EQ(f1.GetHashCode(), f2.GetHashCode());
  EXPECT_FALSE(f1 == f3);
  EXPECT_EQ(f1.ToString(TSarvexFormatSettings::Invariant()).Value(), u"3");
  EXPECT_EQ(f1.AsFormula().Text, u"=A1+1");
}

TEST(CellValueTest, CompareOrdersNumbersTextsBooleansErrorsEmpty) {
  const auto& inv = TSarvexFormatSettings::Invariant();
  struct Case {
    TCellValue a, b;
    int32_t sign;
  } cases[] = {
      {TCellValue(1), TCellValue(u"a"), -1},
      {TCellValue(u"a"), TCellValue(true), -1},
      {TCellValue(true), TCellValue(TVevFormulaErrorValue::ErrDiv0), -1},
      {TCellValue(TVevFormulaErrorValue::ErrNA), TCellValue(), -1},
      {TCellValue(TVevFormulaErrorValue::ErrNull), TCellValue(TVevFormulaErrorValue::ErrDiv0), -1},
      {TCellValue(u"apple"), TCellValue(u"APPLE"), 0},
      {TCellValue(false), TCellValue(true), -1},
      {TCellValue(), TCellValue(), 0},
      {TCellValue(TFormula::Create(u"=1", TSingleFormulaValue(2.0))), TCellValue(3), -1},
  };
  // Each pair is compared both ways and must change sign. Only the sign is checked, as the size of
  // the result carries no order. The formula sorts by its result, 2 before 3.
  for (const Case& c : cases) {
    const int32_t r = CompareCellValues(c.a, c.b, inv);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int32_t back = CompareCellValues(c.b, c.a, inv);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
  // The result here is the difference of the character codes, tab 9 and A 65.
  EXPECT_EQ(CompareCellValues(TCellValue(u"\t"), TCellValue(u"A"), inv), 9 - 65);
}

TEST(CellValueTest, FormulaValueConversionsDropRunsAndRanges) {
  TVevFont bold = TVevFont::Create();
  bold.Style = TVevFontStyles::Bold;
  const TCellValue s(TRichString(u"ab", std::vector<TRTFRun>{{1, bold}}));
  const TCellValue back = TCellValue::FromFormulaValue(s.ToSingleFormulaValue());
  EXPECT_EQ(back, TCellValue(u"ab"));
  const TXls3DRange range{};
  EXPECT_TRUE(TCellValue::FromFormulaValue(TSingleFormulaValue(range)).IsEmpty());
  EXPECT_TRUE(TCellValue::FromFormulaValue(TSingleFormulaValue::MissingArg()).IsEmpty());
  EXPECT_TRUE(TCellValue::FromFormulaValue(TSingleFormulaValue::CreateDateTime(2)).IsDateTime());
  const std::vector<std::vector<TCellValue>> none;
  // With no rows there is no first row to measure, so the second dimension must also come out as
  // 0.
  EXPECT_EQ(GetArrayLength(none, 0), 0);
  EXPECT_EQ(GetArrayLength(none, 1), 0);
  TCellValue v(u"x");
  v.ClearValue();
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v.FormulaSpan.Get_RowSpan(), 0);
}

TEST(CellValueTest, DisplayTexts) {
  const auto& inv = TSarvexFormatSettings::Invariant();
  // Shown with 15 significant digits.
  EXPECT_EQ(TCellValue(1.0 / 3).ToSimpleString(inv), u"0.333333333333333");
  EXPECT_EQ(TCellValue(true).ToSimpleString(inv), u"TRUE");
  EXPECT_EQ(TCellValue(TVevFormulaErrorValue::ErrDiv0).ToSimpleString(inv), u"#DIV/0!");
  EXPECT_EQ(TCellValue().ToSimpleString(inv), u"");
  const auto us = TSarvexFormatSettings::CreateCurrent("en_US");
  EXPECT_EQ(TCellValue::CreateDateTime(45000.0).ToSimpleString(*us), u"3/15/2023");
  EXPECT_EQ(TCellValue::CreateDateTime(45000.25).ToSimpleString(inv).substr(0, 10), u"03/15/2023");
  // The fraction 0.25 is a quarter of a day, 06:00. Searching for it leaves the separator after
  // the date open.
  EXPECT_NE(TCellValue::CreateDateTime(45000.25).ToSimpleString(inv).find(u"06:00:00"), std::u16string::npos);
}

} // namespace
} // namespace sarvex
