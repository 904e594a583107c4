#include "sarvex/workbook/XlsxPivot.h"

#include <algorithm>

#include "runtime/StrUtils.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/workbook/DeletedRanges.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {
constexpr XlsErr ErrTooManyRows{49};
constexpr XlsErr ErrTooManyColumns{50};

// The first edge moves with an insertion at or above it, and never before the block.
void InsertFirst(int32_t& first, int32_t blockFirst, int64_t shift, int32_t max, XlsErr error) {
  if (first < blockFirst) return;
  const int64_t value = first + shift;
  if (value > max) XlsMessages::ThrowException(error, {value + 1, static_cast<int64_t>(max) + 1});
  first = static_cast<int32_t>(std::max<int64_t>(std::max<int64_t>(value, blockFirst), 0));
}

// The last edge moves with every line from the block's first on: inserted lines push it, and a
// deletion ending at or above it pulls it up; a last edge among deleted lines ends before them.
// An edge at the end of the sheet stays there when lines are deleted. It is cut back to the sheet
// and kept minExtra lines below the first.
void InsertLast(int32_t& last, int32_t first, int32_t blockFirst, int32_t blockLast, int64_t shift, int32_t minExtra,
                int32_t max) {
  int64_t value = last;
  if (shift > 0) {
    if (last >= blockFirst) value += shift;
  } else if (last < max) {
    if (last >= blockLast) value += shift;
    else if (last >= blockFirst) value = static_cast<int64_t>(blockFirst) - 1;
  }
  value = std::min<int64_t>(value, max);
  last = static_cast<int32_t>(std::max<int64_t>(value, static_cast<int64_t>(first) + minExtra));
}

void MoveOne(int32_t& edge, int64_t offset, int32_t max, XlsErr error) {
  const int64_t value = edge + offset;
  if (value > max) XlsMessages::ThrowException(error, {value + 1, static_cast<int64_t>(max) + 1});
  edge = static_cast<int32_t>(value);
}

std::u16string SheetName(const TWorkbook& workbook, int32_t sheet) {
  return sheet >= 0 && sheet < workbook.Globals->Get_SheetCount() ? workbook.Globals->GetSheetName(sheet)
                                                                   : std::u16string();
}

// What the deletion would empty, named for the refusal: the pivot tables of a cache, or the cache.
void RefuseEmptied(const TWorkbook& workbook, const TXlsxPivotCache* cache, const TXlsxPivotTable* table,
                   int32_t tableSheet) {
  std::vector<TMemberUse> uses;
  if (table) TMemberGuard::Add(uses, u"pivot table \"" + table->Name() + u"\"", tableSheet, 1);
  for (int32_t s = 0; cache && s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(s);
    if (!sheet.XlsxPivotTables) continue;
    for (const auto& t : *sheet.XlsxPivotTables)
      if (t->Cache == cache) TMemberGuard::Add(uses, u"pivot table \"" + t->Name() + u"\"", s, 1);
  }
  if (uses.empty()) TMemberGuard::Add(uses, u"pivot cache", -1, 1);
  TMemberGuard::Refuse(workbook, uses, u"the deletion would remove every row or column of its cells");
}
} // namespace

// ---- range arithmetic

void TRangeManipulator::ArrangeInsertRange(TXlsCellRange& range, const TXlsCellRange& block, int32_t rowCount,
                                           int32_t minExtraRows, int32_t colCount) {
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  const int32_t oldTop = range.Top, oldBottom = range.Bottom;
  if (rowCount != 0 && range.Left >= block.Left && range.Right <= block.Right) {
    const int64_t shift = static_cast<int64_t>(rowCount) * block.RowCount();
    InsertFirst(range.Top, block.Top, shift, maxRow, ErrTooManyRows);
    InsertLast(range.Bottom, range.Top, block.Top, block.Bottom, shift, minExtraRows, maxRow);
  }
  if (colCount != 0 && oldTop >= block.Top && oldBottom <= block.Bottom) {
    const int64_t shift = static_cast<int64_t>(colCount) * block.ColCount();
    InsertFirst(range.Left, block.Left, shift, maxCol, ErrTooManyColumns);
    InsertLast(range.Right, range.Left, block.Left, block.Right, shift, 0, maxCol);
    range.Right = std::max(range.Right, range.Left);
  }
}

void TRangeManipulator::ArrangeMoveRange(TXlsCellRange& range, const TXlsCellRange& block, int32_t newRow,
                                         int32_t newCol) {
  if (range.Top < block.Top || range.Bottom > block.Bottom || range.Left < block.Left || range.Right > block.Right)
    return;
  const int64_t rows = static_cast<int64_t>(newRow) - block.Top, cols = static_cast<int64_t>(newCol) - block.Left;
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  MoveOne(range.Top, rows, maxRow, ErrTooManyRows);
  MoveOne(range.Bottom, rows, maxRow, ErrTooManyRows);
  MoveOne(range.Left, cols, maxCol, ErrTooManyColumns);
  MoveOne(range.Right, cols, maxCol, ErrTooManyColumns);
}

bool TRangeManipulator::IsEmptiedBy(const TXlsCellRange& range, const TXlsCellRange& block, int32_t rowCount,
                                    int32_t colCount) {
  if (range.IsNull()) return false;
  const bool rowsGo = rowCount < 0 && range.Left >= block.Left && range.Right <= block.Right &&
                      range.Top >= block.Top && range.Bottom <= block.Bottom;
  const bool colsGo = colCount < 0 && range.Top >= block.Top && range.Bottom <= block.Bottom &&
                      range.Left >= block.Left && range.Right <= block.Right;
  return rowsGo || colsGo;
}

// ---- records

bool TWorksheetSource::Follows(const TPivotRangeChange& change) const {
  return !Range.IsNull() && !change.ChangedSheetName.empty() &&
         morvaine::runtime::AnsiUpperCase(Sheet) == morvaine::runtime::AnsiUpperCase(change.ChangedSheetName);
}

template <class F> void TCacheSourceRecord::ForEachSource(F&& f) {
  if (WorksheetSource) f(*WorksheetSource);
  if (Consolidation)
    for (TRangeSet& set : Consolidation->RangeSets) f(set.Source);
}

template <class F> void TCacheSourceRecord::ForEachSource(F&& f) const {
  if (WorksheetSource) f(*WorksheetSource);
  if (Consolidation)
    for (const TRangeSet& set : Consolidation->RangeSets) f(set.Source);
}

void TCacheSourceRecord::ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                            const TPivotRangeChange& change) {
  ForEachSource([&](TWorksheetSource& source) {
    if (source.Follows(change)) TRangeManipulator::ArrangeInsertRange(source.Range, block, rowCount, 0, colCount);
  });
}

void TCacheSourceRecord::ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                          const TPivotRangeChange& change) {
  ForEachSource([&](TWorksheetSource& source) {
    if (source.Follows(change)) TRangeManipulator::ArrangeMoveRange(source.Range, block, newRow, newCol);
  });
}

bool TCacheSourceRecord::IsEmptiedBy(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                     const TPivotRangeChange& change) const {
  bool emptied = false;
  ForEachSource([&](const TWorksheetSource& source) {
    emptied = emptied || (source.Follows(change) && TRangeManipulator::IsEmptiedBy(source.Range, block, rowCount, colCount));
  });
  return emptied;
}

void TCacheSourceRecord::RenameSheet(std::u16string_view oldName, std::u16string_view newName) {
  const std::u16string old = morvaine::runtime::AnsiUpperCase(std::u16string(oldName));
  ForEachSource([&](TWorksheetSource& source) {
    if (!source.Sheet.empty() && morvaine::runtime::AnsiUpperCase(source.Sheet) == old) source.Sheet = newName;
  });
}

void TCacheSourceRecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges, TNameRecordList& names) const {
  if (deletedRanges.Update) return;
  ForEachSource([&](const TWorksheetSource& source) {
    if (source.Name.empty()) return;
    const int32_t position = names.GetNamePos(-1, source.Name);
    if (position < 0 || position >= names.Get_Count()) return;
    deletedRanges.Reference(position);
    names.Get_Item(position)->UpdateDeletedRanges(deletedRanges);
  });
}

void TXlsxPivotLocationRecord::ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                                  const TPivotRangeChange& change) {
  if (Ref.IsNull() || change.ChangedSheet != change.TableSheet) return;
  TRangeManipulator::ArrangeInsertRange(Ref, block, rowCount, 1, colCount);
}

void TXlsxPivotLocationRecord::ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                                const TPivotRangeChange& change) {
  if (Ref.IsNull() || change.ChangedSheet != change.TableSheet) return;
  TRangeManipulator::ArrangeMoveRange(Ref, block, newRow, newCol);
}

bool TXlsxPivotLocationRecord::IsEmptiedBy(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                           const TPivotRangeChange& change) const {
  return change.ChangedSheet == change.TableSheet && TRangeManipulator::IsEmptiedBy(Ref, block, rowCount, colCount);
}

// ---- caches and tables

void TXlsxPivot::CheckInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                  const TPivotRangeChange& change) const {
  for (const auto& record : Records)
    if (record->HasRanges()) record->ClonePivotRecord()->ArrangeInsertRange(block, rowCount, colCount, change);
}

void TXlsxPivot::CheckMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                const TPivotRangeChange& change) const {
  for (const auto& record : Records)
    if (record->HasRanges()) record->ClonePivotRecord()->ArrangeMoveRange(block, newRow, newCol, change);
}

bool TXlsxPivot::IsEmptiedBy(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                             const TPivotRangeChange& change) const {
  for (const auto& record : Records)
    if (record->IsEmptiedBy(block, rowCount, colCount, change)) return true;
  return false;
}

void TXlsxPivot::ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                    const TPivotRangeChange& change) {
  for (const auto& record : Records) record->ArrangeInsertRange(block, rowCount, colCount, change);
}

void TXlsxPivot::ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                  const TPivotRangeChange& change) {
  for (const auto& record : Records) record->ArrangeMoveRange(block, newRow, newCol, change);
}

void TXlsxPivot::CopyContentTo(TXlsxPivot& dest) const {
  dest.Attributes = Attributes;
  dest.Records.clear();
  for (const auto& record : Records) dest.Records.push_back(record->ClonePivotRecord());
}

std::unique_ptr<TXlsxPivotCache> TXlsxPivotCache::Clone() const {
  auto copy = std::make_unique<TXlsxPivotCache>();
  CopyContentTo(*copy);
  copy->CacheId = CacheId;
  copy->Used = Used;
  copy->ListedInPivotCaches = ListedInPivotCaches;
  copy->ListedInTimelinePivotCaches = ListedInTimelinePivotCaches;
  return copy;
}

const TCacheSourceRecord* TXlsxPivotCache::CacheSource() const {
  for (const auto& record : Records)
    if (const auto* source = dynamic_cast<const TCacheSourceRecord*>(record.get())) return source;
  return nullptr;
}

std::unique_ptr<TXlsxPivotTable> TXlsxPivotTable::Clone() const {
  auto copy = std::make_unique<TXlsxPivotTable>();
  CopyContentTo(*copy);
  copy->Cache = Cache;
  return copy;
}

std::u16string TXlsxPivotTable::Name() const {
  for (const TXlsxAttribute& a : Attributes)
    if (a.Namespace.empty() && a.LocalName == u"name") {
      std::u16string decoded;
      TXmlReader::DecodeText(a.Value, decoded, false);
      return decoded;
    }
  return {};
}

const TXlsxPivotLocationRecord* TXlsxPivotTable::Location() const {
  for (const auto& record : Records)
    if (const auto* location = dynamic_cast<const TXlsxPivotLocationRecord*>(record.get())) return location;
  return nullptr;
}

// ---- lists

bool TXlsxPivotCacheList::Add(std::unique_ptr<TXlsxPivotCache> cache) {
  TXlsxPivotCache*& entry = FFromDisk[cache->CacheId];
  const bool fresh = entry == nullptr;
  entry = cache.get();
  FItems.push_back(std::move(cache));
  return fresh;
}

TXlsxPivotCache* TXlsxPivotCacheList::FindCacheFromDisk(int64_t cacheId) const {
  const auto it = FFromDisk.find(cacheId);
  return it == FFromDisk.end() ? nullptr : it->second;
}

void TXlsxPivotCacheList::RemoveUnusedCaches() {
  for (size_t i = FItems.size(); i-- > 0;) {
    TXlsxPivotCache* cache = FItems[i].get();
    if (!cache->Used && !cache->ListedInTimelinePivotCaches) {
      const auto it = FFromDisk.find(cache->CacheId);
      if (it != FFromDisk.end() && it->second == cache) FFromDisk.erase(it);
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    cache->Used = false;
  }
}

void TXlsxPivotCacheList::UpdateDeletedRanges(TDeletedRanges& deletedRanges, TNameRecordList& names) const {
  for (const auto& cache : FItems)
    for (const auto& record : cache->Records) record->UpdateDeletedRanges(deletedRanges, names);
}

void TXlsxPivotCacheList::RenameSourceSheet(std::u16string_view oldName, std::u16string_view newName) {
  for (const auto& cache : FItems)
    for (const auto& record : cache->Records)
      if (auto* source = dynamic_cast<TCacheSourceRecord*>(record.get())) source->RenameSheet(oldName, newName);
}

int32_t TXlsxPivotCacheList::IndexOf(const TXlsxPivotCache* cache) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == cache) return static_cast<int32_t>(i);
  return -1;
}

TXlsxPivotTable& TXlsxPivotTableList::Add() {
  FItems.push_back(std::make_unique<TXlsxPivotTable>());
  return *FItems.back();
}

std::vector<std::u16string> TXlsxPivotTableList::MarkUsedCacheIds() {
  std::vector<std::u16string> dropped;
  for (size_t i = FItems.size(); i-- > 0;) {
    TXlsxPivotTable& table = *FItems[i];
    if (!table.Cache) {
      dropped.push_back(table.Name());
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    table.Cache->Used = true;
  }
  return dropped;
}

// ---- workbook operations

namespace XlsxPivots {

std::vector<TMemberUse> Members(const TWorkbook& workbook) {
  std::vector<TMemberUse> uses;
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(s);
    if (sheet.XlsxPivotTables) TMemberGuard::Add(uses, u"pivot tables", s, sheet.XlsxPivotTables->Count());
  }
  if (workbook.Globals->XlsxPivotCaches)
    TMemberGuard::Add(uses, u"pivot caches", -1, workbook.Globals->XlsxPivotCaches->Count());
  return uses;
}

void CleanUp(TWorkbook& workbook) {
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    TSheet& sheet = *workbook.Sheets->Get_Item(s);
    if (!sheet.XlsxPivotTables) continue;
    for (const std::u16string& name : sheet.XlsxPivotTables->MarkUsedCacheIds())
      if (TSarvexTrace::Get_HasListeners())
        TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
            SarvexError::RecoveryPivot, u"The pivot table \"" + name + u"\" on sheet \"" + SheetName(workbook, s) +
                                            u"\" names no pivot cache of the workbook; it is left out."));
    if (sheet.XlsxPivotTables->Count() == 0) sheet.XlsxPivotTables.reset();
  }
}

void CopyTables(const TSheet& source, TSheet& dest, const TSheetInfo* sheetInfo) {
  dest.XlsxPivotTables.reset();
  if (!source.XlsxPivotTables || source.XlsxPivotTables->Count() == 0) return;
  dest.XlsxPivotTables = std::make_unique<TXlsxPivotTableList>();
  source.XlsxPivotTables->CopyTo(*dest.XlsxPivotTables);
  if (!sheetInfo || !sheetInfo->DiffWorkbook() || !sheetInfo->DestGlobals) return;
  auto& caches = sheetInfo->DestGlobals->XlsxPivotCaches;
  if (!caches) caches = std::make_unique<TXlsxPivotCacheList>();
  std::map<const TXlsxPivotCache*, TXlsxPivotCache*> copied;
  for (const auto& table : *dest.XlsxPivotTables) {
    if (!table->Cache) continue;
    TXlsxPivotCache*& copy = copied[table->Cache];
    if (!copy) {
      int64_t id = 0;
      for (const auto& cache : *caches) id = std::max(id, cache->CacheId + 1);
      auto made = table->Cache->Clone();
      made->CacheId = id;
      made->Used = false;
      made->ListedInPivotCaches = true;
      made->ListedInTimelinePivotCaches = false;
      copy = made.get();
      caches->Add(std::move(made));
    }
    table->Cache = copy;
  }
}

TRangeEdit::TRangeEdit(TWorkbook& workbook, int32_t sheet, const TXlsCellRange& block, int32_t rowCount,
                       int32_t colCount)
    : FWorkbook(workbook), FChange{sheet, SheetName(workbook, sheet), sheet}, FBlock(block), FRowOrNewRow(rowCount),
      FColOrNewCol(colCount), FMove(false) {
  if (rowCount == 0 && colCount == 0) return;
  const TSheet& own = *workbook.Sheets->Get_Item(sheet);
  if (own.XlsxPivotTables)
    for (const auto& table : *own.XlsxPivotTables) {
      if (table->IsEmptiedBy(block, rowCount, colCount, FChange)) RefuseEmptied(workbook, nullptr, table.get(), sheet);
      table->CheckInsertRange(block, rowCount, colCount, FChange);
    }
  if (workbook.Globals->XlsxPivotCaches)
    for (const auto& cache : *workbook.Globals->XlsxPivotCaches) {
      if (cache->IsEmptiedBy(block, rowCount, colCount, FChange)) RefuseEmptied(workbook, cache.get(), nullptr, -1);
      cache->CheckInsertRange(block, rowCount, colCount, FChange);
    }
}

TRangeEdit::TRangeEdit(TWorkbook& workbook, int32_t sheet, const TXlsCellRange& block, int32_t newRow,
                       int32_t newCol, bool)
    : FWorkbook(workbook), FChange{sheet, SheetName(workbook, sheet), sheet}, FBlock(block), FRowOrNewRow(newRow),
      FColOrNewCol(newCol), FMove(true) {
  const TSheet& own = *workbook.Sheets->Get_Item(sheet);
  if (own.XlsxPivotTables)
    for (const auto& table : *own.XlsxPivotTables) table->CheckMoveRange(block, newRow, newCol, FChange);
  if (workbook.Globals->XlsxPivotCaches)
    for (const auto& cache : *workbook.Globals->XlsxPivotCaches) cache->CheckMoveRange(block, newRow, newCol, FChange);
}

void TRangeEdit::Commit() {
  if (!FMove && FRowOrNewRow == 0 && FColOrNewCol == 0) return;
  TSheet& own = *FWorkbook.Sheets->Get_Item(FChange.ChangedSheet);
  TXlsxPivotCacheList* caches = FWorkbook.Globals->XlsxPivotCaches.get();
  if (FMove) {
    if (own.XlsxPivotTables) own.XlsxPivotTables->ArrangeMoveRange(FBlock, FRowOrNewRow, FColOrNewCol, FChange);
    if (caches) caches->ArrangeMoveRange(FBlock, FRowOrNewRow, FColOrNewCol, FChange);
    return;
  }
  if (own.XlsxPivotTables) own.XlsxPivotTables->ArrangeInsertRange(FBlock, FRowOrNewRow, FColOrNewCol, FChange);
  if (caches) caches->ArrangeInsertRange(FBlock, FRowOrNewRow, FColOrNewCol, FChange);
}

} // namespace XlsxPivots

} // namespace sarvex
