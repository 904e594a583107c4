/*
 * Writes a package into a zip stream. Parts get their zip entries as they are created, while their
 * content types and the relationships are only collected in memory. Close then adds the
 * relationships parts and the content types part and finishes the archive, so parts and
 * relationships have to be complete before it is called. The name helpers here define how part
 * names map to zip entries, and the package reader relies on the same rules.
 */
#include "sarvex/xlsx/PackageWriter.h"

#include "sarvex/core/XmlWriter.h"

#include <unordered_set>

namespace sarvex {

namespace {
constexpr std::u16string_view RelationshipsNamespace = u"http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::u16string_view ContentTypesNamespace = u"http://schemas.openxmlformats.org/package/2006/content-types";
} // namespace

// Zip entries carry no leading slash, whereas absolute part names do; only one slash is removed.
std::u16string Uri2ZipFileName(std::u16string_view partName) {
  if (!partName.empty() && partName.front() == u'/') partName.remove_prefix(1);
  return std::u16string(partName);
}

std::u16string MakeAbsolute(std::u16string_view name) {
  if (!name.empty() && name.front() == u'/') return std::u16string(name);
  return u"/" + std::u16string(name);
}

// Puts "_rels/" between folder and file name: "/xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and the empty name of the package gives "_rels/.rels".
std::u16string GetRelationsPath(std::u16string_view partName) {
  const auto slash = partName.rfind(u'/');
  const size_t folderEnd = slash == std::u16string_view::npos ? 0 : slash + 1;
  std::u16string path(partName.substr(0, folderEnd));
  path += u"_rels/";
  path += partName.substr(folderEnd);
  path += u".rels";
  return Uri2ZipFileName(path);
}

std::u16string GetExtension(std::u16string_view name) {
  const auto dot = name.rfind(u'.');
  // Without a dot the whole name comes back, so such a part is keyed by its full name rather than
  // by an empty extension.
  return std::u16string(dot == std::u16string_view::npos ? name : name.substr(dot + 1));
}

TPackageWriter::TPackageWriter(TStream& stream) : FZip(std::make_unique<TZippyWriter>()) {
  FZip->CreateZip(&stream, false);
}

TPackageWriter::~TPackageWriter() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; callers that care call Close first.
  }
}

std::unique_ptr<TPackagePartWriter> TPackageWriter::CreatePart(std::u16string_view partName,
                                                               std::u16string_view contentType) {
  // The name is kept as given and an Override repeats it unchanged, while the zip entry drops a
  // leading slash.
  FContentTypes.push_back({std::u16string(partName), std::u16string(contentType)});
  TStream& stream = FZip->Add(Uri2ZipFileName(partName), -1);
  return std::make_unique<TPackagePartWriter>(stream, std::u16string(partName), std::u16string(contentType));
}

void TPackageWriter::CreateRelationship(std::u16string_view sourcePartName, std::u16string_view target,
                                        int32_t targetMode, std::u16string_view relType, std::u16string_view id) {
  const std::u16string source(sourcePartName);
  auto it = FRelations.find(source);
  if (it == FRelations.end()) {
    // Sources are listed in the order of their first relationship, and WriteRelations follows that
    // order.
    FSources.push_back(source);
    it = FRelations.emplace(source, std::vector<TRelationship>()).first;
  }
  it->second.push_back({std::u16string(id), std::u16string(target), std::u16string(relType), targetMode});
  // Noted again with each relationship, yet it adds no element to the content types: the extension
  // is "rels", whose default already has this type.
  FContentTypes.push_back({GetRelationsPath(sourcePartName), std::u16string(RelationshipsContentType)});
}

void TPackageWriter::WriteRelations() {
  for (const auto& source : FSources) {
    const auto& list = FRelations.at(source);
    if (list.empty()) continue;
    TStream& stream = FZip->Add(GetRelationsPath(source), 8);
    TXmlWriter xml(stream);
    xml.WriteStartDocument(true, u"utf-8");
    xml.WriteStartElement(u"Relationships", RelationshipsNamespace);
    for (const auto& r : list) {
      xml.WriteStartElement(u"Relationship", RelationshipsNamespace);
      xml.WriteAttributeString(u"Id", r.Id);
      xml.WriteAttributeString(u"Type", r.RelType);
      xml.WriteAttributeString(u"Target", r.Target);
      // Mode 0 is expressed by leaving the attribute out, which ReadRelationships turns back into
      // 0.
      if (r.TargetMode == 1) xml.WriteAttributeString(u"TargetMode", u"External");
      xml.WriteEndElement();
    }
    xml.WriteEndElement();
    xml.WriteEndDocument();
    xml.Flush();
  }
}

void TPackageWriter::WriteContentTypes() {
  TStream& stream = FZip->Add(u"[Content_Types].xml", 8);
  TXmlWriter xml(stream);
  xml.WriteStartDocument(true, u"utf-8");
  xml.WriteStartElement(u"Types", ContentTypesNamespace);
  std::unordered_map<std::u16string, std::u16string> defaults;
  // The first type seen for an extension becomes its default; later calls for the same extension
  // write nothing.
  const auto saveOneDefault = [&](const std::u16string& extension, const std::u16string& contentType) {
    if (defaults.count(extension)) return;
    defaults.emplace(extension, contentType);
    xml.WriteStartElement(u"Default", ContentTypesNamespace);
    xml.WriteAttributeString(u"Extension", extension);
    xml.WriteAttributeString(u"ContentType", contentType);
    xml.WriteEndElement();
  };
  // These two must come before the collected parts. Otherwise the first XML part would make its
  // own type the default for all "xml" names.
  saveOneDefault(u"rels", std::u16string(RelationshipsContentType));
  saveOneDefault(u"xml", u"application/xml");
  for (const auto& ct : FContentTypes) saveOneDefault(GetExtension(ct.PartName), ct.ContentType);
  for (const auto& ct : FContentTypes) {
    // The lookup cannot fail, as the loop above has entered each extension. A part
    // "/xl/styles.xml" whose type is not "application/xml" gets an Override, while a second "png"
    // part of the same type as the first needs nothing.
    if (defaults.at(GetExtension(ct.PartName)) == ct.ContentType) continue;
    xml.WriteStartElement(u"Override", ContentTypesNamespace);
    xml.WriteAttributeString(u"PartName", ct.PartName);
    xml.WriteAttributeString(u"ContentType", ct.ContentType);
    xml.WriteEndElement();
  }
  xml.WriteEndElement();
  xml.WriteEndDocument();
  xml.Flush();
}

void TPackageWriter::Close() {
  if (FClosed) return;
  // Set before the work starts, so after a failure the destructor's call does not write the
  // closing parts a second time.
  FClosed = true;
  // Both steps add zip entries and so must run before the archive is closed.
  WriteRelations();
  WriteContentTypes();
  FZip->Close();
}

} // namespace sarvex
