/*
 * Formats numbers and dates through picture strings and compares the text with what is expected,
 * under the default settings and under German ones. The picture fixes the layout, while the
 * settings supply the separators and month names. Dates are counts of days, so a time of day is
 * added as a fraction.
 */
#include "runtime/FormatText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvaine::runtime;

namespace {

TFormatSettings German() {
  TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'.';
  // The array starts at zero, so index 2 is March, the month of the test date.
  fs.ShortMonthNames[2] = u"M\u00e4r";
  return fs;
}

TDateTime Date(int y, int m, int d) {
  TDateTime r = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, r));
  return r;
}

} // namespace

TEST(FormatText, FormatFloatPictures) {
  const TFormatSettings us;
  struct Case {
    const char16_t* pattern;
    double value;
    const char16_t* text;
  };
  // The double nearest 2.675 lies slightly below it, so rounding its exact binary value would give
  // 2.67; the expected 2.68 comes from rounding the decimal digits.
  const Case cases[] = {
      {u"0.00;-0.00", 1234.5, u"1234.50"},
      {u"0.00;-0.00", -20, u"-20.00"},
      {u"0.00;-0.00", 0, u"0.00"},
      {u"0.00;-0.00", -0.001, u"0.00"},         // rounds to zero: no "-0.00"
      {u"0.00;-0.00", 2.675, u"2.68"},          // half away from zero on the decimal digits
      {u"0.00;-0.00", -1.005, u"-1.01"},
      {u"0.00;-0.00", 9.999, u"10.00"},         // carry into a new digit
      {u"0.00;-0.00", 0.005, u"0.01"},
      {u"0.00;-0.00", 123456789012.34, u"123456789012.34"},
      {u",0.00;-,0.00", 1234567.891, u"1,234,567.89"},
      {u",0.00;-,0.00", -1234.5, u"-1,234.50"},
      {u",0.00;-,0.00", 999.999, u"1,000.00"},
      {u"0.000000;-0.000000", 141.4286, u"141.428600"},
      {u"0.000000;-0.000000", 1e-7, u"0.000000"},
      {u"0.00", -3.5, u"-3.50"},                // no negative section: a leading minus
      {u"#,##0.##", 1234.5, u"1,234.5"},
      {u"#.##", 0.5, u".5"},
      {u"\"$\"0.00 'USD'", 7, u"$7.00 USD"},
      {u"0.00;(0.00);zero", 0, u"zero"},
      {u"0.00;(0.00);zero", -4, u"(4.00)"},
      {u"0", 1e20, u"100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value, us), c.text) << c.value;
  // In a picture the comma asks for grouping and the dot marks the decimals whatever the locale;
  // only the output swaps them.
  EXPECT_EQ(FormatFloat(u",0.00;-,0.00", -1234.5, German()), u"-1.234,50");
  EXPECT_EQ(FormatFloat(u"0.00;-0.00", 12.5, German()), u"12,50");
}

TEST(FormatText, FormatDateTimePictures) {
  const TFormatSettings us;
  // 13/24 of a day is 13:00 and 7/1440 adds seven minutes, giving 13:07.
  const TDateTime d = Date(2024, 3, 5) + 13.0 / 24 + 7.0 / 1440;
  struct Case {
    const char16_t* pattern;
    const char16_t* text;
  };
  // mm is the month except after an hour: h:mm gives 1:07, while yyyy-mm-dd gives 03 in the
  // middle.
  const Case cases[] = {
      {u"YYYY\"-\"MMM\"-\"DD", u"2024-Mar-05"},
      {u"MM\"/\"DD\"/\"YYYY", u"03/05/2024"},
      {u"m/dd/yyyy", u"3/05/2024"},
      {u"d/m/y", u"5/3/24"},
      {u"dddd d mmmm yyyy", u"Tuesday 5 March 2024"},
      {u"yyyy-mm-dd hh:nn:ss", u"2024-03-05 13:07:00"},
      {u"h:mm am/pm", u"1:07 pm"},
      {u"hh:nn AMPM", u"01:07 PM"},
      {u"'d' dd", u"d 05"},
      {u"ddddd", u"3/5/2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, d, us), c.text) << (&c - cases);
  // An unquoted "/" is the locale's separator; quoted text stays as written.
  EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy", d, German()), u"05.03.2024");
  EXPECT_EQ(FormatDateTime(u"DD\"/\"MM\"/\"YYYY", d, German()), u"05/03/2024");
  EXPECT_EQ(FormatDateTime(u"YYYY\"-\"MMM\"-\"DD", d, German()), u"2024-M\u00e4r-05");
  // Day zero is 30 December 1899.
  EXPECT_EQ(FormatDateTime(u"YYYY\"-\"MMM\"-\"DD", 0, us), u"1899-Dec-30");
  // Out of the calendar's range: no text, no crash.
  EXPECT_EQ(FormatDateTime(u"yyyy", 1e12, us), u"");
  // NaN compares false with every bound, so a range check that only rejects values too low or too
  // high would let it through.
  EXPECT_EQ(FormatDateTime(u"yyyy", std::nan(""), us), u"");
}
