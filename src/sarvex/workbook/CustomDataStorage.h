#pragma once
// Custom XML items and custom data stores of a workbook, kept as read so that they are written
// back unchanged, or made in memory by the workbook API; and the functions that find the text
// encoding of an XML document from its byte-order mark, byte pattern or XML declaration.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/CustomXmlPart.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// The namespace of the item-properties root element, in both kinds of package.
namespace CustomXmlNs {
inline constexpr std::u16string_view Transitional = u"http://schemas.openxmlformats.org/officeDocument/2006/customXml";
inline constexpr std::u16string_view Strict = u"http://purl.oclc.org/ooxml/officeDocument/customXml";
} // namespace CustomXmlNs

// One properties part of an item: XML text for a custom XML item, bytes for a custom data store.
class TCustomDataStorageProp : public TSarvexObject {
public:
  TCustomDataStorageProp(std::u16string partName, std::u16string xml)
      : Xml(std::move(xml)), PartName(std::move(partName)) {}
  TCustomDataStorageProp(std::u16string partName, std::vector<uint8_t> data, std::u16string contentType)
      : PartName(std::move(partName)), Data(std::move(data)), ContentType(std::move(contentType)) {}

  // The outer XML of the properties part's root element, without declaration.
  std::u16string Xml;
  // The part it was read from; empty when made in memory.
  std::u16string PartName;
  std::vector<uint8_t> Data;
  std::u16string ContentType;
};

class TCustomDataStorage : public TSarvexObject {
public:
  // An item read from a file; the loader adds its properties.
  TCustomDataStorage(std::u16string partName, std::vector<uint8_t> data)
      : Data(std::move(data)), PartName(std::move(partName)) {}
  // An item made in memory; customXmlNamespace is the item-properties namespace of the package
  // kind the workbook is saved as.
  TCustomDataStorage(const TGuid& itemId, std::u16string_view xml, std::span<const std::u16string> schemas,
                     std::u16string_view customXmlNamespace);

  // The item-properties XML: datastoreItem with the id in braces and one schemaRef per schema.
  static std::u16string GetPropXml(const TGuid& itemId, std::span<const std::u16string> schemas,
                                   std::u16string_view customXmlNamespace);
  // The text in the encoding its XML declaration names (UTF-8 without one), no byte-order mark.
  // An encoding name nobody knows is replaced by "utf-8" in the stored declaration.
  static std::vector<uint8_t> XMLStringToByteArray(std::u16string_view text);
  // The data decoded in the encoding its bytes and declaration give.
  std::u16string XMLAsString() const;
  // Id and schemas from the first property; a random id and no schemas when it has none.
  TCustomXmlPart ToCustomXmlPart() const;
  // A text that is not a GUID in braces raises EConvertError.
  void ParseProps(TGuid& itemId, std::vector<std::u16string>& schemas) const;

  // The item's content: bytes as read, or the text in its declared encoding.
  std::vector<uint8_t> Data;
  // The part it was read from; empty when made in memory.
  std::u16string PartName;
  std::vector<std::unique_ptr<TCustomDataStorageProp>> Props;
};

class TCustomDataStorageList {
public:
  TCustomDataStorage& Add(std::unique_ptr<TCustomDataStorage> item);
  TCustomDataStorage& GetItems(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  void RemoveAt(int32_t index);
  void Clear() { FItems.clear(); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  // The largest number in the kept part names "item<n>" and "itemProps<n>" (ignoring case and
  // folder and extension); 0 when none follows that pattern.
  int32_t Get_MaxPartId() const;
  static int32_t GetItemNumber(std::u16string_view prefix, int32_t current, std::u16string_view partName);

private:
  std::vector<std::unique_ptr<TCustomDataStorage>> FItems;
};

// Converts between the 16 bytes of an API item id (the first three fields little-endian) and a GUID.
TGuid GuidFromBytes(const std::array<uint8_t, 16>& bytes);
std::array<uint8_t, 16> GuidToBytes(const TGuid& guid);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", any case; anything else raises EConvertError.
TGuid ParseGuidB(std::u16string_view text);

// An encoding chosen for a document: a shared standard one, or one made for the call and owned here.
class TFoundEncoding {
public:
  explicit TFoundEncoding(const TEncoding& shared) : FEncoding(&shared) {}
  explicit TFoundEncoding(std::unique_ptr<TEncoding> owned) : FOwned(std::move(owned)), FEncoding(FOwned.get()) {}
  const TEncoding& Get() const { return *FEncoding; }

private:
  std::unique_ptr<TEncoding> FOwned;
  const TEncoding* FEncoding;
};

struct XmlDeclUtil {
  // By byte-order mark or byte pattern, then by the declaration decoded in that encoding.
  static TFoundEncoding GetEncodingFromBytes(std::span<const uint8_t> bytes, const TEncoding& defaultEncoding);
  // The encoding the text's declaration names; an unknown name in it is replaced by the default's
  // web name and the default is returned.
  static TFoundEncoding GetEncodingFromXmlDeclaration(std::u16string& text, const TEncoding& defaultEncoding);
  // step: the bytes that follow the byte 3E of one character in the encoding found.
  static TFoundEncoding GetEncodingToTry(std::span<const uint8_t> bytes, const TEncoding& defaultEncoding,
                                         int32_t& step);
  // Bytes up to and including the first ">" (at index 1 or more) and its step; -1 when none.
  static int32_t GetDeclByteCount(std::span<const uint8_t> bytes, int32_t step);
  static bool CheckHeader(std::span<const uint8_t> bytes, std::span<const uint8_t> pattern);
  static bool CheckHeaderNot0(std::span<const uint8_t> bytes, std::span<const uint8_t> pattern);
  static bool CheckHeaderNot0Start(std::span<const uint8_t> bytes, std::span<const uint8_t> pattern);
  // The quoted value at start, endPosition just past the closing quote; empty without quotes.
  static std::u16string GetEncodingFromValue(std::u16string_view text, size_t start, size_t& endPosition);
  static bool IsWhiteSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
  static void SkipWhitespace(std::u16string_view text, size_t& position);
  static void SkipNotWhitespace(std::u16string_view text, size_t& position);
};

} // namespace sarvex
