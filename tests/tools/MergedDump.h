#pragma once
// xls-dump's merged-area lines: {"kind":"merged","sheet":i,"range":"F1:G2"} per merged area of
// each sheet, sheets in order and areas in the sheet's list order.
#include <cstdint>
#include <string>

#include "runtime/Unicode.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

inline std::string MergedCellName(int32_t row, int32_t col) {
  return morvaine::runtime::Utf16ToUtf8(sarvex::TCellAddress::EncodeColumn(col + 1)) + std::to_string(row + 1);
}

inline void DumpMerged(const sarvex::TWorkbook& workbook, std::string& out) {
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet) continue;
    for (const sarvex::TXlsCellRange& a : sheet->MergedAreas()) {
      std::string range = MergedCellName(a.Top, a.Left);
      if (a.Top != a.Bottom || a.Left != a.Right) range += ":" + MergedCellName(a.Bottom, a.Right);
      out += "{\"kind\":\"merged\",\"sheet\":" + std::to_string(i) + ",\"range\":\"" + range + "\"}\n";
    }
  }
}

} // namespace morvaine::test
