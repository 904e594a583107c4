/*
 * Checks how typed text is read as numbers, elapsed times and dates under the settings of several
 * locales. A number comes with flags for percent, currency and exponent, and a failed number is
 * set to 0. ConvertDateToNumber also accepts elapsed times such as 25:30, so CheckElapsedTime is
 * tested both directly and through it. Its other form takes a list of exact patterns. The last
 * test covers the readers for the single parts of a time.
 */
#include "sarvex/core/MiscUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/DateUtils.h"
#include "runtime/Unicode.h"
#include "sarvex/core/DateTimeParser.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"

namespace sarvex {
namespace {

// The settings are created on first use and kept until the program ends, so the references, and
// the pointers stored in case tables, stay valid.
const TSarvexFormatSettings& EnUS() {
  static const auto s = TSarvexFormatSettings::CreateCurrent("en_US");
  return *s;
}
const TSarvexFormatSettings& DeDE() {
  static const auto s = TSarvexFormatSettings::CreateCurrent("de_DE");
  return *s;
}
const TSarvexFormatSettings& FrFR() {
  static const auto s = TSarvexFormatSettings::CreateCurrent("fr_FR");
  return *s;
}

// The ASSERT macros work only in functions that return void, so a date that cannot be encoded is
// recorded as a failure and a value is returned all the same.
double Date(int y, int m, int d) {
  double v = 0;
  EXPECT_TRUE(morvaine::runtime::TryEncodeDate(y, m, d, v));
  return v;
}

// Failure messages are narrow text, so the UTF-16 cases, some with a euro sign, are converted
// first.
std::string U8(std::u16string_view s) { return morvaine::runtime::Utf16ToUtf8(s); }

struct TNumberCase {
  std::u16string_view Text;
  bool Ok;
  double Value;
  // Compared for failed texts too, since the flags can be set although no number results.
  bool Percent, Currency, Exponent;
};

void CheckNumbers(const TSarvexFormatSettings& settings, std::initializer_list<TNumberCase> cases) {
  for (const TNumberCase& c : cases) {
    // Starts at -1 so that a failed conversion has to write the 0 checked below, not merely leave
    // the variable alone.
    double v = -1;
    TNumberFormat f;
    EXPECT_EQ(ConvertToNumber(c.Text, settings, v, f), c.Ok) << U8(c.Text);
    if (c.Ok) EXPECT_DOUBLE_EQ(v, c.Value) << U8(c.Text);
    else EXPECT_EQ(v, 0) << U8(c.Text);
    EXPECT_EQ(f.HasPercent, c.Percent) << U8(c.Text);
    EXPECT_EQ(f.HasCurrency, c.Currency) << U8(c.Text);
    EXPECT_EQ(f.HasExponent, c.Exponent) << U8(c.Text);
  }
}

TEST(ConvertToNumber, EnglishSettings) {
  // A percent sign on either side divides by 100, so 12% gives 0.12. Group separators must stand
  // before groups of three digits: 1,234,567.5 is read, while 12,34 and ,123 are refused. A
  // currency sign may come before or after the number, also behind a minus. Parentheses do not
  // make a number negative. Some refused texts still report a flag: ($12) has a currency, and
  // 1e999, too large for a double, has an exponent.
  CheckNumbers(EnUS(), {
                           {u"12%", true, 0.12, true, false, false},
                           {u"%12", true, 0.12, true, false, false},
                           {u"12 %", true, 0.12, true, false, false},
                           {u"1,234,567.5", true, 1234567.5, false, false, false},
                           {u"-1,234", true, -1234, false, false, false},
                           {u"12,34", false, 0, false, false, false},
                           {u",123", false, 0, false, false, false},
                           {u"1e3", true, 1000, false, false, true},
                           {u"2.5E-2", true, 0.025, false, false, true},
                           {u"E3", false, 0, false, false, false},
                           {u"  42  ", true, 42, false, false, false},
                           {u"$12", true, 12, false, true, false},
                           {u"-$12", true, -12, false, true, false},
                           {u"$1,234.50", true, 1234.5, false, true, false},
                           {u"12$", true, 12, false, true, false},
                           {u"($12)", false, 0, false, true, false},
                           {u"(12)", false, 0, false, false, false},
                           {u"1$2", false, 0, false, false, false},
                           {u"", false, 0, false, false, false},
                           {u"abc", false, 0, false, false, false},
                           {u"INF", false, 0, false, false, false},
                           {u"nan", false, 0, false, false, false},
                           {u"1e999", false, 0, false, false, true},
                           {u"1.2.3", false, 0, false, false, false},
                       });
}

TEST(ConvertToNumber, GermanAndFrenchSettings) {
  // The dot separates groups here, so 1.5 is refused for having one digit after it instead of
  // being read as one and a half.
  CheckNumbers(DeDE(), {
                           {u"1.234,5", true, 1234.5, false, false, false},
                           {u"1,5%", true, 0.015, true, false, false},
                           {u"1.5", false, 0, false, false, false},
                           {u"12 \u20ac", true, 12, false, true, false},
                           {u"-3,25 \u20ac", true, -3.25, false, true, false},
                       });
  // Which character separates thousands in French depends on the locale data, so the text is built
  // with the one the settings hold.
  const std::u16string group(1, FrFR().FormatSettings().ThousandSeparator);
  const std::u16string frThousands = u"1" + group + u"234,5";
  CheckNumbers(FrFR(), {{frThousands, true, 1234.5, false, false, false}, {u"0,5", true, 0.5, false, false, false}});
  double v = 0;
  EXPECT_TRUE(ConvertToNumber(u"1,234.5", false, v)); // invariant settings
  EXPECT_EQ(v, 1234.5);
}

TEST(ConvertDateToNumber, ElapsedTimes) {
  struct TCase {
    std::u16string_view Text;
    bool Found;
    double Serial; // 1900 system
  };
  // Serials are fractions of a day. Two whole parts are hours and minutes, so 25:30 is 25.5 / 24.
  // A decimal in the second part makes them minutes and seconds, so 1:30.5 is 90.5 / 86400. A part
  // may have up to four digits: 9999:59:59 is read, while 10000:00 and 5:10000 are not. An empty
  // first part, a negative part and the leading zero of 012 are refused.
  const TCase cases[] = {
      {u"25:30", true, 25.5 / 24},        {u"100:00:00", true, 100.0 / 24}, {u"1:30.5", true, 90.5 / 86400},
      {u"012:30", false, 0},              {u":30", false, 0},               {u"10000:00", false, 0},
      {u"5:10000", false, 0},             {u"5:-1", false, 0},              {u"9999:59:59", true, (9999 + 59 / 60.0 + 59 / 3600.0) / 24},
      {u"2:3:4", true, (2 + 3 / 60.0 + 4 / 3600.0) / 24},
  };
  for (const TCase& c : cases) {
    TDateTime v = 0;
    bool found = false;
    CheckElapsedTime(c.Text, EnUS(), v, found);
    EXPECT_EQ(found, c.Found) << U8(c.Text);
    // The value is converted to a serial of the 1900 system before comparing. The tolerance of
    // 1e-9 days is less than a tenth of a millisecond.
    if (c.Found) EXPECT_NEAR(TVevDateTime::ToOADate(false, v), c.Serial, 1e-9) << U8(c.Text);
  }
  TDateTime v = 0;
  ASSERT_TRUE(ConvertDateToNumber(u"25:30", EnUS(), v));
  EXPECT_NEAR(TVevDateTime::ToOADate(false, v), 25.5 / 24, 1e-9);
}

TEST(ConvertDateToNumber, DatesUnderLocales) {
  // A fixed current day keeps the results independent of the clock. A time alone does not take it
  // up: 10:30 gives 10.5 / 24 with no date added.
  const double today = Date(2026, 6, 15);
  struct TCase {
    const TSarvexFormatSettings* Settings;
    std::u16string_view Text;
    bool Ok;
    double Value;
  };
  // The order of day and month comes from the settings: 3/1/2024 in English and 01/03/2024 in
  // French are both the first of March.
  const TCase cases[] = {
      {&EnUS(), u"3/1/2024", true, Date(2024, 3, 1)},
      {&EnUS(), u"3/1/2024 13:30", true, Date(2024, 3, 1) + 13.5 / 24},
      {&EnUS(), u"10:30", true, 10.5 / 24},
      {&EnUS(), u"10:30 PM", true, 22.5 / 24},
      {&EnUS(), u"", false, 0},
      {&EnUS(), u"hello", false, 0},
      {&EnUS(), u"1/1/0100", false, 0}, // no 1904 serial
      {&DeDE(), u"01.03.2024", true, Date(2024, 3, 1)},
      {&DeDE(), u"1.3.2024 8:15", true, Date(2024, 3, 1) + 8.25 / 24},
      {&FrFR(), u"01/03/2024", true, Date(2024, 3, 1)},
  };
  for (const TCase& c : cases) {
    TDateTime v = 0;
    EXPECT_EQ(ConvertDateToNumber(c.Text, *c.Settings, v, today), c.Ok) << U8(c.Text);
    if (c.Ok) EXPECT_NEAR(v, c.Value, 1e-9) << U8(c.Text);
    else EXPECT_EQ(v, MinDateTimeValue) << U8(c.Text);
  }
}

TEST(ConvertDateToNumber, ExactPatterns) {
  // A text has to match one of the patterns, and the locale's own order does not count: 01/03/2024
  // is read day first under English settings. The text 3/1/2024 fails because dd and MM need two
  // digits. An empty list matches nothing.
  const std::vector<std::u16string> patterns{u"yyyy-MM-dd", u"dd/MM/yyyy"};
  TDateTime v = 0;
  ASSERT_TRUE(ConvertDateToNumber(u"2024-03-01", EnUS(), &patterns, v));
  EXPECT_EQ(v, Date(2024, 3, 1));
  ASSERT_TRUE(ConvertDateToNumber(u"01/03/2024", EnUS(), &patterns, v));
  EXPECT_EQ(v, Date(2024, 3, 1));
  EXPECT_FALSE(ConvertDateToNumber(u"3/1/2024", EnUS(), &patterns, v));
  EXPECT_FALSE(ConvertDateToNumber(u"", EnUS(), &patterns, v));
  const std::vector<std::u16string> none;
  EXPECT_FALSE(ConvertDateToNumber(u"2024-03-01", EnUS(), &none, v));
}

TEST(CalcWithDecimals, PartReaders) {
  // Whole parts may have one leading zero, as in 05, but not two. An empty part is refused, and so
  // is a number too large for 64 bits.
  int64_t i = 0;
  EXPECT_TRUE(CalcWithoutDecimals(u"12", i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(CalcWithoutDecimals(u"05", i));
  EXPECT_FALSE(CalcWithoutDecimals(u"005", i));
  EXPECT_FALSE(CalcWithoutDecimals(u"99999999999999999999", i));
  EXPECT_FALSE(CalcWithoutDecimals(u"", i));
  // Starts at 1 to show that an empty text is accepted and sets 0, unlike in the reader without
  // decimals. A separator still needs a digit before it, so .5 is refused.
  double d = 1;
  EXPECT_TRUE(CalcWithDecimals(u"", EnUS(), d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(CalcWithDecimals(u".5", EnUS(), d));
  EXPECT_FALSE(CalcWithDecimals(u"000.5", EnUS(), d));
  EXPECT_TRUE(CalcWithDecimals(u"30.5", EnUS(), d));
  EXPECT_EQ(d, 30.5);
}

} // namespace
} // namespace sarvex
