#pragma once
// Conversions between numbers, booleans, dates and text. Culture-dependent conversions take a
// culture selector: 1 means the current format settings, any other value the invariant ones.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

using TDateTime = double;

// The settings a culture selector stands for.
const TSarvexFormatSettings& SettingsForCulture(int32_t culture);

// "X4" gives at least 4 upper-case hexadecimal digits, "x" lower-case ones; any other format decimal.
std::u16string FormatInt(std::u16string_view format, int32_t value);
// Formats by a picture of "0" (forced digit), "#" (optional digit), "." (decimal separator),
// "," (grouping) and "E+00"/"E-00" (exponent with at least that many digits); characters before
// the first and after the last placeholder are copied as they stand.
std::u16string FormatFloatCulture(std::u16string_view format, bool invariant, double value);
std::u16string FormatFloatPicture(std::u16string_view format, double value, const TFormatSettings& settings);
// The formula words "TRUE" and "FALSE".
std::u16string VevBoolToStr(bool value);

// General number text: the shorter of fixed and scientific notation with `precision` significant
// digits and no trailing zeros; scientific is used when the integer part has more than
// `precision` digits or the number is below 0.00001, with at least `digits` exponent digits and a
// sign only when the exponent is negative ("1E15", "1E-5"). Non-finite numbers give "NAN",
// "INF" and "-INF".
std::u16string FloatToStrGeneralRaw(double value, int precision, int digits, char16_t decimalSeparator);

class Convert {
public:
  // 0 and 0.001 < |x| < 1E14: up to 15 significant digits without exponent; else
  // "#.##############E+00".
  static std::u16string ToString(int32_t culture, double x);
  // As ToString, with 17 digits when 15 do not read back to exactly x.
  static std::u16string ToStringRoundtrip(int32_t culture, double x);
  static std::u16string ToString(int32_t value);
  static std::u16string ToString(int64_t value);
  // Base64 text of bytes, with the line breaks of the MIME writer.
  static std::u16string ToBase64String(std::span<const uint8_t> bytes);

  // Strict text to double with the chosen decimal separator; raises EConvertError. A value below
  // the smallest double reads as 0, one above the largest is an error.
  static double ToDouble(std::u16string_view text, int32_t culture);
  // A number of XML markup: ToDouble with the invariant format, without raising. A number just past
  // the largest double that is that double printed to 15 or 16 significant digits (Perl prints
  // -DBL_MAX as "-1.79769313486232e+308") reads as that double, with beyond set; any other number
  // past the range stays unreadable.
  static bool TryXmlToDouble(std::u16string_view text, double& value, bool& beyond);
  // Decimal integers; raise EConvertError.
  static int32_t ToInt32(std::u16string_view text);
  static int64_t ToInt64(std::u16string_view text);
  // Rounded to the nearest integer, halves to even; raise ERangeError outside the type's range.
  static int32_t ToInt32(double value);
  static int64_t ToInt64(double value);

  static bool TryParse(std::u16string_view text, int32_t& value);
  // Text to double that accepts thousands separators at grouping positions only ("1,234,567.5"),
  // with the decimal separator of the settings. False for anything else.
  static bool TryStrToFloatEx(std::u16string_view text, double& value, const TSarvexFormatSettings& settings);
  static bool TryStrToFloatEx(std::u16string_view text, double& value, const TFormatSettings& settings);

  // Free parsing of a date-time under the current settings; a text without a date part gets
  // 30 December 1899.
  static bool TryToDateTimeCurrentCulture(std::u16string_view text, TDateTime& value);
  // Exact parsing against the patterns under the current settings.
  static bool TryToDateTimeCurrentCultureExact(std::u16string_view text,
                                               const std::vector<std::u16string>& patterns, TDateTime& value);
  // Free parsing under the invariant settings, for date-times stored in files; raises
  // EConvertError when the text is no date-time.
  static TDateTime ToISODateTime(std::u16string_view text);

  // Empty for a value that is no date-time of years 1 to 9999.
  static std::u16string ToShortDateString(const TSarvexFormatSettings& settings, TDateTime value);
  static std::u16string ToShortTimeString(const TSarvexFormatSettings& settings, TDateTime value);
  static std::u16string ToLongTimeString(const TSarvexFormatSettings& settings, TDateTime value);
};

} // namespace sarvex
