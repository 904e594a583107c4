// Objects that arrive as descriptions (from the XLSX drawing reader): the dispatcher, groups,
// legacy objects merged from their VML description and control definition, cell links, input
// ranges and macros given as formula text, and the test whether the XLSX writer needs a legacy
// drawing.
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/drawing/Drawing.h"

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/DrawingLegacy.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherNavigator.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/xlsx/OpenXmlManager.h"

namespace sarvex {

// Decides by a fixed order of tests what a described object becomes: a group, a legacy object, a
// chart, a picture or, last, a plain shape. The first test that holds ends the search, so an
// object with both a chart space and a picture fill becomes a chart. A group calls back into this
// method for its non-null children, with the new group container as their parent. Only the
// plain-shape route can return an object id; the others return 0, as does a shape for which
// AddShape gives no client data.
int32_t TDrawing::AddObject(TExcelFile& workbook, int32_t formulaSheet, ILegacyContext* legacy, bool xlsx,
                            TEscherContainerRecord* parentGroup, const TObjectProperties& properties) {
  const TShapeProperties* shape = properties.ShapeProperties.get();
  if (shape && shape->ObjectType == 0) {
    // A group without children adds nothing to the drawing, not even an empty container.
    if (properties.NestedObjects.empty()) return 0;
    TEscherSpgrContainerRecord* group = AddGroup(workbook, formulaSheet, xlsx, parentGroup, properties);
    for (const IObjectPropertiesPtr& child : properties.NestedObjects)
      if (child) AddObject(workbook, formulaSheet, legacy, xlsx, group, *child);
    return 0;
  }

  if (legacy) {
    // The shape name wins over the numeric id when both are given. A name that does not parse
    // gives -1, and the lookups below then count it as having no id.
    const int32_t id =
        !properties.LegacyShapeName.empty() ? GetLegacyId(properties.LegacyShapeName) : properties.LegacyShapeId;
    const IControlDefinition* control = id >= 0 ? legacy->ControlDefinition(id) : nullptr;
    // A name alone is enough to enter the legacy route, even with an id of -1. An object with only
    // a numeric id enters it when the sheet has a control definition for that id; otherwise it
    // goes on to the tests below.
    if (!properties.LegacyShapeName.empty() || control) {
      IObjectPropertiesPtr vml = id >= 0 ? legacy->TakeVmlProperties(id) : nullptr;
      // The picture of an OLE object or ActiveX control goes with the sheet's kept entry; the
      // DrawingML shape only mirrors it.
      if (vml && TLegacyContext::IsKeptObjectPicture(*vml, control)) {
        if (!legacy->KeepObjectPicture(id, *vml, workbook)) ThrowUnsupportedMember(u"OLE objects");
        return 0;
      }
      std::unique_ptr<TObjectProperties> merged;
      if (vml) {
        // The VML description is the base and the DrawingML one is laid over a clone of it, so the
        // description obtained from the context is not written to.
        merged = vml->Clone();
        MixShapeWithLegacy(properties, *merged);
      } else {
        merged = properties.Clone();
      }
      std::unique_ptr<TPartsAndRelationships> related;
      if (control) {
        // The control definition is mixed in last, so what it sets stands over both descriptions,
        // and the object type that AddLegacyObject switches on is the one left after this step.
        MixControl(*control, *merged);
        related = control->RelatedParts();
      }
      if (vml || control) AddLegacyObject(workbook, parentGroup, std::move(related), *merged, formulaSheet);
      else if (TSarvexTrace::Get_HasListeners())
        // Its data lives in the legacy shape the file lacks: nothing is left to show.
        TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
            SarvexError::RecoveryDrawingObject,
            u"The control \"" + properties.ShapeName + u"\" has no legacy shape and is left out."));
      return 0;
    }
  }

  if (properties.Extension && properties.Extension->Kind == TExtensionType::ChartSpace) {
    AddChart(workbook, formulaSheet, properties, parentGroup, xlsx);
    return 0;
  }
  if ((properties.BlipFill && properties.BlipFill->Get_Blip()) || properties.Get_IsWebAddin()) {
    AddImage(workbook, formulaSheet, properties, parentGroup, xlsx);
    return 0;
  }
  TEscherClientDataRecord* added = AddShape(workbook, formulaSheet, properties, parentGroup, xlsx);
  return added ? added->Get_ObjId() : 0;
}

// Builds the container of a group with the shape that stands for the group itself, and hangs it
// under the parent group or, without one, under the patriarch. The returned pointer is not owned
// by the caller: the parent's record list owns the group, and AddObject uses the pointer only to
// add children.
TEscherSpgrContainerRecord* TDrawing::AddGroup(TExcelFile& workbook, int32_t formulaSheet, bool xlsx,
                                               TEscherContainerRecord* parentGroup,
                                               const TObjectProperties& properties) {
  const TShapeProperties* shape = properties.ShapeProperties.get();
  CheckPlaced(parentGroup, properties.Anchor);
  // A macro that is no formula fails before anything changes.
  std::unique_ptr<TParsedTokenList> macro = GetMacroTokens(workbook, formulaSheet, &properties, xlsx);
  std::unique_ptr<TEscherSpgrContainerRecord> groupContainer = CreateSPGrContainer(parentGroup);
  std::unique_ptr<RUrObj> obj = RUrObj::CreateEmptyGroup(DwgCache->MaxObjId, &properties, true);
  if (macro) obj->SetObjFormulaMacro(std::move(macro));
  // Taken before the unique_ptr is moved into the parent's list at the end; the record itself does
  // not change address, so the pointer stays good as the return value.
  TEscherSpgrContainerRecord* result = groupContainer.get();
  std::unique_ptr<TEscherSpContainerRecord> own = CreateSPContainer(result);
  TEscherDwgGroupCache* cache = Get_DwgGroupCache();
  const TDrawingPoint offset = properties.GetChOffs();
  const TDrawingSize extent = properties.GetChExt();
  own->ContainedRecords->Add(
      std::make_unique<TEscherSpgrRecord>(cache, DwgCache.get(), own.get(), offset.X, offset.Y, extent.Height,
                                          extent.Width));
  std::unique_ptr<TEscherOPTRecord> opt = TOptionTemplates::CreateFromDataGroup(cache, DwgCache.get(), own.get());
  // The option table and the group's own shape are handed over to AddNewObject below. These
  // references are taken first because the shape properties and the name are set after the
  // unique_ptrs have been moved from.
  TEscherOPTRecord& table = *opt;
  TEscherSpContainerRecord& ownShape = *own;
  AddNewObject(parentGroup, result, std::move(own), shape ? static_cast<int32_t>(shape->ShapeType) : 0,
               properties.Anchor, std::move(opt), std::move(obj), properties.FallbackOffset,
               properties.FallbackExtent, true);
  SetShapeProps(shape, table, ownShape);
  table.Set_ShapeName(properties.ShapeName);
  TEscherContainerRecord* parent = parentGroup ? parentGroup : DwgCache->Patriarch;
  // The group joins its parent only once it is complete. If a step before this throws, the local
  // unique_ptr frees the container and the parent's list never held it.
  parent->ContainedRecords->Add(std::move(groupContainer));
  return result;
}

// Makes the form control or embedded object for a merged description, then gives its OBJ record
// the parts that come as formula text or as a current value. The switch on the object type picks
// the Add method, which reports the new object through client; link, input range, value, selection
// and macro are applied afterwards to the OBJ found there. An object of an unlisted type is
// dropped without a message.
void TDrawing::AddLegacyObject(TExcelFile& workbook, TEscherContainerRecord* parentGroup,
                               std::unique_ptr<TPartsAndRelationships> related, const TObjectProperties& properties,
                               int32_t formulaSheet) {
  // Without shape properties the type is -1, which is not in the list below, so the method returns
  // before it reads the anchor.
  const int32_t type = properties.ShapeProperties ? properties.ShapeProperties->ObjectType : -1;
  const bool known = type == 7 || type == 8 || type == 11 || type == 12 || type == TObjType::EditBox || type == 14 ||
                     type == TObjType::Dialog || (type >= 16 && type <= 20);
  if (!known) return;
  // Inside a group the object is placed by its child position, on the sheet by its cells.
  if (parentGroup == DwgCache->Patriarch) parentGroup = nullptr;
  // MixShapeWithLegacy steps the DrawingML anchor up with Inc, and this takes the step back before
  // the drawing's own methods see the anchor.
  const TClientAnchor anchor = DecAnchor(properties.Anchor);
  CheckPlaced(parentGroup, anchor);
  const TRichString caption = properties.GetRichText(&workbook);
  const TCheckboxState state = properties.Checked;
  TEscherClientDataRecord* client = nullptr;
  switch (type) {
  case 7: AddButton(anchor, workbook, client, properties, parentGroup); break;
  case TObjType::Dialog: AddDialogFrame(anchor, workbook, client, properties, parentGroup); break;
  case 11: AddCheckbox(anchor, caption, client, u"", &properties, workbook, state, parentGroup); break;
  case 12: AddRadioButton(anchor, caption, client, u"", &properties, workbook, state, parentGroup); break;
  case TObjType::EditBox: AddEditBox(anchor, caption, client, properties, workbook, parentGroup); break;
  case 14: AddLabel(anchor, caption, client, u"", &properties, workbook, parentGroup); break;
  case 16: AddSpinner(anchor, client, u"", &properties, workbook, parentGroup); break;
  case 17: AddScrollBar(anchor, client, u"", &properties, workbook, parentGroup); break;
  case 18: {
    const TComboBoxProperties* combo = properties.Get_ComboBoxProperties();
    AddListBox(anchor, client, u"", &properties, workbook, combo ? combo->SelectionType : 0, parentGroup);
    break;
  }
  case 19: AddGroupBox(anchor, caption, client, u"", &properties, workbook, parentGroup); break;
  case 20: AddComboBox(anchor, client, u"", &properties, workbook, parentGroup); break;
  // Embedded objects leave here rather than break: AddEmbeddedObject parses link and range itself
  // and passes them to the OBJ when it is created, and client stays null on this path.
  case 8: AddEmbeddedObject(anchor, workbook, std::move(related), properties, formulaSheet, parentGroup); return;
  }
  RUrObj* obj = client ? dynamic_cast<RUrObj*>(client->ClientData.get()) : nullptr;
  if (!obj) return;
  // These types keep a cell link in the OBJ record. Labels and edit boxes are not among them;
  // their link goes to the text box further down.
  if (type == 11 || type == 12 || type == 16 || type == 17 || type == 18 || type == 20)
    SetObjLink(workbook, formulaSheet, *obj, properties);
  if (type == 18 || type == 20) SetObjectRange(workbook, formulaSheet, *obj, properties);
  // The current value and the selected item the XLSX readers give.
  if (properties.SpinProperties.HasValue()) obj->SetObjectSpinValue(properties.SpinProperties.Val);
  // Only a positive selection is passed on; 0 or less leaves the object as it was created.
  if (const TComboBoxProperties* combo = properties.Get_ComboBoxProperties(); combo && combo->Sel > 0)
    obj->SetObjectSelection(combo->Sel);
  // The formula is parsed as an argument, so bad formula text can fail here, after the object is
  // already in the drawing.
  if ((type == 14 || type == TObjType::EditBox) && client->Parent)
    SetShapeLink(*client->Parent, GetFmlaTokens(workbook, formulaSheet, properties.LinkedCellFormula));
  SetMacro(workbook, formulaSheet, *obj, properties);
}

// Adds an OLE object, an ActiveX control or a camera picture, all of which are shown by a picture.
// Everything that can rule the object out (no picture, a picture that cannot be stored, formula
// text that does not parse) is handled before the container is created, so an object left out adds
// no record to the drawing.
void TDrawing::AddEmbeddedObject(const TClientAnchor& anchor, TExcelFile& workbook,
                                 std::unique_ptr<TPartsAndRelationships> related, const TObjectProperties& properties,
                                 int32_t formulaSheet, TEscherContainerRecord* parentGroup) {
  const TShapeProperties* shape = properties.ShapeProperties.get();
  const bool activeX = shape && shape->IsActiveX;
  const bool ole = shape && shape->IsOleObject;
  const std::u16string kind = activeX ? u"ActiveX control" : u"OLE object";
  const TBlip* blip = properties.BlipFill ? properties.BlipFill->Get_Blip().get() : nullptr;
  if (!blip) {
    // Only ActiveX controls and OLE objects are reported as left out, and only if a trace listener
    // is there to receive it; a camera without a picture is skipped quietly.
    if ((activeX || ole) && TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryDrawingObject,
          u"The " + kind + u" \"" + properties.ShapeName + u"\" has no picture and is left out."));
    return;
  }
  // With neither flag set, the object is kept only if it is a camera with a source formula; any
  // other kind ends here.
  if (!activeX && !ole) {
    if (!properties.Camera || properties.LinkedCellFormula.empty()) return;
    // A camera picture shows the cells of its source formula.
    std::unique_ptr<TObjectProperties> camera = properties.Clone();
    // The clone still carries the anchor as the description gave it, so it is replaced by the one
    // AddLegacyObject has already stepped down.
    camera->Anchor = anchor;
    AddImage(workbook, formulaSheet, *camera, parentGroup, true,
             GetFmlaTokens(workbook, formulaSheet, properties.LinkedCellFormula));
    return;
  }
  // The object is shown by its picture, stored as the drawing stores pictures: without one that
  // decodes it cannot be made, and is left out; the rest of the sheet stays.
  std::span<const uint8_t> bytes = blip->Get_PictureData();
  TXlsImgType imageType = bytes.empty() ? TXlsImgType::Unknown : GetImageType(bytes, blip->Get_ContentType());
  std::vector<uint8_t> png;
  if (!TryStorablePicture(bytes, imageType, png)) {
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryDrawingObject, u"The picture of the " + kind + u" \"" + properties.ShapeName +
                                                  u"\" does not decode and the object is left out."));
    return;
  }
  const TComboBoxProperties* combo = properties.Get_ComboBoxProperties();
  std::unique_ptr<TParsedTokenList> link = GetFmlaTokens(workbook, formulaSheet, properties.LinkedCellFormula);
  // Without combo box properties the text is empty, for which GetFmlaTokens returns null, so the
  // OBJ gets no input range.
  std::unique_ptr<TParsedTokenList> range =
      GetFmlaTokens(workbook, formulaSheet, combo ? std::u16string_view(combo->FormulaRange) : std::u16string_view());
  std::unique_ptr<TEscherSpContainerRecord> container = CreateSPContainer(parentGroup);
  // File name and crop area come from the picture fill and are written to a clone, as the
  // description passed in is const. The option table and the OBJ are then both made from this
  // clone and agree with each other.
  std::unique_ptr<TObjectProperties> picture = properties.Clone();
  picture->FileName = blip->Get_ImageFileName();
  picture->Set_CropArea(GetCropArea(properties.BlipFill->Get_SourceRect()));
  TEscherDwgGroupCache* cache = Get_DwgGroupCache();
  std::unique_ptr<TEscherOPTRecord> opt =
      activeX ? TOptionTemplates::CreateFromDataActiveX(bytes, imageType, *picture, picture->ShapeName, cache,
                                                        DwgCache.get(), container.get())
              : TOptionTemplates::CreateFromDataOleObject(bytes, imageType, *picture, picture->ShapeName,
                                                          picture->OleIcon, cache, DwgCache.get(), container.get());
  std::unique_ptr<RUrObj> obj =
      activeX ? RUrObj::CreateEmptyActiveX(DwgCache->MaxObjId, picture.get(), u"", std::move(related), std::move(link),
                                           std::move(range))
              : RUrObj::CreateEmptyOleObject(DwgCache->MaxObjId, *picture, std::move(related), std::move(link),
                                             std::move(range));
  TEscherClientDataRecord* client = nullptr;
  AddFormsObject(anchor, TRichString(), client, u"", 1, std::move(obj), std::move(opt), std::move(container),
                 picture.get(), workbook, false, parentGroup);
}

// Places a camera picture directly on the sheet, with no parent group. The source tokens, already
// parsed by the caller, are handed on to AddImage.
void TDrawing::AddCameraImage(TExcelFile& workbook, int32_t formulaSheet, const TObjectProperties& properties,
                              std::unique_ptr<TParsedTokenList> source) {
  AddImage(workbook, formulaSheet, properties, nullptr, true, std::move(source));
}

// Lets the control definition fill in the description, then marks an object of type 8 as either
// ActiveX or OLE. MixProps has to run first because the type is tested on what it leaves behind.
// AddEmbeddedObject depends on these two flags, of which exactly one is true after this step.
void TDrawing::MixControl(const IControlDefinition& control, TObjectProperties& properties) {
  control.MixProps(properties);
  if (properties.ShapeProperties && properties.ShapeProperties->ObjectType == 8) {
    // The flags are set on a fresh copy of the shape properties, so the instance the description
    // pointed to until now keeps its own.
    properties.ShapeProperties = properties.ShapeProperties->Clone();
    properties.ShapeProperties->IsActiveX = control.IsActiveX();
    properties.ShapeProperties->IsOleObject = !control.IsActiveX();
  }
}

// Lays the DrawingML shape's name, place and camera setting over the VML description and leaves
// everything else as VML gave it. An empty DrawingML name does not erase the VML one, but the
// place and the camera setting are always replaced.
void TDrawing::MixShapeWithLegacy(const TObjectProperties& drawingML, TObjectProperties& vml) {
  if (!drawingML.ShapeName.empty()) vml.ShapeName = drawingML.ShapeName;
  // A null anchor means the object is not placed by cells, as for a child of a group. The VML
  // anchor must be cleared too, or the object would be placed by cells again, and the child and
  // fallback positions take over.
  if (drawingML.Anchor.IsNull()) {
    vml.Anchor = TClientAnchor::Null();
    vml.ChildExtent = drawingML.ChildExtent;
    vml.ChildOffset = drawingML.ChildOffset;
    vml.FallbackOffset = drawingML.FallbackOffset;
    vml.FallbackExtent = drawingML.FallbackExtent;
  } else {
    vml.Anchor = drawingML.Anchor.Inc();
  }
  vml.Camera = drawingML.Camera;
}

// Reads the number from a legacy shape name made of a null character, the letter s and decimal
// digits: null, then "s1025", gives 1025. A name with no digits, with any other character or with
// a number above INT32_MAX gives -1, which AddObject treats as no id.
int32_t TDrawing::GetLegacyId(std::u16string_view legacyShapeName) {
  if (legacyShapeName.size() < 3 || legacyShapeName[0] != u'\0' || legacyShapeName[1] != u's') return -1;
  int64_t id = 0;
  for (const char16_t c : legacyShapeName.substr(2)) {
    if (c < u'0' || c > u'9') return -1;
    // The sum is 64 bits wide and is checked after each digit, so it cannot overflow however long
    // the name is: 2147483648 is caught by the next line and gives -1.
    id = id * 10 + (c - u'0');
    if (id > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(id);
}

// A null anchor is passed through unchanged, so it can still be recognised as null by the placing
// code.
TClientAnchor TDrawing::DecAnchor(const TClientAnchor& anchor) { return anchor.IsNull() ? anchor : anchor.Dec(); }

// Turns formula text from a description into tokens for the sheet formulaSheet. The text is stored
// without its equals sign, so one is put in front: "Sheet1!$A$1" is parsed as "=Sheet1!$A$1".
// Empty text gives null, which the callers take as nothing to set.
std::unique_ptr<TParsedTokenList> TDrawing::GetFmlaTokens(TExcelFile& workbook, int32_t formulaSheet,
                                                          std::u16string_view text) {
  if (text.empty()) return nullptr;
  TFormulaConvertTextToInternal parser(&workbook, formulaSheet, false, u"=" + std::u16string(text), true);
  parser.Parse();
  return parser.GetTokens();
}

void TDrawing::SetObjLink(TExcelFile& workbook, int32_t formulaSheet, RUrObj& obj,
                          const TObjectProperties& properties) {
  std::unique_ptr<TParsedTokenList> tokens = GetFmlaTokens(workbook, formulaSheet, properties.LinkedCellFormula);
  if (tokens) obj.SetObjFormulaLink(workbook, TCellAddress(), std::move(tokens));
}

// Sets the cells that fill a list or combo box from FormulaRange. Without combo box properties, or
// with an empty range text, the OBJ keeps the range it was created with.
void TDrawing::SetObjectRange(TExcelFile& workbook, int32_t formulaSheet, RUrObj& obj,
                              const TObjectProperties& properties) {
  const TComboBoxProperties* combo = properties.Get_ComboBoxProperties();
  if (!combo) return;
  std::unique_ptr<TParsedTokenList> tokens = GetFmlaTokens(workbook, formulaSheet, combo->FormulaRange);
  if (tokens) obj.SetObjFormulaRange(workbook, TCellAddressRange::Null(), std::move(tokens));
}

void TDrawing::SetMacro(TExcelFile& workbook, int32_t formulaSheet, RUrObj& obj, const TObjectProperties& properties) {
  std::unique_ptr<TParsedTokenList> tokens = GetMacroTokens(workbook, formulaSheet, &properties, true);
  if (tokens) obj.SetObjFormulaMacro(std::move(tokens));
}

// Hands a link formula to the first text box record found in the shape's container. The tokens
// have one owner, so the search ends at that box; if the box has no TXO the formula is dropped.
void TDrawing::SetShapeLink(TEscherContainerRecord& container, std::unique_ptr<TParsedTokenList> tokens) {
  if (!tokens) return;
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i) {
    auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(container.ContainedRecords->Get_Item(i));
    if (!box) continue;
    if (TTXO* txo = box->Txo()) txo->LinkedFormula = std::make_unique<TObjFormula>(std::move(tokens));
    return;
  }
}

namespace {

// True when the OBJ of a container, or of any shape of a group inside it, is kept in a legacy
// drawing by the XLSX writer.
bool NeedsLegacy(const TEscherRecord* record) {
  const auto* container = dynamic_cast<const TEscherContainerRecord*>(record);
  if (!container) return false;
  // A group counts as soon as one of its members does, at any depth, since nested groups come back
  // through this same branch.
  if (dynamic_cast<const TEscherSpgrContainerRecord*>(container)) {
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
      if (NeedsLegacy(container->ContainedRecords->Get_Item(i))) return true;
    return false;
  }
  const RUrObj* obj = RUrObj::OfShape(container);
  if (!obj) return false;
  switch (obj->Get_ObjType()) {
  case 7: case 11: case 12: case 14: case 16: case 17: case 18: case 19: return true;
  // A combo box counts unless its OBJ is marked as a special dropdown.
  case 20: return !obj->Get_IsSpecialDropdown();
  // Type 8 alone does not decide: the object must be an ActiveX control with data, a camera
  // picture or an OLE object.
  case 8: return obj->Get_IsActiveXWithData() || obj->Get_IsCamera() || obj->Get_IsOleObject();
  default: return false;
  }
}

} // namespace

// Looks through the top-level objects and stops at the first that needs a legacy drawing; members
// of groups are reached through NeedsLegacy. An empty drawing gives false.
bool TDrawing::HasLegacy() const {
  for (int32_t i = 0; i < ObjectCount(); ++i)
    if (NeedsLegacy(ObjectContainer(i))) return true;
  return false;
}

} // namespace sarvex
