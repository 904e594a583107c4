/*
 * Holds custom XML items as raw bytes plus property XML, and converts them to and from the
 * workbook API's parts. An item made in memory encodes its text into Data and writes one property
 * through GetPropXml; ToCustomXmlPart goes the other way, taking the id and schemas from
 * ParseProps and the text from XMLAsString. Both directions depend on XmlDeclUtil, so that the
 * bytes and the encoding named in the declaration agree. On reading, it guesses an encoding from
 * the leading bytes, decodes the declaration with it and then lets the declaration refine the
 * guess. The list owns its items and derives the highest part number in use from their part names.
 */
#include "sarvex/workbook/CustomDataStorage.h"

#include <array>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/core/XmlWriter.h"

namespace sarvex {

namespace {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

// Gives -1 for a character that is no hex digit, which ParseGuidB takes as a malformed id.
int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Folds only A to Z, so the result does not depend on a locale; other letters must match exactly.
bool CustomDataStorageStartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// The "uri" attribute of a schema reference, strict namespace first.
std::u16string SchemaUri(TXmlReader& reader) {
  std::u16string uri = reader.GetAttribute(u"uri", CustomXmlNs::Strict);
  if (uri.empty()) uri = reader.GetAttribute(u"uri", CustomXmlNs::Transitional);
  return uri;
}

// The schema references inside a schemaRefs element the reader stands on.
void ReadSchemaRefs(TXmlReader& reader, std::vector<std::u16string>& schemas) {
  // An empty element has no end tag of its own, so reading on would run into whatever follows it
  // in the parent.
  if (reader.IsEmptyElement()) return;
  // Counts the open elements below schemaRefs. An end tag met at depth 0 therefore closes
  // schemaRefs itself, and the reader is left there for ParseProps.
  int32_t depth = 0;
  while (reader.Read()) {
    if (reader.IsEndElement()) {
      if (depth == 0) return;
      --depth;
      continue;
    }
    if (depth == 0 && reader.LocalName() == u"schemaRef") {
      std::u16string uri = SchemaUri(reader);
      if (!uri.empty()) schemas.push_back(std::move(uri));
    }
    // Empty elements bring no end tag and must not be counted. A schemaRef with content is
    // counted, so schemaRef elements nested inside it are ignored.
    if (!reader.IsEmptyElement()) ++depth;
  }
}

} // namespace

// ---- item ids ----

TGuid GuidFromBytes(const std::array<uint8_t, 16>& b) {
  TGuid g;
  // The lowest byte comes first: 04 03 02 01 gives 0x01020304. D4 is a plain byte sequence and
  // keeps its order.
  g.D1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
  g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  for (size_t i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
  return g;
}

// Exact inverse of GuidFromBytes; the two must keep the same byte order or ids change on a round
// trip.
std::array<uint8_t, 16> GuidToBytes(const TGuid& g) {
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.D1 >> (8 * i));
  b[4] = static_cast<uint8_t>(g.D2);
  b[5] = static_cast<uint8_t>(g.D2 >> 8);
  b[6] = static_cast<uint8_t>(g.D3);
  b[7] = static_cast<uint8_t>(g.D3 >> 8);
  for (size_t i = 0; i < 8; ++i) b[8 + i] = g.D4[i];
  return b;
}

TGuid ParseGuidB(std::u16string_view text) {
  const auto fail = [&]() -> TGuid {
    throw EConvertError(u"'" + std::u16string(text) + u"' is not a valid GUID value");
  };
  // 38 characters are 32 digits, 4 hyphens and 2 braces. Checking the length first also keeps the
  // fixed indexes below in range.
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return fail();
  std::array<uint8_t, 16> digits{};
  size_t n = 0;
  for (size_t i = 1; i < 37; ++i) {
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen) {
      if (text[i] != u'-') return fail();
      continue;
    }
    const int32_t d = HexDigit(text[i]);
    if (d < 0) return fail();
    // Two digits fill one byte, the high half first: for "1F" the byte is 0x01 after the first
    // digit and 0x1F after the second. The 36 inner characters less 4 hyphens give 32 digits,
    // exactly the 16 bytes.
    digits[n / 2] = static_cast<uint8_t>(digits[n / 2] << 4 | d);
    ++n;
  }
  TGuid g;
  // The text has the highest byte first, unlike the byte form of GuidFromBytes: "{01020304-" gives
  // D1 = 0x01020304, which GuidToBytes then stores as 04 03 02 01.
  g.D1 = static_cast<uint32_t>(digits[0]) << 24 | static_cast<uint32_t>(digits[1]) << 16 |
         static_cast<uint32_t>(digits[2]) << 8 | digits[3];
  g.D2 = static_cast<uint16_t>(digits[4] << 8 | digits[5]);
  g.D3 = static_cast<uint16_t>(digits[6] << 8 | digits[7]);
  for (size_t i = 0; i < 8; ++i) g.D4[i] = digits[8 + i];
  return g;
}

// ---- items ----

TCustomDataStorage::TCustomDataStorage(const TGuid& itemId, std::u16string_view xml,
                                       std::span<const std::u16string> schemas,
                                       std::u16string_view customXmlNamespace)
    : Data(XMLStringToByteArray(xml)) {
  // The part names of the item and of this property stay empty, so Get_MaxPartId passes over both.
  Props.push_back(std::make_unique<TCustomDataStorageProp>(std::u16string(),
                                                           GetPropXml(itemId, schemas, customXmlNamespace)));
}

std::u16string TCustomDataStorage::GetPropXml(const TGuid& itemId, std::span<const std::u16string> schemas,
                                              std::u16string_view ns) {
  TMemoryStream buffer;
  {
    // The inner block ends the writer's life before the buffer is decoded, after Flush has pushed
    // out its pending output.
    TXmlWriter xml(buffer, false);
    xml.WriteStartElement(u"ds", u"datastoreItem", ns);
    // The attributes are written in the same namespace as the elements; ParseProps and SchemaUri
    // look them up by namespace and would not find them unqualified.
    xml.WriteAttributeString(u"ds", u"itemID", ns, GuidToStringB(itemId));
    xml.WriteStartElement(u"ds", u"schemaRefs", ns);
    for (const std::u16string& schema : schemas) {
      xml.WriteStartElement(u"ds", u"schemaRef", ns);
      xml.WriteAttributeString(u"ds", u"uri", ns, schema);
      xml.WriteEndElement();
    }
    xml.WriteEndElement();
    xml.WriteEndElement();
    xml.Flush();
  }
  return TEncoding::UTF8().GetString(buffer.Memory());
}

std::vector<uint8_t> TCustomDataStorage::XMLStringToByteArray(std::u16string_view text) {
  // Works on a copy because looking up the encoding may rewrite an unknown name in the
  // declaration. The bytes must come from that changed text, or the stored declaration would
  // contradict them.
  std::u16string copy(text);
  const TFoundEncoding encoding = XmlDeclUtil::GetEncodingFromXmlDeclaration(copy, TEncoding::UTF8());
  return encoding.Get().GetBytes(copy);
}

std::u16string TCustomDataStorage::XMLAsString() const {
  const TFoundEncoding encoding = XmlDeclUtil::GetEncodingFromBytes(Data, TEncoding::UTF8());
  return encoding.Get().GetString(Data);
}

TCustomXmlPart TCustomDataStorage::ToCustomXmlPart() const {
  TGuid id;
  std::vector<std::u16string> schemas;
  ParseProps(id, schemas);
  return TCustomXmlPart::Create(GuidToBytes(id), XMLAsString(), schemas);
}

void TCustomDataStorage::ParseProps(TGuid& itemId, std::vector<std::u16string>& schemas) const {
  schemas.clear();
  // Both outputs are set before anything is read, so each early return below leaves a fresh id and
  // an empty schema list.
  itemId = NewGuid();
  if (Props.empty()) return;
  const std::vector<uint8_t> bytes = TEncoding::UTF8().GetBytes(Props.front()->Xml);
  TReadOnlyMemoryStream input(bytes);
  TXmlReader reader(input);
  // The first node must be the root's start tag, which is why the stored property XML carries no
  // declaration.
  if (!reader.Read() || reader.IsEndElement() || reader.LocalName() != u"datastoreItem") return;
  std::u16string id = reader.GetAttribute(u"itemID", CustomXmlNs::Strict);
  if (id.empty()) id = reader.GetAttribute(u"itemID", CustomXmlNs::Transitional);
  if (!id.empty()) itemId = ParseGuidB(id);
  if (reader.IsEmptyElement()) return;
  int32_t depth = 0;
  while (reader.Read()) {
    if (reader.IsEndElement()) {
      // The root's own end tag arrives at depth 0 and takes the count to -1, which ends the scan.
      if (--depth < 0) return;
      continue;
    }
    if (depth == 0 && reader.LocalName() == u"schemaRefs") {
      ReadSchemaRefs(reader, schemas);
      // ReadSchemaRefs has already consumed the end tag of schemaRefs, so depth must stay as it
      // is.
      continue;
    }
    if (!reader.IsEmptyElement()) ++depth;
  }
}

// ---- list ----

TCustomDataStorage& TCustomDataStorageList::Add(std::unique_ptr<TCustomDataStorage> item) {
  // Items live on the heap, so the returned reference survives growth of the vector; it ends when
  // the item is removed or the list is cleared.
  FItems.push_back(std::move(item));
  return *FItems.back();
}

void TCustomDataStorageList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  FItems.erase(FItems.begin() + index);
}

// Returns the larger of current and the number in the name, so calls can be chained to find a
// maximum. With prefix "item" and current 3, "/customXml/item12.xml" is cut to "item12", then
// "12", and gives 12; "item2.xml" leaves 3.
int32_t TCustomDataStorageList::GetItemNumber(std::u16string_view prefix, int32_t current,
                                              std::u16string_view partName) {
  const size_t slash = partName.rfind(u'/');
  std::u16string_view name = slash == std::u16string_view::npos ? partName : partName.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  if (!CustomDataStorageStartsWithIgnoringCase(name, prefix)) return current;
  int32_t number = 0;
  return Convert::TryParse(name.substr(prefix.size()), number) && number > current ? number : current;
}

int32_t TCustomDataStorageList::Get_MaxPartId() const {
  // Items and properties share one maximum: item3 and itemProps5 together give 5.
  int32_t result = 0;
  for (const auto& item : FItems) {
    if (!item->PartName.empty()) result = GetItemNumber(u"item", result, item->PartName);
    for (const auto& prop : item->Props)
      if (!prop->PartName.empty()) result = GetItemNumber(u"itemProps", result, prop->PartName);
  }
  return result;
}

// ---- encodings of XML documents ----

bool XmlDeclUtil::CheckHeader(std::span<const uint8_t> bytes, std::span<const uint8_t> pattern) {
  if (bytes.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (bytes[i] != pattern[i]) return false;
  return true;
}

bool XmlDeclUtil::CheckHeaderNot0(std::span<const uint8_t> bytes, std::span<const uint8_t> pattern) {
  // Demands a further, nonzero byte after the pattern, which keeps FF FE 00 00 from passing as the
  // two-byte mark FF FE.
  return bytes.size() > pattern.size() && CheckHeader(bytes, pattern) && bytes[pattern.size()] != 0;
}

bool XmlDeclUtil::CheckHeaderNot0Start(std::span<const uint8_t> bytes, std::span<const uint8_t> pattern) {
  // The pattern is compared from the second byte on, behind a nonzero first one, as in 3C 00 for a
  // little-endian "<".
  return bytes.size() > pattern.size() && bytes[0] != 0 && CheckHeader(bytes.subspan(1), pattern);
}

TFoundEncoding XmlDeclUtil::GetEncodingToTry(std::span<const uint8_t> bytes, const TEncoding& defaultEncoding,
                                             int32_t& step) {
  step = 0;
  // Only input this short gets the caller's default; longer input that matches no pattern is tried
  // as UTF-8.
  if (bytes.size() < 5) return TFoundEncoding(defaultEncoding);
  using P = std::array<uint8_t, 4>;
  const auto utf32 = [](bool bigEndian) { return TFoundEncoding(std::make_unique<TEncoding>(bigEndian ? 12001 : 12000)); };
  if (CheckHeader(bytes, P{0x00, 0x00, 0xFE, 0xFF})) return utf32(true);
  if (CheckHeader(bytes, P{0xFF, 0xFE, 0x00, 0x00})) {
    step = 3;
    return utf32(false);
  }
  if (CheckHeaderNot0(bytes, std::array<uint8_t, 2>{0xFE, 0xFF})) return TFoundEncoding(TEncoding::BigEndianUnicode());
  if (CheckHeaderNot0(bytes, std::array<uint8_t, 2>{0xFF, 0xFE})) {
    step = 1;
    return TFoundEncoding(TEncoding::Unicode());
  }
  if (CheckHeader(bytes, std::array<uint8_t, 3>{0xEF, 0xBB, 0xBF})) return TFoundEncoding(TEncoding::UTF8());
  if (CheckHeaderNot0(bytes, std::array<uint8_t, 3>{0x00, 0x00, 0x00})) return utf32(true);
  // Must come before the single-zero test below, which 3C 00 00 00 would also pass and be taken
  // for UTF-16.
  if (CheckHeaderNot0Start(bytes, std::array<uint8_t, 3>{0x00, 0x00, 0x00})) {
    step = 3;
    return utf32(false);
  }
  if (CheckHeaderNot0(bytes, std::array<uint8_t, 1>{0x00})) return TFoundEncoding(TEncoding::BigEndianUnicode());
  if (CheckHeaderNot0Start(bytes, std::array<uint8_t, 1>{0x00})) {
    step = 1;
    return TFoundEncoding(TEncoding::Unicode());
  }
  return TFoundEncoding(TEncoding::UTF8());
}

int32_t XmlDeclUtil::GetDeclByteCount(std::span<const uint8_t> bytes, int32_t step) {
  for (size_t i = 1; i < bytes.size(); ++i)
    if (bytes[i] == 0x3E) return static_cast<int32_t>(i) + 1 + step;
  return -1;
}

TFoundEncoding XmlDeclUtil::GetEncodingFromBytes(std::span<const uint8_t> bytes, const TEncoding& defaultEncoding) {
  int32_t step = 0;
  TFoundEncoding toTry = GetEncodingToTry(bytes, defaultEncoding, step);
  const int32_t count = GetDeclByteCount(bytes, step);
  if (count <= 0) return toTry;
  // Only this local copy is changed if the declaration names an unknown encoding; the item's bytes
  // stay as they are.
  std::u16string decl = TEncodingHelper::GetCharsX(toTry.Get(), bytes, 0, count);
  TFoundEncoding named = GetEncodingFromXmlDeclaration(decl, toTry.Get());
  // The declaration named nothing new: keep the encoding that was tried, with its ownership.
  if (&named.Get() == &toTry.Get()) return toTry;
  // "UTF-16" or "UTF-32" in a declaration says nothing of the byte order, which the bytes showed.
  const auto family = [](int32_t codePage) { return codePage == 1201 ? 1200 : codePage == 12001 ? 12000 : codePage; };
  // Bytes tried as 1201 with a declaration that gives 1200 both reduce to 1200, so the big-endian
  // choice stands.
  if (family(named.Get().CodePage()) == family(toTry.Get().CodePage())) return toTry;
  return named;
}

void XmlDeclUtil::SkipWhitespace(std::u16string_view text, size_t& position) {
  while (position < text.size() && IsWhiteSpace(text[position])) ++position;
}

void XmlDeclUtil::SkipNotWhitespace(std::u16string_view text, size_t& position) {
  while (position < text.size() && !IsWhiteSpace(text[position])) ++position;
}

std::u16string XmlDeclUtil::GetEncodingFromValue(std::u16string_view text, size_t start, size_t& endPosition) {
  // On failure endPosition stays at start. The closing quote must be the same character as the
  // opening one.
  endPosition = start;
  if (start >= text.size() || (text[start] != u'"' && text[start] != u'\'')) return {};
  const size_t close = text.find(text[start], start + 1);
  if (close == std::u16string_view::npos) return {};
  endPosition = close + 1;
  return std::u16string(text.substr(start + 1, close - start - 1));
}

// The result may merely refer to defaultEncoding, so the caller must keep that object alive as
// long as the result.
TFoundEncoding XmlDeclUtil::GetEncodingFromXmlDeclaration(std::u16string& text, const TEncoding& defaultEncoding) {
  static constexpr std::u16string_view Word = u"encoding";
  if (text.compare(0, 5, u"<?xml") != 0) return TFoundEncoding(defaultEncoding);
  size_t pos = 5;
  size_t matched = 0;
  while (pos < text.size()) {
    if (text[pos] == u'?' && pos + 1 < text.size() && text[pos + 1] == u'>') return TFoundEncoding(defaultEncoding);
    SkipWhitespace(text, pos);
    if (pos >= text.size()) break;
    if (text[pos] != Word[matched]) {
      // A mismatch drops the partial match and skips to the next whitespace. In a declaration with
      // version="1.0" before encoding="utf-8", the whole version word is passed over at its "v".
      matched = 0;
      ++pos;
      SkipNotWhitespace(text, pos);
      continue;
    }
    ++pos;
    if (++matched < Word.size()) continue;
    SkipWhitespace(text, pos);
    if (pos >= text.size() || text[pos] != u'=') break;
    ++pos;
    SkipWhitespace(text, pos);
    size_t end = 0;
    // pos stays on the opening quote and end lands just past the closing one, so the name is end -
    // pos - 2 characters long. With the quote at 10 and a three-letter name, end is 15 and the
    // replacement below covers 11 to 13.
    const std::u16string name = GetEncodingFromValue(text, pos, end);
    // Covers an empty value as well as missing or unclosed quotes; the text is left unchanged.
    if (name.empty()) break;
    if (const int32_t codePage = TEncodingHelper::CodePageFromName(name); codePage != 0) {
      // Hands back the caller's own object rather than an equal one, because GetEncodingFromBytes
      // compares addresses to see that nothing new was named.
      if (codePage == defaultEncoding.CodePage()) return TFoundEncoding(defaultEncoding);
      switch (codePage) {
      case 65001: return TFoundEncoding(TEncoding::UTF8());
      case 1200: return TFoundEncoding(TEncoding::Unicode());
      case 1201: return TFoundEncoding(TEncoding::BigEndianUnicode());
      default: return TFoundEncoding(std::make_unique<TEncoding>(codePage));
      }
    }
    // Nobody knows that name: the text now names the default instead.
    text.replace(pos + 1, end - pos - 2, TEncodingHelper::WebName(defaultEncoding));
    return TFoundEncoding(defaultEncoding);
  }
  // Reached when no encoding word was found or its value was malformed.
  return TFoundEncoding(defaultEncoding);
}

} // namespace sarvex
