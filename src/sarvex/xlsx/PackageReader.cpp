/*
 * Reads a zip archive as a package of named parts. Asking for a part brings together its zip
 * entry, its content type and its relationships in one part reader. The content types are read
 * once, on first need, and relationship lists are cached under the part name they were asked for.
 * A part reader keeps a reference into that cache, so the package reader has to outlive the part
 * readers it hands out. Malformed markup and repeated names are turned into errors that name the
 * part where possible.
 */
#include "sarvex/xlsx/PackageReader.h"

#include "sarvex/core/XlsMessages.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/core/uDictionary.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace sarvex {

namespace {
[[noreturn]] void InvalidFile() { throw ESarvexException(u"Invalid file."); }

// The same refusal naming the part of the package and what is wrong with it.
[[noreturn]] void InvalidPart(std::u16string_view part, std::u16string_view what) {
  throw ESarvexException(u"Invalid file. Part " + std::u16string(part) + u": " + std::u16string(what) + u".");
}

constexpr std::u16string_view ContentTypesPart = u"/[Content_Types].xml";

// Runs read; markup that is not well-formed names the part it was met in.
template <class F>
void NamingThePart(std::u16string_view part, F&& read) {
  // Only the XML reader's format error is translated; the refusals thrown by the callbacks
  // themselves already carry their text and pass through unchanged.
  try {
    read();
  } catch (const EXmlFormatError& e) {
    throw EXlsReadError(XlsErr::ErrExcelInvalid, e.Message(), u"",
                        part.empty() ? u"The package" : u"Part " + std::u16string(part));
  }
}

// Maps one code unit at a time, so the length never changes. Stored keys and looked-up names must
// both go through here, or the match that ignores case fails.
std::u16string Upper(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = static_cast<char16_t>(u_toupper(c));
  return r;
}
} // namespace

// A package naming one relationship, extension or part twice is malformed: it is refused as
// such, not with the error of the dictionary underneath.
void TRelationshipList::Add(TRelationship relationship) {
  if (FById.count(relationship.Id)) InvalidFile();
  // The map holds an index, not a pointer, because the vector may move its items as it grows. The
  // index is the size before the push, and the Id is copied before the relationship is moved away.
  FById.emplace(relationship.Id, FItems.size());
  FItems.push_back(std::move(relationship));
}

const TRelationship& TRelationshipList::Get(std::u16string_view id) const {
  const auto it = FById.find(std::u16string(id));
  if (it == FById.end()) ThrowKeyNotFound();
  // The reference points into the vector, so a later Add may invalidate it.
  return FItems[it->second];
}

const TRelationship* TRelationshipList::Find(std::u16string_view id) const {
  const auto it = FById.find(std::u16string(id));
  return it == FById.end() ? nullptr : &FItems[it->second];
}

// Walks the children of the root. Each pass starts on a start tag and has to leave the reader on
// the next start tag or on the closing Types tag, which ends the loop.
void TContentTypes::Read(TStream& stream) {
  NamingThePart(ContentTypesPart, [&] {
    TXmlReader xml(stream);
    const auto invalid = [](std::u16string_view what) { InvalidPart(ContentTypesPart, what); };
    if (!xml.Read() || xml.IsEndElement() || xml.LocalName() != u"Types") invalid(u"its root element is not <Types>");
    if (xml.IsEmptyElement()) return;
    xml.Read();
    while (!(xml.IsEndElement() && xml.LocalName() == u"Types")) {
      if (xml.IsEndElement()) invalid(u"an end tag does not match the element it closes");
      if (xml.LocalName() == u"Default") {
        const auto key = Upper(xml.GetAttribute(u"Extension"));
        if (FDefaults.count(key)) invalid(u"the extension \"" + xml.GetAttribute(u"Extension") + u"\" is given twice");
        FDefaults.emplace(key, xml.GetAttribute(u"ContentType"));
      } else if (xml.LocalName() == u"Override") {
        // Making the name absolute before upper-casing gives one key to all spellings:
        // "xl/Book.xml" and "/XL/book.xml" both become "/XL/BOOK.XML", so the second counts as a
        // repeat.
        const auto key = Upper(MakeAbsolute(xml.GetAttribute(u"PartName")));
        if (FOverrides.count(key)) invalid(u"the part \"" + xml.GetAttribute(u"PartName") + u"\" is given twice");
        FOverrides.emplace(key, xml.GetAttribute(u"ContentType"));
      } else {
        invalid(u"it holds an element <" + xml.FullName() + u"> that is neither <Default> nor <Override>");
      }
      const bool empty = xml.IsEmptyElement();
      if (!xml.Read()) invalid(u"the part ends inside an element");
      // A self-closed element is passed by the single Read above. For one written with a separate
      // end tag, that Read stops on the end tag and this one steps over it. The closing Types tag
      // is left alone, since the loop condition must see it.
      if (!empty && xml.IsEndElement() && xml.LocalName() != u"Types" && !xml.Read())
        invalid(u"the part ends inside an element");
    }
  });
}

std::u16string TContentTypes::GetContentType(std::u16string_view absolutePartName) const {
  const auto o = FOverrides.find(Upper(absolutePartName));
  if (o != FOverrides.end()) return o->second;
  // For "/xl/media/image1.Png" the key is "PNG". A name without a dot is looked up whole, because
  // GetExtension then returns all of it.
  const auto d = FDefaults.find(Upper(GetExtension(absolutePartName)));
  if (d != FDefaults.end()) return d->second;
  throw ESarvexException(u"File doesn't have a valid content-type. Part " + std::u16string(absolutePartName) +
                         u": no Default or Override of " + std::u16string(ContentTypesPart) + u" gives its type.");
}

// ---- part reader ----

TPackagePartReader::TPackagePartReader(std::unique_ptr<TStream> stream, std::u16string partName,
                                       std::u16string contentType, const TRelationshipList& relations)
    : FStream(std::move(stream)), FPartName(std::move(partName)), FContentType(std::move(contentType)),
      FRelations(relations) {}

// The type is compared exactly, including case, and the matches are copied in file order.
std::vector<TRelationship> TPackagePartReader::GetRelationshipsByType(std::u16string_view relType) const {
  std::vector<TRelationship> r;
  for (const auto& rel : FRelations.Items())
    if (rel.RelType == relType) r.push_back(rel);
  return r;
}

std::vector<TRelationship> TPackagePartReader::GetAllRelations() const {
  std::vector<TRelationship> r = FRelations.Items();
  // Sorts a copy, because the shared list's index by Id depends on its items staying where they
  // are.
  std::sort(r.begin(), r.end(), [](const TRelationship& a, const TRelationship& b) { return a.Id < b.Id; });
  return r;
}

// Fills the list with the same walk over child elements as the content types use, so a pass again
// ends on the next start tag or on the closing root tag.
void TPackagePartReader::ReadRelationships(TStream& stream, TRelationshipList& relations,
                                           std::u16string_view partName) {
  NamingThePart(partName, [&] {
    TXmlReader xml(stream);
    const auto invalid = [&](std::u16string_view what) {
      // Without a part name there is nothing to point at, so the plain refusal is thrown instead.
      if (partName.empty()) InvalidFile();
      InvalidPart(partName, what);
    };
    if (!xml.Read() || xml.IsEndElement() || xml.LocalName() != u"Relationships")
      invalid(u"its root element is not <Relationships>");
    if (xml.IsEmptyElement()) return;
    if (!xml.Read()) invalid(u"the part ends inside an element");
    while (!(xml.IsEndElement() && xml.LocalName() == u"Relationships")) {
      if (xml.IsEndElement() || xml.LocalName() != u"Relationship")
        invalid(u"it holds an element <" + xml.FullName() + u"> that is no <Relationship>");
      TRelationship r;
      r.Id = xml.GetAttribute(u"Id");
      r.Target = xml.GetAttribute(u"Target");
      // Only the exact text "External" gives 1; a missing attribute or any other value gives 0.
      r.TargetMode = xml.GetAttribute(u"TargetMode") == u"External" ? 1 : 0;
      r.RelType = xml.GetAttribute(u"Type");
      // Checked before Add so that the refusal can name the part and the id; Add itself would only
      // say that the file is invalid. An entry without an Id is skipped, as nothing could look it
      // up.
      if (!r.Id.empty() && relations.Find(r.Id)) invalid(u"the relationship id \"" + r.Id + u"\" is given twice");
      if (!r.Id.empty()) relations.Add(std::move(r));
      const bool empty = xml.IsEmptyElement();
      if (!xml.Read()) invalid(u"the part ends inside an element");
      if (!empty && xml.IsEndElement() && xml.LocalName() != u"Relationships" && !xml.Read())
        invalid(u"the part ends inside an element");
    }
  });
}

// ---- package reader ----

TPackageReader::TPackageReader(TStream& stream)
    : FBuffered(std::make_unique<TBufferedReadStream>(stream)), FZip(std::make_unique<TZippyReader>(true)) {
  // The zip reader works on the buffered stream. That member is declared first and so destroyed
  // last, which keeps the stream alive as long as its user.
  FZip->Open(FBuffered.get(), false);
}

TPackageReader::~TPackageReader() = default;

void TPackageReader::ReadContentTypes() {
  if (FContentTypes) return;
  // Every package names its parts' types; an archive without that part is no package.
  if (!FZip->FileExists(u"[Content_Types].xml"))
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                        u"it has no part [Content_Types].xml to name the types of its parts", u"The package");
  auto stream = FZip->GetFile(u"[Content_Types].xml");
  // Read into a local object and stored only on success, so a failed read leaves the member null
  // and the next call tries again instead of using half a table.
  auto types = std::make_unique<TContentTypes>();
  types->Read(*stream);
  FContentTypes = std::move(types);
}

// Asks the archive alone, so a part can exist here and still be refused by GetPart for want of a
// content type.
bool TPackageReader::PartExists(std::u16string_view partName) const {
  return FZip->FileExists(Uri2ZipFileName(partName));
}

std::u16string TPackageReader::GetContentType(std::u16string_view partName) {
  ReadContentTypes();
  return FContentTypes->GetContentType(MakeAbsolute(partName));
}

const TRelationshipList& TPackageReader::GetRelations(std::u16string_view partName) {
  // The name is cached as given: "/xl/a.xml" and "xl/a.xml" get separate lists, though both are
  // read from "xl/_rels/a.xml.rels". The empty name stands for the package itself and leads to
  // "_rels/.rels".
  const std::u16string key(partName);
  const auto it = FRelations.find(key);
  if (it != FRelations.end()) return *it->second;
  auto list = std::make_unique<TRelationshipList>();
  const std::u16string path = GetRelationsPath(partName);
  if (FZip->FileExists(path)) {
    // A failure leaves nothing cached, so a later question reads the part again.
    auto stream = FZip->GetFile(path);
    TPackagePartReader::ReadRelationships(*stream, *list, MakeAbsolute(path));
  }
  // A part without a relationships entry gets an empty list, which is cached too. Lists are held
  // by pointer, so references given out stay valid while the map grows.
  return *FRelations.emplace(key, std::move(list)).first->second;
}

std::vector<TRelationship> TPackageReader::GetRelationshipsByType(std::u16string_view partName,
                                                                  std::u16string_view relType) {
  std::vector<TRelationship> r;
  for (const auto& rel : GetRelations(partName).Items())
    if (rel.RelType == relType) r.push_back(rel);
  return r;
}

// Looks at the package's own relationships, under the empty name. A target "xl/workbook.xml" is
// returned as "/xl/workbook.xml".
std::u16string TPackageReader::GetRelationshipByType(std::u16string_view relType) {
  for (const auto& rel : GetRelations(u"").Items())
    if (rel.RelType == relType) return MakeAbsolute(rel.Target);
  return std::u16string();
}

std::unique_ptr<TPackagePartReader> TPackageReader::GetPart(std::u16string_view partName) {
  ReadContentTypes();
  auto stream = FZip->GetFile(Uri2ZipFileName(partName));
  std::u16string contentType = FContentTypes->GetContentType(MakeAbsolute(partName));
  // The part reader stores this reference, not a copy; the list belongs to the cache of this
  // package reader.
  const TRelationshipList& relations = GetRelations(partName);
  return std::make_unique<TPackagePartReader>(std::move(stream), std::u16string(partName), std::move(contentType),
                                              relations);
}

} // namespace sarvex
