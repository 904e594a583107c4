#pragma once
// The library's string comparers. Order is the byte order of the UTF-16LE text (low byte of
// each code unit first), not code-unit order; the case-insensitive one lower-cases first.
// There is no culture-aware comparison: the invariant-culture comparers are these ordinal ones.
#include <memory>
#include <string>
#include <string_view>

#include "sarvex/core/Comparer.h"

namespace sarvex {

class TVevOrdinalStringComparer : public IComparer<std::u16string>, public IEqualityComparer<std::u16string> {
public:
  explicit TVevOrdinalStringComparer(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

  bool CaseSensitive() const { return FCaseSensitive; }

  // The first differing byte decides (byte of a minus byte of b); else the length difference.
  int32_t Compare(const std::u16string& a, const std::u16string& b) const override {
    return CompareText(a, b);
  }
  bool Equals(const std::u16string& a, const std::u16string& b) const override { return EqualsText(a, b); }
  int32_t GetHashCode(const std::u16string& s) const override { return HashText(s); }

  int32_t CompareText(std::u16string_view a, std::u16string_view b) const;
  bool EqualsText(std::u16string_view a, std::u16string_view b) const;
  int32_t HashText(std::u16string_view s) const;

private:
  bool FCaseSensitive;
};

using TVevOrdinalStringComparerPtr = std::shared_ptr<const TVevOrdinalStringComparer>;

struct TVevStringComparer {
  // The shared case-sensitive comparer.
  static const TVevOrdinalStringComparerPtr& Ordinal();
};

struct TVevIStringComparer {
  // The shared case-insensitive comparer.
  static const TVevOrdinalStringComparerPtr& Ordinal();
};

struct StringComparer {
  static const TVevOrdinalStringComparerPtr& InvariantCulture() { return TVevStringComparer::Ordinal(); }
  static const TVevOrdinalStringComparerPtr& InvariantCultureIgnoreCase() { return TVevIStringComparer::Ordinal(); }
  static const TVevOrdinalStringComparerPtr& OrdinalIgnoreCase() { return TVevIStringComparer::Ordinal(); }
};

} // namespace sarvex
