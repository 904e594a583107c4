/*
 * Keeps the sheet records, the name index and the tab ids in step by position while sheets are
 * loaded, inserted and deleted, and writes them out. Tab ids are optional: whenever their number
 * differs from the number of sheets the whole set is dropped, and positions stand in for them.
 * Saving and sizing apply the same test, so a size asked for beforehand matches what is written.
 */
#include "sarvex/workbook/BoundSheetList.h"

#include "sarvex/records/DataStream.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
constexpr XlsErr ErrInvalidSheetNo{34};
}

void TBoundSheetList::CheckPosition(int32_t position) const {
  if (position < 0 || position >= Count())
    XlsMessages::ThrowException(ErrInvalidSheetNo, {position, 0, Count() - 1});
}

void TBoundSheetList::AddFromFile(std::unique_ptr<TBoundSheetRecord> record) {
  const int32_t position = Count();
  // The name is indexed first, so a name that raises leaves no record behind.
  SheetNames.Add(BoundSheets, position, record->Get_SheetName(), position);
  BoundSheets.Add(std::move(record));
}

void TBoundSheetList::InsertSheet(int32_t position, int32_t optionFlags, std::u16string_view prefix) {
  // Inserting past the end would leave names and records out of step.
  if (position < 0 || position > Count()) XlsMessages::ThrowException(ErrInvalidSheetNo, {position, 0, Count()});
  CheckTabId();
  if (!TabIds.empty()) {
    // The new id is one above the highest seen, not the position: inserting at 1 into ids 1, 3, 2
    // gives 1, 4, 3, 2. Deleting does not lower MaxTabId, so the id of a deleted highest sheet is
    // not handed out again.
    ++MaxTabId;
    TabIds.insert(TabIds.begin() + position, MaxTabId);
    // Ids are written as 16-bit words in a single record; once they outgrow either limit the whole
    // set goes, since a partial one would no longer match the sheets.
    if (TabIds.size() > static_cast<size_t>(MaxTabIds) || MaxTabId > 0xFFFE) {
      TabIds.clear();
      MaxTabId = 0;
    }
  }
  const std::u16string name = SheetNames.AddUniqueName(BoundSheets, position, prefix, position);
  BoundSheets.Insert(position, std::make_unique<TBoundSheetRecord>(optionFlags, name, int64_t{0}));
}

void TBoundSheetList::DeleteSheet(int32_t position) {
  CheckPosition(position);
  CheckTabId();
  if (!TabIds.empty()) TabIds.erase(TabIds.begin() + position);
  // The name is looked up through the record, so the record has to be deleted last.
  SheetNames.DeleteSheet(BoundSheets.GetSheetName(position), BoundSheets, position);
  BoundSheets.Delete(position);
}

void TBoundSheetList::AddTabIdFromFile(std::span<const uint8_t> body) {
  MaxTabId = 0;
  // Little-endian pairs: the bytes 01 00 03 00 give ids 1 and 3 and a MaxTabId of 3. An odd byte
  // at the end is ignored.
  for (size_t i = 0; i + 1 < body.size(); i += 2) {
    const uint32_t id = body[i] | (body[i + 1] << 8);
    if (id == 0) {
      TabIds.clear();
      MaxTabId = 0;
      return;
    }
    AddTabIdFromFile(id);
  }
}

void TBoundSheetList::AddTabIdFromFile(uint32_t tabId) {
  TabIds.push_back(tabId);
  if (tabId > MaxTabId) MaxTabId = tabId;
}

void TBoundSheetList::CheckTabId() {
  if (TabIds.size() != static_cast<size_t>(Count())) TabIds.clear();
}

int64_t TBoundSheetList::GetTabId(int32_t position) {
  CheckTabId();
  if (position >= 0 && static_cast<size_t>(position) < TabIds.size()) return TabIds[static_cast<size_t>(position)];
  // Without a stored id the sheet counts as numbered in order, so position 2 yields 3.
  return static_cast<int64_t>(position) + 1;
}

void TBoundSheetList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // The offset is the first field after the record header.
    if (saveData.CollectSheetOffsets) saveData.SheetOffsetPositions.push_back(dataStream.Position() + 4);
    BoundSheets[i]->SaveToStream(dataStream, saveData, 0);
  }
}

// Unlike SaveToStream, this notes no offset position, even when saveData collects them.
void TBoundSheetList::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t position) const {
  CheckPosition(position);
  BoundSheets[position]->SaveToStream(dataStream, saveData, 0);
}

int32_t TBoundSheetList::TotalSize() const {
  int32_t size = 0;
  for (int32_t i = 0; i < Count(); ++i) size += BoundSheets[i]->TotalSize();
  return size;
}

int32_t TBoundSheetList::TotalRangeSize(int32_t position) const {
  CheckPosition(position);
  return BoundSheets[position]->TotalSize();
}

bool TBoundSheetList::TabIdsWritable() const {
  return !TabIds.empty() && TabIds.size() == static_cast<size_t>(Count()) && TabIds.size() <= static_cast<size_t>(MaxTabIds);
}

void TBoundSheetList::SaveTabIds(IDataStream& dataStream) {
  CheckTabId();
  if (!TabIdsWritable()) return;
  // At most 4112 ids pass the test above, so the length stays within 8224 and fits its 16-bit
  // field.
  dataStream.WriteHeader(TabIdRecordId, static_cast<uint16_t>(TabIds.size() * 2));
  for (uint32_t id : TabIds) dataStream.Write16(static_cast<uint16_t>(id));
}

int32_t TBoundSheetList::TabIdsTotalSize() {
  CheckTabId();
  // Header of 4 bytes plus 2 per id, so three ids take 10; 0 when SaveTabIds would write nothing.
  return TabIdsWritable() ? 4 + 2 * static_cast<int32_t>(TabIds.size()) : 0;
}

} // namespace sarvex
