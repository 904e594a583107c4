#pragma once
// Which parts of a fill a differential format sets: the pattern (or gradient), the pattern
// colour and the background colour.
#include <cstdint>

#include "sarvex/core/Hashing.h"

namespace sarvex {

struct TCondFmtApplyFill {
  bool Pattern = false;
  bool FgColor = false;
  bool BgColor = false;

  TCondFmtApplyFill() = default;
  explicit TCondFmtApplyFill(bool all) : Pattern(all), FgColor(all), BgColor(all) {}
  TCondFmtApplyFill(bool pattern, bool fgColor, bool bgColor) : Pattern(pattern), FgColor(fgColor), BgColor(bgColor) {}

  bool Get_IsEmpty() const { return !Pattern && !FgColor && !BgColor; }
  bool IsEmpty() const { return Get_IsEmpty(); }
  int32_t GetHashCode() const { return HashCoder::GetHash({Pattern ? 1 : 0, FgColor ? 1 : 0, BgColor ? 1 : 0}); }
  friend bool operator==(const TCondFmtApplyFill&, const TCondFmtApplyFill&) = default;
};

} // namespace sarvex
