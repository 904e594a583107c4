/*
 * Checks the import's date recogniser: single texts turned into dates, the order of day, month and
 * year it settles on, month names, dates found inside longer texts, and very long input. Most
 * tests build a helper whose clock stands still in June 2026, because missing and two-digit years
 * are resolved against the current year. The helper keeps state between conversions: a preferred
 * order, an order confirmed by the data, a default year and a current year. The tests therefore
 * either start from a fresh helper or change that state step by step, in which case the order of
 * their statements matters.
 */
#include "import/DateHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include "runtime/Unicode.h"

using namespace morvaine;

namespace {

// An impossible date among the expected values fails the test here instead of being compared
// quietly.
runtime::TDateTime at(int y, int m, int d) {
  runtime::TDateTime v = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, v));
  return v;
}

// A recogniser in 2026 with United States conventions.
TDateHelper helper2026(runtime::TFormatSettings regional = runtime::TFormatSettings::Invariant()) {
  // The clock returns a day with a fraction, 0.25 being six in the morning, so the helper must
  // take the year from a value that is not a whole day.
  return TDateHelper(std::move(regional), [] { return at(2026, 6, 15) + 0.25; });
}

// Converted dates carry a fixed time of day: 780 of 1440 minutes is 13:00. The tests compare
// doubles for equality, so a change of that time in the helper has to be repeated here.
TDate noon13(int y, int m, int d) { return at(y, m, d) + 780.0 / 1440.0; }

std::string u8(const std::u16string& s) { return runtime::Utf16ToUtf8(s); }

// One text with the conditions it is converted under and the result expected of it.
struct DateCase {
  const char16_t* text;
  const char16_t* order; // tried first
  // 0 falls back on the helper's default year, -1 refuses a text that has no year, and a positive
  // value supplies the missing year: "15 MAR" gives 2026, no date and 2019 in turn.
  int year;              // YearToUse
  int y, m, d;           // 0: not a date
  const char16_t* confirmed; // the confirmed order afterwards (it starts as the order tried first)
};

} // namespace

// The order given is only the first one tried. "15/03/2020" under m/d/y cannot have month 15, so
// it is read as d/m/y and that order becomes the confirmed one.
TEST(DateHelper, RecognisesDatesInEveryDress) {
  static const DateCase cases[] = {
      {u"03/15/2020", u"m/d/y", 0, 2020, 3, 15, u"m/d/y"},
      {u"15/03/2020", u"m/d/y", 0, 2020, 3, 15, u"d/m/y"},
      {u"2020-03-15", u"m/d/y", 0, 2020, 3, 15, u"y/m/d"},
      {u"20200315", u"d/m/y", 0, 2020, 3, 15, u"y/m/d"},
      {u"2020-03-15T10:30:00", u"m/d/y", 0, 2020, 3, 15, u"y/m/d"},
      {u"Mar 15, 2020", u"m/d/y", 0, 2020, 3, 15, u"m/d/y"},
      {u"15 JANVIER 2020", u"d/m/y", 0, 2020, 1, 15, u"d/m/y"},
      {u"1st Aug 2020", u"d/m/y", 0, 2020, 8, 1, u"d/m/y"},
      {u"15.03.20", u"m/d/y", 0, 2020, 3, 15, u"m/d/y"}, // d/m/y, not confirmed: 20 is no recent year
      {u"15.03.25", u"m/d/y", 0, 2025, 3, 15, u"d/m/y"}, // a two-digit year of the last five years
      {u"15 MAR", u"m/d/y", 0, 2026, 3, 15, u"d/m/y"},
      {u"15 MAR", u"m/d/y", -1, 0, 0, 0, u"m/d/y"},
      {u"15 MAR", u"m/d/y", 2019, 2019, 3, 15, u"d/m/y"},
      {u"12.5", u"m/d/y", 0, 2026, 12, 5, u"m/d/y"},
      {u"12.50", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"Monday March 16, 2020", u"m/d/y", 0, 2020, 3, 16, u"m/d/y"},
      {u"MAR 5 12:30", u"m/d/y", 0, 2026, 3, 5, u"m/d/y"},
      {u"Tue Mar 17 2020 10:00:00 GMT+0100 (UTC)", u"m/d/y", 0, 2020, 3, 17, u"m/d/y"},
      {u"15MAR2020", u"m/d/y", 0, 2020, 3, 15, u"d/m/y"},
      {u"2 de dezembro de 2021", u"d/m/y", 0, 2021, 12, 2, u"d/m/y"},
      {u"3 M\u00E4rz 2021", u"d/m/y", 0, 2021, 3, 3, u"d/m/y"},
      {u"01/02/03", u"d/m/y", 0, 2003, 2, 1, u"d/m/y"},
      {u"310120", u"d/m/y", 0, 2020, 1, 31, u"d/m/y"},
      {u"03-15-2020", u"y/m/d", 0, 2020, 3, 15, u"m/d/y"},
      {u"Mar\t/15/2020", u"m/d/y", 0, 2020, 3, 15, u"m/d/y"}, // a control character beside a separator
      {u"1/15'2020", u"m/d/y", 0, 2020, 1, 15, u"m/d/y"}, // QIF years after an apostrophe
      {u" 1/ 5'21", u"m/d/y", 0, 2021, 1, 5, u"m/d/y"},
      // Years: 49 -> 2049, 50 -> 1950, 55 -> 1955, 56 to 69 refused, 70 -> 1970.
      {u"1/2/49", u"m/d/y", 0, 2049, 1, 2, u"m/d/y"},
      {u"1/2/50", u"m/d/y", 0, 1950, 1, 2, u"m/d/y"},
      {u"1/2/55", u"m/d/y", 0, 1955, 1, 2, u"m/d/y"},
      {u"1/2/56", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"1/2/69", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"1/2/70", u"m/d/y", 0, 1970, 1, 2, u"m/d/y"},
      // 29 February exists only in leap years, in every order.
      {u"02/29/2021", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"29/02/2021", u"d/m/y", 0, 0, 0, 0, u"d/m/y"},
      {u"2021-02-29", u"y/m/d", 0, 0, 0, 0, u"y/m/d"},
      {u"02/29/2020", u"m/d/y", 0, 2020, 2, 29, u"m/d/y"},
      {u"31/04/2020", u"d/m/y", 0, 0, 0, 0, u"d/m/y"},
      // Not dates.
      {u"$15.00", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"+3", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"Opening Balance 03/01/2020", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"000", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"ACME STORE", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"1/2/3/4", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"99/99/9999", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
      {u"1/1/99999", u"m/d/y", 0, 0, 0, 0, u"m/d/y"},
  };
  for (const DateCase& c : cases) {
    // A new helper for each row, since an order confirmed by one text would otherwise show up in
    // the next row's check.
    TDateHelper h = helper2026();
    h.SetPreferredDateFormat(c.order);
    // A value no row expects, which shows that a failed conversion sets the result to 0 rather
    // than leaving it alone.
    TDate d = 123;
    const bool ok = h.ConvertDate(c.text, d, c.order, c.year);
    SCOPED_TRACE(u8(c.text));
    if (c.y == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(d, 0);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(d, noon13(c.y, c.m, c.d));
    }
    // Checked for refused texts too: they must leave the confirmed order as it was.
    EXPECT_EQ(h.ConfirmedDateFormat(), c.confirmed);
  }
}

TEST(DateHelper, DotsAsSeparators) {
  TDateHelper h = helper2026();
  TDate d = 0;
  EXPECT_TRUE(h.IsDotConsideredAsSeparator());
  EXPECT_TRUE(h.ConvertDate(u"15.03.2020", d, u"d/m/y", 0));
  EXPECT_EQ(d, noon13(2020, 3, 15));
  // Without the dot the same text is no longer a date, and the result is cleared.
  h.ConsiderDotAsSeparator(false);
  EXPECT_EQ(h.GetDateSeparators(), (std::vector<std::u16string>{u"/", u"-", u"'"}));
  EXPECT_FALSE(h.ConvertDate(u"15.03.2020", d, u"d/m/y", 0));
  EXPECT_EQ(d, 0);
  // A regional separator "." stays a separator whatever the flag.
  runtime::TFormatSettings german;
  german.DateSeparator = u'.';
  german.ShortDateFormat = u"dd.MM.yyyy";
  TDateHelper g = helper2026(german);
  g.ConsiderDotAsSeparator(false);
  // The regional separator comes first in the list, before the fixed ones.
  EXPECT_EQ(g.GetDateSeparators(), (std::vector<std::u16string>{u".", u"/", u"-", u"'"}));
  EXPECT_EQ(g.PreferredDateFormat(), u"d/m/y");
}

TEST(DateHelper, PreferredAndConfirmedOrders) {
  TDateHelper h = helper2026();
  EXPECT_EQ(h.PreferredDateFormat(), u"m/d/y");
  EXPECT_EQ(h.CurrentYear(), 2026);
  EXPECT_EQ(h.DefaultYearToUse(), 2026);
  h.SetPreferredDateFormat(u"yyyy-MM-dd");
  EXPECT_EQ(h.PreferredDateFormat(), u"y/m/d");
  h.SetPreferredDateFormat(u"dd.MM.yyyy");
  EXPECT_EQ(h.PreferredDateFormat(), u"d/m/y");
  // An empty pattern keeps the order in force, here d/m/y, while one with no usable letter, as "x"
  // below, goes back to m/d/y.
  h.SetPreferredDateFormat(u"");
  EXPECT_EQ(h.PreferredDateFormat(), u"d/m/y");
  h.SetPreferredDateFormat(u"x");
  EXPECT_EQ(h.PreferredDateFormat(), u"m/d/y");
  EXPECT_EQ(h.GetCurrentDateFormat(), u"m/d/y");

  // The data proves another order: a rescan would read the file differently.
  EXPECT_FALSE(h.RescanNeeded());
  TDate d = 0;
  EXPECT_TRUE(h.ConvertDate(u"15/03/2020", d, 0));
  EXPECT_EQ(h.ConfirmedDateFormat(), u"d/m/y");
  EXPECT_TRUE(h.RescanNeeded());
  // Once the confirmed order is also the preferred one, the two agree and no rescan is due.
  h.SetConfirmedAsPreferredDateFormat();
  EXPECT_EQ(h.PreferredDateFormat(), u"d/m/y");
  EXPECT_FALSE(h.RescanNeeded());

  // A year-first regional pattern starts with month/day/year.
  runtime::TFormatSettings iso;
  iso.ShortDateFormat = u"yyyy-MM-dd";
  EXPECT_EQ(helper2026(iso).PreferredDateFormat(), u"m/d/y");

  // An index below the range gives the first order, one above it an empty text.
  EXPECT_EQ(TDateHelper::GetDateFormatByIndex(-3), u"m/d/y");
  EXPECT_EQ(TDateHelper::GetDateFormatByIndex(2), u"y/m/d");
  EXPECT_EQ(TDateHelper::GetDateFormatByIndex(3), u"");
  EXPECT_EQ(h.GetDateFormatIndex(u"Y"), 2);
  EXPECT_EQ(h.GetDateFormatIndex(u"q"), -1);
}

// The same text converted again follows what changed in between: orders, years, and the confirmation.
TEST(DateHelper, RepeatedTextsFollowTheCurrentConditions) {
  TDateHelper h = helper2026();
  TDate d = 0;
  EXPECT_TRUE(h.ConvertDate(u"15/03/2020", d, u"", 0));
  EXPECT_EQ(h.ConfirmedDateFormat(), u"d/m/y");
  // Takes the confirmation back, so the second conversion of the same text must set it again; an
  // answer remembered without that side effect would fail below.
  h.SetConfirmedDateFormat(u"m/d/y");
  d = 0;
  EXPECT_TRUE(h.ConvertDate(u"15/03/2020", d, u"", 0));
  EXPECT_EQ(d, noon13(2020, 3, 15));
  EXPECT_EQ(h.ConfirmedDateFormat(), u"d/m/y"); // confirmed again

  // Both orders fit this text, so the preferred one decides even though d/m/y was just confirmed:
  // 3 May under m/d/y, then 5 March once d/m/y is preferred.
  EXPECT_TRUE(h.ConvertDate(u"05/03/2020", d, u"", 0));
  EXPECT_EQ(d, noon13(2020, 5, 3));
  h.SetPreferredDateFormat(u"d/m/y");
  EXPECT_TRUE(h.ConvertDate(u"05/03/2020", d, u"", 0));
  EXPECT_EQ(d, noon13(2020, 3, 5));

  EXPECT_TRUE(h.ConvertDate(u"3/15", d, u"m/d/y", 0));
  EXPECT_EQ(d, noon13(2026, 3, 15));
  h.SetDefaultYearToUse(2024);
  EXPECT_TRUE(h.ConvertDate(u"3/15", d, u"m/d/y", 0));
  EXPECT_EQ(d, noon13(2024, 3, 15));

  // The current year moves the range of two-digit years: 60 is refused in 2026 and means 1960 in
  // 2040.
  EXPECT_FALSE(h.ConvertDate(u"3/15/60", d, u"m/d/y", 0));
  h.SetCurrentYear(2040);
  EXPECT_TRUE(h.ConvertDate(u"3/15/60", d, u"m/d/y", 0));
  EXPECT_EQ(d, noon13(1960, 3, 15));
}

// Month 0 means none was found. "Ma" begins both March and May and is refused, while case, outer
// blanks and a closing point do not matter.
TEST(DateHelper, Months) {
  TDateHelper h = helper2026();
  const struct {
    const char16_t* text;
    int month;
  } cases[] = {
      {u"Ma", 0},     {u"SEPT.", 9},    {u"MARS", 3},      {u"JANVIER", 1}, {u"december", 12},
      {u"Mei", 5},    {u"ao\u00FBt", 8}, {u"Oktober", 10}, {u"xyz", 0},     {u"  feb ", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(h.LocateMonth(c.text), c.month) << u8(c.text);
  EXPECT_TRUE(h.HasMonth(u"Nov"));
  EXPECT_FALSE(h.HasMonth(u"Now"));
  EXPECT_EQ(TDateHelper::MonthToEnglish(u"15 janvier"), u"15 January");
  EXPECT_EQ(TDateHelper::MonthToEnglish(u"JANUARY"), u"JANUARY");
  // Regional month names count as well.
  runtime::TFormatSettings dutch;
  // The array counts from 0, so index 2 is March and the month returned is 3.
  dutch.ShortMonthNames[2] = u"mrt";
  EXPECT_EQ(helper2026(dutch).LocateMonth(u"MRT"), 3);
}

TEST(DateHelper, NormalizeDateFormat) {
  EXPECT_EQ(TDateHelper::NormalizeDateFormat(u"DD.MM.YYYY"), u"DD\".\"MM\".\"YYYY");
  EXPECT_EQ(TDateHelper::NormalizeDateFormat(u"YYYY-MM-DD"), u"YYYY\"-\"MM\"-\"DD");
  EXPECT_EQ(TDateHelper::NormalizeDateFormat(u"m/d/y"), u"m\"/\"d\"/\"y");
  // Quotes already in the pattern are dropped before the separators are quoted.
  EXPECT_EQ(TDateHelper::NormalizeDateFormat(u"\"d\"/m"), u"d\"/\"m");
}

TEST(DateHelper, DatesInsideTexts) {
  TDateHelper h = helper2026();
  TDate d = 0, d2 = 0;
  EXPECT_TRUE(h.FindDate(u"Statement for 03/15/2020", d));
  EXPECT_EQ(d, noon13(2020, 3, 15));
  EXPECT_TRUE(h.FindDate(u"Closing date Mar 1, 2021", d));
  EXPECT_EQ(d, noon13(2021, 3, 1));
  EXPECT_FALSE(h.FindDate(u"Closing on 15 MAR", d)); // a date must carry its year here
  EXPECT_FALSE(h.FindDate(u"nothing here", d));

  EXPECT_TRUE(h.FindDateRange(u"Period from 01/01/2020 to 01/31/2020", d, d2));
  EXPECT_EQ(d, noon13(2020, 1, 1));
  EXPECT_EQ(d2, noon13(2020, 1, 31));
  // With a single date in the text, both ends of the range receive it.
  EXPECT_TRUE(h.FindDateRange(u"01/05/2020 - ", d, d2));
  EXPECT_EQ(d, noon13(2020, 1, 5));
  EXPECT_EQ(d2, d);
  EXPECT_FALSE(h.FindDateRange(u"from here to there", d, d2));
  EXPECT_EQ(d, 0);

  std::u16string a, b;
  EXPECT_TRUE(h.TwoDatesTogether(u"21 MAR 22 MAR", a, b));
  EXPECT_EQ(a, u"21 MAR");
  EXPECT_EQ(b, u"22 MAR");
  // The second part must be a date by itself, and "22" lacks its month; in the next text the first
  // part is no date.
  EXPECT_FALSE(h.TwoDatesTogether(u"21 MAR 22", a, b));
  EXPECT_FALSE(h.TwoDatesTogether(u"ACME STORE 22 MAR", a, b));
}

// No time is measured: work that grows with the square of the length would show as a test that
// hardly ends. The mixed text has 120,000 characters of digits, letters and separators, the word
// list 600,000.
TEST(DateHelper, HostileTextsEndQuickly) {
  TDateHelper h = helper2026();
  TDate d = 0;
  std::u16string big(200000, u'1');
  EXPECT_FALSE(h.ConvertDate(big, d, 0));
  std::u16string mixed;
  for (int i = 0; i < 20000; ++i) mixed += u"1A/ .-";
  EXPECT_FALSE(h.ConvertDate(mixed, d, 0));
  EXPECT_EQ(d, 0);
  // Searching a long text of words walks it once.
  std::u16string words;
  for (int i = 0; i < 200000; ++i) words += u"ab ";
  TDate d2 = 0;
  EXPECT_FALSE(h.FindDate(words, d));
  // "TO" stands between two long halves without dates, so neither side may be searched over and
  // over.
  EXPECT_FALSE(h.FindDateRange(words + u"TO " + words, d, d2));
}

// The only helper here built without a clock of its own; its year must match the local calendar,
// where tm_year counts from 1900.
TEST(DateHelper, SystemClockGivesThisYear) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(TDateHelper().CurrentYear(), local.tm_year + 1900);
}
