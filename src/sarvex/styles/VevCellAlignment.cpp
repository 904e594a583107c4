#include "sarvex/styles/VevCellAlignment.h"

#include "sarvex/core/Hashing.h"

namespace sarvex {

int32_t TVevCellAlignment::GetHashCode() const {
  return HashCoder::GetHash({static_cast<int32_t>(HAlignment), static_cast<int32_t>(VAlignment), Rotation,
                             WrapText ? 1 : 0, Indent, JustLast ? 1 : 0, ShrinkToFit ? 1 : 0,
                             static_cast<int32_t>(ReadingOrder), RelativeIndent});
}

int32_t TVevProtection::GetHashCode() const { return HashCoder::GetHash({Locked ? 1 : 0, Hidden ? 1 : 0}); }

} // namespace sarvex
