// Rows and columns of a sheet: counts, the cells of a row by position and hidden state.
#include "sarvex/api/XlsFile.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/CellList.h"
#include "sarvex/model/ColInfoList.h"
#include "sarvex/model/RowRecord.h"
#include "sarvex/model/Sheet.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrInvalidColumn{38};

// The cells of a 0-based row, or null when the row lies beyond the cell list or holds no list.
const TCellAndRowRecordList* RowCells(const TCellList& cells, int32_t row) {
  return row < cells.Get_Count() ? cells.Cells(row) : nullptr;
}

} // namespace

int32_t TXlsFile::GetRowCount(int32_t sheet) { return Sheet(sheet).Cells->Get_Count(); }

int32_t TXlsFile::GetColCount(int32_t sheet, bool includeFormats) {
  const TSheet& s = Sheet(sheet);
  const int32_t cells = s.Cells->Get_ColCount();
  return includeFormats ? std::max(cells, s.Columns->Get_ColCount()) : cells;
}

int32_t TXlsFile::ColCountInRow(int32_t sheet, int32_t row) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, 1);
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  return list ? list->Count() : 0;
}

int32_t TXlsFile::ColFromIndex(int32_t sheet, int32_t row, int32_t index) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, 1);
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  if (!list || index <= 0 || index > list->Count()) return 0;
  return list->Get_Item(index - 1).Get_Col() + 1;
}

int32_t TXlsFile::ColToIndex(int32_t sheet, int32_t row, int32_t col) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, col);
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  if (!list || list->Count() == 0) return 0;
  int32_t index = 0;
  list->Find(col - 1, index);
  return index + 1;
}

TCellValue TXlsFile::GetCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf) {
  CheckFileOpen();
  CheckSheet(sheet);
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, 1);
  xf = -1;
  // A position that holds no cell is refused as the cell store refuses it.
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  if (!list || index < 1 || index > list->Count()) XlsMessages::ThrowException(ErrInvalidColumn, {index});
  TCellValue value;
  s.Cells->GetValue(row - 1, -1, index - 1, value, xf);
  return value;
}

bool TXlsFile::GetRowHidden(int32_t sheet, int32_t row) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, 1);
  return (s.Cells->RowOptions(row - 1) & 0x20) != 0;
}

bool TXlsFile::GetColHidden(int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  return (s.Columns->GetColOptions(col - 1) & 0x01) != 0;
}

} // namespace sarvex
