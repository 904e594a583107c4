#include "sarvex/core/VevMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/StrUtils.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"

namespace sarvex {

namespace {

double RoundHalfEven(double x) {
  const double t = std::trunc(x);
  const double frac = x - t;
  if (std::fabs(frac) == 0.5) return std::fmod(t, 2.0) == 0 ? t : t + (x > 0 ? 1 : -1);
  return std::round(x);
}

} // namespace

double VevMath::Truncate(double x) { return std::trunc(x); }

double VevMath::Floor(double x) {
  const double t = std::trunc(x);
  return x < t ? t - 1 : t;
}

double VevMath::Ceiling(double x) {
  const double t = std::trunc(x);
  return x > t ? t + 1 : t;
}

double VevMath::Modulus(double a, double b) {
  const double q = a / b;
  return (q - std::trunc(q)) * b;
}

double VevMath::Round(double x) { return RoundHalfEven(x); }

double VevMath::Round(double x, int32_t digits) {
  if (digits < -20 || digits > 20) throw ERangeError(u"Range check error");
  if (digits == 0) return RoundHalfEven(x);
  const double scale = std::pow(10.0, std::abs(digits));
  const double scaled = digits > 0 ? x * scale : x / scale;
  // A number this large has no digits left to round at that position.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;
  const double r = RoundHalfEven(scaled);
  return digits > 0 ? r / scale : r * scale;
}

double VevMath::Round(double x, bool halvesUp) {
  // Adding 0.1 to a half and rounding always lands on the next integer up; computing that
  // directly keeps it true for halves too large for x + 0.1 to be exact.
  if (halvesUp && CompareToValues(x - std::trunc(x), 0.5) == 0) return std::trunc(x) + 1;
  return RoundHalfEven(x);
}

double VevMath::Exp(double x) {
  if (x > 709.782712893384) return std::numeric_limits<double>::infinity();
  if (x < -745.1332191019411) return 0;
  return std::exp(x);
}

bool VevMath::IsInfinity(double x) { return std::isinf(x); }

std::u16string VevMath::FloatToStrGeneral(double value, int32_t precision, int32_t digits,
                                          const TFormatSettings& settings) {
  std::u16string r = FloatToStrGeneralRaw(value, precision, digits, settings.DecimalSeparator);
  const size_t e = r.find(u'E');
  if (e != std::u16string::npos && e + 1 < r.size() && r[e + 1] >= u'0' && r[e + 1] <= u'9') r.insert(e + 1, 1, u'+');
  return r;
}

double VevMisc::DecimalFromOACurrency(int64_t value) { return static_cast<double>(value) / 10000.0; }

int64_t VevMisc::HexToNumber(std::u16string_view text) {
  uint64_t v = 0;
  // Leading zeros do not count towards the 16 digits a 64-bit value holds.
  const size_t firstSignificant = std::min(text.find_first_not_of(u'0'), text.size());
  if (text.empty() || text.size() - firstSignificant > 16)
    throw EConvertError(u"\"" + std::u16string(text) + u"\" is not a valid hexadecimal value");
  for (const char16_t c : text) {
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else throw EConvertError(u"\"" + std::u16string(text) + u"\" is not a valid hexadecimal value");
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}

bool VevMisc::TryParse(std::u16string_view text, int32_t& value) { return morvaine::runtime::TryStrToInt(text, value); }

bool VevMisc::TryParse(std::u16string_view text, int64_t& value) {
  return morvaine::runtime::TryStrToInt64(text, value);
}

int32_t CompareToValues(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int32_t CompareToValues(uint8_t a, uint8_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int32_t CompareToValues(uint16_t a, uint16_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int32_t CompareToValues(double a, double b) {
  const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  if (std::fabs(a - b) <= tolerance) return 0;
  return a < b ? -1 : a > b ? 1 : 0;
}

namespace {

// Milliseconds of a date-time counted from 1 January of year 1; the fraction is the time of
// day whatever the sign of the value, as date-times before 1900 store it.
double DateTimeToMilliseconds(double t) {
  constexpr double msPerDay = 86400000.0;
  constexpr double dateDelta = 693594.0; // days from 1 January 1 to 30 December 1899
  const double days = std::trunc(t);
  return (days + dateDelta) * msPerDay + std::round(std::fabs(t - days) * msPerDay);
}

} // namespace

int32_t DaysBetweenSign(double a, double b) {
  // Beyond year 9999 on either side a value is no date-time; bounding also keeps the millisecond
  // arithmetic exact.
  constexpr double limit = 3000000.0;
  if (!(std::fabs(a) <= limit && std::fabs(b) <= limit)) throw ERangeError(u"Range check error");
  const double days = std::trunc(std::fabs(DateTimeToMilliseconds(a) - DateTimeToMilliseconds(b)) / 86400000.0);
  const auto n = static_cast<int32_t>(days);
  return a < b ? -n : n;
}

} // namespace sarvex
