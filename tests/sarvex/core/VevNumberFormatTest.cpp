/*
 * The tests run cell values through number format codes and compare the rendered text, colour and
 * layout records with expected results. Most tables go through Check, which renders each row with
 * Fmt under shared English settings and compares the texts as UTF-8. Tests that need other
 * settings, a colour or layout records call FormatValue themselves, and a few exercise the section
 * splitter, the layout records and the fraction helpers directly. The last tests compare thousands
 * of generated values with an independent decimal reference, and the renderer with itself with and
 * without layout records. Generated input comes from fixed seeds, so a failure repeats on the next
 * run.
 */
#include "sarvex/core/VevNumberFormat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>

#include "FakeWorkbook.h"
#include "runtime/Unicode.h"
#include "sarvex/core/FormatSections.h"

namespace sarvex {
namespace {

// Built once on first use and then shared by the tests. It is const, so a test that needs
// different settings copies FormatSettings() and builds its own object from the copy.
const TSarvexFormatSettings& English() {
  static const auto settings = TSarvexFormatSettings::CreateCurrent("en_US");
  return *settings;
}

// Failure messages go to a narrow stream, which has no output operator for UTF-16 text, so both
// sides of a comparison and the format code are converted first.
std::string U8(std::u16string_view s) { return morvaine::runtime::Utf16ToUtf8(s); }

std::u16string Fmt(const TCellValue& v, std::u16string_view format, TExcelFile* wb = nullptr) {
  return TVevNumberFormat::FormatValue(v, format, wb, English());
}

// The views do not own their characters. The tables fill them with literals, which live for the
// whole program; a view of a temporary string would dangle by the time Check reads it.
struct Case {
  double value;
  std::u16string_view format;
  std::u16string_view expected;
};

// A mismatch does not stop the loop, so one run reports every wrong row. All rows fail at the same
// source line, which is why the message carries the value and the code.
void Check(std::initializer_list<Case> cases, TExcelFile* wb = nullptr) {
  for (const Case& c : cases)
    EXPECT_EQ(U8(Fmt(TCellValue(c.value), c.format, wb)), U8(c.expected)) << c.value << " with " << U8(c.format);
}

TEST(VevNumberFormatTest, GeneralAndShortGeneral) {
  // The empty code is a short form limited to eleven whole digits: 12345678901.4 keeps its 11
  // digits, while 123456789012 has 12 and turns into 1.23457E+11. The word General keeps fifteen
  // digits, as 1/3 shows, and writes 1E20 without the plus sign. A quoted literal without any
  // placeholder still receives the sign of a negative number, so -5 gives -abc.
  Check({
      {1.0 / 3, u"", u"0.3333333333"},
      {-1e20, u"", u"-1E+20"},
      {1234567890.5, u"", u"1234567891"},
      {12345678901.4, u"", u"12345678901"},
      {123456789012, u"", u"1.23457E+11"},
      {0.0001, u"", u"0.0001"},
      {0.00001234, u"", u"1.234E-5"},
      {0, u"", u"0"},
      {1.0 / 3, u"General", u"0.333333333333333"},
      {1e20, u"General", u"1E20"},
      {-5, u"@", u"-5"},
      {-5, u"abc", u"5"},
      {-5, u"\"abc\"", u"-abc"},
      {-5, u"\"x\" General", u"-x 5"},
  });
}

TEST(VevNumberFormatTest, DigitsGroupingScalingAndPercent) {
  // A comma between placeholders groups digits, while one after the last placeholder divides by
  // 1000: 12345 with "0," gives 12. Each percent sign multiplies by 100, so 0.01 with two of them
  // shows 100.0. The sign goes when the rounded digits are zero, as for -0.001. At most fifteen
  // significant digits are kept and zeros fill the rest. 2.675 gives 2.67 because the nearest
  // double lies just below the half.
  Check({
      {-1234567.891, u"#,##0.00", u"-1,234,567.89"},
      {-5, u"$#,##0", u"-$5"},
      {-0.001, u"0.00", u"0.00"},
      {2.675, u"0.00", u"2.67"},
      {2.5, u"0", u"3"},
      {0.125, u"0%", u"13%"},
      {0.01, u"0.0%%", u"100.0%%"},
      {5, u"#.##", u"5."},
      {0.5, u"#.##", u".5"},
      {0.5, u"0.##", u"0.5"},
      {12345, u"000", u"12345"},
      {12345, u"0,", u"12"},
      {999999, u"0,,", u"1"},
      {1234567, u"#,##0,,", u"1"},
      {1234, u"#,0", u"1,234"},
      {123456789012345678.0, u"0", u"123456789012346000"},
      {1234.5, u"00000.000", u"01234.500"},
      {12.5, u".00", u"12.50"},
      {0, u"#", u""},
      {7, u"(000)", u"(007)"},
      // Rounding at the edges: half away from zero on the decimal digits of the double.
      {-0.5, u"0", u"-1"},
      {1.005, u"0.00", u"1.00"},
      {0.125, u"0.00", u"0.13"},
      {999.9999, u"#,##0.00", u"1,000.00"},
      {1000000000000000.3, u"0.0", u"1000000000000000.0"},
      {0.1 + 0.2, u"0.00000000000000000", u"0.30000000000000000"},
  });
}

TEST(VevNumberFormatTest, Scientific) {
  // The number of placeholders before the point sets the step of the exponent. "##0.0E+0" has
  // three, so exponents are multiples of 3 and 12345 becomes 12.3E+3. There 999999 rounds to
  // 1000.0E+3 and must be scaled again to 1.0E+6. "E-" writes a sign for negative exponents only,
  // so 500 gives 5.0E2.
  Check({
      {12345, u"0.00E+00", u"1.23E+04"},
      {0, u"0.00E+00", u"0.00E+00"},
      {12345, u"##0.0E+0", u"12.3E+3"},
      {0.05, u"0.0E-0", u"5.0E-2"},
      {500, u"0.0E-0", u"5.0E2"},
      {-0.00012, u"0.00E+00", u"-1.20E-04"},
      // A mantissa that rounds up to ten moves to the next exponent.
      {9.999, u"0.00E+00", u"1.00E+01"},
      {999999, u"##0.0E+0", u"1.0E+6"},
      {0.00012, u"##0.0E+0", u"120.0E-6"},
      {1e-320, u"0.00E+00", u"1.00E-320"},
  });
}

TEST(VevNumberFormatTest, Fractions) {
  // Unused ? places become spaces, which keeps the fraction bars aligned in a column. A fixed
  // denominator is not reduced (1 2/4), and a full numerator carries: 1.9 in quarters is 1 and
  // 3.6/4, which rounds to 4/4 and shows as 2. The backslash inside some literals stops the
  // compiler from reading two question marks and a slash as a trigraph; it is not part of the
  // format code.
  Check({
      {1.5, u"# ?/?", u"1 1/2"},
      {0.5, u"# ?/?", u" 1/2"},
      {3, u"# ?/?", u"3  "},
      {-1.25, u"# ?/?", u"-1 1/4"},
      {1.5, u"?/?", u"3/2"},
      {2.3, u"# ?\?/16", u"2  5/16"},
      {1.5, u"# ?/4 \"cups\"", u"1 2/4 cups"},
      {0, u"?/?", u" 0/1"},
      {0, u"# ?/?", u" 0 "},
      {0.96, u"# ?/?", u" 1/1"},
      {1.9, u"# ?/4", u"2  "},
      {3.14159, u"# ?\?/??", u"3  1/7 "},
      {3.14159, u"?\?/??", u"22/7 "},
      {0.06, u"?/?", u" 0/1"},
      {1.5, u"0/", u"3/"},
  });
}

TEST(VevNumberFormatTest, SectionsConditionsAndColours) {
  // The second section writes negatives without a minus, so -5 with "0;0" gives 5. A condition
  // that admits only negatives drops the sign as well: -200 under [<-100] gives 200, while -5
  // falls through to the last section and keeps it. When no section accepts the number, as for 5
  // with only [>100], the result is a row of hash signs. A semicolon that is escaped, quoted or
  // inside brackets does not split.
  Check({
      {-5, u"0;0", u"5"},
      {0, u"0;0;\"zero\"", u"zero"},
      {-5, u"0", u"-5"},
      {-5, u"[>100]0;0", u"-5"},
      {5, u"[>100]\"big\";0", u"5"},
      {500, u"[>100]\"big\";0", u"big"},
      {5, u"[>100]0", u"###################"},
      {-200, u"[<-100]0;[>100]0;0", u"200"},
      {-5, u"[<-100]0;[>100]0;0", u"-5"},
      {0, u"[=0]\"none\";0", u"none"},
      {-3, u"[=0]\"none\";0", u"-3"},
      {-5, u"0;", u""},
      {1, u"0;0;0;0;0", u"1"},
      {1, u"\\;0;0", u";1"},
      {-1, u"\";\"0;0", u"1"},
      {1, u"[Red;x]0", u"1"},
      {-5, u"0;@", u"-5"},
  });
  // Numbered colours need the workbook: [Color10] resolves with one, and [COLOR3] without one sets
  // nothing. Numbers such as 0, 57 and 1234 leave the colour empty, yet the tag is still removed
  // from the text.
  struct ColourCase {
    double value;
    std::u16string_view format;
    bool withWorkbook;
    uint32_t rgb; // 1 for none
    std::u16string_view text;
  } colours[] = {
      {5, u"[Red]0;[Blue]-0", false, 0xFF0000, u"5"}, {-5, u"[Red]0;[Blue]-0", false, 0x0000FF, u"-5"},
      {5, u"[COLOR57]0", true, 1, u"5"},              {5, u"[COLOR0]0", true, 1, u"5"},
      {5, u"[COLOR1234]0", true, 1, u"5"},            {5, u"[COLOR3]0", false, 1, u"5"},
      {5, u"[Color10]0", true, 0x008000, u"5"},       {500, u"[>100][Red]0", false, 1, u"500"},
      {5, u"[yellow]0", false, 0xFFFF00, u"5"},
  };
  test::TFakeWorkbook wb;
  for (const ColourCase& c : colours) {
    // Each row starts from an empty colour, so a colour set by the previous row cannot satisfy or
    // spoil the check.
    TUIColor color = TUIColor::Empty();
    const TRichString text = TVevNumberFormat::FormatValue(TCellValue(c.value), c.format, color,
                                                           c.withWorkbook ? &wb : nullptr, English());
    EXPECT_EQ(U8(text.Value()), U8(c.text)) << U8(c.format);
    // The value 1 can mark "no colour" because no row expects that near-black shade; 0 would be
    // taken for black. The mask in the other branch drops the alpha byte.
    if (c.rgb == 1) EXPECT_TRUE(color.IsEmpty()) << U8(c.format);
    else EXPECT_EQ(color.ToArgb() & 0xFFFFFFu, c.rgb) << U8(c.format);
  }
}

TEST(VevNumberFormatTest, LiteralsEscapesAndTags) {
  // A backslash, star or underscore at the very end has no character to act on and vanishes. An
  // open quote runs to the end of the code. "_)" renders as one space and "*-" as a single dash,
  // because plain text has no column width to fill. The locale in [$€-407] supplies only the
  // symbol here: the separators stay English.
  Check({
      {1234.5, u"[$€-407]#,##0.00", u"€1,234.50"},
      {5, u"[$USD]0", u"USD5"},
      {5, u"[$-409]0", u"5"},
      {5, u"0\\", u"5"},
      {5, u"0*", u"5"},
      {5, u"0_", u"5"},
      {5, u"0\"abc", u"5abc"},
      {5, u"\\a0", u"a5"},
      {5, u"0_)", u"5 "},
      {5, u"*-0", u"-5"},
      {5, u"0 \"USD\"", u"5 USD"},
      {5, u"[$", u"5"},
      {5, u"[", u"5"},
      {5, u"0 [$", u"5 [$"},
      {5, u"0 [$abc", u"5 "},
  });
}

TEST(VevNumberFormatTest, LayoutRecordsFollowTheFinalText) {
  TUIColor color = TUIColor::Empty();
  bool hasDate, hasTime;
  TAdaptativeFormats layout;
  const TRichString r = TVevNumberFormat::FormatValue(TCellValue(1.5), u"???.??", color, nullptr, hasDate, hasTime,
                                                      &layout, English());
  EXPECT_EQ(r.Value(), u"  1.5 ");
  // The text has six characters, with the digits and the point at 2 to 4. The blanks at 0, 1 and 5
  // stand for unused ? places, and each is recorded with "0", the character whose width it should
  // take. The size is asserted first, so the indexing below cannot run past the end.
  ASSERT_EQ(layout.Separators.size(), 3u);
  EXPECT_EQ(layout.Separators[0], (TCharAndPos{0, u"0"}));
  EXPECT_EQ(layout.Separators[1], (TCharAndPos{1, u"0"}));
  EXPECT_EQ(layout.Separators[2], (TCharAndPos{5, u"0"}));

  const TRichString f = TVevNumberFormat::FormatValue(TCellValue(-1234), u"$* #,##0_)", color, nullptr, hasDate,
                                                      hasTime, &layout, English());
  EXPECT_EQ(f.Value(), u"-$ 1,234 ");
  // Positions refer to the finished text, including the minus put in front: "-$ 1,234 " has the
  // fill space at 2 and the space for ")" at 8. The same record object served the previous call,
  // so a count of one also shows that old entries are cleared.
  EXPECT_EQ(layout.FillPos, 2);
  ASSERT_EQ(layout.Separators.size(), 1u);
  EXPECT_EQ(layout.Separators[0], (TCharAndPos{8, u")"}));
}

// Bracketed units count elapsed time instead of clock time: 1.5 days is 36 hours, and 0.5 days is
// 720 minutes. "mm" means minutes after an hour or before seconds, and months elsewhere. Unquoted
// letters count as date codes, so the S and D of a bare USD turn a number code into a date code,
// while the quoted form stays numeric.
TEST(VevNumberFormatTest, DatesAndTimes) {
  const double noon = 45000.5; // 2023-03-15 12:00, a Wednesday
  // Serial 60 is the 29 February 1900 that never existed, so the rows check 59 and 61 on either
  // side of it. Negative dates and serials too large for a date give hash signs. Time is rounded
  // to the millisecond, so 59.9996 seconds carries into the next minute, but shorter forms cut:
  // 59.96 with one decimal shows 59.9.
  Check({
      {1.5, u"[h]:mm:ss", u"36:00:00"},
      {1.9999999999, u"[h]:mm:ss", u"48:00:00"},
      {0.5, u"[mm]:ss", u"720:00"},
      {90.7 / 86400, u"[s]", u"90"},
      {-0.25, u"[hh]", u"-06"},
      {-0.25, u"[h]:mm", u"###################"},
      {5.0 / 24, u"[hh]", u"05"},
      {2.0 / 24, u"[mmm]", u"120"},
      {45000 + 0.5 / 24, u"h:mm AM/PM", u"12:30 AM"},
      {45000 + (13 + 5.0 / 60) / 24, u"hh:mm a/p", u"01:05 P"},
      {45000 + (13 + 5.0 / 60) / 24, u"hh:mm am/pm", u"01:05 PM"},
      {noon, u"mm/dd/yy", u"03/15/23"},
      {noon, u"yyyy-mm-dd", u"2023-03-15"},
      {noon, u"d-mmm-y", u"15-Mar-3"},
      {noon, u"yyy", u"023"},
      {noon, u"dddd mmmm", u"Wednesday March"},
      {noon, u"ddd mmmmm", u"Wed M"},
      {noon, u"mmmmmm", u"March"},
      {45000 + (10 + 7.0 / 60 + 5.0 / 3600) / 24, u"h:mm", u"10:07"},
      {45000 + (10 + 7.0 / 60 + 5.0 / 3600) / 24, u"mm:ss", u"07:05"},
      {45000 + (10 + 7.0 / 60 + 5.0 / 3600) / 24, u"h\"h\" m\"m\"", u"10h 7m"},
      {45000 + (12 * 3600 + 1.5) / 86400, u"ss.0", u"01.5"},
      {45000 + (12 * 3600 + 1.25) / 86400, u"h:mm:ss.000", u"12:00:01.250"},
      {45000 + (12 * 3600 + 1.25) / 86400, u"h:mm:ss.0000", u"12:00:01.250"},
      {45000 + (12 * 3600 + 59.96) / 86400, u"ss.0", u"59.9"},
      {45000 + (12 * 3600 + 59.9996) / 86400, u"h:mm:ss.000", u"12:01:00.000"},
      {noon, u"yyyy-mm-dd [h]", u"2023-03-15 1080012"},
      {noon, u"#,##0 USD", u"#,##0 U015"},
      {noon, u"#,##0 \"USD\"", u"45,001 USD"},
      {-1, u"yyyy-mm-dd", u"###################"},
      {3000000, u"yyyy-mm-dd", u"###################"},
      {59, u"yyyy-mm-dd", u"1900-02-28"},
      {61, u"yyyy-mm-dd", u"1900-03-01"},
      {noon, u"[$-F800]", u"Wednesday, March 15, 2023"},
      
      {1e10, u"[$-F800]", u"###################"},
      {noon, u"[$-407]mmmm dddd", u"März Mittwoch"},
      {noon, u"[$-40C]d mmmm yyyy", u"15 mars 2023"},
  });
  // The system long time: the culture's pattern, whatever space it puts before the designator.
  const std::u16string longTime = Fmt(TCellValue(noon), u"[$-F400]");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(longTime.rfind(u"12:00:00", 0), 0u);
  EXPECT_EQ(longTime.substr(longTime.size() - 2), u"PM");
}

// The time is 13:05. The marker takes its text and letter case from the culture's designators, not
// from the code, and "a/p" takes only the first letter. Designators such as "nachm." or empty ones
// fall back to PM. A marker placed before the hour does not switch it to the twelve-hour clock,
// hence "PM 13".
TEST(VevNumberFormatTest, AmPmLettersFollowTheCultureDesignators) {
  const double t = 45000 + (13 + 5.0 / 60) / 24;
  struct AmPmCase {
    std::u16string_view am, pm, format, expected;
  } cases[] = {
      {u"am", u"pm", u"hh:mm a/p", u"01:05 p"},
      {u"am", u"pm", u"hh:mm AM/PM", u"01:05 pm"},
      {u"AM", u"PM", u"hh:mm am/pm", u"01:05 PM"},
      {u"vorm.", u"nachm.", u"h AM/PM", u"1 PM"},
      {u"", u"", u"h am/pm", u"1 PM"},
      {u"AM", u"PM", u"AM/PM h", u"PM 13"},
  };
  for (const AmPmCase& c : cases) {
    TFormatSettings f = English().FormatSettings();
    f.TimeAMString = c.am;
    f.TimePMString = c.pm;
    const TSarvexFormatSettings s(f, "en_US");
    EXPECT_EQ(U8(TVevNumberFormat::FormatValue(TCellValue(t), c.format, nullptr, s)), U8(c.expected)) << U8(c.format);
  }
}

TEST(VevNumberFormatTest, DateSystemsAndDateTimeValues) {
  test::TFakeWorkbook wb1904;
  wb1904.Dates1904 = true;
  // In the 1904 system negative values are valid. They render as a minus followed by the text of
  // the absolute value, so -1 is shown as the day after 1904-01-01 with a sign.
  Check({{-0.25, u"[h]:mm", u"-6:00"}, {0, u"yyyy-mm-dd", u"1904-01-01"}, {-1, u"yyyy-mm-dd", u"-1904-01-02"}},
        &wb1904);
  const TCellValue before = TCellValue::CreateDateTime(-1.5);
  EXPECT_EQ(Fmt(before, u"yyyy-mm-dd"), u"###################");
  const TCellValue day = TCellValue::CreateDateTime(45000.5);
  EXPECT_EQ(Fmt(day, u"yyyy-mm-dd hh:mm"), u"2023-03-15 12:00");
  EXPECT_EQ(Fmt(day, u"yyyy-mm-dd", &wb1904), u"2023-03-15");
  // Date-time values are numbered in the 1900 system whatever the workbook uses, and are shifted
  // by 1462 days for a 1904 one. 1000 becomes -462, and 462 days after 1904-01-01 is 1905-04-07,
  // shown with a minus.
  EXPECT_EQ(Fmt(TCellValue::CreateDateTime(1000), u"yyyy-mm-dd", &wb1904), u"-1905-04-07");

  EXPECT_TRUE(TVevNumberFormat::HasDateOrTime(u"yyyy-mm-dd", English()));
  EXPECT_TRUE(TVevNumberFormat::HasDateOrTime(u"mm:ss", English()));
  EXPECT_FALSE(TVevNumberFormat::HasDateOrTime(u"h:mm", English()));
  EXPECT_FALSE(TVevNumberFormat::HasDateOrTime(u"#,##0.00", English()));
}

TEST(VevNumberFormatTest, OtherKinds) {
  test::TFakeWorkbook wb;
  // Booleans and errors ignore the number format, and a formula is rendered through its stored
  // result.
  EXPECT_EQ(Fmt(TCellValue(true), u"0.00"), u"TRUE");
  EXPECT_EQ(Fmt(TCellValue(TVevFormulaErrorValue::ErrDiv0), u"0.00"), u"#DIV/0!");
  EXPECT_EQ(Fmt(TCellValue(), u"0.00"), u"");
  EXPECT_EQ(Fmt(TCellValue(TFormula::Create(u"=1/3", TSingleFormulaValue(1.0 / 3))), u"0.00"), u"0.33");
  // Text uses the fourth section, or a lone section that contains @. A code without either leaves
  // the text as it is, while an empty fourth section hides it.
  EXPECT_EQ(Fmt(TCellValue(u"abc"), u"0;0;0;\"[\"@\"]\""), u"[abc]");
  EXPECT_EQ(Fmt(TCellValue(u"abc"), u"0.00"), u"abc");
  EXPECT_EQ(Fmt(TCellValue(u"abc"), u"0;0;0;"), u"");
  EXPECT_EQ(Fmt(TCellValue(u"abc"), u"\"<\"@\">\""), u"<abc>");
  EXPECT_EQ(Fmt(TCellValue(u"abc"), u"0;0;0;x@"), u"abc");
  EXPECT_EQ(Fmt(TCellValue(u"a"), u"0;0;0;@_)*-"), u"a -");

  TVevFont bold = TVevFont::Create();
  bold.Style = TVevFontStyles::Bold;
  // The run makes the text bold from its second character on. A section that is just @ passes the
  // rich text through with its runs; any added literal reduces it to plain text.
  const TCellValue rich(TRichString(u"ab", std::vector<TRTFRun>{{1, bold}}));
  TUIColor color = TUIColor::Empty();
  EXPECT_EQ(TVevNumberFormat::FormatValue(rich, u"0;0;0;@", color, nullptr, English()).Get_RTFRunCount(), 1);
  const TRichString plain = TVevNumberFormat::FormatValue(rich, u"0;0;0;\"[\"@\"]\"", color, nullptr, English());
  EXPECT_EQ(plain.Value(), u"[ab]");
  EXPECT_EQ(plain.Get_RTFRunCount(), 0);

  // Text takes the colour of a first section that is a colour tag alone or with General.
  color = TUIColor::Empty();
  TVevNumberFormat::FormatValue(TCellValue(u"x"), u"[Red]General", color, nullptr, English());
  EXPECT_EQ(color.ToArgb() & 0xFFFFFFu, 0xFF0000u);
  color = TUIColor::Empty();
  TVevNumberFormat::FormatValue(TCellValue(u"x"), u"[Red]0", color, nullptr, English());
  EXPECT_TRUE(color.IsEmpty());
}

TEST(VevNumberFormatTest, InfiniteNumbersRenderAsNumError) {
  Check({{INFINITY, u"0.00", u"#NUM!"}, {NAN, u"0", u"#NUM!"}, {-INFINITY, u"", u"#NUM!"}});
}

TEST(VevNumberFormatTest, SeparatorsComeFromTheSettings) {
  const auto german = TSarvexFormatSettings::CreateCurrent("de_DE");
  EXPECT_EQ(TVevNumberFormat::FormatValue(TCellValue(-1234567.891), u"#,##0.00", nullptr, *german), u"-1.234.567,89");
  EXPECT_EQ(TVevNumberFormat::FormatValue(TCellValue(1.0 / 3), u"", nullptr, *german), u"0,3333333333");
  // The slash in a date code stands for the culture's date separator, which is a dot here.
  EXPECT_EQ(TVevNumberFormat::FormatValue(TCellValue(45000.5), u"dd/mm/yyyy", nullptr, *german), u"15.03.2023");
  TFormatSettings noThousands = English().FormatSettings();
  // A zero separator means there is none: the grouping is skipped and no null character gets into
  // the text.
  noThousands.ThousandSeparator = 0;
  const TSarvexFormatSettings custom(noThousands, "en_US");
  EXPECT_EQ(TVevNumberFormat::FormatValue(TCellValue(1234567.0), u"#,##0", nullptr, custom), u"1234567");
}

TEST(VevNumberFormatTest, SectionSplitting) {
  // Slot 3 belongs to text. A final section with @ moves there wherever it stood, and the count
  // becomes 4 even if slots between are empty, as with "0;@". Such a section remains usable for
  // numbers, while an ordinary fourth section does not. An @ inside quotes counts too.
  struct SplitCase {
    std::u16string_view format;
    int32_t count;
    std::array<std::u16string_view, 4> texts;
    std::array<bool, 4> usable;
  } cases[] = {
      {u"0;0;0;0;0", 4, {u"0", u"0", u"0", u"0"}, {true, true, true, false}},
      {u"0;", 2, {u"0", u"", u"", u""}, {true, true, false, false}},
      {u"@", 4, {u"", u"", u"", u"@"}, {false, false, false, true}},
      {u"0;@", 4, {u"0", u"", u"", u"@"}, {true, false, false, true}},
      {u"0\"a@b\"", 4, {u"", u"", u"", u"0\"a@b\""}, {false, false, false, true}},
      {u"[;]0;\\;0", 2, {u"[;]0", u"\\;0", u"", u""}, {true, true, false, false}},
  };
  for (const SplitCase& c : cases) {
    const TFormatSections s{std::u16string(c.format)};
    EXPECT_EQ(s.SectionCount, c.count) << U8(c.format);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(U8(s.Sections[i].Text), U8(c.texts[i])) << U8(c.format) << " slot " << i;
      EXPECT_EQ(s.UsableForNumbers[i], c.usable[i]) << U8(c.format) << " slot " << i;
    }
  }
  EXPECT_FALSE(TFormatSections(u"0;0;0;@").ConvertRichToString());
  EXPECT_TRUE(TFormatSections(u"0;0;0;\"x\"@").ConvertRichToString());
}

TEST(VevNumberFormatTest, RegionalDateStrings) {
  // System patterns are turned into format codes: letters become lower case, and separators other
  // than the slash get a backslash. The time part keeps only hours and minutes, so seconds and the
  // designator are dropped. Empty patterns fall back to mm/dd/yyyy and hhmm.
  struct RegionalCase {
    std::u16string_view shortDate, longTime, date, dateTime;
  } cases[] = {
      {u"dd.MM.yyyy", u"HH:mm:ss", u"dd\\.mm\\.yyyy", u"dd\\.mm\\.yyyy hh:mm"},
      {u"M/d/yyyy", u"h:mm:ss tt", u"m/d/yyyy", u"m/d/yyyy h:mm"},
      {u"yyyy-MM-dd", u"HHmm", u"yyyy\\-mm\\-dd", u"yyyy\\-mm\\-dd hhmm"},
      {u"", u"", u"mm/dd/yyyy", u"mm/dd/yyyy hhmm"},
  };
  for (const RegionalCase& c : cases) {
    TFormatSettings f = English().FormatSettings();
    f.ShortDateFormat = c.shortDate;
    f.LongTimeFormat = c.longTime;
    const TSarvexFormatSettings s(f, "en_US");
    EXPECT_EQ(U8(TVevNumberFormat::Get_RegionalDateString(s)), U8(c.date));
    EXPECT_EQ(U8(TVevNumberFormat::Get_RegionalDateTimeString(s)), U8(c.dateTime));
  }
}

TEST(VevNumberFormatTest, HiddenZeroValues) {
  struct HidingWorkbook : test::TFakeWorkbook {
    bool Get_HideZeroValues() override { return true; }
  } wb;
  EXPECT_EQ(Fmt(TCellValue(0.0), u"0.00", &wb), u"");
  // The hiding applies to a formula's result as well as to a plain zero.
  EXPECT_EQ(Fmt(TCellValue(TFormula::Create(u"=0", TSingleFormulaValue(0.0))), u"0.00", &wb), u"");
  EXPECT_EQ(Fmt(TCellValue(1.0), u"0.00", &wb), u"1.00");
}

} // namespace
} // namespace sarvex

namespace sarvex {
namespace {

// Malformed and hostile format codes render something without failing, for every kind of value.
TEST(VevNumberFormatTest, AnyFormatRendersWithoutFailing) {
  test::TFakeWorkbook wb;
  // Many of these codes end inside a tag, a quote or an escape, or carry numbers and repeats too
  // large for ordinary integers. The last three hold surrogates, two of them unpaired, so a reader
  // that expects a pair would step past the end.
  const std::u16string_view fixed[] = {
      u"[",        u"\"",           u"\\",         u"*",           u"_",          u"[$-",        u"[$-zzzz]0",
      u"0.0E",     u"E+",           u"#/#/#",      u"[h",          u"[hh]]",      u"0;;;;",      u"@@@",
      u"?/0",      u"0/0",          u"# 0/",       u"[<>]0",       u"[>=abc]0",   u"[$-ffffffff]yyyy",
      u"[COLOR",   u"[Red",         u"yyyy\\",     u"mmmmmmmmmm",  u"[$-F800",    u"ss.00000",   u". 0",
      u"0E+",      u"#,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,0", u"[hhhhhhhhhhhhhhhhhhhh]", u"?/999999999999999999999",
      u"# ?/123456789012345678", u"0%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%",
      u"\xD800",   u"0\\\xD83D",   u"[$\xD83D\xDE00-409]0",
  };
  // The set covers magnitudes far outside the date range and the 32-bit integers, a value that
  // rounds to zero, and date-time values below and above the valid days.
  const TCellValue values[] = {TCellValue(0.0),  TCellValue(-1.5),  TCellValue(1e300), TCellValue(-1e-300),
                               TCellValue(5e9),  TCellValue(u"t"),  TCellValue(true),
                               TCellValue::CreateDateTime(-5), TCellValue::CreateDateTime(1e9)};
  for (std::u16string_view f : fixed)
    for (const TCellValue& v : values) {
      EXPECT_NO_THROW(TVevNumberFormat::FormatValue(v, f, &wb, English())) << U8(f);
      EXPECT_NO_THROW(TVevNumberFormat::FormatValue(v, f, nullptr, English())) << U8(f);
    }
  // A code far longer than any spreadsheet writes still renders, and twice the same way.
  const std::u16string huge = std::u16string(5000, u'0') + u".00";
  for (int i = 0; i < 2; ++i) {
    const std::u16string text = TVevNumberFormat::FormatValue(TCellValue(1.5), huge, nullptr, English());
    // 5000 whole places, the point and two decimals make 5003 characters, and the last five hold
    // the end of the whole part: 01.50.
    EXPECT_EQ(text.size(), 5003u);
    EXPECT_EQ(text.substr(4998), u"01.50");
  }
  // Random codes over the characters that mean something in a format.
  const std::u16string_view alphabet = u"0#?.,;%E+-/\\\"*_[]$@HhMmSsDdYyAaPp:GgeneralRdC1234 <>=";
  uint64_t seed = 12345;
  // This is a linear congruential generator modulo 2^64. Its low bits repeat with short periods,
  // so only the top 31 are used. The order of the calls below decides which codes appear.
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
  };
  for (int i = 0; i < 20000; ++i) {
    std::u16string f;
    const uint32_t len = next() % 24;
    for (uint32_t k = 0; k < len; ++k) f += alphabet[next() % alphabet.size()];
    const TCellValue& v = values[next() % (sizeof(values) / sizeof(values[0]))];
    EXPECT_NO_THROW(TVevNumberFormat::FormatValue(v, f, &wb, English())) << U8(f);
  }
}

} // namespace
} // namespace sarvex

namespace sarvex {
namespace {

TEST(VevNumberFormatTest, LayoutRecordOperations) {
  TAdaptativeFormats a;
  // The extra index picks one character of a longer string, so this records ")" at position 4.
  // Entries stay sorted by position although 2 is added after 4.
  a.AddSeparator(u"x)", 1, 4);
  a.AddSeparator(u"0", 2);
  a.AddSeparator(u"(", 4); // same position: new characters
  a.FillPos = 3;
  ASSERT_EQ(a.Separators.size(), 2u);
  EXPECT_EQ(a.Separators[0], (TCharAndPos{2, u"0"}));
  EXPECT_EQ(a.Separators[1], (TCharAndPos{4, u"("}));
  // Records at or after the insertion point move by the inserted length: fill 3 goes to 5 and the
  // separator at 4 goes to 6, while the one at 2 stays.
  a.InsertedPosition(3, 2);
  EXPECT_EQ(a.FillPos, 5);
  EXPECT_EQ(a.Separators[1].Pos, 6);
  // Removing position 2 deletes the separator standing there and moves later records back by one.
  // Removing the fill's own position resets it to -1, the mark for no fill.
  a.RemovedPosition(2, 1);
  EXPECT_EQ(a.FillPos, 4);
  ASSERT_EQ(a.Separators.size(), 1u);
  EXPECT_EQ(a.Separators[0].Pos, 5);
  a.RemovedPosition(4, 1);
  EXPECT_EQ(a.FillPos, -1);
  TAdaptativeFormats b;
  b.FillPos = 1;
  b.AddSeparator(u"\xD83D\xDE00", 0);
  // Mixing appends another section's records shifted by where its text begins, here 10. The
  // surrogate pair must stay together as one separator.
  a.Mix(b, 10);
  EXPECT_EQ(a.FillPos, 11);
  EXPECT_EQ(a.Separators.back(), (TCharAndPos{10, u"\xD83D\xDE00"}));
  TAdaptativeFormats c;
  c.AddSeparator(u"ab", 5, 0); // beyond the section: nothing
  EXPECT_TRUE(c.Separators.empty());
}

TEST(VevNumberFormatTest, ContinuedFractions) {
  // The result is the last convergent of the continued fraction whose denominator fits. For
  // 3.14159 the convergents are 3, 22/7 and 333/106, so a limit of 99 gives 22/7. For 0.06 they
  // are 0/1 and then 1/16, which is above 9, so the answer is 0/1 although 1/9 would be slightly
  // nearer.
  struct FractionCase {
    bool withInteger;
    double maxDen, value, quot, num, den;
  } cases[] = {
      {false, 9, 0.5, 0, 1, 2},     {false, 9, 0.333, 0, 1, 3},  {true, 99, 3.14159, 3, 1, 7},
      {false, 99, 3.14159, 0, 22, 7}, {false, 9, 0, 0, 0, 1},     {false, 9, 0.06, 0, 0, 1},
      {true, 9, 2.75, 2, 3, 4},     {false, 999, 0.1234, 0, 106, 859},
  };
  for (const FractionCase& c : cases) {
    double q, n, d;
    MathUtils::CalcFraction(c.withInteger, c.maxDen, c.value, q, n, d);
    EXPECT_EQ(q, c.quot) << c.value;
    EXPECT_EQ(n, c.num) << c.value;
    EXPECT_EQ(d, c.den) << c.value;
  }
  TFraction f(u"# ?\?/???", 0);
  // The positions index the format string and are fed from left to right, as a parser would meet
  // them. The gap after position 0 turns that placeholder into the whole part, and the
  // placeholders at 2 and 3 become the numerator. Three denominator places allow up to 999.
  f.AddToNum(0);
  f.AddToNum(2);
  f.AddToNum(3);
  f.DoDiv(4);
  f.AddToDen(5);
  f.AddToDen(6);
  f.AddToDen(7);
  EXPECT_TRUE(f.HasQuot);
  EXPECT_EQ(f.MaxDen(), 999);
  EXPECT_EQ(f.FormatQuot(), u"# ");
  EXPECT_EQ(f.FormatNum(), u"??");
  EXPECT_EQ(f.FormatDen(), u"???");
  EXPECT_EQ(f.FormatLast(), u"");
}

} // namespace
} // namespace sarvex

namespace sarvex {
namespace {

// Fixed text of |v| with `decimals` decimals, rounded half away from zero on the first 18
// significant digits of the double's expansion, at most 15 of them kept.
std::string ReferenceFixed(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  std::string digits;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exp = std::atoi(p + 1);
  // There are exp + 1 whole digits to keep, plus the decimals. For 0.5 with none, exp is -1 and
  // nothing is kept, but the first digit still decides the rounding and gives 1. A negative count
  // means the value lies below half a unit and stays zero.
  const int keep = std::min(exp + 1 + decimals, 15);
  std::string kept = keep > 0 ? digits.substr(0, static_cast<size_t>(keep)) : "";
  int e = exp;
  if (keep >= 0 && digits[static_cast<size_t>(keep)] >= '5') {
    int i = keep - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    // The carry has run through every kept digit: 9.99 with one decimal keeps 99, which becomes 00
    // and then 100, with the leading digit one place higher, so the text is 10.0.
    if (i < 0) {
      kept.insert(kept.begin(), '1');
      ++e;
    } else {
      ++kept[static_cast<size_t>(i)];
    }
  }
  // Place the kept digits: kept[0] stands at 10^e.
  std::string intPart, frac;
  // Starting no lower than the units place gives values below one their leading zero. Places
  // outside the kept digits are filled with zeros.
  for (int place = std::max(e, 0); place >= -decimals; --place) {
    const int idx = e - place;
    const char c = idx >= 0 && idx < static_cast<int>(kept.size()) ? kept[static_cast<size_t>(idx)] : '0';
    (place >= 0 ? intPart : frac) += c;
  }
  while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
  return decimals > 0 ? intPart + "." + frac : intPart;
}

TEST(VevNumberFormatTest, RoundingMatchesTheDecimalExpansion) {
  // The index into this table is also the number of decimals passed to the reference.
  const char16_t* formats[] = {u"0", u"0.0", u"0.00", u"0.000", u"0.0000"};
  uint64_t seed = 99;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, which a double holds exactly. Dividing by 2^53 below therefore
    // gives a fraction from 0 up to but not including 1.
    return seed >> 11;
  };
  for (int i = 0; i < 100000; ++i) {
    const int decimals = static_cast<int>(next() % 5);
    double v;
    switch (i % 4) {
    case 0: v = static_cast<double>(next() % 2000000) / 1000.0; break;       // thousandths: many halves
    case 1: v = static_cast<double>(next() % 100000) / 8.0; break;           // exact binary halves
    case 2: v = static_cast<double>(next()) / 9007199254740992.0 * 1e6; break; // any digits
    default: v = std::ldexp(static_cast<double>(next() % 1000000), -static_cast<int>(next() % 30)); break;
    }
    const std::u16string ours = TVevNumberFormat::FormatValue(TCellValue(v), formats[decimals], nullptr, English());
    // The generated values are never negative, which matters because the reference writes no sign.
    // The assertion stops at the first mismatch instead of flooding the output.
    ASSERT_EQ(U8(ours), ReferenceFixed(v, decimals)) << std::setprecision(17) << v << " with " << decimals;
  }
}

// Texts rendered with layout records take the general digit placement; without them a faster
// one. Both must give the same text for every kind of placeholder, grouping and scaling.
TEST(VevNumberFormatTest, TextIsTheSameWithAndWithoutLayout) {
  const char16_t* formats[] = {u"#,##0.00", u"0.00%", u"#,##0", u"000.0#", u"#.##", u"??0.0?", u"#,##0,",
                               u"0.0,,", u"$#,##0.00_);($#,##0.00)", u"\"x\"#,##0.00\"y\"", u".00", u"#",
                               u"0000", u"#,###", u"0.00E+00", u"##0.0E+0", u"# ?/?", u"General"};
  const double fixed[] = {0, 0.5, 0.004, 1, 999.995, 1000, 123456789.123, -0.01, -1234.5, 1e15, 1e20, 0.1 + 0.2};
  uint64_t seed = 7;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 11;
  };
  std::vector<double> values(std::begin(fixed), std::end(fixed));
  // These are whole hundredths from -100000.00 to 99999.99, so both signs and the grouping limits
  // come up often.
  for (int i = 0; i < 300; ++i) values.push_back((static_cast<double>(next() % 20000000) - 10000000) / 100.0);
  for (const char16_t* format : formats)
    for (const double v : values) {
      TUIColor color = TUIColor::Empty();
      bool hasDate, hasTime;
      TAdaptativeFormats layout;
      const TRichString withLayout =
          TVevNumberFormat::FormatValue(TCellValue(v), format, color, nullptr, hasDate, hasTime, &layout, English());
      ASSERT_EQ(U8(withLayout.Value()), U8(Fmt(TCellValue(v), format))) << std::setprecision(17) << v << " with "
                                                                          << U8(format);
    }
}

} // namespace
} // namespace sarvex
