#pragma once
// A protection password kept as the package format stores it: the name of the hash algorithm,
// the Base64 hash and salt, and the spin count. Only an XLSX file holds this form; a BIFF8
// stream has room for the 16-bit legacy hash alone.
#include <cstdint>
#include <string>

namespace sarvex {

struct TXlsxPasswordHash {
  std::u16string Algorithm;
  std::u16string Hash;
  std::u16string Salt;
  int64_t SpinCount = 0;

  bool IsEmpty() const { return Algorithm.empty() && Hash.empty() && Salt.empty() && SpinCount == 0; }
  bool operator==(const TXlsxPasswordHash&) const = default;
};

} // namespace sarvex
