/*
 * Switches the calling thread's size limits for a scope's lifetime and maps compression settings
 * to zlib levels.
 */
#include "sarvex/core/VevConsts.h"

namespace sarvex {

// FSaved takes the old value before the body overwrites it, so nested scopes unwind in order.
TVevConsts::TLimitsScope::TLimitsScope(int32_t olderLimits) noexcept : FSaved(FOlderLimits) {
  FOlderLimits = olderLimits;
}

TVevConsts::TLimitsScope::~TLimitsScope() { FOlderLimits = FSaved; }

// The enums number their members differently (NoCompression is 2, None is 0), so a cast would not
// do.
TZLibCompressionLevel TVevConsts::ConvertZLibCompressionLevel(CompressionLevel level) noexcept {
  switch (level) {
  case CompressionLevel::Fastest: return TZLibCompressionLevel::Fastest;
  case CompressionLevel::NoCompression: return TZLibCompressionLevel::None;
  case CompressionLevel::Best: return TZLibCompressionLevel::Best;
  default: return TZLibCompressionLevel::Default;
  }
}

} // namespace sarvex
