/*
 * Turns date texts from statements into date values and finds dates or date ranges inside longer
 * texts. ConvertDate is the central entry: it returns the remembered result when the same question
 * is repeated, otherwise convertDate rewrites the text step by step into three parts separated by
 * slashes and tries the orders m/d/y, d/m/y and y/m/d, starting with the requested one. The
 * rewriting steps build on each other, so their order matters. A date that proves its order
 * confirms that order, and RescanNeeded compares it with the preferred one. FindDate,
 * FindDateRange, IsDate and TwoDatesTogether all end in ConvertDate.
 */
#include "import/DateHelper.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <string_view>
#include <vector>

#include "import/MatchHelper.h"
#include "runtime/AsciiText.h"
#include "runtime/DelimitedText.h"
#include "runtime/StrUtils.h"

namespace morvaine {

using runtime::AnsiUpperCase;
using runtime::StrToIntDef;
using runtime::Trim;

namespace {

// The full name stands before its short form because convertDate erases them in this order: with
// "MON" first, "MONDAY" would leave "DAY" behind. The names must be in upper case, as the text
// searched is.
constexpr std::u16string_view kWeekdays[][2] = {
    {u"MONDAY", u"MON"}, {u"TUESDAY", u"TUE"},   {u"WEDNESDAY", u"WED"}, {u"THURSDAY", u"THU"},
    {u"FRIDAY", u"FRI"}, {u"SATURDAY", u"SAT"}, {u"SUNDAY", u"SUN"},
};

// Both month tables run from January to December, so one index serves them and the regional names
// alike; LocateMonth returns that index plus one.
constexpr std::u16string_view kShortMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::u16string_view kLongMonths[] = {u"January", u"February", u"March",     u"April",
                                               u"May",     u"June",     u"July",      u"August",
                                               u"September", u"October", u"November", u"December"};

// Shared by isMonthWord and FindDate, so a change here affects both whole-word recognition and
// where a date may start.
constexpr const char16_t* kMonthAbbreviations = u"JAN,FEB,MAR,APR,MAY,JUN,JUL,AUG,SEP,OCT,NOV,DEC";

// One row replaces the first occurrence of its text only. A longer name has to come before a
// shorter one it contains: if "juil" ran before "juillet", "JUILLET" would become "JulLET".
struct TMonthTranslation {
  std::u16string_view from, to;
  std::u16string_view unlessContains; // skipped when the upper-cased text already contains this
};

// Applied in this order; later rows see the result of earlier ones.
constexpr TMonthTranslation kMonthTranslations[] = {
    {u"Januarie", u"January", {}},    {u"Februarie", u"February", {}}, {u"Maart", u"March", {}},
    {u"Mei", u"May", {}},             {u"Junie", u"June", {}},         {u"Julie", u"July", {}},
    {u"Augustus", u"August", {}},     {u"Desember", u"December", {}},  {u"janeiro", u"January", {}},
    {u"fevereiro", u"February", {}},  {u"mar\u00E7o", u"March", {}},   {u"abril", u"April", {}},
    {u"maio", u"May", {}},            {u"junho", u"June", {}},         {u"julho", u"July", {}},
    {u"agosto", u"August", {}},       {u"setembro", u"September", {}}, {u"outubro", u"October", {}},
    {u"novembro", u"November", {}},   {u"dezembro", u"December", {}},  {u"enero", u"January", {}},
    {u"febrero", u"February", {}},    {u"marzo", u"March", {}},        {u"abril", u"April", {}},
    {u"mayo", u"May", {}},            {u"junio", u"June", {}},         {u"julio", u"July", {}},
    {u"agosto", u"August", {}},       {u"septiembre", u"September", {}}, {u"octubre", u"October", {}},
    {u"noviembre", u"November", {}},  {u"diciembre", u"December", {}}, {u"janvier", u"January", {}},
    {u"f\u00E9vrier", u"February", {}}, {u"mars", u"March", {}},       {u"avril", u"April", {}},
    {u"mai", u"May", {}},             {u"juin", u"June", {}},          {u"juillet", u"July", {}},
    {u"ao\u00FBt", u"August", {}},    {u"septembre", u"September", {}}, {u"octobre", u"October", {}},
    {u"novembre", u"November", {}},   {u"d\u00E9cembre", u"December", {}}, {u"f\u00E9v", u"Feb", {}},
    {u"fev", u"Feb", {}},             {u"avr", u"Apr", {}},            {u"ao\u00FB", u"Aug", {}},
    {u"aou", u"Aug", {}},             {u"ago", u"Aug", {}},            {u"d\u00E9c", u"Dec", {}},
    {u"dic", u"Dec", {}},             {u"juin", u"Jun", {}},           {u"juil", u"Jul", {}},
    {u"Januar", u"January", u"JANUARY"}, {u"Februar", u"February", u"FEBRUARY"},
    {u"M\u00E4rz", u"March", {}},     {u"MYE", u"May", {}},            {u"Juni", u"June", {}},
    {u"Juli", u"July", {}},           {u"Oktober", u"October", {}},    {u"Dezember", u"December", {}},
};

// The ignoreCase flag has no effect when all is set, as that path goes straight to replaceAll.
struct TCleanupStep {
  std::u16string_view find, by;
  bool all;        // every occurrence, else the first
  bool ignoreCase; // first occurrence found without regard to case
};

// Clean-up replacements, applied in this order.
constexpr TCleanupStep kCleanupSteps[] = {
    {u" - ", u"/", false, false},      {u"-", u"/", false, false},        {u"/ ", u"/", false, false},
    {u"ST", u"", false, false},        {u"DE C", u"DEC", true, false},    {u"DE ", u"", false, false},
    {u"ND", u"", false, false},        {u"RD", u"", false, true},         {u"THURSDAY", u"", false, false},
    {u"THUR", u"", false, false},      {u"THU", u"", false, false},       {u"TH", u"", false, false},
    {u"' ", u"/", false, false},       {u"'", u"/", false, false},        {u"'", u"/", false, false},
    {u"\u00C2", u"", true, false},    {u"\u00A0", u"", true, false},    {u"*", u"", true, false},
    {u", ", u",", true, false},
};

// Simple (length-keeping) Unicode upper case, so that positions found in the result hold in the original.
std::u16string simpleUpper(std::u16string_view s) {
  // Unlike a full string conversion, which may turn one character into two, this maps each unit to
  // exactly one unit. Surrogate halves stay as they are, because u_toupper works on whole code
  // points.
  std::u16string r(s);
  for (char16_t& c : r) {
    if (c < 0x80) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32); // what the mapping gives for ASCII
    } else if (!U16_IS_SURROGATE(c)) {
      c = static_cast<char16_t>(u_toupper(c));
    }
  }
  return r;
}

// kMonthTranslations with both texts upper-cased once.
struct TUpperTranslation {
  // From has the same length as the row's own text, so a match found through it covers the same
  // range in the text before upper-casing.
  std::u16string From, To;
};
const std::vector<TUpperTranslation>& upperTranslations() {
  // Built on first use and kept for the life of the program. Row i here belongs to row i of
  // kMonthTranslations, which MonthToEnglish relies on when it walks both with one index.
  static const std::vector<TUpperTranslation> table = [] {
    std::vector<TUpperTranslation> t;
    for (const TMonthTranslation& row : kMonthTranslations) t.push_back({simpleUpper(row.from), simpleUpper(row.to)});
    return t;
  }();
  return table;
}

size_t findNoCase(const std::u16string& hay, std::u16string_view needle) {
  return simpleUpper(hay).find(simpleUpper(needle));
}

bool contains(const std::u16string& s, std::u16string_view what) { return s.find(what) != std::u16string::npos; }

void replaceAll(std::u16string& s, std::u16string_view find, std::u16string_view by) {
  // An empty search text would match at every position without moving start forward, so the loop
  // would not end.
  if (find.empty()) return;
  std::u16string r;
  size_t start = 0, pos;
  bool any = false;
  while ((pos = s.find(find, start)) != std::u16string::npos) {
    // Copies the stretch before the match, then the replacement. Inserted text is not searched
    // again, so a replacement that contains the search text cannot loop.
    r.append(s, start, pos - start);
    r.append(by);
    start = pos + find.size();
    any = true;
  }
  if (!any) return;
  r.append(s, start, std::u16string::npos);
  s = std::move(r);
}

void replaceAll(std::u16string& s, char16_t find, char16_t by) {
  for (char16_t& c : s)
    if (c == find) c = by;
}

void removeAll(std::u16string& s, char16_t c) { std::erase(s, c); }

using runtime::IsDigit;

// The 1-based position convention of "at position 2 or later": the character is not the first one.
bool atPositionTwoOrLater(size_t index) { return index != std::u16string::npos && index >= 1; }

int yearOf(runtime::TDateTime moment) { return runtime::DecodeDate(moment).Year; }

} // namespace

runtime::TDateTime SystemNow() {
  // Local time: "today" and "this year" are the user's.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  runtime::TDateTime date = 0, time = 0;
  // The C time structure counts years from 1900 and months from 0, hence the two offsets.
  runtime::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  // A leap second may be reported as 60, which is not a valid second of a time of day, so it is
  // held at 59.
  runtime::TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, time);
  return date + time;
}

TDateHelper::TDateHelper(runtime::TFormatSettings regional, TDateClock clock)
    : FRegional(std::move(regional)), FClock(std::move(clock)) {
  // Must run before the next line, which takes the current year as the default for dates written
  // without one.
  InitCurrentYear();
  FDefaultYearToUse = FCurrentYear;
  // Only the first letter of the regional pattern matters. A pattern that starts with the year,
  // such as "yyyy-MM-dd", leads to month first rather than y/m/d.
  const std::u16string& pattern = FRegional.ShortDateFormat;
  if (!pattern.empty() && (pattern[0] == u'Y' || pattern[0] == u'y'))
    SetPreferredDateFormat(u"M/D/Y");
  else
    SetPreferredDateFormat(pattern);
}

// Without a clock the year is 0. Dates with two-digit years then fail the plausibility test in
// convertDate, and dates without a year have no default to fall back on.
void TDateHelper::InitCurrentYear() { FCurrentYear = FClock ? yearOf(FClock()) : 0; }

// ---------------------------------------------------------------------------------------------------
// Orders and separators

const std::vector<std::u16string>& TDateHelper::GetDefaultDateFormats() {
  // The position in this list is the index used by the other format methods, and each entry starts
  // with a different letter, which GetDateFormatIndex needs. The list is static, so the pointer to
  // a confirmed entry that ConvertDate remembers stays valid.
  static const std::vector<std::u16string> formats{u"m/d/y", u"d/m/y", u"y/m/d"};
  return formats;
}

const std::vector<std::u16string>& TDateHelper::GetDateSeparators() {
  // The list is built on first use and kept until ConsiderDotAsSeparator empties it. A regional
  // separator equal to one of the fixed ones is entered once.
  if (FSeparators.empty()) {
    auto add = [&](std::u16string sep) {
      for (const auto& s : FSeparators)
        if (s == sep) return;
      FSeparators.push_back(std::move(sep));
    };
    add(std::u16string(1, FRegional.DateSeparator));
    add(u"/");
    add(u"-");
    if (FDotIsSeparator) add(u".");
    add(u"'");
  }
  return FSeparators;
}

void TDateHelper::ConsiderDotAsSeparator(bool value) {
  FDotIsSeparator = value;
  // Forces a rebuild of the list, which would otherwise keep the old decision about the dot.
  FSeparators.clear();
}

std::u16string TDateHelper::GetDateFormatByIndex(int index, const std::vector<std::u16string>* list) {
  const std::vector<std::u16string>& l = list ? *list : GetDefaultDateFormats();
  // A negative index, as GetDateFormatIndex gives for an unknown pattern, falls back to the first
  // entry; an index past the end gives an empty text.
  if (index < 0) index = 0;
  return index < static_cast<int>(l.size()) ? l[index] : std::u16string();
}

int TDateHelper::GetDateFormatIndex(const std::u16string& aShortDateFormat) const {
  // An empty argument asks about the preferred order. The pattern is then judged by its first
  // letter alone: "dd.MM.yyyy" gives 1, the index of d/m/y.
  const std::u16string text = aShortDateFormat.empty() ? Trim(FPreferred) : aShortDateFormat;
  if (text.empty()) return -1;
  const char16_t first = runtime::LowerCase(text.substr(0, 1))[0];
  const auto& formats = GetDefaultDateFormats();
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i][0] == first) return static_cast<int>(i);
  return -1;
}

std::u16string TDateHelper::GetCurrentDateFormat() const {
  return GetDateFormatByIndex(GetDateFormatIndex(u""));
}

void TDateHelper::SetPreferredDateFormat(const std::u16string& text) {
  // Stores one of the default orders, not the given pattern: "dd.MM.yyyy" is kept as "d/m/y" and
  // an unrecognised pattern as "m/d/y". An empty text keeps the present preference. Confirmed is
  // set to the same order, so RescanNeeded is false right after this call.
  FPreferred = GetDateFormatByIndex(GetDateFormatIndex(text));
  FConfirmed = FPreferred;
}

bool TDateHelper::RescanNeeded() const { return GetDateFormatIndex(FPreferred) != GetDateFormatIndex(FConfirmed); }

std::u16string TDateHelper::NormalizeDateFormat(const std::u16string& text) {
  std::u16string r;
  for (char16_t c : text) {
    // Quotes already present are dropped and set anew, so normalizing twice gives the same result.
    // Each other character gets its own pair: dd.MM becomes dd"."MM.
    if (c == u'"') continue;
    if (c == u'D' || c == u'd' || c == u'M' || c == u'm' || c == u'Y' || c == u'y') {
      r += c;
    } else {
      r += u'"';
      r += c;
      r += u'"';
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------------
// Months

std::u16string TDateHelper::MonthToEnglish(const std::u16string& text) {
  // The upper-case copy is kept in step with the text, so that each row is one search.
  std::u16string t = text;
  // Every name translated holds letters: a text of digits and punctuation (all below 'A') has none.
  if (std::all_of(t.begin(), t.end(), [](char16_t c) { return c < u'A'; })) return t;
  std::u16string upper = simpleUpper(t);
  const auto& uppers = upperTranslations();
  for (size_t i = 0; i < std::size(kMonthTranslations); ++i) {
    const TMonthTranslation& row = kMonthTranslations[i];
    // "JANUARY" contains "JANUAR", so without this test an English name would turn into
    // "JanuaryY".
    if (!row.unlessContains.empty() && contains(upper, row.unlessContains)) continue;
    const size_t pos = upper.find(uppers[i].From);
    if (pos == std::u16string::npos) continue;
    // The same edit is made at the same place in both strings, so positions stay common to them.
    // "15 MARZO" becomes "15 March" here and "15 MARCH" in the upper-case copy, which the later
    // rows search.
    t.replace(pos, row.from.size(), row.to);
    upper.replace(pos, row.from.size(), uppers[i].To);
  }
  return t;
}

int TDateHelper::LocateMonth(const std::u16string& text) const {
  // Translation comes first, so a foreign name is compared in its English form. Only the beginning
  // has to match: any text that starts with "MAR" gives 3.
  const std::u16string t = Trim(runtime::UpperCase(MonthToEnglish(text)));
  if (t.size() < 3) return 0;
  auto startsWithName = [&](std::u16string_view name) {
    // An empty regional name would be a prefix of every text and make each of them January.
    if (name.empty()) return false;
    const std::u16string upper = AnsiUpperCase(name);
    return t.compare(0, upper.size(), upper) == 0;
  };
  for (int m = 0; m < 12; ++m) {
    if (startsWithName(kShortMonths[m]) || startsWithName(kLongMonths[m]) ||
        startsWithName(FRegional.ShortMonthNames[m]) || startsWithName(FRegional.LongMonthNames[m]))
      return m + 1;
  }
  return 0;
}

bool TDateHelper::HasMonth(const std::u16string& text) const {
  const int m = LocateMonth(text);
  return m >= 1 && m <= 12;
}

// Each translation row applies once and shortens the text by less than the length of what it finds, so
// a word with more significant characters than this cannot end as a three-letter month.
constexpr size_t kMaxMonthWordLength = [] {
  size_t n = 3;
  for (const TMonthTranslation& row : kMonthTranslations) n += row.from.size();
  return n;
}();

bool TDateHelper::isMonthWord(const std::u16string& word) const {
  size_t significant = 0;
  for (char16_t c : word)
    if (c != u' ' && kMatchIgnoredChars.find(c) == std::u16string_view::npos && ++significant > kMaxMonthWordLength)
      return false;
  static const TMatchKeywords months(kMonthAbbreviations);
  return TMatchHelper::Match(MonthToEnglish(word), months, true, true);
}

bool TDateHelper::isMonthLike(const std::u16string& word) const {
  // The default 99 sends a text that is not a number on to the name test. The number has no lower
  // bound here; convertDate refuses a month of zero or less later.
  return StrToIntDef(word, 99) < 13 || isMonthWord(word);
}

// ---------------------------------------------------------------------------------------------------
// Recognition

bool TDateHelper::ConvertDate(const std::u16string& s, TDate& aDate, const std::u16string& aDateFormat,
                              int YearToUse) {
  aDate = 0;
  // The clock is asked on every call and its year is part of the comparison below, so a remembered
  // result does not outlive a change of year.
  const int yearNow = FClock ? yearOf(FClock()) : FCurrentYear;
  const std::u16string& format = aDateFormat.empty() ? FPreferred : aDateFormat;
  // Zero means the default year. A negative year is passed on and means that a date without a year
  // must not be completed.
  const int year = YearToUse == 0 ? FDefaultYearToUse : YearToUse;
  TLastConversion& last = FLast;
  if (last.Valid && last.YearToUse == year && last.CurrentYear == FCurrentYear && last.YearNow == yearNow &&
      last.DotIsSeparator == FDotIsSeparator && last.Text == s && last.DateFormat == format) {
    // Confirming an order is a side effect of the conversion, so a remembered result has to repeat
    // it; a preference set in between would otherwise hide the proof.
    if (last.Confirmed) SetConfirmedDateFormat(*last.Confirmed);
    aDate = last.Date;
    return last.Result;
  }
  // Cleared before the work starts, so an exception leaves nothing remembered and the same text is
  // converted anew next time.
  last.Valid = false;
  bool result = false;
  const std::u16string* confirmed = nullptr;
  try {
    result = convertDate(s, aDate, format, year, yearNow, confirmed);
  } catch (...) {
    aDate = 0;
    return false;
  }
  if (!result) aDate = 0;
  last = {true, s, format, year, FCurrentYear, yearNow, FDotIsSeparator, result, aDate, confirmed};
  return result;
}

bool TDateHelper::ConvertDate(const std::u16string& s, TDate& aDate, int YearToUse) {
  return ConvertDate(s, aDate, GetCurrentDateFormat(), YearToUse);
}

bool TDateHelper::IsDate(const std::u16string& s, bool ignorealphas) {
  TDate scratch = 0;
  // This is a full conversion with the default year, so it may also confirm an order and it
  // replaces the remembered result.
  return ConvertDate(s, scratch, 0);
}

bool TDateHelper::convertDate(const std::u16string& s, TDate& aDate, std::u16string aDateFormat, int YearToUse,
                              int yearNow, const std::u16string*& confirmed) {
  const std::u16string& given = s;
  // 1-2
  std::u16string t = AnsiUpperCase(s);
  if (contains(t, u"BALANCE")) return false;
  // 3
  if (YearToUse == 0) YearToUse = FDefaultYearToUse;
  if (aDateFormat.empty()) aDateFormat = FPreferred;
  // 4: time of day (after a blank or "T" at most three characters before the first ":").
  {
    size_t lastCut = std::u16string::npos;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == u':') {
        // In "2020-03-15T10:30" the "T" is at 10 and the colon at 13, a distance of 3, so the text
        // is cut to "2020-03-15". Only the first colon is looked at.
        if (lastCut != std::u16string::npos && i - lastCut <= 3) t.resize(lastCut);
        break;
      }
      if (t[i] == u' ' || t[i] == u'T') lastCut = i;
    }
  }
  // 5: time zone in parentheses.
  {
    const size_t space = t.find(u' ');
    if (space != std::u16string::npos) {
      const size_t paren = t.find(u'(', space + 1);
      if (paren != std::u16string::npos && t.find(u"UTC", paren + 1) != std::u16string::npos) t.resize(space);
    }
  }
  // 6: weekday names (the text is in upper case already).
  for (const auto& day : kWeekdays) {
    for (std::u16string_view name : day) {
      const size_t pos = t.find(name);
      if (pos != std::u16string::npos) t.erase(pos, name.size());
    }
  }
  t = Trim(t);
  removeAll(t, u'#');
  // 7: clean-up replacements.
  for (const TCleanupStep& step : kCleanupSteps) {
    if (step.all) {
      replaceAll(t, step.find, step.by);
      continue;
    }
    // One row changes one match: "2020-03-15" becomes "2020/03-15" here, and the second dash waits
    // for the separator pass further down. That is also why the apostrophe has two rows.
    const size_t pos = step.ignoreCase ? findNoCase(t, step.find) : t.find(step.find);
    if (pos != std::u16string::npos) t.replace(pos, step.find.size(), step.by);
  }
  // 8: a dotted date starting with a month ("12.5", "MAR.15").
  {
    const size_t dot = t.find(u'.');
    // Replacing the dots now lets "12.5" pass as "12/5"; a dot still present later is refused
    // unless the dot counts as a separator.
    if (atPositionTwoOrLater(dot) && !contains(t, u"/") && !contains(t, u",")) {
      const std::u16string w = t.substr(0, dot);
      const std::u16string rest = dot + 2 <= t.size() ? t.substr(dot + 2) : std::u16string();
      if (isMonthLike(w) && StrToIntDef(Trim(rest), 0) < 32) replaceAll(t, u'.', u'/');
    }
  }
  // 9: dates written with blanks.
  {
    const size_t space = t.find(u' ');
    if (atPositionTwoOrLater(space) && !contains(t, u"/") && !contains(t, u",")) {
      const std::u16string r = t.substr(space + 1);
      if (isMonthLike(r)) {
        // The default 99 makes a first part that is not a number fail the day test: "15 MAR"
        // becomes "15/MAR".
        if (atPositionTwoOrLater(r.find(u' ')) || StrToIntDef(t.substr(0, space), 99) < 32) replaceAll(t, u' ', u'/');
      }
    }
  }
  {
    const size_t space = t.find(u' ');
    if (atPositionTwoOrLater(space)) {
      const std::u16string f = t.substr(0, space), r = t.substr(space + 1);
      const size_t rSpace = r.find(u' ');
      // Month first with a number after the second blank: "MAR 15 2020" becomes "MAR/15/2020".
      if (isMonthLike(f) && rSpace != std::u16string::npos && StrToIntDef(r.substr(rSpace + 1), 0) > 0)
        replaceAll(t, u' ', u'/');
    }
  }
  {
    const size_t space = t.find(u' ');
    if (atPositionTwoOrLater(space)) {
      const std::u16string f = t.substr(0, space), r = t.substr(space + 1);
      if ((isMonthLike(f) && StrToIntDef(r, 99) < 32) || (isMonthLike(r) && StrToIntDef(f, 99) < 32))
        replaceAll(t, u' ', u'/');
    }
  }
  // 10
  removeAll(t, u' ');
  // 11: a month written twice ("MAR15/MAR...").
  {
    const size_t slash = t.find(u'/');
    // "MAR15/MAR16" has its slash at 5 and the same three letters after it, so only "MAR15" is
    // kept. It is split at the digit later and takes its year from YearToUse.
    if (slash != std::u16string::npos && slash >= 4 && slash <= 6 && t.size() >= slash + 4 &&
        t.compare(0, 3, t, slash + 1, 3) == 0 && isMonthWord(t.substr(0, 3)))
      t.resize(slash);
  }
  // 12: money signs before the first significant digit; no significant digit at all.
  {
    bool digit = false;
    for (char16_t c : t) {
      // Zero does not count as significant, so "00/00/0000" is refused. The scan stops at the
      // first other digit, so only money signs in front of it matter.
      if (c >= u'1' && c <= u'9') {
        digit = true;
        break;
      }
      if (c == u'$' || c == u'+' || c == u'\u00A3' || c == u'\u00A4' || c == u'\u00A5' || c == u'\u0080')
        return false;
    }
    if (!digit) return false;
    if (t.compare(0, 7, u"BALANCE") == 0) return false;
  }
  // 13
  t = MonthToEnglish(t);
  // 14: a "/" between digits and other characters ("15MAR2020" -> "15/MAR/2020").
  {
    auto kind = [](char16_t c) {
      if (IsDigit(c)) return 0;
      if (c == u' ' || c == u',' || c == u'-' || c == u'.' || c == u'/') return 1;
      return 2;
    };
    std::u16string r;
    r.reserve(t.size() + 8);
    for (size_t i = 0; i < t.size(); ++i) {
      if (i > 0) {
        // Separators are a kind of their own, so "15/MAR" gets no second slash.
        const int a = kind(t[i - 1]), b = kind(t[i]);
        if ((a == 0 && b == 2) || (a == 2 && b == 0)) r += u'/';
      }
      r += t[i];
    }
    t = std::move(r);
  }
  // 15
  if (contains(t, u".") && !FDotIsSeparator) return false;
  // 16-17
  replaceAll(t, u", ", u"/");
  // Completes dates such as "MAR 15, 2020", which has become "Mar/15,2020" or "MAR/15,2020" in
  // spirit by now: the comma turns into the second slash.
  replaceAll(t, u",", u"/");
  for (const std::u16string& sep : GetDateSeparators())
    if (sep != u"/") replaceAll(t, sep, u"/");
  // 18a: "20200315"
  if (!contains(t, u"/") && t.size() == 8 && StrToIntDef(t.substr(0, 4), -1) > 1900)
    t = t.substr(0, 4) + u"/" + t.substr(4, 2) + u"/" + t.substr(6, 2);
  // 18b-c
  std::vector<std::u16string> parts = runtime::SplitDelimitedText(t, u'/');
  if (parts.size() == 2) {
    // The year is added as the last part, so y/m/d drops out for such a date: it would take a
    // four-digit year as the day, and a day has at most two characters.
    if (YearToUse <= 0) return false;
    parts.push_back(runtime::IntToStr(YearToUse));
  }
  if (parts.size() != 3) {
    // A run of six digits is cut into pairs without deciding their meaning: "150320" gives 15, 03
    // and 20. Month first then fails on month 15, and day first reads 15 March.
    if (t.size() == 6) {
      parts = {t.substr(0, 2), t.substr(2, 2), t.substr(4, 2)};
    } else if (t.size() == 8) {
      if (!aDateFormat.empty() && aDateFormat[0] == u'Y')
        parts = {t.substr(0, 4), t.substr(4, 2), t.substr(6, 2)};
      else
        parts = {t.substr(0, 2), t.substr(2, 2), t.substr(4, 4)};
    } else {
      return false;
    }
  }
  // 18d: the orders, starting with the given one.
  const auto& formats = GetDefaultDateFormats();
  // A format that is none of the default orders leaves the start at 0, month first.
  int start = 0;
  for (size_t i = 0; i < formats.size(); ++i)
    if (runtime::SameText(formats[i], aDateFormat)) {
      start = static_cast<int>(i);
      break;
    }
  // Non-zero for a bare run of digits such as "150320", and 0 once slashes are present. A bare run
  // can still be read as a date, but it does not confirm an order.
  const int32_t cleanedAsInteger = StrToIntDef(t, 0);
  const bool givenHasSeparator = given.find_first_of(u"/.-") != std::u16string::npos;
  for (size_t k = 0; k < formats.size(); ++k) {
    // Wraps around the list: starting at 1 the orders are d/m/y, y/m/d, m/d/y. The first that
    // yields a real date wins, so "03/04/2020" is 3 April when day first is requested and 4 March
    // when month first is.
    const std::u16string& entry = formats[(start + k) % formats.size()];
    const std::vector<std::u16string> letters = runtime::SplitString(entry, u'/');
    if (letters.size() != 3) continue;
    int di = -1, mi = -1, yi = -1;
    for (int i = 0; i < 3; ++i) {
      if (letters[i].empty()) continue;
      switch (runtime::LowerCase(letters[i].substr(0, 1))[0]) {
      case u'd': di = i; break;
      case u'm': mi = i; break;
      case u'y': yi = i; break;
      default: break;
      }
    }
    if (di < 0 || mi < 0 || yi < 0) continue;
    const std::u16string dayText = Trim(parts[di]);
    if (dayText.size() > 2) continue;
    const int day = StrToIntDef(dayText, 0);
    if (day <= 0) continue;
    const std::u16string yearText = Trim(parts[yi]);
    if (yearText.empty()) continue;
    const int writtenYear = StrToIntDef(yearText, 0);
    if (writtenYear < 0) continue;
    const int c = FCurrentYear;
    // With a current year of 2024 the limit is 2054: "24" passes as 2024 and "75" as 1975, while
    // "60" would be 2060 and is refused. A year written as 1902 or later has no upper limit here.
    // With a current year of 0, only those years pass.
    bool plausible;
    if (writtenYear >= 1902) plausible = true;
    else if (writtenYear < 70) plausible = 2000 + writtenYear < c + 30;
    else plausible = 1900 + writtenYear < c + 30;
    if (!plausible) continue;
    int year = writtenYear;
    if (writtenYear < 50) year = 2000 + writtenYear;
    else if (writtenYear <= 99) year = 1900 + writtenYear;
    const std::u16string monthText = Trim(parts[mi]);
    if (monthText.empty()) continue;
    int month = StrToIntDef(monthText, 0);
    // A name reads as 0 as a number and is looked up here. "00" comes this way too and stays 0,
    // because a name needs at least three characters.
    if (month == 0) month = LocateMonth(monthText);
    if (month <= 0) continue;
    // Only real calendar dates count: 29 February of a common year is refused like any other day that
    // does not exist, so that the next order gets its chance.
    runtime::TDateTime encoded = 0;
    if (!runtime::TryEncodeDate(year, month, day, encoded)) continue;
    aDate = encoded;
    // Proof of order: a day above 12 cannot be a month.
    if (day >= 13 && day <= 31 && cleanedAsInteger == 0 &&
        (givenHasSeparator || (writtenYear > 2000 && writtenYear < yearNow + 100))) {
      // In 2024 this holds for the written years 20 to 24. An older two-digit year still gives a
      // date but does not confirm the order, as the number might be a day instead.
      const bool recentTwoDigitYear =
          writtenYear <= 2000 && writtenYear > (yearNow % 100) - 5 && writtenYear <= yearNow % 100;
      if (recentTwoDigitYear || writtenYear > 2000) {
        SetConfirmedDateFormat(entry);
        // Handed back so that ConvertDate can remember it together with the result.
        confirmed = &entry;
      }
    }
    // 19: recognised dates carry the time 13:00.
    if (aDate > 0) aDate = std::floor(aDate) + 780.0 / 1440.0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Dates inside longer texts

bool TDateHelper::FindDate(const std::u16string& text, TDate& date) {
  // Words are skipped by moving a start position, so a long text is walked once.
  static const TMatchKeywords monthStarts(std::u16string(kMonthAbbreviations) + u",DIC");
  size_t start = 0;
  while (true) {
    const size_t space = text.find(u' ', start);
    // The last word is tried whatever it looks like, so a text without blanks is converted as a
    // whole. The year -1 refuses dates that do not state their own.
    if (space == std::u16string::npos) return ConvertDate(text.substr(start), date, -1);
    const std::u16string word = text.substr(start, space - start);
    if ((!word.empty() && IsDigit(word[0])) ||
        TMatchHelper::Match(word, monthStarts, false, true))
      return ConvertDate(text.substr(start), date, -1);
    start = space + 1;
  }
}

bool TDateHelper::FindDateRange(const std::u16string& text, TDate& date1, TDate& date2) {
  std::u16string t = AnsiUpperCase(text);
  const size_t from = t.find(u"FROM");
  if (from != std::u16string::npos) t = Trim(std::u16string_view(t).substr(from + 4));
  date1 = 0;
  date2 = 0;
  for (std::u16string_view word : {u"TO", u"THROUGH", u"THRU", u"-", u"AU"}) {
    const size_t pos = t.find(word);
    if (!atPositionTwoOrLater(pos)) continue;
    // A word is skipped together with the blank after it, a dash alone. In "1 MAR 2020 TO 31 MAR
    // 2020" the word is at 11, so the right side starts at 14.
    const size_t skip = word == u"-" ? 1 : word.size() + 1;
    const std::u16string left = t.substr(0, pos);
    const std::u16string right = pos + skip <= t.size() ? t.substr(pos + skip) : std::u16string();
    TDate d1 = 0, d2 = 0;
    // The return values are not needed: a failed conversion sets the date to 0, which the next
    // test looks for.
    FindDate(left, d1);
    FindDate(right, d2);
    if (d1 > 0 || d2 > 0) {
      // One readable side is enough; the other date then takes the same value, giving a range of
      // one day.
      date1 = d1 > 0 ? d1 : d2;
      date2 = d2 > 0 ? d2 : d1;
      return true;
    }
  }
  return false;
}

bool TDateHelper::TwoDatesTogether(const std::u16string& text, std::u16string& s1, std::u16string& s2) {
  const std::vector<std::u16string> words = runtime::SplitString(text, u' ');
  if (words.size() != 4) return false;
  // Both pairs must start with a positive number, as in "15 MAR 16 APR". The pairs need no year,
  // since IsDate uses the default one. The output texts are written only when both pairs are
  // dates.
  if (StrToIntDef(words[0], 0) <= 0 || StrToIntDef(words[2], 0) <= 0) return false;
  const std::u16string a = words[0] + u" " + words[1], b = words[2] + u" " + words[3];
  if (!IsDate(a) || !IsDate(b)) return false;
  s1 = a;
  s2 = b;
  return true;
}

} // namespace morvaine
