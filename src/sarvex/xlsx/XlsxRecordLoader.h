#pragma once
// The XLSX workbook loader over a part reader, and the factory that gives loaders to readers
// below the XLSX layer. It reads differential formats and table styles of the styles vocabulary;
// the other reading operations raise the internal error, so that a caller that needs one fails
// plainly.
#include <memory>
#include <string>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/model/BaseXlsxRecordLoader.h"
#include "sarvex/model/SST.h"
#include "sarvex/styles/VevCellAlignment.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

class TDXFRecord;
class TSheetList;
class TWorkbookGlobals;
class TFileProps;
class TCustomDataStorage;
class TCustomDataStorageList;

class TXlsxRecordLoader : public TBaseXlsxRecordLoader {
public:
  // Neither the reader, the workbook file nor the shared strings are owned; the last two may be
  // absent. The namespace set is the one the reader chose.
  TXlsxRecordLoader(TOpenXmlReader& reader, TExcelFile* workbook, TSST* sharedStrings);

  void ReadTheme(TThemeRecord& theme) override;
  std::unique_ptr<TPageSetup> ReadChartPrintSettings() override;
  void ReadDxfs(TDXFRecordList& list) override;
  void ReadTableStyles(TXlsxTableStyleRecordList& list, int32_t dxfOffset) override;
  TPendingStructRefList* GetStructRefs() override { return nullptr; }

  // One sheet part, by the workbook's relationship id, appended to the sheet list.
  void ReadSheet(const std::u16string& relationshipId, TSheetList& sheets, TWorkbookGlobals& globals);

  // The cursor stands on a dxf element and ends after it.
  void ReadDxf(TDXFRecord& dxf);
  // Attributes of the alignment element the cursor stands on; the cursor does not move.
  void ReadAlignment(TVevCellAlignment& alignment);
  void ReadApplyAlignment(TVevApplyCellAlignment& applied);

  // ---- document properties, custom XML and kept package parts (XlsxPartsReader.cpp)
  // Each runs once per load and replaces what it fills, whether or not the package has the part.
  void ReadCoreFileProperties(TFileProps& props);
  void ReadCoreProperties(TFileProps& props);
  void ReadExtendedFileProperties(TFileProps& props);
  void ReadExtendedProperties(TFileProps& props);
  void ReadCustomFileProperties(TFileProps& props);
  void ReadCustomProperties(TFileProps& props);
  void ReadCustomXMLData(TCustomDataStorageList& items);
  void AddCustomXMLDataProps(TCustomDataStorage& item);
  void ReadCustomData(TCustomDataStorageList& stores);
  void AddCustomDataProps(TCustomDataStorage& store);
  void ReadUserCustomization(TWorkbookGlobals& globals);
  void ReadWebAddinTaskPanes(TWorkbookGlobals& globals);
  // The package-level parts no reader understands, and those of the workbook part's relationships
  // that no reader follows (the calculation chain, which is rebuilt, is dropped).
  void ReadUnknownParts(TWorkbookGlobals& globals);
  // ---- end of document properties, custom XML and kept package parts

  TOpenXmlReader& DataStream() const { return FDataStream; }
  TExcelFile* Workbook() const { return FWorkbook; }
  TSST* SharedStrings() const { return FSST; }
  const TOpenXmlNamespaces& Namespaces() const { return *FNamespaces; }

private:
  TOpenXmlReader& FDataStream;
  TExcelFile* FWorkbook;
  TSST* FSST;
  const TOpenXmlNamespaces* FNamespaces;
};

// Makes loaders with no workbook file and no shared strings. It holds no state: the owner of a
// load keeps one and hands it to whoever needs a loader.
class TXlsxRecordLoaderFactory : public TBaseXlsxRecordLoaderFactory {
public:
  std::unique_ptr<TBaseXlsxRecordLoader> CreateClass(TOpenXmlReader& reader) override;
};

} // namespace sarvex
