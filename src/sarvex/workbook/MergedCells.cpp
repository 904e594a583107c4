/*
 * Keeps the merged areas of one list entry and loads, saves, edits and moves them. All of it works
 * on the rectangles in RangeValueList. A full save and its size both start from XlsAreas, so the
 * bytes announced match the bytes written. The loops that delete run from the last index down,
 * because a deletion shifts the indexes behind it. Before a merge, PreMerge clears and widens the
 * bounds that MergeCells then adds.
 */
#include "sarvex/workbook/MergedCells.h"

#include <vector>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

TMergedCells::TMergedCells() {
  RangeValueList = std::make_unique<TRangeValuesList>(MaxAreasPerRecord, false, false, false, false);
}

// The clone starts with an empty list of its own; no area is copied into it here.
std::unique_ptr<TRangeEntry> TMergedCells::MemberwiseClone() const { return std::make_unique<TMergedCells>(); }

void TMergedCells::Clear() { RangeValueList->Clear(); }

void TMergedCells::LoadFromStream(TBaseRecordLoader*, TxBaseRecord& record) {
  Clear();
  RangeValueList->LoadFromBiff8(record, 0);
  // Running downwards keeps i equal to the area's place in the record while others are deleted.
  // The trace offset relies on that: 2 count bytes, then 8 bytes an area, so i = 2 is reported at
  // offset 18.
  for (int32_t i = RangeValueList->Get_Count() - 1; i >= 0; --i) {
    const TExcelRange& r = *RangeValueList->Get_Item(i);
    if (r.FirstRow <= r.LastRow && r.FirstCol <= r.LastCol) continue;
    RangeValueList->Delete(i);
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TRecoveryInvalidRecordProperty>(
          u"A merged area of a MERGEDCELLS record ends before it starts; it was dropped.", RecordId, 2 + 8 * i));
  }
}

// The single-cell test runs on the cut area, not the given one. One row over columns 255 to 257
// (0-based) is cut to column 255 alone and gives false.
bool TMergedCells::FitInXls(const TXlsCellRange& area, TXlsCellRange& inGrid) {
  if (Biff8Utils::FitInXlsGrid(area, inGrid) == Biff8Utils::TXlsFit::StartsPast) return false;
  return inGrid.Top != inGrid.Bottom || inGrid.Left != inGrid.Right;
}

std::vector<TXlsCellRange> TMergedCells::XlsAreas() const {
  std::vector<TXlsCellRange> areas;
  areas.reserve(static_cast<size_t>(RangeValueList->Get_Count()));
  for (int32_t i = 0; i < RangeValueList->Get_Count(); ++i) {
    TXlsCellRange inGrid;
    if (FitInXls(RangeValueList->Get_Item(i)->ToXlsCellRange(false), inGrid)) areas.push_back(inGrid);
  }
  return areas;
}

// Saves the areas XlsAreas returns, split over several records when needed. With 600 areas the
// first record takes indexes 0 to 512 and the second the 87 from 513 to 599.
void TMergedCells::SaveToStream(IDataStream& dataStream, TSaveData&) const {
  const std::vector<TXlsCellRange> areas = XlsAreas();
  const auto count = static_cast<int32_t>(areas.size());
  if (count == 0) return;
  for (int32_t r = 0; r < RangeValueList->RepeatCountR(count); ++r) {
    const int32_t size = RangeValueList->RecordSizeR(r, count, OtherDataLen());
    dataStream.WriteHeader(RecordId, static_cast<uint16_t>(size));
    // The number of areas is taken back from the record size, so count and header cannot disagree:
    // 698 bytes give (698 - 0 - 2) / 8 = 87.
    const int32_t n = (size - OtherDataLen() - 2) / 8;
    dataStream.Write16(static_cast<uint16_t>(n));
    for (int32_t i = r * MaxAreasPerRecord; i < r * MaxAreasPerRecord + n; ++i) {
      const TXlsCellRange& a = areas[static_cast<size_t>(i)];
      // Both rows come before both columns, unlike the top, left, bottom, right order used
      // elsewhere in this class.
      dataStream.WriteRow(a.Top);
      dataStream.WriteRow(a.Bottom);
      dataStream.WriteCol(a.Left);
      dataStream.WriteCol(a.Right);
    }
  }
}

void TMergedCells::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData,
                                     const TXlsCellRange& cellRange) const {
  // The same count n feeds the header sizes, the list's writer and TotalRangeSize; all three have
  // to agree on it.
  const int32_t n = RangeValueList->CountRangeRecords(cellRange);
  if (n == 0) return;
  for (int32_t r = 0; r < RangeValueList->RepeatCountR(n); ++r) {
    dataStream.WriteHeader(RecordId, static_cast<uint16_t>(RangeValueList->RecordSizeR(r, n, OtherDataLen())));
    RangeValueList->SaveRangeToStreamR(dataStream, saveData, cellRange, n, r);
  }
}

int64_t TMergedCells::TotalSize() const {
  // Counts what SaveToStream writes, not the whole list, since areas without a place in the grid
  // take no bytes.
  const auto count = static_cast<int32_t>(XlsAreas().size());
  return count == 0 ? 0 : RangeValueList->TotalSizeR(count, OtherDataLen());
}

int64_t TMergedCells::TotalRangeSize(const TXlsCellRange& cellRange) const {
  const int32_t n = RangeValueList->CountRangeRecords(cellRange);
  return n == 0 ? 0 : RangeValueList->TotalSizeR(n, OtherDataLen());
}

// On false, range is left as the caller passed it.
bool TMergedCells::CheckCell(int32_t row, int32_t col, TXlsCellRange& range) const {
  for (int32_t i = 0; i < RangeValueList->Get_Count(); ++i) {
    const TExcelRange& r = *RangeValueList->Get_Item(i);
    if (!r.Contains(row, col)) continue;
    range = r.ToXlsCellRange(false);
    return true;
  }
  return false;
}

// Call it before MergeCells with the same variables: the bounds come back grown, so the new area
// covers the ones removed.
void TMergedCells::PreMerge(int32_t& firstRow, int32_t& firstCol, int32_t& lastRow, int32_t& lastCol) {
  RangeValueList->PreAddNewRange(firstRow, firstCol, lastRow, lastCol);
}

void TMergedCells::MergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
  RangeValueList->AddNewRange(firstRow, firstCol, lastRow, lastCol);
}

void TMergedCells::UnMergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
  // The loop goes on after a match, so duplicates of the area go too.
  for (int32_t i = RangeValueList->Get_Count() - 1; i >= 0; --i) {
    const TExcelRange& r = *RangeValueList->Get_Item(i);
    if (r.FirstRow == firstRow && r.FirstCol == firstCol && r.LastRow == lastRow && r.LastCol == lastCol)
      RangeValueList->Delete(i);
  }
}

void TMergedCells::UnMergeCellsInRangeFullyInside(int32_t firstRow, int32_t firstCol, int32_t lastRow,
                                                  int32_t lastCol) {
  for (int32_t i = RangeValueList->Get_Count() - 1; i >= 0; --i)
    if (RangeValueList->Get_Item(i)->ContainedIn(firstRow, firstCol, lastRow, lastCol)) RangeValueList->Delete(i);
}

void TMergedCells::UnMergeCellsInRangeIncludeAll(int32_t firstRow, int32_t firstCol, int32_t lastRow,
                                                 int32_t lastCol) {
  for (int32_t i = RangeValueList->Get_Count() - 1; i >= 0; --i)
    if (RangeValueList->Get_Item(i)->Intersects(firstRow, firstCol, lastRow, lastCol)) RangeValueList->Delete(i);
}

void TMergedCells::ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                    TSheetInfo& sheetInfo) {
  // Areas move only when the sheet they are on is the one being changed.
  if (sheetInfo.SourceFormulaSheet != sheetInfo.InsSheet) return;
  TRangeValuesList& list = *RangeValueList;
  const TXlsCellRange dest = block.Offset(newRow, newCol);
  // The parts inside the block, cut from their areas: those move. The rest of a cut area stays.
  std::vector<TExcelRange*> moving;
  for (int32_t i = list.Get_Count() - 1; i >= 0; --i) {
    if (!list.Get_Item(i)->Intersects(block.Top, block.Left, block.Bottom, block.Right)) continue;
    // Item i becomes the part inside the block and the remaining pieces are appended to the list,
    // behind the indexes still to be visited. The area is remembered by pointer, as its index may
    // change below.
    list.IsolateBlock(i, block);
    moving.push_back(list.Get_Item(i));
  }
  // Marks are cleared on the whole list first, so that a mark left from earlier work cannot move
  // an area.
  for (int32_t i = 0; i < list.Get_Count(); ++i) list.Get_Item(i)->Marked = false;
  for (TExcelRange* r : moving) r->Marked = true;
  // What the moved cells land on stops being merged.
  for (int32_t i = list.Get_Count() - 1; i >= 0; --i) {
    const TExcelRange& r = *list.Get_Item(i);
    // Marked areas still have their old coordinates here, so comparing them with the destination
    // would cut the very areas that move.
    if (r.Marked || !r.Intersects(dest.Top, dest.Left, dest.Bottom, dest.Right)) continue;
    const int32_t before = list.Get_Count();
    list.IsolateBlock(i, dest);
    // The pieces left around the destination stay where they are.
    for (int32_t k = before; k < list.Get_Count(); ++k) list.Get_Item(k)->Marked = false;
    // Item i is now just the part under the destination, and deleting it leaves the outer pieces
    // merged.
    list.Delete(i);
  }
  for (int32_t i = list.Get_Count() - 1; i >= 0; --i) {
    TExcelRange& r = *list.Get_Item(i);
    if (!r.Marked) continue;
    r.Marked = false;
    // With a block starting at row 4 and newRow 10, an area on rows 5 to 6 moves by 6 to rows 11
    // to 12.
    r.FirstRow += newRow - block.Top;
    r.LastRow += newRow - block.Top;
    r.FirstCol += newCol - block.Left;
    r.LastCol += newCol - block.Left;
    // A part cut from a larger area can be one cell, which merges nothing.
    list.CheckOneCell(i);
  }
}

void TMergedCells::InsertAndCopyArea(TRangeValuesList& list, const TXlsCellRange& source, int32_t destRow,
                                     int32_t destCol, int32_t rowCount, int32_t colCount, int32_t copyMode,
                                     TVevInsertMode insertMode, TSheetInfo& sheetInfo) const {
  // The shift comes first; copies added before it would be shifted along with the areas already
  // there.
  TRangeEntry::InsertAndCopyArea(list, source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  if (!IsCopyMode(copyMode, TRangeCopyMode::Nothing))
    list.CopyRangeExclusive(source, destRow, destCol, rowCount, colCount);
}

} // namespace sarvex
