#pragma once
// Tables (lists) an XLS sheet keeps as its table-feature records, described as the package's
// tables: range, name, id, header and totals rows, auto-filter, columns and style.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

class TMiscRecordList;

struct TFeatureTables {
  // One per table record, in record order; not registered in any workbook.
  std::vector<std::unique_ptr<TXlsxTable>> Tables;
  // Table records too short or too broken to name a range: no table can be made of them.
  int32_t Unreadable = 0;
  // Formats of table areas the records give as differential formats, which are not converted.
  int32_t AreaFormats = 0;
  // Filter criteria and sort settings of the tables (AUTOFILTER12 and SORTDATA records and the
  // criteria of fields), which are not converted.
  int32_t FilterCriteria = 0;
  int32_t SortSettings = 0;
};

// Reads the FEAT11 and FEAT12 records of the list with the LIST12 records that name their styles
// and display names. Column names are the field names of the records, or "Column" and the
// position when a field cannot be read.
TFeatureTables TablesFromFeatureRecords(const TMiscRecordList& records);

} // namespace sarvex
