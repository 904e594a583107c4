#pragma once
// xls-dump --cf-cells: per stored cell inside a conditional format of a sheet,
//   {"kind":"cfcell","sheet":i,"row":r,"col":c,"fill":F,"fontColor":F,"bold":b,"italic":b,
//    "dataBar":[left,right],"icon":"SET N"}
// with what ConditionallyModifyFormat changes on the cell's own format (0-based row and column;
// colours as RRGGBB; each part null when unchanged; the data bar's left and right edges as
// fractions of the cell, null without a bar; the icon as the set's XLSX name and the icon's
// position in it, null without an icon). Sheets whose formats the library keeps unread print none.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "CondFmtDump.h"
#include "JsonLine.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

// The set's XLSX name, as the cfrule lines give it.
inline const char* IconSetName(sarvex::TCondFmtIconSet set) {
  const auto i = static_cast<size_t>(set);
  return i < std::size(cfdump::IconSetWords) ? cfdump::IconSetWords[i] : "unknown";
}

// A fraction of the cell with at least one decimal, as 0.0 or 0.85.
inline std::string CellFraction(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", std::fabs(v) < 5e-7 ? 0.0 : v);
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

inline std::string RgbOrNull(sarvex::TXlsFile& xls, const sarvex::TExcelColor& shown, const sarvex::TExcelColor& own) {
  const sarvex::TUIColor c = shown.ToColor(&xls), o = own.ToColor(&xls);
  if (c.ToArgb() == o.ToArgb() && c.IsEmpty() == o.IsEmpty()) return "null";
  char buf[16];
  std::snprintf(buf, sizeof buf, "\"%02X%02X%02X\"", c.R(), c.G(), c.B());
  return buf;
}

inline std::string FlagOrNull(bool shown, bool own) {
  if (shown == own) return "null";
  return shown ? "true" : "false";
}

inline bool IsBold(const sarvex::TVevFont& f) {
  return (f.Style & sarvex::TVevFontStyles::Bold) != sarvex::TVevFontStyles{};
}
inline bool IsItalic(const sarvex::TVevFont& f) {
  return (f.Style & sarvex::TVevFontStyles::Italic) != sarvex::TVevFontStyles{};
}

inline bool InsideAFormat(const sarvex::TConditionalFormatDXFList& list, int32_t row, int32_t col) {
  for (const auto& format : list.Formats)
    for (int32_t i = 0; format && format->Ranges && i < format->Ranges->Get_Count(); ++i)
      if (format->Ranges->Get_Item(i)->Contains(row, col)) return true;
  return false;
}

inline void DumpCondFmtCells(sarvex::TXlsFile& xls, std::string& out) {
  using namespace sarvex;
  const TWorkbook& workbook = xls.GetWorkbook();
  const int32_t active = xls.Get_ActiveSheet();
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet* sheet = workbook.Sheets->Get_Item(s);
    const TConditionalFormatDXFList* list = sheet ? sheet->ConditionalFormats.get() : nullptr;
    if (!list || list->Formats.empty() || !sheet->Cells) continue;
    xls.Set_ActiveSheet(s + 1);
    const TCellList& cells = *sheet->Cells;
    for (int32_t row = 0; row < cells.Get_Count(); ++row) {
      const TCellAndRowRecordList* rowCells = cells.Cells(row);
      for (int32_t i = 0; rowCells && i < rowCells->Count(); ++i) {
        const int32_t col = rowCells->Get_Item(i).Get_Col();
        if (!InsideAFormat(*list, row, col)) continue;
        const TVevFormat own = xls.GetFormat(xls.GetCellFormat(s + 1, row + 1, col + 1));
        std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
        const TVevFormat shownOrNull = xls.ConditionallyModifyFormat(own, row + 1, col + 1, false, drawing);
        const TVevFormat& shown = shownOrNull.IsNull() ? own : shownOrNull;
        out += "{\"kind\":\"cfcell\",\"sheet\":" + std::to_string(s) + ",\"row\":" + std::to_string(row) +
               ",\"col\":" + std::to_string(col) + ",\"fill\":" +
               (shown.FillPattern.Pattern == own.FillPattern.Pattern
                    ? RgbOrNull(xls, shown.FillPattern.FgColor, own.FillPattern.FgColor)
                    : RgbOrNull(xls, shown.FillPattern.FgColor, TExcelColor())) +
               ",\"fontColor\":" + RgbOrNull(xls, shown.Font.Color, own.Font.Color) + ",\"bold\":" +
               FlagOrNull(IsBold(shown.Font), IsBold(own.Font)) +
               ",\"italic\":" +
               FlagOrNull(IsItalic(shown.Font), IsItalic(own.Font)) +
               ",\"dataBar\":";
        const bool bar = drawing && drawing->DataBar().Active;
        out += bar ? "[" + CellFraction(drawing->DataBar().BarRect.Left) + "," +
                         CellFraction(drawing->DataBar().BarRect.Right) + "]"
                   : "null";
        out += ",\"icon\":";
        if (drawing && drawing->IconSet().Active) {
          const TConditionalFormatCustomIconDef icon = drawing->IconSet().Icon;
          out += std::string("\"") + IconSetName(icon.IconSet) + " " + std::to_string(icon.IconIndex) + "\"";
        } else {
          out += "null";
        }
        out += "}\n";
      }
    }
  }
  if (active >= 1) xls.Set_ActiveSheet(active);
}

} // namespace morvaine::test
