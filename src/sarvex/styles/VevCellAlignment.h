/*
 * Plain value types for the alignment and protection part of a format, with equality and a hash so
 * that they can be compared and looked up by content. One struct holds the alignment values, and a
 * parallel struct of flags with the same member names tells which of them count.
 */
#pragma once
// The alignment and protection values of differential formats.
#include <cstdint>

#include "sarvex/core/VevFormat.h"
#include "sarvex/styles/VevOutsideBorders.h"

namespace sarvex {

struct TVevCellAlignment {
  THVevAlignment HAlignment = static_cast<THVevAlignment>(0);
  TVVevAlignment VAlignment = static_cast<TVVevAlignment>(0);
  uint8_t Rotation = 0;
  bool WrapText = false;
  uint8_t Indent = 0;
  bool JustLast = false;
  bool ShrinkToFit = false;
  TVevReadingOrder ReadingOrder = static_cast<TVevReadingOrder>(0);
  int32_t RelativeIndent = 0;

  static TVevCellAlignment Create() { return {}; }
  int32_t GetHashCode() const;
  // Compares member by member, so a new member takes part at once; GetHashCode lists its members
  // by hand and has to be extended separately.
  friend bool operator==(const TVevCellAlignment&, const TVevCellAlignment&) = default;
};

struct TVevProtection {
  bool Locked = false;
  bool Hidden = false;

  static TVevProtection Create() { return {}; }
  int32_t GetHashCode() const;
  friend bool operator==(const TVevProtection&, const TVevProtection&) = default;
};

// Which alignment members a differential format sets.
struct TVevApplyCellAlignment {
  // With all flags false, no alignment member is set.
  bool HAlignment = false;
  bool VAlignment = false;
  bool Rotation = false;
  bool WrapText = false;
  bool Indent = false;
  bool JustLast = false;
  bool ShrinkToFit = false;
  bool ReadingOrder = false;
  bool RelativeIndent = false;

  static TVevApplyCellAlignment Create() { return {}; }
  int32_t GetHashCode() const;
  friend bool operator==(const TVevApplyCellAlignment&, const TVevApplyCellAlignment&) = default;
};

} // namespace sarvex
