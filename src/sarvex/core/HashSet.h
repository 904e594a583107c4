#pragma once
// A set over the library dictionary, with the default equality of T.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/uDictionary.h"

namespace sarvex {

// A bit array sized once: one flag per number below its size.
using TBits = std::vector<bool>;

template <class T>
class HashSet {
public:
  // Adding an item already present changes nothing.
  void Add(const T& item) {
    if (!FDict->ContainsKey(item)) FDict->Add(item, true);
  }
  bool Contains(const T& item) const { return FDict->ContainsKey(item); }
  // An absent item is ignored.
  void Remove(const T& item) { FDict->Remove(item); }
  int32_t Count() const { return FDict->Count(); }

private:
  std::unique_ptr<TuDictionary<T, bool>> FDict = std::make_unique<TuDictionary<T, bool>>();
};

} // namespace sarvex
