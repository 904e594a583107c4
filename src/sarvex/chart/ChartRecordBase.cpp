/*
 * Keeps a chart's record tree and the flat cache of its linked-data and series records in step.
 * Lists own their records, and a record passes saving, sizing and copying on to its child list,
 * which calls its own records in turn. Adding and extracting run the OnAdd and OnDelete hooks,
 * through which TChartRecordList updates the cache shared by the whole tree. Range edits then go
 * over the cache and need no walk of the tree. The cache holds plain pointers, so a record has to
 * leave it before it is freed.
 */
#include "sarvex/chart/ChartRecordBase.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartSeriesRecord.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {
// The linked-data and series records the cache indexes.
TChartAIRecord* AsAIRecord(TBaseRecord* record) { return dynamic_cast<TChartAIRecord*>(record); }
TChartSeriesRecord* AsSeriesRecord(TBaseRecord* record) { return dynamic_cast<TChartSeriesRecord*>(record); }
} // namespace

// ---- TChartBaseRecord ----

TChartBaseRecord::~TChartBaseRecord() = default;

std::unique_ptr<TBaseRecord> TChartBaseRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  // No target cache is known here in which copied children could be registered, and a copy without
  // them would lose the block.
  if (Children) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return TxBaseRecord::DoCopyTo(sheetInfo);
}

// Children are not cloned here; CopyTo attaches their copies afterwards.
std::unique_ptr<TBaseRecord> TChartBaseRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TChartBaseRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  return copy;
}

void TChartBaseRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  TxBaseRecord::SaveToStream(dataStream, saveData, row);
  if (Children) Children->SaveToStream(dataStream, saveData, row);
}

namespace {
// A subtree too large for a record size cannot be written: refuse rather than report a wrong size.
int32_t CheckedSize(int64_t total) {
  // With 2,000,000,000 bytes in the record and 200,000,000 in its children, the 64-bit sum
  // 2,200,000,000 is above 2,147,483,647 and raises the error. Adding in 32 bits would have
  // overflowed before this test.
  if (total > std::numeric_limits<int32_t>::max()) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(total);
}
} // namespace

int32_t TChartBaseRecord::TotalSize() const {
  return CheckedSize(int64_t{TxBaseRecord::TotalSize()} + (Children ? Children->Get_TotalSize() : 0));
}

int32_t TChartBaseRecord::TotalSizeNoHeaders() const {
  return CheckedSize(int64_t{TxBaseRecord::TotalSizeNoHeaders()} + (Children ? Children->Get_TotalSizeNoHeaders() : 0));
}

// Calls the base DoCopyTo by its qualified name, because this class's override refuses records
// with children. The copy itself enters the cache only when the caller adds it to a list.
std::unique_ptr<TChartBaseRecord> TChartBaseRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  // The record's own fields and bytes (its continuation pieces included), then its children.
  std::unique_ptr<TBaseRecord> copy = TxBaseRecord::DoCopyTo(sheetInfo);
  std::unique_ptr<TChartBaseRecord> result(static_cast<TChartBaseRecord*>(copy.release()));
  if (Children) {
    // The new list is bound to the target cache before it is filled, so the OnAdd calls made by
    // CopyFrom register the copies there. Deeper levels follow through CloneRecord, which comes
    // back to CopyTo.
    result->Children = Children->CreateNewInstance(cache);
    result->Children->CopyFrom(*Children, sheetInfo);
  }
  return result;
}

void TChartBaseRecord::CreateChildren(std::unique_ptr<TChartRecordList> list) { Children = std::move(list); }

bool TChartBaseRecord::HasChildren() const { return Children != nullptr; }

// A list counts as a level even when empty, and plain records in it add nothing. A record whose
// child has an empty list of its own has depth 2.
int32_t TChartBaseRecord::Depth() const {
  if (!Children) return 0;
  int32_t deepest = 0;
  for (int32_t i = 0; i < Children->Get_Count(); ++i)
    if (const auto* child = dynamic_cast<const TChartBaseRecord*>(Children->Get_Item(i)))
      deepest = std::max(deepest, child->Depth());
  return deepest + 1;
}

// For example, 0x00FF8040 gives red 64, green 128 and blue 255.
TUIColor TChartBaseRecord::ColorFromLong(int64_t value) {
  return TUIColor::FromArgb(static_cast<int32_t>(value & 0xFF), static_cast<int32_t>((value >> 8) & 0xFF),
                            static_cast<int32_t>((value >> 16) & 0xFF));
}

void TChartBaseRecord::AdaptRTF(int32_t firstRunOffset, int32_t runSize, TWorkbookGlobals* sourceGlobals,
                                std::vector<uint8_t>& destData, const std::vector<uint8_t>& sourceData,
                                TWorkbookGlobals* destGlobals) {
  if (!sourceGlobals) return;
  // The same offsets are used in both arrays, so their lengths must agree. A run size of zero or
  // less would keep the loop from moving forward.
  if (destData.size() != sourceData.size() || runSize <= 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // With firstRunOffset 4, runSize 4 and 12 bytes, the font indexes at 6 and 10 are handled and 14
  // ends the loop. A last run cut off before the end of its font index is left as it is. The
  // 64-bit position cannot overflow when runSize is added.
  for (int64_t pos = static_cast<int64_t>(firstRunOffset) + 2; pos + 2 <= static_cast<int64_t>(destData.size());
       pos += runSize)
    TCellList::FixCopyFont(static_cast<int32_t>(pos), sourceGlobals, destGlobals, destData, sourceData);
}

// ---- TChartBaseRecordList ----

TChartBaseRecordList::~TChartBaseRecordList() = default;

int32_t TChartBaseRecordList::Add(std::unique_ptr<TBaseRecord> record) {
  // The pointer is kept for the hook because record is empty after the move. A null record takes
  // up a position, but copying, saving and sizing skip it.
  TBaseRecord* added = record.get();
  FList.push_back(std::move(record));
  OnAdd(added);
  return Get_Count() - 1;
}

void TChartBaseRecordList::Insert(int32_t index, std::unique_ptr<TBaseRecord> record) {
  // An index equal to the count appends. The position matters only to this list: the cache puts
  // the record at its end wherever it is inserted here.
  if (index < 0 || index > Get_Count()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TBaseRecord* added = record.get();
  FList.insert(FList.begin() + index, std::move(record));
  OnAdd(added);
}

std::unique_ptr<TBaseRecord> TChartBaseRecordList::Extract(int32_t index) {
  if (index < 0 || index >= Get_Count()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // The hook runs while the record is still in place and takes its whole subtree out of the cache.
  // The caller then receives the record with its children attached.
  OnDelete(FList[static_cast<size_t>(index)].get());
  std::unique_ptr<TBaseRecord> taken = std::move(FList[static_cast<size_t>(index)]);
  FList.erase(FList.begin() + index);
  return taken;
}

void TChartBaseRecordList::Delete(int32_t index) {
  std::unique_ptr<TBaseRecord> taken = Extract(index);
  TBaseRecord::ReleaseRec(taken);
}

// Each record goes through Delete and so leaves the cache, unlike in FreeAll. Working from the end
// avoids shifting the others.
void TChartBaseRecordList::Clear() {
  while (!FList.empty()) Delete(Get_Count() - 1);
}

void TChartBaseRecordList::FreeAll() {
  while (!FList.empty()) {
    std::unique_ptr<TBaseRecord> taken = std::move(FList.back());
    FList.pop_back();
    TBaseRecord::ReleaseRec(taken);
  }
}

void TChartBaseRecordList::CopyFrom(const TChartBaseRecordList& source, TSheetInfo* sheetInfo) {
  // Appending to the list being iterated could reallocate it and invalidate the loop's iterators.
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  for (const auto& record : source.FList)
    if (record) Add(CloneRecord(*record, sheetInfo));
}

std::unique_ptr<TBaseRecord> TChartBaseRecordList::CloneRecord(const TBaseRecord& record, TSheetInfo* sheetInfo) const {
  return record.DoCopyTo(sheetInfo);
}

void TChartBaseRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  for (const auto& record : FList)
    if (record) record->SaveToStream(dataStream, saveData, row);
}

int64_t TChartBaseRecordList::Get_TotalSize() const {
  int64_t total = 0;
  for (const auto& record : FList)
    if (record) total += record->TotalSize();
  return total;
}

int64_t TChartBaseRecordList::Get_TotalSizeNoHeaders() const {
  int64_t total = 0;
  for (const auto& record : FList)
    if (record) total += record->TotalSizeNoHeaders();
  return total;
}

// ---- caches ----

void TChartAIRecordCache::Remove(TChartAIRecord* record) {
  // A record that is not listed is ignored, so removing it twice does no harm.
  auto found = std::find(FList.begin(), FList.end(), record);
  if (found != FList.end()) FList.erase(found);
}

void TChartSeriesRecordCache::Remove(TChartSeriesRecord* record) {
  auto found = std::find(FList.begin(), FList.end(), record);
  if (found != FList.end()) FList.erase(found);
  // Grouping may have made the record a related series of any series still listed, or of one
  // grouped under those: every series the list reaches forgets it.
  std::vector<TChartSeriesRecord*> pending(FList.begin(), FList.end());
  // Each series is visited once, even if series refer to each other. If the list holds A, A has B
  // as related and B has C, removing C goes from A to B and erases it there. The record is erased
  // from Related before the loop below, so the walk does not continue into it.
  std::unordered_set<const TChartSeriesRecord*> seen(FList.begin(), FList.end());
  while (!pending.empty()) {
    TChartSeriesRecord* series = pending.back();
    pending.pop_back();
    std::erase(series->Related, record);
    for (TChartSeriesRecord* related : series->Related)
      if (related && seen.insert(related).second) pending.push_back(related);
  }
}

void TChartAIRecordCache::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                             TSheetInfo& sheetInfo) {
  for (TChartAIRecord* record : FList) record->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TChartAIRecordCache::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                           TSheetInfo& sheetInfo) {
  for (TChartAIRecord* record : FList) record->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TChartAIRecordCache::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  for (TChartAIRecord* record : FList) record->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
}

void TChartAIRecordCache::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  for (TChartAIRecord* record : FList) record->ArrangeCopySheet(sheetInfo);
}

void TChartAIRecordCache::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (TChartAIRecord* record : FList) record->UpdateDeletedRanges(deletedRanges);
}

bool TChartAIRecordCache::HasExternRefs() const {
  return std::any_of(FList.begin(), FList.end(), [](const TChartAIRecord* r) { return r->HasExternRefs(); });
}

void TChartSeriesRecordCache::GroupPseudoSeries() {
  // Parent numbers are positions in this list. Going from the end, an erase shifts only entries
  // already visited: in A, B, T with parent 0 for T, T moves to A and the positions of A and B
  // stay as they were.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    TChartSeriesRecord* series = FList[static_cast<size_t>(i)];
    const int32_t parent = series->ParentSeries();
    // A series whose parent number is outside the list stays listed as a series of its own.
    if (parent < 0 || parent >= Get_Count()) continue;
    FList[static_cast<size_t>(parent)]->AddRelated(series);
    FList.erase(FList.begin() + i);
  }
}

TChartCache::TChartCache()
    : AIRecords(std::make_unique<TChartAIRecordCache>()), SeriesRecords(std::make_unique<TChartSeriesRecordCache>()) {}

TChartCache::~TChartCache() = default;

// ---- TChartRecordList ----

TChartRecordList::TChartRecordList()
    : Cache(nullptr), OwnsCache(true), FOwnedCache(std::make_unique<TChartCache>()) {
  // Cache is declared before FOwnedCache and is therefore initialised first, so it can be set only
  // here, once the owned cache exists.
  Cache = FOwnedCache.get();
}

TChartRecordList::TChartRecordList(TChartCache* cache) : Cache(cache), OwnsCache(false) {
  // The hooks and the destructor use Cache without testing it.
  if (!Cache) XlsMessages::ThrowException(XlsErr::ErrInternal);
}

TChartRecordList::~TChartRecordList() {
  // Child lists freed below still call Remove on this cache. Once it is empty they find nothing,
  // and no series that is already freed gets visited.
  if (OwnsCache) {
    // The whole chart goes: nothing is left for the cache to index. The records go before it.
    Cache->AIRecords->Clear();
    Cache->SeriesRecords->Clear();
  } else {
    // Records of nested lists leave the cache as those lists are freed.
    for (int32_t i = 0; i < Get_Count(); ++i) {
      TBaseRecord* record = Get_Item(i);
      if (TChartAIRecord* ai = AsAIRecord(record)) Cache->AIRecords->Remove(ai);
      else if (TChartSeriesRecord* series = AsSeriesRecord(record)) Cache->SeriesRecords->Remove(series);
    }
  }
  // Has to run in this body: freeing records destroys their child lists, which still use the
  // cache, and FOwnedCache is destroyed as soon as the body ends.
  FreeAll();
}

std::unique_ptr<TChartRecordList> TChartRecordList::CreateNewInstance(TChartCache* cache) const {
  return std::make_unique<TChartRecordList>(cache);
}

// CopyFrom runs on the receiving list, so Cache here is the target chart's. Plain records have no
// children to register and take the base path.
std::unique_ptr<TBaseRecord> TChartRecordList::CloneRecord(const TBaseRecord& record, TSheetInfo* sheetInfo) const {
  if (const auto* chartRecord = dynamic_cast<const TChartBaseRecord*>(&record))
    return chartRecord->CopyTo(Cache, sheetInfo);
  return TChartBaseRecordList::CloneRecord(record, sheetInfo);
}

// Only the record itself is registered, since its children were registered when they were added to
// their own list.
void TChartRecordList::OnAdd(TBaseRecord* record) {
  TChartBaseRecordList::OnAdd(record);
  if (TChartAIRecord* ai = AsAIRecord(record)) Cache->AIRecords->Add(ai);
  else if (TChartSeriesRecord* series = AsSeriesRecord(record)) Cache->SeriesRecords->Add(series);
}

void TChartRecordList::OnDelete(TBaseRecord* record) {
  TChartBaseRecordList::OnDelete(record);
  if (TChartAIRecord* ai = AsAIRecord(record)) {
    Cache->AIRecords->Remove(ai);
    return;
  }
  if (TChartSeriesRecord* series = AsSeriesRecord(record)) Cache->SeriesRecords->Remove(series);
  // The subtree leaves together with its top record. When the child lists are freed later, they
  // call Remove again and find nothing.
  if (const auto* chartRecord = dynamic_cast<const TChartBaseRecord*>(record); chartRecord && chartRecord->Children)
    for (int32_t i = 0; i < chartRecord->Children->Get_Count(); ++i) OnDelete(chartRecord->Children->Get_Item(i));
}

// ---- CRTMLFRT ----

int32_t TCrtMlFrtRecord::CalcMarkerType(int32_t defaultType) const {
  // The size is tested first, so the word reads after it stay inside the body. A record of another
  // shape leaves the caller's default in force.
  if (Data.size() != 30 || GetWord(18) != 0x0013 || GetWord(22) != 0x0022) return defaultType;
  const int32_t value = GetWord(24);
  // Extension values 0x23..0x2C in the order of the marker types they stand for.
  static constexpr int32_t Markers[] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9};
  // Keeps the index within the ten entries: 0x23 reads entry 0 and 0x2C entry 9. The order is not
  // plain counting, as 0x24 gives 2 and 0x25 gives 1.
  if (value < 0x23 || value > 0x2C) return defaultType;
  return Markers[value - 0x23];
}

} // namespace sarvex
