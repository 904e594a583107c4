#include "sarvex/core/VevConsts.h"

namespace sarvex {

namespace {
thread_local int32_t OlderLimits = 0;
bool UseOlderLimits() noexcept { return OlderLimits != 0; }
} // namespace

int32_t TVevConsts::Get_OlderLimits() noexcept { return OlderLimits; }

TVevConsts::TLimitsScope::TLimitsScope(int32_t olderLimits) noexcept : FSaved(OlderLimits) {
  OlderLimits = olderLimits;
}

TVevConsts::TLimitsScope::~TLimitsScope() { OlderLimits = FSaved; }

int32_t TVevConsts::Get_Max_Columns() noexcept { return UseOlderLimits() ? 255 : 16383; }
int32_t TVevConsts::Get_Max_Rows() noexcept { return UseOlderLimits() ? 65535 : 1048575; }
int32_t TVevConsts::Get_Max_LettersInColumnName() noexcept { return UseOlderLimits() ? 2 : 3; }
int32_t TVevConsts::Get_Max_FormulaLen() noexcept {
  return UseOlderLimits() ? Get_Max_FormulaLen97_2003() : Get_Max_FormulaLen2007();
}

TZLibCompressionLevel TVevConsts::ConvertZLibCompressionLevel(CompressionLevel level) noexcept {
  switch (level) {
  case CompressionLevel::Fastest: return TZLibCompressionLevel::Fastest;
  case CompressionLevel::NoCompression: return TZLibCompressionLevel::None;
  case CompressionLevel::Best: return TZLibCompressionLevel::Best;
  default: return TZLibCompressionLevel::Default;
  }
}

} // namespace sarvex
