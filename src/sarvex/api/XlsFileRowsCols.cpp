// Rows and columns of a sheet: counts, the cells of a row by position, formats, options, sizes,
// hidden state and automatic sizing.
#include "sarvex/api/XlsFile.h"

#include <algorithm>
#include <vector>

#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/AutofitCalc.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrInvalidColumn{38};

// The failures of a read by position, out of line: the read itself then builds no message
// arguments on its stack.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseInvalidSheet(int32_t sheet, int32_t count) {
  XlsMessages::ThrowException(XlsErr{34}, {sheet, 1, count});
}
[[noreturn, gnu::cold, gnu::noinline]] void RaiseInvalidRow(int32_t row) {
  TVevMessages::ThrowException(VevErr::InvalidRow, {row});
}
[[noreturn, gnu::cold, gnu::noinline]] void RaiseInvalidIndex(int32_t index) {
  XlsMessages::ThrowException(ErrInvalidColumn, {index});
}

// The cells of a 0-based row stored at its own position among the stored rows, as sheets mostly
// store every row; null for any other row.
inline const TCellAndRowRecordList* RowCellsInPlace(const TCellList& cells, int32_t row) {
  // With rows 0, 1, 2 and 5 stored, row 2 is found at position 2. Row 5 sits at position 3, so
  // position 5 does not exist and the answer is null, which sends RowCells to the general lookup.
  const auto& rows = cells.Rows();
  const auto at = static_cast<size_t>(row);
  // The test for a negative row comes first, because the cast above turns such a row into a huge
  // position. Comparing the stored row number is what proves that no gap lies before it.
  if (row >= 0 && row < cells.Get_Count() && at < rows.size() && rows[at].first == row)
    return static_cast<const TCellAndRowRecordList*>(rows[at].second.get());
  return nullptr;
}

// The cells of a 0-based row, or null when the row lies beyond the cell list or holds no list.
inline const TCellAndRowRecordList* RowCells(const TCellList& cells, int32_t row) {
  if (const TCellAndRowRecordList* list = RowCellsInPlace(cells, row)) return list;
  // Null has two sources, a row past the end and a row without a list, and callers treat both as a
  // row without cells.
  return row < cells.Get_Count() ? cells.Cells(row) : nullptr;
}

// The row half of the cell checks, for reads that name a cell by its position in the row.
inline void CheckRow(int32_t row) {
  // Get_Max_Rows is the highest 0-based row, so the highest 1-based row is one more. If it were
  // 99, row 100 would pass and 101 would be refused.
  if (row < 1 || row > TVevConsts::Get_Max_Rows() + 1) RaiseInvalidRow(row);
}

} // namespace

int32_t TXlsFile::GetRowCount(int32_t sheet) { return Sheet(sheet).Cells->Get_Count(); }

// With includeFormats, columns that have only column settings count too: cells up to column 3 and
// column settings up to 10 give 10, and without it 3.
int32_t TXlsFile::GetColCount(int32_t sheet, bool includeFormats) {
  const TSheet& s = Sheet(sheet);
  const int32_t cells = s.Cells->Get_ColCount();
  return includeFormats ? std::max(cells, s.Columns->Get_ColCount()) : cells;
}

// Asked once per row of a walk: the row check alone, as column 1 always passes.
int32_t TXlsFile::ColCountInRow(int32_t sheet, int32_t row) {
  const TSheet& s = Sheet(sheet);
  CheckRow(row);
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  // This counts the cells stored in the row and is not its last column: a row with cells only in
  // columns 2 and 5 gives 2. Walks use it as the upper limit of the index for ColFromIndex and
  // GetCellValueIndexed.
  return list ? list->Count() : 0;
}

// Turns a 1-based position among the stored cells into a 1-based column. In a row with cells in
// columns 2 and 5, index 2 gives 5. Index 0, index 3 and a row without cells give 0, which is no
// valid column.
int32_t TXlsFile::ColFromIndex(int32_t sheet, int32_t row, int32_t index) {
  const TSheet& s = Sheet(sheet);
  CheckRow(row);
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  if (!list || index <= 0 || index > list->Count()) return 0;
  return list->Get_Item(index - 1).Get_Col() + 1;
}

// The reverse of ColFromIndex: with cells in columns 2 and 5, column 5 gives 2. Whether Find met
// the column is not reported, so a caller that needs an exact match must compare ColFromIndex of
// the answer with the column. A row without cells gives 0.
int32_t TXlsFile::ColToIndex(int32_t sheet, int32_t row, int32_t col) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, col);
  const TCellAndRowRecordList* list = RowCells(*s.Cells, row - 1);
  if (!list || list->Count() == 0) return 0;
  int32_t index = 0;
  list->Find(col - 1, index);
  return index + 1;
}

// Called once for every cell a walk reads. A regular request (an open workbook, a sheet and row
// in range, the row stored at its own position among the stored rows, an index inside the row)
// is answered with comparisons and direct indexes and no call: a number held in the row is built
// here, a record's value in a call that ends the read. Anything else takes the checked way, which
// gives every failure its message.
TCellValue TXlsFile::GetCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf) {
  // Each test here only decides whether the short way applies, and none of them raises.
  // FActiveSheet stands in for the open-file check, so it must be tested before FWorkbook is used.
  if (FActiveSheet >= 1 && row >= 1 && row <= TVevConsts::Get_Max_Rows() + 1) {
    const TSheetList& sheets = *FWorkbook->Sheets;
    if (sheet >= 1 && sheet <= sheets.Get_Count()) {
      const TCellList& cells = *sheets.Get_Item(sheet - 1)->Cells;
      if (const TCellAndRowRecordList* list = RowCellsInPlace(cells, row - 1))
        if (const TCell* cell = index >= 1 ? list->CellAt(index - 1) : nullptr) return cells.StoredValue(*cell, xf);
    }
  }
  // Also reached by valid requests, such as a row stored after a gap, so this call must return the
  // same value the short way would, not just raise failures.
  return CheckedCellValueIndexed(sheet, row, index, xf);
}

TCellValue TXlsFile::CheckedCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf) {
  // The checks of Sheet(), made here to keep the lookup a direct index.
  CheckFileOpen();
  const TSheetList& sheets = *FWorkbook->Sheets;
  if (sheet < 1 || sheet > sheets.Get_Count()) RaiseInvalidSheet(sheet, sheets.Get_Count());
  const TCellList& cells = *sheets.Get_Item(sheet - 1)->Cells;
  CheckRow(row);
  // Set after the sheet and row checks but before the position check. A refused position therefore
  // leaves -1 in xf, while a refused sheet or row leaves the caller's value untouched.
  xf = -1;
  // A position that holds no cell is refused as the cell store refuses it.
  const TCellAndRowRecordList* list = RowCells(cells, row - 1);
  // Tested before StoredValue, which is handed index - 1 and so needs a position inside the list:
  // with 2 cells, 1 and 2 pass, 0 and 3 are refused.
  if (!list || index < 1 || index > list->Count()) RaiseInvalidIndex(index);
  return cells.StoredValue(*list, index - 1, xf);
}

bool TXlsFile::GetRowHidden(int32_t sheet, int32_t row) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(row, 1);
  // Rows keep the hidden state in bit 0x20 of their options: options of 0x120 mean hidden, 0x100
  // visible.
  return (s.Cells->RowOptions(row - 1) & 0x20) != 0;
}

bool TXlsFile::GetColHidden(int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  // Columns use bit 0x01, not the 0x20 of rows, so the two masks must not be exchanged. Unlike
  // GetRowHidden, this reads the active sheet.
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
  // The checks come before the wrapper, so a bad row is refused before any object coordinates are
  // saved. The setters below follow the same order.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.SetRowHeight(row - 1, height); });
}

int32_t TXlsFile::GetColWidth(int32_t sheet, int32_t col, bool hiddenIsZero) {
  const TSheet& s = Sheet(sheet);
  CheckRowAndCol(1, col);
  return s.GetColWidth(col - 1, hiddenIsZero);
}

void TXlsFile::SetColWidth(int32_t col1, int32_t col2, int32_t width) {
  TSheet& s = Sheet(FActiveSheet);
  // Both ends are checked, as either one could lie outside the sheet. The sheet's own method then
  // gets them 0-based, with both ends included.
  CheckRowAndCol(1, col1);
  CheckRowAndCol(1, col2);
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.SetColWidth(col1 - 1, col2 - 1, width); });
}

int32_t TXlsFile::Get_DefaultRowHeight() { return Sheet(FActiveSheet).Get_DefRowHeight(); }

void TXlsFile::Set_DefaultRowHeight(int32_t value) {
  TSheet& s = Sheet(FActiveSheet);
  // The default applies to rows without a height of their own, so changing it can move objects
  // anywhere on the sheet.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.Set_DefRowHeight(value); });
}

int32_t TXlsFile::Get_DefaultColWidth() { return Sheet(FActiveSheet).Columns->Get_DefColWidth(); }

void TXlsFile::Set_DefaultColWidth(int32_t value) {
  TSheet& s = Sheet(FActiveSheet);
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.Columns->Set_DefColWidth(value); });
}

std::vector<TColumnBlock> TXlsFile::GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) {
  return Sheet(sheet).Columns->GetColumnBlocks(col1 - 1, col2 - 1);
}

TXlsCellRange TXlsFile::CellMergedBounds(int32_t row, int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  // The question is asked 0-based and Inc brings the answer back to 1-based: cell 3, 2 is looked
  // up as 2, 1, and a returned range of 2, 1 to 4, 1 becomes 3, 2 to 5, 2.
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
  // Valid indexes run from 1 to the count, so a sheet without merged cells refuses every index.
  CheckRange(index, 1, s.CellMergedListCount(), TVevParam::CellMergedIndex);
  return s.CellMergedList(index - 1);
}

// ---- formats, options, hidden state and automatic sizes

void TXlsFile::KeepObjectSizes(int32_t firstSheet, int32_t lastSheet, const std::function<void()>& change) {
  // Works in three steps: note where the objects stand, make the change, put them back by those
  // coordinates. Objects are tied to cells, so without this a taller row or wider column would
  // stretch them. Sheets without a drawing, or with an empty one, are skipped; if none is left,
  // only the change runs.
  std::vector<TSheetInfo> drawn;
  for (int32_t i = firstSheet; i <= lastSheet; ++i)
    if (TSheet& s = Sheet(i); s.Drawing && !s.Drawing->IsEmpty())
      drawn.emplace_back(i - 1, i - 1, i - 1, &Globals(), &Globals(), &s, &s, false);
  // The coordinates of all sheets are saved before the change, since one change may resize rows on
  // several sheets at once.
  for (TSheetInfo& info : drawn) info.DestSheet->Drawing->SaveObjectCoords(info);
  change();
  for (TSheetInfo& info : drawn) info.DestSheet->Drawing->RestoreObjectCoords(info);
}

bool TXlsFile::IsEmptyRow(int32_t row) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return !s.Cells->HasRow(row - 1);
}

bool TXlsFile::IsNotFormattedCol(int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  return !s.HasCol(col - 1);
}

void TXlsFile::SetRowFormat(int32_t row, int32_t xf, bool resetCells) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  s.SetRowFormat(row - 1, xf, resetCells);
}

void TXlsFile::SetRowFormat(int32_t row, const TVevFormat& format, bool resetRow) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  // AddFormat turns the format into an index of this workbook, which is what rows store. The row
  // is checked first, so a bad row adds no format.
  s.SetRowFormat(row - 1, AddFormat(format), resetRow);
}

void TXlsFile::SetColFormat(int32_t col1, int32_t col2, int32_t xf, bool resetCells) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col1);
  CheckRowAndCol(1, col2);
  if (col1 == col2)
    s.SetColFormat(col1 - 1, xf, resetCells);
  else
    s.SetColFormat(col1 - 1, col2 - 1, xf, resetCells);
}

void TXlsFile::SetColFormat(int32_t col, const TVevFormat& format, bool resetColumn) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  s.SetColFormat(col - 1, AddFormat(format), resetColumn);
}

namespace {

// The selected parts of a format applied to one format after another; formats met in a row are
// combined once (the last source and what it became).
class TFormatMixer {
public:
  // Keeps references only, so the file, the format and the selection must outlive the mixer. The
  // callers use it as a local or within one expression.
  TFormatMixer(TXlsFile& file, const TVevFormat& format, const TVevApplyFormat& apply)
      : FFile(file), FFormat(format), FApply(apply) {}
  // A row or column without a format of its own starts from format 0.
  int32_t Mix(int32_t xf) {
    xf = std::max(xf, 0);
    // Neighbouring cells often share a format, so only a change of source costs a lookup. Sources
    // 5, 5, 5, 8, 5 are combined three times: for 5, for 8 and for 5 again, because just the last
    // one is remembered.
    if (xf != FFrom) {
      TVevFormat current = FFile.GetFormat(xf);
      // Works on a copy of the existing format: the parts selected by FApply are taken from
      // FFormat, and the others keep what the cell, row or column had.
      TVevApplyFormat::Apply(FApply, current, FFormat);
      FFrom = xf;
      FTo = FFile.AddFormat(current);
    }
    return FTo;
  }

private:
  TXlsFile& FFile;
  const TVevFormat& FFormat;
  const TVevApplyFormat& FApply;
  // Mix raises its argument to at least 0, so -1 never matches. The first call therefore does the
  // work, and the -2 below is never returned.
  int32_t FFrom = -1;
  int32_t FTo = -2;
};

} // namespace

void TXlsFile::SetRowFormat(int32_t row, const TVevFormat& format, const TVevApplyFormat& apply, bool existingCells) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  // The row gets its mixed format without a reset, so formats set on single cells survive. They
  // are mixed one by one below, each from its own format and not from the row's.
  s.SetRowFormat(row - 1, TFormatMixer(*this, format, apply).Mix(GetRowFormat(row)), false);
  if (!existingCells || !s.Cells->HasRow(row - 1)) return;
  TCellAndRowRecordList& list = *s.Cells->Cells(row - 1);
  TFormatMixer cells(*this, format, apply);
  // Only the format index of existing cells is replaced. A position in the row without a cell gets
  // no new one, as the row format covers it.
  for (int32_t i = 0; i < list.Count(); ++i) list.SetXF(i, cells.Mix(list.Get_Item(i).Get_XF()));
}

void TXlsFile::SetColFormat(int32_t col, const TVevFormat& format, const TVevApplyFormat& apply, bool existingCells) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  s.SetColFormat(col - 1, TFormatMixer(*this, format, apply).Mix(GetColFormat(col)), false);
  if (!existingCells) return;
  TFormatMixer cells(*this, format, apply);
  // A column has no list of its cells, so each row of the cell list is visited and searched for
  // the column. Rows without a list, or without a cell there, are passed over.
  for (int32_t row = 0; row < s.Cells->Get_Count(); ++row) {
    TCellAndRowRecordList* list = s.Cells->Cells(row);
    int32_t index = 0;
    // The index means a cell of this column only when Find succeeds, so its result must be tested
    // before the index is used.
    if (list && list->Find(col - 1, index)) list->SetXF(index, cells.Mix(list->Get_Item(index).Get_XF()));
  }
}

int32_t TXlsFile::GetRowOptions(int32_t row) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return s.GetRowOptions(row - 1);
}

void TXlsFile::SetRowOptions(int32_t row, int32_t options) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  // The hidden bit changes the height objects over the row stand on.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.SetRowOptions(row - 1, options); });
}

int32_t TXlsFile::GetColOptions(int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  return s.GetColOptions(col - 1);
}

void TXlsFile::SetColOptions(int32_t col, int32_t options) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  // Column options include the hidden bit, so this can change the width under an object just as
  // SetColWidth can.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.SetColOptions(col - 1, options); });
}

int32_t TXlsFile::DefaultRowHeightVisual(bool hiddenIsZero) {
  return Sheet(FActiveSheet).VisualDefRowHeight(hiddenIsZero);
}

void TXlsFile::SetRowHidden(int32_t row, bool hide) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  // Nothing would change, so the round trip through the object coordinates is spared.
  if (s.GetRowHidden(row - 1) == hide) return;
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] { s.SetRowHidden(row - 1, hide); });
}

void TXlsFile::SetColHidden(int32_t col1, int32_t col2, bool hide) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col1);
  CheckRowAndCol(1, col2);
  // One wrapper covers the whole block of columns, so objects are saved and restored once however
  // many columns are hidden.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] {
    if (col1 == col2)
      s.SetColHidden(col1 - 1, hide);
    else
      s.SetColHidden(col1 - 1, col2 - 1, hide);
  });
}

bool TXlsFile::GetAutoRowHeight(int32_t row) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return s.Cells->IsAutoRowHeight(row - 1);
}

void TXlsFile::SetAutoRowHeight(int32_t row, bool value) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  s.Cells->AutoRowHeight(row - 1, value);
}

// Sets one width without keeping object sizes, unlike SetColWidth. A caller that wants drawings to
// hold their size has to put its changes inside KeepObjectSizes.
void TXlsFile::SetColWidthInternal(int32_t col, int32_t width) {
  TSheet& s = Sheet(FActiveSheet);
  // A column outside the sheet would reach past the column list.
  CheckRowAndCol(1, col);
  s.SetColWidth(col - 1, width);
}

void TXlsFile::CopyColFormats(int32_t sourceSheet, int32_t destSheet) {
  // Called just for its checks: a source sheet out of range is refused before the destination is
  // touched. The result is not needed, because CopyColBlock takes the sheet by number.
  Sheet(sourceSheet);
  TSheet& dest = Sheet(destSheet);
  // The block starts at column 0 and the maximum is the highest 0-based column, so the count of
  // all columns is one more.
  dest.Columns->CopyColBlock(*this, *this, sourceSheet, 0, 0, TVevConsts::Get_Max_Columns() + 1);
}

void TXlsFile::CopyColFormats(TExcelFile& source, int32_t sourceSheet, int32_t firstSourceCol, int32_t destCol,
                              int32_t count) {
  // The destination is the active sheet of this file, while sourceSheet counts in source, which
  // may be a different workbook. Both files are passed on so that formats can be carried from one
  // to the other.
  TSheet& dest = Sheet(FActiveSheet);
  CheckRowAndCol(1, firstSourceCol);
  CheckRowAndCol(1, destCol);
  dest.Columns->CopyColBlock(source, *this, sourceSheet, firstSourceCol - 1, destCol - 1, count);
}

// Automatic sizes. There is no calculation engine: formulas are measured by their cached results.

namespace {

// The options of the short forms: an adjustment factor and nothing else.
TAutofitOptions Adjusting(double adjustment) {
  // The other members keep the defaults of TAutofitOptions, so the short and long forms differ
  // only where the caller sets more than the factor.
  TAutofitOptions options;
  options.Adjustment = adjustment;
  return options;
}

} // namespace

void TXlsFile::AutofitRow(int32_t row1, int32_t row2, bool autofitNotAutofittingRows, bool keepHeightAutomatic,
                          double adjustment) {
  AutofitRow(row1, row2, autofitNotAutofittingRows, keepHeightAutomatic, Adjusting(adjustment));
}

void TXlsFile::AutofitRow(int32_t row1, int32_t row2, bool autofitNotAutofittingRows, bool keepHeightAutomatic,
                          const TAutofitOptions& options) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row1, 1);
  CheckRowAndCol(row2, 1);
  // Automatic heights move the ground under objects like heights set by hand, so the measuring
  // runs inside the wrapper too.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] {
    s.Cells->RecalcRowHeights(*this, s, FActiveSheet, 0, -1, row1 - 1, row2 - 1, autofitNotAutofittingRows,
                              keepHeightAutomatic, false, options);
  });
}

void TXlsFile::AutofitCol(int32_t col1, int32_t col2, bool ignoreStrings, double adjustment) {
  AutofitCol(col1, col2, ignoreStrings, Adjusting(adjustment));
}

void TXlsFile::AutofitCol(int32_t col1, int32_t col2, bool ignoreStrings, const TAutofitOptions& options) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col1);
  CheckRowAndCol(1, col2);
  // The columns go in 0-based with both ends included: columns 2 to 4 are passed as 1 to 3.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] {
    s.Cells->RecalcColWidths(*this, s, FActiveSheet, 0, -1, col1 - 1, col2 - 1, ignoreStrings, false, options);
  });
}

void TXlsFile::AutofitRowsOnWorkbook(bool autofitNotAutofittingRows, bool keepSizesAutomatic, double adjustment) {
  AutofitRowsOnWorkbook(autofitNotAutofittingRows, keepSizesAutomatic, Adjusting(adjustment));
}

void TXlsFile::AutofitRowsOnWorkbook(bool autofitNotAutofittingRows, bool keepSizesAutomatic,
                                     const TAutofitOptions& options) {
  CheckFileOpen();
  // Covers sheets 1 to the last, as heights can change on each of them. The active sheet plays no
  // part here, so only an open file is checked.
  KeepObjectSizes(1, FWorkbook->Get_SheetCount(),
                  [&] { FWorkbook->RecalcRowHeights(*this, autofitNotAutofittingRows, keepSizesAutomatic, options); });
}

void TXlsFile::MarkRowForAutofit(int32_t row, bool autofit, double adjustment) {
  MarkRowForAutofit(row, autofit, Adjusting(adjustment), false);
}

void TXlsFile::MarkRowForAutofit(int32_t row, bool autofit, const TAutofitOptions& options, bool isMerged) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  // Only notes the wish and its limits on the row. Sizes change later, in
  // AutofitMarkedRowsAndCols, which is why no object sizes are kept here.
  s.Cells->MarkRowForAutofit(row - 1, autofit, options.Adjustment, options.AdjustmentFixed, options.MinSize,
                             options.MaxSize, isMerged);
}

void TXlsFile::MarkColForAutofit(int32_t col, bool autofit, double adjustment) {
  MarkColForAutofit(col, autofit, Adjusting(adjustment), false);
}

void TXlsFile::MarkColForAutofit(int32_t col, bool autofit, const TAutofitOptions& options, bool isMerged) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  // The marks of columns live with the column settings, those of rows with the cells, so the two
  // are set and read through different lists.
  s.Columns->MarkColForAutofit(col - 1, autofit, options.Adjustment, options.AdjustmentFixed, options.MinSize,
                               options.MaxSize, isMerged);
}

bool TXlsFile::IsRowMarkedForAutofit(int32_t row) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return s.Cells->IsRowMarkedForAutofit(row - 1);
}

bool TXlsFile::IsColMarkedForAutofit(int32_t col) {
  const TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  return s.Columns->IsColMarkedForAutofit(col - 1);
}

void TXlsFile::AutofitMarkedRowsAndCols(bool keepAutomatic, bool ignoreStrings, double adjustment) {
  // The one factor serves rows and columns alike; callers who need them apart use the form with
  // two sets of options.
  AutofitMarkedRowsAndCols(keepAutomatic, ignoreStrings, Adjusting(adjustment), Adjusting(adjustment));
}

void TXlsFile::AutofitMarkedRowsAndCols(bool keepAutomatic, bool ignoreStrings, const TAutofitOptions& rowOptions,
                                        const TAutofitOptions& colOptions) {
  TSheet& s = Sheet(FActiveSheet);
  // Rows and columns are resized within one wrapper, so objects return to the coordinates they had
  // before either change.
  KeepObjectSizes(FActiveSheet, FActiveSheet, [&] {
    // The true before the options limits the work to marked rows, where AutofitRow passes false.
    // The range spans the whole cell list, as marks may sit on any row.
    s.Cells->RecalcRowHeights(*this, s, FActiveSheet, 0, -1, 0, s.Cells->Get_Count(), true, keepAutomatic, true,
                              rowOptions);
    s.Cells->RecalcColWidths(*this, s, FActiveSheet, 0, -1, 0, s.Cells->Get_ColCount(), ignoreStrings, true,
                             colOptions);
  });
}

} // namespace sarvex
