/*
 * Gives row-and-column records a type-checked copy and a bounds-checked shift of a row or column
 * number.
 */
#include "sarvex/records/BaseRowColRecord.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

std::unique_ptr<TBaseRecord> TBaseRowColRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TBaseRecord> copy = MemberwiseClone();
  if (!dynamic_cast<TBaseRowColRecord*>(copy.get())) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return copy;
}

void TBaseRowColRecord::IncRef(int32_t& number, int32_t delta, int32_t max, XlsErr errorCode) {
  // Summed in 64 bits so that a large delta cannot wrap past the range test below.
  const int64_t value = static_cast<int64_t>(number) + delta;
  number = static_cast<int32_t>(value);
  if (value < 0 || value > max) XlsMessages::ThrowException(errorCode, {value + 1, static_cast<int64_t>(max) + 1});
}

} // namespace sarvex
