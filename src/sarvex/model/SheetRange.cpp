// Range operations of a sheet: each is handed, in a fixed order, to the lists of the sheet that
// hold positions, and the merge operations over the sheet's merged areas.
#include <algorithm>
#include <utility>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/CellList.h"
#include "sarvex/model/FormulaCache.h"
#include "sarvex/model/HLinkList.h"
#include "sarvex/model/MergedCells.h"
#include "sarvex/model/RangeList.h"
#include "sarvex/model/RangeShift.h"
#include "sarvex/model/Sheet.h"
#include "sarvex/model/SheetGlobals.h"
#include "sarvex/model/SheetInfo.h"
#include "sarvex/model/XlsxTable.h"

namespace sarvex {

namespace {
// The most areas one MERGEDCELLS record holds within the record size limit.
constexpr size_t MaxAreasPerRecord = 1026;

// The limits are compared as the last valid positions, the same way the check on copied merged
// areas below uses them.
bool CoversWholeRows(const TXlsCellRange& r) { return r.Left <= 0 && r.Right >= TVevConsts::Get_Max_Columns(); }
bool CoversWholeColumns(const TXlsCellRange& r) { return r.Top <= 0 && r.Bottom >= TVevConsts::Get_Max_Rows(); }
bool Inside(const TXlsCellRange& a, const TXlsCellRange& b) {
  return a.Top >= b.Top && a.Bottom <= b.Bottom && a.Left >= b.Left && a.Right <= b.Right;
}
// Both ends of a range belong to it, so rows 1-3 and rows 3-5 overlap when their columns do too.
bool Overlaps(const TXlsCellRange& a, const TXlsCellRange& b) {
  return a.Top <= b.Bottom && b.Top <= a.Bottom && a.Left <= b.Right && b.Left <= a.Right;
}

// Changes the area in place and returns false when it should be dropped. The area may already be
// altered by then, so callers pass a copy and use it only on true.
bool ShiftArea(TXlsCellRange& a, const TXlsCellRange& block, int64_t rowCount, int64_t colCount) {
  if (!ShiftRange(a, block, rowCount, colCount)) return false;
  // A merged area of one cell merges nothing.
  return a.Top != a.Bottom || a.Left != a.Right;
}
} // namespace

// ---- merged areas

std::vector<TXlsCellRange> TSheet::MergedAreas() const {
  std::vector<TXlsCellRange> areas;
  // A sheet without merged cells gives an empty list, so callers need no null check of their own.
  if (!MergedCells) return areas;
  for (int32_t i = 0; i < MergedCells->Get_Count(); ++i)
    for (const TXlsCellRange& r : MergedCells->Get_Item(i)->GetRanges()) areas.push_back(r);
  return areas;
}

// Replaces all the records with new ones built from the list. Callers therefore read the areas
// with MergedAreas, change that copy and hand back the full set; an empty list leaves no record at
// all.
void TSheet::SetMergedAreas(const std::vector<TXlsCellRange>& areas) {
  if (!MergedCells) MergedCells = std::make_unique<TRangeList<TMergedCells>>();
  MergedCells->Clear();
  // 2500 areas become three records of 1026, 1026 and 448 areas.
  for (size_t start = 0; start < areas.size(); start += MaxAreasPerRecord) {
    const size_t count = std::min(MaxAreasPerRecord, areas.size() - start);
    // Two bytes hold the count and eight hold each area, so 448 areas take 3586 bytes.
    std::vector<uint8_t> body(2 + 8 * count);
    // Writes a 16-bit word with the low byte first: 300 (0x012C) is stored as 2C 01. Bits above
    // the sixteenth are lost.
    const auto put = [&body](size_t pos, int32_t value) {
      body[pos] = static_cast<uint8_t>(value & 0xFF);
      body[pos + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    };
    put(0, static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      const TXlsCellRange& a = areas[start + i];
      // The record wants top, bottom, left, right, which is not the top, left, bottom, right order
      // of the TXlsCellRange constructor.
      put(2 + 8 * i, a.Top);
      put(4 + 8 * i, a.Bottom);
      put(6 + 8 * i, a.Left);
      put(8 + 8 * i, a.Right);
    }
    MergedCells->Add(std::make_unique<TMergedCells>(std::make_unique<TxBaseRecord>(0x00E5, std::move(body))));
  }
}

// Merged areas must not overlap, so the new area absorbs those it touches instead of being added
// next to them. The corners may come in any order.
void TSheet::MergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  TXlsCellRange bounds(std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2));
  std::vector<TXlsCellRange> areas = MergedAreas();
  // Every area the bounds overlap joins them, until a pass changes nothing.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto it = areas.begin(); it != areas.end();) {
      if (!Overlaps(*it, bounds)) {
        ++it;
        continue;
      }
      // Growing can reach areas already passed over. Bounds (1,1)-(2,2) that absorb (2,2)-(3,3)
      // become (1,1)-(3,3) and now touch (1,3)-(1,4), which did not overlap before; hence the
      // repeated passes.
      bounds = TXlsCellRange(std::min(bounds.Top, it->Top), std::min(bounds.Left, it->Left),
                             std::max(bounds.Bottom, it->Bottom), std::max(bounds.Right, it->Right));
      it = areas.erase(it);
      changed = true;
    }
  }
  areas.push_back(bounds);
  SetMergedAreas(areas);
}

void TSheet::UnMergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  const TXlsCellRange bounds(std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2));
  std::vector<TXlsCellRange> areas = MergedAreas();
  // Only an area equal to the given bounds goes; one that is merely inside or overlapping stays.
  // Without a match the records are not rebuilt.
  const auto end = std::remove(areas.begin(), areas.end(), bounds);
  if (end == areas.end()) return;
  areas.erase(end, areas.end());
  SetMergedAreas(areas);
}

void TSheet::UnMergeAllCellsInRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, bool onlyFullyInside) {
  const TXlsCellRange bounds(std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2));
  std::vector<TXlsCellRange> areas = MergedAreas();
  // With onlyFullyInside an area crossing the edge of the bounds survives; otherwise one shared
  // cell is enough to remove it.
  const auto end = std::remove_if(areas.begin(), areas.end(), [&](const TXlsCellRange& a) {
    return onlyFullyInside ? Inside(a, bounds) : Overlaps(a, bounds);
  });
  if (end == areas.end()) return;
  areas.erase(end, areas.end());
  SetMergedAreas(areas);
}

// A cell outside every merged area yields a range of just itself, so the result can be used
// without a test. The areas are collected anew on each call, which counts when this runs in a loop
// over many cells.
TXlsCellRange TSheet::CellMergedBounds(int32_t row, int32_t col) const {
  for (const TXlsCellRange& a : MergedAreas())
    if (a.Contains(row, col)) return a;
  return TXlsCellRange(row, col, row, col);
}

int32_t TSheet::CellMergedListCount() const { return static_cast<int32_t>(MergedAreas().size()); }

TXlsCellRange TSheet::CellMergedList(int32_t index) const {
  const std::vector<TXlsCellRange> areas = MergedAreas();
  // A bad index does not throw but gives the single cell (1,1).
  if (index < 0 || index >= static_cast<int32_t>(areas.size())) return TXlsCellRange(1, 1, 1, 1);
  return areas[static_cast<size_t>(index)].Inc();
}

// ---- range operations

void TSheet::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                                int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo) {
  // An insertion shifts cells in one direction only, so one of the two counts must be zero. The
  // copy arithmetic below and the undoing of page breaks rely on this.
  if (rowCount != 0 && colCount != 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // The block the first copy opens at the destination; merged areas are shifted by it, not by the
  // source range.
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  // Runs before anything is changed, so an exception here needs no undoing.
  if (Hyperlinks) Hyperlinks->CheckInsertRange(sourceRange, destRow, destCol, rowCount, colCount, insertMode, sheetInfo);
  // Page breaks refuse a shift past the sheet before they change; they go first, and come back
  // when the cells refuse theirs, so a refused insertion leaves the sheet as it was.
  const int32_t breakRows =
      SheetGlobals && rowCount > 0 && CoversWholeRows(sourceRange) ? sourceRange.RowCount() * rowCount : 0;
  // Breaks span the whole sheet, so they move only when whole columns are inserted: 2 copies of a
  // 3-column source open 6 columns.
  const int32_t breakCols =
      SheetGlobals && colCount > 0 && CoversWholeColumns(sourceRange) ? sourceRange.ColCount() * colCount : 0;
  if (breakRows > 0) SheetGlobals->HPageBreaks.InsertRows(destRow, breakRows);
  if (breakCols > 0) SheetGlobals->VPageBreaks.InsertCols(destCol, breakCols);
  try {
    // Tables go before the cells, so their copies are placed by the header cells still in place.
    if (Tables)
      Tables->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
    if (Cells)
      Cells->InsertAndCopyRange(sourceRange, insertMode, destRow, destCol, rowCount, colCount, copyMode, sheetInfo);
  } catch (...) {
    // Takes back exactly what was inserted above. A count that stayed zero means those breaks were
    // not touched.
    if (breakRows > 0) SheetGlobals->HPageBreaks.DeleteRows(destRow, breakRows);
    if (breakCols > 0) SheetGlobals->VPageBreaks.DeleteCols(destCol, breakCols);
    throw;
  }

  // Merged areas follow the insertion; those inside the source are copied into every copy.
  if (MergedCells && MergedCells->Get_Count() > 0) {
    // Widened before multiplying, so a large block times a large count cannot overflow 32 bits.
    // The direction without copies gets a shift of zero.
    const int64_t rows = static_cast<int64_t>(opened.RowCount()) * rowCount;
    const int64_t cols = static_cast<int64_t>(opened.ColCount()) * colCount;
    std::vector<TXlsCellRange> areas, shifted;
    for (TXlsCellRange a : MergedAreas())
      if (ShiftArea(a, opened, rows, cols)) shifted.push_back(a);
    areas = shifted;
    // In copy mode 2 the existing areas only shift and none are duplicated.
    if (copyMode != 2) {
      // The source as it stands after the insertion.
      TXlsCellRange source = sourceRange;
      // The insertion may have pushed the source itself along, and the shifted areas must be
      // compared with its new place. If ShiftArea drops it, the original range is used.
      if (!ShiftArea(source, opened, rows, cols)) source = sourceRange;
      // One count is zero, so the larger one is the number of copies.
      const int32_t count = std::max(rowCount, colCount);
      for (const TXlsCellRange& a : shifted) {
        // An area that crosses the edge of the source is not copied.
        if (!Inside(a, source)) continue;
        for (int32_t k = 0; k < count; ++k) {
          // Say a source at rows 5-6 is copied twice with the block opened at row 2, so it now
          // stands at rows 9-10. An area starting at row 9 gets copies at 2 + 0 + 0 = 2 and 2 + 2
          // + 0 = 4. The column, having no copies of its own, just moves by the distance between
          // source and destination.
          const int32_t top = rowCount > 0 ? opened.Top + k * sourceRange.RowCount() + (a.Top - source.Top)
                                           : a.Top + (opened.Top - sourceRange.Top);
          const int32_t left = colCount > 0 ? opened.Left + k * sourceRange.ColCount() + (a.Left - source.Left)
                                            : a.Left + (opened.Left - sourceRange.Left);
          const TXlsCellRange copy = a.Offset(top, left);
          // A copy that would run past the last row or column is left out whole, not cut.
          if (copy.Bottom <= TVevConsts::Get_Max_Rows() && copy.Right <= TVevConsts::Get_Max_Columns())
            areas.push_back(copy);
        }
      }
    }
    SetMergedAreas(areas);
  }
  if (Hyperlinks)
    Hyperlinks->InsertAndCopyRange(sourceRange, insertMode, destRow, destCol, rowCount, colCount, copyMode, sheetInfo);
}

void TSheet::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  if (Cells) Cells->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (Tables) Tables->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (MergedCells && MergedCells->Get_Count() > 0) {
    std::vector<TXlsCellRange> areas;
    // The counts are negative to close the gap: a range of 3 rows with rowCount 2 shifts by -6.
    // Areas swallowed by the deletion or reduced to one cell are dropped.
    for (TXlsCellRange a : MergedAreas())
      if (ShiftArea(a, range, -static_cast<int64_t>(range.RowCount()) * rowCount,
                    -static_cast<int64_t>(range.ColCount()) * colCount))
        areas.push_back(a);
    SetMergedAreas(areas);
  }
  if (Hyperlinks) Hyperlinks->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (SheetGlobals) {
    // A deletion that covers only part of the width leaves the row breaks alone, since the rows
    // themselves remain.
    if (rowCount > 0 && CoversWholeRows(range)) SheetGlobals->HPageBreaks.DeleteRows(range.Top, range.RowCount() * rowCount);
    if (colCount > 0 && CoversWholeColumns(range))
      SheetGlobals->VPageBreaks.DeleteCols(range.Left, range.ColCount() * colCount);
  }
}

// Merged areas fully inside the range travel with it. Others stay where they are unless they touch
// the destination.
void TSheet::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  if (Cells) Cells->MoveRange(range, newRow, newCol, sheetInfo);
  if (MergedCells && MergedCells->Get_Count() > 0) {
    const TXlsCellRange dest = range.Offset(newRow, newCol);
    std::vector<TXlsCellRange> areas;
    for (const TXlsCellRange& a : MergedAreas()) {
      // Tested before the destination, so an area that moves is kept even when source and
      // destination overlap. An area at row 6 of a range starting at row 4 lands at row 12 when
      // the range moves to row 10.
      if (Inside(a, range))
        areas.push_back(a.Offset(a.Top + newRow - range.Top, a.Left + newCol - range.Left));
      else if (!Overlaps(a, dest))
        areas.push_back(a); // areas the moved cells land on are overwritten
    }
    SetMergedAreas(areas);
  }
  if (Hyperlinks) Hyperlinks->MoveRange(range, newRow, newCol, sheetInfo);
}

// Passes the insertion to the cells and tables only; merged areas, hyperlinks and page breaks of
// this sheet are not shifted here, as InsertAndCopyRange does that.
void TSheet::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  if (Cells) Cells->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  if (Tables) Tables->ArrangeFormulasInsertRange(range, rowCount, colCount, sheetInfo);
}

void TSheet::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  if (Cells) Cells->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TSheet::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  if (Cells) Cells->ArrangeInsertSheet(sheetInfo);
  if (Tables) Tables->ArrangeInsertSheet(sheetInfo);
}

void TSheet::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (Cells) Cells->FormulaCache().UpdateDeletedRanges(deletedRanges);
  if (Tables) Tables->UpdateDeletedRanges(deletedRanges);
}

// Merged areas, tables and page breaks stay; only cells and hyperlinks are cleared.
void TSheet::ClearRange(const TXlsCellRange& range) {
  if (Cells) Cells->ClearRange(range);
  if (Hyperlinks) Hyperlinks->ClearRange(range);
}

// Unlike ClearRange, this leaves the hyperlinks in place.
void TSheet::ClearDataButNoFormats(const TXlsCellRange& range) {
  if (Cells) Cells->ClearDataButNoFormats(range);
}

void TSheet::ClearFormats(const TXlsCellRange& range) {
  if (Cells) Cells->ClearFormats(range);
}

} // namespace sarvex
