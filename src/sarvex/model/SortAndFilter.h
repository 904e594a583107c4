#pragma once
// A sheet's sort settings and auto-filter as its SORT, SORTDATA, FILTERMODE, DROPDOWNOBJIDS,
// AUTOFILTERINFO, AUTOFILTER and AUTOFILTER12 records carry them, and the auto-filter of an
// XLSX table.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/model/FutureStorage.h"
#include "sarvex/model/MiscRecordList.h"

namespace sarvex {

class TAutoFilter : public TSarvexObject {
public:
  std::unique_ptr<TAutoFilter> Clone(TSheetInfo* sheetInfo) const;
  // AUTOFILTERINFO when there are drop-downs, the AUTOFILTER and AUTOFILTER12 records, then the
  // SORTDATA records of auto-filter sorts.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSize() const;

  // Keeps a child of the XLSX sheet's autoFilter element for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> content) {
    TFutureStorage::Add(FutureStorage, std::move(content));
  }

  // Drop-downs of the AUTOFILTERINFO record; -1 when there was none.
  int32_t FilterCount = -1;
  TMiscRecordList Records;
  TMiscRecordList SortDataList;
  // The children of the XLSX autoFilter element as read; none when there are none.
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TSortAndFilter : public TSarvexObject {
public:
  TSortAndFilter() : AutoFilter(std::make_unique<TAutoFilter>()) {}

  std::unique_ptr<TSortAndFilter> Clone(TSheetInfo* sheetInfo) const;
  // A macro sheet keeps FILTERMODE but does not write it.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, bool isMacroSheet) const;
  int64_t TotalSize(bool isMacroSheet) const;
  void EnsureRequiredRecords() {}

  std::unique_ptr<TBaseRecord> Sort;
  std::unique_ptr<TBaseRecord> SortData;
  bool FilterMode = false;
  std::unique_ptr<TBaseRecord> DropDownObjIds;
  std::unique_ptr<TAutoFilter> AutoFilter;
};

// The content of filter columns and sort states of table auto-filters is not kept.
struct TXlsxFilterColumn {};
struct TXlsxSortState {};

class TXlsxAutoFilter : public TSarvexObject {
public:
  // A copy moved by the offsets; a null range stays null.
  std::unique_ptr<TXlsxAutoFilter> Clone(int32_t rowOffset, int32_t colOffset) const;
  // Keeps a child of the table's autoFilter element for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> content) {
    TFutureStorage::Add(FutureStorage, std::move(content));
  }

  TXlsCellRange Range = TXlsCellRange::Null();
  std::vector<TXlsxFilterColumn> FilterColumns;
  std::unique_ptr<TXlsxSortState> SortState;
  // Other children of the table's autoFilter element as read; none when there are none.
  std::unique_ptr<TFutureStorage> FutureStorage;
};

} // namespace sarvex
