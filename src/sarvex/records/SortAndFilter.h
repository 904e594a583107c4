#pragma once
// A sheet's sort settings and auto-filter as its SORT, SORTDATA, FILTERMODE, DROPDOWNOBJIDS,
// AUTOFILTERINFO, AUTOFILTER and AUTOFILTER12 records carry them, and the auto-filter of an
// XLSX table.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/MiscRecordList.h"

namespace sarvex {

// One condition of an AUTOFILTER record (a DOPER and, for text, its string).
struct TAutoFilterCondition {
  // The value's kind as the record stores it.
  enum : int32_t { Empty = 0, Rk = 2, Number = 4, String = 6, BoolErr = 8, Blanks = 12, NonBlanks = 14 };
  int32_t Type = Empty;
  // 1 <, 2 =, 3 <=, 4 >, 5 <>, 6 >=.
  int32_t Operator = 0;
  double Value = 0;
  std::u16string Text;
  bool operator==(const TAutoFilterCondition&) const = default;
};

// The criteria of one filtered column, in the form both file formats can hold: two conditions
// joined by and/or, or a top/bottom n (items or percent). An AUTOFILTER record holds exactly this;
// an XLSX filterColumn holds it as customFilters, top10, or filters with blanks and values, two in all.
struct TAutoFilterCriteria {
  static constexpr int32_t RecordId = 0x009E;
  static constexpr int32_t MaxTopCount = 500;
  static constexpr size_t MaxTextLength = 255;
  // Relative to the filter's first column.
  int32_t Column = 0;
  bool Or = false;
  bool TopN = false;
  bool Top = true;
  bool Percent = false;
  int32_t TopCount = 0;
  TAutoFilterCondition Conditions[2];
  bool operator==(const TAutoFilterCriteria&) const = default;

  // False for a body that is too short or holds a condition XLSX has no form for (a boolean or
  // error value).
  static bool FromRecord(std::span<const uint8_t> body, TAutoFilterCriteria& criteria);
  std::vector<uint8_t> ToBody() const;
  // False for a filterColumn element holding anything else than the forms above.
  static bool FromXml(std::u16string_view filterColumn, TAutoFilterCriteria& criteria);
  // The filterColumn element, in the main namespace as the default one.
  std::u16string ToXml() const;
  // The colId of a kept filterColumn element; -1 for another element.
  static int32_t ColumnOfXml(std::u16string_view xml);
  // The element with its colId replaced.
  static std::u16string WithColumn(std::u16string_view xml, int32_t column);
};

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

  // The kept XLSX children that an AUTOFILTER record cannot hold (their relative columns, -1 for
  // a child that is no filterColumn), and the records XLSX has no form for: what a save in the
  // other format leaves out.
  std::vector<int32_t> XmlCriteriaNotInXls() const;
  int32_t RecordCriteriaNotInXlsx() const;
  // The criteria for an XLSX save: the records' as filterColumn elements with their column,
  // in column order with the kept filterColumn elements.
  std::vector<std::pair<int32_t, std::u16string>> FilterColumnsXml() const;
  // Criteria follow their columns: column maps a relative column to its new place, -1 when it
  // is gone (its criteria go too).
  void ArrangeColumns(const std::function<int32_t(int32_t)>& column);
  // Drops every criterion, kept XML included.
  void ClearCriteria();

  // Drop-downs of the AUTOFILTERINFO record; -1 when there was none.
  int32_t FilterCount = -1;
  TMiscRecordList Records;
  TMiscRecordList SortDataList;
  // The children of the XLSX autoFilter element as read; none when there are none.
  std::unique_ptr<TFutureStorage> FutureStorage;

private:
  std::vector<std::vector<uint8_t>> XmlCriteriaBodies() const;
  // The records' criteria as filterColumn elements (AUTOFILTER records, and the dynamic filters of
  // AUTOFILTER12 records, which replace the AUTOFILTER record of their column), and the number of
  // records with criteria of another kind.
  std::vector<std::pair<int32_t, std::u16string>> RecordColumnsXml(int32_t& notInXlsx) const;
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
