#pragma once
// The workbook's shared border sets and fills: each distinct value is kept once with a count of
// the cell formats that use it, and an index, once given out, stays valid.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFormat.h"

namespace sarvex {

namespace detail {

// The entries, their use counts and the lookup from value to entry shared by both lists.
// Entries from FirstInPlace on may change in place; from FirstFoldable on they may fold onto
// an equal entry.
template <class T, class TComparer, int32_t FirstInPlace, int32_t FirstFoldable>
class TSharedValueList : public TSarvexObject {
public:
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  T Get_Item(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
  uint32_t UsageCount(int32_t index) const { return FUsageCounts.at(static_cast<size_t>(index)); }

  int32_t Add(const T& value) {
    auto found = FIndex.find(value);
    if (found != FIndex.end()) {
      ++FUsageCounts[found->second];
      return found->second;
    }
    return Append(value);
  }

  // Appends even when an equal value exists; the lookup then finds the new entry.
  int32_t AddForced(const T& value) { return Append(value); }

  int32_t AddOrReplace(int32_t index, const T& value) {
    if (index >= FirstInPlace && index < Get_Count() && FUsageCounts[index] <= 1) {
      auto old = FIndex.find(FItems[index]);
      if (old != FIndex.end() && old->second == index) FIndex.erase(old);
      FItems[index] = value.Clone();
      FIndex.insert_or_assign(FItems[index], index);
      FUsageCounts[index] = 1;
      return index;
    }
    const int32_t result = Add(value);
    if (result != index && index >= 0 && index < Get_Count() && FUsageCounts[index] >= 2) --FUsageCounts[index];
    return result;
  }

  int32_t MakeUnique(int32_t index) {
    if (index < FirstFoldable || index >= Get_Count()) return index;
    auto found = FIndex.find(FItems[index]);
    if (found == FIndex.end() || found->second == index) return index;
    if (FUsageCounts[index] > 0) --FUsageCounts[index];
    ++FUsageCounts[found->second];
    return found->second;
  }

private:
  int32_t Append(const T& value) {
    const auto index = static_cast<int32_t>(FItems.size());
    FItems.push_back(value.Clone());
    FUsageCounts.push_back(1);
    FIndex.insert_or_assign(FItems.back(), index);
    return index;
  }

  std::vector<uint32_t> FUsageCounts;
  std::vector<T> FItems;
  std::unordered_map<T, int32_t, TComparer, TComparer> FIndex;
};

} // namespace detail

class TBorderList : public detail::TSharedValueList<TVevBorders, TBorderEqualityComparer, 0, 1> {
public:
  // In place when no other format shares the entry (index 0 too); else a shared or new entry.
  int32_t AddOrReplaceBorder(int32_t index, const TVevBorders& borders) { return AddOrReplace(index, borders); }
};

} // namespace sarvex
