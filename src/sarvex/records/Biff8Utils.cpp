/*
 * Fits rows, columns and ranges of the larger model grid into the XLS grid. The last row and
 * column of one grid stand for those of the other in both directions, while other positions past
 * the XLS edge raise an error or are cut. FitInXlsGrid does this for one rectangle and, built on
 * that, for the area of a rule.
 */
#include "sarvex/records/Biff8Utils.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex::Biff8Utils {

namespace {
// The model's grid: 1,048,576 rows and 16,384 columns.
constexpr int32_t ModelMaxRow = 1048575;
constexpr int32_t ModelMaxCol = 16383;
} // namespace

void CheckRow(int64_t row) {
  if (row < 0 || row > MaxRow) XlsMessages::ThrowException(XlsErr{49}, {row + 1, MaxRow + 1});
}

void CheckCol(int64_t col) {
  if (col < 0 || col > MaxCol) XlsMessages::ThrowException(XlsErr{50}, {col + 1, MaxCol + 1});
}

void CheckXF(int64_t xf) {
  if (xf < 0 || xf > 4000) XlsMessages::ThrowException(XlsErr::ErrTooManyXFs);
}

// Clamps value to 0..4000 instead of raising; a clamp also resets other to 0.
void CheckChart(int32_t& value, int32_t& other) {
  if (value < 0) {
    value = 0;
    other = 0;
  } else if (value > 4000) {
    value = 4000;
    other = 0;
  }
}

int32_t ExpandBiff8Row(int32_t row) { return row == MaxRow ? ModelMaxRow : row; }
int32_t ExpandBiff8Col(int32_t col) { return col == MaxCol ? ModelMaxCol : col; }

int32_t CheckAndContractBiff8Row(int32_t row) {
  // Tested before the range check, which would refuse 1048575; 65536 still raises.
  if (row == ModelMaxRow) return MaxRow;
  CheckRow(row);
  return row;
}

int32_t CheckAndContractBiff8Col(int32_t col) {
  if (col == ModelMaxCol) return MaxCol;
  CheckCol(col);
  return col;
}

int32_t CheckAndContractRelativeBiff8Row(int32_t offset) {
  if (offset < -32768 || offset > 32766) XlsMessages::ThrowException(XlsErr{49}, {offset, MaxRow + 1});
  // Two's complement in 16 bits: -1 becomes 65535.
  return offset & 0xFFFF;
}

int32_t CheckAndContractRelativeBiff8Col(int32_t offset) {
  if (offset < -128 || offset > 126) XlsMessages::ThrowException(XlsErr{50}, {offset, MaxCol + 1});
  return offset & 0xFF;
}

TXlsFit FitInXlsGrid(const TXlsCellRange& range, TXlsCellRange& inGrid) {
  if (range.Top > MaxRow || range.Left > MaxCol) {
    inGrid = TXlsCellRange::Null();
    return TXlsFit::StartsPast;
  }
  inGrid = range;
  bool cut = false;
  const auto fit = [&cut](int32_t& last, int32_t max, int32_t modelMax) {
    // 1048575 becomes 65535 without counting as a cut; 70000 also becomes 65535 but sets cut.
    if (last == modelMax) last = max;
    else if (last > max) {
      last = max;
      cut = true;
    }
  };
  fit(inGrid.Bottom, MaxRow, ModelMaxRow);
  fit(inGrid.Right, MaxCol, ModelMaxCol);
  return cut ? TXlsFit::Cut : TXlsFit::Whole;
}

TXlsFit FitInXlsGrid(std::span<const TXlsCellRange> area, int32_t baseRow, int32_t baseCol, bool firstIsBase,
                     std::vector<TXlsCellRange>& inGrid) {
  inGrid.clear();
  bool changed = false;
  for (const TXlsCellRange& range : area) {
    TXlsCellRange part;
    const TXlsFit fit = FitInXlsGrid(range, part);
    changed = changed || fit != TXlsFit::Whole;
    if (fit != TXlsFit::StartsPast) inGrid.push_back(part);
  }
  // An unchanged area is kept without comparing its base cell.
  if (!changed) return TXlsFit::Whole;
  if (inGrid.empty()) return TXlsFit::StartsPast;
  // The top-left cell as a validation's area finds it (TRangeValuesList::MinCellBase0).
  int32_t row = inGrid.front().Top, col = inGrid.front().Left;
  if (!firstIsBase)
    for (const TXlsCellRange& r : inGrid)
      if (r.Left < col || r.Top < row) {
        // Both coordinates are taken from the same rectangle.
        row = r.Top;
        col = r.Left;
      }
  if (row != baseRow || col != baseCol) {
    // Emptied so that a refused rule leaves no rectangles with the caller.
    inGrid.clear();
    return TXlsFit::BasePast;
  }
  return TXlsFit::Cut;
}

} // namespace sarvex::Biff8Utils
