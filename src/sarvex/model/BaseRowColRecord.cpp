/*
 * Copies row-and-column records and shifts their stored indexes under a range check.
 */
#include "sarvex/model/BaseRowColRecord.h"

#include "sarvex/model/XlsThrow.h"

namespace sarvex {

std::unique_ptr<TBaseRecord> TBaseRowColRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TBaseRecord> copy = MemberwiseClone();
  if (!dynamic_cast<TBaseRowColRecord*>(copy.get())) ThrowXlsError(XlsErrCode::InternalError);
  return copy;
}

void TBaseRowColRecord::IncRef(int32_t& number, int32_t delta, int32_t max, int32_t errorCode) {
  const int64_t value = static_cast<int64_t>(number) + delta;
  // Stored before the check, so number keeps the shifted value even when the error is thrown.
  number = static_cast<int32_t>(value);
  if (value < 0 || value > max) ThrowXlsError(errorCode, {value + 1, static_cast<int64_t>(max) + 1});
}

} // namespace sarvex
