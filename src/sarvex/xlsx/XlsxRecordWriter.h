#pragma once
// Turns the workbook model into the parts of an XLSX package: the workbook part, shared strings,
// theme, styles, one part per sheet with its related parts, and the document properties, in a
// fixed order and with relationship numbers fixed in advance, so the workbook part can name
// parts written after it. Each XML element has its own writer function, called in document order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/styles/VevCellAlignment.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

struct TXlsxPasswordHash;

class TSupBookRecord;
class TCustomDataStorage;

class TWorkbook;
class TWorkbookGlobals;
class TFileProps;
class TSheet;
class TCellList;
class TXFRecord;
class TXFRecordList;
class TDXFRecord;
class TStyleRecord;
class TXlsxStylesInUse;
class TXlsxTableStyleRecord;
class TXlsxTable;
class TXlsxTableColumn;
class TFormatRecord;
class TPageSetup;
class THeaderAndFooter;
class TSetupRecord;
class TPageBreakList;
class TNoteAuthorList;
class TNoteRecord;

// A form control of a sheet drawing as the sheet part and its control-properties part write it.
struct TXlsxFormControl {
  int64_t ShapeId = 0;
  std::u16string Name;
  // The object type of its OBJ record (7 button ... 20 drop-down).
  int32_t ObjectType = 0;
  bool Locked = true;
  bool DefaultSize = true;
  bool Print = true;
  bool Disabled = false;
  bool AutoFill = true;
  bool AutoLine = true;
  bool AutoPict = true;
  std::u16string Macro;
  std::u16string AltText;
  // The cell anchor: placement (0 move and size, 2 move, 3 neither), 0-based corners and their
  // offsets in EMU.
  bool HasAnchor = false;
  int32_t Placement = 0;
  int32_t FromCol = 0, FromRow = 0, ToCol = 0, ToRow = 0;
  int64_t FromColOff = 0, FromRowOff = 0, ToColOff = 0, ToRowOff = 0;
  // 0 unchecked, 1 checked, 2 mixed.
  int32_t Checked = 0;
  bool FirstButton = false;
  bool HasList = false;
  int32_t DropLines = 0;
  int32_t Sel = 0;
  int32_t SelType = 0;
  // The selected items of a multi-selection list, 1-based.
  std::vector<int32_t> MultiSel;
  bool HasSpin = false;
  int32_t Min = 0, Max = 0, Inc = 1, Page = 0, Dx = 0, Val = 0;
  bool Horiz = false;
  std::u16string FmlaLink;
  std::u16string FmlaRange;
  std::u16string FmlaTxbx;
  bool LockText = false;
  bool NoThreeD = false;
};

class TXlsxRecordWriter;

// The parts of the save that the drawing layer above this one writes.
class IXlsxDrawingParts {
public:
  virtual ~IXlsxDrawingParts() = default;
  // "/xl/theme/theme1.xml" with the workbook relationship number S + 3.
  virtual void WriteTheme() = 0;
  // The form controls of the sheet's drawing, in drawing order.
  virtual std::vector<TXlsxFormControl> FormControls(TSheet& sheet) = 0;
  // One media part per referenced picture of the workbook's picture stores.
  virtual void WriteMedia() = 0;
  // The web-extension parts queued while the drawings were written.
  virtual void WriteWebExtensions() = 0;
  // The chart parts queued while the drawings were written, with their user-shapes parts; the
  // record writer writes their print settings.
  virtual void WriteCharts(TXlsxRecordWriter& records) {}
  // ---- legacy (VML) drawings
  // The sheet's drawing holds form controls that live in a VML part.
  virtual bool HasLegacyObjects(TSheet& sheet) = 0;
  // The sheet has header or footer pictures.
  virtual bool HasHeaderImages(TSheet& sheet) = 0;
  // "/xl/drawings/vmlDrawing" vmlNumber ".vml", related from the sheet part with relNumber: the
  // boxes of the sheet's notes and its form controls, or (headerFooter) its header and footer
  // pictures.
  virtual void WriteLegacyDrawingPart(bool headerFooter, TSheet& sheet, std::u16string_view sheetUri,
                                      int32_t relNumber, int32_t vmlNumber) = 0;
  // The shape id of the note's comment box in the sheet drawing; -1 without one.
  virtual int64_t NoteShapeId(TSheet& sheet, const TNoteRecord& note) = 0;
  // The shape ids the sheet's kept OLE objects and ActiveX controls are written with, by the id
  // each was read with: an id a shape of the sheet drawing took is replaced by a free one.
  virtual std::map<int64_t, int64_t> KeptShapeIds(TSheet& sheet) {
    (void)sheet;
    return {};
  }
  // Whether the sheet gets a drawing part: one of its objects is written into it.
  virtual bool SheetNeedsDrawing(const TSheet& sheet) = 0;
  // "/xl/drawings/drawing<drawingNumber>.xml" with the sheet's objects, related from the sheet
  // part with relationshipNumber.
  virtual void WriteSheetDrawing(TSheet& sheet, int32_t relationshipNumber, int32_t drawingNumber,
                                 std::u16string_view sheetPartUri) = 0;
};

class TControlDefinition;

// An OLE object or control written into the sheet part: the sheet's relationship counter after
// it, and the relationship number of its picture (-1 for none).
struct TControlSaveInfo {
  int32_t RelCounter = 0;
  const TControlDefinition* Definition = nullptr;
  int32_t PictureRelNumber = -1;
  // A form control of the drawing: its position in FFormControls (-1 for a kept entry).
  int32_t FormControl = -1;
};

// Counters that number the sheet-level parts across the whole save.
struct TPartNameCount {
  int32_t PivotTables = 0;
  int32_t QueryTables = 0;
  int32_t Controls = 0;
  int32_t Timelines = 0;
  int32_t Slicers = 0;
  int32_t Tables = 0;
  int32_t LegacyDrawings = 0;
  static TPartNameCount Create() { return {}; }
};

class TXlsxRecordWriter {
public:
  // Nothing is owned but the drawing parts; the part writer must outlive this writer.
  TXlsxRecordWriter(TOpenXmlWriter& dataStream, TExcelFile& xls, TWorkbook& workbook, TFileProps& fileProps,
                    std::unique_ptr<IXlsxDrawingParts> drawing);
  ~TXlsxRecordWriter();
  TXlsxRecordWriter(const TXlsxRecordWriter&) = delete;
  TXlsxRecordWriter& operator=(const TXlsxRecordWriter&) = delete;

  // Writes every part, in the package's order; called once. A workbook holding a member that
  // cannot be written yet is refused before anything is written.
  void Save(bool macros, bool isTemplate);
  // Raises, naming every member of the model that this writer cannot write yet; then reports
  // each item for which the package has no place on the trace.
  void CheckMembersWritten(bool macros);
  // The refusal alone, for callers that must refuse before they create the package; returns the
  // items for which the package has no place.
  static std::vector<TMemberUse> RefuseMembersNotWritten(TExcelFile& xls, const TWorkbook& workbook, bool macros);
  // Set by a caller that refused already: the check in Save then only reports these, instead of
  // going through the workbook a second time.
  std::optional<std::vector<TMemberUse>> MembersLeftOut;
  TWorkbookGlobals& Get_Globals() const;
  // The current time for the document dates, as a date-time serial in UTC.
  std::function<double()> UtcNow;

  // The relationship numbers of the workbook part.
  int32_t SheetCount() const;
  int32_t SharedStringsRelNumber() const { return SheetCount() + 1; }
  int32_t StylesRelNumber() const { return SheetCount() + 2; }
  int32_t ThemeRelNumber() const { return SheetCount() + 3; }

  // ---- workbook part
  void WriteWorkbook(bool macros, bool isTemplate);
  void WriteActualWorkbook();
  void WriteFileVersion();
  void WriteFileSharing();
  void WriteWorkbookPr();
  void WriteWorkbookProtection();
  // The four hash attributes of a protection element, each name behind the prefix.
  void WritePasswordHash(std::u16string_view prefix, const TXlsxPasswordHash& hash);
  void WriteBookViews();
  void WriteBookView(int32_t window);
  void WriteBoundSheets();
  void WriteBoundSheet(int32_t sheet);
  void WriteExternalReferences();
  void WriteDefinedNames();
  void WriteCalcPr();
  void WriteCalcId();
  void WritePivotCaches();
  void WriteWorkbook_ExtLst();

  // ---- workbook-level parts that later parts of the library fill; nothing for an empty model
  void WriteCustomXML();
  void WriteCustomXMLProps(std::u16string_view itemPartName, int32_t& propCounter, const TCustomDataStorage& item);
  void WriteCustomData();
  void WriteCustomItemData(const TCustomDataStorage& store);
  // Relationship numbers: the first custom XML item, the first custom data store.
  int32_t CustomXmlRelNumber() const;
  int32_t CustomDataRelNumber() const;
  void WritePivotCacheParts();
  // ---- pivot tables and caches (XlsxPivotWriter.cpp)
  // The workbook relationship number of the cache at that position of the workbook's cache list;
  // the connections part takes the number after the last cache's.
  int32_t PivotCacheRelNumber(int32_t index) const;
  int32_t ConnectionsRelNumber() const;
  // The sheet's pivot-table parts, each related to its cache's part.
  void WritePivotTableParts(TSheet& sheet, int32_t& relCounter);
  // The timeline pivot-caches "ext" element of the workbook's extension list, for the writer of
  // that list to call in its place; nothing without timeline caches.
  void WriteTimelineCachePivotCaches();
  void WriteMedia();
  void WriteCharts();
  void WriteExternalLinks();
  // The SUPBOOK positions written as external-link parts, in part order; part k + 1 has the
  // workbook relationship SheetCount() + 4 + k.
  std::vector<int32_t> ExternalLinkBooks() const;
  void WriteExternalLink(int32_t supBook, int32_t number);
  void WriteExternalBook(const TSupBookRecord& book);
  void WriteExternalSheetNames(const TSupBookRecord& book);
  void WriteExternalDefinedNames(const TSupBookRecord& book);
  void WriteExternalSheetDataSet(const TSupBookRecord& book);
  void WriteOleOrDDELink(const TSupBookRecord& book);
  void WriteConnections();
  void WriteMacros(bool macros);
  void WriteSlicerCacheParts(bool is2013);
  void WriteTimelineCacheParts();
  void WriteUserCustomizations();
  void WriteWebExtensions();
  void WriteWebAddinTaskPanes();
  void WriteUnknownParts();

  // ---- shared strings
  void WriteSST();
  void WriteSST_ExtLst();

  // ---- styles
  void WriteStyles();
  void WriteActualStyles();
  void WriteNumFmts();
  void WriteNumFmt(const TFormatRecord& format);
  void WriteFonts();
  void WriteFills();
  void WriteBorders();
  // The style formats and styles listed, and where each style format stands, come from inUse.
  void WriteCellStyleXfs(const TXlsxStylesInUse& inUse);
  void WriteCellXfs(const TXlsxStylesInUse& inUse);
  void WriteXFS(const TXFRecordList& list, bool isStyle, const TXlsxStylesInUse& inUse);
  void WriteXF(const TXFRecord& xf, bool isStyle, const TXlsxStylesInUse& inUse);
  int32_t FixFont4(int32_t fontIndex) const;
  void WriteAlignment(const TVevCellAlignment& alignment, const TVevApplyCellAlignment* applied);
  void WriteProtection(const TVevProtection& protection, bool applyLocked, bool applyHidden, bool dxf);
  void WriteCellStyles(const TXlsxStylesInUse& inUse);
  void WriteStyle(const TStyleRecord& style, const TXlsxStylesInUse& inUse);
  void WriteDxfs();
  // elementPrefix names the dxf element itself (x14 rules hold theirs inline); its children stay
  // in the main namespace.
  void WriteDXF(const TDXFRecord& dxf, std::u16string_view elementPrefix = u"");
  void WriteTableStyles();
  void WriteTableStyle(const TXlsxTableStyleRecord& style);
  static std::u16string_view GetStyleElementType(int32_t type);
  void WriteColors();
  void WriteIndexedColors();
  void WriteMRUColors();
  void WriteStyles_ExtLst();

  // ---- sheets
  void WriteSheets();
  void WriteSheet(TSheet& sheet, int32_t n);
  void WriteActualSheet(TSheet& sheet, int32_t n, int32_t& relCounter, const TNoteAuthorList& authors);
  void WriteRelatedParts(TSheet& sheet, int32_t n, const TNoteAuthorList& authors);
  void WriteSheetPr(TSheet& sheet, int32_t type);
  void WriteDimension(TSheet& sheet);
  void WriteSheetViews(TSheet& sheet, int32_t type);
  void WriteSheetFormatPr(TSheet& sheet);
  void WriteCols(TSheet& sheet);
  void WriteSheetData(TSheet& sheet);
  void WriteSheetCalcPr();
  void WriteSheetProtection(TSheet& sheet);
  void WriteProtectedRanges(TSheet& sheet);
  void WriteScenarios();
  void WriteAutoFilter(TSheet& sheet, int32_t n);
  void WriteSortState();
  void WriteDataConsolidate();
  void WriteCustomSheetViews();
  void WriteMergeCells(TSheet& sheet);
  void WritePhoneticPr();
  void WriteHyperlinks(TSheet& sheet, int32_t& relCounter);
  // Every hyperlink takes one relationship number, with a relationship or not.
  static int32_t HyperlinkRelationshipCount(const TSheet& sheet);
  void WritePrintOptions(TSheet& sheet);
  void WritePageMargins(TSheet& sheet);
  void WritePageSetup(TSheet& sheet, bool chart, int32_t& relCounter);
  void WritePageSetupOptions(const TSetupRecord& setup, bool chart);
  void WriteHeaderFooter(TSheet& sheet);
  // The attributes and texts of an open headerFooter element, which it closes.
  void WriteHeaderFooterTexts(const THeaderAndFooter& hf);
  // The content of a chart part's "printSettings": header and footer, the margins named "l", "r",
  // "t", "b", then the page setup in its chart form. Nothing for a chart without page settings.
  void WriteChartPrintSettings(const TPageSetup* pageSetup, bool chart);
  void WriteBreaks(std::u16string_view name, const TPageBreakList& breaks);
  // "/xl/printerSettings/printerSettings" n ".bin": the sheet's printer-driver settings without
  // the two reserved bytes in front; nothing without settings.
  void WritePrinterSettings(TSheet& sheet, int32_t n, int32_t& relCounter);
  static bool HasPrinterSettings(const TSheet& sheet);
  void WriteRowBreaks(TSheet& sheet);
  void WriteColBreaks(TSheet& sheet);
  void WriteCustomProperties();
  void WriteCellWatches();
  void WriteIgnoredErrors();
  void WriteSmartTags();
  void WriteDrawing(TSheet& sheet, int32_t& relCounter);
  void WriteDrawingHF();
  void WriteLegacyDrawing(TSheet& sheet, int32_t& relCounter, const TNoteAuthorList& authors);
  void WriteLegacyDrawingHF(TSheet& sheet, int32_t& relCounter);
  // The VML parts the two elements above named, each numbered across the save.
  void WriteLegacyDrawingParts(TSheet& sheet, int32_t& relCounter, const TNoteAuthorList& authors);
  bool NeedsLegacyDrawing(TSheet& sheet, const TNoteAuthorList& authors) const;
  bool NeedsLegacyDrawingHF(TSheet& sheet) const;
  // The sheet's background picture: the element, and its image part among the related parts.
  void WritePicture(TSheet& sheet, int32_t& relCounter);
  void WriteBackgroundPart(TSheet& sheet, int32_t& relCounter);
  static bool HasBackgroundPicture(const TSheet& sheet);
  void WriteWebPublishItems();
  void WriteSheet_ExtLst(TSheet& sheet, int32_t& relCounter);

  // ---- sheet objects that later parts of the library fill; nothing for an empty model
  void WriteConditionalFormatting(TSheet& sheet, bool x14);
  // The x14 extension of the sheet's extension list; nothing when no rule needs it.
  void WriteConditionalFormats2010(TSheet& sheet);
  static bool HasX14ConditionalFormats(const TSheet& sheet);
  void WriteDataValidations(TSheet& sheet, bool x14);
  static bool HasX14DataValidations(const TSheet& sheet);
  void WriteOleObjects(TSheet& sheet, int32_t& relCounter);
  void WriteControls(TSheet& sheet, int32_t& relCounter);
  // One OLE object or ActiveX control (XlsxControlsWriter.cpp), noted for WriteControlParts.
  void WriteControl(const TControlDefinition& definition, int32_t& relCounter);
  void StartWriteControlDef(const TControlDefinition& definition, int32_t& relCounter);
  void WriteControlPr(const TControlDefinition& definition, int32_t& relCounter, TControlSaveInfo& info);
  // The parts of the objects the sheet part named, with the ids it gave them.
  void WriteControlParts(int32_t& relCounter);
  // Form controls of the drawing (XlsxControlsWriter.cpp): the control element with its
  // properties and anchor, and its control-properties part.
  void WriteControl(const TXlsxFormControl& control, int32_t index, int32_t& relCounter);
  void WriteControlPr(const TXlsxFormControl& control);
  void WriteObjectAnchor(const TXlsxFormControl& control);
  void WriteFormControlPr(const TXlsxFormControl& control);
  static std::u16string_view GetFormControlObjectType(int32_t objectType);
  // Tables an XLS source keeps as table-feature records become table parts as well: made once
  // per save, with names and ids no other table of the workbook has.
  void PrepareFeatureTables();
  void WriteTableParts(TSheet& sheet, int32_t& relCounter);
  // The table parts of the sheet, related from it with the ids WriteTableParts gave them.
  void WriteTablePartDefs(TSheet& sheet, int32_t& relCounter);
  void WriteTablePartDef(TSheet& sheet, const TXlsxTable& table);
  void WriteTableColumn(TSheet& sheet, const TXlsxTableColumn& column, int32_t firstRow, int32_t firstCol);
  void WriteCommentPart(TSheet& sheet, int32_t n, const TNoteAuthorList& authors, int32_t& relCounter);
  void WriteActualComments(TSheet& sheet, const TNoteAuthorList& authors);
  void WriteAuthors(const TNoteAuthorList& authors);
  void WriteCommentList(TSheet& sheet, const TNoteAuthorList& authors);
  // ---- query tables, slicers and timelines kept as read (XlsxKeptSheetPartsWriter.cpp)
  void WriteQueryTableParts(TSheet& sheet, int32_t& relCounter);
  // The query table filling the table, related from the table part (written just before).
  void WriteQueryTablePartsForTable(std::u16string_view tablePartName, const TXlsxTable& table);
  static bool HasSlicersOrTimelines(const TSheet& sheet);
  // The slicer list (is2013: the table-slicer list) and the timeline references of the sheet's
  // extension list, and their parts among the sheet's related parts.
  void WriteSlicers(TSheet& sheet, int32_t& relCounter, bool is2013);
  void WriteTimelines(TSheet& sheet, int32_t& relCounter);
  void WriteSlicerAndTimelineParts(TSheet& sheet, int32_t& relCounter);
  // The workbook's slicer-cache and timeline-cache references of its extension list.
  void WriteSlicerCache(bool is2013);
  void WriteTimelineCache();
  void WriteOneCacheRef(std::u16string_view element, int32_t number);
  // Relationship numbers of the workbook part: the number before the first slicer cache of a kind
  // and before the first timeline cache (they follow the connections part).
  int32_t CalcSlicerLastRel(bool is2013) const;
  int32_t CalcTimelineLastRel() const;
  // A part holding the XML declaration and the kept text, related from the source part.
  void WriteKeptXmlPart(std::u16string_view partName, std::u16string_view contentType, std::u16string_view xml,
                        std::u16string_view sourceUri, std::u16string_view relType, int32_t relNumber);

  // A table name taken for a new table: the name itself when free, else the name with the
  // next free number (a name already ending in a number counts on from it).
  static std::u16string UniqueTableName(std::u16string_view name,
                                        const std::function<bool(std::u16string_view)>& isUsed);

  // ---- document properties
  void WriteCoreFileProperties();
  void WriteActualCoreFileProperties();
  void WriteExtendedFileProperties();
  void WriteActualExtendedFileProperties();
  void WriteCustomFileProperties();
  void WriteHeadingPairs();
  void WriteTitlesOfParts();
  static std::u16string GetAppVersion(std::u16string_view version);
  int32_t GetDocSecurity() const;
  // The date text "yyyy-mm-ddThh:mm:ssZ" of a date-time serial.
  static std::u16string W3CDate(double serial);

private:
  void WriteElementNotNull(std::u16string_view prefix, std::u16string_view ns, std::u16string_view name,
                           std::u16string_view text);
  void WriteElementNotNull(std::u16string_view name, std::u16string_view text);

  TOpenXmlWriter& FDataStream;
  TExcelFile& FXls;
  TWorkbook& FWorkbook;
  TFileProps& FFileProps;
  std::unique_ptr<IXlsxDrawingParts> FDrawing;
  TPartNameCount FPartNames;
  // The part of the sheet being written; its related parts refer from it.
  std::u16string FSheetUri;
  // The OLE objects and controls of the sheet being written, and the pictures of such objects
  // written so far in the save, by their bytes.
  std::vector<TControlSaveInfo> FControls;
  std::vector<TXlsxFormControl> FFormControls;
  std::map<const void*, std::u16string> FControlPictures;
  // The ids the sheet's kept OLE objects and ActiveX controls are written with (KeptShapeIds).
  std::map<int64_t, int64_t> FKeptShapeIds;
  // The tables made from each sheet's table-feature records (PrepareFeatureTables).
  std::map<const TSheet*, std::vector<std::unique_ptr<TXlsxTable>>> FFeatureTables;
};

} // namespace sarvex
