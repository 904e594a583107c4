/*
 * Throws the containers' shared range and overflow errors and works out list growth, such as 512
 * to 1024 to 2024.
 */
#include "sarvex/core/uList.h"

#include "sarvex/core/SarvexException.h"

namespace sarvex {

void RaiseArgEx() { throw EArgumentOutOfRangeException(u"Index out of bounds"); }

void RaiseIntOverflow() { throw EIntOverflow(u"Integer overflow"); }

int32_t GetNextCapacity(int32_t n) {
  if (n < 0) RaiseArgEx();
  if (n == 0) return 4;
  if (n < 1000) return 2 * n;
  return CheckedAdd(n, 1000);
}

} // namespace sarvex
