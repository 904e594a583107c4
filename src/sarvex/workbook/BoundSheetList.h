#pragma once
// The sheet directory of the workbook globals: one BOUNDSHEET record per sheet in sheet order,
// the case-insensitive index of their names, and the tab ids of the TABID record.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/records/BoundSheetRecord.h"

namespace sarvex {

class IDataStream;
struct TSaveData;

class TBoundSheetList : public TSarvexObject {
public:
  static constexpr int32_t TabIdRecordId = 0x013D;
  // One record's worth of 16-bit tab ids.
  static constexpr int32_t MaxTabIds = 4112;

  // A sheet as read from a file, appended; a name already present raises XlsErr 35.
  void AddFromFile(std::unique_ptr<TBoundSheetRecord> record);
  // A new sheet at position with the option word and the first free name "prefix<n>".
  void InsertSheet(int32_t position, int32_t optionFlags, std::u16string_view prefix);
  // Removes the sheet at position, its name and its tab id; nothing changes when it is refused.
  void DeleteSheet(int32_t position);

  // The tab ids of a TABID record body: reading stops at the first 0, which clears them.
  void AddTabIdFromFile(std::span<const uint8_t> body);
  void AddTabIdFromFile(uint32_t tabId);
  // Drops the tab ids when they do not match the sheets one to one.
  void CheckTabId();
  int64_t GetTabId(int32_t position);

  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t position) const;
  int32_t TotalSize() const;
  int32_t TotalRangeSize(int32_t position) const;
  void SaveTabIds(IDataStream& dataStream);
  int32_t TabIdsTotalSize();

  int32_t Count() const { return BoundSheets.Count(); }

  TSheetNameList SheetNames;
  TBoundSheetRecordList BoundSheets;
  std::vector<uint32_t> TabIds;
  uint32_t MaxTabId = 0;

private:
  // XlsErr 34 unless position names a sheet.
  void CheckPosition(int32_t position) const;
  bool TabIdsWritable() const;
};

} // namespace sarvex
