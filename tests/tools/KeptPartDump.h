#pragma once
// xls-dump's kept-part lines: {"kind":"keptpart","sheet":-1|i,"type":T,"size":N} per part an XLSX
// workbook keeps as read, N the bytes of the part (the UTF-8 bytes of a part kept as XML text, the
// bytes of the part an OLE object or ActiveX control relates to). The workbook's first (-1): the
// connections, the slicer caches (2010 list, then 2013 list) and the timeline caches; then per
// sheet the query tables (the sheet's, then those of its tables in table order), the slicers
// (2010 list, then table slicers), the timelines, the OLE objects and the ActiveX controls (by
// shape id).
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Unicode.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/OpenXmlManager.h"

namespace morvaine::test {

inline void KeptPartLine(int32_t sheet, std::string_view type, size_t size, std::string& out) {
  out += "{\"kind\":\"keptpart\",\"sheet\":" + std::to_string(sheet) + ",\"type\":\"" + std::string(type) +
         "\",\"size\":" + std::to_string(size) + "}\n";
}

inline void KeptTextLine(int32_t sheet, std::string_view type, std::u16string_view xml, std::string& out) {
  KeptPartLine(sheet, type, morvaine::runtime::Utf16ToUtf8(xml).size(), out);
}

inline void DumpKeptParts(const sarvex::TWorkbook& workbook, std::string& out) {
  const sarvex::TWorkbookGlobals& g = *workbook.Globals;
  if (!g.XlsxConnections.empty()) KeptTextLine(-1, "connections", g.XlsxConnections, out);
  for (const auto& xml : g.SlicerCaches) KeptTextLine(-1, "slicerCache", xml, out);
  for (const auto& xml : g.SlicerCacheExtensions) KeptTextLine(-1, "slicerCache", xml, out);
  for (const auto& xml : g.TimelineCaches) KeptTextLine(-1, "timelineCache", xml, out);
  for (int32_t i = 0; i < workbook.Sheets->Get_Count(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet) continue;
    const sarvex::TXlsxKeptSheetParts* parts = sheet->XlsxParts.get();
    if (parts)
      for (int32_t k = 0; k < parts->QueryTables.Get_Count(); ++k)
        KeptTextLine(i, "queryTable", parts->QueryTables.Get_Item(k).Xml, out);
    for (int32_t k = 0; k < sheet->TableCount(); ++k)
      if (const auto& query = sheet->Tables->Item(k).QueryTable) KeptTextLine(i, "queryTable", query->Xml, out);
    if (!parts) continue;
    for (const auto& xml : parts->Slicers) KeptTextLine(i, "slicer", xml, out);
    for (const auto& xml : parts->TableSlicers) KeptTextLine(i, "slicer", xml, out);
    for (int32_t k = 0; k < parts->Timelines.Get_Count(); ++k)
      KeptTextLine(i, "timeline", parts->Timelines.Get_Item(k).Xml, out);
    for (const bool controls : {false, true})
      for (const auto& entry : parts->Controls) {
        if (entry.second->IsControl != controls) continue;
        const auto* tree = static_cast<const sarvex::TPartsAndRelationships*>(entry.second->KeptParts.get());
        KeptPartLine(i, controls ? "activeX" : "oleObject", tree && tree->Data ? tree->Data->size() : 0, out);
      }
  }
}

} // namespace morvaine::test
