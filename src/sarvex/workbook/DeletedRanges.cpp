/*
 * Keeps a running total of removed names per position, so that a name's new position is its old
 * one minus its offset.
 */
#include "sarvex/workbook/DeletedRanges.h"

#include <algorithm>

#include "sarvex/core/SarvexException.h"

namespace sarvex {

TDeletedRanges::TDeletedRanges(int32_t nameCount, TReferences* references, TNameRecordList* names)
    : ReferencedNames(static_cast<size_t>(std::max(nameCount, 0)), false),
      Offsets(static_cast<size_t>(std::max(nameCount, 0)), 0), Count(std::max(nameCount, 0)),
      References(references), Names(names) {}

size_t TDeletedRanges::CheckedIndex(int32_t position) const {
  if (position < 0 || position >= Count) throw ERangeError(u"Range check error");
  return static_cast<size_t>(position);
}

void TDeletedRanges::AddNameForDelete(int32_t position) {
  // Removing 1 and 3 of five names gives offsets 0, 1, 1, 2, 2, so name 4 becomes 2.
  for (size_t j = CheckedIndex(position); j < Offsets.size(); ++j) ++Offsets[j];
}

} // namespace sarvex
