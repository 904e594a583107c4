// Parts of a sheet that the model keeps as read: query tables (of the sheet and of its tables),
// slicers and timelines as the XML text of their parts, and OLE objects and ActiveX controls with
// the parts they relate to kept whole. Form controls are read with their control-properties parts
// and wait in the sheet's legacy info for the shapes that show them. Each target part is read once
// per sheet and list, and a relationship of a part to itself is passed over, so a package relating
// parts in a circle reads to its end.
#include <memory>
#include <set>
#include <string>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/XlsxKeptParts.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

constexpr std::u16string_view OleIconAspect = u"DVASPECT_ICON";
// The relationship of a form control to its properties, transitional in strict packages too; in
// a strict package's own namespace it is kept whole like an ActiveX part.
constexpr std::u16string_view FormControlPropertiesRelType =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/ctrlProp";

TXlsxKeptSheetParts& KeptParts(TSheet& sheet) {
  if (!sheet.XlsxParts) sheet.XlsxParts = std::make_unique<TXlsxKeptSheetParts>();
  return *sheet.XlsxParts;
}

// Pops the part pushed by SelectFromCurrentPartAndPush, also on failure.
struct TPartScope {
  TOpenXmlReader& R;
  ~TPartScope() { R.PopPart(); }
};

// The part a relationship of the current part leads to; empty for none, for an outside target
// and for the current part itself.
std::u16string TargetOf(TOpenXmlReader& r, std::u16string_view relId) {
  const TPackagePartReader* part = r.CurrentPart();
  if (!part) return {};
  const TRelationship* rel = part->FindRelationship(relId);
  if (!rel || rel->TargetMode == 1) return {};
  std::u16string uri = TOpenXmlManager::ResolvePartUri(part->PartName(), rel->Target);
  return uri == part->PartName() ? std::u16string() : uri;
}

void TraceLeftOut(std::u16string_view kind, std::u16string_view name, int64_t shapeId) {
  if (!TSarvexTrace::Get_HasListeners()) return;
  const std::u16string named = name.empty() ? std::u16string() : u" \"" + std::u16string(name) + u"\"";
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      (kind.starts_with(u"A") || kind.starts_with(u"O") ? u"An " : u"A ") + std::u16string(kind) + named +
          (shapeId < 0 ? std::u16string(u" has no shape id")
                       : u" gives the shape id " + std::u16string(Convert::ToString(shapeId)) + u" of a later object") +
          u"; it is left out."));
}

} // namespace

std::u16string TXlsxRecordLoader::ReadKeptRootXml(std::u16string_view relId, std::u16string_view ns,
                                                  std::set<std::u16string>& read) {
  TOpenXmlReader& r = FDataStream;
  const std::u16string target = TargetOf(r, relId);
  if (target.empty() || !read.insert(target).second) return {};
  r.SelectFromCurrentPartAndPush(relId, ns);
  TPartScope scope{r};
  if (!r.NextTag() || r.Eof()) return {};
  return CurrentXml(r);
}

// ---- query tables

void TXlsxRecordLoader::ReadQueryTables(TSheet& sheet) {
  const TPackagePartReader* part = FDataStream.CurrentPart();
  if (!part) return;
  std::set<std::u16string> read;
  for (const TRelationship& rel : part->GetRelationshipsByType(Namespaces().QueryTableRelType)) {
    std::u16string xml = ReadKeptRootXml(rel.Id, Namespaces().MainNamespace, read);
    if (!xml.empty()) KeptParts(sheet).QueryTables.Add(TXlsxQueryTable::Create(std::move(xml)));
  }
}

std::unique_ptr<TXlsxQueryTable> TXlsxRecordLoader::ReadQueryTableForTable() {
  const TPackagePartReader* part = FDataStream.CurrentPart();
  if (!part) return nullptr;
  // A table has at most one query table; a second relationship is passed over.
  std::set<std::u16string> read;
  for (const TRelationship& rel : part->GetRelationshipsByType(Namespaces().QueryTableRelType)) {
    std::u16string xml = ReadKeptRootXml(rel.Id, Namespaces().MainNamespace, read);
    if (!xml.empty()) return TXlsxQueryTable::Create(std::move(xml));
  }
  return nullptr;
}

// ---- slicers and timelines

void TXlsxRecordLoader::ReadKeptRefList(std::u16string_view ns, std::u16string_view listName,
                                        std::u16string_view refName, std::vector<std::u16string>& target) {
  TOpenXmlReader& r = FDataStream;
  TDefaultNamespaceScope scope(r, ns);
  std::set<std::u16string> read;
  std::u16string extRaw;
  if (!EnterChildren(r, extRaw)) return;
  while (!r.AtEndElement(extRaw)) {
    std::u16string listRaw;
    if (r.RecordLocalName() != listName) {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    if (!EnterChildren(r, listRaw)) continue;
    while (!r.AtEndElement(listRaw)) {
      if (r.RecordLocalName() != refName) {
        r.FinishTagAndIgnoreChildren();
        continue;
      }
      const std::u16string id = r.GetRelationship(u"id");
      r.FinishTagAndIgnoreChildren();
      if (id.empty()) continue;
      std::u16string xml = ReadKeptRootXml(id, ns, read);
      if (!xml.empty()) target.push_back(std::move(xml));
    }
  }
}

void TXlsxRecordLoader::ReadSlicers(TSheet& sheet, bool is2013) {
  TXlsxKeptSheetParts& parts = KeptParts(sheet);
  ReadKeptRefList(OpenXmlNs::SpreadsheetML2009, u"slicerList", u"slicer", is2013 ? parts.TableSlicers : parts.Slicers);
}

void TXlsxRecordLoader::ReadTimelines(TSheet& sheet) {
  std::vector<std::u16string> texts;
  ReadKeptRefList(OpenXmlNs::SpreadsheetML2010, u"timelineRefs", u"timelineRef", texts);
  for (std::u16string& xml : texts) KeptParts(sheet).Timelines.Add(TTimeline::Create(std::move(xml)));
}

// ---- OLE objects and ActiveX controls

std::unique_ptr<TSarvexObject> TXlsxRecordLoader::ReadSharedParts(std::u16string_view relId, TKeptTargets& targets) {
  TOpenXmlReader& r = FDataStream;
  const std::u16string uri = TargetOf(r, relId);
  const auto seen = uri.empty() ? targets.Parts.end() : targets.Parts.find(uri);
  if (seen != targets.Parts.end()) {
    // Read once: the entry shares the bytes (and so the written part) of the first.
    auto node = std::make_unique<TPartsAndRelationships>(false);
    node->Relationship = *r.CurrentPart()->FindRelationship(relId);
    node->ContentType = seen->second.ContentType;
    node->Data = seen->second.Data;
    return node;
  }
  std::unique_ptr<TPartsAndRelationships> parts = r.ReadAllParts(relId);
  // A part the package lacks (its absence tolerated) leaves nothing to relate to.
  if (!parts->Data) return nullptr;
  if (!uri.empty()) targets.Parts.emplace(uri, TKeptTargets::TPart{parts->Data, parts->ContentType});
  return parts;
}

void TXlsxRecordLoader::ReadOleObjects(TSheet& sheet) { ReadControlList(sheet, u"oleObject", false); }

void TXlsxRecordLoader::ReadControls(TSheet& sheet) { ReadControlList(sheet, u"control", true); }

void TXlsxRecordLoader::ReadControlList(TSheet& sheet, std::u16string_view childName, bool isControl) {
  TOpenXmlReader& r = FDataStream;
  TKeptTargets targets;
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() != childName) {
      r.FinishTagAndIgnoreChildren();
      continue;
    }
    auto definition = std::make_unique<TControlDefinition>(isControl);
    ReadControlOrOle(*definition, targets);
    const int64_t id = definition->ShapeId;
    if (definition->FormControlProperties) {
      // Form controls join their shapes once the sheet part is read; shape ids of legacy shapes
      // are 32-bit.
      if (id < 0) {
        TraceLeftOut(u"form control", definition->Name, id);
        continue;
      }
      if (id > INT32_MAX || !FLegacyInfo) {
        sheet.NoteUnreadFeature(u"form controls");
        continue;
      }
      FLegacyInfo->Controls[static_cast<int32_t>(id)] = std::move(definition);
      continue;
    }
    // Objects are kept by shape id: one without an id, or before another with its id, is left out.
    const auto& controls = KeptParts(sheet).Controls;
    if (id < 0 || controls.count(id))
      TraceLeftOut(isControl ? u"ActiveX control" : u"OLE object", id < 0 ? definition->Name : controls.at(id)->Name,
                   id);
    if (id >= 0) KeptParts(sheet).Controls[id] = std::move(definition);
  }
}

void TXlsxRecordLoader::ReadControlOrOle(TControlDefinition& definition, TKeptTargets& targets) {
  TOpenXmlReader& r = FDataStream;
  definition.ShapeId = r.GetAttributeAsLong(u"shapeId", -1);
  if (!definition.IsControl) {
    definition.ProgId = r.GetAttribute(u"progId");
    definition.Link = r.GetAttribute(u"link");
    definition.OleUpdate = r.GetAttribute(u"oleUpdate");
    definition.DisplayAsIcon = r.GetAttribute(u"dvAspect") == OleIconAspect;
    definition.AutoLoad = r.GetAttributeAsBool(u"autoLoad", false);
  }
  definition.Name = r.GetAttribute(u"name");
  const std::u16string id = r.GetRelationship(u"id");
  if (!id.empty()) {
    const std::u16string relType = r.GetRelationshipType(id);
    if (definition.IsControl && relType == FormControlPropertiesRelType) {
      // A form control whose part is missing keeps what its shapes say.
      definition.FormControlProperties = std::make_unique<TFormControlProperties>();
      ReadCtrlProp(definition, id);
    }
    else if (!relType.empty()) definition.KeptParts = ReadSharedParts(id, targets);
  }
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"controlPr" || name == u"objectPr") ReadControlPr(definition, targets);
    else r.FinishTagAndIgnoreChildren();
  }
}

// ---- form controls

int32_t TXlsxRecordLoader::GetFormControlPrObjectType(std::u16string_view text) {
  static constexpr std::pair<std::u16string_view, int32_t> types[] = {
      {u"Button", 7}, {u"CheckBox", 11}, {u"Radio", 12}, {u"Label", 14}, {u"Spin", 16},
      {u"Scroll", 17}, {u"List", 18},    {u"GBox", 19},  {u"Drop", 20}};
  for (const auto& [name, type] : types)
    if (name == text) return type;
  return -1;
}

int32_t TXlsxRecordLoader::GetChecked(std::u16string_view text) {
  if (text == u"Unchecked") return 0;
  if (text == u"Checked") return 1;
  if (text == u"Mixed") return 2;
  return -1;
}

int32_t TXlsxRecordLoader::GetSelTypeOXML(std::u16string_view text) {
  if (text == u"multi") return 1;
  if (text == u"extend") return 2;
  return 0;
}

std::vector<int32_t> TXlsxRecordLoader::GetMultiSel(std::u16string_view text) {
  std::vector<int32_t> result;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u',', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view item = text.substr(start, end - start);
    while (!item.empty() && (item.front() == u' ' || item.front() == u'\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == u' ' || item.back() == u'\t')) item.remove_suffix(1);
    int64_t value = 0;
    bool ok = !item.empty() && item.size() <= 10;
    for (const char16_t c : item) {
      if (c < u'0' || c > u'9') {
        ok = false;
        break;
      }
      value = value * 10 + (c - u'0');
    }
    if (ok && value <= INT32_MAX) result.push_back(static_cast<int32_t>(value));
    start = end + 1;
  }
  return result;
}

void TXlsxRecordLoader::ReadCtrlProp(TControlDefinition& definition, std::u16string_view relId) {
  TOpenXmlReader& r = FDataStream;
  if (TargetOf(r, relId).empty()) return;
  r.SelectFromCurrentPartAndPush(relId, OpenXmlNs::SpreadsheetML2009);
  TPartScope scope{r};
  while (r.NextTag()) {
    if (r.RecordName() == u"formControlPr") ReadformControlPr(definition);
    else r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordLoader::ReadformControlPr(TControlDefinition& definition) {
  TOpenXmlReader& r = FDataStream;
  auto p = std::make_unique<TFormControlProperties>();
  const auto number = [&r](std::u16string_view name, int32_t fallback) {
    const int64_t value = r.GetAttributeAsLong(name, fallback);
    return value < INT32_MIN || value > INT32_MAX ? fallback : static_cast<int32_t>(value);
  };
  p->ObjectType = GetFormControlPrObjectType(r.GetAttribute(u"objectType"));
  p->Checked = GetChecked(r.GetAttribute(u"checked"));
  p->DropLines = number(u"dropLines", -1);
  p->Dx = number(u"dx", -1);
  p->FmlaLink = r.GetAttribute(u"fmlaLink");
  if (p->FmlaLink.empty()) p->FmlaLink = r.GetAttribute(u"fmlaTxbx");
  p->FmlaRange = r.GetAttribute(u"fmlaRange");
  p->Horiz = r.GetAttributeAsBool(u"horiz", false);
  p->Inc = number(u"inc", 1);
  p->LockText = r.GetAttributeAsBool(u"lockText", false);
  p->Max = number(u"max", 0);
  p->Min = number(u"min", 0);
  p->MultiSel = GetMultiSel(r.GetAttribute(u"multiSel"));
  p->NoThreeD = r.GetAttributeAsBool(u"noThreeD", false);
  p->Page = number(u"page", -1);
  p->Sel = number(u"sel", -1);
  p->SelType = GetSelTypeOXML(r.GetAttribute(u"seltype"));
  p->Val = number(u"val", -1);
  // The list items among the children are no part of the model.
  r.FinishTagAndIgnoreChildren();
  definition.FormControlProperties = std::move(p);
}

void TXlsxRecordLoader::ReadControlPr(TControlDefinition& definition, TKeptTargets& targets) {
  TOpenXmlReader& r = FDataStream;
  auto p = std::make_unique<TControlProperties>();
  p->Locked = r.GetAttributeAsBool(u"locked", true);
  p->DefaultSize = r.GetAttributeAsBool(u"defaultSize", true);
  p->Print = r.GetAttributeAsBool(u"print", true);
  p->Disabled = r.GetAttributeAsBool(u"disabled", false);
  p->RecalcAlways = r.GetAttributeAsBool(u"recalcAlways", false);
  p->UiObject = r.GetAttributeAsBool(u"uiObject", false);
  p->AutoFill = r.GetAttributeAsBool(u"autoFill", true);
  p->AutoLine = r.GetAttributeAsBool(u"autoLine", true);
  p->AutoPict = r.GetAttributeAsBool(u"autoPict", true);
  p->Macro = r.GetAttribute(u"macro");
  p->AltText = r.GetAttribute(u"altText");
  p->LinkedCell = r.GetAttribute(u"linkedCell");
  p->ListFillRange = r.GetAttribute(u"listFillRange");
  p->Cf = r.GetAttribute(u"cf");
  if (p->Cf.empty()) p->Cf = u"pict";
  if (!definition.IsControl) p->Dde = r.GetAttributeAsBool(u"dde", false);
  const std::u16string pictureId = r.GetRelationship(u"id");
  const std::u16string pictureUri = pictureId.empty() ? std::u16string() : TargetOf(r, pictureId);
  if (!pictureUri.empty()) {
    // Objects showing the same picture share its bytes.
    TKeptTargets::TPart& shared = targets.Pictures[pictureUri];
    if (!shared.Data) {
      std::u16string target;
      shared.Data = std::make_shared<const std::vector<uint8_t>>(
          r.GetRelationshipData(u"id", 0, 0, target, shared.ContentType));
    }
    // A picture the package lacks is no picture.
    if (!shared.Data->empty()) {
      p->PictureData = shared.Data;
      p->PictureContentType = shared.ContentType;
      p->PictureTarget = pictureUri;
    }
  }
  std::u16string raw;
  if (EnterChildren(r, raw)) {
    while (!r.AtEndElement(raw)) {
      if (r.RecordName() == u"anchor") p->AnchorXml = CurrentXml(r);
      else r.FinishTagAndIgnoreChildren();
    }
  }
  definition.Properties = std::move(p);
}

} // namespace sarvex
