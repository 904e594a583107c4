// Sorting the rows (or columns) of a range of the active sheet: the keys are read once, the lines
// ordered stably, and then whole lines moved into place in cycles through one spare line below
// (or right of) the range, so everything that follows moved cells follows its line.
#include <algorithm>
#include <string>
#include <vector>

#include "sarvex/api/KeyList.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {
constexpr int32_t MaxDefaultKeys = 8;

// Merged areas that a line-by-line move would tear apart: those reaching into the range that are
// not one line lying wholly inside it.
int32_t TornMergedAreas(const TSheet& sheet, const TXlsCellRange& range, bool byRows) {
  int32_t count = 0;
  for (const TXlsCellRange& a0 : sheet.MergedAreas()) {
    const TXlsCellRange a = a0.Inc();
    if (a.Bottom < range.Top || a.Top > range.Bottom || a.Right < range.Left || a.Left > range.Right) continue;
    const bool oneLine = byRows ? a.Top == a.Bottom && a.Left >= range.Left && a.Right <= range.Right
                                : a.Left == a.Right && a.Top >= range.Top && a.Bottom <= range.Bottom;
    if (!oneLine) ++count;
  }
  return count;
}
// Array and table formulas that a line-by-line move would tear apart: an area reaching into the
// range counts unless it is one line lying wholly inside it. Every cell of such an area but its
// top-left one is accounted for by that cell, so a cell left over belongs to an area that is not.
int32_t TornArrayFormulas(TXlsFile& xls, const TXlsCellRange& range, bool byRows) {
  int32_t torn = 0;
  int64_t followers = 0, accounted = 0;
  int32_t xf = 0;
  for (int32_t row = range.Top; row <= range.Bottom; ++row) {
    const int32_t count = xls.ColCountInRow(row);
    for (int32_t i = 1; i <= count; ++i) {
      const int32_t col = xls.ColFromIndex(row, i);
      if (col > range.Right) break;
      if (col < range.Left) continue;
      const TCellValue v = xls.GetCellValue(row, col, xf);
      if (!v.IsFormula()) continue;
      const TFormulaSpan& span = v.FormulaSpan;
      if (!span.Get_IsTopLeft()) {
        ++followers;
        continue;
      }
      if (span.Get_IsOneCell()) continue;
      const int64_t bottom = static_cast<int64_t>(row) + span.Get_RowSpan() - 1;
      const int64_t right = static_cast<int64_t>(col) + span.Get_ColSpan() - 1;
      const bool oneLine = byRows ? span.Get_RowSpan() == 1 && right <= range.Right
                                  : span.Get_ColSpan() == 1 && bottom <= range.Bottom;
      if (oneLine)
        accounted += static_cast<int64_t>(span.Get_RowSpan()) * span.Get_ColSpan() - 1;
      else
        ++torn;
    }
  }
  return torn + (followers > accounted ? 1 : 0);
}
} // namespace

void TXlsFile::Sort(const TXlsCellRange& range, bool byRows, std::span<const int32_t> keys,
                    std::span<const TSortOrder> sortOrder, const TCellComparer* comparer,
                    TSortFormulaMode formulaMode) {
  CheckFileOpen();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  for (const int32_t key : keys) {
    if (byRows)
      CheckRowAndCol(1, key);
    else
      CheckRowAndCol(key, 1);
  }
  Recalc(false);

  // Lines past the stored rows (or data columns) hold nothing to sort; clipping them first keeps
  // a range of whole columns (or rows) sortable, as the spare line then fits below it.
  TXlsCellRange r(std::min(range.Top, range.Bottom), std::min(range.Left, range.Right),
                  std::max(range.Top, range.Bottom), std::max(range.Left, range.Right));
  if (byRows)
    r.Bottom = std::min(r.Bottom, Get_RowCount());
  else
    r.Right = std::min(r.Right, Get_ColCountOnlyData());
  const int32_t first = byRows ? r.Top : r.Left, last = byRows ? r.Bottom : r.Right;
  if (last <= first) return;

  // Keys: the given lines, or the first (at most 8) lines across the range.
  std::vector<int32_t> keyLines(keys.begin(), keys.end());
  if (keyLines.empty()) {
    const int32_t from = byRows ? r.Left : r.Top, width = byRows ? r.ColCount() : r.RowCount();
    for (int32_t k = 0; k < std::min(width, MaxDefaultKeys); ++k) keyLines.push_back(from + k);
  }
  const std::vector<TSortOrder> orders(sortOrder.begin(), sortOrder.end());
  const IComparer<TCellValue>* compare =
      comparer ? static_cast<const IComparer<TCellValue>*>(comparer) : &TCellComparer::Default(Get_OptionsDates1904());
  TKeyList list;
  list.Items.reserve(static_cast<size_t>(last - first + 1));
  int32_t xf = 0;
  for (int32_t pos = first; pos <= last; ++pos) {
    TKeyItem item;
    item.Position = pos;
    item.Orders = &orders;
    item.Comparer = compare;
    for (const int32_t key : keyLines)
      item.Keys.push_back(byRows ? GetCellValue(pos, key, xf) : GetCellValue(key, pos, xf));
    list.Items.push_back(std::move(item));
  }
  list.Sort();

  auto placeOf = [&](size_t i) { return first + static_cast<int32_t>(i); };
  auto unsortedFrom = [&](size_t i) {
    while (i < list.Items.size() && list.Items[i].Position == placeOf(i)) ++i;
    return i;
  };
  size_t start = unsortedFrom(0);
  if (start == list.Items.size()) return; // already in order: nothing changes

  // Refused before anything changes: members that do not follow moved cells, and merged areas
  // and array formulas that moving single lines would tear.
  FWorkbook->CheckMembersFollow(FActiveSheet - 1);
  std::vector<TMemberUse> torn;
  TMemberGuard::Add(torn, u"merged cells", FActiveSheet - 1, TornMergedAreas(Sheet(FActiveSheet), r, byRows));
  TMemberGuard::Add(torn, u"array formulas", FActiveSheet - 1, TornArrayFormulas(*this, r, byRows));
  TMemberGuard::RefuseAny(*FWorkbook, torn, u"a sort moves single rows or columns and cannot keep an area across them");

  const int32_t spare = last + 1;
  const TVevInsertMode shift = byRows ? TVevInsertMode::InsertShiftDown : TVevInsertMode::InsertShiftRight;
  auto line = [&](int32_t pos) {
    return byRows ? TXlsCellRange(pos, r.Left, pos, r.Right) : TXlsCellRange(r.Top, pos, r.Bottom, pos);
  };
  const bool adjustOtherSheets = formulaMode == TSortFormulaMode::AdjustOtherSheets;
  auto move = [&](int32_t from, int32_t to) {
    MoveRange(line(from), byRows ? to : r.Top, byRows ? r.Left : to, TVevInsertMode::RepeatDown, adjustOtherSheets);
  };
  const int32_t rowsBefore = Get_RowCount();
  InsertAndCopyRange(line(spare), byRows ? spare : r.Top, byRows ? r.Left : spare, 1, shift, 2, nullptr, 0, false);

  // Which item sits at each place, so the item whose line fills a freed place is found at once.
  std::vector<size_t> itemAt(list.Items.size());
  for (size_t i = 0; i < list.Items.size(); ++i) itemAt[static_cast<size_t>(list.Items[i].Position - first)] = i;
  const size_t maxMoves = 2 * list.Items.size();
  size_t moves = 0;
  while (start < list.Items.size()) {
    // The line at the unsorted place goes to the spare line; each freed place then takes the line
    // that belongs there, until the place the spare line's item belongs to is freed.
    const int32_t place = placeOf(start);
    move(place, spare);
    list.Items[itemAt[start]].Position = spare;
    int32_t freed = place;
    for (;;) {
      TKeyItem& item = list.Items[static_cast<size_t>(freed - first)];
      const int32_t from = item.Position;
      move(from, freed);
      item.Position = freed;
      if (++moves > maxMoves) TVevMessages::ThrowException(VevErr::InternalError);
      if (from == spare) break;
      freed = from;
    }
    const size_t next = unsortedFrom(start + 1);
    if (next <= start) TVevMessages::ThrowException(VevErr::InternalError);
    start = next;
  }
  DeleteRange(line(spare), shift);
  // Rows past the stored ones that the spare line left without cells are not kept.
  TCellList& cells = *Sheet(FActiveSheet).Cells;
  while (cells.Get_Count() > rowsBefore) {
    const TBaseRowColRecordList* last = cells.Get_Item(cells.Get_Count() - 1);
    if (last && last->Count() > 0) break;
    cells.RemoveAt(cells.Get_Count() - 1);
  }
}

} // namespace sarvex
