/*
 * Checks the conversions between numbers, dates, bytes and text, along with rounding, tolerant
 * comparison and hexadecimal reading. Most tests walk a table of inputs, with values on both sides
 * of each limit. Culture 0 writes and reads a decimal point, while culture 1 uses the separator of
 * the current settings, so the tests fetch that separator and don't assume one. Text that can't be
 * read raises EConvertError, and numbers that don't fit the target raise ERangeError. Tests that
 * depend on a locale build its settings by name, so they don't follow the machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "runtime/DateUtils.h"
#include "sarvex/core/BitConverter.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMath.h"

using namespace sarvex;

namespace {

// Turns the expected culture 0 text into that of another culture. Swapping the point is enough,
// since the expected texts have no grouping separators.
std::u16string WithSeparator(std::u16string s, char16_t dec) {
  for (auto& c : s)
    if (c == u'.') c = dec;
  return s;
}

} // namespace

TEST(ConvertTest, ToStringChoosesFixedOrExponent) {
  const char16_t dec = TSarvexFormatSettings::Current().FormatSettings().DecimalSeparator;
  struct TCase {
    double Value;
    std::u16string_view Expected;
  };
  // The rows fix where the form changes: 0.0011 and 99999999999999.9 are written plainly, 0.001
  // and 1E+14 with an exponent of at least two digits. At most 15 significant digits are kept, so
  // a third ends after fifteen threes.
  const TCase cases[] = {
      {0, u"0"},
      {0.001, u"1E-03"},
      {0.0011, u"0.0011"},
      {-0.001, u"-1E-03"},
      {1e14, u"1E+14"},
      {99999999999999.9, u"99999999999999.9"},
      {123.5, u"123.5"},
      {-123.5, u"-123.5"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3 * 1e20, u"6.66666666666667E+19"},
      {1.5e-300, u"1.5E-300"},
      {5e-324, u"4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), u"1.79769313486232E+308"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert::ToString(0, c.Value), c.Expected) << c.Value;
    EXPECT_EQ(Convert::ToString(1, c.Value), WithSeparator(std::u16string(c.Expected), dec)) << c.Value;
  }
  // Fifteen digits would give 0.3, which reads back as another double, so all 17 digits are needed
  // here. 0.1 stays short because the short text already reads back to the same value.
  EXPECT_EQ(Convert::ToStringRoundtrip(0, 0.1 + 0.2), u"0.30000000000000004");
  EXPECT_EQ(Convert::ToStringRoundtrip(0, 0.1), u"0.1");
  EXPECT_EQ(Convert::ToStringRoundtrip(0, 1.0 / 3 * 1e20), u"3.3333333333333332E+19");
  EXPECT_EQ(Convert::ToString(int32_t{-5}), u"-5");
  EXPECT_EQ(Convert::ToString(int64_t{1} << 40), u"1099511627776");
}

TEST(ConvertTest, RoundtripTextReadsBackExactly) {
  // The fixed seed makes a run repeatable, so a value that fails once fails again.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  // Exponents down to -320 reach the denormal doubles, which have fewer significant bits. At the
  // top the values stay below 1e301, so none becomes infinite.
  std::uniform_int_distribution<int> exponent(-320, 300);
  for (int i = 0; i < 20000; ++i) {
    const double x = mantissa(rng) * std::pow(10.0, exponent(rng));
    for (const int culture : {0, 1}) {
      const std::u16string s = Convert::ToStringRoundtrip(culture, x);
      // The comparison is exact, without a tolerance, since a round trip has to give back the very
      // same double. The assertion stops at the first bad value instead of printing thousands.
      ASSERT_EQ(Convert::ToDouble(s, culture), x) << std::string(s.begin(), s.end());
    }
  }
  // Non-finite texts read back too.
  EXPECT_TRUE(std::isinf(Convert::ToDouble(Convert::ToStringRoundtrip(0, -HUGE_VAL), 0)));
  EXPECT_TRUE(std::isnan(Convert::ToDouble(Convert::ToStringRoundtrip(0, NAN), 0)));
}

TEST(ConvertTest, ParsingIsStrict) {
  // Spaces around the number are allowed, while a space inside it is refused below.
  EXPECT_EQ(Convert::ToDouble(u" -1.5E+3 ", 0), -1500);
  EXPECT_EQ(Convert::ToDouble(u".5", 0), 0.5);
  // Grouping is not read here, so "1,5" fails and is not taken for 15 or 1.5. The last entry is an
  // Arabic-Indic digit one: being a digit in Unicode is not enough.
  for (const std::u16string_view bad : {u"", u" ", u"1,5", u"1.5.1", u"1e", u"--1", u"+-1", u"0x10", u"1 2", u"abc",
                                        u"1e400", u"\u0661"})
    EXPECT_THROW(Convert::ToDouble(bad, 0), EConvertError) << std::string(bad.begin(), bad.end());
  // Numbers below the smallest double read as zero; above the largest they stay an error.
  EXPECT_EQ(Convert::ToDouble(u"1e-400", 0), 0);
  // This is 1.2345E-326, below the smallest double of about 4.94E-324. The exponent has to be
  // judged together with the digits before it.
  EXPECT_EQ(Convert::ToDouble(u"12345e-330", 0), 0);
  // The exponent doesn't fit in 32 bits, yet the text still reads as zero, and the zero keeps its
  // minus sign.
  EXPECT_TRUE(std::signbit(Convert::ToDouble(u"-1E-99999999999", 0)));
  EXPECT_EQ(Convert::ToDouble(u"0.001e310", 0), 1e307);
  EXPECT_THROW(Convert::ToDouble(u"1000e306", 0), EConvertError);
  EXPECT_EQ(Convert::ToInt32(u" 42"), 42);
  // The smallest value has no positive counterpart in 64 bits, so it can't be read as a positive
  // number that is negated at the end.
  EXPECT_EQ(Convert::ToInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_THROW(Convert::ToInt32(u"2147483648"), EConvertError);
  // Whole-number reading refuses a decimal point even when the fraction is zero. The error can be
  // caught as std::invalid_argument as well.
  EXPECT_THROW(Convert::ToInt32(u"1.0"), std::invalid_argument);
  int32_t v = 0;
  EXPECT_TRUE(Convert::TryParse(u"-17", v));
  EXPECT_EQ(v, -17);
  EXPECT_FALSE(Convert::TryParse(u"x", v));
  int64_t w = 0;
  EXPECT_TRUE(VevMisc::TryParse(u"4294967296", w));
  EXPECT_EQ(w, 4294967296);
}

// XML numbers: the largest double printed to 15 or 16 digits (Perl, XlsxWriter) lies just past
// the range and reads as that double; no other number past the range reads.
TEST(ConvertTest, XmlNumbersJustPastTheRange) {
  constexpr double Max = std::numeric_limits<double>::max();
  // Value is compared only for texts that are read, so the 0 in the rows with -1 has no meaning.
  const struct {
    std::u16string_view Text;
    double Value;
    int Result; // 0 read, 1 read as the largest double, -1 not read
  } cases[] = {
      {u"1.5", 1.5, 0},
      {u"1.7976931348623157e308", Max, 0},
      {u"-1.79769313486232e+308", -Max, 1},
      {u"1.79769313486232E308", Max, 1},
      {u"-1.797693134862316E+308", -Max, 1},
      {u" 1.797693134862320e+308 ", Max, 1},
      {u"179769313486232e294", Max, 1},
      {u"1.79769313486233e+308", 0, -1},
      {u"1.8e308", 0, -1},
      {u"1.7976931348623e+309", 0, -1},
      {u"1.79769313486232e+309", 0, -1},
      {u"1.79769313486232e+308x", 0, -1},
      {u"--1.79769313486232e+308", 0, -1},
      {u"1.79769313486232e", 0, -1},
      {u"", 0, -1},
      {u"1e4000000000", 0, -1},
  };
  // The largest double is about 1.7976931348623157e308. Rounded to 15 digits it becomes
  // 1.79769313486232e308, just above the range, and that is accepted. A last digit of 3 is no
  // rounding of it and is refused. "179769313486232e294" has the same value with the point
  // elsewhere and is accepted, so the layout of the text doesn't matter.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    double value = 0;
    bool beyond = false;
    const bool read = Convert::TryXmlToDouble(c.Text, value, beyond);
    EXPECT_EQ(read, c.Result >= 0);
    // The flag is set only where the largest double stands in for a number past the range. An
    // exact 1.7976931348623157e308 leaves it false.
    EXPECT_EQ(beyond, c.Result == 1);
    if (read) EXPECT_EQ(value, c.Value);
  }
}

TEST(ConvertTest, DoubleToIntegerRoundsHalvesToEven) {
  // A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is judged after
  // rounding: 2147483647.4 rounds down and fits, and -2147483648.5 rounds to the even -2147483648
  // and fits too.
  const std::pair<double, int32_t> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2},
                                              {2147483647.4, 2147483647}, {-2147483648.5, -2147483648}};
  for (const auto& [x, expected] : cases) EXPECT_EQ(Convert::ToInt32(x), expected) << x;
  // 2147483647.5 rounds up to 2147483648, one past the largest 32-bit value.
  for (const double bad : {2147483647.5, -2147483649.0, double(NAN), HUGE_VAL})
    EXPECT_THROW(Convert::ToInt32(bad), ERangeError) << bad;
  // This is 2^52 + 1, where doubles are exactly 1 apart. Rounding by adding 0.5 would give the
  // next even number here.
  EXPECT_EQ(Convert::ToInt64(4503599627370497.0), 4503599627370497);
  // 2^63 is exact as a double but one more than the largest 64-bit integer, while -2^63 is the
  // smallest one and fits.
  EXPECT_THROW(Convert::ToInt64(9223372036854775808.0), ERangeError);
  EXPECT_EQ(Convert::ToInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

// Separators may be left out altogether, but where they are used each group after the first needs
// exactly three digits. "1,23.5" has a group that is too short, "1,2345" one that is too long, and
// ",123" has no leading digits.
TEST(ConvertTest, TryStrToFloatExAcceptsGroupingOnlyWhereItBelongs) {
  const auto& inv = TSarvexFormatSettings::Invariant();
  struct TCase {
    std::u16string_view Text;
    bool Ok;
    double Value;
  };
  const TCase cases[] = {
      {u"1,234,567.5", true, 1234567.5}, {u"1,23.5", false, 0},     {u"12,345", true, 12345},
      {u"1234567.5", true, 1234567.5},   {u",123", false, 0},       {u"1,2345", false, 0},
      {u"-1,000", true, -1000},          {u"1,000,00", false, 0},   {u"123", true, 123},
      {u"1e3", true, 1000},              {u"", false, 0},
  };
  for (const auto& c : cases) {
    // The value is compared only after a success, so what a refused text leaves in the variable is
    // not fixed by this test.
    double v = -1;
    EXPECT_EQ(Convert::TryStrToFloatEx(c.Text, v, inv), c.Ok) << std::string(c.Text.begin(), c.Text.end());
    if (c.Ok) {
      EXPECT_EQ(v, c.Value);
    }
  }
  const auto de = TSarvexFormatSettings::CreateCurrent("de_DE");
  double v = 0;
  // In German the two separators change places. "1,234.5" therefore has a grouping point after its
  // decimal comma and is refused.
  EXPECT_TRUE(Convert::TryStrToFloatEx(u"1.234.567,5", v, *de));
  EXPECT_EQ(v, 1234567.5);
  EXPECT_FALSE(Convert::TryStrToFloatEx(u"1,234.5", v, *de));
}

TEST(VevMathTest, Rounding) {
  // With true, halves go up towards positive infinity, so -2.5 gives -2, not -3.
  EXPECT_EQ(VevMath::Round(2.5, true), 3);
  EXPECT_EQ(VevMath::Round(-2.5, true), -2);
  EXPECT_EQ(VevMath::Round(3.5, true), 4);
  EXPECT_EQ(VevMath::Round(2.4, true), 2);
  // Halves too large for x + 0.1 to be exact still round up.
  EXPECT_EQ(VevMath::Round(2251799813685248.5, true), 2251799813685249.0);
  // At 2^50 doubles are 0.25 apart, so adding 0.1 gives back the same number and the half would be
  // lost.
  EXPECT_EQ(VevMath::Round(1125899906842624.5, true), 1125899906842625.0);
  EXPECT_EQ(VevMath::Round(-1125899906842624.5, true), -1125899906842624.0);
  // Without the flag halves go to the even neighbour: 2.5 gives 2 and -3.5 gives -4.
  EXPECT_EQ(VevMath::Round(2.5), 2);
  EXPECT_EQ(VevMath::Round(-3.5), -4);
  // 0.125 and 0.375 are exact in binary, so these are true halves at two decimals: 12.5 goes to 12
  // and 37.5 to 38.
  EXPECT_EQ(VevMath::Round(0.125, 2), 0.12);
  EXPECT_EQ(VevMath::Round(0.375, 2), 0.38);
  // Negative digits round to the left of the point. 1250 is 12.5 hundreds and goes to the even 12,
  // while 1350 goes to 14.
  EXPECT_EQ(VevMath::Round(1250.0, -2), 1200);
  EXPECT_EQ(VevMath::Round(1350.0, -2), 1400);
  // Scaling 1e300 by 1e20 would overflow to infinity, so a number this large has to come back
  // unchanged.
  EXPECT_EQ(VevMath::Round(1e300, 20), 1e300);
  EXPECT_EQ(VevMath::Round(123.0, -20), 0);
  // Digits from -20 to 20 are accepted, and these are the first values outside.
  EXPECT_THROW(VevMath::Round(1.0, 21), ERangeError);
  EXPECT_THROW(VevMath::Round(1.0, -21), ERangeError);
  EXPECT_EQ(VevMath::Floor(-1.5), -2);
  EXPECT_EQ(VevMath::Ceiling(-1.5), -1);
  EXPECT_EQ(VevMath::Floor(2.0), 2);
  EXPECT_EQ(VevMath::Ceiling(1.2), 2);
  EXPECT_EQ(VevMath::Truncate(-1.7), -1);
  EXPECT_DOUBLE_EQ(VevMath::Modulus(7, 3), 1);
  // The result has the sign of the dividend, as with std::fmod, and not that of the divisor.
  EXPECT_DOUBLE_EQ(VevMath::Modulus(-7, 3), -1);
  // The largest argument with a finite result is about 709.78, so 710 gives infinity. At -746 the
  // result is too small even for a denormal and becomes 0.
  EXPECT_EQ(VevMath::Exp(710), HUGE_VAL);
  EXPECT_EQ(VevMath::Exp(-746), 0);
  EXPECT_DOUBLE_EQ(VevMath::Exp(1), std::exp(1.0));
  EXPECT_TRUE(VevMath::IsInfinity(-HUGE_VAL));
  EXPECT_FALSE(VevMath::IsInfinity(NAN));
}

TEST(VevMathTest, ComparisonAndGeneralText) {
  // Doubles closer than a small tolerance count as equal: a difference of 1e-13 is ignored and one
  // of 1e-11 is not. The tolerance grows with the values, as the row with 1e20 shows, but near
  // zero it is absolute, so 0 equals 5e-13.
  EXPECT_EQ(CompareToValues(1.0, 1.0 + 1e-13), 0);
  EXPECT_EQ(CompareToValues(1.0, 1.0 + 1e-11), -1);
  EXPECT_EQ(CompareToValues(1e20, 1e20 * (1 + 1e-13)), 0);
  EXPECT_EQ(CompareToValues(0.0, 5e-13), 0);
  EXPECT_EQ(CompareToValues(2.0, 1.0), 1);
  EXPECT_EQ(CompareToValues(int32_t{1}, int32_t{2}), -1);
  // Read as signed bytes, 200 would be -56 and come out smaller, so the comparison has to stay
  // unsigned.
  EXPECT_EQ(CompareToValues(uint8_t{200}, uint8_t{100}), 1);
  EXPECT_EQ(CompareToValues(uint16_t{7}, uint16_t{7}), 0);

  TFormatSettings inv;
  CreateInvariantFormat(inv);
  // Writing 1e10 plainly takes 11 digits, more than the 5 allowed, so the exponent form is used.
  EXPECT_EQ(VevMath::FloatToStrGeneral(1e10, 5, 0, inv), u"1E+10");
  EXPECT_EQ(VevMath::FloatToStrGeneral(1e-10, 15, 0, inv), u"1E-10");
  EXPECT_EQ(VevMath::FloatToStrGeneral(12.5, 15, 0, inv), u"12.5");
}

TEST(VevMathTest, DaysBetweenSignAndHex) {
  // The difference is cut towards zero, not taken between the day numbers: 10.75 - 3.5 = 7.25
  // gives 7, and 3.5 - 10.25 = -6.75 gives -6. For the negative date below, -1.5 counts as -0.5 on
  // a straight time line, so its distance to 1.0 is -1.5 and the result is -1.
  EXPECT_EQ(DaysBetweenSign(10.75, 3.5), 7);
  EXPECT_EQ(DaysBetweenSign(3.5, 10.25), -6);
  EXPECT_EQ(DaysBetweenSign(1.0, 1.0), 0);
  // Before 1900 the fraction is the time of day: -1.5 is 29 December 1899 12:00, half a day before 0.0.
  EXPECT_EQ(DaysBetweenSign(-1.5, 1.0), -1);
  EXPECT_THROW(DaysBetweenSign(NAN, 0), ERangeError);
  EXPECT_THROW(DaysBetweenSign(1e300, 0), ERangeError);

  EXPECT_EQ(VevMisc::HexToNumber(u"ff"), 255);
  // The result is a signed 64-bit number, so eight digits with the top bit set stay positive. It
  // takes sixteen digits, as in the next line, to reach -1.
  EXPECT_EQ(VevMisc::HexToNumber(u"FF00FF00"), 0xFF00FF00);
  EXPECT_EQ(VevMisc::HexToNumber(u"FFFFFFFFFFFFFFFF"), -1);
  // Leading zeros don't count towards the limit of 16 digits. The entry with seventeen ones below
  // is refused.
  EXPECT_EQ(VevMisc::HexToNumber(u"00000000000000000001F"), 31);
  EXPECT_EQ(VevMisc::HexToNumber(u"0"), 0);
  for (const std::u16string_view bad : {u"", u"G", u"0x1", u"-1", u"11111111111111111"})
    EXPECT_THROW(VevMisc::HexToNumber(bad), EConvertError);
  // The currency integer counts ten-thousandths.
  EXPECT_EQ(VevMisc::DecimalFromOACurrency(12345), 1.2345);
}

TEST(BitConverterTest, LittleEndianAndBounds) {
  const uint8_t b[] = {0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xF0, 0x3F};
  // The lowest byte comes first, so 01 00 00 80 is 0x80000001, which is -2147483647 when signed.
  EXPECT_EQ(BitConverter::ToInt32(b, 0), -2147483647);
  EXPECT_EQ(BitConverter::ToUInt32(b, 0), 0x80000001u);
  // Offset 3 shows that a value may start at an odd address. The bytes 80 FF give 0xFF80.
  EXPECT_EQ(BitConverter::ToUInt16(b, 3), 0xFF80);
  EXPECT_EQ(BitConverter::ToInt16(b, 4), -1);
  EXPECT_EQ(BitConverter::ToInt64(b, 0), static_cast<int64_t>(0x3FF0FFFF80000001));
  const auto d = BitConverter::GetBytes(1.5);
  EXPECT_EQ(BitConverter::ToDouble(d, 0), 1.5);
  const auto f = std::vector<uint8_t>{0x00, 0x00, 0xC0, 0x3F};
  EXPECT_EQ(BitConverter::ToSingle(f, 0), 1.5f);
  EXPECT_EQ(BitConverter::GetBytes(int16_t{-2}), (std::vector<uint8_t>{0xFE, 0xFF}));
  EXPECT_EQ(BitConverter::GetBytes(int32_t{0x01020304}), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(BitConverter::GetBytes(uint64_t{0x0102030405060708}), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  // A value reaching past the array is refused instead of read.
  EXPECT_THROW(BitConverter::ToInt32(b, 5), EArgumentOutOfRangeException);
  EXPECT_THROW(BitConverter::ToUInt16(b, -1), EArgumentOutOfRangeException);
  // The error can be caught as std::out_of_range as well, and an empty array refuses even offset
  // 0.
  EXPECT_THROW(BitConverter::ToDouble(std::span<const uint8_t>(), 0), std::out_of_range);
  // With 8 bytes, 6 is the last offset where two bytes still fit, so the bound must not be one too
  // strict.
  EXPECT_EQ(BitConverter::ToUInt16(b, 6), 0x3FF0);
}

TEST(ConvertTest, ShortDateAndTimeText) {
  morvaine::runtime::TDateTime t = 0;
  ASSERT_TRUE(morvaine::runtime::TryEncodeDate(2020, 3, 5, t));
  // The time is the fraction of the day: 13:07 is 787 minutes out of 1440.
  t += (13 * 60 + 7) / 1440.0;
  const auto& inv = TSarvexFormatSettings::Invariant();
  EXPECT_EQ(Convert::ToShortDateString(inv, t), u"03/05/2020");
  EXPECT_EQ(Convert::ToShortTimeString(inv, t), u"13:07");
  const auto us = TSarvexFormatSettings::CreateCurrent("en_US");
  const std::u16string usTime = Convert::ToShortTimeString(*us, t); // ICU puts a narrow space before PM
  // The start and the end are checked apart, so the test doesn't depend on which space character
  // stands between them.
  EXPECT_EQ(usTime.substr(0, 4), u"1:07");
  EXPECT_EQ(usTime.substr(usTime.size() - 2), u"PM");
  const auto de = TSarvexFormatSettings::CreateCurrent("de_DE");
  EXPECT_EQ(Convert::ToShortDateString(*de, t), u"05.03.2020");
  EXPECT_EQ(Convert::ToShortDateString(inv, NAN), u"");
  // Serials outside years 1 to 9999 are no dates: no text rather than "00/00/0000".
  EXPECT_EQ(Convert::ToShortDateString(inv, -693593.5), u"01/01/0001");
  EXPECT_EQ(Convert::ToShortDateString(inv, 2958465.5), u"12/31/9999");
  // The first two values lie one day outside the range on either side: the day before 1 January
  // 0001 and the day after 31 December 9999.
  for (const double outside : {-693594.0, 2958466.0, 2999999.0}) {
    EXPECT_EQ(Convert::ToShortDateString(inv, outside), u"") << outside;
    EXPECT_EQ(Convert::ToShortTimeString(inv, outside), u"") << outside;
  }
}

TEST(ConvertTest, DateTimeText) {
  using morvaine::runtime::TryEncodeDate;
  morvaine::runtime::TDateTime day = 0;
  ASSERT_TRUE(TryEncodeDate(2020, 3, 15, day));
  const double time = (10 * 3600 + 30 * 60 + 15.25) / 86400.0;
  // The fraction of a day is not exact in binary, so a tolerance is needed. 1e-9 days is less than
  // a tenth of a millisecond, enough to notice a lost quarter second.
  EXPECT_NEAR(Convert::ToISODateTime(u"2020-03-15T10:30:15.25"), day + time, 1e-9);
  EXPECT_THROW(Convert::ToISODateTime(u""), EConvertError);
  // This isn't in ISO form, and there is no 30 February either.
  EXPECT_THROW(Convert::ToISODateTime(u"2/30/2020"), EConvertError);

  // Year-first numeric dates read under any user locale; a text without a date has day 0.
  TDateTime v = 0;
  EXPECT_TRUE(Convert::TryToDateTimeCurrentCulture(u"2020/3/15", v));
  EXPECT_EQ(v, day);
  EXPECT_FALSE(Convert::TryToDateTimeCurrentCulture(u"not a date", v));
  // One matching format in the list is enough, so the first one may fail. The bars are quoted in
  // the format and have to appear literally in the text.
  EXPECT_TRUE(Convert::TryToDateTimeCurrentCultureExact(u"15|03|2020", {u" ", u"dd'|'MM'|'yyyy"}, v));
  EXPECT_EQ(v, day);
  // A format has to cover the whole text; finding a year in it is not enough.
  EXPECT_FALSE(Convert::TryToDateTimeCurrentCultureExact(u"15|03|2020", {u"yyyy"}, v));
}
