/*
 * Checks the parser that turns text into a TDateTime, both by guessing the layout from locale
 * settings and by matching explicit patterns. Expected values are built by a small encoder helper,
 * and most checks run through tables of text, expected outcome and value. Current-date cases pass
 * in their own clock value, so they do not depend on the day of the run. Other tests pin what is
 * left in the output after a failure and which messages the throwing variant raises. A last test
 * feeds seeded random text and patterns and checks only that results stay in range.
 */
#include "sarvex/core/DateTimeParser.h"

#include "runtime/DateUtils.h"
#include "sarvex/core/SarvexException.h"

#include <gtest/gtest.h>

#include <random>

using namespace sarvex;
namespace rt = morvaine::runtime;

namespace {

// Day zero is 30 December 1899, so noon on the 29th is -1 - 0.5 = -1.5; adding the time instead
// would give -0.5, which is another moment. The checks use EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(rt::TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(rt::TryEncodeTime(h, mi, s, ms, time));
  return date >= 0 ? date + time : date - time; // before 1900 the time counts away from zero
}

// The settings are created on the first call and held by a static, so the returned reference stays
// valid for the rest of the run.
const TSarvexFormatSettings& English() {
  static const auto s = TSarvexFormatSettings::CreateCurrent("en_US");
  return *s;
}

const TSarvexFormatSettings& German() {
  static const auto s = TSarvexFormatSettings::CreateCurrent("de_DE");
  return *s;
}

// With this flag a text that has only a time lands on day zero instead of today. It does not stop
// a missing year from being taken from the clock, as the "March 15" case shows.
constexpr uint32_t NoDate = TDateTimeStyles::NoCurrentDateDefault;
// One millisecond as a fraction of a day. Comparing within half of it absorbs floating-point noise
// but still tells neighbouring milliseconds apart.
constexpr double Ms = 1.0 / 86400000.0;

struct FreeCase {
  const char16_t* text;
  bool ok;
  TDateTime expected;
};

// The loop must take each case by reference, because its position in the trace comes from
// subtracting the list's start from its address. The parsed value is compared only for texts
// expected to succeed, so the zeros in failing rows are placeholders.
void CheckFree(const TSarvexFormatSettings& settings, std::initializer_list<FreeCase> cases) {
  for (const FreeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "text #" << (&c - cases.begin()));
    TDateTime v = 0;
    EXPECT_EQ(TDateTimeParser::TryParse(c.text, settings, NoDate, v), c.ok);
    if (c.ok) {
      EXPECT_NEAR(v, c.expected, Ms / 2);
    }
  }
}

} // namespace

TEST(DateTimeParser, FreeParsingWithEnglishAndInvariantSettings) {
  // The invariant short date pattern (MM/dd/yyyy) orders month, day and year as English does.
  for (const TSarvexFormatSettings* settings : {&English(), &TSarvexFormatSettings::Invariant()}) {
    SCOPED_TRACE(settings->LocaleName());
    // Two-digit years split between 29 and 30: 29 becomes 2029 and 30 becomes 1930. A zone such as
    // Z, GMT or +05:00 is accepted but does not shift the result, so 10:30 +05:00 stays 10:30. A
    // weekday name must agree with the date, and leftover characters after a complete date make
    // the text fail.
    CheckFree(*settings, {
                             {u"3/15/2020", true, At(2020, 3, 15)},
                             {u"March 15, 2020", true, At(2020, 3, 15)},
                             {u"Sunday, March 15, 2020", true, At(2020, 3, 15)},
                             {u"Monday, March 15, 2020", false, 0}, // wrong weekday
                             {u"15 March 2020 10:30 PM", true, At(2020, 3, 15, 22, 30)},
                             {u"Mar 15 2020 12:00 AM", true, At(2020, 3, 15)},
                             {u"10 PM", true, At(1899, 12, 30, 22)},
                             {u"12:30 PM", true, At(1899, 12, 30, 12, 30)},
                             {u"10:30", true, At(1899, 12, 30, 10, 30)},
                             {u"25:30", false, 0},
                             {u"2020-03-15T10:30:15.25", true, At(2020, 3, 15, 10, 30, 15, 250)},
                             {u"2020-03-15 10:30:15Z", true, At(2020, 3, 15, 10, 30, 15)},
                             {u"3/15/29", true, At(2029, 3, 15)},
                             {u"3/15/30", true, At(1930, 3, 15)},
                             {u"10:30 +05:00", true, At(1899, 12, 30, 10, 30)},
                             {u"2/30/2020", false, 0},
                             {u"2/29/2020", true, At(2020, 2, 29)},
                             {u"3/15/2020x", false, 0},
                             {u"hello", false, 0},
                             {u"10:30 3/15/2020", true, At(2020, 3, 15, 10, 30)},
                             {u"Sun, 15 Mar 2020 10:30:05 GMT", true, At(2020, 3, 15, 10, 30, 5)},
                             {u"2020-03-15", true, At(2020, 3, 15)},
                             {u"15 Mar-033", true, At(33, 3, 15)}, // three digits are a year, not a century
                         });
  }
}

TEST(DateTimeParser, FreeParsingWithGermanSettings) {
  // The slash is accepted although the German separator is a dot, so free parsing is lenient about
  // separators. The order of day and month still comes from the locale.
  CheckFree(German(), {
                          {u"15.03.2020", true, At(2020, 3, 15)},
                          {u"15. M\u00E4rz 2020", true, At(2020, 3, 15)},
                          {u"15 March 2020", true, At(2020, 3, 15)}, // English names are always known
                          {u"15/3/2020 14:05", true, At(2020, 3, 15, 14, 5)},
                          {u"3/15/2020", false, 0}, // day first: there is no month 15
                          {u"14:05:09", true, At(1899, 12, 30, 14, 5, 9)},
                      });
}

TEST(DateTimeParser, DigitsOfOtherScriptsKeepTheirValues) {
  TDateTime v = 0;
  // The text is 3/15/2020 in Arabic-Indic digits: U+0663 is 3, and U+0661 U+0665 is 15.
  ASSERT_TRUE(TDateTimeParser::TryParse(u"\u0663/\u0661\u0665/\u0662\u0660\u0662\u0660", English(), NoDate, v));
  EXPECT_EQ(v, At(2020, 3, 15));
}

TEST(DateTimeParser, MissingDatePartsComeFromTheClock) {
  const TDateTime today = At(2021, 6, 1);
  TDateTime v = 0;
  // The clock value is 18:00 on 1 June 2021. Only its date may be used: the result is 10:30 that
  // day, with no trace of the 0.75.
  ASSERT_TRUE(TDateTimeParser::TryParse(u"10:30", English(), 0, v, today + 0.75));
  EXPECT_NEAR(v, At(2021, 6, 1, 10, 30), Ms);
  ASSERT_TRUE(TDateTimeParser::TryParse(u"March 15", English(), NoDate, v, today));
  EXPECT_EQ(v, At(2021, 3, 15));
}

// The value left behind depends on the cause: an empty text gives MinDateTimeValue, while
// unrecognised text under usable settings gives 1 January 1910.
TEST(DateTimeParser, FailuresAndTheirValues) {
  TDateTime v = 0;
  EXPECT_FALSE(TDateTimeParser::TryParse(u"", English(), NoDate, v));
  EXPECT_EQ(v, MinDateTimeValue);
  EXPECT_FALSE(TDateTimeParser::TryParse(u"nonsense", English(), NoDate, v));
  EXPECT_EQ(v, At(1910, 1, 1));

  try {
    TDateTimeParser::Parse(u"", English(), NoDate);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"String was not recognized as a valid DateTime.");
  }
  EXPECT_EQ(TDateTimeParser::Parse(u"3/15/2020", English(), NoDate), At(2020, 3, 15));

  // A short date pattern without a day cannot order day and month.
  TFormatSettings f = English().FormatSettings();
  f.ShortDateFormat = u"yyyy/MM";
  const TSarvexFormatSettings noDay(f, "en_US");
  // Here junk text leaves MinDateTimeValue, not the 1910 value seen above, because the unusable
  // date order decides the outcome. The throwing variant names the offending pattern in its
  // message.
  EXPECT_FALSE(TDateTimeParser::TryParse(u"junk", noDay, NoDate, v));
  EXPECT_EQ(v, MinDateTimeValue);
  try {
    TDateTimeParser::Parse(u"junk", noDay, NoDate);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Order of month and date is not defined by yyyy/MM");
  }

  // Hostile input ends in a plain failure.
  const std::u16string huge = std::u16string(100000, u' ') + u"3/15/2020" + std::u16string(50000, u'9');
  // The nines join the year into one run of more than 50000 digits, which has to be rejected
  // without overflowing a number.
  EXPECT_FALSE(TDateTimeParser::TryParse(huge, English(), NoDate, v));
}

TEST(DateTimeParser, ExactParsing) {
  struct Case {
    const char16_t* text;
    // One matching pattern is enough, and a blank pattern between others does not end the search.
    std::vector<std::u16string> patterns;
    uint32_t styles;
    bool ok;
    TDateTime expected;
  };
  const TSarvexFormatSettings& inv = TSarvexFormatSettings::Invariant();
  // MM needs two digits where M takes one, and FFF accepts a missing or shorter fraction where ff
  // needs exactly two digits. Parts the pattern lacks default to the first month and day. A
  // fraction of .9999 rounds to 1000 ms and carries, while .9994 stays at 999 ms; on the last day
  // of 9999 the carry has no day to go to, so the parse fails.
  const Case cases[] = {
      {u"2020-03-15", {u"yyyy-MM-dd"}, NoDate, true, At(2020, 3, 15)},
      {u"2020-3-15", {u"yyyy-MM-dd"}, NoDate, false, 0},
      {u"2020-3-15", {u"yyyy-MM-dd", u"  ", u"yyyy-M-d"}, NoDate, true, At(2020, 3, 15)},
      {u"15/03/2020 14:05:09", {u"dd/MM/yyyy HH:mm:ss"}, NoDate, true, At(2020, 3, 15, 14, 5, 9)},
      {u"15-03-2020", {u"dd/MM/yyyy"}, NoDate, false, 0}, // exact: only the settings' date separator
      {u"Mar 2020", {u"MMM yyyy"}, NoDate, true, At(2020, 3, 1)},
      {u"March 2020", {u"MMM yyyy"}, NoDate, false, 0},
      {u"March 2020", {u"MMMM yyyy"}, NoDate, true, At(2020, 3, 1)},
      {u"10:30 PM", {u"hh:mm tt"}, NoDate, true, At(1899, 12, 30, 22, 30)},
      {u"12:30 AM", {u"h:mm tt"}, NoDate, true, At(1899, 12, 30, 0, 30)},
      {u"10:30 P", {u"h:mm t"}, NoDate, true, At(1899, 12, 30, 22, 30)},
      {u"10:30 PM", {u"HH:mm tt"}, NoDate, false, 0}, // 24-hour field below 12 with PM
      {u"10:30:15", {u"HH:mm:ss.FFF"}, NoDate, true, At(1899, 12, 30, 10, 30, 15)},
      {u"10:30:15.5", {u"HH:mm:ss.FFF"}, NoDate, true, At(1899, 12, 30, 10, 30, 15, 500)},
      {u"10:30:15.5", {u"HH:mm:ss.ff"}, NoDate, false, 0},
      {u"10:30Z", {u"HH:mmK"}, NoDate, true, At(1899, 12, 30, 10, 30)},
      {u"10:30+05:00", {u"HH:mmK"}, NoDate, true, At(1899, 12, 30, 10, 30)},
      {u"10:30+05", {u"HH:mmzzz"}, NoDate, false, 0}, // exact zone needs its minutes
      {u"10:30-0530", {u"HH:mmzzz"}, NoDate, true, At(1899, 12, 30, 10, 30)},
      {u"20", {u"yyyy"}, NoDate, false, 0},
      {u"29", {u"yy"}, NoDate, true, At(2029, 1, 1)},
      {u"  2020", {u"yyyy"}, NoDate, false, 0},
      {u"  2020", {u"yyyy"}, TDateTimeStyles::AllowLeadingWhite | NoDate, true, At(2020, 1, 1)},
      {u"2020  03", {u"yyyy MM"}, NoDate, false, 0},
      {u"2020  03", {u"yyyy MM"}, TDateTimeStyles::AllowInnerWhite | NoDate, true, At(2020, 3, 1)},
      {u"Sun 15 Mar 2020", {u"ddd dd MMM yyyy"}, NoDate, true, At(2020, 3, 15)},
      {u"Mon 15 Mar 2020", {u"ddd dd MMM yyyy"}, NoDate, false, 0},
      {u"2020'03", {u"yyyy\\'MM"}, NoDate, true, At(2020, 3, 1)},
      {u"T2020", {u"'T'yyyy"}, NoDate, true, At(2020, 1, 1)},
      // fractions rounding up to a whole second carry into the next day, before 1900 too
      {u"2020-03-15 23:59:59.9999", {u"yyyy-MM-dd HH:mm:ss.ffff"}, NoDate, true, At(2020, 3, 16)},
      {u"1850-06-30 23:59:59.9999", {u"yyyy-MM-dd HH:mm:ss.ffff"}, NoDate, true, At(1850, 7, 1)},
      {u"1850-06-30 23:59:59.9994", {u"yyyy-MM-dd HH:mm:ss.ffff"}, NoDate, true, At(1850, 6, 30, 23, 59, 59, 999)},
      {u"9999-12-31 23:59:59.9999", {u"yyyy-MM-dd HH:mm:ss.ffff"}, NoDate, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    TDateTime v = 0;
    EXPECT_EQ(TDateTimeParser::TryParseExact(c.text, c.patterns, inv, c.styles, v), c.ok);
    // A failed exact parse must leave MinDateTimeValue, so the expected field of failing rows is
    // not read.
    EXPECT_NEAR(v, c.ok ? c.expected : MinDateTimeValue, Ms / 2);
  }
  TDateTime v = 0;
  // The slash in a pattern stands for the settings' date separator, which is a dot in German.
  EXPECT_TRUE(TDateTimeParser::TryParseExact(u"15.03.2020", {u"dd/MM/yyyy"}, German(), NoDate, v));
  EXPECT_EQ(v, At(2020, 3, 15));
}

TEST(DateTimeParser, RandomTextAndPatternsNeverBreakTheParser) {
  // The output of mt19937 for a given seed is fixed by the C++ standard, and the values are
  // reduced with a plain remainder, so a failing case comes back on the next run.
  std::mt19937 rng(20261212);
  // The characters are those of real dates, such as digits, separators, AM/PM, zone and month
  // letters, so that random strings get past the first checks more often. Quotes and backslashes
  // produce unfinished literals in the patterns.
  const std::u16string textAlphabet = u"0123456789/:.-,+ APMZGTadeilmnorstuy\u5E74\u6708\u00E4'\"\\";
  const std::u16string patternAlphabet = u"dMyhHmsfFtzKZG/:.-,'\"\\% T";
  // The length runs from 0 to most inclusive, so empty texts and patterns occur too.
  auto randomText = [&](const std::u16string& alphabet, size_t most) {
    std::u16string s(rng() % (most + 1), u' ');
    for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::u16string text = randomText(textAlphabet, 24);
    const std::vector<std::u16string> patterns = {randomText(patternAlphabet, 12), randomText(patternAlphabet, 12)};
    // Takes any combination of the five lowest style bits.
    const uint32_t styles = rng() % 32;
    TDateTime v = 0;
    for (const TSarvexFormatSettings* settings : {&English(), &German()}) {
      if (TDateTimeParser::TryParse(text, *settings, styles, v)) {
        // Day -693593 is 1 January 0001, and times before 1900 count away from zero, so the last
        // instant of that day comes close to -693594 without reaching it. That is why the bound is
        // strict.
        EXPECT_GT(v, -693594.0); // 1 January 0001: three- and four-digit years reach below 100
        EXPECT_LT(v, 2958466.0); // 1 January 10000
      }
      if (TDateTimeParser::TryParseExact(text, patterns, *settings, styles, v)) {
        EXPECT_GT(v, -693594.0);
      } else {
        EXPECT_EQ(v, MinDateTimeValue);
      }
    }
  }
}
