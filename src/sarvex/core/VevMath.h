#pragma once
// Numeric helpers of the library: rounding that halves to even, tolerant comparison of doubles,
// day counts between date-times and general number text.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

class VevMath {
public:
  static double Truncate(double x);
  static double Floor(double x);
  static double Ceiling(double x);
  // The fractional part of a / b, times b.
  static double Modulus(double a, double b);
  // To an integer, halves to even.
  static double Round(double x);
  // To `digits` decimals (-20 to 20; negative digits round to tens, hundreds, ...), halves to
  // even; other digit counts raise ERangeError.
  static double Round(double x, int32_t digits);
  // With halvesUp, a positive half (fraction 0.5 within the tolerance of CompareToValues)
  // rounds up; everything else as Round(x).
  static double Round(double x, bool halvesUp);
  // e^x, with 0 and infinity outside the range a double can hold.
  static double Exp(double x);
  static bool IsInfinity(double x);
  // General text with `precision` significant digits and an exponent that always shows its
  // sign ("1E+10", "1E-10").
  static std::u16string FloatToStrGeneral(double value, int32_t precision, int32_t digits,
                                          const TFormatSettings& settings);
};

class VevMisc {
public:
  // An OLE currency value (1/10000 units) as a double.
  static double DecimalFromOACurrency(int64_t value);
  // Hexadecimal digits only (up to 16, as a 64-bit pattern); raises EConvertError otherwise.
  static int64_t HexToNumber(std::u16string_view text);
  static bool TryParse(std::u16string_view text, int32_t& value);
  static bool TryParse(std::u16string_view text, int64_t& value);
};

// -1 when a < b, 1 when a > b, 0 otherwise.
int32_t CompareToValues(int32_t a, int32_t b);
int32_t CompareToValues(uint8_t a, uint8_t b);
int32_t CompareToValues(uint16_t a, uint16_t b);
// Doubles count as equal when |a - b| <= max(min(|a|, |b|) * 1E-12, 1E-12).
int32_t CompareToValues(double a, double b);

// The whole days between two date-times, negative when a is earlier than b. Raises ERangeError
// for values that are no date-times (not finite, or beyond the calendar).
int32_t DaysBetweenSign(double a, double b);

} // namespace sarvex
