#pragma once
// Small helpers the conditional-format definitions share: owned-object equality and hashing,
// lists of owned items, the index check of their lists and the scalar settings of a data bar,
// which the public and the stored definitions name alike.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex::condfmt {

// Both null, or both present and equal.
template <class T>
bool OwnedEquals(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
  return TSarvexObject::EqualsObj(a.get(), b.get());
}

template <class T>
int32_t OwnedHash(const std::unique_ptr<T>& a) {
  return a ? a->GetHashCode() : 0;
}

template <class T>
bool ItemsEqual(const std::vector<std::unique_ptr<T>>& a, const std::vector<std::unique_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!OwnedEquals(a[i], b[i])) return false;
  return true;
}

// From the items, so that equal lists hash alike.
template <class T>
int32_t ItemsHash(const std::vector<std::unique_ptr<T>>& items) {
  int32_t h = 17;
  for (const auto& item : items) h = HashCoder::GetHashIncremental(h, OwnedHash(item));
  return h;
}

// Raises EArgumentOutOfRangeException ("Index out of bounds") outside 0..count-1.
inline void CheckIndex(int32_t index, int32_t count) {
  if (index < 0 || index >= count) throw EArgumentOutOfRangeException(u"Index out of bounds");
}

// Every scalar setting of a data bar (not its thresholds or colours).
template <class From, class To>
void CopyDataBarSettings(const From& from, To& to) {
  to.MaxLength = from.MaxLength;
  to.MinLength = from.MinLength;
  to.ShowValue = from.ShowValue;
  to.Border = from.Border;
  to.GradientFill = from.GradientFill;
  to.Direction = from.Direction;
  to.NegativeBarColorSameAsPositive = from.NegativeBarColorSameAsPositive;
  to.NegativeBarBorderColorSameAsPositive = from.NegativeBarBorderColorSameAsPositive;
  to.AxisPosition = from.AxisPosition;
}

} // namespace sarvex::condfmt
