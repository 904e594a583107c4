// Automatic row heights and column widths: which rows and columns are fitted, the adjustments
// and limits applied to the measured size, and how merged areas that need more room grow.
#include <algorithm>
#include <cmath>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/workbook/AutofitCalc.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

constexpr int32_t MaxColWidth = 65535;

// The size after the adjustments and limits; current is the size the row or column has now.
int32_t Adjusted(int32_t measured, int32_t current, const TAutofitOptions& o) {
  // A negative limit stands for the current size: a negative MinSize keeps the line from
  // shrinking, a negative MaxSize keeps it from growing.
  const int32_t minSize = o.MinSize < 0 ? current : o.MinSize;
  const int32_t maxSize = o.MaxSize < 0 ? current : o.MaxSize;
  double size = measured;
  // A factor of 1 or a negative one leaves the measured size alone; 0 is a real factor and gives
  // 0.
  if (o.Adjustment != 1 && o.Adjustment >= 0) size = std::trunc(VevMath::Round(size * o.Adjustment));
  size += o.AdjustmentFixed;
  // A maximum of 0 means no upper limit. The minimum is applied afterwards and so wins over a
  // smaller maximum: 300 with factor 1.5 and 10 added is 460, a maximum of 400 cuts it to 400, and
  // a minimum of 420 raises it to 420.
  if (maxSize > 0) size = std::min<double>(size, maxSize);
  size = std::max<double>(size, minSize);
  // Converting a double outside the int32_t range is undefined, so the value is clamped first.
  return static_cast<int32_t>(std::clamp(size, -2147483648.0, 2147483647.0));
}

// Stored parameters replace the given ones in a fit of marked rows or columns.
TAutofitOptions LocalOptions(const TAutofitOptions& given, double adjustment, int32_t fixed, int32_t minSize,
                             int32_t maxSize) {
  // Zero means nothing is stored for that setting, so the given option stays. A negative stored
  // limit does replace it and then means the current size in Adjusted.
  TAutofitOptions o = given;
  if (adjustment > 0) o.Adjustment = adjustment;
  if (fixed != 0) o.AdjustmentFixed = fixed;
  if (minSize != 0) o.MinSize = minSize;
  if (maxSize != 0) o.MaxSize = maxSize;
  return o;
}

// The 0-based row or column of first..last that a merged area grows by under the mode.
int32_t GrowingLine(int32_t first, int32_t last, int32_t mode) {
  if (mode == TAutofitMerged::OnLastCell) return last;
  if (mode >= 2 && mode <= 5) return std::max(first, last - (mode - 1));
  if (mode == TAutofitMerged::OnFirstCell) return first;
  if (mode >= 7 && mode <= 10) return std::min(last, first + (mode - 6));
  TVevMessages::ThrowException(VevErr{0});
}

// Hands the missing size of a merged area over the lines first..last to the line the mode
// chooses, or spreads it evenly (the last line takes the remainder so the parts add up).
template <class F>
void Grow(int32_t first, int32_t last, int64_t missing, int32_t mode, F&& refit) {
  // An area that already has enough room is left as it is, so merged areas never shrink their
  // lines here.
  if (missing <= 0) return;
  if (mode != TAutofitMerged::Balanced) {
    refit(GrowingLine(first, last, mode), missing);
    return;
  }
  // 100 missing over three lines is shared out as 33, 33 and 34.
  const int32_t count = last - first + 1;
  for (int32_t line = first; line <= last; ++line)
    refit(line, line < last ? missing / count : missing - missing / count * (count - 1));
}

// Refused, as a parameter out of its range, before anything is sized.
void CheckMergedMode(const TAutofitOptions& options) {
  if (options.MergedMode < TAutofitMerged::None || options.MergedMode > TAutofitMerged::Balanced)
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {std::u16string(u"AutofitMerged"), options.MergedMode,
                                                               TAutofitMerged::None, TAutofitMerged::Balanced});
}

// A formula is judged by its stored result, so one that yields text counts as a string.
bool ShowsString(const TCellValue& value) {
  if (value.IsFormula()) return TCellValue::FromFormulaValue(value.FormulaResult).IsString();
  return value.IsString();
}

} // namespace

// A row that does not exist is left alone and not created. The merged flag and the autofit mark
// are separate, and a call changes just one of them, but the settings are overwritten either way,
// even when value is false.
void TCellList::MarkRowForAutofit(int32_t row, bool value, double adjustment, int32_t adjustmentFixed,
                                  int32_t minHeight, int32_t maxHeight, bool isMerged) {
  if (!HasRow(row)) return;
  TRowRecord& r = *Cells(row)->RowRecord;
  if (isMerged)
    r.HasMergedCell = value;
  else
    r.MarkForAutofit = value;
  r.SetAutofitSettings({adjustment, adjustmentFixed, minHeight, maxHeight});
}

bool TCellList::IsRowMarkedForAutofit(int32_t row) const { return HasRow(row) && Cells(row)->RowRecord->MarkForAutofit; }

// In a fit of marked rows the stored settings come from paramRow, which differs from row when a
// merged area grows: there it is the first row of the area.
void TCellList::ResizeRow(int32_t row, int32_t height, bool keepAutofit, bool onlyMarked,
                          const TAutofitOptions& options, int32_t paramRow) {
  TAutofitOptions o = options;
  if (onlyMarked && HasRow(paramRow)) {
    const TRowRecord::TAutofitSettings p = Cells(paramRow)->RowRecord->AutofitSettings();
    o = LocalOptions(options, p.Adjustment, p.AdjustmentFixed, p.MinHeight, p.MaxHeight);
  }
  // The current height is needed because Adjusted uses it in place of a negative limit. It is read
  // before AddRow, and a missing row counts with the default height.
  const int32_t current = HasRow(row) ? RowHeight(row, false) : DefRowHeightVisual();
  const int32_t size = std::clamp(Adjusted(height, current, o), 0, TVevConsts::Get_MaxRowHeight());
  // The row must exist before its record is dereferenced below.
  AddRow(row);
  TRowRecord& r = *Cells(row)->RowRecord;
  r.Set_Height(size);
  if (!keepAutofit) r.ManualHeight();
}

// Rows and columns are 0-based, and a negative lastCol means no limit on the right. Each row is
// measured and resized in turn, while the calculator is handed autofitList to collect the merged
// areas, which are dealt with once all rows have their own height.
void TCellList::RecalcRowHeights(TExcelFile& workbook, TSheet& sheet, int32_t sheetIndex, int32_t firstCol,
                                 int32_t lastCol, int32_t firstRow, int32_t lastRow, bool forced, bool keepAutofit,
                                 bool onlyMarked, const TAutofitOptions& options) {
  CheckMergedMode(options);
  TRowHeightCalc calc(workbook, sheet, sheetIndex);
  TMultipleCellAutofitList autofitList;
  const int32_t last = std::min(lastRow, Get_Count() - 1);
  for (int32_t row = std::max(firstRow, 0); row <= last; ++row) {
    if (!HasRow(row)) continue;
    TCellAndRowRecordList& list = *Cells(row);
    const TRowRecord& record = *list.RowRecord;
    // Without forced, only rows that still have automatic height are fitted.
    if (!forced && !record.IsAutoHeight()) continue;
    // A row flagged just for a merged cell is let through to be measured, so that its area can
    // reach autofitList; the second test after the cell loop keeps the row itself from being
    // resized.
    if (onlyMarked && !record.MarkForAutofit && !record.HasMergedCell) continue;
    // A hidden row keeps the height it shows again with.
    if (record.IsHidden()) continue;
    // Measuring an empty text with the row's own format gives the starting height, so a row
    // without any text still gets a sensible size.
    int32_t height = calc.CalcCellHeight(row + 1, -1, TRichString(), record.Get_XF(), autofitList);
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TCell cell = list.Get_Item(i);
      const int32_t col = cell.Get_Col();
      if (col < firstCol) continue;
      // Stopping at the first cell past lastCol relies on the cells being in column order.
      if (lastCol >= 0 && col > lastCol) break;
      int32_t xf = -1;
      TUIColor color = TUIColor::Empty();
      const TRichString text = workbook.GetStringFromCell(sheetIndex, row + 1, col + 1, xf, color);
      if (!text.Value().empty())
        height = std::max(height, calc.CalcCellHeight(row + 1, col + 1, text, cell.Get_XF(), autofitList));
    }
    if (onlyMarked && !record.MarkForAutofit) continue;
    ResizeRow(row, height, keepAutofit, onlyMarked, options, row);
  }
  // Runs after the loop because the room missing in a merged area depends on the new heights of
  // all its rows.
  if (options.MergedMode != TAutofitMerged::None)
    FixCellsWithMergedRows(sheet, autofitList, keepAutofit, onlyMarked, options);
}

void TCellList::FixCellsWithMergedRows(TSheet& sheet, const TMultipleCellAutofitList& autofitList, bool keepAutofit,
                                       bool onlyMarked, const TAutofitOptions& options) {
  for (const TMultipleCellAutofit& entry : autofitList) {
    // The recorded ranges are 1-based, the row methods 0-based.
    const int32_t first = entry.Range.Top - 1, last = entry.Range.Bottom - 1;
    // Summed afresh for each area, so growth given to an earlier area that shares rows is counted.
    // Hidden rows add their height only when they belong to an outline group. Three rows of 20 and
    // a needed size of 90 leave 30 missing.
    int64_t current = 0;
    for (int32_t r = first; r <= last; ++r)
      if (!sheet.GetRowHidden(r) || sheet.GetRowOutlineLevel(r) > 0) current += sheet.GetRowHeight(r, false);
    Grow(first, last, entry.NeededSize - current, options.MergedMode, [&](int32_t row, int64_t part) {
      // The first row supplies the stored settings in ResizeRow, which reads them only if that row
      // exists.
      AddRow(first);
      AddRow(row);
      const int64_t size = std::max<int64_t>(0, RowHeight(row, false) + part);
      // The limit is applied in 64 bits, before the cast, so a very large sum cannot be cut to a
      // wrong value.
      ResizeRow(row, static_cast<int32_t>(std::min<int64_t>(size, TVevConsts::Get_MaxRowHeight())), keepAutofit,
                onlyMarked, options, first);
    });
  }
}

// The stored settings come from paramCol, which for a merged area is its first column. A final
// size of 0 or less, as for a column without text when no option adds to it, leaves the width
// unchanged.
void TCellList::ResizeCol(TExcelFile& workbook, TSheet& sheet, int32_t col, int32_t width, bool onlyMarked,
                          const TAutofitOptions& options, int32_t paramCol) {
  TAutofitOptions o = options;
  if (onlyMarked && FColInfo) {
    double adjustment = 0;
    int32_t fixed = 0, minWidth = 0, maxWidth = 0;
    FColInfo->GetAutofitInfo(paramCol, adjustment, fixed, minWidth, maxWidth);
    o = LocalOptions(options, adjustment, fixed, minWidth, maxWidth);
  }
  const int32_t size = std::min(Adjusted(width, sheet.GetColWidth(col, false), o), MaxColWidth);
  if (size > 0) workbook.SetColWidthInternal(col + 1, size);
}

// Works column by column, then grows merged areas as the row version does. Unlike there, a
// negative lastCol fits no column at all.
void TCellList::RecalcColWidths(TExcelFile& workbook, TSheet& sheet, int32_t sheetIndex, int32_t firstRow,
                                int32_t lastRow, int32_t firstCol, int32_t lastCol, bool ignoreStrings,
                                bool onlyMarked, const TAutofitOptions& options) {
  CheckMergedMode(options);
  TColWidthCalc calc(workbook, sheet, sheetIndex);
  TMultipleCellAutofitList autofitList;
  const int32_t rowCount = Get_Count();
  const int32_t top = std::max(1, firstRow + 1);
  // Rows are 1-based from here on. With 10 rows held, a lastRow of 4 gives 5, while -1 or anything
  // past the end gives 10.
  const int32_t bottom = lastRow + 1 <= 0 || lastRow + 1 > rowCount ? rowCount : lastRow + 1;
  for (int32_t col = std::max(firstCol, 0); col <= lastCol; ++col) {
    // Columns flagged only for merged cells are measured as well, to collect their areas;
    // needsAutofit decides below whether such a column is resized itself.
    if (onlyMarked && !(FColInfo && FColInfo->MarkedOrMerged(col))) continue;
    // A hidden column keeps the width it shows again with.
    if (sheet.GetColHidden(col)) continue;
    const bool needsAutofit = !FColInfo || FColInfo->ColNeedsAutofit(col);
    int32_t width = 0;
    for (int32_t row = bottom; row >= top; --row) {
      const TCellAndRowRecordList* list = Cells(row - 1);
      int32_t index = 0;
      if (!list || !list->Find(col, index)) continue;
      int32_t xf = -1;
      TUIColor color = TUIColor::Empty();
      const TRichString text = workbook.GetStringFromCell(sheetIndex, row, col + 1, xf, color);
      if (text.Value().empty()) continue;
      // Skipped strings do not reach CalcCellWidth, so they neither widen the column nor add a
      // merged area.
      if (ignoreStrings && ShowsString(workbook.GetCellValue(sheetIndex, row, col + 1, xf))) continue;
      width = std::max(width, calc.CalcCellWidth(row, col + 1, text, workbook.GetCellVisibleFormat(sheetIndex, row, col + 1),
                                                 autofitList));
    }
    if (!onlyMarked || needsAutofit) ResizeCol(workbook, sheet, col, width, onlyMarked, options, col);
  }
  if (options.MergedMode == TAutofitMerged::None) return;
  for (const TMultipleCellAutofit& entry : autofitList) {
    const int32_t first = entry.Range.Left - 1, last = entry.Range.Right - 1;
    // Taken from the widths as they are now, including those set above and by earlier areas; a
    // hidden column counts only inside an outline group.
    int64_t current = 0;
    for (int32_t c = first; c <= last; ++c)
      if (!sheet.GetColHidden(c) || sheet.GetColOutlineLevel(c) > 0) current += sheet.GetColWidth(c, false);
    Grow(first, last, entry.NeededSize - current, options.MergedMode, [&](int32_t col, int64_t part) {
      const int64_t size = std::max<int64_t>(0, sheet.GetColWidth(col, false) + part);
      ResizeCol(workbook, sheet, col, static_cast<int32_t>(std::min<int64_t>(size, MaxColWidth)), onlyMarked, options,
                first);
    });
  }
}

// The mode is checked here too, so a bad one is refused even when the workbook has no worksheet to
// fit.
void TWorkbook::RecalcRowHeights(TExcelFile& workbook, bool forced, bool keepAutofit, const TAutofitOptions& options) {
  CheckMergedMode(options);
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    TSheet& sheet = *Sheets->Get_Item(i);
    if (sheet.Get_SheetType() != TSheetType::Worksheet || !sheet.Cells) continue;
    // Sheet indexes are 1-based in this call. The -1 lifts the right-hand column limit, and an
    // empty sheet passes -1 as its last row, so its loop does not run.
    sheet.Cells->RecalcRowHeights(workbook, sheet, i + 1, 0, -1, 0, sheet.Cells->Get_Count() - 1, forced, keepAutofit,
                                  false, options);
  }
}

} // namespace sarvex
