#pragma once
// Where a walk over the merged areas of a sheet stands: the area's index inside its block and
// the block's index. A new position starts before the first area.
#include <cstdint>

namespace sarvex {

struct TMergedCellPosition {
  int32_t Index = -1;
  int32_t Block = 0;
  bool operator==(const TMergedCellPosition&) const = default;
};

} // namespace sarvex
