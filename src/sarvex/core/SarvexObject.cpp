#include "sarvex/core/SarvexObject.h"

namespace sarvex {

int32_t TSarvexObject::GetHashCode() const {
  // Identity hash: the address, folded to 32 bits.
  const auto p = reinterpret_cast<uintptr_t>(this);
  return static_cast<int32_t>(static_cast<uint32_t>(p ^ (static_cast<uint64_t>(p) >> 32)));
}

} // namespace sarvex
