// OLE objects and ActiveX controls of a sheet, as the sheet keeps them from the XLSX file they were
// read from: the oleObjects and controls elements, each entry with its properties and anchor, and
// after the sheet part the parts each entry relates to, written back whole, and its picture. Form
// controls of the sheet drawing: their control elements and control-properties parts.
#include <string>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

// The relationship of a form control to its properties part, transitional in strict packages too.
constexpr std::u16string_view FormControlPropertiesRelType =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/ctrlProp";

// The cast is unchecked, so KeptParts has to hold a TPartsAndRelationships. An entry without kept
// parts gives null, which WriteControlParts tests before it writes anything.
const TPartsAndRelationships* Tree(const TControlDefinition& definition) {
  return static_cast<const TPartsAndRelationships*>(definition.KeptParts.get());
}

} // namespace

// Has to run before WriteControls for every sheet, even one without OLE objects: it empties
// FControls, to which both methods append, and fills FKeptShapeIds, which StartWriteControlDef
// reads for ActiveX controls too. That is why both are set before the early return.
void TXlsxRecordWriter::WriteOleObjects(TSheet& sheet, int32_t& relCounter) {
  FControls.clear();
  FKeptShapeIds = FDrawing && sheet.XlsxParts ? FDrawing->KeptShapeIds(sheet) : std::map<int64_t, int64_t>();
  if (!sheet.XlsxParts || sheet.XlsxParts->OleObjectCount() == 0) return;
  FDataStream.WriteStartAlternateContent();
  FDataStream.WriteChoice(u"x14", OpenXmlNs::SpreadsheetML2009);
  FDataStream.WriteStartElement(u"oleObjects", false);
  // Controls holds OLE objects and ActiveX controls together. This pass takes the entries with
  // IsControl off, and WriteControls takes the others.
  for (const auto& entry : sheet.XlsxParts->Controls)
    if (!entry.second->IsControl) WriteControl(*entry.second, relCounter);
  // The three ends close oleObjects, Choice and AlternateContent, in that order.
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Appends to the FControls list begun by WriteOleObjects, ActiveX entries first and form controls
// after them. WriteControlParts goes through the list in the same order, so the order here also
// fixes the relationship numbers there.
void TXlsxRecordWriter::WriteControls(TSheet& sheet, int32_t& relCounter) {
  FFormControls = FDrawing ? FDrawing->FormControls(sheet) : std::vector<TXlsxFormControl>();
  const bool activeX = sheet.XlsxParts && sheet.XlsxParts->ActiveXControlCount() > 0;
  if (!activeX && FFormControls.empty()) return;
  // With form controls alone the list needs the 2010 format.
  if (!activeX) {
    // With an ActiveX control present, the controls element stands bare and each entry brings its
    // own AlternateContent. Without one, the whole list is wrapped, so that a reader that does not
    // know x14 skips it and is not left with an empty controls element.
    FDataStream.WriteStartAlternateContent();
    FDataStream.WriteChoice(u"x14", OpenXmlNs::SpreadsheetML2009);
  }
  FDataStream.WriteStartElement(u"controls", false);
  if (activeX)
    for (const auto& entry : sheet.XlsxParts->Controls)
      if (entry.second->IsControl) WriteControl(*entry.second, relCounter);
  // The index goes into the save info and is used later to find the control again, so
  // FFormControls must keep its order and content until WriteControlParts has run.
  for (size_t i = 0; i < FFormControls.size(); ++i)
    WriteControl(FFormControls[i], static_cast<int32_t>(i), relCounter);
  FDataStream.WriteEndElement();
  // Closes the Choice and AlternateContent opened above, and so must test the same condition.
  if (!activeX) {
    FDataStream.WriteEndElement();
    FDataStream.WriteEndElement();
  }
}

// ---- form controls

std::u16string_view TXlsxRecordWriter::GetFormControlObjectType(int32_t objectType) {
  // Any type without a word here ends the save with an internal error. WriteFormControlPr calls
  // this before it writes its first attribute.
  switch (objectType) {
  case 7: return u"Button";
  case 11: return u"CheckBox";
  case 12: return u"Radio";
  case 14: return u"Label";
  case 16: return u"Spin";
  case 17: return u"Scroll";
  case 18: return u"List";
  case 19: return u"GBox";
  case 20: return u"Drop";
  default: TVevMessages::ThrowException(VevErr::InternalError);
  }
}

// Uses exactly one relationship number, for the properties part. The part itself is only noted in
// FControls here, and WriteControlParts creates it under the same number. There is no Fallback, so
// a reader without x14 sees no control.
void TXlsxRecordWriter::WriteControl(const TXlsxFormControl& control, int32_t index, int32_t& relCounter) {
  FDataStream.WriteStartAlternateContent();
  FDataStream.WriteChoice(u"x14", OpenXmlNs::SpreadsheetML2009);
  FDataStream.WriteStartElement(u"control", false);
  FDataStream.WriteAtt(u"name", std::u16string_view(control.Name));
  FDataStream.WriteAtt(u"shapeId", control.ShapeId);
  FDataStream.WriteRelationship(u"id", ++relCounter);
  WriteControlPr(control);
  FDataStream.WriteEndElement();
  TControlSaveInfo info;
  info.RelCounter = relCounter;
  info.FormControl = index;
  FControls.push_back(info);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteControlPr(const TXlsxFormControl& control) {
  // The last argument of each flag is the value a reader assumes when the attribute is missing:
  // false for disabled, true for the others.
  FDataStream.WriteStartElement(u"controlPr", false);
  FDataStream.WriteAtt(u"locked", control.Locked, true);
  FDataStream.WriteAtt(u"defaultSize", control.DefaultSize, true);
  FDataStream.WriteAtt(u"print", control.Print, true);
  FDataStream.WriteAtt(u"disabled", control.Disabled, false);
  FDataStream.WriteAtt(u"autoFill", control.AutoFill, true);
  FDataStream.WriteAtt(u"autoLine", control.AutoLine, true);
  FDataStream.WriteAtt(u"autoPict", control.AutoPict, true);
  FDataStream.WriteAtt(u"macro", std::u16string_view(control.Macro));
  FDataStream.WriteAtt(u"altText", std::u16string_view(control.AltText));
  if (control.HasAnchor) WriteObjectAnchor(control);
  FDataStream.WriteEndElement();
}

// Placement 0 moves and sizes with the cells, 2 only moves, and any other value gets neither
// attribute, which leaves the object fixed. The attributes come before the markers because an
// element takes no attributes once a child has begun.
void TXlsxRecordWriter::WriteObjectAnchor(const TXlsxFormControl& control) {
  FDataStream.WriteStartElement(u"anchor", false);
  if (control.Placement == 0 || control.Placement == 2) FDataStream.WriteAtt(u"moveWithCells", true, false);
  if (control.Placement == 0) FDataStream.WriteAtt(u"sizeWithCells", true, false);
  // The prefix is declared here because the children of from and to belong to the drawing
  // namespace, while anchor, from and to do not.
  FDataStream.WriteAtt(u"xmlns", u"xdr", u"", FDataStream.Namespaces().SpreadsheetDrawingNamespace);
  // Writes one corner. The schema fixes the sequence col, colOff, row, rowOff, so the four calls
  // must not be reordered.
  const auto marker = [this](std::u16string_view name, int32_t col, int64_t colOff, int32_t row, int64_t rowOff) {
    FDataStream.WriteStartElement(name, false);
    const auto part = [this](std::u16string_view element, int64_t value) {
      FDataStream.WriteStartElement(element, u"xdr", false, FDataStream.Namespaces().SpreadsheetDrawingNamespace);
      FDataStream.WriteString(Convert::ToString(value));
      FDataStream.WriteEndElement();
    };
    part(u"col", col);
    part(u"colOff", colOff);
    part(u"row", row);
    part(u"rowOff", rowOff);
    FDataStream.WriteEndElement();
  };
  marker(u"from", control.FromCol, control.FromColOff, control.FromRow, control.FromRowOff);
  marker(u"to", control.ToCol, control.ToColOff, control.ToRow, control.ToRowOff);
  FDataStream.WriteEndElement();
}

// Writes attributes only, onto the formControlPr root that WriteControlParts has just opened. Most
// settings are limited to the object types they apply to. The numbers are those of
// GetFormControlObjectType, for example 11 for a check box and 20 for a drop-down.
void TXlsxRecordWriter::WriteFormControlPr(const TXlsxFormControl& c) {
  const int32_t t = c.ObjectType;
  const auto is = [t](std::initializer_list<int32_t> types) {
    for (const int32_t x : types)
      if (x == t) return true;
    return false;
  };
  FDataStream.WriteAtt(u"objectType", GetFormControlObjectType(t));
  // Only 1 (Checked) and 2 (Mixed) are written. Any other value leaves the attribute out, which
  // reads as unchecked.
  if (is({11, 12}) && (c.Checked == 1 || c.Checked == 2))
    FDataStream.WriteAtt(u"checked", c.Checked == 1 ? u"Checked" : u"Mixed");
  if (t == 20 && c.HasList && c.DropLines > 0) FDataStream.WriteAtt(u"dropLines", c.DropLines, 8);
  if (t == 20) FDataStream.WriteAtt(u"dropStyle", u"combo");
  // Depends on HasSpin alone, as val does below, whereas inc, min, max and page also require type
  // 16 or 17.
  if (c.HasSpin) FDataStream.WriteAtt(u"dx", c.Dx);
  if (t == 12 && c.FirstButton) FDataStream.WriteAtt(u"firstButton", true);
  if (is({11, 12, 17, 16, 20, 18})) FDataStream.WriteAtt(u"fmlaLink", std::u16string_view(c.FmlaLink));
  if (is({20, 18})) FDataStream.WriteAtt(u"fmlaRange", std::u16string_view(c.FmlaRange));
  if (is({14, 13})) FDataStream.WriteAtt(u"fmlaTxbx", std::u16string_view(c.FmlaTxbx));
  if (t == 17 && c.Horiz) FDataStream.WriteAtt(u"horiz", true);
  if (is({17, 16}) && c.HasSpin) FDataStream.WriteAtt(u"inc", c.Inc, 1);
  if (is({7, 12, 11, 14}) && c.LockText) FDataStream.WriteAtt(u"lockText", true);
  if (is({17, 16}) && c.HasSpin) {
    FDataStream.WriteAtt(u"max", c.Max, 0);
    FDataStream.WriteAtt(u"min", c.Min, 0);
  }
  // The list of selected items matters only for a multi-select list box, SelType 1. Items 1, 3 and
  // 4 become "1, 3, 4".
  if (t == 18 && c.SelType == 1 && !c.MultiSel.empty()) {
    std::u16string list;
    for (const int32_t n : c.MultiSel) {
      if (!list.empty()) list += u", ";
      list += Convert::ToString(n);
    }
    FDataStream.WriteAtt(u"multiSel", std::u16string_view(list));
  }
  if (is({11, 12, 19, 17, 20, 18, 16}) && c.NoThreeD) FDataStream.WriteAtt(u"noThreeD", true);
  if (is({17, 16}) && c.HasSpin) FDataStream.WriteAtt(u"page", c.Page);
  if (is({18, 20}) && c.HasList) FDataStream.WriteAtt(u"sel", c.Sel);
  // SelType 0 is single selection and is left out, being the default. 1 gives multi, 2 gives
  // extend, and any other value falls back to single.
  if (t == 18 && c.SelType != 0) FDataStream.WriteAtt(u"seltype", c.SelType == 1 ? u"multi" : c.SelType == 2 ? u"extend" : u"single");
  if (c.HasSpin) FDataStream.WriteAtt(u"val", c.Val);
}

// Writes one OLE object or ActiveX control twice, in full in the Choice and bare in the Fallback,
// and notes in FControls what WriteControlParts needs for its parts. The definition is kept by
// pointer, so it must outlive that call.
void TXlsxRecordWriter::WriteControl(const TControlDefinition& definition, int32_t& relCounter) {
  FDataStream.WriteStartAlternateContent();
  FDataStream.WriteChoice(u"x14", OpenXmlNs::SpreadsheetML2009);
  // Copied before the Choice takes its numbers, so that the Fallback counts from the same start.
  // With relCounter at 4, the Choice uses 5 for the part and 6 for the picture; the Fallback
  // raises scratch from 4 to 5 and names the same part.
  int32_t scratch = relCounter;
  TControlSaveInfo info{0, &definition, -1};
  StartWriteControlDef(definition, relCounter);
  WriteControlPr(definition, relCounter, info);
  FDataStream.WriteEndElement();
  // Taken after the properties, so it includes the picture's number: 6 in the case above.
  info.RelCounter = relCounter;
  FControls.push_back(info);
  FDataStream.WriteEndElement();
  // The fallback names the same part under the same id, and no properties.
  FDataStream.WriteStartElement(u"Fallback", u"mc", false, OpenXmlNs::MarkupCompatibility);
  StartWriteControlDef(definition, scratch);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Leaves the element open for the caller, which adds the properties or closes it at once. A
// relationship number is used only when the entry has kept parts, and WriteControlParts counts by
// the same test.
void TXlsxRecordWriter::StartWriteControlDef(const TControlDefinition& definition, int32_t& relCounter) {
  if (definition.IsControl) {
    FDataStream.WriteStartElement(u"control", false);
    FDataStream.WriteAtt(u"name", std::u16string_view(definition.Name));
  } else {
    FDataStream.WriteStartElement(u"oleObject", false);
    FDataStream.WriteAtt(u"progId", std::u16string_view(definition.ProgId));
    if (definition.DisplayAsIcon) FDataStream.WriteAtt(u"dvAspect", u"DVASPECT_ICON");
    FDataStream.WriteAtt(u"link", std::u16string_view(definition.Link));
    FDataStream.WriteAtt(u"oleUpdate", std::u16string_view(definition.OleUpdate));
    FDataStream.WriteAtt(u"autoLoad", definition.AutoLoad, false);
  }
  // Shape ids can change when the drawing is written, so the entry must name the new one. An id
  // that is not in the map is written as it stands.
  const auto id = FKeptShapeIds.find(definition.ShapeId);
  FDataStream.WriteAtt(u"shapeId", id != FKeptShapeIds.end() ? id->second : definition.ShapeId);
  if (definition.KeptParts) FDataStream.WriteRelationship(u"id", ++relCounter);
}

// An entry without properties writes no element and takes no number, so info keeps no picture
// relationship.
void TXlsxRecordWriter::WriteControlPr(const TControlDefinition& definition, int32_t& relCounter,
                                       TControlSaveInfo& info) {
  const TControlProperties* p = definition.Properties.get();
  if (!p) return;
  FDataStream.WriteStartElement(definition.IsControl ? u"controlPr" : u"objectPr", false);
  FDataStream.WriteAtt(u"locked", p->Locked, true);
  FDataStream.WriteAtt(u"defaultSize", p->DefaultSize, true);
  FDataStream.WriteAtt(u"print", p->Print, true);
  FDataStream.WriteAtt(u"disabled", p->Disabled, false);
  FDataStream.WriteAtt(u"recalcAlways", p->RecalcAlways, false);
  FDataStream.WriteAtt(u"uiObject", p->UiObject, false);
  FDataStream.WriteAtt(u"autoFill", p->AutoFill, true);
  FDataStream.WriteAtt(u"autoLine", p->AutoLine, true);
  FDataStream.WriteAtt(u"autoPict", p->AutoPict, true);
  FDataStream.WriteAtt(u"macro", std::u16string_view(p->Macro));
  FDataStream.WriteAtt(u"altText", std::u16string_view(p->AltText));
  // linkedCell and listFillRange exist only on controlPr, and dde only on objectPr.
  if (definition.IsControl) {
    FDataStream.WriteAtt(u"linkedCell", std::u16string_view(p->LinkedCell));
    FDataStream.WriteAtt(u"listFillRange", std::u16string_view(p->ListFillRange));
  } else {
    FDataStream.WriteAtt(u"dde", p->Dde, false);
  }
  // pict is the default of cf and is left out.
  if (p->Cf != u"pict") FDataStream.WriteAtt(u"cf", std::u16string_view(p->Cf));
  // The picture's number follows that of the kept parts. It is stored in info because
  // WriteControlParts has to create the relationship under exactly this id.
  if (p->PictureData) {
    info.PictureRelNumber = ++relCounter;
    FDataStream.WriteRelationship(u"id", info.PictureRelNumber);
  }
  // The anchor goes out as the stored XML. It is a child element, so it has to follow the last
  // attribute, the id above included.
  if (!p->AnchorXml.empty()) FDataStream.WriteRaw(p->AnchorXml);
  FDataStream.WriteEndElement();
}

// Repeats the numbering done while the sheet was written, so relCounter must come in with the
// value it had before the first entry, and the entries' numbers must follow each other without
// gaps. From 4, an entry with parts and a picture uses 5 and 6, and the next form control gets 7.
void TXlsxRecordWriter::WriteControlParts(int32_t& relCounter) {
  for (const TControlSaveInfo& info : FControls) {
    // An index of 0 or more points into FFormControls. Entries kept from a file have a negative
    // one and use Definition instead.
    if (info.FormControl >= 0) {
      ++relCounter;
      const std::u16string name =
          TOpenXmlWriter::GetFileUri(u"/xl/ctrlProps/ctrlProp", ++FPartNames.Controls);
      FDataStream.CreatePart(name, u"application/vnd.ms-excel.controlproperties+xml");
      FDataStream.CreateRelationshipFromUri(FSheetUri, FormControlPropertiesRelType, relCounter);
      FDataStream.WriteStartDocument(u"formControlPr", u"", OpenXmlNs::SpreadsheetML2009);
      WriteFormControlPr(FFormControls[static_cast<size_t>(info.FormControl)]);
      FDataStream.WriteEndDocument();
      // Sets the count to where this entry ended in the sheet, so the next entry starts from its
      // own number.
      relCounter = info.RelCounter;
      continue;
    }
    const TControlDefinition& definition = *info.Definition;
    if (const TPartsAndRelationships* tree = Tree(definition)) {
      ++relCounter;
      FDataStream.WriteAllParts(FDataStream.GetRId(relCounter), FSheetUri, *tree);
    }
    const TControlProperties* p = definition.Properties.get();
    if (info.PictureRelNumber > 0 && p && p->PictureData) {
      std::u16string name = p->PictureTarget;
      if (name.empty()) name = u"/xl/media/image1.bin";
      // Pictures shared by several entries are written once.
      const auto written = FControlPictures.find(p->PictureData.get());
      if (written != FControlPictures.end()) {
        name = written->second;
      } else {
        // The wanted name may already be taken in the package, so the name actually used is the
        // one stored for later entries.
        name = FDataStream.CreateUniqueUri(name);
        FDataStream.WritePart(name, p->PictureContentType, *p->PictureData);
        FControlPictures.emplace(p->PictureData.get(), name);
      }
      // Needed for each entry, also when the picture part was already written, since each has its
      // own id in the sheet.
      FDataStream.CreateRelationshipToUri(FSheetUri, TOpenXmlWriter::MakeRelativeUri(FSheetUri, name), 0,
                                          FDataStream.Namespaces().ImageRelType,
                                          FDataStream.GetRId(info.PictureRelNumber));
    }
    relCounter = info.RelCounter;
  }
  FControls.clear();
  FFormControls.clear();
}

} // namespace sarvex
