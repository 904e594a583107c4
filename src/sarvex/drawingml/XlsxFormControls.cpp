/*
 * Turns the form controls of a sheet's drawing into TXlsxFormControl values. Get walks the
 * top-level drawing objects, unfolds groups with an explicit stack and filters the shapes;
 * Describe then copies one accepted shape's settings out of its object record and its option
 * record. Cell positions leave here zero-based and offsets in EMU. Nothing is kept between calls,
 * and the order of the result follows the order of the drawing.
 */
#include "sarvex/drawingml/XlsxFormControls.h"

#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/styles/DrawingCoordinate.h"
#include "sarvex/styles/ImageUtils.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

bool IsFormControl(int32_t type) {
  switch (type) {
  case TObjType::Button: case TObjType::CheckBox: case TObjType::OptionButton: case TObjType::Label:
  case TObjType::Spinner: case TObjType::ScrollBar: case TObjType::ListBox: case TObjType::GroupBox:
  case TObjType::ComboBox:
    return true;
  default: return false;
  }
}

int64_t Emu(double pixels) { return TDrawingCoordinate::FromPixels(pixels).Emu; }

// Requires a shape that has passed the filters in Get. A null anchor is allowed and marks a group
// member. Fields that belong to one kind of control are set only when the object has that kind of
// data, so the rest keep the defaults of TXlsxFormControl.
TXlsxFormControl Describe(const TEscherOPTRecord& opt, const RUrObj& obj, const TClientAnchor& a,
                          const IRowColSize& sizes, const TWorkbookGlobals& globals) {
  TXlsxFormControl c;
  const int32_t type = obj.Get_ObjType();
  c.ShapeId = opt.GetShapeId();
  c.Name = opt.Get_ShapeName();
  c.ObjectType = type;
  c.Locked = obj.Get_IsLocked();
  c.DefaultSize = obj.Get_IsDefaultSize();
  c.Print = obj.Get_IsPrintable();
  c.Disabled = obj.Get_IsDisabled();
  c.AutoFill = obj.Get_IsAutoFill();
  c.AutoLine = obj.Get_IsAutoLine();
  c.AutoPict = obj.Get_IsAutoPic();
  c.Macro = obj.GetFmlaMacroXlsx(&globals);
  c.AltText = opt.Get_AltText();
  // Anchor cells count from 1 in the drawing and from 0 in the result: Col1 = 3 becomes FromCol =
  // 2. With a null anchor HasAnchor is left alone, and the position fields mean nothing.
  if (!a.IsNull()) {
    c.HasAnchor = true;
    c.Placement = static_cast<int32_t>(a.AnchorType);
    c.FromCol = a.Col1 - 1;
    c.FromRow = a.Row1 - 1;
    c.ToCol = a.Col2 - 1;
    c.ToRow = a.Row2 - 1;
    c.FromColOff = Emu(a.Dx1Pix(sizes));
    c.FromRowOff = Emu(a.Dy1Pix(sizes));
    c.ToColOff = Emu(a.Dx2Pix(sizes));
    c.ToRowOff = Emu(a.Dy2Pix(sizes));
  }
  switch (obj.GetCheckbox()) {
  case TCheckboxState::Checked: c.Checked = 1; break;
  case TCheckboxState::Indeterminate: c.Checked = 2; break;
  default: c.Checked = 0; break;
  }
  if (type == TObjType::OptionButton) c.FirstButton = obj.GetRbFirstInGroup();
  // A null result means the object has no list data. Selected entries are numbered from 1, so the
  // flags {false, true, true} give MultiSel 2, 3.
  if (const std::unique_ptr<TComboBoxProperties> list = obj.GetComboProps()) {
    c.HasList = true;
    c.DropLines = list->DropLines;
    c.SelType = list->SelectionType;
    c.Sel = obj.GetObjectSelection();
    const std::vector<bool> selected = obj.GetObjectMultiSelection();
    for (size_t i = 0; i < selected.size(); ++i)
      if (selected[i]) c.MultiSel.push_back(static_cast<int32_t>(i + 1));
  }
  if (obj.HasSpinProps()) {
    const TSpinProperties spin = obj.GetSpinProps();
    c.HasSpin = true;
    c.Min = spin.Min;
    c.Max = spin.Max;
    c.Inc = spin.Incr;
    c.Page = spin.Page;
    c.Dx = spin.Dx;
    c.Horiz = spin.Horizontal;
    c.Val = obj.GetObjectSpinValue(false, 0);
  }
  c.FmlaLink = obj.GetFmlaLinkXlsx(&globals);
  c.FmlaRange = obj.GetFmlaRangeXlsx(&globals);
  if (const TTXO* txo = opt.GetTXO()) {
    c.LockText = txo->Get_LockText();
    // LinkedFormula is dereferenced only once the text is known to be linked.
    if ((type == TObjType::Label || type == TObjType::EditBox) && txo->Get_IsLinkedText())
      c.FmlaTxbx = TFormulaConvertInternalToText::AsString(txo->LinkedFormula->Tokens.get(), 0, 0, nullptr, &globals,
                                                           0, true, false, false, true, nullptr);
  }
  c.NoThreeD = !obj.GetObject3D();
  return c;
}

} // namespace

std::vector<TXlsxFormControl> XlsxFormControls::Get(TSheet& sheet, const TWorkbookGlobals& globals) {
  std::vector<TXlsxFormControl> result;
  auto* drawing = dynamic_cast<TDrawing*>(sheet.Drawing.get());
  // The cast yields null both for a sheet without a drawing and for a drawing of another class,
  // and either gives an empty result.
  if (!drawing || drawing->IsEmpty()) return result;
  // Offsets are measured at 100% with no size correction, whatever the workbook's own screen
  // scaling is.
  const RowColSize sizes(100, 1.0, 1.0, &sheet);
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i) {
    const TEscherContainerRecord* root = drawing->ObjectContainer(i);
    const TClientAnchor anchor = *drawing->GetObjectAnchor(i, u"");
    // Members of a group are listed too, without a cell anchor of their own; the group's own
    // shape comes first in its container.
    std::vector<const TEscherContainerRecord*> pending{root};
    while (!pending.empty()) {
      const TEscherContainerRecord* shape = pending.back();
      pending.pop_back();
      if (!shape) continue;
      // Children are pushed last to first because the stack pops from the end: records 1, 2, 3 go
      // in as 3, 2, 1 and come out as 1, 2, 3. A nested group is thus unfolded before its next
      // sibling. Record 0 is the group's own shape and is passed over. A child that is no
      // container becomes null in the cast and is dropped after the pop.
      if (dynamic_cast<const TEscherSpgrContainerRecord*>(shape)) {
        for (int32_t k = shape->ContainedRecords->Get_Count() - 1; k >= 1; --k)
          pending.push_back(dynamic_cast<const TEscherContainerRecord*>(shape->ContainedRecords->Get_Item(k)));
        continue;
      }
      const RUrObj* obj = RUrObj::OfShape(shape);
      const TEscherOPTRecord* opt = shape->FindRec<TEscherOPTRecord>();
      if (!obj || !opt || !IsFormControl(obj->Get_ObjType()) || obj->Get_IsSpecialDropdown() || opt->GetShapeId() <= 0)
        continue;
      // Only the root shape owns the cell anchor, so a control inside a group gets a null one.
      result.push_back(Describe(*opt, *obj, shape == root ? anchor : TClientAnchor::Null(), sizes, globals));
    }
  }
  return result;
}

} // namespace sarvex
