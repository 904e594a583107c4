#pragma once
// xls-dump's table lines, per table of each sheet (sheets in order, tables in the sheet's order):
//   {"kind":"table","sheet":i,"name":...,"displayName":...,"ref":"B3:E11","style":"TableStyleMedium9",
//    "header":1,"totals":0,"columns":["Region","Amount"],"functions":["none","sum"],
//    "autoFilter":"B3:E11","filterColumns":0}
// (style null without style information, header and totals the row counts the table stores,
// functions the columns' totals-row functions as the file names them, autoFilter null when the
// table has none, filterColumns the filter columns kept with its auto-filter).
#include <cstdint>
#include <string>

#include "JsonLine.h"
#include "MergedDump.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/XlsxTable.h"

namespace morvaine::test {

inline std::string TableRangeText(const sarvex::TXlsCellRange& r) {
  if (r.IsNull()) return "null";
  return "\"" + MergedCellName(r.Top, r.Left) + ":" + MergedCellName(r.Bottom, r.Right) + "\"";
}

inline void DumpTables(const sarvex::TWorkbook& workbook, std::string& out) {
  static constexpr const char* functions[] = {"none",  "sum",       "min",    "max", "average",
                                              "count", "countNums", "stdDev", "var", "custom"};
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet || !sheet->Tables) continue;
    for (int32_t t = 0; t < sheet->Tables->Count(); ++t) {
      const sarvex::TXlsxTable& table = sheet->Tables->Item(t);
      std::string names, totals;
      for (int32_t c = 0; c < table.Columns.Count(); ++c) {
        const sarvex::TXlsxTableColumn& column = table.Columns.Item(c);
        names += (c ? "," : "") + JsonString(column.Name);
        const auto f = static_cast<size_t>(column.TotalsRowFunction);
        totals += std::string(c ? "," : "") + "\"" + (f < std::size(functions) ? functions[f] : "none") + "\"";
      }
      int32_t filterColumns = 0;
      const sarvex::TFutureStorage* kept = table.AutoFilter ? table.AutoFilter->FutureStorage.get() : nullptr;
      for (int32_t k = 0; kept && k < kept->Count(); ++k)
        if (sarvex::KeptElementName(kept->Item(k).Xml()) == u"filterColumn") ++filterColumns;
      out += "{\"kind\":\"table\",\"sheet\":" + std::to_string(i) + ",\"name\":" + JsonString(table.Name) +
             ",\"displayName\":" + JsonString(table.DisplayName) + ",\"ref\":" + TableRangeText(table.GetRange()) +
             ",\"style\":" + (table.StyleInfo ? JsonString(table.StyleInfo->Name) : std::string("null")) +
             ",\"header\":" + std::to_string(table.HeaderRowCount) + ",\"totals\":" +
             std::to_string(table.TotalsRowCount) + ",\"columns\":[" + names + "],\"functions\":[" + totals +
             "],\"autoFilter\":" + TableRangeText(table.AutoFilter ? table.AutoFilter->Range : sarvex::TXlsCellRange::Null()) +
             ",\"filterColumns\":" + std::to_string(filterColumns) + "}\n";
    }
  }
}

} // namespace morvaine::test
