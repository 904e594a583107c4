#pragma once
// The workbook object: the implementation of the abstract workbook API over one in-memory
// workbook. It chooses the file format of a save, keeps the streams of an XLS file that are not
// the workbook, answers the document properties from the file properties or the OLE property
// sets, and raises the internal-error message for every operation it does not provide yet.
// Clones of the object share its workbook model; each keeps its own active sheet.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/model/condfmt/CondFmtClock.h"

namespace sarvex {

class IXlsxWriterFactory;
class IXlsxReaderFactory;
class IDrawingFactory;
class TFileProps;
class TOle2Properties;
class TSarvexFormatSettings;
class TDataValidation;
class TSheet;
class TSheetList;
class TWorkbook;
class TWorkbookGlobals;
struct TXFGlobals;

class TXlsFile : public TExcelFile {
public:
  using TExcelFile::GetSheetIndex;
  using TExcelFile::NewFile;
  using TExcelFile::Open;
  using TExcelFile::Save;

  TXlsFile();
  // Leaves the model to the clones that still share it.
  ~TXlsFile() override;
  // A second object over the same workbook model, file properties and protection settings, with
  // this object's settings, file state and active sheet; see LightClone.
  std::unique_ptr<TExcelFile> MemberwiseClone() override;

  // ---- State ----------------------------------------------------------------------------------
  // A compound file with every stream of the source but "Workbook", written back on an XLS save.
  std::vector<uint8_t> OtherStreams;
  std::vector<uint8_t> OtherXlsxParts;
  std::vector<uint8_t> MacroData;
  // The current UTC time as a date-time serial; the file dates of a save come from it.
  std::function<double()> UtcNow;
  // Writes XLSX and XLSM saves; not owned. Without one those saves raise the unsupported-format
  // message.
  const IXlsxWriterFactory* XlsxWriter = nullptr;
  // Reads XLSX packages; not owned. Without one only XLS and text files open.
  const IXlsxReaderFactory* XlsxReader = nullptr;
  // The model of the open workbook.
  TWorkbook& GetWorkbook() const { return *FWorkbook; }
  // Reads and writes the drawing records of XLS files; not owned. Without one, files with
  // drawings are refused, naming drawing objects.
  const IDrawingFactory* Drawings = nullptr;

  TFileProps& FileProps() const { return *FFileProps; }

  // ---- Operations the value types call ----------------------------------------------------------
  int32_t Get_SheetCount() override;
  // The sheets present in the model; below Get_SheetCount while a file loads.
  int32_t PartialSheetCount() override;
  // The active sheet's window hides zero values; false without an open file.
  bool Get_HideZeroValues() override;
  void Set_HideZeroValues(bool value) override;
  // The file-sharing record's read-only recommendation; false without the record.
  bool Get_RecommendReadOnly() override;
  // Creates the file-sharing record (no password, no user name) when it is missing.
  void Set_RecommendReadOnly(bool value) override;
  // Cell-entry options, off until set: an empty string entered is stored as a text cell, and a
  // typed formula may use functions and names the workbook does not define.
  bool Get_AllowEnteringEmptyStrings() override { return FAllowEnteringEmptyStrings; }
  void Set_AllowEnteringEmptyStrings(bool value) override { FAllowEnteringEmptyStrings = value; }
  bool Get_AllowEnteringUnknownFunctionsAndNames() override { return FAllowEnteringUnknownFunctionsAndNames; }
  void Set_AllowEnteringUnknownFunctionsAndNames(bool value) override { FAllowEnteringUnknownFunctionsAndNames = value; }
  bool Get_HasWorkbookPassword() override;
  bool Get_HasSharedWorkbookPassword() override;
  bool Get_OptionsDates1904() override;
  std::u16string GetSheetName(int32_t sheet) override;
  int32_t GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) override;
  // The workbook of the workspace under that name, else under its file-name part, else the one
  // the workspace's linked-file handler supplies; null without a workspace.
  TExcelFile* GetSupportingFile(std::u16string_view fileName) override;
  TVevFont GetFont(int32_t fontIndex) override;
  int32_t AddFont(const TVevFont& font) override;
  TVevFont GetDefaultFont() override;
  TUIColor GetColorPalette(int32_t index) override;
  int32_t NearestColorIndex(TUIColor color) override;
  int32_t GetColorPaletteVersion() override;
  TDrawingColor GetColorTheme(TThemeColor theme) override;
  TCoreThemeFont* GetThemeFont(TFontScheme scheme) override;

  // ---- File state -------------------------------------------------------------------------------
  std::u16string Get_ActiveFileName() override { return FActiveFileName; }
  int32_t Get_ActiveSheet() override { return FActiveSheet; }
  // Also the model's active sheet, unless this object is a light clone.
  void Set_ActiveSheet(int32_t value) override;
  TFileFormats Get_FileFormatWhenOpened() override { return FFileFormatWhenOpened; }
  bool Get_IsXltTemplate() override { return FIsXltTemplate; }
  void Set_IsXltTemplate(bool value) override { FIsXltTemplate = value; }
  bool Get_StrictOpenXml() override { return FStrictOpenXml; }
  void Set_StrictOpenXml(bool value) override { FStrictOpenXml = value; }
  bool Get_XlsxExtraCompatibility() override { return FXlsxExtraCompatibility; }
  void Set_XlsxExtraCompatibility(bool value) override { FXlsxExtraCompatibility = value; }
  bool Get_NeedsRecalc() override { return FNeedsRecalc; }
  TRecalcMode Get_RecalcMode() override { return FRecalcMode; }
  void Set_RecalcMode(TRecalcMode value) override { FRecalcMode = value; }
  TRecalcVersion Get_RecalcVersion() override { return FRecalcVersion; }
  void Set_RecalcVersion(TRecalcVersion value) override { FRecalcVersion = value; }
  bool Get_Recalculating() override { return FRecalculating; }
  // What a workspace does to a workbook before it recalculates it: the flag, and the calculated
  // marks of every formula cleared.
  void SetRecalculating(bool value) override { FRecalculating = value; }
  void CleanFlags() override;
  std::vector<uint8_t> GetMacroData() override { return MacroData; }
  bool HasMacroXlsm() override { return !MacroData.empty(); }
  void SetMacrodata(std::span<const uint8_t> data) override { MacroData.assign(data.begin(), data.end()); }
  void Set_NeedsRecalc(bool value) override {
    FNeedsRecalc = value;
    ConditionalFormatsNeedRecalc();
  }

  // ---- Files ------------------------------------------------------------------------------------
  void NewFile(int32_t sheetCount, TExcelFileFormat fileFormat) override;
  // Inserts count sheets before insertBefore: empty ones for copyFrom 0, else copies of sheet
  // copyFrom of this workbook, or of sourceWorkbook, whose cells come with their formats mapped
  // into this workbook.
  using TExcelFile::InsertAndCopySheets;
  void InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t sheetCount,
                           TExcelFile* sourceWorkbook) override;
  // Reads the whole file, then opens it as a stream; ActiveFileName becomes the name on success.
  void Open(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow,
            int32_t firstCol, std::span<const ColumnImportType> columnFormats,
            std::span<const std::u16string> dateFormats, const TEncoding* encoding, bool detectBOM) override;
  void Open(TStream& stream, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow, int32_t firstCol,
            std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
            const TEncoding* encoding, bool detectBOM) override;
  void Save(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter,
            const TEncoding* encoding) override;
  void Save(TStream& stream, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding) override;

  // The format a save to fileName uses: format itself unless Automatic, else by the extension
  // (lower-cased), else DefaultFileFormat.
  TFileFormats GetFileFormat(std::u16string_view fileName, TFileFormats format) const;
  // True for ".xlt", ".xltx", ".xltm", false for ".xls", ".xlsx", ".xlsm", else IsXltTemplate.
  bool GetFileIsTemplate(std::u16string_view fileName);
  // GetFileFormat, and FileFormatWhenOpened when that is still Automatic.
  TFileFormats GetFinalFileFormat(std::u16string_view fileName, TFileFormats format, bool& isTemplate);
  // Raises for an empty stream or one positioned at its end.
  static void CheckInvalidStream(TStream& stream);

  // ---- Document properties ------------------------------------------------------------------------
  std::u16string GetStandardProperty(TPropertyId id) override;
  std::u16string GetStandardOLEProperty(TPropertyId id) override;
  void SetStandardProperty(TPropertyId id, std::u16string_view value) override;
  std::vector<TPropertyId> GetUsedStandardProperties(bool onlySettable) override;
  bool IsPropSeteable(TPropertyId id);
  bool Get_PreserveCreationDate() override;
  void Set_PreserveCreationDate(bool value) override;
  bool Get_PreserveModifiedDate() override;
  void Set_PreserveModifiedDate(bool value) override;
  TDocumentCustomProperty GetCustomProperty(std::u16string_view name) override;
  void SetCustomProperty(std::u16string_view name, const TDocumentCustomProperty& property);
  void SetCustomProperty(const TDocumentCustomProperty& property) override {
    SetCustomProperty(property.Name, property);
  }
  std::vector<TDocumentCustomProperty> GetAllCustomProperties() override;
  void RemoveAllProperties() override;

  // ---- Cell formats and fonts -------------------------------------------------------------------
  using TExcelFile::GetCellFormat;
  TVevFormat GetFormat(int32_t xf) override;
  void SetFormat(int32_t xf, const TVevFormat& format) override;
  // The index of an equal cell format, else of the format appended.
  int32_t AddFormat(const TVevFormat& format) override;
  int32_t Get_FormatCount() override;
  int32_t Get_FontCount() override;
  void SetFont(int32_t fontIndex, const TVevFont& font) override;
  TVevFont Get_GetDefaultFontNormalStyle() override;
  std::u16string GetFormatString(int32_t xf) override;
  THVevAlignment GetFormatHorizontalAlign(int32_t xf) override;
  bool GetFormatWraps(int32_t xf) override;

  // ---- Cell values and text conversion ---------------------------------------------------------
  using TExcelFile::GetCellValue;
  using TExcelFile::SetCellFromString;
  using TExcelFile::SetCellValue;
  TCellValue GetCellValue(int32_t row, int32_t col, int32_t& xf) override;
  TCellValue GetCellValue(int32_t sheet, int32_t row, int32_t col, int32_t& xf) override;
  // The shared formula tokens of the open workbook; null without one.
  TCoreFunctionCache* Get_FunctionCache() override;
  // The defined names formula text is read with.
  INameRecordList* GetNameRecordList() override;
  // The 0-based index of the workbook name that stands for an add-in function (future: a
  // "_xlfn." name for a newer function), added when missing.
  void EnsureAddInInternalName(std::u16string_view name, bool future, int32_t& index) override;
  // The EXTERNSHEET index of a reference's sheet text ("Sheet2", "Sheet1:Sheet3",
  // "[Book.xls]Sheet1"), the entry added when missing. An unknown sheet of this workbook raises "Sheet does not exist",
  // a text of more than two sheets "Invalid Cell".
  int32_t GetExternSheet(std::u16string_view sheetText, bool readingXlsx, bool inCondFmtOrDataValidation,
                         bool inMacroSheet) override;
  // No user-defined function is registered with a workbook yet: formula text prints such calls
  // under the name the file stores.
  TUserDefinedFunctionContainer* GetUserDefinedFunction(std::u16string_view) override { return nullptr; }
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value) override { SetCellValue(row, col, value, -1); }
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) override;
  void SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, double value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, bool value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, const TRichString& value, int32_t xf) override;
  void SetCellFromString(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                         std::span<const std::u16string> dateFormats) override;
  using TExcelFile::GetStringFromCell;
  // The value as its number format shows it, and the colour that format picks.
  TRichString GetStringFromCell(int32_t sheet, int32_t row, int32_t col, int32_t& xf, TUIColor& color) override;
  void SetCellFromHtml(int32_t row, int32_t col, std::u16string_view html, int32_t xf) override;
  // The cell of the active sheet as HTML 5 with style-sheet tags, for a UTF-8 page.
  std::u16string GetHtmlFromCell(int32_t row, int32_t col) override {
    return GetHtmlFromCell(row, col, THtmlVersion::Html_5, THtmlStyle::Css, nullptr);
  }
  // Line breaks become break tags; characters that the encoding (UTF-8 when null) cannot hold
  // become numeric character references.
  std::u16string GetHtmlFromCell(int32_t row, int32_t col, THtmlVersion version, THtmlStyle style,
                                 const TEncoding* encoding);
  // What the calculation reads of a cell: no checks, 1-based coordinates.
  TCellValue GetCellValueAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* calcState) override;
  double GetCellValueNumericAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* calcState,
                                      TCellContentKind& kind, int32_t& errorCode) override;
  // The cell's own format, else its row's, else its column's; -1 when none has one.
  int32_t GetCellFormat(int32_t row, int32_t col) override;
  int32_t GetCellFormat(int32_t sheet, int32_t row, int32_t col) override;
  void SetCellFormat(int32_t row, int32_t col, int32_t xf) override;
  void SetCellFormat(int32_t row1, int32_t col1, int32_t row2, int32_t col2, int32_t xf) override;
  // Applies the selected parts of format to every cell of the rectangle; with exteriorBorders
  // only the outline of the rectangle gets borders.
  void SetCellFormat(int32_t row1, int32_t col1, int32_t row2, int32_t col2, const TVevFormat& format,
                     const TVevApplyFormat& apply, bool exteriorBorders) override;

  // ---- Named styles -------------------------------------------------------------------------------
  using TExcelFile::GetStyle;
  int32_t Get_StyleCount() override;
  std::u16string GetStyleName(int32_t index) override;
  TVevFormat GetStyle(int32_t index) override;
  TVevFormat GetStyle(std::u16string_view name, bool convertToCellStyle) override;
  void SetStyle(std::u16string_view name, const TVevFormat& format) override;
  void RenameStyle(std::u16string_view oldName, std::u16string_view newName) override;
  void DeleteStyle(std::u16string_view name) override;
  std::u16string GetBuiltInStyleName(int32_t styleType, int32_t level) override;
  bool TryGetBuiltInStyleType(std::u16string_view name, int32_t& styleType, int32_t& level) override;
  // The formats of whole rows and columns; -1 for none.
  int32_t GetRowFormat(int32_t row) override { return GetRowFormat(Get_ActiveSheet(), row); }
  int32_t GetRowFormat(int32_t sheet, int32_t row) override;
  int32_t GetColFormat(int32_t col) override { return GetColFormat(Get_ActiveSheet(), col); }
  int32_t GetColFormat(int32_t sheet, int32_t col) override;
  // Raises the sheet-number message for a sheet outside 1..Get_SheetCount.
  void CheckSheet(int32_t sheet);
  // The culture ConvertString reads numbers, dates and currency with; the user's when not set.
  const TSarvexFormatSettings* FormatSettings = nullptr;
  TCellValue ConvertString(const TRichString& text, int32_t& xf, std::span<const std::u16string> dateFormats) override;

  // ---- Rows and columns: counts, the cells of a row by position, hidden state -------------------
  using TExcelFile::GetCellValueIndexed;
  // The highest used row of the sheet's cells.
  int32_t GetRowCount(int32_t sheet) override;
  // The last column holding a cell; with includeFormats, formatted columns count too.
  int32_t GetColCount(int32_t sheet, bool includeFormats) override;
  int32_t ColCountInRow(int32_t row) override { return ColCountInRow(Get_ActiveSheet(), row); }
  int32_t ColCountInRow(int32_t sheet, int32_t row) override;
  // The column of the index-th (1-based) cell of the row; 0 when there is none.
  int32_t ColFromIndex(int32_t row, int32_t index) override { return ColFromIndex(Get_ActiveSheet(), row, index); }
  int32_t ColFromIndex(int32_t sheet, int32_t row, int32_t index) override;
  // The 1-based position of the column's cell in the row, or where it would be inserted; 0 for a
  // row without cells.
  int32_t ColToIndex(int32_t row, int32_t col) override { return ColToIndex(Get_ActiveSheet(), row, col); }
  int32_t ColToIndex(int32_t sheet, int32_t row, int32_t col) override;
  TCellValue GetCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf) override;
  bool GetRowHidden(int32_t row) override { return GetRowHidden(Get_ActiveSheet(), row); }
  bool GetRowHidden(int32_t sheet, int32_t row) override;
  bool GetColHidden(int32_t col) override;
  // Row heights (twips) and column widths (1/256 character) of the active sheet.
  int32_t GetRowHeight(int32_t row) override { return GetRowHeight(FActiveSheet, row, false); }
  int32_t GetRowHeight(int32_t sheet, int32_t row, bool hiddenIsZero) override;
  void SetRowHeight(int32_t row, int32_t height) override;
  int32_t GetColWidth(int32_t col) override { return GetColWidth(col, false); }
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) override { return GetColWidth(FActiveSheet, col, hiddenIsZero); }
  int32_t GetColWidth(int32_t sheet, int32_t col, bool hiddenIsZero) override;
  void SetColWidth(int32_t col, int32_t width) override { SetColWidth(col, col, width); }
  void SetColWidth(int32_t col1, int32_t col2, int32_t width) override;
  // Default sizes of the active sheet: row height in twips, column width in 1/256 character.
  int32_t Get_DefaultRowHeight() override;
  void Set_DefaultRowHeight(int32_t value) override;
  int32_t Get_DefaultColWidth() override;
  void Set_DefaultColWidth(int32_t value) override;
  // The column runs of a sheet between two columns (1-based), 1-based.
  std::vector<TColumnBlock> GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) override;
  // Merged cells of the active sheet, 1-based.
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) override;
  void MergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) override;
  // Removes the merged range with exactly these bounds.
  void UnMergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) override;
  int32_t Get_CellMergedListCount() override;
  TXlsCellRange CellMergedList(int32_t index) override;
  // ---- Unmerging a range and walking the merged ranges (1-based)
  // Removes the merged ranges lying wholly inside the range (onlyFullyInside) or touching it;
  // the corners may come in either order.
  void UnMergeAllCellsInRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol,
                              bool onlyFullyInside);
  // Every merged range touching the range.
  void UnMergeAllCellsInRange(const TXlsCellRange& range) override;
  TXlsCellRange CellMergedNext(TMergedCellPosition& position) override;
  // An XLS save refuses, before writing, merged ranges past the last row or column of an XLS sheet.
  void RefuseMergedCellsOutsideXls() const;
  // The built-in format id of a typed date or time (14, 17 to 22) by its separators and designators.
  int32_t CalcInternalFormatId(std::u16string_view text) const;
  // The index of the format at xf with its number format replaced; xf when it already has it.
  int32_t ChangeCellFormat(int32_t xf, std::u16string_view numberFormat);

  // ---- Range insert, copy, move and delete (1-based ranges, put in order first) ---------------
  using TExcelFile::DeleteRange;
  using TExcelFile::InsertAndCopyRange;
  // Inserts count times the size of the source range at the destination (or, for RepeatDown and
  // RepeatRight, clears that space) and copies the source into each copy. The source is the
  // active sheet when sourceWorkbook is null; from another sheet or workbook the cells are copied
  // one by one with their formats mapped into this workbook.
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t destCount,
                          TVevInsertMode insertMode, int32_t copyMode, TExcelFile* sourceWorkbook, int32_t sourceSheet,
                          bool flag) override;
  void DeleteRange(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange& cellRange, TVevInsertMode shiftMode,
                   bool clearFormats) override;
  void DeleteRange(const TXlsCellRange& cellRange, TVevInsertMode shiftMode) override {
    DeleteRange(FActiveSheet, FActiveSheet, cellRange, shiftMode, true);
  }
  void MoveRange(const TXlsCellRange& sourceRange, int32_t newRow, int32_t newCol, int32_t moveMode) override {
    MoveRange(sourceRange, newRow, newCol, static_cast<TVevInsertMode>(moveMode), false);
  }
  // With adjustOtherSheets, formulas of the other sheets that point into the range follow it.
  void MoveRange(const TXlsCellRange& sourceRange, int32_t newRow, int32_t newCol, TVevInsertMode insertMode,
                 bool adjustOtherSheets);
  void CopyCell(TExcelFile& sourceWorkbook, int32_t sourceSheet, int32_t destSheet, int32_t sourceRow, int32_t sourceCol,
                int32_t destRow, int32_t destCol) override {
    CopyCell(sourceWorkbook, sourceSheet, destSheet, sourceRow, sourceCol, destRow, destCol, 0);
  }
  // Copies one cell of another workbook object (nothing when it is no TXlsFile) with a copy mode.
  void CopyCell(TExcelFile& sourceWorkbook, int32_t sourceSheet, int32_t destSheet, int32_t sourceRow, int32_t sourceCol,
                int32_t destRow, int32_t destCol, int32_t copyMode);
  // Copies the listed sheets (1-based) of another workbook before insertBefore, each named as its
  // source.
  void InsertAndCopySheets(std::span<const int32_t> copyFrom, int32_t insertBefore, TExcelFile* sourceWorkbook) override;

  // ---- Palette and theme ---------------------------------------------------------------------------
  using TExcelFile::NearestColorIndex;
  void SetColorPalette(int32_t index, TUIColor value) override;
  // The nearest entry; with used-entries flags a free entry takes the colour when none matches.
  int32_t NearestColorIndex(TUIColor color, std::span<bool> usedColors) override;
  bool PaletteContainsColor(const TExcelColor& color) override;
  void OptimizeColorPalette() override;
  void SetColorTheme(TThemeColor theme, const TDrawingColor& value) override;
  TThemeColor NearestColorTheme(TUIColor value, double& tint) override;
  // The major or minor font of the theme's font scheme; null for TFontScheme::None.
  void SetThemeFont(TFontScheme scheme, const TThemeFont& font) override;
  std::shared_ptr<TTheme> GetTheme() override;
  std::shared_ptr<TTheme> GetThemeNoClone() override;
  void SetTheme(const TTheme& theme) override;

  // ---- Saving details ---------------------------------------------------------------------------
  // The streams of the built-in empty workbook but "Workbook", dated now.
  std::vector<uint8_t> GetGenericOtherStreams();
  // The other streams with the file dates refreshed for a save, unless preserved.
  std::vector<uint8_t> ModifyStandardAtts(const std::vector<uint8_t>& streams);
  // The kept streams in a canonical order, without the property sets and the macro project.
  std::vector<uint8_t> RepeatableOtherStreams() const;
  // A byte image of the workbook that depends on its content only: the kept streams in their
  // canonical order and the workbook records without container, dates or encryption.
  // excludedRecords (TExcludedRecords) leaves out records that change between equal workbooks.
  void SaveForHashing(TStream& stream) override { SaveForHashing(stream, 0); }
  void SaveForHashing(TStream& stream, uint8_t excludedRecords);

  // Deletes count sheets from the active one on; names and references follow (at least one sheet
  // must remain).
  void DeleteSheet(int32_t sheetCount) override;

  // ---- Defined names, sheet references and linked workbooks (1-based indexes) --------------------
  int32_t Get_NamedRangeCount() override;
  std::unique_ptr<TXlsNamedRange> GetNamedRange(int32_t index) override;
  // The name of that text local to the 1-based sheet (0: a workbook name); null when none.
  std::unique_ptr<TXlsNamedRange> GetNamedRange(std::u16string_view name, int32_t sheetIndex) override;
  // The same through the name list; with refersToSheetIndex above 0 the name must also point
  // into that sheet.
  std::unique_ptr<TXlsNamedRange> GetNamedRange(std::u16string_view name, int32_t refersToSheetIndex,
                                                int32_t localSheetIndex) override;
  // The 1-based position of the name local to the sheet (0: workbook name), -1 when none.
  int32_t FindNamedRange(std::u16string_view name, int32_t sheetIndex) override;
  void SetNamedRange(const TXlsNamedRange& rangeData) override;
  void SetNamedRange(int32_t index, const TXlsNamedRange& rangeData) override;
  // Removes an unused name (later names move down in every formula); a used one keeps its place
  // without formula.
  void DeleteNamedRange(int32_t index) override;
  std::vector<bool> GetUsedNamedRanges() override;
  TParsedTokenList* GetNamedRangeData(int32_t nameIndex, std::u16string& addInName, bool& notFound,
                                      bool& isAddIn) override;
  TParsedTokenList* GetNamedRangeData(int32_t externSheet, int32_t externName, std::u16string& addInName,
                                      bool& notFound, bool& isAddIn) override;
  // A name without formula local to the 1-based sheet (workbook name for 0 or less); its 0-based
  // index.
  int32_t AddEmptyName(std::u16string_view name, int32_t sheet, int32_t options) override;
  void EnsureAddInExternalName(std::u16string_view name, int32_t& externSheet, int32_t& index) override;
  int32_t EnsureExternName(int32_t externSheet, std::u16string_view name) override;
  // The EXTERNSHEET index of the 1-based sheet; 0xFFFF: the workbook itself.
  int32_t AddSheetRef(int32_t sheet) override;
  // The EXTERNSHEET index of the 0-based sheets of this workbook.
  int32_t GetExternSheet(int32_t sheet1, int32_t sheet2) override;
  // An empty file name: sheets of this workbook by name (an empty second sheet is the first).
  int32_t GetExternSheet(std::u16string_view fileName, std::u16string_view sheet1Name,
                         std::u16string_view sheet2Name) override;
  // The form for sheet-qualified names: a negative index when the text names no sheet and
  // raiseOnError is false.
  int32_t GetExternSheet(std::u16string_view sheetText, bool raiseOnError, int32_t& sheetIndex, bool& isLocal,
                         bool forName, bool inMacroSheet, bool readingCFsOrDVs, bool readingXlsx) override;
  void GetSheetsFromExternSheet(int32_t externSheet, int32_t& sheet1, int32_t& sheet2, bool& externalFile,
                                std::u16string& externBookName, bool getNames, std::u16string& sheet1Name,
                                std::u16string& sheet2Name) override;
  void GetSheetsFromExternSheet(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet, bool& otherWorkbook,
                                std::u16string& fileName) override;
  TUserDefinedFunctionContainer* GetUserDefinedFunctionFromDisplayName(std::u16string_view) override {
    return nullptr;
  }
  // Features met that the workbook cannot handle (kind 4: a reference into a workbook not open).
  void AddUnsupported(int32_t errorType, std::u16string_view funcName) override;
  struct TUnsupportedUse {
    int32_t Kind;
    std::u16string Text;
  };
  const std::vector<TUnsupportedUse>& Get_UnsupportedUses() const { return FUnsupportedUses; }
  // Linked workbooks: the SUPBOOK records that stand for other files.
  int32_t Get_LinkCount() override;
  std::u16string GetLink(int32_t index) override;
  void SetLink(int32_t index, std::u16string_view value) override;

  // ---- Formulas as public tokens, array formulas and what-if tables (1-based cells)
  std::shared_ptr<ITokenList> GetFormulaTokens(int32_t sheet, int32_t row, int32_t col) override;
  void SetFormulaTokens(int32_t sheet, int32_t row, int32_t col, const ITokenList& tokens) override;
  // The what-if table whose first cell is (row, col) of the sheet, with its input cells; a null
  // range when there is none.
  TXlsCellRange GetWhatIfTable(int32_t sheet, int32_t row, int32_t col, TCellAddress& rowInputCell,
                               TCellAddress& colInputCell) override;
  // The what-if tables of the active sheet.
  std::vector<TXlsCellRange> GetWhatIfTableList() override;
  // Tables (list objects) as formulas see them, found through the workbook's table registry:
  // whether one is registered by the name (ignoring case), its definition, its 1-based sheet (-1
  // without it) and the name of the table holding a 1-based cell (empty for none).
  bool HasTable(std::u16string_view tableName) override;
  std::shared_ptr<TTableDefinition> GetTable(std::u16string_view tableName) override;
  int32_t GetTableSheet(std::u16string_view tableName) override;
  void GetTableName(int32_t sheet, int32_t row, int32_t col, std::u16string& name) override;
  using TExcelFile::GetTable;
  using TExcelFile::GetTableName;
  // Rounds formula results to the precision their cells show.
  bool Get_OptionsPrecisionAsDisplayed() override;
  void Set_OptionsPrecisionAsDisplayed(bool value) override;
  // No calculation engine: a cell keeps its cached result; a text evaluates when it is a
  // constant or a plain reference, else the unsupported-feature message names calculation.
  TCellValue RecalcCell(int32_t sheet, int32_t row, int32_t col, bool forced) override;
  TCellValue RecalcExpression(std::u16string_view formula, bool forced) override;
  TCellValue RecalcRelativeFormula(int32_t sheet, int32_t row, int32_t col, std::u16string_view formula) override;
  std::u16string OffsetRelativeFormula(int32_t row, int32_t col, std::u16string_view formula) override;
  // The formula of the 1-based index-th name seen from the context's cell, as stand-alone
  // formulas are: constants and plain references from cached values, else the unsupported-feature
  // message naming calculation. An empty formula gives the empty value; a name that is not there
  // or an add-in name, #NAME?.
  TFormulaValue EvaluateNamedRange(int32_t nameIndex, TWorkbookInfo& context) override;
  void GetListOfValues(std::span<const TXlsCellRange> ranges, std::vector<double>* values,
                       std::vector<TCellRowAndCol>* duplicateCells, double& sum) override;
  void GetRangeStatistics(std::span<const TXlsCellRange> ranges, double& min, double& max, int64_t& count,
                          double& sum) override;

  // ---- Sheet background and outline (XlsFileBackground.cpp, XlsFileOutline.cpp)
  // Empty bytes remove the background; other bytes become it with the type they show. The getter
  // gives the picture as given, or a background read from an XLS file as a BMP file.
  void SetSheetBackground(std::span<const uint8_t> data) override;
  std::vector<uint8_t> GetSheetBackground() override;
  // Where the summary rows and columns of the active sheet's outline lie, and whether outline
  // styles apply automatically.
  bool Get_OutlineSummaryRowsBelowDetail() override;
  void Set_OutlineSummaryRowsBelowDetail(bool value) override;
  bool Get_OutlineSummaryColsRightToDetail() override;
  void Set_OutlineSummaryColsRightToDetail(bool value) override;
  bool Get_OutlineAutomaticStyles() override;
  void Set_OutlineAutomaticStyles(bool value) override;
  // Outline levels (0..7) of rows and columns of the active sheet, 1-based.
  using TExcelFile::SetRowOutlineLevel;
  int32_t GetRowOutlineLevel(int32_t row) override;
  void SetRowOutlineLevel(int32_t firstRow, int32_t lastRow, int32_t level) override;
  int32_t GetColOutlineLevel(int32_t col) override;
  void SetColOutlineLevel(int32_t firstCol, int32_t lastCol, int32_t level) override;
  // Shows the outline down to a level (clamped to 1..8); collapseChildren is a
  // TCollapseChildrenMode (0 keep, 1 collapse, 2 expand inner nodes).
  void CollapseOutlineRows(int32_t level, int32_t collapseChildren, int32_t firstRow, int32_t lastRow) override;
  void CollapseOutlineCols(int32_t level, int32_t collapseChildren, int32_t firstCol, int32_t lastCol) override;
  // A node is the summary row (column) of a group, on the side the summary option gives.
  bool IsOutlineNodeRow(int32_t row) override;
  bool IsOutlineNodeCol(int32_t col) override;
  bool IsOutlineNodeCollapsedRow(int32_t row) override;
  bool IsOutlineNodeCollapsedCol(int32_t col) override;
  void CollapseOutlineNodeRow(int32_t row, bool collapse) override;
  void CollapseOutlineNodeCol(int32_t col, bool collapse) override;
  void Subtotal(const TXlsCellRange& range, int32_t groupColumn, int32_t functionNumber,
                std::span<const int32_t> columnsToTotal, const TSubtotalCaptionFunction& captionFunction,
                std::u16string_view grandTotalCaption, const TSubtotalFormatFunction& rowFormat,
                const TSubtotalFormatFunction& captionFormat, const TSubtotalFormatFunction& totalFormat,
                const TSubtotalFormatFunction& grandTotalRowFormat, const TSubtotalFormatFunction& grandTotalCaptionFormat,
                const TSubtotalFormatFunction& grandTotalFormat) override;
  // ---- Hyperlinks of the active sheet (1-based indexes and ranges; XlsFileHyperlinks.cpp)
  int32_t Get_HyperLinkCount() override;
  std::unique_ptr<THyperLink> GetHyperLink(int32_t hyperLinkIndex) override;
  void SetHyperLink(int32_t hyperLinkIndex, const THyperLink& value) override;
  TXlsCellRange GetHyperLinkCellRange(int32_t hyperLinkIndex) override;
  void SetHyperLinkCellRange(int32_t hyperLinkIndex, const TXlsCellRange& cellRange) override;
  void AddHyperLink(const TXlsCellRange& cellRange, const THyperLink& value) override;
  void DeleteHyperLink(int32_t hyperLinkIndex) override;
  // Each hyperlink lying inside the range, in the order of the sheet's range index.
  void LoopHyperLinks(const TXlsCellRange& range, const TLoopHyperLinksAction& action) override;
  // An XLS save refuses, before writing, hyperlinks past the last row or column of an XLS sheet
  // and hyperlinks too long for one record.
  void RefuseHyperlinksOutsideXls() const;

  // ---- Custom XML parts (1-based indexes; XlsFileCustomXml.cpp)
  int32_t Get_CustomXmlPartCount() override;
  // Kept with its schemas as the item's properties; saved under the next free part number.
  void AddCustomXmlPart(const TCustomXmlPart& part) override;
  TCustomXmlPart GetCustomXmlPart(int32_t index) override;
  void RemoveCustomXmlPart(int32_t index) override;

  // ---- Data validation of the active sheet (1-based cells and indexes; XlsFileValidation.cpp)
  void ClearDataValidation() override;
  void ClearDataValidation(const TXlsCellRange& range) override;
  void AddDataValidation(const TXlsCellRange& range, const TDataValidationInfo& info) override;
  TDataValidationInfo GetDataValidation(int32_t row, int32_t col) override;
  TDataValidationInfo GetDataValidationInfo(int32_t index) override;
  std::vector<TXlsCellRange> GetDataValidationRanges(int32_t index) override;
  int32_t CheckDataValidation(int32_t row, int32_t col, const TCellValue& value, bool keepValueIfValid) override;
  std::vector<TCellAddress> CheckDataValidation(int32_t index) override;
  std::vector<TCellAddress> CheckDataValidationsInSheet(int32_t sheet) override;
  std::vector<TCellAddress> CheckDataValidationsInWorkbook() override;
  int32_t Get_DataValidationCount() override;
  // ---- Protected ranges and the auto-filter of the active sheet (1-based; XlsFileFilter.cpp)
  int32_t GetProtectedRangeCount() override;
  TProtectedRange GetProtectedRange(int32_t index) override;
  // Keeps a copy with its ranges made 0-based; every range's corners are checked first.
  void AddProtectedRange(const TProtectedRange& range) override;
  void DeleteProtectedRange(int32_t index) override;
  void ClearProtectedRanges() override;
  void SetAutoFilter(int32_t row, int32_t col1, int32_t col2) override;
  void RemoveAutoFilter() override;
  bool HasAutoFilter() override;
  bool HasAutoFilter(int32_t sheet, int32_t row, int32_t col) override;
  TXlsCellRange GetAutoFilterRange() override;

  // ---- Conditional formats of the active sheet, positions from 1 (XlsFileCondFmt.cpp)
  int32_t Get_ConditionalFormatCount() override;
  std::unique_ptr<TConditionalFormat> GetConditionalFormat(int32_t index) override;
  void SetConditionalFormat(int32_t index, const TConditionalFormat& conditionalFormat) override;
  void AddConditionalFormat(const TConditionalFormat& conditionalFormat) override;
  void RemoveConditionalFormat(int32_t index) override;
  void ClearConditionalFormatsInSheet() override;

  // ---- A cell's format under the conditional formats of the active sheet (XlsFileCondFmtEval.cpp)
  // Today's local date and time for time-period rules; the system clock when empty.
  TCondFmtClock LocalNow;
  TVevFormat ConditionallyModifyFormat(const TVevFormat& format, int32_t row, int32_t col, bool applyTableStyles,
                                       std::unique_ptr<TConditionalFormatDrawingInfo>& drawingInfo) override;
  // Cell values may have changed: every sheet's formats gather their statistics again.
  void ConditionalFormatsNeedRecalc();

protected:
  // Every operation that a later part of the library completes raises the internal error here.
  void OnAbstractCall(std::u16string_view operation) const override;

private:
  // Whether the stored value of the cell (1-based) passes the rule; the invalid cells of a rule.
  bool CheckOneDataValidation(const TDataValidation& dv, int32_t sheet, int32_t row, int32_t col);
  void CheckRule(const TDataValidation& dv, int32_t sheet, std::vector<TCellAddress>& invalid);
  void CheckFileOpen() const;
  // The loaded workbook's globals; raises "no open file" when none is loaded.
  TWorkbookGlobals& Globals() const;
  // The sheet (1-based) after the open-file check.
  TSheet& Sheet(int32_t sheet) const;
  static void CheckRowAndCol(int32_t row, int32_t col);
  TXFGlobals XFGlobals() const;
  const TSarvexFormatSettings& Culture() const;
  // The property set of the document summary or the summary information of OtherStreams, parsed
  // once; null when OtherStreams has none.
  TOle2Properties* LoadOleProps(bool documentSummary);
  void ReleaseOleProps();
  void EnsureCoreProps();
  void EnsureExtendedProps();
  // Reads an XLS file; false when tryOnly and the stream is no compound file with a workbook.
  bool OpenXls(TStream& stream, bool tryOnly, bool newFile);
  bool OpenXlsx(TStream& stream, bool tryOnly);
  void RefuseHashedPasswords() const;
  // Refuses an XLS save while a sheet holds conditional formats the XLS writer cannot write yet.
  void RefuseConditionalFormatsNotInXls() const;
  // Filter criteria and protected-range settings of an XLSX source that a BIFF8 stream cannot hold.
  void RefuseFiltersAndRangesNotInXls() const;
  void RefuseUnwrittenProperties();
  // Refuses an XLS save while a background picture cannot become a bitmap (XlsFileBackground.cpp).
  void RefuseUnwritableBackgrounds() const;
  // Reads delimited text into a new one-sheet workbook.
  void OpenText(TStream& stream, char16_t delimiter, int32_t firstRow, int32_t firstCol,
                std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
                const TEncoding* encoding, bool detectBOM);
  void DoSave(TStream& stream, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding);
  void ModifyFileDates(std::vector<uint8_t>& streams, bool setCreation, bool setModified) const;
  // Copies one copy of the 0-based range of a sheet (1-based) of source to (destRow, destCol) of
  // the active sheet, cell by cell, with the row and column settings the mode carries.
  void CopyObjects(const TXlsCellRange& range, int32_t destRow, int32_t destCol, TVevInsertMode insertMode,
                   int32_t copyMode, TXlsFile& source, int32_t sourceSheet);
  // A copy of sheet copyFrom (1-based) of source at insertBefore (1-based), the copy's settings
  // first and then its whole content.
  void CopySheetFrom(TXlsFile* source, int32_t copyFrom, int32_t insertBefore);
  // Refuses copying sheet copyFrom (1-based) of source into this workbook while it holds members
  // such a copy leaves behind.
  static void CheckSheetCopies(TXlsFile& source, int32_t copyFrom);
  // Stops sharing the model with clones: the model answers to one of them when it answered to
  // this object, and this object starts a share of its own.
  void LeaveSharedModel();

  // Shared with the clones of this object; FModelFiles lists every object over the model.
  std::shared_ptr<TWorkbook> FWorkbook;
  std::shared_ptr<TFileProps> FFileProps;
  std::shared_ptr<std::vector<TXlsFile*>> FModelFiles;
  std::unique_ptr<TOle2Properties> FSummaryProps;
  std::unique_ptr<TOle2Properties> FDocumentSummaryProps;
  int32_t FActiveSheet = 0;
  bool FAllowEnteringEmptyStrings = false;
  bool FAllowEnteringUnknownFunctionsAndNames = false;
  std::u16string FActiveFileName;
  bool FNeedsRecalc = false;
  bool FRecalculating = false;
  // A workbook is being read into the model.
  bool FLoading = false;
  bool FIsXltTemplate = false;
  bool FStrictOpenXml = false;
  TRecalcMode FRecalcMode = static_cast<TRecalcMode>(0);
  TRecalcVersion FRecalcVersion = static_cast<TRecalcVersion>(0);
  bool FXlsxExtraCompatibility = false;
  std::vector<TUnsupportedUse> FUnsupportedUses;
  TFileFormats FFileFormatWhenOpened = TFileFormats::Xls;
};

} // namespace sarvex
