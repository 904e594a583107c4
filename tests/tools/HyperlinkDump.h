/*
 * Prints one line per hyperlink by walking the sheets and, in each, the hyperlink list.
 * DumpHyperlinks reads the range from the record and the texts from the value that GetProperties
 * returns; HyperlinkRangeText formats the range, building each corner with HyperlinkCellText.
 * Sheets without a hyperlink list give no output.
 */
#pragma once
// The hyperlink lines of xls-dump: per sheet, per hyperlink in list order,
//   {"kind":"hyperlink","sheet":i,"range":"K5:L6","type":"url"|"file"|"unc"|"workbook",
//    "target":s,"location":s,"description":s,"tooltip":s}
// (a one-cell range as "K5").
#include <cstdint>
#include <string>

#include "JsonLine.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

inline const char* HyperlinkTypeName(sarvex::THyperLinkType type) {
  switch (type) {
  case sarvex::THyperLinkType::URL: return "url";
  case sarvex::THyperLinkType::LocalFile: return "file";
  case sarvex::THyperLinkType::UNC: return "unc";
  // Any type other than the three above is printed as workbook, including a value added to the
  // enum later.
  default: return "workbook";
  }
}

inline std::u16string HyperlinkCellText(int32_t row, int32_t col) {
  // EncodeColumn counts columns from 1, the range from 0: row 4, column 10 becomes K5.
  std::u16string text = sarvex::TCellAddress::EncodeColumn(col + 1);
  for (const char c : std::to_string(row + 1)) text += static_cast<char16_t>(c);
  return text;
}

inline std::u16string HyperlinkRangeText(const sarvex::TXlsCellRange& r) {
  std::u16string text = HyperlinkCellText(r.Top, r.Left);
  // The second corner is added when either coordinate differs, so K5:K6 and K5:L5 both keep it.
  if (r.Top != r.Bottom || r.Left != r.Right) text += u":" + HyperlinkCellText(r.Bottom, r.Right);
  return text;
}

inline void DumpHyperlinks(const sarvex::TWorkbook& workbook, std::string& out) {
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const sarvex::TSheet* sheet = workbook.Sheets->Get_Item(i);
    if (!sheet || !sheet->Hyperlinks) continue;
    for (int32_t k = 0; k < sheet->Hyperlinks->Get_Count(); ++k) {
      const sarvex::THLinkRecord& link = *sheet->Hyperlinks->Get_Item(k);
      const sarvex::THyperLink value = link.GetProperties();
      out += "{\"kind\":\"hyperlink\",\"sheet\":" + std::to_string(i) + ",\"range\":" +
             JsonString(HyperlinkRangeText(link.GetCellRange())) + ",\"type\":\"" + HyperlinkTypeName(value.LinkType) +
             "\",\"target\":" + JsonString(value.Text) + ",\"location\":" + JsonString(value.TextMark) +
             ",\"description\":" + JsonString(value.Description) + ",\"tooltip\":" + JsonString(value.Hint) + "}\n";
    }
  }
}

} // namespace morvaine::test
