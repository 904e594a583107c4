/*
 * Clones a CFEx record by constructing a new one from Data.
 */
#include "sarvex/model/condfmt/CFExRecord.h"

namespace sarvex {

std::unique_ptr<TBaseRecord> TCFExRecord::MemberwiseClone() const {
  return std::make_unique<TCFExRecord>(Data);
}

} // namespace sarvex
