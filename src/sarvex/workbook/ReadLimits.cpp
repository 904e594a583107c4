/*
 * Brings a number read from a file into a given range; one that had to be changed is reported to
 * the trace, while one already inside goes back without an entry.
 */
#include "sarvex/workbook/ReadLimits.h"

#include <algorithm>
#include <memory>
#include <string>

#include "sarvex/core/SarvexTrace.h"

namespace sarvex {

namespace {
std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}
} // namespace

int32_t ClampRead(int64_t value, TReadLimit limit, std::u16string_view what) {
  // The test runs on 64 bits, so a number too large for int32_t is not cut short first.
  if (value >= limit.Min && value <= limit.Max) return static_cast<int32_t>(value);
  const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(value, limit.Min, limit.Max));
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty, std::u16string(what) + u" " + Number(value) + u" is outside " +
                                                      Number(limit.Min) + u" - " + Number(limit.Max) + u"; " +
                                                      Number(clamped) + u" is used."));
  return clamped;
}

} // namespace sarvex
