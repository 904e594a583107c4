/*
 * Clones a CF12 record by constructing a new one from Data.
 */
#include "sarvex/model/condfmt/CF12Record.h"

namespace sarvex {

std::unique_ptr<TBaseRecord> TCF12Record::MemberwiseClone() const {
  return std::make_unique<TCF12Record>(Data);
}

} // namespace sarvex
