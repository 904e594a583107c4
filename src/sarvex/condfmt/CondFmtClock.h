#pragma once
// The clock of time-period rules ("today", "last week", ...): the local date and time as a
// date-time value (days since 30 December 1899). The workbook object holds one, so that tests and
// callers fix the day; the system's local clock is the default.
#include <functional>

namespace sarvex {

using TCondFmtClock = std::function<double()>;

// The system's local date and time.
double SystemLocalNow();

} // namespace sarvex
