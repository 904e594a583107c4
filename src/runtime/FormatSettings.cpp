/*
 * Fills a set of number and date conventions from ICU's data for one locale. The set starts with
 * the United States defaults, and a field is replaced only when ICU delivers something for it, so
 * a partial failure keeps the defaults. Date and time patterns come from ICU's own formatters; the
 * short date is then narrowed to day, month and year, and separators are picked out of the short
 * patterns. The user's locale name is read from the environment and goes through the same path.
 */
#include "runtime/FormatSettings.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <memory>

namespace morvaine::runtime {

namespace {

std::u16string ToU16(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// A formatter that is no SimpleDateFormat, or none at all, gives an empty pattern, which
// FromLocale takes as a sign to keep the default.
std::u16string Pattern(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle, const icu::Locale& loc) {
  std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, loc));
  auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(f.get());
  if (!sdf) return {};
  icu::UnicodeString p;
  sdf->toPattern(p);
  return ToU16(p);
}

// Short date patterns always show four-digit years, as the classic short date format does, and
// keep only day, month and year fields: an era or a day period would be printed as letters.
std::u16string WidenYear(const std::u16string& p) {
  std::u16string r;
  for (size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    size_t j = i;
    while (j < p.size() && p[j] == c) ++j;
    if (c == u'\'') {
      const size_t close = p.find(u'\'', i + 1);
      // Quoted text is copied with its quotes and not looked into, so a y inside it is not
      // widened; an unclosed quote takes the rest.
      j = close == std::u16string::npos ? p.size() : close + 1;
      r.append(p, i, j - i);
    } else if (c == u'y') {
      // Whatever its length, a run of y becomes four: "M/d/yy" gives "M/d/yyyy".
      r += u"yyyy";
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      // Dropping an era as in "d/M/y G" leaves a blank at the end, which the loops below strip.
      if (c == u'd' || c == u'M') r.append(p, i, j - i);
    } else {
      r.append(p, i, j - i);
    }
    i = j;
  }
  while (!r.empty() && (r.back() == u' ' || r.back() == u'\u00A0')) r.pop_back();
  while (!r.empty() && (r.front() == u' ' || r.front() == u'\u00A0')) r.erase(r.begin());
  return r;
}

// Returns the first character that is neither a letter, a blank nor inside quotes: "dd.MM.yy"
// gives the dot, and a pattern without one gives def.
char16_t FirstSeparator(const std::u16string& p, char16_t def) {
  bool inQuote = false;
  for (char16_t c : p) {
    if (c == u'\'') inQuote = !inQuote;
    else if (!inQuote && !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) && c != u' ') return c;
  }
  return def;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const std::string& localeName) {
  TFormatSettings fs;
  const icu::Locale loc(localeName.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols dfs(loc, status);
  if (U_SUCCESS(status)) {
    const auto dec = dfs.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    const auto grp = dfs.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    // The fields hold one UTF-16 unit, so a longer symbol is passed over and the default stays.
    if (dec.length() == 1) fs.DecimalSeparator = dec.charAt(0);
    if (grp.length() == 1) fs.ThousandSeparator = grp.charAt(0);
  }
  const std::u16string shortDate = Pattern(icu::DateFormat::kShort, icu::DateFormat::kNone, loc);
  if (!shortDate.empty()) {
    fs.ShortDateFormat = WidenYear(shortDate);
    fs.DateSeparator = FirstSeparator(shortDate, u'/');
  }
  const std::u16string longDate = Pattern(icu::DateFormat::kFull, icu::DateFormat::kNone, loc);
  if (!longDate.empty()) fs.LongDateFormat = longDate;
  const std::u16string shortTime = Pattern(icu::DateFormat::kNone, icu::DateFormat::kShort, loc);
  if (!shortTime.empty()) {
    fs.ShortTimeFormat = shortTime;
    fs.TimeSeparator = FirstSeparator(shortTime, u':');
  }
  const std::u16string longTime = Pattern(icu::DateFormat::kNone, icu::DateFormat::kMedium, loc);
  if (!longTime.empty()) fs.LongTimeFormat = longTime;

  // ICU calls do nothing when handed a failed status, so an earlier failure must be cleared before
  // this one.
  status = U_ZERO_ERROR;
  icu::DateFormatSymbols dts(loc, status);
  if (U_SUCCESS(status)) {
    int32_t n = 0;
    const icu::UnicodeString* ampm = dts.getAmPmStrings(n);
    if (n >= 2) {
      fs.TimeAMString = ToU16(ampm[0]);
      fs.TimePMString = ToU16(ampm[1]);
    }
    const icu::UnicodeString* m = dts.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    // Both limits are needed: the array has 12 slots, and some calendars list 13 months.
    for (int i = 0; i < 12 && i < n; ++i) fs.LongMonthNames[i] = ToU16(m[i]);
    m = dts.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    for (int i = 0; i < 12 && i < n; ++i) fs.ShortMonthNames[i] = ToU16(m[i]);
    // ICU weekday arrays start with an empty slot at index 0; Sunday is 1.
    const icu::UnicodeString* d = dts.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    for (int i = 0; i < 7 && i + 1 < n; ++i) fs.LongDayNames[i] = ToU16(d[i + 1]);
    d = dts.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    for (int i = 0; i < 7 && i + 1 < n; ++i) fs.ShortDayNames[i] = ToU16(d[i + 1]);
  }
  return fs;
}

std::string TFormatSettings::UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v && std::string(v) != "C" && std::string(v) != "POSIX") {
      std::string s(v);
      // Cuts off codeset and modifier: "de_DE.UTF-8" becomes "de_DE".
      const size_t dot = s.find_first_of(".@");
      if (dot != std::string::npos) s.resize(dot);
      return s;
    }
  }
  return "en_US";
}

TFormatSettings TFormatSettings::FromUserLocale() { return FromLocale(UserLocaleName()); }

} // namespace morvaine::runtime
