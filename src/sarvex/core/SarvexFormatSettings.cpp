/*
 * Builds the number, date and currency conventions of a culture and compares and changes the case
 * of text under its locale. FormatSettingsFromLocale starts from the invariant record, lays the
 * runtime's locale conventions over it, rewrites the date patterns and derives the currency fields
 * from ICU's pattern. CreateCurrent pairs that record with a checked locale name, and Current and
 * Invariant each keep one such object for the life of the process. The locale steers only
 * collation and case mapping, while the record carries the formats.
 */
#include "sarvex/core/SarvexFormatSettings.h"

#include "runtime/FormatSettings.h"

#include <unicode/coll.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace sarvex {

namespace {

std::u16string ToU16(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// The ICU string aliases the caller's characters instead of copying them, so the text must outlive
// it. ICU lengths are 32-bit, hence the size check before the cast.
icu::UnicodeString ToIcu(std::u16string_view s) {
  if (s.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("Text too long");
  return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
}

bool SarvexFormatSettingsIsBlank(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009'; }

// Rewrites an ICU date-time pattern in the classic letters the library's formats use:
// weekdays as d runs, full years as yyyy, stand-alone months as M, the AM/PM field as AMPM.
std::u16string ClassicPattern(const std::u16string& p) {
  // Works run by run, a run being one letter repeated: "EEEE, d. MMMM y" becomes "dddd, d. MMMM
  // yyyy".
  std::u16string r;
  for (size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    // Quoted text is copied with its quotes, so letters inside it are not taken for fields; an
    // unclosed quote runs to the end.
    if (c == u'\'') {
      const size_t close = p.find(u'\'', i + 1);
      const size_t end = close == std::u16string::npos ? p.size() : close + 1;
      r.append(p, i, end - i);
      i = end;
      continue;
    }
    size_t j = i;
    while (j < p.size() && p[j] == c) ++j;
    const size_t run = j - i;
    switch (c) {
    case u'E': case u'c': case u'e': r += run >= 4 ? u"dddd" : u"ddd"; break;
    case u'y': case u'Y': case u'u': r += run == 2 ? u"yy" : u"yyyy"; break;
    case u'L': r.append(run, u'M'); break;
    case u'a': r += u"AMPM"; break;
    case u'k': r.append(run, u'H'); break; // 1-24 hours
    case u'K': r.append(run, u'h'); break; // 0-11 hours
    default:
      // Letters the classic formats do not know (eras, day periods, zones, weeks, quarters) would
      // be printed as text: they are left out.
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
        if (std::u16string_view(u"dMyhHmsSf").find(c) == std::u16string_view::npos) break;
      }
      r.append(run, c);
      break;
    }
    i = j;
  }
  // Dropping a field can leave its gap at either end: "h:mm a zzzz" has become "h:mm AMPM " here
  // and loses the last blank.
  size_t b = 0, e = r.size();
  while (b < e && SarvexFormatSettingsIsBlank(r[b])) ++b;
  while (e > b && SarvexFormatSettingsIsBlank(r[e - 1])) --e;
  return r.substr(b, e - b);
}

// The shape of a currency pattern: C the symbol, N the number, '-' '(' ')' the sign, ' ' a gap.
std::string CurrencyShape(const std::u16string& pattern) {
  // Equal neighbours collapse into one letter, so "#,##0.00" is a single N, while signs and
  // brackets are added each time. Quoted text and characters of no listed kind add nothing.
  std::string shape;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    char t = 0;
    if (c == u'\'') {
      const size_t close = pattern.find(u'\'', i + 1);
      if (close == std::u16string::npos) break;
      i = close;
      continue;
    }
    if (c == u'\u00A4') t = 'C';
    else if (c == u'#' || c == u',' || c == u'.' || (c >= u'0' && c <= u'9')) t = 'N';
    else if (c == u'-' || c == u'(' || c == u')') t = static_cast<char>(c);
    else if (SarvexFormatSettingsIsBlank(c)) t = ' ';
    if (t && (shape.empty() || shape.back() != t || t == '-' || t == '(' || t == ')')) shape += t;
  }
  return shape;
}

// Any step that fails leaves the fields it would have set as the caller filled them, so the record
// must hold usable values beforehand.
void FillCurrency(const icu::Locale& loc, TFormatSettings& fs) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(loc, status);
  if (U_SUCCESS(status)) fs.CurrencyString = ToU16(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createCurrencyInstance(loc, status));
  auto* df = dynamic_cast<icu::DecimalFormat*>(nf.get());
  if (U_FAILURE(status) || !df) return;
  // Clamped because the field has only 8 bits.
  fs.CurrencyDecimals = static_cast<uint8_t>(std::clamp(df->getMaximumFractionDigits(), 0, 255));
  icu::UnicodeString up;
  df->toPattern(up);
  std::u16string pattern = ToU16(up);
  std::u16string positive = pattern, negative;
  if (const size_t semi = pattern.find(u';'); semi != std::u16string::npos) {
    positive = pattern.substr(0, semi);
    negative = pattern.substr(semi + 1);
  } else {
    // In ICU's pattern syntax a pattern without a negative part means the positive one with a
    // minus sign in front.
    negative = u"-" + positive;
  }
  // The index in this table is the CurrencyFormat code, so the order must not change. "#,##0.00 ¤"
  // has the shape "N C" and gives 3.
  static constexpr const char* positiveShapes[] = {"CN", "NC", "C N", "N C"};
  const std::string pos = CurrencyShape(positive);
  for (uint8_t k = 0; k < 4; ++k)
    if (pos == positiveShapes[k]) fs.CurrencyFormat = k;
  // Here too the index is the code, now for NegCurrFormat: "-#,##0.00 ¤" has the shape "-N C" and
  // gives 8.
  static constexpr const char* negativeShapes[] = {"(CN)", "-CN",   "C-N",  "CN-",  "(NC)", "-NC",  "N-C",   "NC-",
                                                   "-N C", "-C N",  "N C-", "C N-", "C -N", "N- C", "(C N)", "(N C)"};
  const std::string neg = CurrencyShape(negative);
  // For a shape missing from the table: even CurrencyFormat codes put the symbol first and get 1
  // ("-$1"), odd ones put it last and get 5 ("-1$").
  fs.NegCurrFormat = fs.CurrencyFormat % 2 == 0 ? 1 : 5;
  for (uint8_t k = 0; k < 16; ++k)
    if (neg == negativeShapes[k]) fs.NegCurrFormat = k;
}

} // namespace

// Sets all the fields the library adds to the runtime's record. FormatSettingsFromLocale relies on
// this: TwoDigitYearCenturyWindow, for one, is not touched again there.
void CreateInvariantFormat(TFormatSettings& f) {
  f.CurrencyString = u"\u00A4";
  f.CurrencyFormat = 0;
  f.CurrencyDecimals = 2;
  f.DateSeparator = u'/';
  f.TimeSeparator = u':';
  f.ListSeparator = u',';
  f.ShortDateFormat = u"MM/dd/yyyy";
  f.LongDateFormat = u"dddd, dd MMMMM yyyy HH:mm:ss";
  f.TimeAMString = u"AM";
  f.TimePMString = u"PM";
  f.ShortTimeFormat = u"HH:mm";
  f.LongTimeFormat = u"HH:mm:ss";
  f.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  f.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  f.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  f.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  f.ThousandSeparator = u',';
  f.DecimalSeparator = u'.';
  f.TwoDigitYearCenturyWindow = 50;
  f.NegCurrFormat = 0;
}

// Assigning through the base type replaces only the runtime's part and keeps the library's own
// fields. It has to come before the pattern rewriting and the list separator, which both read the
// locale's values.
TFormatSettings FormatSettingsFromLocale(const std::string& localeName) {
  TFormatSettings f;
  CreateInvariantFormat(f);
  // The runtime's conventions of the locale, with the patterns in the library's letters.
  static_cast<morvaine::runtime::TFormatSettings&>(f) = morvaine::runtime::TFormatSettings::FromLocale(localeName);
  f.ShortDateFormat = ClassicPattern(f.ShortDateFormat);
  f.LongDateFormat = ClassicPattern(f.LongDateFormat);
  f.ShortTimeFormat = ClassicPattern(f.ShortTimeFormat);
  f.LongTimeFormat = ClassicPattern(f.LongTimeFormat);
  // Cultures writing decimals with a comma separate lists with a semicolon.
  f.ListSeparator = f.DecimalSeparator == u',' ? u';' : u',';
  FillCurrency(icu::Locale(localeName.c_str()), f);
  return f;
}

// Searches ICU's list for the name as given and in ICU's normal spelling, so "en-us" is found as
// "en_US". The result is spelled as in the list.
std::string MachineLocaleName(const std::string& userLocale) {
  if (userLocale.empty()) return {};
  const std::string canonical = icu::Locale(userLocale.c_str()).getName();
  int32_t count = 0;
  const icu::Locale* known = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = known[i].getName();
    if (userLocale == name || canonical == name) return name;
  }
  return {};
}

std::string MachineLocaleName() { return MachineLocaleName(morvaine::runtime::TFormatSettings::UserLocaleName()); }

// An empty name selects the root locale explicitly, which keeps comparison and case mapping
// independent of the machine's default locale.
TSarvexFormatSettings::TSarvexFormatSettings(const TFormatSettings& format, const std::string& localeName)
    : FLocaleName(localeName),
      FLocaleID(localeName.empty() ? icu::Locale::getRoot() : icu::Locale(localeName.c_str())),
      FFormat(format) {}

// Defined here because the header only forward-declares icu::Collator, and the unique_ptr members
// need the complete type to delete it.
TSarvexFormatSettings::~TSarvexFormatSettings() = default;

const TSarvexFormatSettings& TSarvexFormatSettings::Current() {
  // Initialisation of a local static is thread-safe and happens once, so a later change of the
  // user's locale has no effect on this object.
  static const std::unique_ptr<TSarvexFormatSettings> current =
      CreateCurrent(morvaine::runtime::TFormatSettings::UserLocaleName());
  return *current;
}

const TSarvexFormatSettings& TSarvexFormatSettings::Invariant() {
  static const std::unique_ptr<TSarvexFormatSettings> invariant = [] {
    TFormatSettings f;
    CreateInvariantFormat(f);
    return std::make_unique<TSarvexFormatSettings>(f, std::string());
  }();
  return *invariant;
}

// The two arguments can differ: a locale ICU does not list still gets its conventions from
// FormatSettingsFromLocale, but has an empty name and so sorts and changes case by the root
// locale.
std::unique_ptr<TSarvexFormatSettings> TSarvexFormatSettings::CreateCurrent(const std::string& userLocale) {
  return std::make_unique<TSarvexFormatSettings>(FormatSettingsFromLocale(userLocale), MachineLocaleName(userLocale));
}

// call_once lets threads share a const object while the mutable collators are made. A collator
// that cannot be created stays null and is not tried again, so callers must check for null.
const icu::Collator* TSarvexFormatSettings::Collator(bool ignoreCase) const {
  std::call_once(FCollatorsMade, [this] {
    UErrorCode status = U_ZERO_ERROR;
    FCollator.reset(icu::Collator::createInstance(FLocaleID, status));
    if (U_FAILURE(status)) FCollator.reset();
    status = U_ZERO_ERROR;
    FCollatorIgnoreCase.reset(icu::Collator::createInstance(FLocaleID, status));
    // Secondary strength drops case differences but keeps accents: "a" equals "A" but not "á".
    if (U_FAILURE(status)) FCollatorIgnoreCase.reset();
    else FCollatorIgnoreCase->setStrength(icu::Collator::SECONDARY);
  });
  return ignoreCase ? FCollatorIgnoreCase.get() : FCollator.get();
}

// Falls back to the order of UTF-16 code units when there is no collator or ICU reports an error.
int TSarvexFormatSettings::CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) const {
  const icu::Collator* coll = Collator(ignoreCase);
  if (!coll) return a.compare(b);
  if (a.size() > static_cast<size_t>(INT32_MAX) || b.size() > static_cast<size_t>(INT32_MAX))
    throw std::length_error("Text too long");
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = coll->compare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                           reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                                           status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::u16string TSarvexFormatSettings::ToUpper(std::u16string_view s) const {
  // ICU copies the aliased text before changing it, so the caller's characters stay as they are.
  // The result can be longer than the input: "ß" becomes "SS".
  icu::UnicodeString u = ToIcu(s);
  u.toUpper(FLocaleID);
  return ToU16(u);
}

std::u16string TSarvexFormatSettings::ToLower(std::u16string_view s) const {
  icu::UnicodeString u = ToIcu(s);
  u.toLower(FLocaleID);
  return ToU16(u);
}

} // namespace sarvex
