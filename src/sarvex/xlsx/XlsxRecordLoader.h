#pragma once
// The XLSX workbook loader over a part reader, and the factory that gives loaders to readers
// below the XLSX layer. The workbook model drives it part by part (theme, workbook, external
// links, names, styles, shared strings, sheets); chart print settings come with the chart reader
// and raise the internal error until then.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/styles/VevCellAlignment.h"
#include "sarvex/workbook/BaseXlsxRecordLoader.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

class TDXFRecord;
class TSheet;
class TSheetList;
class TSupBookRecord;
class TWorkbookGlobals;
class TFileProps;
class TCustomDataStorage;
class TCustomDataStorageList;
class TXFRecord;
struct TXlsxPasswordHash;
class TXlsxQueryTable;
class TControlDefinition;
class TXlsxPivotCache;
class TXlsxPivotCacheList;
class TXlsxPivotTable;
struct TConsolidation;

// A workbook window's extension XML, kept with the window and written back with it.
class TXlsxWindowXml : public TWindowFutureStorage {
public:
  explicit TXlsxWindowXml(std::u16string xml) : Xml(std::move(xml)) {}
  std::unique_ptr<TWindowFutureStorage> Clone() const override { return std::make_unique<TXlsxWindowXml>(Xml); }
  std::u16string Xml;
};

// Sets the reader's default namespace until the scope ends, also on failure.
class TDefaultNamespaceScope {
public:
  TDefaultNamespaceScope(TOpenXmlReader& reader, std::u16string_view ns)
      : FReader(reader), FSaved(reader.DefaultNamespace()) {
    FReader.SetDefaultNamespace(std::u16string(ns));
  }
  ~TDefaultNamespaceScope() { FReader.SetDefaultNamespace(std::move(FSaved)); }
  TDefaultNamespaceScope(const TDefaultNamespaceScope&) = delete;
  TDefaultNamespaceScope& operator=(const TDefaultNamespaceScope&) = delete;

private:
  TOpenXmlReader& FReader;
  std::u16string FSaved;
};

// Reads the selected theme part into a THEME record; the DrawingML reader lives above this layer.
class IXlsxThemeReader {
public:
  virtual ~IXlsxThemeReader() = default;
  virtual void ReadTheme(TOpenXmlReader& reader, TThemeRecord& theme) = 0;
};

// Reads the shape XML of the opened package into a description; the DrawingML reader lives above
// this layer.
class IXlsxShapeXmlReader {
public:
  virtual ~IXlsxShapeXmlReader() = default;
  virtual bool ReadDownRevDrawing(TObjectProperties& props) = 0;
};

class TLegacyInfo;
class TXlsxRecordLoader;

// Places the objects of a sheet once its part is read; the drawing layer above this one
// implements it.
class IXlsxDrawingReader {
public:
  virtual ~IXlsxDrawingReader() = default;
  // Reads the legacy and DrawingML drawings the sheet part named (legacy) and adds their objects
  // to the sheet, each merged with the form control of its shape id; a form control no shape
  // names is noted on the sheet. sheetNumber is 1-based; the current part is the sheet part.
  virtual void ReadSheetObjects(TXlsxRecordLoader& loader, TSheet& sheet, int32_t sheetNumber,
                                TLegacyInfo& legacy) = 0;
};

class TXlsxRecordLoader : public TBaseXlsxRecordLoader {
public:
  // Neither the reader, the workbook file nor the shared strings are owned; the last two may be
  // absent. The namespace set is the one the reader chose.
  TXlsxRecordLoader(TOpenXmlReader& reader, TExcelFile* workbook, TSST* sharedStrings);
  ~TXlsxRecordLoader() override;

  bool ReadShapeXml(TObjectProperties& props) override;
  void ReadTheme(TThemeRecord& theme) override;
  std::unique_ptr<TPageSetup> ReadChartPrintSettings() override;
  void ReadDxfs(TDXFRecordList& list) override;
  void ReadTableStyles(TXlsxTableStyleRecordList& list, int32_t dxfOffset) override;
  TPendingStructRefList* GetStructRefs() override { return FPendingStructRefs.get(); }
  // Structured references met before their tables; completed by FixStructRefs.
  TPendingStructRefList& PendingStructRefs() { return *FPendingStructRefs; }
  // Once every table of every sheet is known.
  void FixStructRefs();

  // ---- the workbook part, names and the driver's other steps
  void ReadWorkbook(TWorkbookGlobals& globals, std::vector<std::u16string>& externalLinkIds, bool& hasMacros,
                    std::vector<std::u16string>& nameFormulas) override;
  void ReadWorkbookParts(TWorkbookGlobals& globals) override;
  void LoadNameDefinitions(TWorkbookGlobals& globals, const std::vector<std::u16string>& nameFormulas) override;
  void ReadConnections(TWorkbookGlobals& globals) override;
  void SwitchSheets() override;
  void ReadMacros() override;
  // The four hash attributes (algorithmName, hashValue, saltValue, spinCount, each behind the
  // prefix) of the protection element the cursor stands on; empty when it has none.
  TXlsxPasswordHash ReadPasswordHash(std::u16string_view prefix);

  // ---- shared strings and styles
  void ReadSST() override;
  void ReadStyles(TWorkbookGlobals& globals) override;
  // The cursor stands on an xf element and ends after it.
  std::unique_ptr<TXFRecord> ReadXF(bool isStyle);
  bool GetLinkedStyle(std::u16string_view attribute, bool isStyle);
  static int32_t FixFont4(int32_t fontIndex) { return fontIndex >= 4 ? fontIndex + 1 : fontIndex; }
  void ReadProtection(TVevProtection& protection);
  void ReadApplyProtection(bool& locked, bool& hidden);

  // ---- external links
  void ReadExternalLink(TWorkbookGlobals& globals, const std::u16string& relationshipId) override;
  // The link's target as written, without "file:///", percent-decoded.
  std::u16string GetExternalFilename(std::u16string_view relationshipId);

  // One sheet part, by the workbook's relationship id, appended to the sheet list.
  void ReadSheet(const std::u16string& relationshipId, TSheetList& sheets, TWorkbookGlobals& globals) override;

  // ---- protected ranges and the sheet's auto-filter (XlsxProtectedRanges.cpp,
  // XlsxAutoFilterReader.cpp); the cursor stands on the element and ends after it.
  void ReadProtectedRanges(TSheet& sheet);
  // sheetIndex is 0-based.
  void ReadAutoFilter(TSheet& sheet, int32_t sheetIndex);

  // ---- tables (XlsxTableReader.cpp): the sheet's tableParts element, one table part each;
  // sheetIndex is 0-based. The cursor stands on the element and ends after it.
  void ReadTableParts(TSheet& sheet, int32_t sheetIndex);
  static TTableType GetTableType(std::u16string_view text);

  // ---- query tables, slicers, timelines, OLE objects and ActiveX controls
  // (XlsxKeptSheetPartsReader.cpp), kept on the sheet as read.
  // The query-table parts the current sheet part relates to.
  void ReadQueryTables(TSheet& sheet);
  // The query table the current table part relates to; null without one.
  std::unique_ptr<TXlsxQueryTable> ReadQueryTableForTable();
  // The cursor stands on the ext element of a slicer list (is2013: the table-slicer list) or of
  // the timeline references, and ends after it.
  void ReadSlicers(TSheet& sheet, bool is2013);
  // The cursor stands on mergeCells and ends after it: one merged-cells entry per area read.
  void ReadMergeCells(TSheet& sheet);
  void ReadTimelines(TSheet& sheet);
  // The cursor stands on oleObjects or controls and ends after it.
  void ReadOleObjects(TSheet& sheet);
  void ReadControls(TSheet& sheet);
  static TTotalsRowFunction GetTotalsRowFunction(std::u16string_view text);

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
  // The properties the readers above fill during a load (step 3 of the loading order runs them all,
  // in order, from ReadWorkbookParts); not owned. Null: the properties are read into a scratch
  // object and dropped.
  TFileProps* FileProps = nullptr;
  // ---- end of document properties, custom XML and kept package parts

  TOpenXmlReader& DataStream() const { return FDataStream; }
  TExcelFile* Workbook() const { return FWorkbook; }
  TSST* SharedStrings() const { return FSST; }
  const TOpenXmlNamespaces& Namespaces() const { return *FNamespaces; }

  // Steps from a start tag into its children; false for an empty element (the cursor is then
  // past it).
  static bool EnterChildren(TOpenXmlReader& reader, std::u16string& raw);
  // The outer XML of the current element; the cursor ends after it.
  static std::u16string CurrentXml(TOpenXmlReader& reader);
  // The text of the current element's child "f" (an x14 formula in the xm namespace); empty
  // without one. The cursor ends after the element.
  static std::u16string ChildFormulaText(TOpenXmlReader& reader);

  // Reads the theme; without one the workbook keeps its default theme. Not owned.
  IXlsxThemeReader* ThemeReader = nullptr;
  // Reads shape XML; without one no shape XML is read. Not owned.
  IXlsxShapeXmlReader* ShapeXmlReader = nullptr;
  // Places the objects of each sheet; without one, form controls are noted on their sheet as not
  // read. Not owned.
  IXlsxDrawingReader* DrawingReader = nullptr;
  // What the sheet part being read gathers for its objects; null between sheets.
  TLegacyInfo* LegacyInfo() const { return FLegacyInfo; }
  // The calculation properties ask for a full recalculation when the file opens.
  bool FullCalcOnLoad = false;

private:
  void ReadActualWorkbook(TWorkbookGlobals& globals, std::vector<std::u16string>& externalLinkIds,
                          std::vector<std::u16string>& nameFormulas);
  void ReadFileVersion(TWorkbookGlobals& globals);
  void ReadWorkbookPr(TWorkbookGlobals& globals);
  void ReadWorkbookProtection(TWorkbookGlobals& globals);
  void ReadFileSharing(TWorkbookGlobals& globals);
  void ReadBookViews(TWorkbookGlobals& globals);
  void ReadSheets(TWorkbookGlobals& globals);
  void ReadExternalReferences(std::vector<std::u16string>& externalLinkIds);
  void ReadDefinedNames(TWorkbookGlobals& globals, std::vector<std::u16string>& nameFormulas);
  void ReadCalcPr(TWorkbookGlobals& globals);
  void ReadWorkbookExtLst(TWorkbookGlobals& globals);
  void ReadSlicerCaches(std::vector<std::u16string>& target);
  void ReadTimelineCacheRefs(TWorkbookGlobals& globals);
  // The outer XML of the root of the part the current part's relationship leads to; empty when
  // that part was read already (listed in read), is the current part or is none.
  std::u16string ReadKeptRootXml(std::u16string_view relId, std::u16string_view ns, std::set<std::u16string>& read);
  void ReadKeptRefList(std::u16string_view ns, std::u16string_view listName, std::u16string_view refName,
                       std::vector<std::u16string>& target);
  // The parts and pictures the entries of one list relate to, by part name: each is read once.
  struct TKeptTargets {
    struct TPart {
      std::shared_ptr<const std::vector<uint8_t>> Data;
      std::u16string ContentType;
    };
    std::map<std::u16string, TPart> Parts;
    std::map<std::u16string, TPart> Pictures;
  };
  std::unique_ptr<TSarvexObject> ReadSharedParts(std::u16string_view relId, TKeptTargets& targets);
  void ReadControlList(TSheet& sheet, std::u16string_view childName, bool isControl);
  void ReadControlOrOle(TControlDefinition& definition, TKeptTargets& targets);
  void ReadControlPr(TControlDefinition& definition, TKeptTargets& targets);
  // The control-properties part of a form control, by the relationship id of the current part.
  void ReadCtrlProp(TControlDefinition& definition, std::u16string_view relId);
  void ReadformControlPr(TControlDefinition& definition);

public:
  static int32_t GetFormControlPrObjectType(std::u16string_view text);
  static int32_t GetChecked(std::u16string_view text);
  // "multi" 1, "extend" 2, anything else 0.
  static int32_t GetSelTypeOXML(std::u16string_view text);
  // The item numbers of a comma-separated list, as read: items that are no integers or are
  // negative are passed over.
  static std::vector<int32_t> GetMultiSel(std::u16string_view text);

private:
  // Each child of the current element named childName goes to read, which must consume it; the
  // others are passed over. The cursor ends after the element.
  template <class F> void ForEachChild(std::u16string_view childName, F&& read) {
    const std::u16string raw = FDataStream.RecordRawName();
    const bool empty = FDataStream.IsSimpleTag();
    FDataStream.NextTag();
    if (empty) return;
    while (!FDataStream.AtEndElement(raw)) {
      if (FDataStream.RecordName() == childName) read();
      else FDataStream.FinishTagAndIgnoreChildren();
    }
  }

  void ReadActualSST();
  void ReadActualStyles(TWorkbookGlobals& globals);
  void ReadNumFmts(TWorkbookGlobals& globals);
  void ReadFonts(TWorkbookGlobals& globals);
  void ReadFills(TWorkbookGlobals& globals);
  void ReadBorders(TWorkbookGlobals& globals);
  void ReadXFs(TWorkbookGlobals& globals, bool isStyle);
  void ReadCellStyles(TWorkbookGlobals& globals);
  void ReadColors(TWorkbookGlobals& globals);

  std::unique_ptr<TSupBookRecord> ReadExternalBook(bool dates1904);
  void ReadExternalSheetDataSet(TSupBookRecord& book, bool dates1904);
  std::unique_ptr<TSupBookRecord> ReadOleLink();
  std::unique_ptr<TSupBookRecord> ReadDdeLink();

  // Tables: the root elements of a selected table part, and the pieces of one table.
  void ReadOneTable(TSheet& sheet, int32_t sheetIndex, const std::u16string& partName);
  // A trace entry about the table of a part: "The table in part ... of file ... " and what.
  void TraceTable(const std::u16string& partName, std::u16string_view what) const;
  std::unique_ptr<TXlsxTable> ReadTable(TSheet& sheet, int32_t sheetIndex);
  void ReadTableAutoFilter(TXlsxTable& table);
  void ReadTableColumns(TXlsxTable& table, int32_t sheetIndex, int32_t firstRow, int32_t firstCol);
  std::unique_ptr<TXlsxTableColumn> ReadTableColumn(int32_t sheetIndex, int32_t firstRow, int32_t firstCol);
  // KIND and COLUMN name the formula in the trace entry when it is left out.
  std::unique_ptr<TTableTotalFormula> ReadTableFormula(int32_t sheetIndex, int32_t firstRow, int32_t firstCol,
                                                       std::u16string_view kind, const std::u16string& column);
  std::unique_ptr<TTableColumnXmlProp> ReadTableColumnXmlProp();
  void ReadTableStyleInfo(TXlsxTable& table);

public:
  // ---- pivot caches and pivot tables (XlsxPivotReader.cpp)
  // Each "pivotCache" child of the current element, with its definition part; timeline: the
  // caches listed for timelines. The cursor ends after the element.
  void ReadPivotCaches(TWorkbookGlobals& globals, bool timeline);
  // The pivot-table parts related from the current sheet part.
  void ReadPivotTables(TWorkbookGlobals& globals, TSheet& sheet);

private:
  void LoadPivotCache(TWorkbookGlobals& globals, bool timeline);
  void ReadPivotCacheDefinition(TXlsxPivotCache& cache);
  void ReadCacheSource(TXlsxPivotCache& cache);
  TConsolidation ReadConsolidation();
  void ReadPivotTable(TXlsxPivotTable& table, const TXlsxPivotCacheList* caches);

  TOpenXmlReader& FDataStream;
  TExcelFile* FWorkbook;
  TSST* FSST;
  const TOpenXmlNamespaces* FNamespaces;
  std::unique_ptr<TPendingStructRefList> FPendingStructRefs;
  TLegacyInfo* FLegacyInfo = nullptr;
  // The cache definition parts read, for the pivot-cache list and for the timelines' list: a part
  // named again is not read again.
  std::set<std::u16string> FPivotCacheParts[2];
};

// Makes loaders with no workbook file and no shared strings. It holds no state: the owner of a
// load keeps one and hands it to whoever needs a loader.
class TXlsxRecordLoaderFactory : public TBaseXlsxRecordLoaderFactory {
public:
  std::unique_ptr<TBaseXlsxRecordLoader> CreateClass(TOpenXmlReader& reader) override;
};

} // namespace sarvex
