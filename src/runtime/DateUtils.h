#pragma once
// Calendar arithmetic on TDateTime: days since 30 December 1899 as a double, the fraction being
// the time of day (proleptic Gregorian calendar, years 1 to 9999).
#include <cstdint>

namespace morvaine::runtime {

using TDateTime = double;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month); // 0 for a month outside 1..12

// False (and result untouched) for a date that does not exist, 29 February of a common year included.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);

struct TDateParts {
  int Year = 0, Month = 0, Day = 0;
};
struct TTimeParts {
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
// 1 = Sunday ... 7 = Saturday
int DayOfWeek(TDateTime value);

} // namespace morvaine::runtime
