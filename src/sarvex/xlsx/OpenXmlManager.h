#pragma once
// What the OOXML part reader and writer share: the two namespace sets (transitional and
// strict), relationship-target resolution and the small records both sides pass around.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/xlsx/PackageWriter.h"

namespace sarvex {

// Namespaces that are the same in both kinds of package.
namespace OpenXmlNs {
inline constexpr std::u16string_view MarkupCompatibility = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::u16string_view OfficeRelationships2006 = u"http://schemas.microsoft.com/office/2006/relationships";
inline constexpr std::u16string_view DrawingML2010 = u"http://schemas.microsoft.com/office/drawing/2010/main";
inline constexpr std::u16string_view SpreadsheetML2009 = u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
inline constexpr std::u16string_view SpreadsheetML2010 = u"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
inline constexpr std::u16string_view TimeSlicer2012 = u"http://schemas.microsoft.com/office/drawing/2012/timeslicer";
inline constexpr std::u16string_view WebExtension2010 = u"http://schemas.microsoft.com/office/webextensions/webextension/2010/11";
inline constexpr std::u16string_view Slicer2012 = u"http://schemas.microsoft.com/office/drawing/2012/slicer";
inline constexpr std::u16string_view CorePropertiesRelType =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::u16string_view CorePropertiesNs = u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::u16string_view TransitionalOfficeDocumentRelType =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::u16string_view StrictOfficeDocumentRelType =
    u"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
} // namespace OpenXmlNs

// Standard part names the writer uses by default.
namespace OpenXmlUri {
inline constexpr std::u16string_view Workbook = u"/xl/workbook.xml";
inline constexpr std::u16string_view SharedStrings = u"/xl/sharedStrings.xml";
inline constexpr std::u16string_view Connections = u"/xl/connections.xml";
inline constexpr std::u16string_view QueryTablePrefix = u"/xl/queryTables/queryTable";
inline constexpr std::u16string_view Styles = u"/xl/styles.xml";
inline constexpr std::u16string_view Theme = u"/xl/theme/theme1.xml";
inline constexpr std::u16string_view VbaProject = u"/xl/vbaProject.bin";
inline constexpr std::u16string_view CoreProps = u"/docProps/core.xml";
inline constexpr std::u16string_view AppProps = u"/docProps/app.xml";
inline constexpr std::u16string_view CustomProps = u"/docProps/custom.xml";
inline constexpr std::u16string_view ThemeManager = u"/xl/theme/theme/themeManager.xml";
} // namespace OpenXmlUri

// One immutable set of namespace URIs and relationship types. Two instances exist.
class TOpenXmlNamespaces : public TSarvexObject {
public:
  static const TOpenXmlNamespaces& GetNamespaces(bool strict);

  bool Strict;
  std::u16string MainNamespace;
  std::u16string OfficeDocumentRelType;
  std::u16string SharedStringsRelType;
  std::u16string StylesRelType;
  std::u16string ExternalLinkPathRelType;
  std::u16string ImageRelType;
  std::u16string ThemeRelType;
  std::u16string RelationshipsNamespace;
  std::u16string DrawingMLNamespace;
  std::u16string SpreadsheetDrawingNamespace;
  std::u16string ChartNamespace;
  std::u16string ChartDrawingNamespace;
  std::u16string ChartUserShapesRelType;
  std::u16string ConnectionsRelType;
  std::u16string QueryTableRelType;
  std::u16string ExtendedPropertiesRelType;
  std::u16string ExtendedPropertiesNamespace;
  std::u16string DocPropsVTypesNamespace;
  std::u16string CustomPropertiesRelType;
  std::u16string CustomPropertiesNamespace;
  std::u16string CustomXmlRelType;
  std::u16string CustomXmlPropsRelType;
  std::u16string CustomXmlDataPropsNamespace;
  std::u16string CustomXmlNamespace;
  std::u16string PrinterSettingsRelType;
  std::u16string PivotCacheDefinitionRelType;
  std::u16string PivotTableRelType;
  std::u16string MainNamespace2;
  std::u16string TableRelType;
  std::u16string HyperlinkRelType;
  std::u16string CommentsRelType;
  std::u16string DrawingRelType;
  std::u16string WorksheetRelType;
  std::u16string DialogSheetRelType;
  std::u16string ChartSheetRelType;
  std::u16string ChartRelType;
  std::u16string ExternalLinkRelType;
  std::u16string OleObjectRelType;
  std::u16string ThumbnailRelType;

  static TOpenXmlNamespaces GetStrictOrTransitionalNamespace(bool strict, std::u16string_view spreadsheetML,
                                                             std::u16string_view officeDocument,
                                                             std::u16string_view drawingML, std::u16string_view package);

private:
  TOpenXmlNamespaces() = default;
};

// The base of part reader and writer: the namespace set in use and URI resolution.
class TOpenXmlManager : public TSarvexObject {
public:
  explicit TOpenXmlManager(const TOpenXmlNamespaces* namespaces) : FNamespaces(namespaces) {}
  const TOpenXmlNamespaces& Namespaces() const { return *FNamespaces; }
  // The target resolved against the source part ("" is the package itself); "../" climbs.
  static std::u16string ResolvePartUri(std::u16string_view sourceUri, std::u16string_view target);

protected:
  const TOpenXmlNamespaces* FNamespaces;
};

// An element whose start tag is still waiting.
class TTagDef {
public:
  TTagDef(std::u16string prefix, std::u16string localName, std::u16string ns)
      : Prefix(std::move(prefix)), LocalName(std::move(localName)), Namespace(std::move(ns)) {}
  TTagDef(std::u16string_view prefix, std::u16string_view localName, std::u16string_view ns)
      : Prefix(prefix), LocalName(localName), Namespace(ns) {}
  std::u16string Prefix;
  std::u16string LocalName;
  std::u16string Namespace;
};

// A binary part written once the XML part being written is finished.
struct TPendingPart {
  std::u16string PartUri;
  std::u16string ContentType;
  std::vector<uint8_t> Data;
  static TPendingPart Create(std::u16string uri, std::u16string contentType, std::vector<uint8_t> data) {
    return {std::move(uri), std::move(contentType), std::move(data)};
  }
};

struct TSheetRelationship {
  std::u16string PartUri;
  std::u16string ContentType;
  std::u16string RootElement;
  std::u16string RelType;
  static TSheetRelationship Create(std::u16string uri, std::u16string contentType, std::u16string root,
                                   std::u16string relType) {
    return {std::move(uri), std::move(contentType), std::move(root), std::move(relType)};
  }
};

// One package part captured as bytes with the parts it points to, to be written back.
class TPartsAndRelationships : public TKeptPartTree {
public:
  TPartsAndRelationships() : Children(std::make_unique<std::vector<std::unique_ptr<TPartsAndRelationships>>>()) {}
  explicit TPartsAndRelationships(bool withChildren) {
    if (withChildren) Children = std::make_unique<std::vector<std::unique_ptr<TPartsAndRelationships>>>();
  }
  std::unique_ptr<TPartsAndRelationships> Clone() const;
  std::unique_ptr<TKeptPartTree> CopyTree() const override { return Clone(); }
  // Shares the data, takes over the children; this object is left without a list.
  std::unique_ptr<TPartsAndRelationships> Own();

  std::shared_ptr<const std::vector<uint8_t>> Data;
  std::u16string ContentType;
  TRelationship Relationship;
  std::unique_ptr<std::vector<std::unique_ptr<TPartsAndRelationships>>> Children;
};

} // namespace sarvex
