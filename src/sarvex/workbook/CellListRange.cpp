// Range operations of the cell store: inserting copies of a range, deleting, moving and clearing
// ranges, and copying single cells or formats, also from another workbook.
#include <algorithm>
#include <utility>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {
// Changes ranges of a sparse store, where FRows holds pairs of row index and row list sorted by
// index and FCount is the row count used as a bound. Rows and columns are 0-based and range ends
// are inclusive. An insertion checks the grid limits, lets formulas and columns follow, moves the
// cells and then fills the gap with copies; deleting and moving change the cells before the
// formulas follow. Cells hold plain record pointers, so a cell taken out or copied belongs to the
// code holding it until it is put into a row or freed.
constexpr XlsErr ErrTooManyRows{49};
constexpr XlsErr ErrTooManyColumns{50};
constexpr XlsErr ErrInvalidMoveRange{45};

// The maximum is the last valid index, not a count, which is why other places add 1 to it. Callers
// test the unclipped range, whose bounds may lie beyond the grid.
bool SpansWholeRows(const TXlsCellRange& r) { return r.Left <= 0 && r.Right >= TVevConsts::Get_Max_Columns(); }
bool SpansWholeColumns(const TXlsCellRange& r) { return r.Top <= 0 && r.Bottom >= TVevConsts::Get_Max_Rows(); }

// The range clipped to the grid, so whole rows or columns given with large bounds walk only the
// grid.
TXlsCellRange Clipped(const TXlsCellRange& r) {
  // A range wholly outside the grid comes back inverted, with Bottom below Top or Right below
  // Left; callers test for that or their loops run zero times.
  return TXlsCellRange(std::max(r.Top, 0), std::max(r.Left, 0), std::min(r.Bottom, TVevConsts::Get_Max_Rows()),
                       std::min(r.Right, TVevConsts::Get_Max_Columns()));
}
} // namespace

// ---- helpers

bool TCellList::CopyModeAdmits(int32_t copyMode, const TCell& cell) {
  // Formats-only mode falls to the default and admits the cell, because CopyOf then reduces it to
  // a blank.
  switch (static_cast<TRangeCopyMode>(copyMode)) {
  case TRangeCopyMode::Nothing: return false;
  case TRangeCopyMode::FormulasOnly:
  case TRangeCopyMode::FormulasWithoutObjects: return cell.Get_AllowCopyOnOnlyFormula();
  default: return true;
  }
}

// In formats-only mode the contents are dropped and a blank keeps the format index. The result is
// a separate cell that the caller must place or free.
TCell TCellList::CopyOf(const TCell& cell, int32_t copyMode, TSheetInfo* sheetInfo, int32_t newCol) {
  if (IsCopyMode(copyMode, TRangeCopyMode::FormatsOnly) && cell.Get_IsCell())
    return TCell::CreateBlank(newCol, cell.Get_XF());
  return cell.Clone(sheetInfo, newCol);
}

TCell TCellList::AdjustedCopy(const TCell& cell, int32_t copyMode, TSheetInfo& sheetInfo, int32_t newCol,
                              int32_t rowOffset, int32_t colOffset) {
  const TCell copy = CopyOf(cell, copyMode, &sheetInfo, newCol);
  AdjustCopy(copy, rowOffset, colOffset, sheetInfo);
  return copy;
}

// The copy is not yet in any row, so nothing else would release its record if adjusting it throws.
void TCellList::AdjustCopy(const TCell& copy, int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  try {
    copy.ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
  } catch (...) {
    copy.FreeRec();
    throw;
  }
}

// Takes the cells out of their row without destroying their records, which then belong to the
// caller. RemoveCells walks the same way but lets the row destroy them.
std::vector<TCell> TCellList::TakeCells(int32_t row, int32_t firstCol, int32_t lastCol) {
  std::vector<TCell> taken;
  if (row < 0 || row >= FCount) return taken;
  TBaseRowColRecordList* list = Get_Item(row);
  if (!list) return taken;
  int32_t index = 0;
  list->Find(firstCol, index);
  // Index stays put because deleting a cell brings the next one to the same position.
  while (index < list->Count() && list->Get_Item(index).Get_Col() <= lastCol) {
    taken.push_back(list->Get_Item(index));
    list->DeleteAndNotDestroy(index);
  }
  return taken;
}

// Callers first empty the place by shifting, removing or clearing.
void TCellList::PutCell(int32_t row, TCell cell) { RowList(row).Add(cell); }

void TCellList::RemoveCells(int32_t row, int32_t firstCol, int32_t lastCol) {
  if (row < 0 || row >= FCount) return;
  TBaseRowColRecordList* list = Get_Item(row);
  if (!list) return;
  int32_t index = 0;
  list->Find(firstCol, index);
  // No step in the loop header: RemoveAt closes the gap, so i already points at the next cell.
  for (int32_t i = index; i < list->Count() && list->Get_Item(i).Get_Col() <= lastCol;) list->RemoveAt(i);
}

// Throws if moving the cells down by delta would push one past the last row. It runs before
// anything is changed, so a refused insertion leaves the store as it was.
void TCellList::CheckRowShift(int32_t fromRow, int32_t firstCol, int32_t lastCol, int64_t delta) const {
  if (delta <= 0) return;
  const bool whole = firstCol <= 0 && lastCol >= TVevConsts::Get_Max_Columns();
  const int64_t maxRow = TVevConsts::Get_Max_Rows();
  // Goes from the last row upwards: the lowest row that moves decides, since rows above it end
  // higher. If the last index were 99, data in row 95 moved by 5 would land on 100 and be refused,
  // while a move by 4 would pass.
  for (auto it = FRows.rbegin(); it != FRows.rend() && it->first >= fromRow; ++it) {
    const auto* list = static_cast<const TCellAndRowRecordList*>(it->second.get());
    // When whole rows move, a row that has settings but no cells counts too; otherwise a row
    // counts if it has a cell between the two columns.
    bool moves = whole ? list->HasData() : false;
    if (!whole) {
      int32_t index = 0;
      list->Find(firstCol, index);
      moves = index < list->Count() && list->Get_Item(index).Get_Col() <= lastCol;
    }
    if (!moves) continue;
    // The message gets 1-based numbers, hence the added 1 on both.
    if (it->first + delta > maxRow) XlsMessages::ThrowException(ErrTooManyRows, {it->first + delta + 1, maxRow + 1});
    return;
  }
}

void TCellList::CheckColShift(int32_t firstRow, int32_t lastRow, int32_t fromCol, int64_t delta) const {
  if (delta <= 0) return;
  const int64_t maxCol = TVevConsts::Get_Max_Columns();
  // Unlike rows, columns need a look at each stored row of the band, as the rightmost cell differs
  // from row to row. A last cell left of fromCol stays where it is and cannot overflow.
  for (size_t i = LowerBound(firstRow); i < FRows.size() && FRows[i].first <= lastRow; ++i) {
    const TBaseRowColRecordList& list = *FRows[i].second;
    if (list.Count() == 0) continue;
    const int64_t last = list.Get_Item(list.Count() - 1).Get_Col();
    if (last >= fromCol && last + delta > maxCol) XlsMessages::ThrowException(ErrTooManyColumns, {last + delta + 1, maxCol + 1});
  }
}

// Moves the cells between two columns by delta rows, upwards when delta is negative. Cells outside
// those columns and the row settings stay.
void TCellList::ShiftCellsDown(int32_t fromRow, int32_t firstCol, int32_t lastCol, int32_t delta) {
  if (delta == 0) return;
  // Row indexes are noted first, because putting cells into new rows can change FRows during the
  // moves.
  std::vector<int32_t> rows;
  for (size_t i = LowerBound(fromRow); i < FRows.size(); ++i) rows.push_back(FRows[i].first);
  // Moving down, the last row goes first, so no row is overwritten before its cells moved.
  if (delta > 0) std::reverse(rows.begin(), rows.end());
  // Moving up needs the ascending order: with delta -2, row 5 goes to 3 before row 7 arrives at 5.
  // TakeCells returns a separate list, so the row is no longer being walked when its cells are put
  // elsewhere.
  for (const int32_t r : rows)
    for (const TCell& cell : TakeCells(r, firstCol, lastCol)) PutCell(r + delta, cell);
  // Rows left without cells or settings at the end are dropped.
  while (!FRows.empty() && !FRows.back().second->HasData()) FRows.pop_back();
  // Moving up can shorten the store, so the count is taken anew from the last remaining row; a
  // last index of 7 gives 8.
  if (delta < 0) FCount = FRows.empty() ? 0 : FRows.back().first + 1;
}

// Whole rows move by renumbering, so cells and settings stay in their lists. The stored rows from
// fromRow on change by the same amount, which keeps them in order among themselves.
void TCellList::ShiftRows(int32_t fromRow, int32_t delta) {
  if (delta == 0) return;
  for (size_t i = LowerBound(fromRow); i < FRows.size(); ++i) FRows[i].first += delta;
  // A count at or below fromRow means no counted row moves, so it stays.
  if (FCount > fromRow) FCount = std::max(0, FCount + delta);
}

// The formula cells of the store follow the change through the sheet's formula cache.
void TCellList::ArrangeFormulasForInsert(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                         TSheetInfo& sheetInfo) {
  // The counts are numbers of copies of the range, not of rows or columns, and are negative for a
  // deletion.
  if (rowCount != 0) FormulaCache().ArrangeInsertRangeRows(range, rowCount, sheetInfo);
  if (colCount != 0) FormulaCache().ArrangeInsertRangeCols(range, colCount, sheetInfo);
}
void TCellList::ArrangeFormulasForMove(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                       TSheetInfo& sheetInfo) {
  FormulaCache().ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

// ---- following a change

void TCellList::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                   TSheetInfo& sheetInfo) {
  // The insertion may be on another sheet. Then no cell of this store shifts, but its formulas
  // must still follow below.
  const bool thisSheet = sheetInfo.InsSheet >= 0 && sheetInfo.InsSheet == sheetInfo.SourceFormulaSheet;
  // Only column shifts are carried out on the cells here; the callers shift rows themselves,
  // before or after this call.
  if (colCount != 0 && thisSheet) {
    const TXlsCellRange rows = Clipped(range);
    // For a deletion colCount is negative, so the check returns at once.
    CheckColShift(rows.Top, rows.Bottom, range.Left, static_cast<int64_t>(range.ColCount()) * colCount);
    // The column information refuses the same shift; it is asked before any cell moves.
    const int64_t number = static_cast<int64_t>(range.ColCount()) * colCount;
    // With Left 2, three columns and two copies, number is 6 and the sum is 8, which must not
    // exceed the last column index. This refuses the shift even when no cell stands there.
    if (FColInfo && SpansWholeColumns(range) && colCount > 0 && range.Left + number > TVevConsts::Get_Max_Columns())
      XlsMessages::ThrowException(ErrTooManyColumns,
                                  {range.Left + number + 1, static_cast<int64_t>(TVevConsts::Get_Max_Columns()) + 1});
    for (size_t i = LowerBound(rows.Top); i < FRows.size() && FRows[i].first <= rows.Bottom; ++i)
      FRows[i].second->ArrangeInsertRangeCols(FRows[i].first, range, colCount, sheetInfo);
  }
  ArrangeFormulasForInsert(range, rowCount, colCount, sheetInfo);
  // Column settings hold for the full height of the sheet, so they follow only when the range
  // covers it.
  if (colCount != 0 && FColInfo && SpansWholeColumns(range)) FColInfo->ArrangeInsertCols(range, colCount, sheetInfo);
}

// Updates formulas and column settings; the cells themselves have already been moved by MoveRange.
void TCellList::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  ArrangeFormulasForMove(range, newRow, newCol, sheetInfo);
  if (FColInfo && SpansWholeColumns(range)) FColInfo->ArrangeMoveCols(range, newCol, sheetInfo);
}

// Only formulas refer to sheets by position; they follow through the formula cache.
void TCellList::ArrangeInsertSheet(TSheetInfo& sheetInfo) { FormulaCache().ArrangeInsertSheet(sheetInfo); }

// ---- inserting and copying

void TCellList::InsertAndCopyRange(const TXlsCellRange& sourceRange, TVevInsertMode insertMode, int32_t destRow,
                                   int32_t destCol, int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                                   TSheetInfo& sheetInfo) {
  const TXlsCellRange source = Clipped(sourceRange);
  if (source.Bottom < source.Top || source.Right < source.Left) return;
  // Built from the unclipped source, so bounds larger than the grid still count as whole rows or
  // columns. Copying and counting use the clipped source.
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  const int32_t maxCol = TVevConsts::Get_Max_Columns();

  // Row copies take precedence: when both counts are positive, the column copies are not made.
  if (rowCopies > 0) {
    // Multiplied in 64 bits, as 1,000,000 rows times 3,000 copies would overflow 32 bits before
    // the limit check sees it.
    const int64_t inserted = static_cast<int64_t>(source.RowCount()) * rowCopies;
    const bool whole = SpansWholeRows(opened);
    const int32_t shiftLeft = whole ? 0 : std::max(opened.Left, 0);
    const int32_t shiftRight = whole ? maxCol : std::min(opened.Right, maxCol);
    // Must come before the formulas are changed, since a throw after that point would leave
    // formulas shifted and cells not.
    CheckRowShift(destRow, shiftLeft, shiftRight, inserted);
    ArrangeInsertRange(opened, rowCopies, 0, sheetInfo);
    const auto n = static_cast<int32_t>(inserted);
    if (whole)
      ShiftRows(destRow, n);
    else
      ShiftCellsDown(destRow, shiftLeft, shiftRight, n);

    if (!IsCopyMode(copyMode, TRangeCopyMode::Nothing)) {
      const int32_t colOffset = whole ? 0 : destCol - source.Left;
      // Where a source cell stands after the insertion.
      const auto movedRow = [&](int32_t r, int32_t c) {
        // With destRow 3 and n 4, a source cell of row 5 is now in row 9, provided its column lies
        // in the shifted band.
        return r >= destRow && c >= shiftLeft && c <= shiftRight ? r + n : r;
      };
      for (int32_t k = 0; k < rowCopies; ++k) {
        for (int32_t r = source.Top; r <= source.Bottom; ++r) {
          // For source rows 5 to 6 inserted at row 3, the second copy (k = 1) of row 6 goes to 3 +
          // 2 + 1 = 6.
          const int32_t dest = destRow + k * source.RowCount() + (r - source.Top);
          // Cells of the row inside and outside the moved columns may come from two rows.
          for (const int32_t from : {r, r + n}) {
            // Rows above the insertion point did not move, so their second candidate row holds
            // nothing of the source.
            if (from == r + n && r < destRow) break;
            if (from < 0 || from >= FCount) continue;
            TBaseRowColRecordList* list = Get_Item(from);
            if (!list) continue;
            // Whole rows carry the row's settings.
            if (whole && list->HasData()) RowList(dest).UpdateCopy(list, &sheetInfo, true);
            int32_t index = 0;
            list->Find(source.Left, index);
            for (; index < list->Count(); ++index) {
              const TCell cell = list->Get_Item(index);
              const int32_t c = cell.Get_Col();
              if (c > source.Right) break;
              // Skips what does not belong to the source at this row, such as a copy already
              // placed here. If row 3 is copied to row 3 with n = 1, its cells now stand in row 4,
              // and those found in row 3 are new.
              if (movedRow(r, c) != from || !CopyModeAdmits(copyMode, cell)) continue;
              // The row offset counts from where the source stands now, since its references have
              // already followed the insertion.
              PutCell(dest, AdjustedCopy(cell, copyMode, sheetInfo, c + colOffset, dest - from, colOffset));
            }
          }
        }
      }
    }
  } else if (colCopies > 0) {
    const int64_t inserted = static_cast<int64_t>(source.ColCount()) * colCopies;
    const TXlsCellRange rows = Clipped(opened);
    // As with rows, the limit is checked before formulas or cells are touched.
    CheckColShift(rows.Top, rows.Bottom, destCol, inserted);
    ArrangeInsertRange(opened, 0, colCopies, sheetInfo);
    const auto n = static_cast<int32_t>(inserted);
    if (!IsCopyMode(copyMode, TRangeCopyMode::Nothing)) {
      // Whole columns are copied to the same rows, so destRow has no effect on them.
      const int32_t rowOffset = SpansWholeColumns(opened) ? 0 : destRow - source.Top;
      const auto movedCol = [&](int32_t r, int32_t c) { return c >= destCol && rows.HasRow(r) ? c + n : c; };
      // Copies are collected first: the source columns are read as they stand after the shift.
      std::vector<std::pair<int32_t, TCell>> copies;
      // Collected copies are in no row yet; if a later one fails, they are freed here. The one
      // that failed has been freed by AdjustCopy.
      try {
        for (size_t i = LowerBound(source.Top); i < FRows.size() && FRows[i].first <= source.Bottom; ++i) {
          const int32_t r = FRows[i].first;
          const TBaseRowColRecordList& list = *FRows[i].second;
          for (int32_t k = 0; k < colCopies; ++k)
            for (int32_t c = source.Left; c <= source.Right; ++c) {
              int32_t index = 0;
              const int32_t from = movedCol(r, c);
              if (!list.Find(from, index)) continue;
              const TCell cell = list.Get_Item(index);
              if (!CopyModeAdmits(copyMode, cell)) continue;
              // For source columns 2 to 3 and destCol 6, the second copy (k = 1) of column 3 goes
              // to 6 + 2 + 1 = 9.
              const int32_t destC = destCol + k * source.ColCount() + (c - source.Left);
              copies.emplace_back(r + rowOffset,
                                  AdjustedCopy(cell, copyMode, sheetInfo, destC, rowOffset, destC - from));
            }
        }
      } catch (...) {
        for (const auto& [r, cell] : copies) cell.FreeRec();
        throw;
      }
      for (const auto& [r, cell] : copies) PutCell(r, cell);
      if (FColInfo && SpansWholeColumns(sourceRange)) {
        // The column settings were shifted along with the insertion, so they are read at their new
        // place: source columns 4 to 5 inserted twice at column 2 now stand at 8 to 9.
        const int32_t shift = destCol <= sourceRange.Left ? n : 0;
        TXlsCellRange moved(sourceRange.Top, sourceRange.Left + shift, sourceRange.Bottom, sourceRange.Right + shift);
        FColInfo->CopyCols(moved, destCol, colCopies, sheetInfo);
      }
    }
  }
  FixRows(destRow);
}

// ---- deleting

void TCellList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  const TXlsCellRange r = Clipped(range);
  if (r.Bottom < r.Top || r.Right < r.Left) return;
  if (rowCount > 0) {
    const int64_t deleted = static_cast<int64_t>(r.RowCount()) * rowCount;
    // Capped at the number of rows in the grid, so the cast and the sum r.Top + n stay within 32
    // bits.
    const auto n = static_cast<int32_t>(std::min<int64_t>(deleted, TVevConsts::Get_Max_Rows() + 1));
    if (SpansWholeRows(range)) {
      BreakPages(r.Top, n);
      // FRows stores only some rows, so the deleted span is found by position: from the first
      // stored row at or after Top up to the first at or after Top + n.
      const size_t first = LowerBound(r.Top), last = LowerBound(r.Top + n);
      for (size_t i = first; i < last; ++i) FRows[i].second->Clear();
      FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(first), FRows.begin() + static_cast<ptrdiff_t>(last));
      for (size_t i = first; i < FRows.size(); ++i) FRows[i].first -= n;
      // With a count of 10 and Top 4, deleting 3 rows leaves 7. Deleting 8 leaves 4, because the
      // rows above Top remain.
      if (FCount > r.Top) FCount = std::max(r.Top, FCount - n);
    } else {
      // RemoveCells empties rows without erasing their entries, so the index over FRows stays
      // valid. The cells below the deleted block then move up within the same columns.
      for (size_t i = LowerBound(r.Top); i < FRows.size() && FRows[i].first < r.Top + n; ++i)
        RemoveCells(FRows[i].first, r.Left, r.Right);
      ShiftCellsDown(r.Top + n, r.Left, r.Right, -n);
    }
  }
  // Just removes the cells: columns 2 to 3 with colCount 2 lose 2 to 5. The cells to the right
  // close the gap in ArrangeInsertRange, which gets the negative count.
  if (colCount > 0)
    for (size_t i = LowerBound(r.Top); i < FRows.size() && FRows[i].first <= r.Bottom; ++i)
      RemoveCells(FRows[i].first, r.Left, r.Left + r.ColCount() * colCount - 1);
  // Comes after the removal, so the row lists have room to shift left and deleted formulas need no
  // adjusting.
  ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
  if (rowCount > 0) FixRows(r.Top);
}

// ---- moving

void TCellList::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  const TXlsCellRange r = Clipped(range);
  // Refuses a negative target or one whose last row or column would leave the grid, before
  // anything is taken out. The sums are in 64 bits so that a large target cannot overflow.
  if (r.Bottom < r.Top || r.Right < r.Left || newRow < 0 || newCol < 0 ||
      static_cast<int64_t>(newRow) + r.RowCount() - 1 > TVevConsts::Get_Max_Rows() ||
      static_cast<int64_t>(newCol) + r.ColCount() - 1 > TVevConsts::Get_Max_Columns())
    XlsMessages::ThrowException(ErrInvalidMoveRange);
  if (newRow == r.Top && newCol == r.Left) return;
  const int32_t rowDelta = newRow - r.Top, colDelta = newCol - r.Left;
  const TXlsCellRange dest(newRow, newCol, newRow + r.RowCount() - 1, newCol + r.ColCount() - 1);

  if (SpansWholeRows(range) && newCol == 0) {
    // Whole rows move with their settings; what stood at the destination goes.
    std::vector<std::pair<int32_t, TRowListPtr>> kept, moved;
    kept.reserve(FRows.size());
    for (auto& entry : FRows) {
      // The source is tested before the destination, so rows in both survive: moving rows 3 to 5
      // to row 4 moves old rows 4 and 5 and clears just row 6.
      if (r.HasRow(entry.first))
        moved.emplace_back(entry.first + rowDelta, std::move(entry.second));
      else if (dest.HasRow(entry.first))
        entry.second->Clear();
      else
        kept.push_back(std::move(entry));
    }
    for (auto& entry : moved) kept.push_back(std::move(entry));
    // Moved rows were appended at the end, while LowerBound and the loops over FRows need
    // ascending indexes.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    FRows = std::move(kept);
    // The count is raised when rows move below the old end; moving rows up does not lower it.
    if (!FRows.empty()) FCount = std::max(FCount, FRows.back().first + 1);
  } else {
    // The source cells leave the store before the destination is emptied, so an overlap of the two
    // ranges destroys none of them.
    std::vector<std::pair<int32_t, std::vector<TCell>>> taken;
    for (size_t i = LowerBound(r.Top); i < FRows.size() && FRows[i].first <= r.Bottom; ++i) {
      const int32_t row = FRows[i].first;
      std::vector<TCell> cells = TakeCells(row, r.Left, r.Right);
      if (!cells.empty()) taken.emplace_back(row, std::move(cells));
    }
    for (size_t i = LowerBound(dest.Top); i < FRows.size() && FRows[i].first <= dest.Bottom; ++i)
      RemoveCells(FRows[i].first, dest.Left, dest.Right);
    // Each taken cell goes back with its column changed by the same offset, and its row list owns
    // it again.
    for (auto& [row, cells] : taken)
      for (const TCell& cell : cells) PutCell(row + rowDelta, cell.ChangeCol(cell.Get_Col() + colDelta));
  }
  // Gets the unclipped range, so a move of whole columns is still recognized and takes the column
  // settings along.
  ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  FixRows(newRow);
}

// ---- clearing

void TCellList::ClearRange(const TXlsCellRange& range) {
  // The cells go with their formats and nothing moves into their place; the row entries stay.
  const TXlsCellRange r = Clipped(range);
  for (size_t i = LowerBound(r.Top); i < FRows.size() && FRows[i].first <= r.Bottom; ++i)
    RemoveCells(FRows[i].first, r.Left, r.Right);
}

void TCellList::ClearDataButNoFormats(const TXlsCellRange& range) {
  const TXlsCellRange r = Clipped(range);
  for (size_t i = LowerBound(r.Top); i < FRows.size() && FRows[i].first <= r.Bottom; ++i) {
    TBaseRowColRecordList& list = *FRows[i].second;
    int32_t index = 0;
    list.Find(r.Left, index);
    for (; index < list.Count() && list.Get_Item(index).Get_Col() <= r.Right; ++index) {
      const TCell cell = list.Get_Item(index);
      // The blank takes the old column and format, and the number of cells stays the same, so the
      // walk can step on.
      if (!cell.Get_IsBlank()) list.Replace(index, TCell::CreateBlank(cell.Get_Col(), cell.Get_XF()));
    }
  }
}

void TCellList::ClearFormats(const TXlsCellRange& range) {
  const TXlsCellRange r = Clipped(range);
  for (size_t i = LowerBound(r.Top); i < FRows.size() && FRows[i].first <= r.Bottom; ++i) {
    TBaseRowColRecordList& list = *FRows[i].second;
    int32_t index = 0;
    list.Find(r.Left, index);
    while (index < list.Count() && list.Get_Item(index).Get_Col() <= r.Right) {
      // A blank cell has nothing but its format, so without it the cell is removed. Index is not
      // advanced then, as the next cell has taken its position.
      if (list.Get_Item(index).Get_IsBlank()) {
        list.RemoveAt(index);
        continue;
      }
      // Cells with contents stay and go back to format 0.
      list.SetXF(index, 0);
      ++index;
    }
  }
}

// ---- copying single cells

void TCellList::FixCopyFont(int32_t offset, TWorkbookGlobals* sourceGlobals, TWorkbookGlobals* destGlobals,
                            std::vector<uint8_t>& destData, const std::vector<uint8_t>& sourceData) {
  // Without source fonts the destination bytes are left untouched.
  if (!sourceGlobals || !sourceGlobals->Fonts || sourceGlobals->Fonts->Get_Count() == 0) return;
  if (!destGlobals) destGlobals = sourceGlobals;
  const int32_t fontIndex = BitOps::GetWord(sourceData, offset);
  TFontRecord* font = sourceGlobals->Fonts->GetFontRecord(fontIndex);
  // Three cases: a reusable font within one workbook keeps its index, a font that is not reusable
  // and has a CopyIndex above 0 takes that one, and the rest are added to the destination's fonts.
  int32_t result;
  if (sourceGlobals == destGlobals && font->Reusable) result = fontIndex;
  else if (!font->Reusable && font->CopyIndex > 0) result = font->CopyIndex;
  else result = destGlobals->Fonts->AddFont(font->VevFont());
  BitOps::SetWord(destData, offset, result);
}

void TCellList::FixCopyFormat(TWorkbookGlobals* sourceGlobals, TWorkbookGlobals* destGlobals, int32_t xf,
                              int32_t& newXF) {
  // The answer stands unless the workbooks differ. Callers pass one variable for both xf and
  // newXF, which works because xf is a copy.
  newXF = xf;
  if (!sourceGlobals || !destGlobals || sourceGlobals == destGlobals) return;
  TWorkbookGlobals& src = *sourceGlobals;
  // An index outside the source's list is read as format 0.
  if (xf < 0 || xf >= src.CellXF->Get_Count()) xf = 0;
  if (src.CellXF->Get_Count() == 0) return;
  // Indexes into the source's tables mean nothing in the other workbook, so the format is first
  // resolved to its actual properties and then rebuilt from them.
  TVevFormat format = src.CellXF->Get_Item(xf)->VevFormat(*src.Styles, *src.Fonts, *src.Formats, *src.Borders, *src.Patterns);
  format.FixColors(src.Workbook, destGlobals->Workbook);
  TXFGlobals dest = destGlobals->XFGlobals();
  // A parent style the destination lacks comes along from the source.
  const std::u16string parent = format.Get_NotNullParentStyle();
  const int32_t sourceStyle = src.Styles->GetStyle(parent);
  // A style of that name already in the destination is kept and used, even if it is defined
  // differently there.
  if (dest.Styles->GetStyle(parent) < 0 && sourceStyle >= 0 && sourceStyle < src.StyleXF->Get_Count()) {
    TVevFormat style =
        src.StyleXF->Get_Item(sourceStyle)->VevFormat(*src.Styles, *src.Fonts, *src.Formats, *src.Borders, *src.Patterns);
    style.FixColors(src.Workbook, destGlobals->Workbook);
    style.IsStyle = true;
    // Added before the cell format's own record is built from the same tables, so the parent is
    // already there by then.
    const int32_t styleXF = dest.AddStyleFormat(std::make_unique<TXFRecord>(style, false, dest, true));
    dest.Styles->SetStyle(parent, styleXF);
  }
  format.IsStyle = false;
  auto record = std::make_unique<TXFRecord>(format, false, dest, true);
  int32_t position = -1;
  // An equal format is reused, so copying many cells alike does not add a format for each.
  if (dest.CellXF->FindFormat(*record, position)) {
    newXF = position;
    return;
  }
  newXF = dest.CellXF->AddFormat(std::move(record));
}

void TCellList::CopyFmt(int32_t sourceSheetIndex, int32_t destSheetIndex, const TCellList& sourceCells,
                        int32_t sourceRow, int32_t sourceCol, int32_t destRow, int32_t destCol, TSheet* sourceSheet,
                        TSheet* destSheet) {
  CheckRowCol(destRow, destCol);
  TCell source;
  sourceCells.GetCell(sourceRow, sourceCol, source);
  // An absent source cell counts as format 0, so the destination is reset to it and not skipped.
  int32_t xf = source.Get_IsEmpty() ? 0 : source.Get_XF();
  FixCopyFormat(sourceCells.FGlobals, FGlobals, xf, xf);
  if (destRow < FCount)
    if (auto* list = Cells(destRow)) {
      int32_t index = 0;
      if (list->Find(destCol, index)) {
        // An existing destination cell keeps its contents and takes just the format; otherwise a
        // blank is created to carry it.
        list->SetXF(index, xf);
        return;
      }
    }
  AddRow(destRow);
  PutCell(destRow, TCell::CreateBlank(destCol, xf));
}

void TCellList::CopyCell(int32_t sourceSheetIndex, int32_t destSheetIndex, const TCellList& sourceCells,
                         int32_t sourceRow, int32_t sourceCol, int32_t destRow, int32_t destCol, int32_t copyMode,
                         TSheet* sourceSheet, TSheet* destSheet, std::unordered_map<int32_t, int32_t>* formats) {
  if (IsCopyMode(copyMode, TRangeCopyMode::Nothing)) return;
  if (IsCopyMode(copyMode, TRangeCopyMode::FormatsOnly)) {
    CopyFmt(sourceSheetIndex, destSheetIndex, sourceCells, sourceRow, sourceCol, destRow, destCol, sourceSheet, destSheet);
    return;
  }
  CheckRowCol(destRow, destCol);
  TCell source;
  sourceCells.GetCell(sourceRow, sourceCol, source);
  const bool everything = IsCopyMode(copyMode, TRangeCopyMode::Everything) ||
                          IsCopyMode(copyMode, TRangeCopyMode::EverythingWithFixedObjects);
  // In the formula modes a source cell that does not qualify leaves the destination alone, whereas
  // an empty source cell clears it in those modes too.
  if (!everything && !source.Get_IsEmpty() && !source.Get_AllowCopyOnOnlyFormula()) return;
  if (source.Get_IsEmpty()) {
    ClearCell(destRow, destCol);
    return;
  }
  TSheetInfo sheetInfo(destSheetIndex, sourceSheetIndex, destSheetIndex, sourceCells.FGlobals, FGlobals, sourceSheet,
                       destSheet, false);
  int32_t xf = source.Get_XF();
  if (sourceCells.FGlobals != FGlobals) {
    // The map goes from source format index to destination index and lets a caller convert each
    // format once over many cells. It holds for one pair of workbooks. The default iterator is not
    // compared when there is no map.
    const auto known = formats ? formats->find(xf) : std::unordered_map<int32_t, int32_t>::iterator();
    if (formats && known != formats->end()) {
      xf = known->second;
    } else {
      // Kept as the key, because the next call overwrites xf with the new index.
      const int32_t sourceXF = xf;
      FixCopyFormat(sourceCells.FGlobals, FGlobals, xf, xf);
      if (formats) formats->emplace(sourceXF, xf);
    }
  }
  // The copy is made and adjusted before the destination is cleared: the source may be that
  // very cell, and a copy that cannot be adjusted leaves the destination as it was.
  TCell copy;
  if (source.Get_AsLabel() && sourceCells.FGlobals != FGlobals) {
    // A text of another workbook is entered into this workbook's shared strings.
    const TCellValue value = source.GetValue(sourceCells.Workbook());
    TSSTEntry* entry = Workbook() ? FGlobals->SST->CreateEntryFromOtherString(*Workbook(), value)
                                  : FGlobals->SST->AddString(value.Text.Value(), {});
    copy = TCell::Create(destCol, xf, entry);
  } else {
    copy = source.Clone(&sheetInfo, destCol, xf);
  }
  // A blank in format 0 says no more than an absent cell, so none is stored.
  if (copy.Get_IsBlank() && xf == 0) {
    copy.FreeRec();
    ClearCell(destRow, destCol);
    return;
  }
  // The offset is destination minus source: from row 2 to row 10 it is 8. If this throws, the copy
  // is freed and the destination has not been cleared yet.
  AdjustCopy(copy, destRow - sourceRow, destCol - sourceCol, sheetInfo);
  ClearCell(destRow, destCol);
  AddRow(destRow);
  PutCell(destRow, copy);
}

} // namespace sarvex
