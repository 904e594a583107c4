/*
 * Fills the event arguments used while cells are streamed to a handler. SetData replaces the cell
 * for each call but touches NextSheet only on a change of sheet, so a handler's choice survives
 * later cells.
 */
#include "sarvex/core/VirtualCellReadEventArgs.h"

#include "sarvex/core/ExcelFile.h"

namespace sarvex {

void TVirtualCellReadEventArgs::SetData(int32_t sheet, int32_t row, int32_t col, TCellValue value, int32_t xf,
                                        int32_t index) {
  // Must be read before Cell is overwritten. With index 1, a previous cell of sheet 2 leaves
  // NextSheet alone.
  const bool sameSheet = Cell.Sheet == index + 1;
  Cell = TVirtualCellValue::Create(sheet, row, col, std::move(value), xf);
  Stop = false;
  if (!sameSheet) SetNextSheetFromIndex(index);
}

void TVirtualCellReadEventArgs::SetNextSheetFromIndex(int32_t index) {
  if (FSheetNames && index >= 0 && static_cast<size_t>(index) < FSheetNames->size())
    NextSheet = (*FSheetNames)[static_cast<size_t>(index)];
  else
    NextSheet.clear();
}

TVirtualCellStartReadingEventArgs::TVirtualCellStartReadingEventArgs(TExcelFile& xls) {
  const int32_t count = xls.Get_SheetCount();
  for (int32_t i = 1; i <= count; ++i) SheetNames.push_back(xls.GetSheetName(i));
  if (!SheetNames.empty()) SheetToRead = SheetNames.front();
}

} // namespace sarvex
