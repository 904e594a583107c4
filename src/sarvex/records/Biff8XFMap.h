#pragma once
// What cell records need of the cell-format list while reading: the model's format index of a
// BIFF8 XF position. The cell-format list implements it.
#include <cstdint>

namespace sarvex {

class IBiff8XFMap {
public:
  virtual ~IBiff8XFMap() = default;
  virtual int32_t GetCellXF2007(int32_t biff8XF) const = 0;
};

} // namespace sarvex
