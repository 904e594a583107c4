// Range operations of a sheet: each is handed, in a fixed order, to the lists of the sheet that
// hold positions, and the merge operations over the sheet's merged areas.
#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/records/KeptRecordsFollow.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/workbook/RangeShift.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"

namespace sarvex {

namespace {
// Positions are 0-based and both ends belong to the range, so the bound read here is the last
// valid column index itself, the same one PutMetadata still accepts. Callers use this test to tell
// an insertion or deletion of entire rows from one that shifts only some columns; page breaks,
// custom views and kept anchors follow the former only.
bool CoversWholeRows(const TXlsCellRange& r) { return r.Left <= 0 && r.Right >= TVevConsts::Get_Max_Columns(); }
bool CoversWholeColumns(const TXlsCellRange& r) { return r.Top <= 0 && r.Bottom >= TVevConsts::Get_Max_Rows(); }
bool Inside(int32_t row, int32_t col, const TXlsCellRange& r) {
  return row >= r.Top && row <= r.Bottom && col >= r.Left && col <= r.Right;
}
// A FEAT record (a feature of some cells: errors to ignore, smart tags, a protected range):
// after its fixed header, the count of its areas and the areas, each rows then columns.
constexpr int32_t FeatId = 0x0868;
// Area k starts at byte 27 + 8 * k, so the third area (k = 2) starts at 43 and a record with two
// areas needs at least 43 bytes.
constexpr int32_t FeatAreaCountAt = 19, FeatAreasAt = 27, FeatAreaSize = 8;

// The areas of the FEAT records move as follow moves them; an area that goes is dropped, and a
// record left without areas with it.
void FollowFeatures(TMiscRecordList* features, const std::function<bool(TXlsCellRange&)>& follow) {
  // Runs from the last record to the first, because Delete(i) closes the gap and a forward loop
  // would then skip the record after a deleted one. A null list starts at -1 and does nothing.
  for (int32_t i = features ? features->Get_Count() - 1 : -1; i >= 0; --i) {
    auto* record = dynamic_cast<TxBaseRecord*>(features->Get_Item(i));
    // Other record types are passed over untouched. The size test also covers the count word at
    // byte 19, so the read below stays inside the data.
    if (!record || record->Get_GetId() != FeatId || record->Data.size() < size_t{FeatAreasAt}) continue;
    std::vector<uint8_t>& data = record->Data;
    const int32_t count = BitOps::GetWord(data, FeatAreaCountAt);
    const auto end = static_cast<size_t>(FeatAreasAt + count * FeatAreaSize);
    // A record whose count promises more areas than its bytes hold is left exactly as it is
    // instead of being read past its end.
    if (data.size() < end) continue;
    std::vector<uint8_t> areas;
    for (int32_t at = FeatAreasAt; at < FeatAreasAt + count * FeatAreaSize; at += FeatAreaSize) {
      // The record stores first row, last row, first column, last column, while the range takes
      // top, left, bottom, right; hence the offsets 0, 4, 2, 6. The writes below go back to the
      // stored order.
      TXlsCellRange a(BitOps::GetWord(data, at), BitOps::GetWord(data, at + 4), BitOps::GetWord(data, at + 2),
                      BitOps::GetWord(data, at + 6));
      // Each edge is stored in 16 bits. An area whose last row or column has moved past 65535
      // could not be written back without being cut to a wrong position, so it is dropped like one
      // follow rejects.
      if (!follow(a) || a.Bottom > 0xFFFF || a.Right > 0xFFFF) continue;
      const size_t n = areas.size();
      areas.resize(n + size_t{FeatAreaSize});
      const std::span<uint8_t> area(areas.data() + n, size_t{FeatAreaSize});
      BitOps::SetWord(area, 0, a.Top);
      BitOps::SetWord(area, 2, a.Bottom);
      BitOps::SetWord(area, 4, a.Left);
      BitOps::SetWord(area, 6, a.Right);
    }
    if (areas.empty()) {
      features->Delete(i);
      continue;
    }
    // Only the area block is exchanged: bytes before 27 and those after the last old area stay,
    // and end still refers to the old count. The count word is then derived from the new bytes, so
    // 16 bytes of areas give 2.
    data.erase(data.begin() + FeatAreasAt, data.begin() + static_cast<std::ptrdiff_t>(end));
    data.insert(data.begin() + FeatAreasAt, areas.begin(), areas.end());
    BitOps::SetWord(data, FeatAreaCountAt, static_cast<int32_t>(areas.size()) / FeatAreaSize);
  }
}

// Accepts two opposite corners in either order: (5, 3) and (2, 7) give top 2, left 3, bottom 5,
// right 7. The merge methods pass their arguments through this, so their callers need not sort
// them.
TXlsCellRange Ordered(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  return TXlsCellRange(std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2));
}
} // namespace

// ---- merged areas

std::vector<TXlsCellRange> TSheet::MergedAreas() const {
  // Flattens the areas of all merge records into one list, in record order. The result is a copy,
  // so a caller may change the sheet's merges while walking it.
  std::vector<TXlsCellRange> areas;
  if (!MergedCells) return areas;
  for (int32_t i = 0; i < MergedCells->Get_Count(); ++i) {
    const TRangeValuesList& list = *MergedCells->Get_Item(i)->GetRangeValueList();
    for (int32_t k = 0; k < list.Get_Count(); ++k) areas.push_back(list.Get_Item(k)->ToXlsCellRange(false));
  }
  return areas;
}

// Merging over existing merges widens the new area to take them in, so the result can be larger
// than the cells asked for.
void TSheet::MergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  if (!MergedCells) MergedCells = std::make_unique<TRangeList<TMergedCells>>();
  TXlsCellRange b = Ordered(row1, col1, row2, col2);
  // Every area the bounds overlap joins them, until a whole pass leaves them unchanged.
  for (bool changed = true; changed;) {
    // One pass is not enough, since an entry visited early may only be reached after a later one
    // has widened the bounds. With rows 1-2 asked for, entry 0 holding rows 4-5 and entry 1 rows
    // 2-4 of the same columns, the first pass grows the bounds to 1-4, the second to 1-5, and the
    // third finds no change and ends the loop.
    const TXlsCellRange before = b;
    for (int32_t i = 0; i < MergedCells->Get_Count(); ++i) MergedCells->Get_Item(i)->PreMerge(b.Top, b.Left, b.Bottom, b.Right);
    changed = !(before == b);
  }
  // The new area goes into the last entry, so the list must hold at least one before the index
  // Count - 1 is used.
  if (MergedCells->Get_Count() == 0) MergedCells->Add(std::make_unique<TMergedCells>());
  MergedCells->Get_Item(MergedCells->Get_Count() - 1)->MergeCells(b.Top, b.Left, b.Bottom, b.Right);
}

// Shared loop of the two unmerge methods: the callback removes areas from one entry at a time, and
// an entry left with none is removed from the list. Going backwards keeps the indexes of the
// entries still to visit valid after RemoveAt. The entry reference must not be used once its entry
// is removed.
template <class F>
void TSheet::UnMergeWith(F&& unmerge) {
  if (!MergedCells) return;
  for (int32_t i = MergedCells->Get_Count() - 1; i >= 0; --i) {
    TMergedCells& entry = *MergedCells->Get_Item(i);
    unmerge(entry);
    if (entry.MergedCount() == 0) MergedCells->RemoveAt(i);
  }
}

void TSheet::UnMergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  const TXlsCellRange b = Ordered(row1, col1, row2, col2);
  UnMergeWith([&](TMergedCells& entry) { entry.UnMergeCells(b.Top, b.Left, b.Bottom, b.Right); });
}

// The flag chooses what happens to an area that straddles the border of the range: with
// onlyFullyInside it stays merged, otherwise touching the range is enough to unmerge it.
void TSheet::UnMergeAllCellsInRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, bool onlyFullyInside) {
  const TXlsCellRange b = Ordered(row1, col1, row2, col2);
  UnMergeWith([&](TMergedCells& entry) {
    if (onlyFullyInside) entry.UnMergeCellsInRangeFullyInside(b.Top, b.Left, b.Bottom, b.Right);
    else entry.UnMergeCellsInRangeIncludeAll(b.Top, b.Left, b.Bottom, b.Right);
  });
}

// The first entry that reports the cell as merged fills result and ends the search. A cell in no
// merge gives its own one-cell range, so callers always get usable bounds.
TXlsCellRange TSheet::CellMergedBounds(int32_t row, int32_t col) const {
  TXlsCellRange result;
  for (int32_t i = 0; MergedCells && i < MergedCells->Get_Count(); ++i)
    if (MergedCells->Get_Item(i)->CheckCell(row, col, result)) return result;
  return TXlsCellRange(row, col, row, col);
}

// The total over all entries, and so the upper limit for CellMergedList, whose valid indexes run
// from 0 to this count minus 1.
int32_t TSheet::CellMergedListCount() const {
  int32_t count = 0;
  for (int32_t i = 0; MergedCells && i < MergedCells->Get_Count(); ++i) count += MergedCells->Get_Item(i)->MergedCount();
  return count;
}

// Treats the areas of all entries as one numbered sequence. The index is 0-based, the range
// returned is 1-based.
TXlsCellRange TSheet::CellMergedList(int32_t index) const {
  if (index >= 0 && MergedCells) {
    for (int32_t i = 0; i < MergedCells->Get_Count(); ++i) {
      const TMergedCells& entry = *MergedCells->Get_Item(i);
      if (index < entry.MergedCount()) return entry.MergedCellOneBased(index);
      // Turns the index into one relative to the next entry. With entries of 3 and 2 areas, index
      // 4 becomes 1 here and names the second area of the second entry.
      index -= entry.MergedCount();
    }
  }
  // A negative index, one past the end or a sheet without merges gives the single first cell, in
  // the same 1-based form. A caller cannot tell this from a real area by an error, so it should
  // check against CellMergedListCount.
  return TXlsCellRange(1, 1, 1, 1);
}

// Steps through the merges without recounting from the start as CellMergedList does. The caller
// hands back the same position until Null comes; a negative Block restarts the walk. The position
// holds plain indexes, so merging or unmerging between calls changes what it points at.
TXlsCellRange TSheet::CellMergedNext(TMergedCellPosition& position) const {
  if (position.Block < 0) position = TMergedCellPosition{};
  ++position.Index;
  while (MergedCells && position.Block < MergedCells->Get_Count()) {
    const TMergedCells& entry = *MergedCells->Get_Item(position.Block);
    if (position.Index >= 0 && position.Index < entry.MergedCount()) return entry.MergedCellOneBased(position.Index);
    // Reached when the entry is used up or has no areas; the walk goes on with the first area of
    // the next entry. After the last entry Block stays at the count, so further calls keep giving
    // Null.
    ++position.Block;
    position.Index = 0;
  }
  return TXlsCellRange::Null();
}

// ---- range operations

void TSheet::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                                int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo) {
  // One call opens rows or columns, not both. The code below relies on it: a single breakAt and
  // breakCount describe the shift, and of the two loops that place copied metadata at most one
  // runs.
  if (rowCount != 0 && colCount != 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Merged areas and hyperlinks refuse a copy outside the sheet before anything changes.
  if (MergedCells)
    MergedCells->CheckInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode,
                                         sheetInfo);
  if (DataValidations)
    DataValidations->CheckInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode,
                                             sheetInfo);
  if (Hyperlinks) Hyperlinks->CheckInsertRange(sourceRange, destRow, destCol, rowCount, colCount, insertMode, sheetInfo);
  if (Drawing)
    Drawing->CheckInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, Notes.get());
  // Conditional formats compute their new state now and take it once everything else followed.
  auto formats = ConditionalFormats->StageInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount,
                                                             copyMode, static_cast<int32_t>(insertMode), sheetInfo);
  // Page breaks refuse a shift past the sheet before they change; they go first, and come back
  // when the cells refuse theirs, so a refused insertion leaves the sheet as it was.
  const int32_t breakRows =
      SheetGlobals && rowCount > 0 && CoversWholeRows(sourceRange) ? sourceRange.RowCount() * rowCount : 0;
  // The counts are copies of the source, not cells, so they are multiplied by its size: three
  // whole columns inserted 4 times shift the column breaks by 12.
  const int32_t breakCols =
      SheetGlobals && colCount > 0 && CoversWholeColumns(sourceRange) ? sourceRange.ColCount() * colCount : 0;
  // The sheet's breaks and those of its custom views; a refusal takes back the ones moved.
  std::vector<TPageBreakList*> breaks;
  // At most one of the two counts is positive, so breakRows > 0 alone decides between the row
  // breaks and the column breaks, here and in the line below.
  if (breakRows > 0 || breakCols > 0) breaks = BreakLists(breakRows > 0);
  const int32_t breakAt = breakRows > 0 ? destRow : destCol, breakCount = breakRows > 0 ? breakRows : breakCols;
  // Counts the lists that have taken the insertion. The loop advances it only after Insert
  // returns, so when list 2 throws it is 2 and only lists 0 and 1 are taken back.
  size_t breaksMoved = 0;
  const auto takeBackBreaks = [&] {
    for (size_t i = 0; i < breaksMoved; ++i) breaks[i]->Delete(breakAt, breakCount);
  };
  try {
    for (; breaksMoved < breaks.size(); ++breaksMoved) breaks[breaksMoved]->Insert(breakAt, breakCount);
  } catch (...) {
    takeBackBreaks();
    throw;
  }
  if (Drawing) Drawing->SaveObjectCoords(sheetInfo);
  // Copies are gathered before the cells move: an insertion at or above the source shifts the
  // source itself, and the copy mode is judged by looking at the source cells in their old places.
  const std::vector<TCellMetadataAt> metadata = MetadataToCopy(sourceRange, copyMode);
  const std::vector<TCellXmlAt> cellXml = CellXmlToCopy(sourceRange, copyMode);
  try {
    // Tables go before the cells, so their copies are placed by the header cells still in place.
    if (Tables)
      Tables->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
    if (Cells)
      Cells->InsertAndCopyRange(sourceRange, insertMode, destRow, destCol, rowCount, colCount, copyMode, sheetInfo);
  } catch (...) {
    takeBackBreaks();
    throw;
  }

  if (MergedCells)
    MergedCells->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  if (DataValidations)
    DataValidations->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  if (Hyperlinks)
    Hyperlinks->InsertAndCopyRange(sourceRange, insertMode, destRow, destCol, rowCount, colCount, copyMode, sheetInfo);
  if (Drawing)
    Drawing->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo,
                                Notes.get());
  ConditionalFormats->Commit(std::move(formats));
  // The block of the first copy at the destination. It describes one copy; the steps below say how
  // many there are, PaneFollows and the chart as a number of copies, MetadataFollows and
  // FollowInsertOrDelete as total rows or columns. A block of 3 rows copied twice is 2 for the
  // former and 6 for the latter.
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  PaneFollows(opened, rowCount, colCount);
  MetadataFollows(opened, static_cast<int64_t>(opened.RowCount()) * rowCount,
                  static_cast<int64_t>(opened.ColCount()) * colCount);
  // Placed only after MetadataFollows has shifted the existing entries, otherwise the fresh copies
  // would be shifted too. Copy k starts k source heights below destRow: with 3 source rows,
  // destRow 10 and 2 copies they start at 10 and 13.
  for (int32_t k = 0; k < rowCount; ++k) {
    PutMetadata(metadata, destRow + k * sourceRange.RowCount(), destCol);
    PutCellXml(cellXml, destRow + k * sourceRange.RowCount(), destCol);
  }
  for (int32_t k = 0; k < colCount; ++k) {
    PutMetadata(metadata, destRow, destCol + k * sourceRange.ColCount());
    PutCellXml(cellXml, destRow, destCol + k * sourceRange.ColCount());
  }
  if (Chart && (rowCount != 0 || colCount != 0)) Chart->ArrangeInsertRange(opened, rowCount, colCount, sheetInfo);
  FollowInsertOrDelete(sheetInfo.InsSheet, opened, static_cast<int64_t>(opened.RowCount()) * rowCount,
                       static_cast<int64_t>(opened.ColCount()) * colCount);
}

void TSheet::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  // The formats work out their new state from the sheet as it still is and take it at Commit
  // below. Unlike the other lists, ConditionalFormats is used without a null test throughout, so a
  // sheet must own one.
  auto formats = ConditionalFormats->StageDeleteRange(range, rowCount, colCount, sheetInfo);
  if (Drawing) Drawing->SaveObjectCoords(sheetInfo);
  if (Cells) Cells->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (Tables) Tables->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (MergedCells) MergedCells->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (DataValidations) DataValidations->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (Hyperlinks) Hyperlinks->DeleteRange(range, rowCount, colCount, sheetInfo);
  if (Drawing) Drawing->DeleteRange(range, rowCount, colCount, sheetInfo, Notes.get());
  // The chart has no separate delete call: negative counts turn the insertion into a removal. The
  // pane, the metadata and FollowInsertOrDelete use the same sign rule, while the DeleteRange
  // calls take positive counts.
  if (Chart) Chart->ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
  ConditionalFormats->Commit(std::move(formats));
  PaneFollows(range, -rowCount, -colCount);
  MetadataFollows(range, -static_cast<int64_t>(range.RowCount()) * rowCount,
                  -static_cast<int64_t>(range.ColCount()) * colCount);
  FollowInsertOrDelete(sheetInfo.InsSheet, range, -static_cast<int64_t>(range.RowCount()) * rowCount,
                       -static_cast<int64_t>(range.ColCount()) * colCount);
  // Breaks move only when entire rows go. Rows 4-5 with a rowCount of 3 remove 6 rows starting at
  // row 4, from the sheet's list and those of its custom views.
  if (rowCount > 0 && CoversWholeRows(range))
    for (TPageBreakList* list : BreakLists(true)) list->Delete(range.Top, range.RowCount() * rowCount);
  if (colCount > 0 && CoversWholeColumns(range))
    for (TPageBreakList* list : BreakLists(false)) list->Delete(range.Left, range.ColCount() * colCount);
}

void TSheet::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  // The drawing may refuse the move, so it is asked before any list has changed.
  if (Drawing) Drawing->CheckMoveRange(range, newRow, newCol, Notes.get());
  auto formats = ConditionalFormats->StageMoveRange(range, newRow, newCol, sheetInfo);
  if (Cells) Cells->MoveRange(range, newRow, newCol, sheetInfo);
  if (MergedCells) MergedCells->MoveRange(range, newRow, newCol, sheetInfo);
  if (DataValidations) DataValidations->MoveRange(range, newRow, newCol, sheetInfo);
  if (Hyperlinks) Hyperlinks->MoveRange(range, newRow, newCol, sheetInfo);
  if (Drawing) Drawing->MoveRange(range, newRow, newCol, sheetInfo, Notes.get());
  if (Chart) Chart->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  ConditionalFormats->Commit(std::move(formats));
  {
    // What the moved cells cover loses its indexes; the moved cells take theirs along.
    const TXlsCellRange dest = range.Offset(newRow, newCol);
    // The source test must come first because source and destination can overlap. Moving rows 0-2
    // to row 1 sends an entry in row 1 to row 2, although row 1 is also covered by the
    // destination; an entry in row 3 lies only in the destination and is dropped.
    ArrangeByCell([&](int32_t& row, int32_t& col) {
      if (Inside(row, col, range)) {
        row += newRow - range.Top;
        col += newCol - range.Left;
        return true;
      }
      return !Inside(row, col, dest);
    });
  }
  // The auto-filter's range is a name, which the workbook moves; its criteria are relative to it.
  const auto moved = [&](TXlsCellRange& a) {
    // An area moves only when it lies wholly inside the moved range, keeping its distance from the
    // range's corner: with a range from row 10, an area from row 12 and newRow 30, it starts at
    // 32. Partly covered areas stay put, and returning true means this callback drops none.
    if (a.Top >= range.Top && a.Bottom <= range.Bottom && a.Left >= range.Left && a.Right <= range.Right)
      a = a.Offset(a.Top + newRow - range.Top, a.Left + newCol - range.Left);
    return true;
  };
  if (Protection) Protection->ProtectedRanges->ArrangeRanges(moved);
  FollowFeatures(Features.get(), moved);
  if (Scenarios) ScenariosFollow(*Scenarios, moved);
  XlsTablesFollow(Features11.get(), moved);
  if (PivotViews) XlsPivotTablesFollow(PivotViews->PivotRecords, moved);
  LabelRangesFollow(moved);
  WebPublishItemsFollow(WebPublish.get(), moved);
}

// Drops the whole record when the helper reports nothing left to keep. A record with a Continue is
// left alone, since Data then holds only part of its content. The sarvex:: prefix is needed
// because this method's name hides the free function.
void TSheet::LabelRangesFollow(const std::function<bool(TXlsCellRange&)>& follow) {
  auto* record = dynamic_cast<TxBaseRecord*>(LRng.get());
  if (record && !record->Continue && !sarvex::LabelRangesFollow(record->Data, follow)) LRng.reset();
}

// Gives the sheet's own list first, then one for each custom view. The pointers refer to members
// of SheetGlobals and the views and own nothing, so they must not outlive a change to either. The
// cast gives both branches of the conditional one pointer type.
std::vector<TPageBreakList*> TSheet::BreakLists(bool rows) {
  std::vector<TPageBreakList*> lists;
  if (SheetGlobals) lists.push_back(rows ? static_cast<TPageBreakList*>(&SheetGlobals->HPageBreaks) : &SheetGlobals->VPageBreaks);
  if (CustomViews)
    for (const auto& view : CustomViews->Views)
      if (view) lists.push_back(rows ? static_cast<TPageBreakList*>(&view->HPageBreaks) : &view->VPageBreaks);
  return lists;
}

// Counts are copies of the range, negative for a deletion. Whether the pane is frozen or merely
// split is handed on, because only a frozen one is cleared when both of its splits reach zero.
void TSheet::PaneFollows(const TXlsCellRange& range, int32_t rowCount, int32_t colCount) {
  if (!Window || !Window->Pane || (rowCount == 0 && colCount == 0)) return;
  const bool frozen = Window->Window2 && Window->Window2->Get_IsFrozen();
  Window->Pane->ArrangeInsertRange(range, rowCount, colCount, frozen);
  // Deleting every frozen row and column leaves nothing frozen.
  if (frozen && Window->Pane->RowSplit <= 0 && Window->Pane->ColSplit <= 0) FreezePanes(0, 0);
}

// Keeps the cell metadata and the kept cell XML in step by running one callback over both. It
// changes row and column in place and returns false to drop the entry. As it runs over two lists,
// it should hold no state from one entry to the next.
void TSheet::ArrangeByCell(const std::function<bool(int32_t&, int32_t&)>& move) {
  if (CellMetadata) CellMetadata->Arrange(move);
  if (XlsxParts) XlsxParts->CellXml.Arrange(move);
}

// Each entry is shifted as a one-cell range, so it obeys the same rules as the larger areas.
// Counts are rows or columns in total, negative for a deletion; a cell ShiftRange rejects loses
// its entry.
void TSheet::MetadataFollows(const TXlsCellRange& block, int64_t rowCount, int64_t colCount) {
  ArrangeByCell([&](int32_t& row, int32_t& col) {
    TXlsCellRange cell(row, col, row, col);
    if (!ShiftRange(cell, block, rowCount, colCount)) return false;
    row = cell.Top;
    col = cell.Left;
    return true;
  });
}

// Common tail of insertion and deletion for the lists that hold plain areas; the sign of the
// counts tells which it is. A single callback serves them all, so they agree on where an area goes
// and when it disappears.
void TSheet::FollowInsertOrDelete(int32_t sheetIndex, const TXlsCellRange& block, int64_t rowCount,
                                  int64_t colCount) {
  const auto follow = [&](TXlsCellRange& a) { return ShiftRange(a, block, rowCount, colCount); };
  if (Protection) Protection->ProtectedRanges->ArrangeRanges(follow);
  FollowFeatures(Features.get(), follow);
  if (Scenarios) ScenariosFollow(*Scenarios, follow);
  XlsTablesFollow(Features11.get(), follow);
  if (PivotViews) XlsPivotTablesFollow(PivotViews->PivotRecords, follow);
  LabelRangesFollow(follow);
  WebPublishItemsFollow(WebPublish.get(), follow);
  if (CustomViews) {
    // Views and kept anchors are moved by row or column number alone, which is right only if the
    // shift spans the full width or height. For a partial block, the cells beside it stay where
    // they are and so must these.
    if (CoversWholeRows(block)) CustomViewsFollow(*CustomViews, true, block.Top, rowCount);
    if (CoversWholeColumns(block)) CustomViewsFollow(*CustomViews, false, block.Left, colCount);
  }
  if (XlsxParts) {
    if (CoversWholeRows(block)) XlsxParts->ArrangeAnchors(true, block.Top, rowCount);
    if (CoversWholeColumns(block)) XlsxParts->ArrangeAnchors(false, block.Left, colCount);
  }
  if (SortAndFilter) AutoFilterFollows(sheetIndex, follow);
}

// Carries a shift into the objects that can refer to the shifted cells, without the steps that
// move this sheet's own areas. The formats stage and commit at once, as no later step depends on
// the old state.
void TSheet::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  if (Cells) Cells->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  if (Tables) Tables->ArrangeFormulasInsertRange(range, rowCount, colCount, sheetInfo);
  if (Drawing) Drawing->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  if (Chart) Chart->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  ConditionalFormats->Commit(ConditionalFormats->StageArrangeFormulasInsertRange(range, rowCount, colCount, sheetInfo));
}

void TSheet::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  if (Cells) Cells->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  if (Drawing) Drawing->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  if (Chart) Chart->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  ConditionalFormats->Commit(ConditionalFormats->StageArrangeFormulasMoveRange(range, newRow, newCol, sheetInfo));
}

void TSheet::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  if (Cells) Cells->ArrangeInsertSheet(sheetInfo);
  if (Tables) Tables->ArrangeInsertSheet(sheetInfo);
  if (Drawing) Drawing->ArrangeCopySheet(sheetInfo);
  if (Chart) Chart->ArrangeCopySheet(sheetInfo);
}

// One object is passed by reference through all the lists, so what they record adds up in it.
void TSheet::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (Cells) Cells->FormulaCache().UpdateDeletedRanges(deletedRanges);
  if (DataValidations) DataValidations->UpdateDeletedRanges(deletedRanges);
  if (Tables) Tables->UpdateDeletedRanges(deletedRanges);
  if (Drawing) Drawing->UpdateDeletedRanges(deletedRanges);
  if (Chart) Chart->UpdateDeletedRanges(deletedRanges);
  ConditionalFormats->UpdateDeletedRanges(deletedRanges);
}

namespace {
// The items of the cells the copy mode copies, each placed relative to the range's first cell.
template <class T>
std::vector<T> CopiedCellsOnly(const TCellList* cells, const TXlsCellRange& range, int32_t copyMode,
                               std::vector<T> items) {
  // Item positions are relative to the range, so its corner is added back to find the cell. An
  // item goes when the copy mode does not admit its cell, and all go when the sheet has no cell
  // list.
  std::erase_if(items, [&](const T& item) {
    TCell cell;
    if (cells) cells->GetCell(range.Top + item.Row, range.Left + item.Col, cell);
    return !cells || !TCellList::CopyModeAdmits(copyMode, cell);
  });
  return items;
}
} // namespace

std::vector<TCellMetadataAt> TSheet::MetadataToCopy(const TXlsCellRange& range, int32_t copyMode) const {
  if (!CellMetadata || IsCopyMode(copyMode, TRangeCopyMode::FormatsOnly) || IsCopyMode(copyMode, TRangeCopyMode::Nothing))
    return {};
  return CopiedCellsOnly(Cells.get(), range, copyMode,
                         CellMetadata->Within(range.Top, range.Left, range.Bottom, range.Right));
}

void TSheet::PutMetadata(const std::vector<TCellMetadataAt>& items, int32_t destRow, int32_t destCol) {
  if (items.empty()) return;
  // Created only once there is something to store, so copying cells without metadata leaves the
  // sheet without the list.
  if (!CellMetadata) CellMetadata = std::make_unique<TCellMetadataRefs>();
  for (const TCellMetadataAt& item : items) {
    // Added in 64 bits so that the sum cannot wrap before the bounds test. Entries that would land
    // past the last row or column are left out.
    const int64_t row = int64_t{destRow} + item.Row, col = int64_t{destCol} + item.Col;
    if (row <= TVevConsts::Get_Max_Rows() && col <= TVevConsts::Get_Max_Columns())
      CellMetadata->Add(static_cast<int32_t>(row), static_cast<int32_t>(col), item.CellMeta, item.ValueMeta);
  }
}

std::vector<TCellXmlAt> TSheet::CellXmlToCopy(const TXlsCellRange& range, int32_t copyMode) const {
  if (!XlsxParts || IsCopyMode(copyMode, TRangeCopyMode::FormatsOnly) || IsCopyMode(copyMode, TRangeCopyMode::Nothing))
    return {};
  return CopiedCellsOnly(Cells.get(), range, copyMode,
                         XlsxParts->CellXml.Within(range.Top, range.Left, range.Bottom, range.Right));
}

// XlsxParts needs no null test here: CellXmlToCopy gives an empty list when it is missing, and the
// loop then never reaches it.
void TSheet::PutCellXml(const std::vector<TCellXmlAt>& items, int32_t destRow, int32_t destCol) {
  for (const TCellXmlAt& item : items) {
    const int64_t row = int64_t{destRow} + item.Row, col = int64_t{destCol} + item.Col;
    if (row <= TVevConsts::Get_Max_Rows() && col <= TVevConsts::Get_Max_Columns())
      XlsxParts->CellXml.Put(static_cast<int32_t>(row), static_cast<int32_t>(col), item.Xml);
  }
}

// Drops the entries inside the range and leaves the others where they are. Going through
// ArrangeByCell, it clears the kept cell XML along with the metadata.
void TSheet::ClearMetadata(const TXlsCellRange& range) {
  ArrangeByCell([&](int32_t& row, int32_t& col) { return !Inside(row, col, range); });
}

// Merged areas, data validations and conditional formats are not touched. The notes go along with
// the drawing, which holds their shapes.
void TSheet::ClearRange(const TXlsCellRange& range) {
  if (Cells) Cells->ClearRange(range);
  ClearMetadata(range);
  if (Hyperlinks) Hyperlinks->ClearRange(range);
  if (Drawing) Drawing->ClearRange(range, Notes.get());
}

// The metadata belongs to the content and goes with it, while hyperlinks and drawing objects stay,
// unlike in ClearRange.
void TSheet::ClearDataButNoFormats(const TXlsCellRange& range) {
  if (Cells) Cells->ClearDataButNoFormats(range);
  ClearMetadata(range);
}

void TSheet::ClearFormats(const TXlsCellRange& range) {
  if (Cells) Cells->ClearFormats(range);
}

} // namespace sarvex
