// The package's document properties and the parts the workbook only keeps to write back: custom
// XML items, custom data stores, the ribbon customisation, add-in task panes and every package or
// workbook relationship that no reader follows.
#include <algorithm>
#include <optional>
#include <set>

#include "runtime/Stream.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/XlsxKeptParts.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

constexpr std::u16string_view DublinCoreNs = u"http://purl.org/dc/elements/1.1/";
constexpr std::u16string_view DcTermsNs = u"http://purl.org/dc/terms/";
constexpr std::u16string_view TransitionalVTypes = u"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr std::u16string_view StrictVTypes = u"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes";

// Reads the children of the element the cursor stands on, one call per child; a child the
// callback leaves unread (the cursor still on it) is consumed and dropped.
template <class F>
void EachChild(TOpenXmlReader& r, F&& child) {
  // An element without children has no end tag to wait for: step past it and never call back.
  if (r.IsSimpleTag()) {
    r.NextTag();
    return;
  }
  // Saved before moving, because the reader's current name changes with each child and the end
  // test needs the parent's.
  const std::u16string raw = r.RecordRawName();
  r.NextTag();
  while (!r.AtEndElement(raw)) {
    // The callback must return true only after consuming the child. Returning true with the cursor
    // unmoved would repeat the same child forever.
    if (!child()) r.FinishTagAndIgnoreChildren();
  }
}

// The top-level elements of the selected part: the one named is read, the others dropped.
template <class F>
void ForEachTopElement(TOpenXmlReader& r, std::u16string_view name, F&& read) {
  // With no tag to read, the callback is never run and the caller's freshly created object stays
  // empty.
  if (!r.NextTag()) return;
  while (!r.Eof()) {
    // End tags are stepped over here, so that only start elements reach the name test. The read
    // callback has to consume its element, or the loop would meet it again.
    if (r.AtEndElement()) {
      if (!r.NextTag()) return;
      continue;
    }
    if (r.RecordName() == name)
      read();
    else
      r.FinishTagAndIgnoreChildren();
  }
}

// One value element of a custom property.
struct TPropertyValue {
  // Starts as 5, the kind for everything else, and changes only when the type name is found in
  // ValueTypeNames.
  int32_t Kind = 5;
  std::u16string TypeName;
  std::u16string Text;
  bool IsXml = false;
};

// The position in this array is the Kind, so the order must not change: "lpwstr" is 0, "bool" is 3
// and "filetime" is 4.
constexpr std::u16string_view ValueTypeNames[] = {u"lpwstr", u"r8", u"i4", u"bool", u"filetime"};

// The value a child of "property" holds: the five simple kinds in the value-types namespace by
// their text; everything else as kind 5, its text when it is plain text in that namespace,
// otherwise its whole XML (vectors, arrays, elements of other namespaces), written back as read.
TPropertyValue ReadPropertyValue(TOpenXmlReader& r) {
  TPropertyValue v;
  // The name and namespace are taken first because GetXml consumes the element and moves the
  // cursor on.
  v.TypeName = r.RecordLocalName();
  const std::u16string ns = r.RecordNamespace();
  const bool vtypes = ns == TransitionalVTypes || ns == StrictVTypes;
  std::u16string xml;
  r.GetXml(xml);
  // The element is parsed a second time from its own XML. That way the test for plain text can
  // fail and the complete XML is still at hand to be kept instead.
  const std::vector<uint8_t> bytes = TEncoding::UTF8().GetBytes(xml);
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  TXmlReader fragment(input);
  fragment.Read();
  std::u16string text;
  const bool plain = fragment.TryReadElementContentAsString(text);
  // An "i4" holding 42 gives Kind 2 and Text "42". An "lpstr" holding abc matches no name, so it
  // stays Kind 5 with Text "abc" and needs its TypeName to be told apart. A "vector" with child
  // elements is not plain and falls through to the XML case.
  if (vtypes && plain) {
    for (size_t k = 0; k < std::size(ValueTypeNames); ++k)
      if (ValueTypeNames[k] == v.TypeName) v.Kind = static_cast<int32_t>(k);
    v.Text = std::move(text);
    return v;
  }
  v.Text = std::move(xml);
  v.IsXml = true;
  return v;
}

// A property as read from the part, held back until all of them are known, since free ids can be
// given out only then.
struct TReadProperty {
  std::u16string Name;
  std::u16string FmtId;
  int32_t Id = 0;
  std::u16string LinkTarget;
  TPropertyValue Value;
};

// One "property" element. A property with no value is skipped; with several, the last counts.
std::optional<TReadProperty> ReadProperty(TOpenXmlReader& r) {
  TReadProperty p;
  p.Name = r.GetAttribute(u"name");
  p.FmtId = r.GetAttribute(u"fmtid");
  // A missing id becomes 0, which ReadCustomProperties replaces with a free one.
  p.Id = r.GetAttributeAsInt(u"pid", 0);
  p.LinkTarget = r.GetAttribute(u"linkTarget");
  bool hasValue = false;
  // ReadPropertyValue has consumed the child, hence the constant true. Each further value
  // overwrites the one before it.
  EachChild(r, [&] {
    p.Value = ReadPropertyValue(r);
    hasValue = true;
    return true;
  });
  if (!hasValue) return std::nullopt;
  return p;
}

// The part is addressed by its URI, so the relationship id stays empty. No bytes are reserved in
// front of the data, and the content type is dropped.
std::vector<uint8_t> PartBytes(TOpenXmlReader& r, std::u16string_view uri) {
  std::u16string contentType;
  return r.GetRelationshipData(0, 0, u"", uri, contentType);
}

} // namespace

// Runs the readers for everything at package and workbook level. When the caller supplied no
// FileProps, the properties are read into a scratch object and discarded. The core properties must
// come before the extended ones: ReadCoreFileProperties replaces props.Core, which would lose the
// application name that ReadExtendedProperties stores there.
void TXlsxRecordLoader::ReadWorkbookParts(TWorkbookGlobals& globals) {
  TFileProps scratch;
  TFileProps& props = FileProps ? *FileProps : scratch;
  ReadCoreFileProperties(props);
  ReadExtendedFileProperties(props);
  ReadCustomFileProperties(props);
  ReadCustomXMLData(*globals.CustomXMLData);
  ReadCustomData(*globals.CustomData);
  ReadUserCustomization(globals);
  ReadWebAddinTaskPanes(globals);
  ReadUnknownParts(globals);
}

// ---- document properties ----

void TXlsxRecordLoader::ReadCoreFileProperties(TFileProps& props) {
  // A new object replaces any earlier one, so nothing from a previous read lingers.
  props.Core = std::make_unique<TCoreFileProps>();
  FDataStream.SelectCoreFileProps();
  ForEachTopElement(FDataStream, u"coreProperties", [&] { ReadCoreProperties(props); });
}

void TXlsxRecordLoader::ReadCoreProperties(TFileProps& props) {
  TOpenXmlReader& r = FDataStream;
  TCoreFileProps& core = *props.Core;
  EachChild(r, [&] {
    const std::u16string ns = r.RecordNamespace();
    const std::u16string& name = r.RecordLocalName();
    // The namespace and the name together choose the target. A "title" outside the Dublin Core
    // namespace, for instance, leaves the pointer null.
    std::u16string* field = nullptr;
    if (ns == DublinCoreNs) {
      if (name == u"title") field = &core.Title;
      else if (name == u"subject") field = &core.Subject;
      else if (name == u"creator") field = &core.Creator;
      else if (name == u"description") field = &core.Description;
    } else if (ns == DcTermsNs) {
      if (name == u"created") field = &core.Created;
      else if (name == u"modified") field = &core.Modified;
    } else if (ns == OpenXmlNs::CorePropertiesNs) {
      if (name == u"category") field = &core.Category;
      else if (name == u"contentStatus") field = &core.ContentStatus;
      else if (name == u"keywords") field = &core.Keywords;
      else if (name == u"lastModifiedBy") field = &core.LastModifiedBy;
      else if (name == u"revision") field = &core.Revision;
      else if (name == u"version") field = &core.Version;
    }
    // Returning false with the cursor unmoved lets EachChild drop the unknown element.
    if (!field) return false;
    *field = r.ReadValueAsString();
    return true;
  });
}

void TXlsxRecordLoader::ReadExtendedFileProperties(TFileProps& props) {
  props.Extended = std::make_unique<TExtendedFileProps>();
  FDataStream.SelectExtendedFileProps();
  ForEachTopElement(FDataStream, u"Properties", [&] { ReadExtendedProperties(props); });
}

void TXlsxRecordLoader::ReadExtendedProperties(TFileProps& props) {
  TOpenXmlReader& r = FDataStream;
  TExtendedFileProps& extended = *props.Extended;
  // "Application" sits in the extended part but is stored with the core properties, so that object
  // has to exist here.
  if (!props.Core) props.Core = std::make_unique<TCoreFileProps>();
  EachChild(r, [&] {
    const std::u16string name = r.RecordName();
    std::u16string* field = nullptr;
    if (name == u"Manager") field = &extended.Manager;
    else if (name == u"Company") field = &extended.Company;
    else if (name == u"Template") field = &extended.Template;
    else if (name == u"HyperlinkBase") field = &extended.HyperlinkBase;
    else if (name == u"Application") field = &props.Core->ApplicationName;
    if (!field) return false;
    *field = r.ReadValueAsString();
    return true;
  });
}

void TXlsxRecordLoader::ReadCustomFileProperties(TFileProps& props) {
  props.Custom = std::make_unique<TCustomFileProps>();
  FDataStream.SelectCustomFileProps();
  ForEachTopElement(FDataStream, u"Properties", [&] { ReadCustomProperties(props); });
}

void TXlsxRecordLoader::ReadCustomProperties(TFileProps& props) {
  TOpenXmlReader& r = FDataStream;
  // Collected in full before anything is added, because an id further down the part may already
  // occupy a number that would otherwise be given out.
  std::vector<TReadProperty> read;
  EachChild(r, [&] {
    if (r.RecordName() != u"property") return false;
    if (auto p = ReadProperty(r)) read.push_back(std::move(*p));
    return true;
  });
  // Ids 0 and 1 are reserved: a property without a usable id gets the next one free from 2, so
  // that the workbook can be saved again.
  std::set<int32_t> used;
  for (const TReadProperty& p : read)
    if (p.Id >= 2) used.insert(p.Id);
  // With ids 0, 2, 1 and 5 in the part, used starts as {2, 5}. The first property gets 3, the
  // third gets 4, and the other two keep theirs.
  int32_t next = 2;
  for (TReadProperty& p : read) {
    if (p.Id >= 2) continue;
    while (used.count(next)) ++next;
    p.Id = next;
    used.insert(next);
  }
  for (const TReadProperty& p : read) {
    // The type name is passed only for kind 5; for kinds 0 to 4 the kind already tells the type.
    TDocumentCustomProperty property =
        TDocumentCustomProperty::Create(p.Name, TCustomFileProps::FmtIdNotNull(p.FmtId), p.Id, p.Value.Text,
                                        p.LinkTarget, p.Value.Kind, p.Value.Kind == 5 ? p.Value.TypeName : u"");
    // Marks the text as markup, to be told apart from a plain string value.
    property.ValueIsXml = p.Value.IsXml;
    props.Custom->Add(std::move(property));
  }
}

// ---- custom XML items and custom data stores ----

void TXlsxRecordLoader::ReadCustomXMLData(TCustomDataStorageList& items) {
  items.Clear();
  bool macros = false, isTemplate = false;
  // Relationships are looked up from the current part, so the workbook has to be selected first.
  // The URIs are then collected before the loop, which selects other parts.
  FDataStream.SelectWorkbook(macros, isTemplate);
  const std::vector<std::u16string> uris = FDataStream.GetUrisForCurrentPartRelationship(Namespaces().CustomXmlRelType);
  for (const std::u16string& uri : uris) {
    if (!FDataStream.PartExists(uri)) {
      // Tolerated or not, an item whose part is missing is no item.
      FDataStream.DealWithUnexistingPart(uri);
      continue;
    }
    TCustomDataStorage& item =
        items.Add(std::make_unique<TCustomDataStorage>(uri, PartBytes(FDataStream, uri)));
    // Makes the item's part current, because AddCustomXMLDataProps looks up relationships from
    // there.
    FDataStream.SelectMasterPartFromUri(uri, u"");
    AddCustomXMLDataProps(item);
  }
}

// Expects the item's own part to be the current one. The list of URIs is complete before the loop,
// since selecting each properties part changes the current part.
void TXlsxRecordLoader::AddCustomXMLDataProps(TCustomDataStorage& item) {
  const std::vector<std::u16string> uris =
      FDataStream.GetUrisForCurrentPartRelationship(Namespaces().CustomXmlPropsRelType);
  for (const std::u16string& uri : uris) {
    if (!FDataStream.PartExists(uri)) {
      FDataStream.DealWithUnexistingPart(uri);
      continue;
    }
    FDataStream.SelectMasterPartFromUri(uri, Namespaces().CustomXmlDataPropsNamespace);
    // A properties part without any element adds no entry.
    if (!FDataStream.NextTag()) continue;
    std::u16string xml;
    FDataStream.GetXml(xml);
    item.Props.push_back(std::make_unique<TCustomDataStorageProp>(uri, std::move(xml)));
  }
}

// Follows the same steps as ReadCustomXMLData, but here the part related from the workbook is the
// properties part, and its bytes become the store. The data parts hang below it and are added as
// the store's Props.
void TXlsxRecordLoader::ReadCustomData(TCustomDataStorageList& stores) {
  stores.Clear();
  bool macros = false, isTemplate = false;
  FDataStream.SelectWorkbook(macros, isTemplate);
  const std::vector<std::u16string> uris =
      FDataStream.GetUrisForCurrentPartRelationship(KeptPartTypes::CustomDataProps());
  for (const std::u16string& uri : uris) {
    if (!FDataStream.PartExists(uri)) {
      FDataStream.DealWithUnexistingPart(uri);
      continue;
    }
    TCustomDataStorage& store =
        stores.Add(std::make_unique<TCustomDataStorage>(uri, PartBytes(FDataStream, uri)));
    FDataStream.SelectMasterPartFromUri(uri, u"");
    AddCustomDataProps(store);
  }
}

void TXlsxRecordLoader::AddCustomDataProps(TCustomDataStorage& store) {
  // The URIs are fetched once, from the store's part that ReadCustomData selected. The loop reads
  // by URI and selects nothing, so that part stays current.
  for (const std::u16string& uri : FDataStream.GetUrisForCurrentPartRelationship(KeptPartTypes::CustomData())) {
    if (!FDataStream.PartExists(uri)) {
      FDataStream.DealWithUnexistingPart(uri);
      continue;
    }
    // Unlike in PartBytes, the content type is kept with the data.
    std::u16string contentType;
    std::vector<uint8_t> data = FDataStream.GetRelationshipData(0, 0, u"", uri, contentType);
    store.Props.push_back(std::make_unique<TCustomDataStorageProp>(uri, std::move(data), std::move(contentType)));
  }
}

// ---- kept package parts ----

void TXlsxRecordLoader::ReadUserCustomization(TWorkbookGlobals& globals) {
  // The empty part name stands for the package itself, so this follows a package relationship and
  // not one of the workbook.
  globals.UserCustomization = FDataStream.GetPart(u"", KeptPartTypes::UserCustomization(), 0, 0);
}

void TXlsxRecordLoader::ReadWebAddinTaskPanes(TWorkbookGlobals& globals) {
  // The trees of an earlier read have to go first, as the loop only appends.
  globals.DestroyWebAddinTaskPanes();
  // This call names the relationship type to collect, whereas GetAllParts in ReadUnknownParts
  // takes the types to leave out.
  for (auto& tree : FDataStream.GetAllPartsInclusive(u"", KeptPartTypes::WebExtensionTaskPanes()))
    globals.WebAddinTaskPanes.push_back(std::move(tree));
}

void TXlsxRecordLoader::ReadUnknownParts(TWorkbookGlobals& globals) {
  const TOpenXmlNamespaces& ns = Namespaces();
  // Package relationships handled elsewhere. A type that gains its own reader has to be added
  // here, or its part would also be kept as unknown.
  const std::vector<std::u16string> packageExcluded = {
      ns.OfficeDocumentRelType,          std::u16string(OpenXmlNs::CorePropertiesRelType),
      ns.ExtendedPropertiesRelType,      ns.CustomPropertiesRelType,
      KeptPartTypes::CustomDataProps(),  KeptPartTypes::VbaProject(),
      KeptPartTypes::UserCustomization(), ns.ThumbnailRelType,
      ns.CustomXmlRelType,               KeptPartTypes::WebExtensionTaskPanes()};
  globals.UnknownParts.clear();
  for (auto& tree : FDataStream.GetAllParts(u"", packageExcluded)) globals.UnknownParts.push_back(std::move(tree));

  // The workbook's own relationships that a reader follows, or that are rebuilt on saving (the
  // calculation chain); whatever else hangs off the workbook (cell metadata, rich values, people
  // of threaded comments...) is kept with the parts below it.
  const std::u16string relBase = ns.OfficeDocumentRelType.substr(0, ns.OfficeDocumentRelType.rfind(u'/') + 1);
  // The macro sheet types are built on this fixed base. The calculation chain instead uses
  // relBase, cut just after the last slash of the file's own document relationship type, so it
  // follows the namespace set in use.
  const std::u16string office2006(OpenXmlNs::OfficeRelationships2006);
  const std::vector<std::u16string> workbookFollowed = {
      ns.WorksheetRelType,
      ns.ChartSheetRelType,
      ns.DialogSheetRelType,
      office2006 + u"/xlMacrosheet",
      office2006 + u"/xlIntlMacrosheet",
      ns.SharedStringsRelType,
      ns.StylesRelType,
      ns.ThemeRelType,
      ns.ExternalLinkRelType,
      ns.ConnectionsRelType,
      ns.CustomXmlRelType,
      ns.PivotCacheDefinitionRelType,
      KeptPartTypes::CustomDataProps(),
      KeptPartTypes::VbaProject(),
      KeptPartTypes::Cat(KeptPartTypes::OfficeRelationships2007, u"/slicerCache"),
      KeptPartTypes::Cat(KeptPartTypes::OfficeRelationships2011, u"/timelineCache"),
      relBase + u"calcChain"};
  // Cleared before the early return, so that no parts of an earlier read remain when there is no
  // workbook part.
  globals.UnknownWorkbookParts.clear();
  // An empty name would mean the package in GetAllParts, and package relationships would be
  // collected as the workbook's.
  if (FDataStream.WorkbookUri().empty()) return;
  for (auto& tree : FDataStream.GetAllParts(FDataStream.WorkbookUri(), workbookFollowed))
    globals.UnknownWorkbookParts.push_back(std::move(tree));
}

} // namespace sarvex
