/*
 * Grows a box around the sheets, rows and columns added one by one, then tests whether an
 * insertion can reach it. Clear must come before a new collection, since Add only widens.
 */
#include "sarvex/formula/FormulaBounds.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

void TFormulaBounds::Clear() noexcept {
  FirstSheet = LastSheet = -1;
  FirstRow = LastRow = -1;
  FirstCol = LastCol = -1;
}

void TFormulaBounds::Add(int32_t& first, int32_t& last, int32_t value) noexcept {
  // The first value sets both ends; otherwise -1 would stay as the lower end.
  if (first == -1) {
    first = value;
    last = value;
    return;
  }
  if (value < first) first = value;
  if (value > last) last = value;
}

void TFormulaBounds::AddSheets(const TSheetRange& sheets) noexcept {
  // Only the ends of the span can change the box.
  if (sheets.LastSheet < sheets.FirstSheet) return;
  AddSheet(sheets.FirstSheet);
  AddSheet(sheets.LastSheet);
}

bool TFormulaBounds::OutBounds(const TXlsCellRange& range, const TCoreSheetInfo& sheetInfo, int32_t rowCount,
                               int32_t colCount) const {
  if (FirstSheet == -2) return false;
  const int32_t insSheet = sheetInfo.GetInsSheet();
  if (insSheet != sheetInfo.GetSourceFormulaSheet()) {
    // Only references naming the changed sheet can move.
    if (FirstSheet == -1) return true;
    if (insSheet < FirstSheet || insSheet > LastSheet) return true;
  }
  // Rows below the insertion move too, so only a box wholly above Top escapes: with LastRow 9, Top
  // 10 passes and Top 9 does not.
  if (colCount == 0) return range.Top > LastRow || range.Left > LastCol || range.Right < FirstCol;
  if (rowCount == 0) return range.Left > LastCol || range.Top > LastRow || range.Bottom < FirstRow;
  return false;
}

} // namespace sarvex
