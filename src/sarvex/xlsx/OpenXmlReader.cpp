/*
 * Reads the parts of an OOXML package as a stream of tags, with attributes and values converted to
 * the types the callers need. A Select method opens a part and its cursor; NextTag and the value
 * readers then move that cursor, and PushPart and PopPart suspend one part while another is read.
 * The moves that callers see end in ProcessTag, which replaces each alternate-content block by its
 * first acceptable choice. Without a package, part or cursor, selecting and attribute reading
 * yield nothing instead of failing. Parts that are only carried along are captured as trees of
 * bytes.
 */
#include "sarvex/xlsx/OpenXmlReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/EncryptedDocReader.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xlsx/XlsAdapterSwitch.h"
#include "sarvex/xlsx/xSSTRecord.h"

namespace sarvex {

namespace {

// Equal texts, compared a block at a time: namespaces are long, and an element's is mostly the
// part's own.
bool SameText(std::u16string_view a, std::u16string_view b) {
  // The length test comes first, so the byte comparison runs over two texts of the same size.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Whether the tag can end a taken alternate-content choice: only an end tag inside one. Asked
// at every tag, so the common answer comes without the work of ending a block.
bool MayEndAlternateContent(int32_t depth, const TXmlReader& cursor) { return depth != 0 && cursor.IsEndElement(); }

// Tests a name in the "namespace:local" form that RecordName gives, without building a string to
// compare with.
bool IsMc(std::u16string_view recordName, std::u16string_view localName) {
  const auto& ns = OpenXmlNs::MarkupCompatibility;
  return recordName.size() == ns.size() + 1 + localName.size() && recordName.substr(0, ns.size()) == ns &&
         recordName[ns.size()] == u':' && recordName.substr(ns.size() + 1) == localName;
}

// Looks ahead and puts the stream back where it was, so the package can be read from the same
// place. The signature may have at most 8 bytes, the size of the buffer.
bool StartsWithSignature(TStream& stream, std::initializer_list<uint8_t> signature) {
  const int64_t pos = stream.Position();
  uint8_t buf[8] = {};
  const int32_t want = static_cast<int32_t>(signature.size());
  int32_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the signature's length
  // is reached or the stream ends.
  while (got < want) {
    const int32_t n = stream.Read(buf + got, want - got);
    if (n <= 0) break;
    got += n;
  }
  stream.SetPosition(pos);
  return got == want && std::equal(signature.begin(), signature.end(), buf);
}

// The result starts with prefixLength zero bytes, and the rest of the stream follows them.
std::vector<uint8_t> ReadAll(TStream& stream, size_t prefixLength) {
  std::vector<uint8_t> data(prefixLength);
  uint8_t buf[65536];
  for (int32_t n; (n = stream.Read(buf, sizeof buf)) > 0;) data.insert(data.end(), buf, buf + n);
  return data;
}

// Ids are compared as text, so "rId10" comes before "rId2". Equal ids keep the order they had.
std::vector<TRelationship> SortedById(const std::vector<TRelationship>& items) {
  std::vector<TRelationship> sorted(items);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TRelationship& a, const TRelationship& b) { return a.Id < b.Id; });
  return sorted;
}

// Only these spellings count: " 1" and "tRUE" are refused. On refusal the value is left untouched.
bool TryXlsxBoolean(std::u16string_view text, bool& value) {
  if (text == u"1" || text == u"true" || text == u"True" || text == u"TRUE" || text == u"on") value = true;
  else if (text == u"0" || text == u"false" || text == u"False" || text == u"FALSE" || text == u"off") value = false;
  else return false;
  return true;
}

// Removes just the four characters that XML counts as white space.
std::u16string Trimmed(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r' || s[a] == u'\n')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r' || s[b - 1] == u'\n')) --b;
  return std::u16string(s.substr(a, b - a));
}

} // namespace

TOpenXmlReader::TOpenXmlReader(TStream& stream, bool checkZipSignature, std::unique_ptr<TEncryptionData> encryption,
                               std::u16string fileName, uint8_t errorActions, bool missingPartTolerance,
                               bool findWorkbook, bool& isStrict)
    : TOpenXmlManager(&TOpenXmlNamespaces::GetNamespaces(false)), FFileName(std::move(fileName)),
      FErrorActions(errorActions), FMissingPartTolerance(missingPartTolerance), FEncryption(std::move(encryption)) {
  isStrict = false;
  // An encrypted package comes inside a compound file; from here on the plain package is read.
  TStream* source = &stream;
  // Recognising a compound file may move the stream, so decryption starts again from the
  // remembered position.
  const int64_t start = stream.Position();
  if (EncryptedDocReader::IsValidFile(stream)) {
    stream.SetPosition(start);
    if (!FEncryption) XlsMessages::ThrowException(XlsErr::ErrInvalidPassword);
    // The plain stream is held in a member because the package reader below is built on a
    // reference to it.
    FDecrypted = EncryptedDocReader::Decrypt(stream, *FEncryption);
    FDecrypted->SetPosition(0);
    source = FDecrypted.get();
  }
  if (checkZipSignature && !StartsWithSignature(*source, {0x50, 0x4B, 0x03, 0x04})) {
    // FPackage stays null on this path. The selecting methods take that as nothing to read, and
    // FNotAPackage tells why.
    FNotAPackage = true;
    return;
  }
  FPackage = std::make_unique<TPackageReader>(*source);
  // The transitional relationship is tried first and the strict one only when that is absent. The
  // strict case must switch both isStrict and the namespace set, since later selections compare
  // against the set's names. Without findWorkbook the workbook name stays empty and workbook
  // selections do nothing.
  if (findWorkbook) {
    FWorkbookUri = FPackage->GetRelationshipByType(OpenXmlNs::TransitionalOfficeDocumentRelType);
    if (FWorkbookUri.empty()) {
      FWorkbookUri = FPackage->GetRelationshipByType(OpenXmlNs::StrictOfficeDocumentRelType);
      if (FWorkbookUri.empty()) FileInvalid(u"it names no workbook part");
      isStrict = true;
      FNamespaces = &TOpenXmlNamespaces::GetNamespaces(true);
    }
  }
}

// Reads a bare XML stream with no package behind it. FAtEnd starts as false so that the first
// NextTag reads.
TOpenXmlReader::TOpenXmlReader(TStream& stream)
    : TOpenXmlManager(&TOpenXmlNamespaces::GetNamespaces(false)), FCursor(std::make_unique<TXmlReader>(stream)),
      FAtEnd(false) {}

TOpenXmlReader::~TOpenXmlReader() {
  // Cursors read from their parts' streams: free each before its part.
  FCursor.reset();
  FPart.reset();
  while (!FPartStack.empty()) {
    FPartStack.back().Cursor.reset();
    FPartStack.pop_back();
  }
}

// ---- part selection ----

void TOpenXmlReader::ClearPart() {
  // The cursor reads from the part's stream, so it has to go before the part.
  FCursor.reset();
  FPart.reset();
  FAtEnd = true;
}

// The previous part is let go first, so a failed selection leaves nothing selected and never the
// old part. For the same reason uri and ns must not be views into the current part, which is freed
// before they are used.
void TOpenXmlReader::OpenPart(std::u16string_view uri, std::u16string_view ns, bool mayBeMissing) {
  ClearPart();
  if (uri.empty() || !FPackage) return;
  // A part that a relationship names but the package lacks: error 86, or nothing to read.
  if (!FPackage->PartExists(uri)) {
    DealWithUnexistingPart(uri, mayBeMissing);
    return;
  }
  FPart = FPackage->GetPart(uri);
  FCursor = std::make_unique<TXmlReader>(FPart->GetStream());
  FAtEnd = false;
  FDefaultNamespace = std::u16string(ns);
}

// Both flags come from the content type of the workbook part: a macro-enabled template sets both,
// and a plain workbook or an absent part sets neither.
void TOpenXmlReader::SelectWorkbook(bool& isMacroEnabled, bool& isTemplate) {
  OpenPart(FWorkbookUri, Namespaces().MainNamespace);
  const std::u16string type = FPart ? FPart->ContentType() : std::u16string();
  isMacroEnabled = type == u"application/vnd.ms-excel.sheet.macroEnabled.main+xml" ||
                   type == u"application/vnd.ms-excel.template.macroEnabled.main+xml";
  isTemplate = type == u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml" ||
               type == u"application/vnd.ms-excel.template.macroEnabled.main+xml";
}

// Takes the first workbook relationship of this type. Having none is normal and leaves nothing
// selected without a report; a relationship to an absent part goes through OpenPart's handling.
void TOpenXmlReader::SelectWorkbookPart(std::u16string_view relType, std::u16string_view ns, bool mayBeMissing) {
  ClearPart();
  if (!FPackage || FWorkbookUri.empty()) return;
  const auto rels = FPackage->GetRelationshipsByType(FWorkbookUri, relType);
  if (rels.empty()) return;
  OpenPart(ResolvePartUri(FWorkbookUri, rels.front().Target), ns, mayBeMissing);
}

// Makes the same choice as SelectWorkbookPart, but neither moves the cursor nor reports anything.
bool TOpenXmlReader::HasWorkbookPart(std::u16string_view relType) {
  if (!FPackage || FWorkbookUri.empty()) return false;
  const auto rels = FPackage->GetRelationshipsByType(FWorkbookUri, relType);
  return !rels.empty() && FPackage->PartExists(ResolvePartUri(FWorkbookUri, rels.front().Target));
}

// The id is looked up among the workbook's relationships, not those of the current part. Unlike an
// unused type in SelectWorkbookPart, an unknown id is reported.
void TOpenXmlReader::SelectPart(std::u16string_view relId, std::u16string_view ns) {
  ClearPart();
  if (!FPackage) return;
  const TRelationship* rel = FindRelationship(FWorkbookUri, relId);
  if (rel) OpenPart(ResolvePartUri(FWorkbookUri, rel->Target), ns);
}

void TOpenXmlReader::SelectMasterPartFromType(std::u16string_view relType, std::u16string_view ns) {
  ClearPart();
  if (!FPackage) return;
  OpenPart(FPackage->GetRelationshipByType(relType), ns);
}

void TOpenXmlReader::SelectMasterPartFromUri(std::u16string_view uri, std::u16string_view ns) { OpenPart(uri, ns); }

void TOpenXmlReader::SelectCoreFileProps() {
  // The core properties have one name in both kinds of package, so constants serve here; the
  // extended and custom ones below depend on the set in use.
  SelectMasterPartFromType(OpenXmlNs::CorePropertiesRelType, OpenXmlNs::CorePropertiesNs);
}
void TOpenXmlReader::SelectExtendedFileProps() {
  SelectMasterPartFromType(Namespaces().ExtendedPropertiesRelType, Namespaces().ExtendedPropertiesNamespace);
}
void TOpenXmlReader::SelectCustomFileProps() {
  SelectMasterPartFromType(Namespaces().CustomPropertiesRelType, Namespaces().CustomPropertiesNamespace);
}

// The target is resolved before PushPart, because pushing moves FPart away and its name is needed
// as the base. The push happens even when nothing can be opened, so each call that returns needs
// its PopPart.
void TOpenXmlReader::SelectFromCurrentPartAndPush(std::u16string_view relId, std::u16string_view ns,
                                                  bool mayBeMissing) {
  if (!FPart) TVevMessages::ThrowException(VevErr::InternalError);
  const TRelationship* rel = FindRelationship(FPart->PartName(), relId);
  const std::u16string uri = rel ? ResolvePartUri(FPart->PartName(), rel->Target) : std::u16string();
  PushPart();
  OpenPart(uri, ns, mayBeMissing);
}

void TOpenXmlReader::PushPart() {
  // The cursor and part are moved, so the suspended part keeps its exact place. The default
  // namespace is copied and stays in force until another part opens.
  FPartStack.push_back(TXlState{std::move(FCursor), std::move(FPart), FDefaultNamespace});
  FAtEnd = true;
}

// Goes back to the part suspended last, or leaves nothing selected when the stack is empty.
void TOpenXmlReader::PopPart() {
  ClearPart();
  if (FPartStack.empty()) return;
  TXlState& s = FPartStack.back();
  FCursor = std::move(s.Cursor);
  FPart = std::move(s.Part);
  FDefaultNamespace = std::move(s.DefaultNamespace);
  FPartStack.pop_back();
  // The end state is not saved on the stack; it follows from whether the restored entry has a
  // cursor.
  FAtEnd = !FCursor;
}

std::u16string TOpenXmlReader::GetUriForRelationship(std::u16string_view relType) {
  return FPackage ? FPackage->GetRelationshipByType(relType) : std::u16string();
}

// The targets are resolved against the current part, but it is not checked that the package holds
// them.
std::vector<std::u16string> TOpenXmlReader::GetUrisForCurrentPartRelationship(std::u16string_view relType) {
  std::vector<std::u16string> uris;
  if (!FPart) return uris;
  for (const auto& rel : FPart->GetRelationshipsByType(relType))
    uris.push_back(ResolvePartUri(FPart->PartName(), rel.Target));
  return uris;
}

// Gives the target as written, without resolving it, since it may point outside the package.
std::u16string TOpenXmlReader::GetExternalLink(std::u16string_view relId) {
  if (!FPart) TVevMessages::ThrowException(VevErr::InternalError);
  const TRelationship* rel = FindRelationship(FPart->PartName(), relId);
  return rel ? rel->Target : std::u16string();
}

std::u16string TOpenXmlReader::GetRelationshipType(std::u16string_view relId) {
  if (!FPart) TVevMessages::ThrowException(VevErr::InternalError);
  const TRelationship* rel = FindRelationship(FPart->PartName(), relId);
  return rel ? rel->RelType : std::u16string();
}

// An id without a relationship is handled like an absent part, under a name such as
// "/xl/workbook.xml#rId7". That may throw; otherwise the result is null, which callers must test.
const TRelationship* TOpenXmlReader::FindRelationship(std::u16string_view sourceUri, std::u16string_view relId) {
  if (!FPackage) return nullptr;
  const TRelationship* rel = FPackage->GetRelations(sourceUri).Find(relId);
  if (!rel) DealWithUnexistingPart(std::u16string(sourceUri) + u"#" + std::u16string(relId));
  return rel;
}

// ---- element cursor ----

namespace {
// Whether the cursor holds a tag after a Read whose result the XML reader did not report.
bool CursorHasTag(TXmlReader& cursor) { return !cursor.Eof() || cursor.IsEndElement() || cursor.IsEmptyElement(); }
// The XML reader rebuilds an element's start tag, writing declarations it copies from the tag
// itself as ' name = "value"' and those it adds as ' name="value"'. One form for all, so that
// kept XML read back from a saved file is the same text as the first time.
void NormaliseStartTag(std::u16string& xml) {
  std::u16string out;
  out.reserve(xml.size());
  char16_t quote = 0;
  size_t i = 0;
  for (; i < xml.size(); ++i) {
    const char16_t c = xml[i];
    // Inside quotes everything is copied unchanged: <a x = "1 = 2"> becomes <a x="1 = 2">.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      // The first ">" outside quotes ends the start tag. The content after it is appended as it
      // stands.
      break;
    } else if (c == u' ' && xml.compare(i, 3, u" = ") == 0) {
      out += u'=';
      // Together with the loop's own step this passes the three characters of " = ".
      i += 2;
      continue;
    }
    out += c;
  }
  out.append(xml, i, std::u16string::npos);
  xml = std::move(out);
}

} // namespace

// Moves to the next start, end or empty tag that callers may see. Once the part has ended it
// returns false without touching the cursor.
bool TOpenXmlReader::NextTag() {
  if (!FCursor || FAtEnd) return false;
  return ProcessTag(FCursor->Read());
}

// Takes the cursor where a read has left it and hides alternate content from the caller. Methods
// whose read already reached the following tag call it directly, because NextTag would skip that
// tag.
bool TOpenXmlReader::ProcessTag(bool haveTag) {
  if (!haveTag) {
    FAtEnd = true;
    return false;
  }
  // A view of known length: most names differ from it in length alone.
  static constexpr std::u16string_view AlternateContent = u"AlternateContent";
  if (!FCursor->IsEndElement() && FCursor->LocalName() == AlternateContent) {
    // A block inside a taken choice is resolved by calling back through NextTag, so the recursion
    // deepens with the nesting and needs a limit.
    if (FAlternateContentDepth > MaxAlternateContentDepth) FileInvalid(u"alternate-content blocks nest too deep");
    return ReadAlternateContent();
  }
  // An end tag inside a taken choice may be the choice's own; then the rest of the block is passed
  // over before the caller sees a tag.
  return !MayEndAlternateContent(FAlternateContentDepth, *FCursor) || CheckEndOfAlternateContent(true);
}

void TOpenXmlReader::FileInvalid(std::u16string_view detail) const { FileInvalid(detail, CurrentElement()); }

// Always throws. Callers rely on that and continue without a return after it.
void TOpenXmlReader::FileInvalid(std::u16string_view detail, std::u16string_view element) const {
  throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid), std::u16string(detail),
                      Place(element));
}

// Names the spot for a message, such as "Part /xl/workbook.xml, element <sheet>", or "The package"
// when neither is known.
std::u16string TOpenXmlReader::Place(std::u16string_view element) const {
  std::u16string place = FPart ? u"Part " + FPart->PartName() : std::u16string();
  if (!element.empty()) place += (place.empty() ? u"Element <" : u", element <") + std::u16string(element) + u">";
  return place.empty() ? u"The package" : place;
}

// Reports broken XML with the XML reader's own message. The cursor still holds the last tag it
// could read, so the place is given as after that element.
void TOpenXmlReader::MarkupInvalid(const EXmlFormatError& e) const {
  std::u16string place = Place(u"");
  const std::u16string_view element = CurrentElement();
  if (FPart && !element.empty())
    place += (FCursor->IsEndElement() ? u", after </" : u", after <") + std::u16string(element) + u">";
  throw EXlsReadError(XlsErr::ErrExcelInvalid, e.Message(), u"", std::move(place));
}

// The view must be copied before the cursor moves, as ReadValueAsInt does.
std::u16string_view TOpenXmlReader::CurrentElement() const {
  return FCursor && !FAtEnd ? std::u16string_view(FCursor->FullName()) : std::u16string_view();
}

// Appends the place as a sentence of its own: a text "Bad value" with source "attribute r" in
// element c gives "Bad value. Part /xl/worksheets/sheet1.xml, element <c>, attribute r."
std::u16string TOpenXmlReader::Located(std::u16string_view text, std::u16string_view source,
                                       std::u16string_view element) const {
  std::u16string place = FPart ? u"Part " + FPart->PartName() : std::u16string();
  if (!element.empty()) place += (place.empty() ? u"Element <" : u", element <") + std::u16string(element) + u">";
  if (!source.empty()) place += (place.empty() ? u"" : u", ") + std::u16string(source);
  std::u16string result(text);
  if (place.empty()) return result;
  // A text that already ends in a full stop gets only the space.
  if (!result.empty()) result += result.back() == u'.' ? u" " : u". ";
  return result + place + u".";
}

void TOpenXmlReader::ValueUnread(std::u16string_view source) const { ValueUnread(source, CurrentElement()); }

// Must be called from inside a catch block, because the bare throw raises the current exception
// again in order to find its type. The two types below are replaced by ones that name the place,
// with the code kept where there is one; other exceptions pass through unchanged. It never returns
// normally.
void TOpenXmlReader::ValueUnread(std::u16string_view source, std::u16string_view element) const {
  try {
    throw;
  } catch (const EConvertError& e) {
    throw EConvertError(Located(e.Message(), source, element));
  } catch (const ESarvexCoreException& e) {
    throw ESarvexCoreException(Located(e.Message(), source, element), e.Code());
  }
}

std::u16string TOpenXmlReader::OutOfRangeDetail(const std::out_of_range& e) {
  return u"an index or a number in it is out of range (" + morvaine::runtime::Utf8ToUtf16(e.what()) + u")";
}

// Up to 64 UTF-16 units are quoted whole. A longer text is cut to 64 units, or to 63 when the 64th
// is the first half of a surrogate pair, and gets "..." before the closing quote.
std::u16string TOpenXmlReader::Quoted(std::u16string_view text) {
  constexpr size_t MaxQuoted = 64;
  if (text.size() <= MaxQuoted) return u"\"" + std::u16string(text) + u"\"";
  size_t cut = MaxQuoted;
  if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut; // not inside a surrogate pair
  return u"\"" + std::u16string(text.substr(0, cut)) + u"...\"";
}

// Enters the first Choice whose requirements are met, or the Fallback when it comes first among
// the acceptable children. The caller then receives the tags inside it as if the block were not
// there. A block that yields nothing is passed over and the tag after it is returned.
bool TOpenXmlReader::ReadAlternateContent() {
  if (FCursor->IsEmptyElement()) return NextTag();
  const std::u16string raw = FCursor->FullName();
  // Raw reads inside the block: its own end tag must not be taken for the end of an outer block.
  const auto rawRead = [&] {
    if (!FCursor->Read()) FileInvalid(u"the part ends inside an element");
  };
  rawRead();
  // Each round starts on a direct child of the block or on the block's own end tag.
  for (;;) {
    if (FCursor->IsEndElement()) {
      if (FCursor->FullName() != raw) FileInvalid(u"an end tag does not match the element it closes");
      return NextTag(); // every Choice refused and no Fallback: the block vanishes
    }
    const std::u16string name = RecordName();
    const int32_t c = XlsAdapterSwitch::HashReadAlternateContent(name);
    bool take = false;
    std::u16string ns;
    if (c == XlsAdapterSwitch::Case(XlsAdapterSwitch::McChoice)) {
      const std::u16string requiredPrefixes = GetAttribute(u"Requires");
      if (IsChoiceSupported(requiredPrefixes)) {
        take = true;
        // Several prefixes: the first one's namespace is recorded.
        const size_t end = requiredPrefixes.find_first_of(u" \t\r\n");
        const std::u16string first = Trimmed(requiredPrefixes.substr(0, end));
        ns = FCursor->LookupNamespace(first);
      }
    } else if (c == XlsAdapterSwitch::Case(XlsAdapterSwitch::McFallback)) {
      take = true;
    }
    if (take && !FCursor->IsEmptyElement()) {
      // The depth must rise before NextTag, which needs it to recognise the end tag of this
      // choice. The namespace is pushed alongside it, empty for a Fallback, so that both can be
      // taken back together.
      ++FAlternateContentDepth;
      FAlternateContentNamespaces.push_back(ns);
      return NextTag();
    }
    if (take) {
      // An empty choice: the block stands for nothing. Pass over the rest of it.
      int64_t depth = 0;
      for (;;) {
        rawRead();
        if (FCursor->IsEndElement()) {
          // Counting started among the block's children, so an end tag at depth 0 is the block's
          // own.
          if (depth == 0) break;
          --depth;
        } else if (!FCursor->IsEmptyElement()) {
          ++depth;
        }
      }
      return NextTag();
    }
    // Not taken: pass over the child's subtree.
    if (!FCursor->IsEmptyElement()) {
      // The cursor is on the child's start tag, so one element is already open.
      int64_t depth = 1;
      while (depth > 0) {
        rawRead();
        if (FCursor->IsEndElement())
          --depth;
        else if (!FCursor->IsEmptyElement())
          ++depth;
      }
    }
    // Leaves the refused child and goes to its next sibling or to the end of the block.
    rawRead();
  }
}

// Gives back the passed result unless the cursor is on the end tag of a taken Choice or Fallback.
// In that case the rest of the block is passed over, and the result is that of moving to the tag
// after it.
bool TOpenXmlReader::CheckEndOfAlternateContent(bool result) {
  if (FAlternateContentDepth == 0 || !FCursor->IsEndElement()) return result;
  const std::u16string name = RecordName();
  if (!IsMc(name, u"Fallback") && !IsMc(name, u"Choice")) return result;
  --FAlternateContentDepth;
  if (!FAlternateContentNamespaces.empty()) FAlternateContentNamespaces.pop_back();
  // Pass over the block's remaining Choices and Fallback, counting depth.
  int64_t depth = 0;
  bool onTag = false;
  for (;;) {
    // When the handler has consumed an element, the cursor is already on the tag after it; another
    // read here would lose that tag and upset the depth.
    if (!onTag && !FCursor->Read()) FileInvalid(u"the part ends inside an element");
    onTag = false;
    if (FCursor->IsEndElement()) {
      if (depth == 0) break; // the block's own end tag
      --depth;
    } else if (PassSkippedElement()) {
      onTag = true;
    } else if (!FCursor->IsEmptyElement()) {
      ++depth;
    }
  }
  // The next tag may itself end an outer choice or open another block, and NextTag deals with
  // both.
  return NextTag();
}

// Every listed prefix must stand for a namespace accepted at the current level. At v2010, a list
// of one prefix bound to DrawingML2010 and one bound to SpreadsheetML2010 is refused because of
// the second. An empty list is accepted at any level, since nothing in it can fail.
bool TOpenXmlReader::IsChoiceSupported(std::u16string_view requiredPrefixes) {
  size_t i = 0;
  while (i < requiredPrefixes.size()) {
    while (i < requiredPrefixes.size() && (requiredPrefixes[i] == u' ' || requiredPrefixes[i] == u'\t' || requiredPrefixes[i] == u'\r' ||
                                   requiredPrefixes[i] == u'\n'))
      ++i;
    size_t j = i;
    while (j < requiredPrefixes.size() && requiredPrefixes[j] != u' ' && requiredPrefixes[j] != u'\t' && requiredPrefixes[j] != u'\r' &&
           requiredPrefixes[j] != u'\n')
      ++j;
    // Only white space was left, so the list is finished.
    if (j == i) break;
    const std::u16string ns = FCursor->LookupNamespace(requiredPrefixes.substr(i, j - i));
    const bool in2010 = ns == OpenXmlNs::DrawingML2010 || ns == OpenXmlNs::SpreadsheetML2009;
    const bool in2013 = ns == OpenXmlNs::SpreadsheetML2010 || ns == OpenXmlNs::TimeSlicer2012 ||
                        ns == OpenXmlNs::WebExtension2010 || ns == OpenXmlNs::Slicer2012;
    bool accepted;
    switch (FAlternateContentLevel) {
    case TExcelFileFormat::v2003:
    case TExcelFileFormat::v2007: accepted = false; break;
    case TExcelFileFormat::v2010: accepted = in2010; break;
    case TExcelFileFormat::v2013:
    case TExcelFileFormat::v2016: accepted = in2010 || in2013; break;
    default: accepted = true; break;
    }
    if (!accepted) return false;
    i = j;
  }
  return true;
}

// Gives the element's text if it has text content and otherwise moves to the next tag. The text is
// empty when the move was an ordinary one.
bool TOpenXmlReader::NextTagOrValue(std::u16string& text) {
  text.clear();
  if (!FCursor || FAtEnd) return false;
  if (!FCursor->IsEndElement() && !FCursor->IsEmptyElement()) {
    // Peek at the content: text before the next tag is the element's value.
    // Text up to the end tag is the element's value; a child element means there is none.
    if (FCursor->TryReadElementContentAsString(text)) {
      // The cursor already stands behind the value, so nothing more is read here. The result is
      // ignored because a value was found even if no tag follows; FAtEnd remembers the end.
      ProcessTag(true);
      return true;
    }
    // An unsuccessful try may have left something in the text.
    text.clear();
  }
  return NextTag();
}

// Gives one string to select on: the local name alone in the part's own namespace, and
// "namespace:local" in any other. A foreign element can thus not be mistaken for one of the part's
// own with the same local name.
std::u16string TOpenXmlReader::RecordName() {
  const std::u16string& ns = RecordNamespace();
  if (SameText(ns, FDefaultNamespace)) return FCursor->LocalName();
  std::u16string name;
  name.reserve(ns.size() + 1 + FCursor->LocalName().size());
  name += ns;
  name += u':';
  name += FCursor->LocalName();
  return name;
}

// An unprefixed element whose namespace cannot be found counts as having none, while an undeclared
// prefix remains an error. The empty string is static because a reference to it is returned.
const std::u16string& TOpenXmlReader::RecordNamespace() {
  static const std::u16string none;
  try {
    return FCursor->NamespaceUri();
  } catch (const ESarvexException&) {
    if (!FCursor->Prefix().empty()) throw;
    return none;
  }
}

void TOpenXmlReader::CheckEndElement(std::u16string_view rawName) {
  if (FCursor->FullName() != rawName) FileInvalid(u"an end tag does not match the element it closes");
  NextTag();
}

// Meant as the condition of a loop over an element's children: at the matching end tag it moves
// past it and returns true. With no part open it is true at once, so such a loop does not run.
bool TOpenXmlReader::AtEndElement(std::u16string_view rawName) {
  if (!OnEndElement(rawName)) return false;
  if (FCursor) NextTag();
  return true;
}

// Like AtEndElement, but it stays on the end tag.
bool TOpenXmlReader::OnEndElement(std::u16string_view rawName) {
  if (!FCursor) return true;
  // Without this a loop waiting for the end tag of a truncated part would never finish.
  if (FAtEnd) FileInvalid(u"the part ends inside an element");
  if (MayEndAlternateContent(FAlternateContentDepth, *FCursor) && !CheckEndOfAlternateContent(true))
    FileInvalid(u"an alternate-content block does not close as it opened");
  // Ending a choice above may have moved the cursor, so the test is made on the tag it is on now.
  if (!FCursor->IsEndElement()) return false;
  if (FCursor->FullName() != rawName) FileInvalid(u"an end tag does not match the element it closes");
  return true;
}

bool TOpenXmlReader::AtEndElementAndPopAlternateContent(std::u16string_view rawName) {
  if (!FCursor) {
    // The level is taken back even with no part open, so that it balances the caller's
    // PushAlternateContent.
    PopAlternateContent();
    return true;
  }
  if (FAtEnd) FileInvalid(u"the part ends inside an element");
  if (MayEndAlternateContent(FAlternateContentDepth, *FCursor) && !CheckEndOfAlternateContent(true))
    FileInvalid(u"an alternate-content block does not close as it opened");
  if (!FCursor->IsEndElement()) return false;
  // The level has to be restored before the end tag is left. Moving on may meet an
  // alternate-content block that lies outside this element and must be judged by the outer level.
  PopAlternateContent();
  CheckEndElement(rawName);
  return true;
}

// From a start tag this passes the whole subtree; from an empty or end tag it moves a single step.
// Inside the subtree the cursor is read directly, so alternate content there is skipped and not
// resolved. The cursor must exist.
bool TOpenXmlReader::SkipElement() {
  if (!FCursor->IsEmptyElement() && !FCursor->IsEndElement()) {
    int64_t depth = 1;
    while (depth > 0) {
      if (!FCursor->Read()) FileInvalid(u"the part ends inside an element");
      if (FCursor->IsEndElement())
        --depth;
      else if (!FCursor->IsEmptyElement())
        ++depth;
    }
  }
  // Only the tag after the element goes through ProcessTag, since it is the first one the caller
  // sees.
  return ProcessTag(FCursor->Read());
}

void TOpenXmlReader::FinishTag() {
  if (!FCursor || FAtEnd) FileInvalid(u"the part ends before the element");
  // Counting depth, so that an unread child of the same name cannot end the element early.
  SkipElement();
}

void TOpenXmlReader::FinishTagAndIgnoreChildren() {
  if (!FCursor || FAtEnd) FileInvalid(u"the part ends before the element");
  SkipElement();
}

// Captures the element with its own tags and moves to the tag after it. Alternate content inside
// is kept as markup, with no choice made.
void TOpenXmlReader::GetXml(std::u16string& xml) {
  if (!FCursor || FAtEnd) FileInvalid(u"the part ends before the element");
  xml = FCursor->ReadOuterXml();
  if (xml.empty()) FileInvalid(u"the element has no markup to read");
  NormaliseStartTag(xml);
  ProcessTag(CursorHasTag(*FCursor));
}

void TOpenXmlReader::GetInnerXml(std::u16string& xml) {
  if (!FCursor || FAtEnd) FileInvalid(u"the part ends before the element");
  // Unlike GetXml, this gives only what lies between the tags, and the text is not normalised.
  FCursor->ReadUntilCloseTag(xml);
  NextTag();
}

std::u16string TOpenXmlReader::ReadValueAsString() {
  std::u16string text;
  ReadValueAsString(text);
  return text;
}

void TOpenXmlReader::ReadValueAsString(std::u16string& text, size_t maxLength) {
  if (!FCursor || FAtEnd) FileInvalid(u"the part ends before the element");
  FCursor->ReadElementContentAsString(text, maxLength);
  // Reading the content has already taken the cursor beyond the element, so the tag it now holds
  // is processed without another read.
  ProcessTag(CursorHasTag(*FCursor));
}

void TOpenXmlReader::ReadValueAsRichString(TRichString& value) { TxSSTRecord::LoadRichStringFromXml(*this, value); }

int32_t TOpenXmlReader::ReadValueAsInt() {
  // Copied first, because reading the value moves the cursor and an error must name this element
  // and not the one after it.
  const std::u16string element(CurrentElement());
  const std::u16string text = Trimmed(ReadValueAsString());
  int32_t value = 0;
  // An element's text has no default to fall back on, so unreadable text throws whatever
  // FLenientValues says.
  if (!morvaine::runtime::TryStrToInt(text, value))
    throw EConvertError(Located(u"\"" + text + u"\" is not a valid integer value", u"its text", element));
  return value;
}

double TOpenXmlReader::ReadValueAsDouble() {
  const std::u16string element(CurrentElement());
  std::u16string place = FCursor ? u"<" + FCursor->FullName() + u">" : std::u16string();
  if (FPart) place += u" in " + FPart->PartName();
  const std::u16string text = Trimmed(ReadValueAsString());
  double value = 0;
  bool beyond = false;
  if (!Convert::TryXmlToDouble(text, value, beyond))
    throw EConvertError(Located(u"\"" + text + u"\" is not a valid floating point value", u"its text", element));
  // A number beyond the range of a double is accepted with the nearest value and only traced.
  if (beyond) ReportValueBeyondRange(place, text);
  return value;
}

// Sets which namespaces IsChoiceSupported accepts until the matching pop. The previous level is
// stacked, so calls may nest.
void TOpenXmlReader::PushAlternateContent(TExcelFileFormat level) {
  FFormatStack.push_back(FAlternateContentLevel);
  FAlternateContentLevel = level;
}

void TOpenXmlReader::PopAlternateContent() {
  if (FFormatStack.empty()) return;
  FAlternateContentLevel = FFormatStack.back();
  FFormatStack.pop_back();
}

// Offers an element in the skipped rest of a block to the handler. When the handler takes it, it
// must have read up to the tag after the element, from which the caller goes on.
bool TOpenXmlReader::PassSkippedElement() {
  if (!SkippedElementHandler) return false;
  // The handler is taken out of the member while it runs, so a block that ends during its own
  // reading does not call it again.
  std::function<bool(std::u16string_view)> handler = std::move(SkippedElementHandler);
  // A moved-from function has no specified content, so it is emptied explicitly for the test at
  // the top.
  SkippedElementHandler = nullptr;
  bool taken;
  try {
    taken = handler(FCursor->LocalName());
  } catch (...) {
    // An exception must not lose the handler for later blocks.
    SkippedElementHandler = std::move(handler);
    throw;
  }
  SkippedElementHandler = std::move(handler);
  // The element was read up to the next tag, which must still lie inside the block.
  if (taken && FAtEnd) FileInvalid(u"the part ends inside an element");
  return taken;
}

// The namespace recorded for the innermost taken choice, which is empty inside a Fallback and
// outside any block.
std::u16string TOpenXmlReader::AlternateContentNamespace() const {
  return FAlternateContentNamespaces.empty() ? std::u16string() : FAlternateContentNamespaces.back();
}

// ---- attributes ----

std::u16string TOpenXmlReader::GetAttribute(std::u16string_view name) {
  // An absent attribute and the lack of a cursor both give an empty text, which the typed readers
  // below turn into their default.
  return FCursor ? FCursor->GetAttribute(name) : std::u16string();
}

std::u16string TOpenXmlReader::GetAttribute(std::u16string_view name, std::u16string_view ns) {
  return FCursor ? FCursor->GetAttribute(name, ns) : std::u16string();
}

std::vector<TXlsxAttribute> TOpenXmlReader::GetAttributes() {
  std::vector<TXlsxAttribute> result;
  if (!FCursor) return result;
  // Values are escaped again, so they can go back into markup as they are.
  for (const auto& a : FCursor->GetAttributes())
    result.push_back(TXlsxAttribute::Create(FCursor->LookupNamespace(a.Prefix), a.LocalName,
                                            TXmlWriter::Escape(a.Value), a.Prefix));
  return result;
}

namespace {

// Up to 16 hexadecimal digits.
bool TryHex(std::u16string_view v, int64_t& result) {
  // Sixteen digits fill 64 bits exactly, so the shift below cannot lose any.
  if (v.empty() || v.size() > 16) return false;
  uint64_t value = 0;
  for (char16_t c : v) {
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return false;
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  // The top bit becomes the sign: sixteen F digits give -1, while "FF" gives 255.
  result = static_cast<int64_t>(value);
  return true;
}

} // namespace

// Gives, for example, "the attribute r of <c> in /xl/worksheets/sheet1.xml", leaving out what is
// not known.
std::u16string TOpenXmlReader::ValuePlace(std::u16string_view name) const {
  std::u16string place = u"the attribute " + std::u16string(name);
  if (FCursor && !FCursor->IsEndElement()) place += u" of <" + FCursor->FullName() + u">";
  if (FPart) place += u" in " + FPart->PartName();
  return place;
}

void TOpenXmlReader::ReportUnreadValue(std::u16string_view name, std::u16string_view value, std::u16string_view what) {
  // The message is built only when someone listens.
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty, u"The value \"" + std::u16string(value) + u"\" of " + ValuePlace(name) +
                                                      u" is no " + std::u16string(what) + u"; its default is taken."));
}

void TOpenXmlReader::ReportValueBeyondRange(std::u16string_view place, std::u16string_view value) {
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      u"The number " + std::u16string(value) + u" of " + std::u16string(place) +
          u" lies just past the range of a double; it is read as the nearest one."));
}

// Returns false only for a text that is no number. One beyond the range of a double counts as read
// and is traced.
bool TOpenXmlReader::ReadDouble(std::u16string_view name, std::u16string_view text, double& value) {
  bool beyond = false;
  if (!Convert::TryXmlToDouble(text, value, beyond)) return false;
  if (beyond) ReportValueBeyondRange(ValuePlace(name), Trimmed(text));
  return true;
}

template <class T>
T TOpenXmlReader::Unread(std::u16string_view name, std::u16string_view value, T defaultValue, std::u16string_view what,
                         const std::u16string& error) {
  // With FLenientValues at 0 an unreadable attribute is an error; otherwise it is traced and the
  // caller's default stands in.
  if (FLenientValues == 0) throw EConvertError(Located(error, u"attribute " + std::u16string(name), CurrentElement()));
  ReportUnreadValue(name, value, what);
  return defaultValue;
}

bool TOpenXmlReader::GetAttributeAsBool(std::u16string_view name, bool defaultValue) {
  const std::u16string v = GetAttribute(name);
  if (v.empty()) return defaultValue;
  bool value = false;
  if (TryXlsxBoolean(v, value)) return value;
  // Raises a different exception type and code than Unread, so it repeats the lenient check
  // instead of using that method.
  if (FLenientValues == 0)
    throw ESarvexCoreException(Located(TVevMessages::GetString(VevErr::InvalidCellValue, {v}),
                                       u"attribute " + std::u16string(name), CurrentElement()),
                               VevErr::InvalidCellValue);
  ReportUnreadValue(name, v, u"boolean");
  return defaultValue;
}

int32_t TOpenXmlReader::GetAttributeAsInt(std::u16string_view name, int32_t defaultValue) {
  const std::u16string v = GetAttribute(name);
  // The test comes before trimming, so an attribute of spaces alone goes on to the parser. The
  // hexadecimal, percentage and coordinate readers trim first and give the default for it.
  if (v.empty()) return defaultValue;
  int32_t value = 0;
  if (morvaine::runtime::TryStrToInt(Trimmed(v), value)) return value;
  return Unread(name, v, defaultValue, u"integer", u"\"" + Trimmed(v) + u"\" is not a valid integer value");
}

int64_t TOpenXmlReader::GetAttributeAsLong(std::u16string_view name, int64_t defaultValue) {
  const std::u16string v = GetAttribute(name);
  if (v.empty()) return defaultValue;
  int64_t value = 0;
  if (morvaine::runtime::TryStrToInt64(Trimmed(v), value)) return value;
  return Unread(name, v, defaultValue, u"integer", u"\"" + Trimmed(v) + u"\" is not a valid integer value");
}

double TOpenXmlReader::GetAttributeAsDouble(std::u16string_view name, double defaultValue) {
  const std::u16string v = GetAttribute(name);
  if (v.empty()) return defaultValue;
  double value = 0;
  if (ReadDouble(name, Trimmed(v), value)) return value;
  return Unread(name, v, defaultValue, u"number", u"\"" + Trimmed(v) + u"\" is not a valid floating point value");
}

int64_t TOpenXmlReader::GetAttributeAsHex(std::u16string_view name, int64_t defaultValue) {
  const std::u16string raw = GetAttribute(name);
  const std::u16string v = Trimmed(raw);
  if (v.empty()) return defaultValue;
  int64_t value = 0;
  // The digits are parsed without surrounding white space, but the trace below shows the attribute
  // as it was written.
  if (TryHex(v, value)) return value;
  return Unread(name, raw, defaultValue, u"hexadecimal number", u"'" + v + u"' is not a valid hexadecimal value");
}

double TOpenXmlReader::GetAttributeAsAngle(std::u16string_view name, int32_t defaultValue) {
  // The attribute counts 60000ths of a degree, so 5400000 gives 90. The default is in the same
  // unit and is divided as well.
  return GetAttributeAsInt(name, defaultValue) / 60000.0;
}

// Returns a fraction: "50%" and "50000" both give 0.5. The default is already a fraction and is
// returned unchanged.
double TOpenXmlReader::GetAttributeAsPercent(std::u16string_view name, double defaultValue) {
  const std::u16string raw = GetAttribute(name);
  const std::u16string v = Trimmed(raw);
  if (v.empty()) return defaultValue;
  const bool percent = v.back() == u'%';
  double value = 0;
  if (ReadDouble(name, percent ? std::u16string_view(v).substr(0, v.size() - 1) : std::u16string_view(v), value))
    return percent ? value / 100.0 : value / 100000.0;
  return Unread(name, raw, defaultValue, u"percentage",
                u"\"" + (percent ? v.substr(0, v.size() - 1) : v) + u"\" is not a valid floating point value");
}

// Reads a number with a two-letter unit, such as "2.5cm", or a plain whole number of EMUs.
TDrawingCoordinate TOpenXmlReader::GetAttributeAsDrawingCoord(std::u16string_view name,
                                                                TDrawingCoordinate defaultValue) {
  const std::u16string raw = GetAttribute(name);
  const std::u16string v = Trimmed(raw);
  if (v.empty()) return defaultValue;
  // Guarantees at least one character before the unit.
  if (v.size() > 2) {
    const std::u16string_view unit = std::u16string_view(v).substr(v.size() - 2);
    using TMake = TDrawingCoordinate (*)(double);
    static constexpr std::pair<std::u16string_view, TMake> Units[] = {
        {u"cm", &TDrawingCoordinate::FromCm},     {u"mm", &TDrawingCoordinate::FromMm},
        {u"in", &TDrawingCoordinate::FromInches}, {u"pt", &TDrawingCoordinate::FromPoints},
        {u"pc", &TDrawingCoordinate::FromPc},     {u"pi", &TDrawingCoordinate::FromPi}};
    for (const auto& [text, make] : Units) {
      if (unit != text) continue;
      const std::u16string number = v.substr(0, v.size() - 2);
      double value = 0;
      if (ReadDouble(name, number, value)) return make(value);
      // Once a unit has matched, an unreadable number does not fall through to the whole-number
      // form.
      return Unread(name, raw, defaultValue, u"length", u"\"" + number + u"\" is not a valid floating point value");
    }
  }
  int64_t emu = 0;
  if (morvaine::runtime::TryStrToInt64(v, emu)) return TDrawingCoordinate::Create(emu);
  return Unread(name, raw, defaultValue, u"length", u"\"" + v + u"\" is not a valid integer value");
}

TCellAddress TOpenXmlReader::GetAttributeAsAddress(std::u16string_view name) {
  const std::u16string v = GetAttribute(name);
  if (v.empty()) return TCellAddress::Empty();
  try {
    return TCellAddress(std::u16string_view(v));
  } catch (const ESarvexCoreException&) {
    // ValueUnread always throws, so no value has to be returned after it.
    ValueUnread(u"attribute " + std::u16string(name));
  }
}

TXlsCellRange TOpenXmlReader::GetAttributeAsRange(std::u16string_view name, bool keepOneBased) {
  const std::u16string v = GetAttribute(name);
  // The null range is returned before the shift below, which would otherwise turn it into some
  // other range.
  if (v.empty()) return TXlsCellRange::Null();
  TXlsCellRange r = TXlsCellRange::Null();
  try {
    r = TXlsCellRange{std::u16string_view(v)};
  } catch (const ESarvexCoreException&) {
    ValueUnread(u"attribute " + std::u16string(name));
  }
  // References count rows and columns from 1: "B2:C3" is 2, 2, 3, 3 and becomes 1, 1, 2, 2 here.
  if (!keepOneBased) r = TXlsCellRange(r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1);
  return r;
}

std::vector<TXlsCellRange> TOpenXmlReader::GetAttributeAsSeriesOfRanges(std::u16string_view name, bool keepOneBased) {
  try {
    // A single unreadable range rejects the whole list, and the error names the attribute.
    return ParseStringIntoSeriesOfRanges(keepOneBased, GetAttribute(name));
  } catch (const ESarvexCoreException&) {
    ValueUnread(u"attribute " + std::u16string(name));
  }
}

std::vector<TXlsCellRange> TOpenXmlReader::ParseStringIntoSeriesOfRanges(bool keepOneBased, std::u16string_view text) {
  std::vector<TXlsCellRange> result;
  size_t i = 0;
  // For "A1 C3" the pieces are 0 to 2 and 3 to 5; i then becomes 6, which is past the size of 5,
  // and the loop ends. Repeated spaces give empty pieces, which are dropped.
  while (i <= text.size()) {
    size_t j = text.find(u' ', i);
    if (j == std::u16string_view::npos) j = text.size();
    const std::u16string piece = Trimmed(text.substr(i, j - i));
    if (!piece.empty()) {
      TXlsCellRange r{std::u16string_view(piece)};
      if (!keepOneBased) r = TXlsCellRange(r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1);
      result.push_back(r);
    }
    i = j + 1;
  }
  return result;
}

// ---- bytes of related parts ----

std::vector<uint8_t> TOpenXmlReader::GetPartData(int32_t prefixLength, int32_t dataOffset,
                                                 const TPackagePartReader& part) {
  // The offset may not exceed the prefix, since the bytes are read in after the prefix and can
  // only be moved forward from there.
  if (prefixLength < 0 || dataOffset < 0 || dataOffset > prefixLength) TVevMessages::ThrowException(VevErr::InternalError);
  // The result is always prefixLength longer than the part. With a prefix of 8, an offset of 2 and
  // a part of 3 bytes it has 11 bytes: 2 zeros, the 3 bytes and 6 zeros.
  std::vector<uint8_t> data = ReadAll(part.GetStream(), static_cast<size_t>(prefixLength));
  // The part's bytes go at dataOffset; anything between stays zero for the caller's header.
  if (dataOffset < prefixLength)
    data.erase(data.begin() + dataOffset, data.begin() + prefixLength),
        data.insert(data.end(), static_cast<size_t>(prefixLength - dataOffset), 0);
  return data;
}

std::vector<uint8_t> TOpenXmlReader::GetRelationshipData(std::u16string_view attributeName, int32_t prefixLength,
                                                         int32_t dataOffset, std::u16string& target,
                                                         std::u16string& contentType) {
  target.clear();
  contentType.clear();
  // The attribute holds a relationship id, which leads through the current part's relationships to
  // the target and its bytes. Each step that finds nothing returns an empty vector.
  const std::u16string id = GetRelationship(attributeName);
  if (id.empty() || !FPart) return {};
  const TRelationship* rel = FindRelationship(FPart->PartName(), id);
  if (!rel) return {};
  target = rel->Target;
  // This target stands for no part, so no bytes are sought and nothing is reported, though the
  // caller still receives the target.
  if (target == u"NULL") return {};
  return GetRelationshipData(prefixLength, dataOffset, FPart->PartName(), target, contentType);
}

std::vector<uint8_t> TOpenXmlReader::GetRelationshipData(int32_t prefixLength, int32_t dataOffset,
                                                         std::u16string_view sourceUri, std::u16string_view target,
                                                         std::u16string& contentType) {
  contentType.clear();
  if (!FPackage) return {};
  // With no source part the target is made absolute on its own.
  const std::u16string uri = sourceUri.empty() ? MakeAbsolute(target) : ResolvePartUri(sourceUri, target);
  if (!FPackage->PartExists(uri)) {
    DealWithUnexistingPart(uri);
    return {};
  }
  auto part = FPackage->GetPart(uri);
  contentType = part->ContentType();
  return GetPartData(prefixLength, dataOffset, *part);
}

std::vector<uint8_t> TOpenXmlReader::GetPart(std::u16string_view sourceUri, std::u16string_view relType,
                                             int32_t prefixLength, int32_t dataOffset) {
  // The current part is closed, so sourceUri must not be a view of its name.
  ClearPart();
  if (!FPackage) return {};
  const auto rels = FPackage->GetRelationshipsByType(sourceUri, relType);
  if (rels.empty()) return {};
  std::u16string contentType;
  return GetRelationshipData(prefixLength, dataOffset, sourceUri, rels.front().Target, contentType);
}

void TOpenXmlReader::DealWithUnexistingPart(std::u16string_view partUri, bool mayBeMissing) {
  // Throws only if neither the caller nor the reader tolerates the absence and the error action is
  // switched on. In all other cases it returns after telling the listeners, so callers must go on
  // with nothing.
  if (!mayBeMissing && !FMissingPartTolerance && (FErrorActions & ErrorActionMissingPart) != 0)
    XlsMessages::ThrowException(XlsErr::ErrMissingPart, {FFileName, partUri});
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TXlsxMissingPartError>(
        XlsMessages::GetString(XlsErr::ErrMissingPart, {FFileName, partUri}), FFileName, std::u16string(partUri)));
}

// Captures the part behind an id of the current part together with the parts it leads to. When
// there is none, the result is a node without bytes but with an empty child list.
std::unique_ptr<TPartsAndRelationships> TOpenXmlReader::ReadAllParts(std::u16string_view relId) {
  if (!FPart || !FPackage) return std::make_unique<TPartsAndRelationships>();
  const TRelationship* found = FindRelationship(FPart->PartName(), relId);
  if (!found) return std::make_unique<TPartsAndRelationships>();
  const TRelationship rel = *found;
  const std::u16string uri = ResolvePartUri(FPart->PartName(), rel.Target);
  if (!FPackage->PartExists(uri)) {
    DealWithUnexistingPart(uri);
    return std::make_unique<TPartsAndRelationships>();
  }
  auto part = FPackage->GetPart(uri);
  return ReadOnePart(*part, rel, false);
}

std::unique_ptr<TPartsAndRelationships> TOpenXmlReader::ReadOnePart(const TPackagePartReader& part,
                                                                    const TRelationship& rel, bool ignoreMissing) {
  TReadParts read;
  return ReadOnePart(part, rel, ignoreMissing, read, 0);
}

std::unique_ptr<TPartsAndRelationships> TOpenXmlReader::ReadOnePart(const TPackagePartReader& part,
                                                                    const TRelationship& rel, bool ignoreMissing,
                                                                    TReadParts& read, int32_t depth) {
  // The walk is recursive, so a long chain of parts has to be stopped.
  if (depth >= MaxRelatedPartDepth) FileInvalid(u"its related parts nest too deep");
  auto node = std::make_unique<TPartsAndRelationships>();
  node->Relationship = rel;
  node->ContentType = part.ContentType();
  const auto seen = read.find(part.PartName());
  if (seen != read.end()) {
    // A part met before shares its bytes and gets no children again. This ends cycles: for A to B
    // to A, the second A is a leaf.
    node->Data = seen->second;
    return node;
  }
  node->Data = std::make_shared<const std::vector<uint8_t>>(ReadAll(part.GetStream(), 0));
  // Must be entered before the children are walked, or a relationship back to this part would not
  // find it.
  read.emplace(part.PartName(), node->Data);
  for (const auto& child : part.GetAllRelations()) {
    if (child.TargetMode == 1) {
      // An outside target is no part of the package; its relationship is kept.
      auto external = std::make_unique<TPartsAndRelationships>(false);
      external->Relationship = child;
      node->Children->push_back(std::move(external));
      continue;
    }
    const std::u16string uri = ResolvePartUri(part.PartName(), child.Target);
    if (FPackage->PartExists(uri)) {
      auto childPart = FPackage->GetPart(uri);
      node->Children->push_back(ReadOnePart(*childPart, child, ignoreMissing, read, depth + 1));
    } else if (!ignoreMissing) {
      // An absent child gets no node in either case; ignoreMissing only decides whether it is
      // reported.
      DealWithUnexistingPart(uri);
    }
  }
  return node;
}

std::vector<std::unique_ptr<TPartsAndRelationships>> TOpenXmlReader::CollectParts(
    std::u16string_view sourceUri, const std::vector<std::u16string>& types, bool inclusive) {
  std::vector<std::unique_ptr<TPartsAndRelationships>> result;
  if (!FPackage) return result;
  // One map serves all the relationships, so a part reached from two of them is read once.
  TReadParts read;
  for (const auto& rel : SortedById(FPackage->GetRelations(sourceUri).Items())) {
    const bool listed = std::find(types.begin(), types.end(), rel.RelType) != types.end();
    // With inclusive set the listed types are kept, and without it they are the ones left out.
    if (listed != inclusive) continue;
    const std::u16string uri = ResolvePartUri(sourceUri, rel.Target);
    if (rel.TargetMode == 1 || !FPackage->PartExists(uri)) {
      // An outside or absent target keeps its place as a node with its relationship and no bytes,
      // and nothing is reported.
      auto empty = std::make_unique<TPartsAndRelationships>();
      empty->Relationship = rel;
      result.push_back(std::move(empty));
      continue;
    }
    auto part = FPackage->GetPart(uri);
    result.push_back(ReadOnePart(*part, rel, true, read, 0));
  }
  return result;
}

std::vector<std::unique_ptr<TPartsAndRelationships>> TOpenXmlReader::GetAllParts(
    std::u16string_view sourceUri, const std::vector<std::u16string>& excludedTypes) {
  return CollectParts(sourceUri, excludedTypes, false);
}

std::vector<std::unique_ptr<TPartsAndRelationships>> TOpenXmlReader::GetAllPartsInclusive(
    std::u16string_view sourceUri, std::u16string_view relType) {
  return CollectParts(sourceUri, {std::u16string(relType)}, true);
}

} // namespace sarvex
