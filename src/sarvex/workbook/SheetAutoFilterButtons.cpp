// The drop-down buttons an XLS sheet shows on the top row of its auto-filter: drawing objects
// that the sheet drawing makes and removes.
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

void TSheet::ReplaceAutoFilterButtons(const TXlsCellRange& range) {
  ISheetDrawing& drawing = EnsureDrawing(false);
  drawing.RemoveAutoFilter();
  drawing.AddAutoFilter(range.Top, GetColumnsForAutoFilter(range.Top, range.Left, range.Right));
}

} // namespace sarvex
