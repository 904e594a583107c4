/*
 * Gives sheet objects that occupy an area of cells a shared way to copy themselves and to follow
 * row and column operations, by passing each call on to the range value list. Deletions and moves
 * go through the virtual arrange methods, so an override of those sees them too. An insertion with
 * copying works on a duplicate of the list, and an entry without a list ignores every one of these
 * operations.
 */
#include "sarvex/workbook/RangeEntry.h"

#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

TRangeEntry::TRangeEntry() = default;
TRangeEntry::~TRangeEntry() = default;

std::unique_ptr<TRangeEntry> TRangeEntry::Clone(const TRangeEntry* entry, TSheetInfo* sheetInfo) {
  return entry ? entry->DoCopyTo(sheetInfo) : nullptr;
}

std::unique_ptr<TRangeEntry> TRangeEntry::DoCopyTo(TSheetInfo*) const {
  std::unique_ptr<TRangeEntry> result = MemberwiseClone();
  if (RangeValueList) {
    // The new list takes its settings from CreateEmpty and its rectangles from CopyFrom; a list
    // shared by both entries would be shifted twice.
    result->RangeValueList = RangeValueList->CreateEmpty();
    result->RangeValueList->CopyFrom(RangeValueList.get());
  } else {
    result->RangeValueList.reset();
  }
  return result;
}

void TRangeEntry::ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                     TSheetInfo& sheetInfo) {
  if (RangeValueList) RangeValueList->ArrangeInsertRange(block, rowCount, colCount, sheetInfo);
}

void TRangeEntry::ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                   TSheetInfo& sheetInfo) {
  if (RangeValueList) RangeValueList->ArrangeMoveRange(block, newRow, newCol, sheetInfo);
}

void TRangeEntry::InsertAndCopyArea(TRangeValuesList& list, const TXlsCellRange& source, int32_t destRow,
                                    int32_t destCol, int32_t rowCount, int32_t colCount, int32_t,
                                    TVevInsertMode insertMode, TSheetInfo& sheetInfo) const {
  // Repeating cells into a range shifts nothing.
  if (insertMode == TVevInsertMode::RepeatDown || insertMode == TVevInsertMode::RepeatRight) return;
  // The source block is placed at the destination first, because the shift has to start where the
  // cells go in and not where they come from.
  list.ArrangeInsertRange(source.OffsetForIns(destRow, destCol, insertMode), rowCount, colCount, sheetInfo);
}

void TRangeEntry::InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                                     int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                                     TSheetInfo& sheetInfo) {
  if (!RangeValueList) return;
  // Work on a copy and keep it only when every step passed, so a refused copy changes nothing.
  std::unique_ptr<TRangeValuesList> work = RangeValueList->CreateEmpty();
  work->CopyFrom(RangeValueList.get());
  InsertAndCopyArea(*work, source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  // The old list is freed here, so pointers to it or to its rectangles are dead after the call.
  RangeValueList = std::move(work);
}

void TRangeEntry::CheckInsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                          int32_t rowCount, int32_t colCount, int32_t copyMode,
                                          TVevInsertMode insertMode, TSheetInfo& sheetInfo) const {
  if (!RangeValueList) return;
  std::unique_ptr<TRangeValuesList> work = RangeValueList->CreateEmpty();
  work->CopyFrom(RangeValueList.get());
  // Only an exception matters here, as work is dropped on return. The call is virtual, so the
  // copies a descendant adds are checked as well.
  InsertAndCopyArea(*work, source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
}

void TRangeEntry::DeleteRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                              TSheetInfo& sheetInfo) {
  // A deletion is an insertion with negative counts: one block of rows removed arrives as rowCount
  // -1.
  ArrangeInsertRange(block, -rowCount, -colCount, sheetInfo);
}

void TRangeEntry::MoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  ArrangeMoveRange(block, newRow, newCol, sheetInfo);
}

bool TRangeEntry::ClearRange(const TXlsCellRange& block) {
  return RangeValueList && RangeValueList->ClearRange(block);
}

} // namespace sarvex
