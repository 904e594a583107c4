/*
 * Moves, stretches or shrinks a rectangle as cells are inserted or deleted. The arithmetic is
 * written once, for rows, and columns reuse it on transposed rectangles.
 */
#include "sarvex/workbook/RangeShift.h"

#include <algorithm>

#include "sarvex/core/VevConsts.h"

namespace sarvex {

bool ShiftRangeRows(TXlsCellRange& a, const TXlsCellRange& block, int64_t count) {
  if (count == 0 || a.Left < block.Left || a.Right > block.Right) return true;
  const int64_t maxRow = TVevConsts::Get_Max_Rows();
  if (count > 0) {
    if (a.Top >= block.Top) {
      if (a.Bottom + count > maxRow) return false;
      a.Top += static_cast<int32_t>(count);
      a.Bottom += static_cast<int32_t>(count);
    } else if (a.Bottom >= block.Top) {
      // An area reaching across the insertion grows and is cut at the last row, whereas one pushed
      // down whole must fit.
      a.Bottom = static_cast<int32_t>(std::min<int64_t>(a.Bottom + count, maxRow));
    }
    return true;
  }
  const int64_t d = -count;
  const int64_t first = block.Top, last = block.Top + d - 1;
  if (a.Top > last) {
    a.Top -= static_cast<int32_t>(d);
    a.Bottom -= static_cast<int32_t>(d);
    return true;
  }
  if (a.Bottom < first) return true;
  const int64_t top = std::min<int64_t>(a.Top, first);
  // Deleting rows 5 to 7 turns 6-10 into 5-7 and 3-6 into 3-4; 5-7 itself gets bottom 4 below top
  // 5 and is gone.
  const int64_t bottom = a.Bottom > last ? a.Bottom - d : first - 1;
  if (bottom < top) return false;
  a.Top = static_cast<int32_t>(top);
  a.Bottom = static_cast<int32_t>(bottom);
  return true;
}

bool ShiftRange(TXlsCellRange& a, const TXlsCellRange& block, int64_t rowCount, int64_t colCount) {
  if (!ShiftRangeRows(a, block, rowCount)) return false;
  if (colCount == 0) return true;
  TXlsCellRange t = a.Transpose();
  if (!ShiftRangeRows(t, block.Transpose(), colCount)) return false;
  a = t.Transpose();
  return true;
}

} // namespace sarvex
