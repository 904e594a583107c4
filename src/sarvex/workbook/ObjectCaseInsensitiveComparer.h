#pragma once
// Cell values compared as the list of distinct values of a range compares them: texts ignoring
// the case of a-z, everything else exactly; values of different kinds never equal.
#include <cstddef>
#include <cstdint>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/Comparer.h"

namespace sarvex {

class TObjectCaseInsensitiveComparer : public IComparer<TCellValue>, public IEqualityComparer<TCellValue> {
public:
  // Kinds order by their codes (empty, number, date-time, string, boolean, error, formula);
  // equal kinds by value, formulas all equal.
  int32_t Compare(const TCellValue& a, const TCellValue& b) const override;
  bool Equals(const TCellValue& a, const TCellValue& b) const override;
  int32_t GetHashCode(const TCellValue& value) const override;

  // Adapters for the standard containers.
  struct Hash {
    size_t operator()(const TCellValue& v) const { return static_cast<size_t>(TObjectCaseInsensitiveComparer().GetHashCode(v)); }
  };
  struct Equal {
    bool operator()(const TCellValue& a, const TCellValue& b) const { return TObjectCaseInsensitiveComparer().Equals(a, b); }
  };
};

} // namespace sarvex
