#pragma once
// The row, column and cell-format index of the cell record being read; one per sheet being
// loaded, filled by the loader for every cell record.
#include <cstdint>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TRCX : public TSarvexObject {
public:
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t XF = 0;
};

} // namespace sarvex
