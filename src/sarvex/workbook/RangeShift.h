#pragma once
// Rectangles of a sheet following inserted and deleted cells.
#include <cstdint>

#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

// An area after count rows are inserted (count > 0) or deleted (count < 0) at block.Top within
// the block's columns; false when the area is gone (deleted whole, or pushed off the sheet).
// Areas reaching only partly into the block's columns stay.
bool ShiftRangeRows(TXlsCellRange& a, const TXlsCellRange& block, int64_t count);
// Rows as above, then columns the same way.
bool ShiftRange(TXlsCellRange& a, const TXlsCellRange& block, int64_t rowCount, int64_t colCount);

} // namespace sarvex
