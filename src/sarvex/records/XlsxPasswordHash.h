#pragma once
// A protection password kept as the package format stores it: the name of the hash algorithm,
// the Base64 hash and salt, and the spin count. Only an XLSX file holds this form; a BIFF8
// stream has room for the 16-bit legacy hash alone.
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

struct TXlsxPasswordHash {
  std::u16string Algorithm;
  std::u16string Hash;
  std::u16string Salt;
  int64_t SpinCount = 0;

  bool IsEmpty() const { return Algorithm.empty() && Hash.empty() && Salt.empty() && SpinCount == 0; }
  bool operator==(const TXlsxPasswordHash&) const = default;

  // The attribute of a field ("AlgorithmName", "HashValue", "SaltValue", "SpinCount") behind a
  // prefix ("workbook", "revisions"); without one the field alone, begun in lower case.
  static std::u16string AttributeName(std::u16string_view prefix, std::u16string_view field) {
    std::u16string name(prefix);
    if (!name.empty()) return name += field;
    name.assign(field);
    if (!name.empty()) name[0] = static_cast<char16_t>(name[0] - u'A' + u'a');
    return name;
  }
};

} // namespace sarvex
