#pragma once
// Writes the parts of an XLSX package: one XML part open at a time, unique and numbered part
// names, relationships, elements whose start tag waits until something is written inside them,
// typed attributes in the file format's conventions, and kept XML and parts written back.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageWriter.h"

namespace sarvex {

class TOpenXmlWriter : public TOpenXmlManager {
public:
  // A null target gives a writer without package: only the stream overload of CreatePart works.
  TOpenXmlWriter(TStream* target, bool useRId, const TOpenXmlNamespaces& namespaces);
  // Writes the queued parts and finishes the package. Call Close to see a failure.
  ~TOpenXmlWriter() override;
  void Close();

  // Parts.
  void CreatePart(std::u16string_view partName, std::u16string_view contentType);
  void CreatePart(TStream& stream, bool writeBOM);
  TStream& CreateBinPart(std::u16string_view partName, std::u16string_view contentType);
  void CheckUri(std::u16string_view partName);
  std::u16string CreateUniqueUri(std::u16string_view partName) const;
  // Whether a part of the name is written or waits to be.
  bool IsUsedUri(const std::u16string& partName) const;
  void PushWritePart(std::u16string_view partName, std::u16string_view contentType, std::vector<uint8_t> data);
  void FlushPendingParts();
  void WritePart(std::u16string_view partName, std::u16string_view contentType, std::span<const uint8_t> data,
                 size_t offset = 0);
  // sheetType: 0 worksheet, 1 chart sheet, 2 dialog sheet, 3 macro sheet.
  TSheetRelationship GetSheetRelationship(int32_t sheetType, bool international);
  std::u16string GetSheetFile(std::u16string_view prefix);
  static std::u16string GetFileUri(std::u16string_view prefix, int32_t number);
  std::u16string Get_CurrentUri() const;
  const TEncoding& Encoding() const { return FXml->Encoding(); }
  void Flush() { FXml->Flush(); }

  // Relationships.
  std::u16string GetRId(int32_t number) const;
  void CreateRelationshipFromUri(std::u16string_view sourceUri, std::u16string_view relType, int32_t number);
  void CreateRelationshipFromUri(std::u16string_view sourceUri, std::u16string_view relType, std::u16string_view id);
  void CreateRelationshipToUri(std::u16string_view target, int32_t targetMode, std::u16string_view relType,
                               std::u16string_view id);
  void CreateRelationshipToUri(std::u16string_view source, std::u16string_view target, int32_t targetMode,
                               std::u16string_view relType, std::u16string_view id);
  static std::u16string MakeRelativeUri(std::u16string_view base, std::u16string_view target);
  void WriteRelationship(std::u16string_view localName, int32_t number);
  void WriteAllParts(std::u16string_view id, std::u16string_view sourceUri, const TPartsAndRelationships& part);

  // Document and elements.
  void WriteStartDocument(std::u16string_view rootName, bool declareR);
  void WriteStartDocument(std::u16string_view localName, std::u16string_view prefix, std::u16string_view ns);
  void WriteDeclaration(bool standalone);
  void WriteEndDocument();
  void WriteStartElement(std::u16string_view localName) { WriteStartElement(localName, DefaultNamespacePrefix, true); }
  void WriteStartElement(std::u16string_view localName, bool deferred) {
    WriteStartElement(localName, DefaultNamespacePrefix, deferred);
  }
  void WriteStartElement(std::u16string_view localName, std::u16string_view prefix, bool deferred) {
    WriteStartElement(localName, prefix, deferred, u"");
  }
  void WriteStartElement(std::u16string_view localName, std::u16string_view prefix, bool deferred,
                         std::u16string_view ns);
  void WriteEndElement();
  void WriteElement(std::u16string_view localName, std::u16string_view text, bool allowPreserve = true);
  void WriteElement(std::u16string_view localName, const char16_t* text) { WriteElement(localName, std::u16string_view(text)); }
  void WriteElement(std::u16string_view localName, int32_t value);
  void WriteElement(std::u16string_view localName, uint32_t value);
  void WriteElement(std::u16string_view localName, bool value);
  void WriteElement(std::u16string_view localName, double value);
  void WriteElement(std::u16string_view localName, std::u16string_view text, bool allowPreserve,
                    std::u16string_view prefix, std::u16string_view ns);
  void WriteString(std::u16string_view text, bool allowPreserve = true);
  void WriteRaw(std::u16string_view text);
  // Raw markup already in UTF-8.
  void WriteRawUtf8(std::string_view text);
  // Text with or without formatting runs, as the rich-text writer writes it; xls resolves fonts.
  void WriteRichText(TExcelFile& xls, const TRichString& text);
  void WriteRichText(TExcelFile& xls, const TExcelString& text);
  void WriteOptionalElement(std::u16string_view localName, bool apply, bool value);
  void WriteVal(std::u16string_view localName, bool value, bool omitTrue);
  void WriteFutureStorage(const TFutureStorage* storage, std::u16string_view onlyName = {},
                          std::span<const std::u16string> exclusions = {});
  void WriteStartAlternateContent();
  // version 2 opens the Choice, 0 and 1 the Fallback.
  void WriteChoice(int32_t excelVersion, bool drawing);
  void WriteChoice(std::u16string_view prefix, std::u16string_view ns);

  // Attributes.
  void WriteAtt(std::u16string_view name, bool value);
  void WriteAtt(std::u16string_view name, bool value, bool defaultValue);
  void WriteAtt(std::u16string_view name, bool value, bool defaultValue, bool force);
  void WriteAtt(std::u16string_view name, int32_t value);
  void WriteAtt(std::u16string_view name, int32_t value, int32_t defaultValue);
  void WriteAtt(std::u16string_view name, uint32_t value);
  void WriteAtt(std::u16string_view name, int64_t value);
  void WriteAtt(std::u16string_view name, int64_t value, int64_t defaultValue);
  void WriteAtt(std::u16string_view name, double value);
  void WriteAtt(std::u16string_view name, std::u16string_view value);
  void WriteAtt(std::u16string_view name, const char16_t* value) { WriteAtt(name, std::u16string_view(value)); }
  void WriteAtt(std::u16string_view name, std::u16string_view value, bool omitEmpty);
  void WriteAtt(std::u16string_view name, const char16_t* value, bool omitEmpty) {
    WriteAtt(name, std::u16string_view(value), omitEmpty);
  }
  // An attribute in a namespace; left out when the value is empty.
  void WriteEmptyAtt(std::u16string_view name);
  void WriteAttNs(std::u16string_view name, std::u16string_view ns, std::u16string_view value);
  void WriteAtt(std::u16string_view prefix, std::u16string_view localName, std::u16string_view ns,
                std::u16string_view value);
  // The value is written as given (already escaped).
  void WriteAttRaw(std::u16string_view prefix, std::u16string_view ns, std::u16string_view localName,
                   std::u16string_view value);
  void WriteAttHex(std::u16string_view name, int32_t digits, int64_t value);
  void WriteAttHexColor(std::u16string_view name, bool withAlpha, int64_t value);
  void WriteAttPercent(std::u16string_view name, double value);
  void WriteAttAsAngle(std::u16string_view name, double value);
  void WriteAttAsAngle(std::u16string_view name, double value, double defaultValue);
  void WriteAttAsAddress(std::u16string_view name, const TCellAddress& address);
  void WriteAttAsRange(std::u16string_view name, const TXlsCellRange& range, bool alreadyOneBased);
  void WriteAttAsSeriesOfRanges(std::u16string_view name, std::span<const TXlsCellRange> ranges,
                                bool alreadyOneBased);
  static std::u16string ConvertFromDrawingCoord(int64_t emus);

  // Prefix of every element opened without one of its own.
  std::u16string DefaultNamespacePrefix;

private:
  void WritePendingTags();
  void CloseCurrentPart();
  TXmlWriter& Xml();

  std::unique_ptr<TPackageWriter> FPackage;
  std::unique_ptr<TPackagePartWriter> FPart;
  std::unique_ptr<TXmlWriter> FXml;
  // The open elements; the first FWrittenTags have their start tags written, the rest wait.
  std::vector<TTagDef> FTags;
  size_t FWrittenTags = 0;
  std::vector<TPendingPart> FPending;
  std::set<std::u16string> FUsedNames;
  std::map<std::u16string, int32_t> FFileNumbers;
  // Kept parts written so far, by their data, with the names they were written under.
  std::map<const void*, std::u16string> FKeptPartNames;
  std::u16string FRIdPrefix;
  bool FClosed = false;
};

// Keeps DefaultNamespacePrefix for a scope and puts the saved value back, also on an exception.
class TDefaultPrefixScope {
public:
  TDefaultPrefixScope(TOpenXmlWriter& writer, std::u16string_view prefix)
      : FWriter(writer), FSaved(writer.DefaultNamespacePrefix) {
    writer.DefaultNamespacePrefix = std::u16string(prefix);
  }
  ~TDefaultPrefixScope() { FWriter.DefaultNamespacePrefix = std::move(FSaved); }

private:
  TOpenXmlWriter& FWriter;
  std::u16string FSaved;
};

} // namespace sarvex
