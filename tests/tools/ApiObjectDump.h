#pragma once
// The object lines of xls-dump, as the workbook object gives the drawing objects of each sheet
// (1-based; the members of a group follow it with their paths):
//   {"kind":"object","sheet":i,"index":n,"path":"\\1\\2"|"","type":T,"name":s,"anchor":"B2:D5"|null,
//    "image":k|null,"text":s|null,"link":"Sheet1!A1"|null,"range":"Sheet1!D1:D3"|null,
//    "state":n|null,"value":n|null,"macro":s|null}
// (T as in the drawing lines; image: the picture index of a top-level picture; state: a check
// box's state, 0 unchecked, 1 checked, 2 mixed, or an option button's, 0 or 1; value: the value
// of a spinner or scroll bar, the selected item of a list or combo box).
#include <cstdint>
#include <memory>
#include <string>

#include "JsonLine.h"
#include "ObjectDump.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"

namespace morvaine::test {

inline std::string OrNull(const std::u16string& text) { return text.empty() ? "null" : JsonString(text); }

inline std::string SheetCellText(sarvex::TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  return morvaine::runtime::Utf16ToUtf8(xls.GetSheetName(sheet)) + "!" + CellText(row - 1, col - 1);
}

inline void ApiObjectLine(sarvex::TXlsFile& xls, int32_t sheet, int32_t index, const std::u16string& path,
                          const sarvex::TShapeProperties& shape, std::string& out) {
  using namespace sarvex;
  const std::unique_ptr<TClientAnchor> anchor = xls.GetObjectAnchor(index, path);
  std::string line = "{\"kind\":\"object\",\"sheet\":" + std::to_string(sheet - 1) + ",\"index\":" +
                     std::to_string(index) + ",\"path\":" + JsonString(path) + ",\"type\":\"" +
                     (shape.ObjectType >= 0 ? ObjTypeName(shape.ObjectType) : "shape") +
                     "\",\"name\":" + JsonString(shape.ShapeName) + ",\"anchor\":";
  if (anchor && !anchor->IsNull())
    line += "\"" + CellText(anchor->Row1 - 1, anchor->Col1 - 1) + ":" + CellText(anchor->Row2 - 1, anchor->Col2 - 1) + "\"";
  else
    line += "null";
  const int32_t image = path.empty() ? xls.ObjectIndexToImageIndex(index) : -1;
  line += ",\"image\":" + (image > 0 ? std::to_string(image) : std::string("null"));
  line += ",\"text\":" + (shape.Text.IsNull() ? std::string("null") : JsonString(shape.Text.ToString()));
  const TCellAddress link = xls.GetObjectLinkedCell(index, path);
  line += ",\"link\":";
  if (link.IsNull())
    line += "null";
  else
    line += "\"" + (link.Sheet.empty() ? SheetCellText(xls, sheet, link.Row(), link.Col())
                                       : morvaine::runtime::Utf16ToUtf8(link.Sheet) + "!" +
                                             CellText(link.Row() - 1, link.Col() - 1)) + "\"";
  const TXls3DRange range = xls.GetObjectInputRange(index, path);
  line += ",\"range\":";
  if (range.HasValue)
    line += "\"" + SheetCellText(xls, range.Sheet1, range.Top, range.Left) + ":" +
            CellText(range.Bottom - 1, range.Right - 1) + "\"";
  else
    line += "null";
  std::string state = "null", value = "null";
  switch (shape.ObjectType) {
  case 11: state = std::to_string(static_cast<int32_t>(xls.GetCheckboxState(index, path))); break;
  case 12: state = xls.GetRadioButtonState(index, path) ? "1" : "0"; break;
  case 16:
  case 17: value = std::to_string(xls.GetObjectSpinValue(index, path)); break;
  case 18:
  case 20: value = std::to_string(xls.GetObjectSelection(index, path)); break;
  default: break;
  }
  line += ",\"state\":" + state + ",\"value\":" + value;
  line += ",\"macro\":" + OrNull(xls.GetObjectMacro(index, path)) + "}\n";
  out += line;
}

// The members of a group: its children but its own shape (the first).
inline void ApiGroupLines(sarvex::TXlsFile& xls, int32_t sheet, int32_t index, const sarvex::TShapeProperties& group,
                          std::string& out) {
  for (int32_t k = 2; k <= group.Get_ChildrenCount(); ++k) {
    const sarvex::TShapeProperties& member = *group.Children(k);
    ApiObjectLine(xls, sheet, index, member.ObjectPathAbsolute, member, out);
    ApiGroupLines(xls, sheet, index, member, out);
  }
}

inline void DumpApiObjects(sarvex::TXlsFile& xls, std::string& out) {
  const int32_t active = xls.Get_ActiveSheet();
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    xls.Set_ActiveSheet(sheet);
    for (int32_t index = 1; index <= xls.Get_ObjectCount(); ++index) {
      const std::unique_ptr<sarvex::TObjectProperties> props = xls.GetObjectProperties(index, u"", false);
      const sarvex::TShapeProperties& shape = *props->ShapeProperties;
      const bool group = shape.Get_ChildrenCount() > 0;
      ApiObjectLine(xls, sheet, index, u"", group ? *shape.Children(1) : shape, out);
      if (group) ApiGroupLines(xls, sheet, index, shape, out);
    }
  }
  if (xls.Get_SheetCount() > 0) xls.Set_ActiveSheet(active);
}

} // namespace morvaine::test
