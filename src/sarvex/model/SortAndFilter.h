#pragma once
// A sheet's sort settings and auto-filter as its SORT, SORTDATA, FILTERMODE, DROPDOWNOBJIDS,
// AUTOFILTERINFO, AUTOFILTER and AUTOFILTER12 records carry them, and the auto-filter of an
// XLSX table.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/model/MiscRecordList.h"

namespace sarvex {

class TAutoFilter : public TSarvexObject {
public:
  std::unique_ptr<TAutoFilter> Clone(TSheetInfo* sheetInfo) const;
  // AUTOFILTERINFO when there are drop-downs, the AUTOFILTER and AUTOFILTER12 records, then the
  // SORTDATA records of auto-filter sorts.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSize() const;

  // Drop-downs of the AUTOFILTERINFO record; -1 when there was none.
  int32_t FilterCount = -1;
  TMiscRecordList Records;
  TMiscRecordList SortDataList;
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

  TXlsCellRange Range = TXlsCellRange::Null();
  std::vector<TXlsxFilterColumn> FilterColumns;
  std::unique_ptr<TXlsxSortState> SortState;
};

} // namespace sarvex
