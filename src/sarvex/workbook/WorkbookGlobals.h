#pragma once
// The workbook-level section of a workbook: everything a BIFF8 stream keeps between the first
// BOF and its EOF before the first sheet. It owns the format store, the sheet directory, the
// shared strings, the workbook windows, protection, calculation settings and every other workbook
// record, kept typed or as read, and writes them back in a fixed order whose size it knows
// before writing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/IRowColSize.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/IFormulaCellList.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/workbook/BaseSection.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/BulkRoom.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/workbook/ChartLayer.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/records/RecordGlobals.h"
#include "sarvex/workbook/SST.h"

namespace sarvex {

class TReferences;
class TExcelFile;
class TNameRecordList;
class TFunctionCache;
class TBoundSheetList;
class TFontRecordList;
class TFormatRecordList;
class TXFRecordList;
class TXFRecord;
class TStyleRecordList;
class TDXFRecordList;
class TXlsxTableStyleRecordList;
class TXlsxTableCache;
class TXlsxPivotCacheList;
class TBorderList;
class TPatternList;
class TMiscRecordList;
class TBiff8XFMap;
class TFileEncryption;
class TWorkbookProtection;
class TCalcOptions;
class TCodePageRecord;
class TExcel9FileRecord;
class TObProjRecord;
class TObNoMacrosRecord;
class TCodeNameRecord;
class TOleObjectSizeRecord;
class TWindow1Record;
class TBookBoolRecord;
class TPaletteRecord;
class TClrtClientRecord;
class TMTRSettingsRecord;
class TForceFullCalculationRecord;
class TCountryRecord;
class TRecalcIdRecord;
class TWOptRecord;
class TBookExtRecord;
class TThemeRecord;
class TTheme;
class TCompressPicturesRecord;
class TCompat12Record;
class TGUIDTypeLibRecord;
class TFutureStorage;
class TSheetInfo;
struct TXFGlobals;

class IDxfList;

class TWorkbookGlobals : public TBaseSection, public IFormulaGlobals, public IRecordGlobals {
public:
  // Size of the WINDOW1 record written when one sheet is saved alone.
  static constexpr int32_t DefaultWindow1Size = 22;
  // Size of the COUNTRY record written when none was read.
  static constexpr int32_t DefaultCountrySize = 8;

  explicit TWorkbookGlobals(TExcelFile* owner = nullptr);
  ~TWorkbookGlobals() override;
  TWorkbookGlobals(const TWorkbookGlobals&) = delete;
  TWorkbookGlobals& operator=(const TWorkbookGlobals&) = delete;

  // ---- section operations
  int64_t TotalSize(TEncryptionData* encryption, bool sstFlag) const override;
  int64_t TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                         bool sstFlag) const override;
  // Reads the globals substream up to its EOF; first is the BOF the caller already read.
  void LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  // The globals as one sheet saved alone needs them.
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                         const TXlsCellRange* cellRange) override;
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) override;
  // Takes what a Pocket Excel loader read into other: its cell formats after these (font and
  // format numbers renumbered), its fonts, the names of the sheets both have and the defined names.
  void MergeFromPxlGlobals(TWorkbookGlobals& other);

  // ---- what formula text reads of the workbook: its sheet references and names
  TExcelFile* Get_FormulaWorkbook() const override { return Workbook; }
  int32_t Get_ExternRefsCount() const override;
  void GetExternSheetRange(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet) const override;
  std::u16string GetSheetName(int32_t externSheet, bool nameForm, bool keepBookNames, bool xlsxForm) const override;
  std::u16string GetName(int32_t externSheet, int32_t nameIndex, bool forXlsx) const override;

  // ---- what record writers read of the workbook while they save
  TExcelFile* Get_RecordWorkbook() const override { return Workbook; }
  int32_t Get_StyleFormatCount() const override { return StyleFormatCount; }

  // ---- sheet directory
  int32_t Get_SheetCount() const;
  // The workbook theme, none before a theme record exists.
  std::shared_ptr<TTheme> Get_Theme() const;
  std::u16string GetSheetName(int32_t index) const;
  void SetSheetName(int32_t index, std::u16string_view name);
  TXlsSheetVisible GetSheetVisible(int32_t index) const;
  void SetSheetVisible(int32_t index, TXlsSheetVisible value);
  int32_t SheetOptionFlags(int32_t index) const;
  std::u16string SheetRelationshipId(int32_t index) const;
  void SheetSetOffset(int32_t index, int64_t position);
  void AddBoundSheetFromFile(uint32_t tabId, std::unique_ptr<TBoundSheetRecord> record);
  // Count new sheets named from baseName before beforeSheet.
  void InsertSheets(int32_t beforeSheet, int32_t optionFlags, std::u16string_view baseName, int32_t count);
  // Refused on a workbook with a macro project; the whole request is checked before anything
  // is removed.
  void DeleteSheets(int32_t sheetIndex, int32_t count);

  // ---- window and view (on the first workbook window)
  int32_t Get_ActiveSheet() const;
  void Set_ActiveSheet(int32_t value);
  int32_t GetFirstSheetVisible() const;
  void SetFirstSheetVisible(int32_t value);
  int32_t Get_WindowOptions() const;
  void Set_WindowOptions(int32_t value);
  // Appends an empty window slot that the reader then fills.
  void AddNewWindow1();

  // ---- formats
  void InitBiff8X();
  void DestroyBiff8X();
  void MakeXFUnique();
  void MakeXFsUnique(TXFRecordList& list);
  int32_t AddStyleFormat(const TVevFormat& format, std::u16string_view styleName);
  // A range error for an index with no format.
  void GetStyleFormat(int32_t index, TVevFormat& format) const;
  void GetCellFormat(int32_t index, TVevFormat& format) const;
  void GetDefaultFont(TVevFont& font) const;
  void AddStylesFutureStorage(std::unique_ptr<TFutureStorageRecord> xml);
  // The tables the XF records of this workbook are read and written with.
  TXFGlobals XFGlobals() const;

  // ---- palette (0-based over the 56 indexed colours); the standard palette while there is none
  TUIColor GetRgbColorPalette(int32_t index) const;
  // The stored entry (red in the low byte), or defaultColor for an index outside the palette.
  uint32_t GetLongColorPalette(int32_t index, uint32_t defaultColor) const;
  bool PaletteContainsColor(TUIColor color) const;
  // Copies the standard palette first when the workbook has none.
  void SetColorPalette(int32_t index, TUIColor color);

  // ---- other
  // Renumbers the picture-store positions of the drawing groups before a save.
  void FixBSEPositions();
  void AddUnknownExtLst(std::unique_ptr<TFutureStorageRecord> xml);
  void DeleteCountry();
  void EnsureBookBool();
  int64_t GetRecalcIdSize() const;
  void EnsureRequiredRecords(bool createBof);

  // Range notifications, after the sheets have done their part.
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, TSheetInfo& sheetInfo);
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);

  // ---- properties
  bool Get_HasMacro() const { return ObProj != nullptr; }
  void Set_HasMacro(bool value);
  std::u16string Get_CodeName() const;
  void Set_CodeName(std::u16string_view value);
  bool Get_SaveExternalLinkValues() const;
  void Set_SaveExternalLinkValues(bool value);
  bool Get_HideBorderUnselLists() const;
  void Set_HideBorderUnselLists(bool value);
  int32_t Get_UpdateLinks() const;
  void Set_UpdateLinks(int32_t value);
  int32_t Get_MultithreadRecalc() const;
  void Set_MultithreadRecalc(int32_t value);
  bool Get_ForceFullRecalc() const;
  void Set_ForceFullRecalc(bool value);
  bool Get_AutoCompressPictures() const;
  void Set_AutoCompressPictures(bool value);
  bool Get_CheckCompatibility() const;
  void Set_CheckCompatibility(bool value);

  // ---- members, in the order of the section
  // The workbook API object that owns the workbook; not owned.
  TExcelFile* Workbook = nullptr;
  // Room for the many small blocks of a large workbook (the string table's, the cells of rows
  // set one by one). Declared before the members that take from it, so that it goes after them.
  TBulkRoom Room;
  // The function, white-space and array tokens the workbook's formulas share. Declared first so
  // that it goes last: every token list of the workbook drops its tokens before it.
  std::unique_ptr<TFunctionCache> FunctionCache;
  // The measured width of the default font, for anchor computations.
  TCachedFontWidth FontWidthCache;
  std::unique_ptr<TFileEncryption> FileEncryption;
  std::unique_ptr<TMiscRecordList> LelRecords;
  std::unique_ptr<TBoundSheetList> BoundSheets;
  std::unique_ptr<TMiscRecordList> FnGroupNames;
  std::unique_ptr<TWorkbookProtection> WorkbookProtection;
  std::unique_ptr<TFontRecordList> Fonts;
  std::unique_ptr<TFormatRecordList> Formats;
  std::unique_ptr<TXFRecordList> StyleXF;
  std::unique_ptr<TXFRecordList> CellXF;
  // The workbook's differential formats, reached by the copy context through IDxfList.
  std::unique_ptr<TDXFRecordList> DXFList;
  IDxfList* DXF = nullptr;
  std::unique_ptr<TStyleRecordList> Styles;
  std::unique_ptr<TTableStyleRecordList> TableStyles;
  std::unique_ptr<TXlsxTableStyleRecordList> XlsxTableStyles;
  // Every table of the workbook by display name, and the highest table id.
  std::unique_ptr<TXlsxTableCache> TableCache;
  std::unique_ptr<TMiscRecordList> PivotCacheRecords;
  std::unique_ptr<TMiscRecordList> RoutingRecords;
  std::unique_ptr<TMiscRecordList> UserViews;
  std::unique_ptr<TMiscRecordList> MetaData;
  // The formula tables: the books and sheets formulas point at (SUPBOOK, EXTERNNAME, XCT, CRN,
  // EXTERNSHEET) and the defined names (NAME, NAMECMT).
  std::unique_ptr<TReferences> References;
  std::unique_ptr<TNameRecordList> Names;
  std::unique_ptr<TMiscRecordList> RealTimeData;
  // Makes the workbook's drawing groups and the sheets' drawings; not owned. Null: a file with
  // drawing records is refused.
  const IDrawingFactory* DrawingFactory = nullptr;
  // Makes the sheets' chart definitions; not owned. Null: a file with charts is refused.
  const IChartFactory* ChartFactory = nullptr;
  // The drawing group (MSODRAWINGGROUP) and the group of header and footer pictures
  // (HEADERIMAGE); null while empty.
  std::unique_ptr<IDrawingGroup> DrawingGroup;
  std::unique_ptr<IDrawingGroup> HeaderImageGroup;
  // The group, made through the factory when missing (refused without one).
  IDrawingGroup& EnsureDrawingGroup(bool headerImage);
  // The shared strings of every sheet's text cells.
  std::unique_ptr<TSST> SST = std::make_unique<TSST>();
  std::unique_ptr<TMiscRecordList> WebPublish;
  std::unique_ptr<TMiscRecordList> FeatureHeaders;
  std::unique_ptr<TMiscRecordList> DataConnections;
  std::unique_ptr<TBorderList> Borders;
  std::unique_ptr<TPatternList> Patterns;
  // Every workbook record that no member claims, written back as read.
  std::unique_ptr<TMiscRecordList> UnknownRecords;
  bool HasTemplate = false;
  std::unique_ptr<TBiff8XFMap> XFMap;
  std::vector<std::u16string> SlicerCaches;
  std::vector<std::u16string> SlicerCacheExtensions;
  std::vector<std::u16string> TimelineCaches;
  // The connections part of an XLSX source, its root element as written.
  std::u16string XlsxConnections;
  // Pivot caches read from an XLSX package; null while the workbook has none.
  std::unique_ptr<TXlsxPivotCacheList> XlsxPivotCaches;
  std::unique_ptr<TFutureStorage> StylesExtensions;
  std::unique_ptr<TCalcOptions> CalcOptions;
  // The CODEPAGE record as read; a save writes its own (see TCodePageRecord).
  std::unique_ptr<TCodePageRecord> CodePage;
  std::unique_ptr<TExcel9FileRecord> Excel9File;
  std::unique_ptr<TObProjRecord> ObProj;
  std::unique_ptr<TObNoMacrosRecord> ObNoMacros;
  std::unique_ptr<TCodeNameRecord> CodeName;
  std::u16string FileVersion;
  std::unique_ptr<TOleObjectSizeRecord> OleSize;
  std::vector<std::unique_ptr<TWindow1Record>> Windows;
  bool Backup = false;
  int32_t HideObj = 0;
  bool Dates1904 = false;
  bool PrecisionAsDisplayed = false;
  bool RefreshAll = false;
  std::unique_ptr<TBookBoolRecord> BookBool;
  std::unique_ptr<TPaletteRecord> Palette;
  std::unique_ptr<TClrtClientRecord> ClrtClient;
  bool UsesElfs = false;
  std::unique_ptr<TMTRSettingsRecord> MtrSettings;
  std::unique_ptr<TForceFullCalculationRecord> ForceFullCalculation;
  std::unique_ptr<TCountryRecord> Country;
  std::unique_ptr<TRecalcIdRecord> RecalcId;
  std::unique_ptr<TWOptRecord> WOpt;
  std::unique_ptr<TBookExtRecord> BookExt;
  std::unique_ptr<TThemeRecord> Theme;
  std::unique_ptr<TCompressPicturesRecord> CompressPictures;
  std::unique_ptr<TCompat12Record> Compat12;
  std::unique_ptr<TGUIDTypeLibRecord> GuidTypeLib;
  std::unique_ptr<TFutureStorage> RecentColors;
  std::vector<uint8_t> UserCustomization;
  // ---- parts of an XLSX package kept to be written back
  // Custom XML items with their property parts, and custom data stores with their data parts.
  std::unique_ptr<TCustomDataStorageList> CustomXMLData = std::make_unique<TCustomDataStorageList>();
  std::unique_ptr<TCustomDataStorageList> CustomData = std::make_unique<TCustomDataStorageList>();
  // Package trees, each a part with every part below it, as the XLSX layer reads and writes them:
  // the web add-in task panes and the package-level parts no reader understands.
  std::vector<std::unique_ptr<TSarvexObject>> WebAddinTaskPanes;
  std::vector<std::unique_ptr<TSarvexObject>> UnknownParts;
  // The same for the workbook part's relationships no reader follows (cell metadata, rich values).
  std::vector<std::unique_ptr<TSarvexObject>> UnknownWorkbookParts;
  void DestroyWebAddinTaskPanes() { WebAddinTaskPanes.clear(); }
  bool InInterfaceBlock = false;
  TCopiedGen CopiedGen{};
  std::unique_ptr<TFutureStorage> WorkbookExtensions;

  // Style formats come first in the BIFF8 XF table; set from StyleXF when the table is written.
  int32_t StyleFormatCount = 0;
  // Set before a save when the formulas must be calculated again on opening: the RECALCID
  // written then names build 0, older than any calculation engine.
  bool RecalcOnLoad = false;
  // The source asked to be calculated fully on opening; what saves ask of the reader about it
  // (0 when formulas need it, 1 always, 2 never).
  bool FullRecalcOnLoad = false;
  int32_t FullRecalcOnLoadMode = 0;

private:
  // Everything between BOF and EOF; sheetIndex -1 for the whole workbook.
  int64_t BodySize(int32_t sheetIndex, TEncryptionData* encryption, bool sstFlag) const;
  void SaveBody(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex);
  int32_t RecalcVersion() const;
  TWindow1Record& FirstWindow() const;
  void CheckFormatIndex(const TXFRecordList& list, int32_t index) const;
};

} // namespace sarvex
