#pragma once
// Date serials of the spreadsheet formats. A date-time value counts days from 1899-12-30; a
// serial of the 1900 system counts 1900-01-01 as 1 and keeps the day 1900-02-29, which never
// existed, as serial 60; a serial of the 1904 system is the date-time value minus 1462.
#include <cstdint>
#include <string>

namespace sarvex {

class TVevDateTime {
public:
  // Converted values must lie strictly between these limits.
  static constexpr double LowerLimit = -657435.0;
  static constexpr double UpperLimit = 2958466.0;

  // Date-time value to serial; raises the parameter-range message for "Date" when out of range.
  static double ToOADate(bool dates1904, double value);
  static bool TryToOADate(bool dates1904, double value, double& serial);
  // Serial to date-time value; raises as ToOADate.
  static double FromOADate(bool dates1904, double serial);
  // False and 0 when out of range.
  static bool TryFromOADate(bool dates1904, double serial, double& value);
  static bool IsValidDate(bool dates1904, double serial);
  // direction -1 towards serials, +1 towards date-time values.
  static bool IsDateInvalid(bool dates1904, int32_t direction, double value);

  // 100-nanosecond units since 1601-01-01 00:00; no time-zone conversion.
  static double FromFileTimeUtc(int64_t fileTime);
  // Raises EIntOverflow when the distance does not fit.
  static int64_t ToFileTimeUtc(double value);
  // "2024-03-01T08:05:09Z"; fractions of a second are dropped.
  static std::u16string ToISO8601(double value);
};

} // namespace sarvex
