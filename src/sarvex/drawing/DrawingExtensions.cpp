// Objects of XLSX drawings that carry data this model keeps without understanding it: slicers and
// timelines (the XML of their graphic frame) and web extensions (their package parts). The data
// moves to the object's OBJ data for the XLSX writer; the shape shows what older readers show.
#include <string_view>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

namespace {

// The text a slicer or timeline shape shows; empty for other kinds.
std::u16string_view ExtensionText(TExtensionType kind) {
  switch (kind) {
  case TExtensionType::Slicer:
    return u"This shape represents a slicer. Slicers are supported in Excel 2010 or later. If the shape was "
           u"modified in an earlier version of Excel, or if the workbook was saved in Excel 2003 or earlier, the "
           u"slicer cannot be used.";
  case TExtensionType::Slicer2012:
    return u"This shape represents a table slicer. Table slicers are supported in Excel or later. If the shape "
           u"was modified in an earlier version of Excel, or if the workbook was saved in Excel 2007 or earlier, "
           u"the slicer can't be used.";
  case TExtensionType::Timeline: return u"Timeline: Works in Excel or higher. Do not move or resize.";
  default: return {};
  }
}

} // namespace

std::unique_ptr<TObjectProperties> TDrawing::WithExtensionLook(const TObjectProperties& properties) {
  if (!properties.Extension) return nullptr;
  const std::u16string_view text = ExtensionText(properties.Extension->Kind);
  if (text.empty()) return nullptr;
  std::unique_ptr<TObjectProperties> shown = properties.Clone();
  shown->Text = TDrawingRichString(std::u16string(text));
  shown->Set_ShapeFill(TShapeFill_Create(true, TSolidFill_Create(TDrawingColor::FromRgb(255, 255, 255))));
  shown->Set_ShapeBorder(TShapeLine_Create());
  // A graphic frame has no geometry of its own: its shape is a box.
  if (shown->ShapeProperties && shown->ShapeProperties->ShapeType == TShapeType::NotPrimitive) {
    shown->ShapeProperties = shown->ShapeProperties->Clone();
    shown->ShapeProperties->ShapeType = TShapeType::Rectangle;
  }
  return shown;
}

std::vector<std::u16string> TDrawing::ExtensionNames(TExtensionType kind) const {
  std::vector<std::u16string> names;
  if (DwgCache && DwgCache->Obj)
    for (const TEscherClientDataRecord* record : DwgCache->Obj->Items()) {
      const auto* obj = dynamic_cast<const RUrObj*>(record->ClientData.get());
      const TXlsxObjectExtension* extension = obj ? obj->Get_Extension() : nullptr;
      if (!extension || extension->Kind != kind) continue;
      const TEscherContainerRecord* shape = record->Get_Parent();
      const auto* opt = shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
      names.push_back(opt ? opt->Get_ShapeName() : std::u16string());
    }
  return names;
}

void TDrawing::ProcessWebExtension(const TObjectProperties& properties, RUrObj& obj) {
  if (!properties.Extension) return;
  obj.Extension = std::shared_ptr<const TXlsxObjectExtension>(properties.Extension->Clone());
  obj.WebExtension = properties.Extension->Kind == TExtensionType::WebExtension;
}

} // namespace sarvex
