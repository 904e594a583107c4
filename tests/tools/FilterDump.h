/*
 * Prints two kinds of lines in two passes over the sheets, protected ranges first and auto-filters
 * second, so the lines of one sheet need not be adjacent. Both passes turn cell ranges into text
 * with A1Range and append to the caller's string. Sheet numbers are 0-based, and a sheet lacking
 * the data is skipped without a line.
 */
#pragma once
// xls-dump lines of the protected ranges and the auto-filter of each sheet:
//   {"kind":"protectedrange","sheet":i,"name":...,"ranges":"N1:N5 P2","password":"CC1A"}
// per protected range in list order (password: the legacy hash as hexadecimal text, "" without),
// then {"kind":"autofilter","sheet":i,"range":"A1:D40"} per sheet with an auto-filter (range ""
// when its name is missing).
#include <string>

#include "JsonLine.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

inline std::u16string A1Range(const sarvex::TXlsCellRange& r) {
  const auto cell = [](int32_t row, int32_t col) {
    std::u16string letters;
    // Column letters have no zero digit, hence the minus one in each step. Column 27 starts with c
    // = 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 puts A in front, so AB.
    for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
    const std::string digits = std::to_string(row + 1);
    return letters + std::u16string(digits.begin(), digits.end());
  };
  std::u16string text = cell(r.Top, r.Left);
  // A one-cell range stays without a colon.
  if (r.Top != r.Bottom || r.Left != r.Right) text += u":" + cell(r.Bottom, r.Right);
  return text;
}

inline void DumpProtectedRangesAndAutoFilters(const sarvex::TWorkbook& workbook, std::string& out) {
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet || !sheet->Protection) continue;
    const sarvex::TProtectedRangeList& list = *sheet->Protection->ProtectedRanges;
    for (int32_t k = 0; k < list.Get_Count(); ++k) {
      const sarvex::TProtectedRange range = list.Get_Item(k);
      std::u16string ranges;
      for (const sarvex::TXlsCellRange& a : range.Get_Ranges()) ranges += (ranges.empty() ? u"" : u" ") + A1Range(a);
      out += "{\"kind\":\"protectedrange\",\"sheet\":" + std::to_string(i) + ",\"name\":" + JsonString(range.Name) +
             ",\"ranges\":" + JsonString(ranges) + ",\"password\":" + JsonString(range.Get_PasswordHash()) + "}\n";
    }
  }
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet || !sheet->SortAndFilter || !sheet->HasAutoFilter()) continue;
    const sarvex::TXlsCellRange range = sheet->GetAutoFilterRange(i);
    // A null range still gets its line, with empty text, so the filter's presence stays visible.
    out += "{\"kind\":\"autofilter\",\"sheet\":" + std::to_string(i) + ",\"range\":" +
           JsonString(range.IsNull() ? std::u16string() : A1Range(range)) + "}\n";
  }
}

} // namespace morvaine::test
