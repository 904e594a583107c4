/*
 * Turns text into date-time values, either freely, by trying lists of candidate patterns, or
 * exactly, against patterns the caller gives. Each try builds a fresh TAttempt, whose Run walks
 * text and pattern side by side, hands pattern letters to ReadField and lets Finish build the
 * value from the fields read. In free parsing CoreParse picks the lists by the order of day, month
 * and year in the short date pattern. A try that matches but leaves text over reports itself
 * incomplete, which makes CoreParse retry with a second pattern part, such as a time after a date.
 */
#include "sarvex/core/DateTimeParser.h"

#include "runtime/DateUtils.h"
#include "runtime/StrUtils.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"

#include <unicode/uchar.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace sarvex {

namespace rt = morvaine::runtime;

DateTimeFormatInfo DateTimeFormatInfo::Create(const TSarvexFormatSettings& settings) {
  const TFormatSettings& f = settings.FormatSettings();
  DateTimeFormatInfo info;
  info.DatePattern = f.ShortDateFormat;
  info.ShortDatePattern = f.ShortDateFormat;
  info.AMDesignator = f.TimeAMString;
  info.PMDesignator = f.TimePMString;
  info.TimeSeparator = std::u16string(1, f.TimeSeparator);
  info.DateSeparator = std::u16string(1, f.DateSeparator);
  info.MonthNames = f.LongMonthNames;
  info.AbbreviatedMonthNames = f.ShortMonthNames;
  info.DayNames = f.LongDayNames;
  info.AbbreviatedDayNames = f.ShortDayNames;
  return info;
}

DateTimeFormatInfo DateTimeFormatInfo::InvariantInfo() { return Create(TSarvexFormatSettings::Invariant()); }

namespace {

constexpr const char16_t* NotRecognized = u"String was not recognized as a valid DateTime.";
constexpr TDateTime LastDateValue = 2958465.0; // 31 December 9999

// The candidate pattern lists of free parsing.
const std::vector<std::u16string> YearDayMonth = {
    u"yyyy/M/dT",  u"M/yyyy/dT", u"yyyy'\u5E74'M'\u6708'd'\u65E5", u"yyyy/d/MMMM", u"yyyy/MMM/d",
    u"d/MMMM/yyyy", u"MMM/d/yyyy", u"d/yyyy/MMMM", u"MMM/yyyy/d", u"yy/d/M"};
const std::vector<std::u16string> YearMonthDay = {
    u"yyyy/M/dT",   u"M/yyyy/dT",   u"yyyy'\u5E74'M'\u6708'd'\u65E5", u"yyyy/MMMM/d", u"yyyy/d/MMM", u"MMMM/d/yyyy",
    u"d/MMM/yyyy", u"MMMM/yyyy/d", u"d/yyyy/MMM", u"yy/MMMM/d", u"yy/d/MMM", u"MMM/yy/d"};
// The spelling of the month steers free parsing: MMMM takes a number or a name, MMM a name only.
// So in this list 5/1/2020 fits "d/MMMM/yyyy" and gives 5 January, while "MMM/d/yyyy" accepts only
// texts such as Jan 5 2020.
const std::vector<std::u16string> DayMonthYear = {
    u"yyyy/M/dT",  u"M/yyyy/dT", u"yyyy'\u5E74'M'\u6708'd'\u65E5", u"yyyy/MMMM/d", u"yyyy/d/MMM",
    u"d/MMMM/yyyy", u"MMM/d/yyyy", u"MMMM/yyyy/d", u"d/yyyy/MMM", u"d/MMMM/yy",
    u"yy/MMM/d",    u"d/yy/MMM",  u"yy/d/MMM",   u"MMM/d/yy",   u"MMM/yy/d"};
const std::vector<std::u16string> MonthDayYear = {
    u"yyyy/M/dT",  u"M/yyyy/dT", u"yyyy'\u5E74'M'\u6708'd'\u65E5", u"yyyy/MMMM/d", u"yyyy/d/MMM",
    u"MMMM/d/yyyy", u"d/MMM/yyyy", u"MMMM/yyyy/d", u"d/yyyy/MMM", u"MMMM/d/yy",
    u"MMM/yy/d",    u"d/MMM/yy",  u"yy/MMM/d",   u"d/yy/MMM",   u"yy/d/MMM"};
const std::vector<std::u16string> GenericFormats = {u"yyyy/M/dT", u"yyyy/M/d",  u"M/yyyy/dT",
                                                    u"M/yyyy/d",  u"yyyy'\u5E74'M'\u6708'd'\u65E5",
                                                    u"yyyy'-'M'-'dT", u"yyyy'-'M'-'d"};
const std::vector<std::u16string> TimeFormats = {
    u"H:m:s.fff zzz", u"H:m:s.fffffffzzz", u"H:m:s.fffffff", u"H:m:s.ffffff", u"H:m:s.ffffffzzz",
    u"H:m:s.fffff",   u"H:m:s.ffff",       u"H:m:s.fff",     u"H:m:s.ff",     u"H:m:s.f",
    u"H:m:s tt zzz",  u"H:m:szzz",         u"H:m:s",         u"H:mzzz",       u"H:m",
    u"H tt",          u"H'\u6642'm'\u5206's'\u79D2'"};
const std::vector<std::u16string> MonthDayShortFormats = {u"MMMM/d", u"d/MMM", u"yyyy/MMMM"};
// Tried when no full date fits. With day before month, "Jan 20" fails on "d/MMMM", then fits
// "MMM/yy" and gives 1 January 2020; with month before day, "MMMM/d" reads it as 20 January.
const std::vector<std::u16string> DayMonthShortFormats = {u"d/MMMM", u"MMM/yy", u"yyyy/MMMM"};

// Built once and kept for the whole run, so each TAttempt can hold a reference to it.
const DateTimeFormatInfo& InvariantNames() {
  static const DateTimeFormatInfo info = DateTimeFormatInfo::InvariantInfo();
  return info;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u202F'; }
bool IsLetter(char16_t c) { return Char_IsLetter(c); }
bool DateTimeParserIsDigit(char16_t c) { return u_isdigit(c); }
char16_t DateTimeParserAsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string_view TrimBlanks(std::u16string_view s, uint32_t styles) {
  if (styles & TDateTimeStyles::AllowLeadingWhite)
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  if (styles & TDateTimeStyles::AllowTrailingWhite)
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Positions of the first d, the first M (m when there is none) and the first y of a pattern.
struct TOrder {
  size_t d, m, y;
};

TOrder FindOrder(std::u16string_view pattern) {
  size_t m = pattern.find(u'M');
  if (m == std::u16string_view::npos) m = pattern.find(u'm');
  return {pattern.find(u'd'), m, pattern.find(u'y')};
}

// Picks the list from the letter positions. "M/d/yyyy" has m = 0, d = 2, y = 4, so m < y, d is not
// before m, and d < y selects MonthDayYear. A missing letter, or a year standing between day and
// month, gives the generic list.
const std::vector<std::u16string>& YearMonthDayFormats(std::u16string_view shortDatePattern) {
  const TOrder o = FindOrder(shortDatePattern);
  constexpr size_t none = std::u16string_view::npos;
  if (o.d == none || o.m == none || o.y == none) return GenericFormats;
  const size_t d = o.d, m = o.m, y = o.y;
  if (m > y) {
    if (d > m) return YearMonthDay;
    if (d > y) return YearDayMonth; // y < d <= m
    return GenericFormats;
  }
  if (d < m) return DayMonthYear;
  if (d < y) return MonthDayYear; // m <= d < y
  return GenericFormats;
}

// A date given by the caller loses its time of day; without one the local system date is used. tm
// counts years from 1900 and months from 0, hence the two additions.
TDateTime Today(const std::optional<TDateTime>& today) {
  if (today) return std::floor(*today);
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  TDateTime d = 0;
  rt::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d);
  return d;
}

// One attempt to match a text against one pattern, or in free parsing against a first and a
// second pattern part, with the state of what was read so far.
class TAttempt {
public:
  // Only views and references are kept, so text, info and today must outlive the attempt.
  TAttempt(std::u16string_view text, const DateTimeFormatInfo& info, bool exact, uint32_t styles,
           const std::optional<TDateTime>& today)
      : FText(text), FInfo(info), FInv(InvariantNames()), FExact(exact), FStyles(styles), FToday(today) {}

  bool Run(std::u16string_view first, std::u16string_view second, bool hasSecond, TDateTime& value,
           bool& incomplete);

private:
  std::u16string_view FText;
  const DateTimeFormatInfo& FInfo;
  const DateTimeFormatInfo& FInv;
  bool FExact;
  uint32_t FStyles;
  const std::optional<TDateTime>& FToday;
  std::u16string_view s; // the text being read, trimmed
  size_t tp = 0;         // text position

  // -1 means not read yet. ReadField refuses a field that is already set, so a pattern that names
  // the day twice fails.
  int day = -1, weekday = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  double fraction = -1;
  int ampm = -1; // 0 AM, 1 PM
  int zoneSign = -1, zoneHours = -1, zoneMinutes = -1;
  bool used24 = false;

  bool Tolerant() const { return (FStyles & TDateTimeStyles::AllowInnerWhite) != 0; }
  bool LetterAt(size_t pos) const { return pos < s.size() && IsLetter(s[pos]); }

  // Reads digits at pos; count gives how many were read.
  bool ParseNumber(size_t pos, int fewest, int most, bool fixedWidth, int& value, int& count) const {
    // Tolerating inner blanks also gives up fixed widths. "dd" on "5/1" would otherwise take the
    // two characters "5/" and fail on the slash; here it reads the single digit 5.
    if (Tolerant()) fixedWidth = false;
    count = 0;
    if (fixedWidth) {
      if (pos + static_cast<size_t>(most) > s.size()) return false;
      count = most;
    } else {
      while (count < most && pos + count < s.size() && DateTimeParserIsDigit(s[pos + count])) ++count;
    }
    // With fewest = 0 no digit at all is a success with value 0 and count 0, which the optional
    // fractions rely on.
    if (count < fewest) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      const int32_t digit = u_charDigitValue(s[pos + i]);
      if (digit < 0 || digit > 9) return false;
      value = value * 10 + digit;
    }
    return true;
  }

  // The text at pos against value (its first `length` characters, all when length is 0), ASCII
  // letters compared without case.
  bool ParseString(size_t pos, size_t length, std::u16string_view value, size_t& consumed) const {
    // An empty value matches anywhere with consumed = 0, so callers must test for an empty value
    // or for consumed > 0 where that would be wrong.
    const size_t n = length == 0 ? value.size() : std::min(length, value.size());
    if (pos + n > s.size()) return false;
    for (size_t i = 0; i < n; ++i)
      if (DateTimeParserAsciiUpper(s[pos + i]) != DateTimeParserAsciiUpper(value[i])) return false;
    consumed = n;
    return true;
  }

  template <size_t N>
  int ParseEnum(size_t pos, const std::array<std::u16string, N>& names,
                const std::array<std::u16string, N>& invariantNames, size_t& consumed) const {
    // Names are matched as prefixes and from the last to the first, so a later name that begins
    // with an earlier one wins: with names "1" to "12", the text "12" gives index 11, not 0.
    for (size_t k = N; k-- > 0;) {
      const std::u16string& local = names[k];
      const std::u16string& inv = invariantNames[k];
      // Free parsing also knows the invariant names and tries the longer of the two first, so a
      // short name does not match the start of a longer one and leave letters behind. Exact
      // parsing uses only the names of the settings.
      if (!FExact && inv.size() > local.size()) {
        if (!inv.empty() && ParseString(pos, 0, inv, consumed)) return static_cast<int>(k);
        if (!local.empty() && ParseString(pos, 0, local, consumed)) return static_cast<int>(k);
      } else {
        if (!local.empty() && ParseString(pos, 0, local, consumed)) return static_cast<int>(k);
        if (!FExact && !inv.empty() && ParseString(pos, 0, inv, consumed)) return static_cast<int>(k);
      }
    }
    return -1;
  }

  bool ParseAmPm(size_t pos, size_t length, size_t& consumed) {
    if (ampm != -1) return false;
    consumed = 0;
    if (!LetterAt(pos)) {
      // Settings without an AM text mark the morning by leaving the mark out. Exact parsing then
      // records AM; free parsing succeeds but leaves ampm unset.
      if (!FInfo.AMDesignator.empty()) return false;
      if (FExact) ampm = 0;
      return true;
    }
    // PM must be tested before AM, as an empty AM text would match anything, even a PM mark.
    if ((!FExact && ParseString(pos, length, FInv.PMDesignator, consumed)) ||
        (!FInfo.PMDesignator.empty() && ParseString(pos, length, FInfo.PMDesignator, consumed))) {
      ampm = 1;
      return true;
    }
    if ((!FExact && ParseString(pos, length, FInv.AMDesignator, consumed)) ||
        ParseString(pos, length, FInfo.AMDesignator, consumed)) {
      // In free parsing an empty AM text matches with nothing consumed and must not count as a
      // morning mark.
      if (consumed > 0 || FExact) ampm = 0;
      return true;
    }
    return false;
  }

  bool ParseTimeSeparator(size_t pos, size_t& consumed) const {
    if (ParseString(pos, 0, FInfo.TimeSeparator, consumed) && consumed > 0) return true;
    if (!FExact && pos < s.size() && s[pos] == u':') {
      consumed = 1;
      return true;
    }
    return false;
  }

  bool ParseDateSeparator(size_t pos, size_t& consumed) const {
    if (pos >= s.size()) return false;
    if (FExact) return !FInfo.DateSeparator.empty() && ParseString(pos, 0, FInfo.DateSeparator, consumed);
    const char16_t c = s[pos];
    // In free parsing one "/" of a pattern stands for nearly any sign, so 2020-1-5 and 2020.1.5
    // both fit. Time separators are refused to keep 10:30 from being read as a date.
    if (c == u':' || (FInfo.TimeSeparator.size() == 1 && c == FInfo.TimeSeparator[0]) || DateTimeParserIsDigit(c) || IsLetter(c))
      return false;
    consumed = 1;
    return true;
  }

  // Step of free parsing at the start of a pattern part: skips a zone word, an AM/PM mark, a
  // weekday name, a blank or a comma. True when something was skipped.
  bool SkipFreeWords(bool previousEndedInT) {
    size_t n = 0;
    if (LetterAt(tp)) {
      if (s[tp] == u'Z' && !LetterAt(tp + 1)) {
        tp += 1;
        return true;
      }
      if (ParseString(tp, 0, u"GMT", n) && !LetterAt(tp + 3)) {
        tp += 3;
        return true;
      }
    }
    if (!previousEndedInT && LetterAt(tp)) {
      const int saved = ampm;
      if (ParseAmPm(tp, 0, n)) {
        if (n > 0 && !LetterAt(tp + n)) {
          tp += n;
          return true;
        }
        ampm = saved; // one followed by a letter is no mark
      }
    }
    if (weekday == -1 && LetterAt(tp)) {
      int k = ParseEnum(tp, FInfo.DayNames, FInv.DayNames, n);
      // The short names get a second chance when the long name fails or ends inside a word. n is
      // set only by a match, so it is looked at only when k is not negative.
      if (k < 0 || LetterAt(tp + n)) k = ParseEnum(tp, FInfo.AbbreviatedDayNames, FInv.AbbreviatedDayNames, n);
      if (k >= 0 && !LetterAt(tp + n)) {
        weekday = k;
        tp += n;
        return true;
      }
    }
    if (s[tp] == u',' || IsBlank(s[tp])) {
      ++tp;
      return true;
    }
    return false;
  }

  bool ReadField(std::u16string_view pat, size_t& pp);
  bool Finish(TDateTime& value);
};

// Reads the pattern element at pp and moves both positions past it. The caller must make sure that
// pp lies in the pattern and tp in the text, as some cases read s[tp] without a test. On failure
// the positions may be left half moved, since the whole attempt is then given up.
bool TAttempt::ReadField(std::u16string_view pat, size_t& pp) {
  const char16_t c = pat[pp];
  size_t run = 1;
  while (pp + run < pat.size() && pat[pp + run] == c) ++run;
  const bool twoLetters = run >= 2;
  int v = 0, count = 0;
  size_t n = 0;
  auto readNumber = [&](int fewest, int most, bool fixedWidth) {
    if (!ParseNumber(tp, fewest, most, fixedWidth, v, count)) return false;
    tp += static_cast<size_t>(count);
    return true;
  };
  auto readName = [&](const auto& names, const auto& invariantNames) {
    const int k = ParseEnum(tp, names, invariantNames, n);
    if (k < 0) return -1;
    tp += n;
    return k;
  };
  switch (c) {
  case u'd':
    if (run <= 2) {
      // This checks only 1 to 31; whether the month has that day is settled in Finish, once month
      // and year are known.
      if (day != -1 || !readNumber(1, 2, twoLetters) || v < 1 || v > 31) return false;
      day = v;
    } else {
      if (weekday != -1) return false;
      weekday = run == 3 ? readName(FInfo.AbbreviatedDayNames, FInv.AbbreviatedDayNames)
                         : readName(FInfo.DayNames, FInv.DayNames);
      if (weekday < 0) return false;
    }
    break;
  case u'M': {
    if (month != -1) return false;
    int k = -1; // the month 1..12, -1 when nothing was read
    auto byName = [&](bool longNames, bool shortNames) {
      // Long names go first: "Mar" would match the start of "March" and leave "ch" unread.
      int idx = longNames ? readName(FInfo.MonthNames, FInv.MonthNames) : -1;
      if (idx < 0 && shortNames) idx = readName(FInfo.AbbreviatedMonthNames, FInv.AbbreviatedMonthNames);
      return idx < 0 ? -1 : idx + 1;
    };
    if (run == 1) {
      if (readNumber(1, 2, false)) k = v;
    } else if (run == 2) {
      if (FExact && readNumber(1, 2, true)) k = v;
    } else if (run == 3) {
      k = byName(!FExact, true);
    } else if (FExact) {
      k = byName(true, false);
    } else {
      // Free parsing takes digits first and falls back to names, which lets one "MMMM" pattern
      // serve both 5/1/2020 and 5 January 2020.
      k = readNumber(1, 2, false) ? v : byName(true, true);
    }
    if (k < 1 || k > 12) return false;
    month = k;
    break;
  }
  case u'y':
    if (year != -1) return false;
    if (run <= 2) {
      if (!readNumber(1, 2, twoLetters)) return false;
    } else if (!(FExact ? readNumber(4, 4, true) : readNumber(3, 4, false))) {
      return false;
    }
    // The number of digits read decides the century, not the pattern: 29 becomes 2029 and 30
    // becomes 1930, while 0029 read by "yyyy" stays the year 29.
    year = count <= 2 ? (v < 30 ? 2000 + v : 1900 + v) : v;
    break;
  case u'h':
    if (hour != -1 || !readNumber(1, 2, twoLetters) || v > 12) return false;
    // 12 is stored as 0 because Finish adds 12 for PM: 12 PM becomes 0 + 12 = 12 and 12 AM stays
    // 0.
    hour = v == 12 ? 0 : v;
    break;
  case u'H':
    // Exact parsing does not let a 24-hour field follow an AM/PM mark. used24 covers the other
    // order, where the mark comes after the hour and Finish compares the two.
    if (hour != -1 || (FExact && ampm != -1) || !readNumber(1, 2, twoLetters) || v > 23) return false;
    hour = v;
    used24 = true;
    break;
  case u'm':
    if (minute != -1 || !readNumber(1, 2, twoLetters) || v > 59) return false;
    minute = v;
    break;
  case u's':
    if (second != -1 || !readNumber(1, 2, twoLetters) || v > 59) return false;
    second = v;
    break;
  case u'f':
  case u'F':
    if (run > 7 || fraction != -1) return false;
    // A run of f needs exactly that many digits, a run of F takes up to that many, even none. The
    // digits are scaled by their count, so 25 gives 25 / 100 = 0.25 and 025 gives 0.025.
    if (c == u'f' ? !readNumber(static_cast<int>(run), static_cast<int>(run), true)
                  : !readNumber(0, static_cast<int>(run), false))
      return false;
    fraction = count == 0 ? 0.0 : v / std::pow(10.0, count);
    break;
  case u't':
    // A single t compares only the first letter of the marks, so "P" is enough for "PM".
    if (!ParseAmPm(tp, run == 1 ? 1 : 0, n)) return false;
    tp += n;
    break;
  case u'z': {
    if (zoneSign != -1 || tp >= s.size() || (s[tp] != u'+' && s[tp] != u'-')) return false;
    zoneSign = s[tp] == u'-' ? 1 : 0;
    ++tp;
    if (!readNumber(1, 2, run == 2)) return false;
    zoneHours = v;
    if (run >= 3) {
      const bool separator = ParseTimeSeparator(tp, n);
      // Minutes may follow a separator or come straight after the hours: +05:30 and +0530 both
      // read 5 and 30. Free parsing also takes +05 alone, exact parsing with "zzz" does not.
      if (separator || (tp < s.size() && DateTimeParserIsDigit(s[tp]))) {
        if (separator) tp += n;
        if (!readNumber(2, 2, true) || v > 59) return false;
        zoneMinutes = v;
      } else if (FExact) {
        return false;
      }
    }
    break;
  }
  // K is optional: when the text has neither Z nor a sign here, nothing is read and matching goes
  // on behind the K.
  case u'K':
    run = 1;
    if (tp < s.size() && s[tp] == u'Z') {
      ++tp;
    } else if (tp < s.size() && (s[tp] == u'+' || s[tp] == u'-')) {
      ++tp;
      if (tp >= s.size() || !readNumber(0, 2, false) || tp >= s.size()) return false;
      if (!DateTimeParserIsDigit(s[tp])) {
        if (!ParseString(tp, 0, FInfo.TimeSeparator, n)) return false;
        tp += n;
      }
      if (!readNumber(0, 2, false)) return false;
      run += std::min<size_t>(2, pat.size() - pp - 1); // the two pattern characters after K are passed over
    }
    break;
  case u'G':
    if (pat.substr(pp, 3) == u"GMT" && ParseString(tp, 0, u"GMT", n)) {
      tp += 3;
      run = 3;
    } else {
      if (tp >= s.size() || s[tp] != u'G') return false;
      ++tp;
      run = 1;
    }
    break;
  case u':':
    if (!ParseTimeSeparator(tp, n)) return false;
    tp += n;
    run = 1;
    break;
  case u'/':
    if (!ParseDateSeparator(tp, n)) return false;
    tp += n;
    run = 1;
    break;
  case u'.':
    run = 1;
    if (tp < s.size() && s[tp] == u'.') {
      ++tp;
    } else if (pp + 1 < pat.size() && pat[pp + 1] == u'F') {
      while (pp + run < pat.size() && pat[pp + run] == u'F') ++run;
    } else {
      return false;
    }
    break;
  default:
    if (s[tp] != c) return false;
    ++tp;
    run = 1;
    break;
  }
  pp += run;
  return true;
}

bool TAttempt::Run(std::u16string_view first, std::u16string_view second, bool hasSecond, TDateTime& value,
                   bool& incomplete) {
  // The preset value stays in place when the attempt fails, and incomplete describes this attempt
  // alone.
  rt::TryEncodeDate(1910, 1, 1, value);
  incomplete = false;
  if (first.empty() || FText.empty()) return false;
  s = TrimBlanks(FText, FStyles);
  std::u16string_view parts[3] = {TrimBlanks(first, FStyles), TrimBlanks(second, FStyles), std::u16string_view()};
  const int lastPart = hasSecond ? 1 : 0;
  int part = 0;
  std::u16string_view pat = parts[0];
  size_t pp = 0;
  bool previousEndedInT = false;
  bool trailing = false; // past the last part: only the skips of free parsing remain
  tp = 0;

  // The text drives the loop. For "2020-1-5 10:30" and "yyyy/MMMM/d" alone, the blank is skipped
  // as trailing and 10:30 remains, which is reported as incomplete; with "H:m" as second part, the
  // blank is skipped at its start and 10:30 is read.
  while (tp < s.size()) {
    // Each skip returns to the loop test, so a series such as "Monday, " is eaten piece by piece.
    // It also lets "10:30 PM" fit plain "H:m", the mark being picked up behind the pattern.
    if (!FExact && (pp == 0 || trailing) && SkipFreeWords(previousEndedInT)) continue;
    if (pp >= pat.size()) {
      if (FExact || trailing) break;
      previousEndedInT = !pat.empty() && pat.back() == u'T';
      if (part < lastPart) {
        pat = parts[++part];
      } else {
        pat = parts[2];
        trailing = true;
      }
      pp = 0;
      continue;
    }
    const char16_t pc = pat[pp];
    if (pc == u'\'' || pc == u'"') {
      size_t i = pp + 1;
      for (; i < pat.size() && pat[i] != pc; ++i) {
        if (tp >= s.size() || s[tp] != pat[i]) return false;
        ++tp;
      }
      pp = i < pat.size() ? i + 1 : i;
      continue;
    }
    if (pc == u'\\') {
      if (pp + 1 >= pat.size() || s[tp] != pat[pp + 1]) return false;
      ++tp;
      pp += 2;
      continue;
    }
    if (pc == u'%') {
      ++pp;
      continue;
    }
    const char16_t tc = s[tp];
    if (IsBlank(tc) || (tc == u',' && (IsBlank(pc) || (!FExact && pc == u'/')))) {
      if (FExact && !Tolerant()) {
        if (!IsBlank(pc)) return false;
        ++tp;
        ++pp;
      } else {
        while (tp < s.size() && (IsBlank(s[tp]) || s[tp] == u',')) ++tp;
        while (pp < pat.size() && (IsBlank(pat[pp]) || pat[pp] == u',')) ++pp;
        size_t n = 0;
        // Blanks can stand for the separator: in "5 January" the "/" is passed over since a letter
        // follows. In "5 - January" the dash is still there, so the "/" is kept to read it.
        if (!FExact && pp < pat.size() && pat[pp] == u'/' && !ParseDateSeparator(tp, n)) ++pp;
      }
      continue;
    }
    if (!ReadField(pat, pp)) return false;
  }

  // What is left of the pattern may only be optional fractions (".FFF") and zone letters (K).
  for (int k = part; k <= lastPart; ++k) {
    // If the text ends within the first part, the second is checked as well, so a date alone does
    // not fit a date plus "H:m".
    const std::u16string_view rest = k == part ? (trailing ? std::u16string_view() : pat.substr(std::min(pp, pat.size())))
                                               : parts[k];
    for (size_t i = 0; i < rest.size();) {
      if (rest[i] == u'K') {
        ++i;
      } else if (rest[i] == u'.' && i + 1 < rest.size() && rest[i + 1] == u'F') {
        ++i;
        while (i < rest.size() && rest[i] == u'F') ++i;
      } else {
        return false;
      }
    }
  }
  if (tp < s.size()) {
    if (tp == 0) return false;
    const char16_t before = s[tp - 1], at = s[tp];
    // A stop inside a number or word is a mismatch, not a rest worth retrying: "d" on 123 reads 12
    // and leaves 3.
    if ((DateTimeParserIsDigit(before) && DateTimeParserIsDigit(at)) || (IsLetter(before) && IsLetter(at))) return false;
    incomplete = true;
    return false;
  }
  return Finish(value);
}

bool TAttempt::Finish(TDateTime& value) {
  if (hour == -1) hour = 0;
  if (minute == -1) minute = 0;
  if (second == -1) second = 0;
  if (fraction == -1) fraction = 0;
  if (day == -1 && month == -1 && year == -1) {
    // 30 December 1899 is day 0 of TDateTime, so a time alone then gives a bare day fraction;
    // otherwise it falls on today.
    if (FStyles & TDateTimeStyles::NoCurrentDateDefault) {
      year = 1899, month = 12, day = 30;
    } else {
      const rt::TDateParts t = rt::DecodeDate(Today(FToday));
      year = t.Year, month = t.Month, day = t.Day;
    }
  }
  // Parts left out of a date take the first day, the first month or the current year: "January
  // 2020" is 1 January 2020, and "5 January" lies in this year.
  if (day == -1) day = 1;
  if (month == -1) month = 1;
  if (year == -1) year = rt::DecodeDate(Today(FToday)).Year;
  // In free parsing 10:30 PM read by "H" becomes 22:30 and 15:00 PM stays 15:00. Exact parsing
  // refuses a 24-hour field that disagrees with its mark, such as 10 PM or 15 AM.
  if (ampm == 0) {
    if (FExact && used24 && hour >= 12) return false;
    if (hour == 12) hour = 0;
  } else if (ampm == 1 && hour < 12) {
    if (FExact && used24) return false;
    hour += 12;
  }
  TDateTime date = 0, time = 0;
  // The encoded time serves only as a range check; the final one is computed below from
  // milliseconds.
  if (!rt::TryEncodeDate(year, month, day, date) || !rt::TryEncodeTime(hour, minute, second, 0, time)) return false;
  // A weekday in the text must agree with the date. DayOfWeek counts from 1, the name index from
  // 0.
  if (weekday != -1 && rt::DayOfWeek(date) - 1 != weekday) return false;
  // Fractions that round up to a whole second can carry into the next day; the carry moves the
  // day itself, as a time subtracted from a day before 1900 would move it the wrong way.
  int64_t msOfDay = ((hour * 60LL + minute) * 60 + second) * 1000 + std::llround(fraction * 1000.0);
  if (msOfDay >= 86400000) {
    msOfDay -= 86400000;
    date += 1;
    if (date > LastDateValue) return false;
  }
  time = static_cast<double>(msOfDay) / 86400000.0;
  // Before day 0 the time still counts away from zero: 06:00 on day -1 is -1.25, not -0.75.
  value = date >= 0 ? date + time : date - time;
  return true;
}

bool Attempt(std::u16string_view text, const DateTimeFormatInfo& info, bool exact, uint32_t styles,
             const std::optional<TDateTime>& today, std::u16string_view first, std::u16string_view second,
             bool hasSecond, TDateTime& value, bool& incomplete) {
  // A new object for each try keeps fields read by a failed pattern out of the next one.
  TAttempt attempt(text, info, exact, styles, today);
  return attempt.Run(first, second, hasSecond, value, incomplete);
}

// Free parsing; on failure `error` holds the reason.
bool CoreParse(std::u16string_view text, const TSarvexFormatSettings& settings, uint32_t styles, TDateTime& value,
               const std::optional<TDateTime>& today, std::u16string& error) {
  value = MinDateTimeValue;
  if (text.empty()) {
    error = NotRecognized;
    return false;
  }
  const DateTimeFormatInfo info = DateTimeFormatInfo::Create(settings);
  const std::vector<std::u16string>& candidates = YearMonthDayFormats(info.ShortDatePattern);
  if (candidates.empty()) {
    error = u"There is no valid date time format.";
    return false;
  }
  bool incomplete = false;
  auto tryOne = [&](std::u16string_view a, std::u16string_view b, bool hasSecond) {
    return Attempt(text, info, false, styles, today, a, b, hasSecond, value, incomplete);
  };
  // Full dates come first, alone and then, if text was left over, with each time format behind
  // them. incomplete is tested before the inner loop, whose tries overwrite it.
  for (const std::u16string& p : candidates) {
    if (tryOne(p, {}, false)) return true;
    if (incomplete)
      for (const std::u16string& t : TimeFormats)
        if (tryOne(p, t, true)) return true;
  }
  // From here on dates may lack the year, so only the order of day and month has to be known.
  const TOrder o = FindOrder(info.ShortDatePattern);
  if (o.d == std::u16string_view::npos || o.m == std::u16string_view::npos) {
    value = MinDateTimeValue;
    error = u"Order of month and date is not defined by " + info.ShortDatePattern;
    return false;
  }
  const std::vector<std::u16string>& shortFormats = o.d < o.m ? DayMonthShortFormats : MonthDayShortFormats;
  for (const std::u16string& p : shortFormats)
    if (tryOne(p, {}, false)) return true;
  // Last come texts that start with a time: the time alone, then followed by a short or a full
  // date. Patterns ending in T are left out there, as that T announces a time after the date.
  for (const std::u16string& t : TimeFormats) {
    if (tryOne(t, {}, false)) return true;
    if (!incomplete) continue;
    for (const std::u16string& p : shortFormats)
      if (tryOne(t, p, true)) return true;
    for (const std::u16string& p : candidates)
      if (p.back() != u'T' && tryOne(t, p, true)) return true;
  }
  // When all patterns fail, value holds 1 January 1910; empty text and an undefined order leave
  // MinDateTimeValue instead.
  rt::TryEncodeDate(1910, 1, 1, value);
  error = NotRecognized;
  return false;
}

} // namespace

bool TDateTimeParser::TryParse(std::u16string_view text, const TSarvexFormatSettings& settings, uint32_t styles,
                               TDateTime& value, std::optional<TDateTime> today) {
  std::u16string error;
  return CoreParse(text, settings, styles, value, today, error);
}

// Same parsing as TryParse, but a failure throws EConvertError with the reason CoreParse gave.
TDateTime TDateTimeParser::Parse(std::u16string_view text, const TSarvexFormatSettings& settings, uint32_t styles,
                                 std::optional<TDateTime> today) {
  std::u16string error;
  TDateTime value = 0;
  if (!CoreParse(text, settings, styles, value, today, error)) throw EConvertError(error);
  return value;
}

// The patterns are tried in the given order and the first that fits the whole text wins, so an
// ambiguous text depends on that order. Blank patterns are passed over, and an empty list fails
// with MinDateTimeValue.
bool TDateTimeParser::TryParseExact(std::u16string_view text, const std::vector<std::u16string>& patterns,
                                    const TSarvexFormatSettings& settings, uint32_t styles, TDateTime& value,
                                    std::optional<TDateTime> today) {
  const DateTimeFormatInfo info = DateTimeFormatInfo::Create(settings);
  for (const std::u16string& p : patterns) {
    if (rt::Trim(p).empty()) continue;
    bool incomplete = false;
    if (Attempt(text, info, true, styles, today, p, {}, false, value, incomplete)) return true;
  }
  value = MinDateTimeValue;
  return false;
}

} // namespace sarvex
