// OLE objects and ActiveX controls of a sheet, as the sheet keeps them from the XLSX file they were
// read from: the oleObjects and controls elements, each entry with its properties and anchor, and
// after the sheet part the parts each entry relates to, written back whole, and its picture.
#include "sarvex/model/Sheet.h"
#include "sarvex/model/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

const TPartsAndRelationships* Tree(const TControlDefinition& definition) {
  return static_cast<const TPartsAndRelationships*>(definition.KeptParts.get());
}

} // namespace

void TXlsxRecordWriter::WriteOleObjects(TSheet& sheet, int32_t& relCounter) {
  FControls.clear();
  if (!sheet.XlsxParts || sheet.XlsxParts->OleObjectCount() == 0) return;
  FDataStream.WriteStartAlternateContent();
  FDataStream.WriteChoice(u"x14", OpenXmlNs::SpreadsheetML2009);
  FDataStream.WriteStartElement(u"oleObjects", false);
  for (const auto& entry : sheet.XlsxParts->Controls)
    if (!entry.second->IsControl) WriteControl(*entry.second, relCounter);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteControls(TSheet& sheet, int32_t& relCounter) {
  if (!sheet.XlsxParts || sheet.XlsxParts->ActiveXControlCount() == 0) return;
  FDataStream.WriteStartElement(u"controls", false);
  for (const auto& entry : sheet.XlsxParts->Controls)
    if (entry.second->IsControl) WriteControl(*entry.second, relCounter);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteControl(const TControlDefinition& definition, int32_t& relCounter) {
  FDataStream.WriteStartAlternateContent();
  FDataStream.WriteChoice(u"x14", OpenXmlNs::SpreadsheetML2009);
  int32_t scratch = relCounter;
  TControlSaveInfo info{0, &definition, -1};
  StartWriteControlDef(definition, relCounter);
  WriteControlPr(definition, relCounter, info);
  FDataStream.WriteEndElement();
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
  FDataStream.WriteAtt(u"shapeId", definition.ShapeId);
  if (definition.KeptParts) FDataStream.WriteRelationship(u"id", ++relCounter);
}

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
  if (definition.IsControl) {
    FDataStream.WriteAtt(u"linkedCell", std::u16string_view(p->LinkedCell));
    FDataStream.WriteAtt(u"listFillRange", std::u16string_view(p->ListFillRange));
  } else {
    FDataStream.WriteAtt(u"dde", p->Dde, false);
  }
  if (p->Cf != u"pict") FDataStream.WriteAtt(u"cf", std::u16string_view(p->Cf));
  if (p->PictureData) {
    info.PictureRelNumber = ++relCounter;
    FDataStream.WriteRelationship(u"id", info.PictureRelNumber);
  }
  if (!p->AnchorXml.empty()) FDataStream.WriteRaw(p->AnchorXml);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteControlParts(int32_t& relCounter) {
  for (const TControlSaveInfo& info : FControls) {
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
        name = FDataStream.CreateUniqueUri(name);
        FDataStream.WritePart(name, p->PictureContentType, *p->PictureData);
        FControlPictures.emplace(p->PictureData.get(), name);
      }
      FDataStream.CreateRelationshipToUri(FSheetUri, TOpenXmlWriter::MakeRelativeUri(FSheetUri, name), 0,
                                          FDataStream.Namespaces().ImageRelType,
                                          FDataStream.GetRId(info.PictureRelNumber));
    }
    relCounter = info.RelCounter;
  }
  FControls.clear();
}

} // namespace sarvex
