#include "sarvex/core/uDictionary.h"

namespace sarvex {

void ThrowRepeatedKey() { throw std::invalid_argument("Duplicated key in uDictionary"); }

void ThrowKeyNotFound() { throw std::out_of_range("Key not found in uDictionary"); }

int32_t DictionaryBucketCount(int32_t capacity) {
  if (capacity < 0) RaiseArgEx();
  // n * 1.5 + 1 = (3n + 2) / 2; an odd n leaves a half, rounded to the even neighbour.
  const int64_t twice = 3 * int64_t{capacity} + 2;
  int64_t buckets = twice / 2;
  if ((twice & 1) && (buckets & 1)) ++buckets;
  if (buckets > INT32_MAX) RaiseIntOverflow();
  return static_cast<int32_t>(std::max<int64_t>(17, buckets));
}

} // namespace sarvex
