/*
 * Orders, equates and hashes cell values, looking at the kind first and only then at the content.
 * Equals and GetHashCode work as a pair for hashed containers, so both have to ignore case in
 * strings; Compare serves ordering on its own.
 */
#include "sarvex/workbook/ObjectCaseInsensitiveComparer.h"

#include "runtime/StrUtils.h"
#include "sarvex/core/Hashing.h"

namespace sarvex {

namespace {

int32_t Sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

} // namespace

bool TObjectCaseInsensitiveComparer::Equals(const TCellValue& a, const TCellValue& b) const {
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
  case TCellContentKind::Empty: return true;
  case TCellContentKind::StringValue: return morvaine::runtime::SameText(a.Text.Value(), b.Text.Value());
  case TCellContentKind::Formula: return a.Text.Value() == b.Text.Value() && a.FormulaSpan == b.FormulaSpan;
  default: return a.Value == b.Value;
  }
}

int32_t TObjectCaseInsensitiveComparer::GetHashCode(const TCellValue& value) const {
  // The text is folded before hashing because Equals takes "Abc" and "ABC" as one value, and equal
  // values must share a hash.
  if (value.Kind == TCellContentKind::StringValue)
    return HashCoder::Hash(morvaine::runtime::UpperCase(value.Text.Value()));
  return value.GetHashCode();
}

int32_t TObjectCaseInsensitiveComparer::Compare(const TCellValue& a, const TCellValue& b) const {
  if (a.Kind != b.Kind) return static_cast<int32_t>(a.Kind) < static_cast<int32_t>(b.Kind) ? -1 : 1;
  switch (a.Kind) {
  case TCellContentKind::Empty:
  case TCellContentKind::Formula: return 0;
  case TCellContentKind::StringValue: {
    const std::u16string x = morvaine::runtime::UpperCase(a.Text.Value());
    const std::u16string y = morvaine::runtime::UpperCase(b.Text.Value());
    // Folded texts order by UTF-16 code unit: "_" (0x5F) comes after "z", which is compared as "Z"
    // (0x5A).
    return x < y ? -1 : x > y ? 1 : 0;
  }
  default: return Sign(a.Value - b.Value);
  }
}

} // namespace sarvex
