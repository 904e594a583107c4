#pragma once
// Reads an XLSX package part by part: finds the workbook part, selects parts by relationship,
// and walks the selected part's XML tag by tag, resolving markup-compatibility blocks on the way
// so that callers see the chosen content in place of each block.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/styles/DrawingCoordinate.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageReader.h"

namespace sarvex {


// Error-action flag that makes a part named but missing an error.
inline constexpr uint8_t ErrorActionMissingPart = 16;
// Deepest nesting of markup-compatibility Choice and Fallback elements that is read.
inline constexpr int32_t MaxAlternateContentDepth = 100;
// Deepest chain of related parts kept whole; a deeper one makes the file invalid.
inline constexpr int32_t MaxRelatedPartDepth = 100;

struct TXlState {
  std::unique_ptr<TXmlReader> Cursor;
  std::unique_ptr<TPackagePartReader> Part;
  std::u16string DefaultNamespace;
};

class TOpenXmlReader : public TOpenXmlManager {
public:
  // Opens a package. With checkZipSignature, a stream that is no zip only sets NotAPackage.
  TOpenXmlReader(TStream& stream, bool checkZipSignature, std::unique_ptr<TEncryptionData> encryption,
                 std::u16string fileName, uint8_t errorActions, bool missingPartTolerance, bool findWorkbook,
                 bool& isStrict);
  // A reader over one plain XML stream.
  explicit TOpenXmlReader(TStream& stream);
  static std::unique_ptr<TOpenXmlReader> CreateFromSimpleStream(TStream& stream) {
    return std::make_unique<TOpenXmlReader>(stream);
  }
  static std::unique_ptr<TXmlReader> GetReader(TStream& stream) { return std::make_unique<TXmlReader>(stream); }
  ~TOpenXmlReader() override;

  bool NotAPackage() const { return FNotAPackage; }
  // The package came encrypted; the encryption data then holds the password that opened it.
  bool IsEncrypted() const { return FDecrypted != nullptr; }
  const TEncryptionData* Encryption() const { return FEncryption.get(); }
  const std::u16string& WorkbookUri() const { return FWorkbookUri; }

  // Part selection.
  void SelectWorkbook(bool& isMacroEnabled, bool& isTemplate);
  // A part that may be missing is read as empty when the package lacks it, with a trace entry; any
  // other missing part is error 86 unless missing parts are tolerated.
  void SelectWorkbookPart(std::u16string_view relType, std::u16string_view ns, bool mayBeMissing = false);
  bool HasWorkbookPart(std::u16string_view relType);
  // Some writers name a shared-string table they do not write when no cell holds text.
  void SelectSST() { SelectWorkbookPart(Namespaces().SharedStringsRelType, Namespaces().MainNamespace, true); }
  void SelectStyles() { SelectWorkbookPart(Namespaces().StylesRelType, Namespaces().MainNamespace); }
  void SelectConnections() { SelectWorkbookPart(Namespaces().ConnectionsRelType, Namespaces().MainNamespace); }
  void SelectTheme() { SelectWorkbookPart(Namespaces().ThemeRelType, Namespaces().DrawingMLNamespace); }
  bool HasTheme() { return HasWorkbookPart(Namespaces().ThemeRelType); }
  void SelectSheet(std::u16string_view relId) { SelectPart(relId, Namespaces().MainNamespace); }
  void SelectPart(std::u16string_view relId, std::u16string_view ns);
  void SelectMasterPartFromType(std::u16string_view relType, std::u16string_view ns);
  void SelectMasterPartFromUri(std::u16string_view uri, std::u16string_view ns);
  void SelectCoreFileProps();
  void SelectExtendedFileProps();
  void SelectCustomFileProps();
  void SelectFromCurrentPartAndPush(std::u16string_view relId, std::u16string_view ns, bool mayBeMissing = false);
  void PushPart();
  void PopPart();
  std::u16string GetUriForRelationship(std::u16string_view relType);
  std::vector<std::u16string> GetUrisForCurrentPartRelationship(std::u16string_view relType);
  std::u16string GetExternalLink(std::u16string_view relId);
  std::u16string GetRelationshipType(std::u16string_view relId);
  const TPackagePartReader* CurrentPart() const { return FPart.get(); }
  // Refuses the file as invalid: the catalogue's text, then the part and the element being read,
  // then what is wrong with them.
  [[noreturn]] void FileInvalid(std::u16string_view detail) const;
  // The same naming the element given, one the cursor has left, in place of the current one.
  [[noreturn]] void FileInvalid(std::u16string_view detail, std::u16string_view element) const;
  // Where the reader stands: "Part /xl/workbook.xml, element <sheet>", or "The package".
  std::u16string Place(std::u16string_view element) const;
  // Raises markup that is not well-formed again, naming the part and the last element read.
  [[noreturn]] void MarkupInvalid(const EXmlFormatError& e) const;
  // The detail of such a refusal for an index or a number out of range met while a part is read
  // (a lookup of an entry a broken package lacks, a number past its type's range).
  static std::u16string OutOfRangeDetail(const std::out_of_range& e);
  // Text from the file in quotes for such a message, cut short when long.
  static std::u16string Quoted(std::u16string_view text);
  // Called while a conversion error is handled (EConvertError, or the library's own for a value
  // that is no boolean or no cell reference): raises it again with where the value was found
  // after its text, the part, the current element and source ("attribute s", "its text" ...).
  // The error keeps its class and code, so that callers that recover from it still do.
  [[noreturn]] void ValueUnread(std::u16string_view source) const;
  // The same for a value of the element named, which the cursor may have left.
  [[noreturn]] void ValueUnread(std::u16string_view source, std::u16string_view element) const;
  // The namespace whose element names RecordName gives bare.
  const std::u16string& DefaultNamespace() const { return FDefaultNamespace; }
  void SetDefaultNamespace(std::u16string ns) { FDefaultNamespace = std::move(ns); }

  // Element cursor.
  bool NextTag();
  bool NextTagOrValue(std::u16string& text);
  bool Eof() const { return !FCursor || FAtEnd; }
  bool IsSimpleTag() const { return FCursor && FCursor->IsEmptyElement(); }
  std::u16string RecordName();
  const std::u16string& RecordLocalName() const { return FCursor->LocalName(); }
  const std::u16string& RecordNameNN() const { return FCursor->LocalName(); }
  const std::u16string& RecordRawName() const { return FCursor->FullName(); }
  const std::u16string& RecordPrefix() const { return FCursor->Prefix(); }
  // Valid until the cursor moves on.
  const std::u16string& RecordNamespace();
  char16_t RecordNameChar() const { return FCursor ? FCursor->GetLocalNameChar() : u'\0'; }
  bool AtEndElement() const { return !FCursor || FAtEnd || FCursor->IsEndElement(); }
  bool AtEndElement(std::u16string_view rawName);
  bool AtEndElementAndPopAlternateContent(std::u16string_view rawName);
  // As AtEndElement, but the cursor stays on the end tag it found.
  bool OnEndElement(std::u16string_view rawName);
  // Markup after the current tag that the caller reads itself (TXmlReader::Ahead and PassOver);
  // nothing at the end of the part.
  std::u16string_view Ahead(size_t want) { return FCursor && !FAtEnd ? FCursor->Ahead(want) : std::u16string_view(); }
  void PassOver(size_t count) { FCursor->PassOver(count); }
  // Whether RecordName gives unprefixed element names after the current tag bare.
  bool BareNamesAhead() const { return FCursor && FCursor->DefaultNamespaceAhead() == FDefaultNamespace; }
  void FinishTag();
  void FinishTagAndIgnoreChildren();
  void GetXml(std::u16string& xml);
  void GetInnerXml(std::u16string& xml);
  std::u16string ReadValueAsString();
  // The same into text, whose buffer is reused; a text longer than maxLength is refused as too
  // long for a cell before it is read whole.
  void ReadValueAsString(std::u16string& text, size_t maxLength = SIZE_MAX);
  // The element's content read as a rich string (text and formatting runs).
  void ReadValueAsRichString(TRichString& value);
  void ReadLegacyValue(std::u16string& xml) { GetInnerXml(xml); }
  int32_t ReadValueAsInt();
  double ReadValueAsDouble();
  void PushAlternateContent(TExcelFileFormat level);
  void PopAlternateContent();
  std::u16string AlternateContentNamespace() const;
  // While the rest of an alternate-content block is passed over, called with the local name of
  // each element that starts; true when it read that element whole (the reader then stands on
  // the tag after it). Not called again while it runs.
  std::function<bool(std::u16string_view localName)> SkippedElementHandler;

  // Attributes of the current start tag; absent and empty are the same. A typed attribute whose
  // text does not read as its type refuses the file, or inside a TLenientValuesScope (drawing,
  // chart and style attributes) is reported on the trace and taken as its default.
  std::u16string GetAttribute(std::u16string_view name);
  std::u16string GetAttribute(std::u16string_view name, std::u16string_view ns);
  std::u16string GetRelationship(std::u16string_view name) {
    return GetAttribute(name, Namespaces().RelationshipsNamespace);
  }
  bool HasAttribute(std::u16string_view name) { return !GetAttribute(name).empty(); }
  // The number of attributes the current start tag carries.
  int32_t AttributeCount() const { return FCursor ? FCursor->AttributeCount() : 0; }
  // Values are kept escaped, as they are written back.
  std::vector<TXlsxAttribute> GetAttributes();
  bool GetAttributeAsBool(std::u16string_view name, bool defaultValue);
  int32_t GetAttributeAsInt(std::u16string_view name, int32_t defaultValue);
  int64_t GetAttributeAsLong(std::u16string_view name, int64_t defaultValue);
  double GetAttributeAsDouble(std::u16string_view name, double defaultValue);
  int64_t GetAttributeAsHex(std::u16string_view name, int64_t defaultValue);
  double GetAttributeAsAngle(std::u16string_view name, int32_t defaultValue);
  double GetAttributeAsPercent(std::u16string_view name) { return GetAttributeAsPercent(name, 0); }
  // The same with the default given for an absent attribute.
  double GetAttributeAsPercent(std::u16string_view name, double defaultValue);
  // "2.5cm", "12pt" ... through the unit conversions; any other text is a count of EMUs.
  TDrawingCoordinate GetAttributeAsDrawingCoord(std::u16string_view name, TDrawingCoordinate defaultValue);
  TCellAddress GetAttributeAsAddress(std::u16string_view name);
  TXlsCellRange GetAttributeAsRange(std::u16string_view name, bool keepOneBased);
  std::vector<TXlsCellRange> GetAttributeAsSeriesOfRanges(std::u16string_view name, bool keepOneBased);
  static std::vector<TXlsCellRange> ParseStringIntoSeriesOfRanges(bool keepOneBased, std::u16string_view text);
  // A trace entry: the attribute's value is no `what` (number, colour ...), and its default is taken.
  void ReportUnreadValue(std::u16string_view name, std::u16string_view value, std::u16string_view what);
  // A trace entry: the number at the place lies just past the range of a double and is read as the
  // nearest one.
  static void ReportValueBeyondRange(std::u16string_view place, std::u16string_view value);
  bool LenientValues() const { return FLenientValues > 0; }

  // Bytes of related parts.
  std::vector<uint8_t> GetRelationshipData(std::u16string_view attributeName, int32_t prefixLength,
                                           int32_t dataOffset, std::u16string& target, std::u16string& contentType);
  std::vector<uint8_t> GetRelationshipData(int32_t prefixLength, int32_t dataOffset, std::u16string_view sourceUri,
                                           std::u16string_view target, std::u16string& contentType);
  std::vector<uint8_t> GetPart(std::u16string_view sourceUri, std::u16string_view relType, int32_t prefixLength,
                               int32_t dataOffset);
  std::vector<uint8_t> GetPartFromWorkbook(std::u16string_view relType, int32_t prefixLength, int32_t dataOffset) {
    return GetPart(FWorkbookUri, relType, prefixLength, dataOffset);
  }
  static std::vector<uint8_t> GetPartData(int32_t prefixLength, int32_t dataOffset, const TPackagePartReader& part);
  std::unique_ptr<TPartsAndRelationships> ReadAllParts(std::u16string_view relId);
  // The part and, recursively, the parts it relates to. Each part is read once: a part met again
  // (a relationship cycle, or a child shared by two parts) shares the data read the first time
  // and brings no children of its own.
  std::unique_ptr<TPartsAndRelationships> ReadOnePart(const TPackagePartReader& part, const TRelationship& rel,
                                                      bool ignoreMissing);
  std::vector<std::unique_ptr<TPartsAndRelationships>> GetAllParts(std::u16string_view sourceUri,
                                                                   const std::vector<std::u16string>& excludedTypes);
  std::vector<std::unique_ptr<TPartsAndRelationships>> GetAllPartsInclusive(std::u16string_view sourceUri,
                                                                            std::u16string_view relType);
  void DealWithUnexistingPart(std::u16string_view partUri, bool mayBeMissing = false);
  bool PartExists(std::u16string_view partUri) const { return FPackage && FPackage->PartExists(partUri); }
  std::vector<std::unique_ptr<TPartsAndRelationships>> ReadOtherParts() { return {}; }

private:
  friend class TLenientValuesScope;
  // "the attribute name of <element> in part", for trace entries.
  std::u16string ValuePlace(std::u16string_view name) const;
  // The text of an error, then "Part P, element <E>, source."
  std::u16string Located(std::u16string_view text, std::u16string_view source, std::u16string_view element) const;
  // The name of the element the cursor stands on, or nothing.
  std::u16string_view CurrentElement() const;
  // An XML number of the attribute name; one just past the range of a double is reported.
  bool ReadDouble(std::u16string_view name, std::u16string_view text, double& value);
  // The default of an attribute whose value does not read, with a trace entry; outside a lenient
  // scope the error instead.
  template <class T>
  T Unread(std::u16string_view name, std::u16string_view value, T defaultValue, std::u16string_view what,
           const std::u16string& error);
  // Data of the parts read so far by one walk of the relationship tree, by part name.
  using TReadParts = std::unordered_map<std::u16string, std::shared_ptr<const std::vector<uint8_t>>>;
  std::unique_ptr<TPartsAndRelationships> ReadOnePart(const TPackagePartReader& part, const TRelationship& rel,
                                                      bool ignoreMissing, TReadParts& read, int32_t depth);
  // The relationship of the source part with that id; a missing one is a missing part (error 86
  // unless tolerated, then null).
  const TRelationship* FindRelationship(std::u16string_view sourceUri, std::u16string_view relId);
  void ClearPart();
  void OpenPart(std::u16string_view uri, std::u16string_view ns, bool mayBeMissing = false);
  bool ProcessTag(bool haveTag);
  bool ReadAlternateContent();
  bool CheckEndOfAlternateContent(bool result);
  bool IsChoiceSupported(std::u16string_view requiredPrefixes);
  // Offers the element the cursor stands on to SkippedElementHandler; true when it was read.
  bool PassSkippedElement();
  void CheckEndElement(std::u16string_view rawName);
  // Past the current element's subtree, onto the next tag, without looking inside.
  bool SkipElement();
  std::vector<std::unique_ptr<TPartsAndRelationships>> CollectParts(std::u16string_view sourceUri,
                                                                    const std::vector<std::u16string>& types,
                                                                    bool inclusive);

  // The plain package of an encrypted input; first, so that it outlives everything reading it.
  std::unique_ptr<TStream> FDecrypted;
  std::unique_ptr<TPackagePartReader> FPart;
  std::unique_ptr<TPackageReader> FPackage;
  std::u16string FFileName;
  uint8_t FErrorActions = 0;
  bool FMissingPartTolerance = false;
  std::u16string FWorkbookUri;
  std::unique_ptr<TXmlReader> FCursor;
  bool FAtEnd = true;
  std::vector<TXlState> FPartStack;
  std::unique_ptr<TEncryptionData> FEncryption;
  std::vector<TExcelFileFormat> FFormatStack;
  TExcelFileFormat FAlternateContentLevel = TExcelFileFormat::v2007;
  int32_t FAlternateContentDepth = 0;
  std::vector<std::u16string> FAlternateContentNamespaces;
  bool FNotAPackage = false;
  std::u16string FDefaultNamespace;
  int32_t FLenientValues = 0;
};

// Drawing, chart and style attributes whose values do not read take their defaults, with a trace
// entry, for as long as it lives; scopes nest.
class TLenientValuesScope {
public:
  explicit TLenientValuesScope(TOpenXmlReader& reader) : FReader(reader) { ++FReader.FLenientValues; }
  ~TLenientValuesScope() { --FReader.FLenientValues; }
  TLenientValuesScope(const TLenientValuesScope&) = delete;
  TLenientValuesScope& operator=(const TLenientValuesScope&) = delete;

private:
  TOpenXmlReader& FReader;
};

// Installs a handler of passed-over elements for as long as it lives; the one before comes back.
class TSkippedElementScope {
public:
  TSkippedElementScope(TOpenXmlReader& reader, std::function<bool(std::u16string_view)> handler)
      : FReader(reader), FSaved(std::move(reader.SkippedElementHandler)) {
    reader.SkippedElementHandler = std::move(handler);
  }
  ~TSkippedElementScope() { FReader.SkippedElementHandler = std::move(FSaved); }
  TSkippedElementScope(const TSkippedElementScope&) = delete;
  TSkippedElementScope& operator=(const TSkippedElementScope&) = delete;

private:
  TOpenXmlReader& FReader;
  std::function<bool(std::u16string_view)> FSaved;
};

} // namespace sarvex
