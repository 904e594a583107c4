#include "sarvex/condfmt/CondFmtClock.h"

#include <ctime>

#include "runtime/DateUtils.h"

namespace sarvex {

double SystemLocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!::localtime_r(&now, &local)) return 0;
  morvaine::runtime::TDateTime day = 0, time = 0;
  morvaine::runtime::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day);
  // A leap second (tm_sec 60) counts as the last second of the minute.
  morvaine::runtime::TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, 0, time);
  return day + time;
}

} // namespace sarvex
