/*
 * Converts date-time values to and from the serials of the 1900 and 1904 systems, to and from file
 * times, and into ISO 8601 text. IsDateInvalid decides the range for both directions, the Try
 * methods call it before shifting any days, and the raising methods wrap the Try methods.
 */
#include "sarvex/core/VevDateTime.h"

#include <cmath>
#include <cstdio>

#include "runtime/DateUtils.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {
// Date-time value of 1601-01-01 00:00.
constexpr double FileTimeOrigin = -109205.0;
constexpr double MsPerDay = 86400000.0;

[[noreturn]] void RaiseDate(double value) {
  TVevMessages::ThrowException(VevErr::ParameterNotInRange,
                               {u"Date", value, TVevDateTime::LowerLimit, TVevDateTime::UpperLimit});
}
} // namespace

bool TVevDateTime::IsDateInvalid(bool dates1904, int32_t direction, double value) {
  // Also refuses NaN: every comparison with it is false.
  if (!(value <= UpperLimit + 2924 && value >= LowerLimit - 2924)) return true;
  // Shifts first, so that the limits apply to the converted value: 1904 serial 2957003 becomes
  // 2958465 and passes, 2957004 becomes 2958466 and fails.
  if (dates1904)
    value += direction * 1462.0;
  else if (value < 60)
    value += direction;
  return !(LowerLimit < value && value < UpperLimit);
}

bool TVevDateTime::TryToOADate(bool dates1904, double value, double& serial) {
  serial = 0;
  if (IsDateInvalid(dates1904, -1, value)) return false;
  // Value 2, 1900-01-01, becomes serial 1 and 60 becomes 59, while 61 stays 61; no value yields a
  // serial from 60 up to 61.
  if (dates1904)
    serial = value - 1462;
  else if (value > 1 && value < 61)
    serial = value - 1;
  else
    serial = value;
  return true;
}

double TVevDateTime::ToOADate(bool dates1904, double value) {
  double serial = 0;
  if (!TryToOADate(dates1904, value, serial)) RaiseDate(value);
  return serial;
}

bool TVevDateTime::TryFromOADate(bool dates1904, double serial, double& value) {
  value = 0;
  if (IsDateInvalid(dates1904, 1, serial)) return false;
  if (dates1904)
    value = serial + 1462;
  else if (serial < 60)
    value = serial + 1;
  else
    value = serial; // serial 60, the day that never was, is 1900-02-28 again
  return true;
}

double TVevDateTime::FromOADate(bool dates1904, double serial) {
  double value = 0;
  if (!TryFromOADate(dates1904, serial, value)) RaiseDate(serial);
  return value;
}

bool TVevDateTime::IsValidDate(bool dates1904, double serial) { return !IsDateInvalid(dates1904, 1, serial); }

double TVevDateTime::FromFileTimeUtc(int64_t fileTime) {
  // The integer division drops what is below a millisecond. One day, 864000000000 units, gives
  // 86400000 ms and so -109204.
  return FileTimeOrigin + static_cast<double>(fileTime / 10000) / MsPerDay;
}

int64_t TVevDateTime::ToFileTimeUtc(double value) {
  const double ms = std::round(std::fabs(value - FileTimeOrigin) * MsPerDay);
  // The bound keeps the product with 10000 inside int64_t; written negated, it also refuses NaN.
  if (!(ms < 9.2e18 / 10000)) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int64_t>(ms) * 10000;
}

std::u16string TVevDateTime::ToISO8601(double value) {
  const auto d = morvaine::runtime::DecodeDate(value);
  // Seconds are truncated, never rounded up into the next minute.
  const double frac = std::fabs(value - std::trunc(value));
  // The small addend lifts a whole second stored slightly low, such as 29108.9999999, back to
  // 29109.
  int64_t seconds = static_cast<int64_t>(std::floor(frac * 86400.0 + 1e-6));
  // The addend can carry the last instant of a day to 86400, which would print as hour 24.
  if (seconds >= 86400) seconds = 86399;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.Year, d.Month, d.Day,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

} // namespace sarvex
