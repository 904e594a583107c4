#pragma once
// Reading a date, a time or both from text under a set of regional settings, the way a
// spreadsheet user types them: with or without weekday names, month names or numbers, two- or
// four-digit years, AM/PM marks, fractional seconds and zone suffixes (read and ignored).
//
// Free parsing picks candidate patterns from the order of day, month and year in the short date
// pattern and tries them alone and combined with time patterns; exact parsing tries the caller's
// patterns. Pattern letters: d dd (day) ddd dddd (weekday) M MM MMM MMMM (month) y yy yyyy (year)
// h hh H HH m mm s ss f..fffffff F..FFFFFFF t tt z zz zzz K Z G; ':' and '/' stand for the
// separators, quotes and backslash make literals.
#include "sarvex/core/SarvexFormatSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvex {

using TDateTime = double;

// The lowest date value (1 January 100): the value of a failed exact parse.
inline constexpr TDateTime MinDateTimeValue = -657434.0;

// Style bits of a parse.
namespace TDateTimeStyles {
inline constexpr uint32_t AllowLeadingWhite = 1;    // leading blanks of text and pattern are removed
inline constexpr uint32_t AllowTrailingWhite = 2;   // trailing blanks of text and pattern are removed
inline constexpr uint32_t AllowInnerWhite = 4;      // blanks inside the text are tolerated
inline constexpr uint32_t NoCurrentDateDefault = 8; // a text without a date gets 30 December 1899
inline constexpr uint32_t AdjustToUniversal = 16;   // accepted, without effect
} // namespace TDateTimeStyles

// The names, separators and patterns one parse works with.
struct DateTimeFormatInfo {
  std::u16string DatePattern;
  std::u16string ShortDatePattern;
  std::u16string AMDesignator;
  std::u16string PMDesignator;
  std::u16string TimeSeparator;
  std::u16string DateSeparator;
  std::array<std::u16string, 12> MonthNames;
  std::array<std::u16string, 12> AbbreviatedMonthNames;
  std::array<std::u16string, 7> DayNames;            // Sunday first
  std::array<std::u16string, 7> AbbreviatedDayNames; // Sunday first

  static DateTimeFormatInfo Create(const TSarvexFormatSettings& settings);
  static DateTimeFormatInfo InvariantInfo();
};

class TDateTimeParser {
public:
  // `today` stands for the clock (today's date and the current year); the system's local date
  // when not given. It matters only for texts without a full date.

  // Free parsing; false for text it does not recognise (value 1 January 1910, or the lowest date
  // value for an empty text or a short date pattern without day or month).
  static bool TryParse(std::u16string_view text, const TSarvexFormatSettings& settings, uint32_t styles,
                       TDateTime& value, std::optional<TDateTime> today = std::nullopt);
  // Free parsing; raises EConvertError for text it does not recognise.
  static TDateTime Parse(std::u16string_view text, const TSarvexFormatSettings& settings, uint32_t styles,
                         std::optional<TDateTime> today = std::nullopt);
  // Tries the given patterns in order (blank ones skipped); on failure the value is MinDateTimeValue.
  static bool TryParseExact(std::u16string_view text, const std::vector<std::u16string>& patterns,
                            const TSarvexFormatSettings& settings, uint32_t styles, TDateTime& value,
                            std::optional<TDateTime> today = std::nullopt);
};

} // namespace sarvex
