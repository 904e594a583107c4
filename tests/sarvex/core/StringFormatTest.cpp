/*
 * Checks text formatting from the placeholder level down to single numbers: StringFormat and its
 * invariant form, FormatInt for integers, and FormatFloatPicture and FloatToStrGeneralRaw for
 * floating-point values. Most tests run a table of inputs and exact results through a loop.
 * Malformed formats are expected to give some text and not an exception. Results that depend on
 * separators use explicit or invariant settings, or read the current separator first, so they hold
 * under any system locale.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/StringFormat.h"

using namespace sarvex;

// A placeholder that cannot be read loses only its opening brace and the rest is copied: x{0a}
// gives x0a}. An integer format other than X or x is ignored, so {0:D5} with 255 gives 255.
TEST(StringFormatTest, Placeholders) {
  struct TCase {
    std::u16string_view Format;
    std::vector<TFormatArg> Args;
    std::u16string_view Expected;
  };
  const TCase cases[] = {
      {u"Row {0} of {1}", {3, 10}, u"Row 3 of 10"},
      {u"{}", {7}, u"7"},
      {u"{1}", {7}, u"1}"},                    // index past the arguments: the "{" is dropped
      {u"start with {{=", {}, u"start with {="},
      {u"{{0}}", {5}, u"{0}}"},                // "{{" is a brace, the lone "}" is copied
      {u"a}b", {}, u"a}b"},
      {u"{0", {5}, u"0"},                      // no closing brace
      {u"{", {5}, u""},
      {u"x{0a}", {5}, u"x0a}"},
      {u"{0:X4}|{0:x}|{0:D5}|{0:}", {255}, u"00FF|ff|255|255"},
      {u"{1}{0}{1}", {u"a", u"b"}, u"bab"},
      {u"{00000000001}", {u"a", u"b"}, u"b"},   // leading zeros keep the index small
      {u"{1011}", {1}, u"1011}"},               // an index that grows past 100 is invalid
      {u"{0}{1}{2}{3}", {true, false, u'Z', 'q'}, u"TRUEFALSEZq"},
      {u"{0}|{0:X}", {int64_t{1} << 40}, u"1099511627776|1099511627776"}, // 64-bit: the format is not used
      {u"{0}", {uint64_t{18446744073709551615u}}, u"18446744073709551615"},
      // Bytes and words are 32-bit integers and take their formats; larger unsigned values do not.
      {u"{0:X2}|{1:x4}|{2:X}", {uint8_t{255}, uint16_t{0xBEEF}, uint32_t{4000000000u}}, u"FF|beef|4000000000"},
      {u"{0}", {std::string("\xC3\xA9t\xC3\xA9")}, u"\u00E9t\u00E9"},
      {u"{0}|{1}", {nullptr, static_cast<const void*>(u"p")}, u"|"},
      {u"{0:0.00}|{0:#,##0.0}|{0}", {12345.678}, u"12345.68|12,345.7|12345.678"},
      {u"{0}|{1}|{2}|{3}", {1e15, 1e-6, -0.5f, 0.25L}, u"1E15|1E-6|-0.5|0.25"},
  };
  for (const auto& c : cases) {
    // Narrowing to char only serves the failure label; the comparison itself uses the UTF-16 text.
    SCOPED_TRACE(std::string(c.Format.begin(), c.Format.end()));
    EXPECT_EQ(StringFormatInvariant(c.Format, c.Args), c.Expected);
  }
}

TEST(StringFormatTest, FloatsFollowTheChosenSettings) {
  // The separator is read from the current settings, so the test passes on a machine with a
  // decimal comma as well.
  const char16_t dec = TSarvexFormatSettings::Current().FormatSettings().DecimalSeparator;
  EXPECT_EQ(StringFormat(u"{0}", {2.5}), std::u16string(u"2") + dec + u"5");
  EXPECT_EQ(StringFormatInvariant(u"{0}", {2.5}), u"2.5");
  EXPECT_EQ(StringFormat(u"{0}", {12}), u"12");
}

// Only X and x formats have an effect. Negative values show their 32-bit two's complement, so -1
// gives FFFFFFFF. A width that is not a number is ignored (Xab), and a huge one is cut to 64
// characters, here 63 zeros and the 1.
TEST(StringFormatTest, FormatInt) {
  struct TCase {
    std::u16string_view Format;
    int32_t Value;
    std::u16string Expected;
  };
  const TCase cases[] = {
      {u"X4", 255, u"00FF"}, {u"x", 255, u"ff"},   {u"", 255, u"255"},       {u"D5", 255, u"255"},
      {u"X", -1, u"FFFFFFFF"}, {u"x2", 0, u"00"}, {u"Xab", 171, u"AB"},    {u"X0", 10, u"A"},
      {u"", -2147483647 - 1, u"-2147483648"},     {u"X999999999", 1, std::u16string(64, u'0').replace(63, 1, u"1")},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatInt(c.Format, c.Value), c.Expected);
}

TEST(StringFormatTest, PicturesAndGeneralText) {
  TFormatSettings de;
  // Starting from the invariant settings and changing two separators makes these the only
  // difference between the expected columns.
  CreateInvariantFormat(de);
  de.DecimalSeparator = u',';
  de.ThousandSeparator = u'.';
  struct TCase {
    std::u16string_view Format;
    double Value;
    std::u16string_view Invariant, German;
  };
  // The integer places before the E set the size of the mantissa: 00.0E+00 turns 12345 into 12.3
  // with exponent 3. E+ always shows the exponent's sign, while E- leaves it out for a positive
  // one, as in 1.23E4.
  const TCase cases[] = {
      {u"#,##0.00", 1234.5, u"1,234.50", u"1.234,50"},
      {u"#,##0.00", -1234567.891, u"-1,234,567.89", u"-1.234.567,89"},
      {u"0.##", 0.5, u"0.5", u"0,5"},
      {u"#.##", 0.5, u".5", u",5"},
      {u"000", 7, u"007", u"007"},
      {u"0", -0.4, u"0", u"0"}, // no "-0"
      {u"#.##############E+00", 0.001, u"1E-03", u"1E-03"},
      {u"#.##############E+00", -123456.789e20, u"-1.23456789E+25", u"-1,23456789E+25"},
      {u"0.00E-0", 12345, u"1.23E4", u"1,23E4"},
      {u"00.0E+00", 12345, u"12.3E+03", u"12,3E+03"},
      {u"#.##E+00", 0, u"0E+00", u"0E+00"},
      {u"$ #,##0 USD", 1500, u"$ 1,500 USD", u"$ 1.500 USD"},
      {u"0.00", std::numeric_limits<double>::infinity(), u"INF", u"INF"},
  };
  TFormatSettings inv;
  CreateInvariantFormat(inv);
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloatPicture(c.Format, c.Value, inv), c.Invariant);
    EXPECT_EQ(FormatFloatPicture(c.Format, c.Value, de), c.German);
  }
  EXPECT_EQ(FormatFloatCulture(u"#,##0.00", true, 1234.5), u"1,234.50");
  // Placeholders beyond the digits a double carries show zeros instead of failing.
  EXPECT_EQ(FormatFloatPicture(std::u16string(50, u'0') + u"E+00", 1.5, inv), u"15" + std::u16string(48, u'0') + u"E-49");
  // In the check above, 50 integer places stretch 1.5 to 15 and 48 zeros, which the exponent -49
  // balances. Here 60 decimals give 1.5 and 59 zeros with exponent 0.
  EXPECT_EQ(FormatFloatPicture(u"0." + std::u16string(60, u'0') + u"E+00", 1.5, inv),
            u"1.5" + std::u16string(59, u'0') + u"E+00");
  // A format asking for absurd numbers of digits is bounded.
  EXPECT_LE(FormatFloatPicture(u"0." + std::u16string(100000, u'0'), 1.0, inv).size(), 110u);

  // Precision limits the significant digits and Digits is the least number of exponent digits, so
  // 1e-6 with 2 gives 1E-06. Rounding comes before the choice of notation: 99999 at precision 3
  // becomes 1E5. At precision 15, 1e10 is still written out while 1e15 gets an exponent.
  struct TGeneral {
    double Value;
    int Precision, Digits;
    std::u16string_view Expected;
  };
  const TGeneral general[] = {
      {0, 15, 0, u"0"},          {1e10, 15, 0, u"10000000000"}, {1e15, 15, 0, u"1E15"},
      {1e-5, 15, 0, u"0.00001"},  {1.5e-6, 15, 0, u"1.5E-6"},   {1e-6, 15, 2, u"1E-06"},
      {123.456, 4, 0, u"123.5"},  {99999, 3, 0, u"1E5"},        {-0.1, 15, 0, u"-0.1"},
      {0.1 + 0.2, 17, 0, u"0.30000000000000004"},
  };
  for (const auto& g : general) EXPECT_EQ(FloatToStrGeneralRaw(g.Value, g.Precision, g.Digits, u'.'), g.Expected);
}

TEST(StringFormatTest, RandomFormatsStayBounded) {
  // Formats and pictures from a hostile source: no crash, and text proportional to the format.
  const std::u16string alphabet = u"{}{}0123456789:Xx#0.,E+-e ;'";
  // The fixed seed and the plain modulo give the same formats with every standard library, so a
  // failure can be repeated.
  std::mt19937 rng(7);
  const TFormatArg args[] = {TFormatArg(-1234.5678), TFormatArg(255), TFormatArg(1e300), TFormatArg(u"t")};
  for (int i = 0; i < 20000; ++i) {
    std::u16string format;
    const int len = static_cast<int>(rng() % 40);
    for (int j = 0; j < len; ++j) format += alphabet[rng() % alphabet.size()];
    const std::u16string r = StringFormatInvariant(format, args);
    // A format has at most 39 characters, so the limit is at most 39 * 110 + 400 = 4690. The fixed
    // 400 leaves room for short formats holding a large value such as 1e300.
    ASSERT_LE(r.size(), format.size() * 110 + 400) << std::string(format.begin(), format.end());
  }
}
