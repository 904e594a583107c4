/*
 * Hashes the alignment, protection and apply-flag values by passing their members, as integers in
 * a fixed order, to the shared hash helper.
 */
#include "sarvex/styles/VevCellAlignment.h"

#include "sarvex/core/Hashing.h"

namespace sarvex {

int32_t TVevCellAlignment::GetHashCode() const {
  // Takes the same nine members that the defaulted equality compares, so equal values hash alike.
  return HashCoder::GetHash({static_cast<int32_t>(HAlignment), static_cast<int32_t>(VAlignment), Rotation,
                             WrapText ? 1 : 0, Indent, JustLast ? 1 : 0, ShrinkToFit ? 1 : 0,
                             static_cast<int32_t>(ReadingOrder), RelativeIndent});
}

int32_t TVevProtection::GetHashCode() const { return HashCoder::GetHash({Locked ? 1 : 0, Hidden ? 1 : 0}); }

int32_t TVevApplyCellAlignment::GetHashCode() const {
  return HashCoder::GetHash({HAlignment ? 1 : 0, VAlignment ? 1 : 0, Rotation ? 1 : 0, WrapText ? 1 : 0, Indent ? 1 : 0,
                             JustLast ? 1 : 0, ShrinkToFit ? 1 : 0, ReadingOrder ? 1 : 0, RelativeIndent ? 1 : 0});
}

} // namespace sarvex
