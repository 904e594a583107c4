/*
 * Converts calendar dates and times to and from a day count held in a double. Encoding counts days
 * from 1 January 0001 and subtracts DateDelta; decoding adds it back and peels off calendar
 * cycles. The encoders report bad input by returning false, while the decoders return parts that
 * are all zero.
 */
#include "runtime/DateUtils.h"

#include <cmath>

namespace morvaine::runtime {

namespace {
// Day number of 30 December 1899 when 1 January 0001 is day 1.
constexpr int64_t DateDelta = 693594;
constexpr int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return MonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  int64_t days = day;
  const int leap = IsLeapYear(year) ? 1 : 0;
  for (int m = 0; m < month - 1; ++m) days += MonthDays[leap][m];
  const int64_t y = year - 1;
  // For 1 January 1900, y is 1899: 693135 + 474 - 18 + 4 + 1 = 693596, and less DateDelta that is
  // 2.
  days += y * 365 + y / 4 - y / 100 + y / 400;
  result = static_cast<double>(days - DateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  return true;
}

TDateParts DecodeDate(TDateTime value) {
  TDateParts p;
  if (!std::isfinite(value)) return p;
  // The date of a negative value is its integral part: -1.5 is noon on 29 December 1899.
  int64_t t = static_cast<int64_t>(std::trunc(value)) + DateDelta - 1; // 0 = 1 Jan 0001
  // The last accepted day is 31 December 9999; anything outside leaves the parts zero.
  if (t < 0 || t > 3652058) return p;
  // 400-, 100-, 4- and 1-year cycles.
  int64_t y = 1;
  y += (t / 146097) * 400; t %= 146097;
  // Four centuries of 36524 days are one short of 146097, so the last day of the cycle would give
  // 4; the cap keeps it as 31 December of the 400th year.
  int64_t c = t / 36524; if (c == 4) c = 3;
  y += c * 100; t -= c * 36524;
  y += (t / 1461) * 4; t %= 1461;
  // The same cap for the 366th day of a leap year ending a four-year cycle.
  int64_t yy = t / 365; if (yy == 4) yy = 3;
  y += yy; t -= yy * 365;
  const int leap = IsLeapYear(static_cast<int>(y)) ? 1 : 0;
  int m = 0;
  while (m < 12 && t >= MonthDays[leap][m]) { t -= MonthDays[leap][m]; ++m; }
  p.Year = static_cast<int>(y);
  p.Month = m + 1;
  p.Day = static_cast<int>(t) + 1;
  return p;
}

TTimeParts DecodeTime(TDateTime value) {
  TTimeParts p;
  if (!std::isfinite(value)) return p;
  // The fraction counts forward even below zero: -1.25 is 06:00.
  double frac = std::fabs(value - std::trunc(value));
  int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  // Rounding can reach a full day; capping gives 23:59:59.999, since DecodeDate would not move to
  // the next date.
  if (ms >= 86400000) ms = 86399999;
  p.Hour = static_cast<int>(ms / 3600000); ms %= 3600000;
  p.Minute = static_cast<int>(ms / 60000); ms %= 60000;
  p.Second = static_cast<int>(ms / 1000);
  p.Millisecond = static_cast<int>(ms % 1000);
  return p;
}

int DayOfWeek(TDateTime value) {
  const int64_t d = static_cast<int64_t>(std::trunc(value)) + DateDelta; // 1 = 1 Jan 0001, a Monday
  // Adding 7 keeps the remainder from going negative. Value 0 gives 693594 % 7 = 6, so 7, a
  // Saturday.
  return static_cast<int>((d % 7 + 7) % 7) + 1;
}

} // namespace morvaine::runtime
