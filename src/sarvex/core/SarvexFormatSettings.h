#pragma once
// The number and date conventions that culture-dependent conversions of the library choose
// between: those of the user's locale (Current) and fixed culture-neutral ones (Invariant).
// Both objects are built once and only read afterwards, so any thread may use them.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/FormatSettings.h"

#include <unicode/locid.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace sarvex {

// One culture's conventions, as a plain record copied by value: the runtime's conventions (separators,
// date and time patterns, AM/PM texts, month and day names, Sunday first) and what only the library
// needs besides.
struct TFormatSettings : morvaine::runtime::TFormatSettings {
  std::u16string CurrencyString;
  uint8_t CurrencyFormat = 0;   // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t CurrencyDecimals = 0;
  char16_t ListSeparator = 0;
  uint16_t TwoDigitYearCenturyWindow = 0;
  uint8_t NegCurrFormat = 0; // 0 "($1)", 1 "-$1", ... 15 "(1 $)"

  bool operator==(const TFormatSettings&) const = default;
};

// Fills a record with the fixed culture-neutral conventions.
void CreateInvariantFormat(TFormatSettings& format);

// The conventions ICU gives for a locale name ("en_US", "de_DE"); unknown names get ICU's fallback.
TFormatSettings FormatSettingsFromLocale(const std::string& localeName);

// The user's default locale name when ICU knows that locale, else the empty string.
std::string MachineLocaleName();
// The same for a given user locale name; the check the parameterless form makes.
std::string MachineLocaleName(const std::string& userLocale);

class TSarvexFormatSettings {
public:
  // Copies the record and looks the locale up from the name (the root locale for an empty name).
  TSarvexFormatSettings(const TFormatSettings& format, const std::string& localeName);
  ~TSarvexFormatSettings();
  TSarvexFormatSettings(const TSarvexFormatSettings&) = delete;
  TSarvexFormatSettings& operator=(const TSarvexFormatSettings&) = delete;

  // The user's settings, built on first use from the user's locale.
  static const TSarvexFormatSettings& Current();
  // The fixed culture-neutral settings with an empty locale name.
  static const TSarvexFormatSettings& Invariant();
  // What Current is for a user whose locale is userLocale; lets callers and tests fix the culture.
  static std::unique_ptr<TSarvexFormatSettings> CreateCurrent(const std::string& userLocale);

  const std::string& LocaleName() const { return FLocaleName; }
  const icu::Locale& LocaleID() const { return FLocaleID; }
  const TFormatSettings& FormatSettings() const { return FFormat; }

  // Culture-aware order of two texts under LocaleID: negative, 0 or positive. Ignoring case
  // still tells accented letters apart.
  int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase) const;
  // Full Unicode case mapping under LocaleID.
  std::u16string ToUpper(std::u16string_view s) const;
  std::u16string ToLower(std::u16string_view s) const;

private:
  // The collator for CompareText. Both are made on the first comparison: loading a locale's
  // collation takes memory and time that settings used only to read or write numbers (a file's
  // theme read with the invariant settings) do not need.
  const icu::Collator* Collator(bool ignoreCase) const;

  std::string FLocaleName;
  icu::Locale FLocaleID;
  TFormatSettings FFormat;
  mutable std::once_flag FCollatorsMade;
  mutable std::unique_ptr<icu::Collator> FCollator;           // case-sensitive
  mutable std::unique_ptr<icu::Collator> FCollatorIgnoreCase; // secondary strength
};

struct TRegionalSettings {
  static TFormatSettings CurrentCulture() { return TSarvexFormatSettings::Current().FormatSettings(); }
  static TFormatSettings InvariantCulture() { return TSarvexFormatSettings::Invariant().FormatSettings(); }
};

} // namespace sarvex
