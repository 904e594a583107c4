/*
 * Compares items by their key values, one key after another, and sorts the list by merge sort
 * through TKeyItemComparer.
 */
#include "sarvex/api/KeyList.h"

#include <span>

#include "sarvex/core/MergeSort.h"

namespace sarvex {

int32_t TKeyItem::CompareTo(const TKeyItem& other) const {
  // An item with fewer keys sorts first, whatever its values.
  if (Keys.size() != other.Keys.size()) return Keys.size() < other.Keys.size() ? -1 : 1;
  for (size_t k = 0; k < Keys.size(); ++k) {
    int32_t result = Comparer->Compare(Keys[k], other.Keys[k]);
    if (!Keys[k].IsEmpty() && !other.Keys[k].IsEmpty() && Orders && k < Orders->size() &&
        (*Orders)[k] == TSortOrder::Descending)
      result = -result;
    if (result != 0) return result;
  }
  return 0;
}

void TKeyList::Sort() { MergeSort::Sort(std::span<TKeyItem>(Items), TKeyItemComparer()); }

} // namespace sarvex
