#pragma once
// xls-dump's pivot lines, per pivot table of each sheet read from an XLSX package (sheets in
// order, tables in the sheet's order):
//   {"kind":"pivot","sheet":i,"name":...,"cacheId":N,"location":"A3:D7","source":"Sheet!A1:C4"}
// (location null without one; source the cache's worksheet source: "Sheet!A1:C4" for cells,
// the defined name for a named source, null for any other source).
#include <cstdint>
#include <string>

#include "JsonLine.h"
#include "TableDump.h"
#include "runtime/Unicode.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/XlsxPivot.h"

namespace morvaine::test {

inline std::string PivotSourceText(const sarvex::TXlsxPivotCache* cache) {
  const sarvex::TCacheSourceRecord* source = cache ? cache->CacheSource() : nullptr;
  if (!source || !source->WorksheetSource) return "null";
  const sarvex::TWorksheetSource& ws = *source->WorksheetSource;
  if (!ws.Name.empty()) return JsonString(ws.Name);
  if (ws.Range.IsNull()) return "null";
  std::string text = MergedCellName(ws.Range.Top, ws.Range.Left) + ":" + MergedCellName(ws.Range.Bottom, ws.Range.Right);
  if (!ws.Sheet.empty()) text = morvaine::runtime::Utf16ToUtf8(ws.Sheet) + "!" + text;
  return JsonString(morvaine::runtime::Utf8ToUtf16(text));
}

inline void DumpPivots(const sarvex::TWorkbook& workbook, std::string& out) {
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet || !sheet->XlsxPivotTables) continue;
    for (const auto& table : *sheet->XlsxPivotTables) {
      const sarvex::TXlsxPivotLocationRecord* location = table->Location();
      out += "{\"kind\":\"pivot\",\"sheet\":" + std::to_string(i) + ",\"name\":" + JsonString(table->Name()) +
             ",\"cacheId\":" + std::to_string(table->Get_CacheId()) +
             ",\"location\":" + TableRangeText(location ? location->Ref : sarvex::TXlsCellRange::Null()) +
             ",\"source\":" + PivotSourceText(table->Cache) + "}\n";
    }
  }
}

} // namespace morvaine::test
