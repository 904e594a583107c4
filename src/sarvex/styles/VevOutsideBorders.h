/*
 * Keeps two borders, each beside a flag that tells whether it is set, and offers copying,
 * comparison and hashing by value.
 */
#pragma once
// The inner horizontal and vertical borders of a range, as a differential format keeps them.
#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevFormat.h"

namespace sarvex {

struct TVevOutsideBorders {
  TVevOneBorder Horizontal;
  bool HasHorizontal = false;
  TVevOneBorder Vertical;
  bool HasVertical = false;

  bool IsEmpty() const { return !HasHorizontal && !HasVertical; }
  TVevOutsideBorders Clone() const { return *this; }
  // Borders are compared even where their flags are false, so two empty values can differ.
  // GetHashCode covers the same four members and has to stay in step.
  bool Equals(const TVevOutsideBorders& o) const {
    return Horizontal == o.Horizontal && HasHorizontal == o.HasHorizontal && Vertical == o.Vertical &&
           HasVertical == o.HasVertical;
  }
  int32_t GetHashCode() const {
    return HashCoder::GetHash({Horizontal.GetHashCode(), HasHorizontal ? 1 : 0, Vertical.GetHashCode(),
                               HasVertical ? 1 : 0});
  }
  friend bool operator==(const TVevOutsideBorders& a, const TVevOutsideBorders& b) { return a.Equals(b); }
};

} // namespace sarvex
