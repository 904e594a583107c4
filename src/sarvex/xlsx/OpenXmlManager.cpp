/*
 * Builds the two sets of OOXML namespaces and relationship types, turns relationship targets into
 * part names and copies captured part trees. GetNamespaces hands out one of two sets made by the
 * same builder, which differ in their base addresses and in two spellings. ResolvePartUri works on
 * text alone and does not look into a package. Clone makes an independent tree in which bytes that
 * several nodes share are still held once, while Own moves the children out of the node it is
 * called on.
 */
#include "sarvex/xlsx/OpenXmlManager.h"

#include <map>

namespace sarvex {

namespace {
constexpr std::u16string_view TransitionalSpreadsheetML = u"http://schemas.openxmlformats.org/spreadsheetml/2006/";
constexpr std::u16string_view TransitionalOfficeDocument = u"http://schemas.openxmlformats.org/officeDocument/2006/";
constexpr std::u16string_view TransitionalDrawingML = u"http://schemas.openxmlformats.org/drawingml/2006/";
constexpr std::u16string_view TransitionalPackage = u"http://schemas.openxmlformats.org/package/2006/";
constexpr std::u16string_view StrictSpreadsheetML = u"http://purl.oclc.org/ooxml/spreadsheetml/";
constexpr std::u16string_view StrictOfficeDocument = u"http://purl.oclc.org/ooxml/officeDocument/";
constexpr std::u16string_view StrictDrawingML = u"http://purl.oclc.org/ooxml/drawingml/";

std::u16string Cat(std::u16string_view a, std::u16string_view b) {
  std::u16string s(a);
  s += b;
  return s;
}
} // namespace

// Appends fixed names to the base addresses. Each base must end in a slash, because nothing is put
// between the two: a base ending in "spreadsheetml/" and "main" give the main namespace.
TOpenXmlNamespaces TOpenXmlNamespaces::GetStrictOrTransitionalNamespace(bool strict, std::u16string_view sml,
                                                                         std::u16string_view od,
                                                                         std::u16string_view dml,
                                                                         std::u16string_view pkg) {
  // The two kinds of package spell these names differently, with a hyphen in the transitional one
  // and in camel case in the strict one. Both the relationship type and the namespace are built
  // from the same spelling.
  const std::u16string_view ext = strict ? u"extendedProperties" : u"extended-properties";
  const std::u16string_view cust = strict ? u"customProperties" : u"custom-properties";
  const std::u16string rel = Cat(od, u"relationships/");
  TOpenXmlNamespaces n;
  n.Strict = strict;
  n.MainNamespace = Cat(sml, u"main");
  n.OfficeDocumentRelType = rel + u"officeDocument";
  n.SharedStringsRelType = rel + u"sharedStrings";
  n.StylesRelType = rel + u"styles";
  n.ExternalLinkPathRelType = rel + u"externalLinkPath";
  n.ImageRelType = rel + u"image";
  n.ThemeRelType = rel + u"theme";
  n.RelationshipsNamespace = Cat(od, u"relationships");
  n.DrawingMLNamespace = Cat(dml, u"main");
  n.SpreadsheetDrawingNamespace = Cat(dml, u"spreadsheetDrawing");
  n.ChartNamespace = Cat(dml, u"chart");
  n.ChartDrawingNamespace = Cat(dml, u"chartDrawing");
  n.ChartUserShapesRelType = rel + u"chartUserShapes";
  n.ConnectionsRelType = rel + u"connections";
  n.QueryTableRelType = rel + u"queryTable";
  n.ExtendedPropertiesRelType = Cat(rel, ext);
  n.ExtendedPropertiesNamespace = Cat(od, ext);
  n.DocPropsVTypesNamespace = Cat(od, u"docPropsVTypes");
  n.CustomPropertiesRelType = Cat(rel, cust);
  n.CustomPropertiesNamespace = Cat(od, cust);
  n.CustomXmlRelType = rel + u"customXml";
  n.CustomXmlPropsRelType = rel + u"customXmlProps";
  n.CustomXmlDataPropsNamespace = Cat(od, u"customXmlDataProps");
  n.CustomXmlNamespace = Cat(od, u"customXml");
  n.PrinterSettingsRelType = rel + u"printerSettings";
  n.PivotCacheDefinitionRelType = rel + u"pivotCacheDefinition";
  n.PivotTableRelType = rel + u"pivotTable";
  n.MainNamespace2 = n.MainNamespace;
  n.TableRelType = rel + u"table";
  n.HyperlinkRelType = rel + u"hyperlink";
  n.CommentsRelType = rel + u"comments";
  n.DrawingRelType = rel + u"drawing";
  n.WorksheetRelType = rel + u"worksheet";
  n.DialogSheetRelType = rel + u"dialogsheet";
  n.ChartSheetRelType = rel + u"chartsheet";
  n.ChartRelType = rel + u"chart";
  n.ExternalLinkRelType = rel + u"externalLink";
  n.OleObjectRelType = rel + u"oleObject";
  n.ThumbnailRelType = Cat(pkg, u"relationships/metadata/thumbnail");
  return n;
}

const TOpenXmlNamespaces& TOpenXmlNamespaces::GetNamespaces(bool strict) {
  // Built once, read by every reader and writer afterwards.
  static const TOpenXmlNamespaces transitional = GetStrictOrTransitionalNamespace(
      false, TransitionalSpreadsheetML, TransitionalOfficeDocument, TransitionalDrawingML, TransitionalPackage);
  // The strict set passes the office-document base a second time in place of a package base, so
  // its thumbnail type is built from that address.
  static const TOpenXmlNamespaces strictSet = GetStrictOrTransitionalNamespace(
      true, StrictSpreadsheetML, StrictOfficeDocument, StrictDrawingML, StrictOfficeDocument);
  return strict ? strictSet : transitional;
}

// Puts the target behind the source's folder and then removes each "/../" with the folder before
// it. "../drawings/drawing1.xml" seen from "/xl/worksheets/sheet1.xml" first gives
// "/xl/worksheets/../drawings/drawing1.xml" and then "/xl/drawings/drawing1.xml".
std::u16string TOpenXmlManager::ResolvePartUri(std::u16string_view sourceUri, std::u16string_view target) {
  // An absolute target is taken as it stands, whatever the source.
  if (!target.empty() && target[0] == u'/') return std::u16string(target);
  const std::u16string_view source = sourceUri.empty() ? std::u16string_view(u"/") : sourceUri;
  const size_t slash = source.rfind(u'/');
  std::u16string result(source.substr(0, slash == std::u16string_view::npos ? 0 : slash));
  result += u'/';
  result += target;
  for (size_t p; (p = result.find(u"/../")) != std::u16string::npos;) {
    const size_t before = p == 0 ? std::u16string::npos : result.rfind(u'/', p - 1);
    if (before == std::u16string::npos)
      result = result.substr(p + 4);
    else
      result = result.substr(0, before + 1) + result.substr(p + 4);
  }
  return result;
}

namespace {
// A copy of the tree in which a part reached twice (shared, or in a cycle) is again one part:
// copies maps each part's bytes to the copy made of them.
using TCopiedData = std::map<const std::vector<uint8_t>*, std::shared_ptr<const std::vector<uint8_t>>>;
std::unique_ptr<TPartsAndRelationships> CloneSharing(const TPartsAndRelationships& part, TCopiedData& copies) {
  // The copy has a child list exactly when the original has one, so a node without a list stays
  // distinct from one with an empty list.
  auto copy = std::make_unique<TPartsAndRelationships>(part.Children != nullptr);
  if (part.Data) {
    // The lookup creates a null entry the first time these bytes are met. Filling it through the
    // reference lets later nodes with the same vector find the copy.
    std::shared_ptr<const std::vector<uint8_t>>& data = copies[part.Data.get()];
    if (!data) data = std::make_shared<const std::vector<uint8_t>>(*part.Data);
    copy->Data = data;
  }
  copy->ContentType = part.ContentType;
  copy->Relationship = part.Relationship;
  // Null children are kept as null, so positions in the list stay the same.
  if (part.Children)
    for (const auto& child : *part.Children) copy->Children->push_back(child ? CloneSharing(*child, copies) : nullptr);
  return copy;
}
} // namespace

// The map lives for one call, so two clones of the same tree share no bytes with each other or
// with the original.
std::unique_ptr<TPartsAndRelationships> TPartsAndRelationships::Clone() const {
  TCopiedData copies;
  return CloneSharing(*this, copies);
}

std::unique_ptr<TPartsAndRelationships> TPartsAndRelationships::Own() {
  auto result = std::make_unique<TPartsAndRelationships>(false);
  // Sharing the bytes is enough here because the vector is const. The children have a single owner
  // and can only be moved.
  result->Data = Data;
  result->ContentType = ContentType;
  result->Relationship = Relationship;
  result->Children = std::move(Children);
  return result;
}

} // namespace sarvex
