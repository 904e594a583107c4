#pragma once
// The lines of a range being sorted, with the key values read from each, in a stable order.
#include <cstdint>
#include <vector>

#include "sarvex/core/CellComparer.h"
#include "sarvex/core/CellValue.h"

namespace sarvex {

// One line (a row, or a column when sorting columns) of the range.
struct TKeyItem {
  int32_t Position = 0; // its current row (or column)
  std::vector<TCellValue> Keys;
  const std::vector<TSortOrder>* Orders = nullptr; // one per key; missing ones ascending
  const IComparer<TCellValue>* Comparer = nullptr;

  // Key by key, the first difference decides; a descending key negates the result only when both
  // values are present, so empty cells stay last in both orders.
  int32_t CompareTo(const TKeyItem& other) const;
};

struct TKeyItemComparer {
  int32_t operator()(const TKeyItem& a, const TKeyItem& b) const { return a.CompareTo(b); }
};

class TKeyList {
public:
  std::vector<TKeyItem> Items;
  // Stable: items with equal keys keep their order.
  void Sort();
};

} // namespace sarvex
