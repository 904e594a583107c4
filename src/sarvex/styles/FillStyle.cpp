/*
 * Compares and hashes fills by their kind alone, as the base step that concrete fills combine with
 * their own fields.
 */
#include "sarvex/styles/FillStyle.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

int32_t TFillStyle::CompareTo(const TSarvexObject* other) const {
  const auto* fill = dynamic_cast<const TFillStyle*>(other);
  // A null pointer also fails the cast, so comparing with nothing gives -1.
  if (!fill) return -1;
  return CompareToValues(static_cast<int32_t>(FFillStyleType), static_cast<int32_t>(fill->FFillStyleType));
}

bool TFillStyle::Equals(const TSarvexObject* other) const {
  const auto* fill = dynamic_cast<const TFillStyle*>(other);
  return fill && fill->FFillStyleType == FFillStyleType;
}

int32_t TFillStyle::GetHashCode() const { return HashCoder::GetHash({static_cast<int32_t>(FFillStyleType)}); }

} // namespace sarvex
