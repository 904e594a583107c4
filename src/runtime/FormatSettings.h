#pragma once
// Number and date conventions passed explicitly to every conversion that depends on them,
// instead of a process-wide setting that an operation would switch and restore.
#include <array>
#include <string>

namespace morvaine::runtime {

struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  // Date patterns with d, M and y letters ("M/d/yyyy"); time patterns with h, m, s and AM/PM.
  std::u16string ShortDateFormat = u"M/d/yyyy";
  std::u16string LongDateFormat = u"dddd, MMMM d, yyyy";
  std::u16string ShortTimeFormat = u"h:mm AMPM";
  std::u16string LongTimeFormat = u"h:mm:ss AMPM";
  std::u16string TimeAMString = u"AM";
  std::u16string TimePMString = u"PM";
  std::array<std::u16string, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<std::u16string, 12> LongMonthNames{u"January", u"February", u"March",     u"April",
                                                u"May",     u"June",     u"July",      u"August",
                                                u"September", u"October", u"November", u"December"};
  std::array<std::u16string, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<std::u16string, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};

  bool operator==(const TFormatSettings&) const = default;

  // United States English conventions, fixed: the default-constructed value.
  static TFormatSettings Invariant() { return {}; }
  // The conventions of an ICU locale ("en_US", "de_DE", "fr_CA"); unknown names fall back to ICU's root.
  static TFormatSettings FromLocale(const std::string& localeName);
  // The user's locale, from the environment (LC_ALL, LC_NUMERIC/LC_TIME, LANG) through ICU.
  static TFormatSettings FromUserLocale();
  // The user's locale name in ICU form ("en_US").
  static std::string UserLocaleName();
};

} // namespace morvaine::runtime
