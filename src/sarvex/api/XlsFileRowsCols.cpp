// Rows and columns of a sheet: counts, the cells of a row by position and hidden state.
#include "sarvex/api/XlsFile.h"

#include <algorithm>

#include "sarvex/core/VevParam.h"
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

// ---- row heights, column widths and merged cells

int32_t TXlsFile::GetRowHeight(int32_t sheet, int32_t row, bool hiddenIsZero) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, 1);
  return s.GetRowHeight(row - 1, hiddenIsZero);
}

void TXlsFile::SetRowHeight(int32_t row, int32_t height) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  s.SetRowHeight(row - 1, height);
}

int32_t TXlsFile::GetColWidth(int32_t sheet, int32_t col, bool hiddenIsZero) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(1, col);
  return s.GetColWidth(col - 1, hiddenIsZero);
}

void TXlsFile::SetColWidth(int32_t col1, int32_t col2, int32_t width) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col1);
  CheckRowAndCol(1, col2);
  s.SetColWidth(col1 - 1, col2 - 1, width);
}

int32_t TXlsFile::Get_DefaultRowHeight() { return Sheet(FActiveSheet).Get_DefRowHeight(); }

void TXlsFile::Set_DefaultRowHeight(int32_t value) { Sheet(FActiveSheet).Set_DefRowHeight(value); }

int32_t TXlsFile::Get_DefaultColWidth() { return Sheet(FActiveSheet).Columns->Get_DefColWidth(); }

void TXlsFile::Set_DefaultColWidth(int32_t value) { Sheet(FActiveSheet).Columns->Set_DefColWidth(value); }

std::vector<TColumnBlock> TXlsFile::GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) {
  return Sheet(sheet).Columns->GetColumnBlocks(col1 - 1, col2 - 1);
}

TXlsCellRange TXlsFile::CellMergedBounds(int32_t row, int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  return s.CellMergedBounds(row - 1, col - 1).Inc();
}

void TXlsFile::MergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(firstRow, firstCol);
  CheckRowAndCol(lastRow, lastCol);
  s.MergeCells(firstRow - 1, firstCol - 1, lastRow - 1, lastCol - 1);
}

void TXlsFile::UnMergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(firstRow, firstCol);
  CheckRowAndCol(lastRow, lastCol);
  s.UnMergeCells(firstRow - 1, firstCol - 1, lastRow - 1, lastCol - 1);
}

int32_t TXlsFile::Get_CellMergedListCount() { return Sheet(FActiveSheet).CellMergedListCount(); }

TXlsCellRange TXlsFile::CellMergedList(int32_t index) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRange(index, 1, s.CellMergedListCount(), TVevParam::CellMergedIndex);
  return s.CellMergedList(index - 1);
}

} // namespace sarvex
