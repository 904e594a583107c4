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

#include "sarvex/condfmt/CondFmtClock.h"
#include "sarvex/core/CustomFormulaList.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/HtmlFontEventArgs.h"
#include "sarvex/core/ReplaceAction.h"
#include "sarvex/core/UnsupportedFormula.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/formula/CalcState.h"
#include "sarvex/formula/LookupCache.h"

namespace sarvex {

struct TBiff5NoteRecord;

class TNoteRecord;

class IXlsxWriterFactory;
class IXlsxReaderFactory;
class IChartFactory;
class IDrawingFactory;
class ISheetObjects;
enum class TObjectFormulaKind : int32_t;
enum class TFormControlKind : int32_t;
class TFileProps;
struct TOleUserDefined;
class TOle2Properties;
class TSarvexFormatSettings;
class TDataValidation;
class TCellList;
class TSheet;
struct TRangeSnapshot;
class TCellList;
class TSheetList;
class TWorkbook;
class TWorkbookGlobals;
struct TXFGlobals;
struct TAutofitOptions;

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
  // Reads and writes the charts of XLS files; not owned. Without one, files with charts are
  // refused, naming charts.
  const IChartFactory* Charts = nullptr;

  TFileProps& FileProps() const { return *FFileProps; }

  // ---- Operations the value types call ----------------------------------------------------------
  // Final, as the flag setter below: calls through the workbook itself need no dispatch.
  int32_t Get_SheetCount() final;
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
  // The workbook the workspace's load-linked-file handler supplies for the file name (then kept
  // in the workspace), or null without a workspace or an answer.
  TExcelFile* GetExternalFileLink(std::u16string_view fileName);
  TVevFont GetFont(int32_t fontIndex) override;
  int32_t AddFont(const TVevFont& font) override;
  TVevFont GetDefaultFont() override;
  TUIColor GetColorPalette(int32_t index) override;
  int32_t NearestColorIndex(TUIColor color) override;
  int32_t GetColorPaletteVersion() override;
  TDrawingColor GetColorTheme(TThemeColor theme) override;
  TCoreThemeFont* GetThemeFont(TFontScheme scheme) override;

  // ---- File state -------------------------------------------------------------------------------
  // While a file opens, the name of that file, for the readers' messages and trace entries.
  std::u16string Get_ActiveFileName() override { return FActiveFileName.empty() ? FOpeningFileName : FActiveFileName; }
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
  // Changes only while the model holds no sheet (message 58 otherwise).
  void Set_RecalcMode(TRecalcMode value) override;
  TRecalcVersion Get_RecalcVersion() override { return FRecalcVersion; }
  void Set_RecalcVersion(TRecalcVersion value) override { FRecalcVersion = value; }
  bool Get_Recalculating() override { return FRecalculating; }
  // What a workspace does to a workbook before it recalculates it: the flag, and the calculated
  // marks of every formula cleared.
  void SetRecalculating(bool value) override { FRecalculating = value; }
  void CleanFlags() override;
  std::vector<uint8_t> GetMacroData() override;
  bool HasMacroXlsm() override { return !MacroData.empty(); }
  void SetMacrodata(std::span<const uint8_t> data) override { MacroData.assign(data.begin(), data.end()); }
  void Set_NeedsRecalc(bool value) final {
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
  // Text read into the active sheet from firstRow, firstCol on (delimited or fixed-width), and a
  // range of it written as text, without opening or saving a file.
  void Import(TTextReader& reader, int32_t firstRow, int32_t firstCol, char16_t delimiter, char16_t textQualifier,
              std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats) override;
  void Import(TTextReader& reader, int32_t firstRow, int32_t firstCol, std::span<const int32_t> columnWidths,
              std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats) override;
  void Export(TTextWriter& writer, const TXlsCellRange& range, char16_t delimiter, bool exportHiddenRowsOrColumns) override;
  void Export(TTextWriter& writer, const TXlsCellRange& range, int32_t charactersForFirstColumn,
              std::span<const int32_t> columnWidths, bool exportHiddenRowsOrColumns, bool useCellFormats) override;
  // A loader over the package reader, from the XLSX reader this object was given; without one
  // the unsupported-format message.
  std::unique_ptr<TBaseXlsxRecordLoader> CreateXlsxRecordLoader(TOpenXmlReader& reader) override;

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
  // The user-defined section of the document-summary property set of OtherStreams: custom
  // properties, hyperlink base and the entries kept neither way; empty without such a section.
  // Raises for a set that cannot be read.
  TOleUserDefined ReadOleUserDefined() const;
  // The hyperlink base of that section; empty when it has none or cannot be read.
  std::u16string OleHyperlinkBase() const;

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
  // A function registered for this workbook, else one registered for every workbook; null when
  // neither has the name.
  TUserDefinedFunctionContainer* GetUserDefinedFunction(std::u16string_view name) override;
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value) override { SetCellValue(row, col, value, -1); }
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) override;
  void SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, double value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, bool value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, const TRichString& value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, const TFormula& value, int32_t xf) override;
  void SetCellValue(int32_t row, int32_t col, TVevFormulaErrorValue value, int32_t xf) override;
  // recalc false stores the value without marking the workbook for recalculation.
  void SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf, bool recalc) override;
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
  // ---- Rows and columns: formats, options, hidden state and automatic sizes (XlsFileRowsCols.cpp)
  // Sizes and hidden states are refused on a sheet holding drawing objects, which do not keep
  // their size yet when rows or columns change.
  bool IsEmptyRow(int32_t row) override;
  bool IsNotFormattedCol(int32_t col) override;
  // resetCells also gives the cells of the row (columns) the format, dropping blanks that then
  // say nothing of their own; the forms without the flag reset.
  void SetRowFormat(int32_t row, int32_t xf) override { SetRowFormat(row, xf, true); }
  void SetRowFormat(int32_t row, int32_t xf, bool resetCells);
  void SetRowFormat(int32_t row, const TVevFormat& format, bool resetRow) override;
  // The parts of format that apply selects go into the row's format and, with existingCells,
  // into the format of each existing cell of the row.
  void SetRowFormat(int32_t row, const TVevFormat& format, const TVevApplyFormat& apply, bool existingCells);
  void SetColFormat(int32_t col, int32_t xf) override { SetColFormat(col, col, xf, true); }
  void SetColFormat(int32_t col1, int32_t col2, int32_t xf) override { SetColFormat(col1, col2, xf, true); }
  void SetColFormat(int32_t col1, int32_t col2, int32_t xf, bool resetCells);
  void SetColFormat(int32_t col, const TVevFormat& format, bool resetColumn) override;
  void SetColFormat(int32_t col, const TVevFormat& format, const TVevApplyFormat& apply, bool existingCells);
  // Option words as the row and column records keep them.
  int32_t GetRowOptions(int32_t row) override;
  void SetRowOptions(int32_t row, int32_t options) override;
  int32_t GetColOptions(int32_t col) override;
  void SetColOptions(int32_t col, int32_t options) override;
  // The active sheet's default row height as shown, in twips.
  int32_t DefaultRowHeightVisual(bool hiddenIsZero) override;
  void SetRowHidden(int32_t row, bool hide) override;
  void SetColHidden(int32_t col, bool hide) override { SetColHidden(col, col, hide); }
  void SetColHidden(int32_t col1, int32_t col2, bool hide) override;
  bool GetAutoRowHeight(int32_t row) override;
  void SetAutoRowHeight(int32_t row, bool value) override;
  // The width as automatic sizing sets it: no object sizes kept (only the column is checked).
  void SetColWidthInternal(int32_t col, int32_t width) override;
  // The column records (widths, formats, options) of every column of one sheet onto another.
  void CopyColFormats(int32_t sourceSheet, int32_t destSheet) override;
  // count column records of a sheet of source from firstSourceCol on onto the active sheet from
  // destCol on; formats of another workbook are added to this one.
  void CopyColFormats(TExcelFile& source, int32_t sourceSheet, int32_t firstSourceCol, int32_t destCol, int32_t count);
  // Automatic sizes of the active sheet (all sheets for the workbook form) from the text of the
  // cells. Hidden rows and columns keep their size; merged cells take part as options.MergedMode says.
  void AutofitRow(int32_t row1, int32_t row2, bool autofitNotAutofittingRows, bool keepHeightAutomatic,
                  double adjustment) override;
  void AutofitRow(int32_t row1, int32_t row2, bool autofitNotAutofittingRows, bool keepHeightAutomatic,
                  const TAutofitOptions& options);
  void AutofitCol(int32_t col1, int32_t col2, bool ignoreStrings, double adjustment) override;
  void AutofitCol(int32_t col1, int32_t col2, bool ignoreStrings, const TAutofitOptions& options);
  void AutofitRowsOnWorkbook(bool autofitNotAutofittingRows, bool keepSizesAutomatic, double adjustment) override;
  void AutofitRowsOnWorkbook(bool autofitNotAutofittingRows, bool keepSizesAutomatic, const TAutofitOptions& options);
  // Marks for AutofitMarkedRowsAndCols with the adjustments it uses for that row or column;
  // isMerged marks a row or column that only merged areas make grow. A row without record is
  // left alone.
  void MarkRowForAutofit(int32_t row, bool autofit, double adjustment) override;
  void MarkRowForAutofit(int32_t row, bool autofit, const TAutofitOptions& options, bool isMerged);
  void MarkColForAutofit(int32_t col, bool autofit, double adjustment) override;
  void MarkColForAutofit(int32_t col, bool autofit, const TAutofitOptions& options, bool isMerged);
  bool IsRowMarkedForAutofit(int32_t row) override;
  bool IsColMarkedForAutofit(int32_t col) override;
  void AutofitMarkedRowsAndCols(bool keepAutomatic, bool ignoreStrings, double adjustment) override;
  // rowOptions and colOptions: the adjustments where a row or column stores none.
  void AutofitMarkedRowsAndCols(bool keepAutomatic, bool ignoreStrings, const TAutofitOptions& rowOptions,
                                const TAutofitOptions& colOptions);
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
  // A copy to the clipboard's XLS form refuses, before writing, merged ranges past the last row or
  // column of an XLS sheet (a save leaves them out or cuts them, with a report each).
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

  // ---- Search, replace (XlsFileSearch.cpp) and sort (XlsFileSort.cpp) of the active sheet -------
  // A null range is the used area. Find returns the first match after start (the top-left cell
  // when start is empty), or the empty address.
  TCellAddress Find(const TCellValue& searchItem, const TXlsCellRange& range, const TCellAddress& start, bool byRows,
                    bool caseInsensitive, bool searchInFormulas, bool wholeCellContents) override;
  int32_t Replace(const TCellValue& searchItem, const TCellValue& newValue, const TXlsCellRange& range,
                  bool caseInsensitive, bool searchInFormulas, bool wholeCellContents) override {
    return Replace(searchItem, newValue, range, caseInsensitive, searchInFormulas, wholeCellContents, nullptr);
  }
  // The number of cells changed; the callback, when set, sees each replacement before it is written.
  int32_t Replace(const TCellValue& searchItem, const TCellValue& newValue, const TXlsCellRange& range,
                  bool caseInsensitive, bool searchInFormulas, bool wholeCellContents, const TReplaceCallback& action);
  void Sort(const TXlsCellRange& range, bool byRows, std::span<const int32_t> keys,
            std::span<const TSortOrder> sortOrder, const TCellComparer* comparer,
            TSortFormulaMode formulaMode) override;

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
  // The streams with the XLSM macro project as their macro storage, and whether it went in: a
  // project that is no readable compound file is left out, reported.
  std::vector<uint8_t> WithXlsmMacros(const std::vector<uint8_t>& streams, bool& written);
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
  TUserDefinedFunctionContainer* GetUserDefinedFunctionFromDisplayName(std::u16string_view displayName) override;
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
  // ---- Tables of the workbook (XlsFileTables.cpp): 1-based sheets, indexes and cells; adding,
  // replacing and deleting go through the sheet's table list and the workbook's registry.
  int32_t Get_TableCountInWorkbook() override;
  int32_t Get_TableCountInSheet() override;
  std::shared_ptr<TTableDefinition> GetTable(int32_t sheet, int32_t tableIndex) override;
  std::u16string GetTableName(int32_t sheet, int32_t tableIndex) override;
  std::shared_ptr<TTableDefinition> GetTableAtCell(int32_t sheet, int32_t row, int32_t col) override;
  // Adds the table to the active sheet under a name unique in the workbook.
  void AddTable(const TTableDefinition& table) override;
  // An unknown name raises "Table "{0}" doesn't exist."" and changes nothing.
  void SetTable(std::u16string_view tableName, const TTableDefinition& table) override;
  void DeleteTable(std::u16string_view tableName) override;
  void DeleteAllTablesInSheet() override;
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
  // An XLS save or copy refuses, before writing, hyperlinks too long for one record, and with
  // outsideToo (the clipboard's copy) hyperlinks past the last row or column of an XLS sheet, which
  // a save leaves out or cuts, with a report each.
  void RefuseHyperlinksOutsideXls(bool outsideToo) const;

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
  // Passwords of the workbook and the active sheet (XlsFileWindow.cpp). An empty modify password
  // removes the write reservation.
  void SetModifyPassword(std::u16string_view password, bool recommendReadOnly, std::u16string_view reservingUser) override;
  void SetWorkbookProtection(std::u16string_view password, const TWorkbookProtectionOptions& options) override;
  void SetSharedWorkbookProtection(std::u16string_view password, const TSharedWorkbookProtectionOptions& options) override;
  void SetSheetProtection(std::u16string_view password, const TSheetProtectionOptions& options) override;
  // The active sheet's window (XlsFileWindow.cpp), 1-based. The selection is the active pane's;
  // scrolling moves the top-left pane; frozen panes are given by the first cell not frozen (A1 or
  // the empty address: none); split positions are in the model's units, x as Col and y as Row.
  void SelectCells(std::span<const TXlsCellRange> ranges) override;
  std::vector<TXlsCellRange> GetSelectedCells() override;
  void ScrollWindow(int32_t row, int32_t col) override;
  TCellAddress GetWindowScroll() override;
  void FreezePanes(const TCellAddress& topLeftCell) override;
  TCellAddress GetFrozenPanes() override;
  void SplitWindow(int32_t xOffset, int32_t yOffset) override;
  TCellAddress GetSplitWindow() override;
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
  // ---- Workbook and sheet options (XlsFileOptions.cpp)
  // The version that last saved the workbook, from its first BOF.
  TExcelFileFormat Get_ExcelFileFormat() override;
  void Set_ActiveFileName(std::u16string_view value) override { FActiveFileName = value; }
  // Rendering factors; a correction is stored only when 0 < value < 2, else ignored.
  double Get_WidthCorrection() override { return FWidthCorrection; }
  void Set_WidthCorrection(double value) override;
  double Get_HeightCorrection() override { return FHeightCorrection; }
  void Set_HeightCorrection(double value) override;
  double Get_Linespacing() override { return FLinespacing; }
  void Set_Linespacing(double value) override { FLinespacing = value; }
  double Get_CellMarginFactor() override { return FCellMarginFactor; }
  void Set_CellMarginFactor(double value) override { FCellMarginFactor = value; }
  double Get_HeadingColWidth() override { return FHeadingColWidth; }
  void Set_HeadingColWidth(double value) override { FHeadingColWidth = value; }
  double Get_HeadingRowHeight() override { return FHeadingRowHeight; }
  void Set_HeadingRowHeight(double value) override { FHeadingRowHeight = value; }
  // Percent, 100 to 500.
  int32_t Get_ScreenScaling() override { return FScreenScaling; }
  void Set_ScreenScaling(int32_t value) override;
  void Set_OptionsDates1904(bool value) override;
  bool Get_OptionsR1C1() override;
  void Set_OptionsR1C1(bool value) override;
  bool Get_OptionsSaveExternalLinkValues() override;
  void Set_OptionsSaveExternalLinkValues(bool value) override;
  int32_t Get_OptionsMultithreadRecalc() override;
  void Set_OptionsMultithreadRecalc(int32_t value) override;
  bool Get_OptionsForceFullRecalc() override;
  void Set_OptionsForceFullRecalc(bool value) override;
  // Whether the file asked to be calculated fully on opening; it became NeedsRecalc then.
  bool Get_OptionsFullRecalcOnLoad() override;
  int32_t Get_OptionsFullRecalcOnLoadMode() override;
  void Set_OptionsFullRecalcOnLoadMode(int32_t value) override;
  // The calculation options: mode (0 manual, 1 automatic, 2 automatic but tables), iteration.
  TRecalcMode Get_OptionsRecalcMode() override;
  void Set_OptionsRecalcMode(TRecalcMode value) override;
  int32_t Get_OptionsRecalcMaxIterations() override;
  void Set_OptionsRecalcMaxIterations(int32_t value) override;
  bool Get_OptionsRecalcCircularReferences() override;
  void Set_OptionsRecalcCircularReferences(bool value) override;
  double Get_OptionsRecalcMaxChange() override;
  void Set_OptionsRecalcMaxChange(double value) override;
  bool Get_OptionsAutoCompressPictures() override;
  void Set_OptionsAutoCompressPictures(bool value) override;
  bool Get_OptionsCheckCompatibility() override;
  void Set_OptionsCheckCompatibility(bool value) override;
  bool Get_OptionsBackup() override;
  void Set_OptionsBackup(bool value) override;
  // True when both write-reservation records exist.
  bool Get_HasModifyPassword() override;
  // Each protection record is made when missing.
  TWorkbookProtectionOptions Get_WorkbookProtectionOptions() override;
  void Set_WorkbookProtectionOptions(const TWorkbookProtectionOptions& value) override;
  TSharedWorkbookProtectionOptions Get_SharedWorkbookProtectionOptions() override;
  void Set_SharedWorkbookProtectionOptions(const TSharedWorkbookProtectionOptions& value) override;
  // The user name of the write-access record: empty without it, and nothing is set then.
  std::u16string Get_WriteAccess() override;
  void Set_WriteAccess(std::u16string_view value) override;
  // ColorPaletteCount + 1 flags: entry i for palette colour i used by a format.
  std::vector<bool> Get_GetUsedPaletteColors() override;
  int32_t Get_CustomTableStyleCount() override;
  // Active sheet: protection, chart and used-range counts, default rows.
  bool Get_HasSheetPassword() override;
  TSheetProtectionOptions Get_SheetProtectionOptions() override;
  void Set_SheetProtectionOptions(const TSheetProtectionOptions& value) override;
  int32_t Get_ChartCount() override;
  // The chart of the active chart sheet, or the one an object of the active sheet holds; null
  // when the object holds none (chart/XlsFileCharts.cpp).
  std::shared_ptr<IExcelChart> GetChart(int32_t objectIndex, std::u16string_view objectPath) override;
  int32_t Get_RowCount() override;
  int32_t Get_ColCount() override;
  int32_t Get_ColFormatCount() override;
  int32_t Get_ColCountOnlyData() override;
  bool Get_DefaultRowHeightAutomatic() override;
  void Set_DefaultRowHeightAutomatic(bool value) override;
  bool Get_DefaultRowHidden() override;
  void Set_DefaultRowHidden(bool value) override;
  // Print settings of the active sheet. Setting the header or the footer switches off the
  // different first-page and odd/even texts.
  std::u16string Get_PageHeader() override;
  void Set_PageHeader(std::u16string_view value) override;
  std::u16string Get_PageFooter() override;
  void Set_PageFooter(std::u16string_view value) override;
  bool Get_PrintGridLines() override;
  void Set_PrintGridLines(bool value) override;
  bool Get_PrintHeadings() override;
  void Set_PrintHeadings(bool value) override;
  bool Get_PrintHCentered() override;
  void Set_PrintHCentered(bool value) override;
  bool Get_PrintVCentered() override;
  void Set_PrintVCentered(bool value) override;
  bool Get_PrintToFit() override;
  void Set_PrintToFit(bool value) override;
  int32_t Get_PrintCopies() override;
  void Set_PrintCopies(int32_t value) override;
  int32_t Get_PrintXResolution() override;
  void Set_PrintXResolution(int32_t value) override;
  int32_t Get_PrintYResolution() override;
  void Set_PrintYResolution(int32_t value) override;
  int32_t Get_PrintOptions() override;
  void Set_PrintOptions(int32_t value) override;
  bool Get_PrintLandscape() override;
  void Set_PrintLandscape(bool value) override;
  // Percent; a stored 0 reads as 100.
  int32_t Get_PrintScale() override;
  void Set_PrintScale(int32_t value) override;
  int32_t Get_PrintFirstPageNumber() override;
  void Set_PrintFirstPageNumber(int32_t value) override;
  int32_t Get_PrintNumberOfHorizontalPages() override;
  void Set_PrintNumberOfHorizontalPages(int32_t value) override;
  int32_t Get_PrintNumberOfVerticalPages() override;
  void Set_PrintNumberOfVerticalPages(int32_t value) override;
  TPaperSize Get_PrintPaperSize() override;
  void Set_PrintPaperSize(TPaperSize value) override;
  // The paper of the page setup, else the one the printer-driver settings name; A4 without a name
  // when neither gives a size.
  TPaperDimensions Get_PrintPaperDimensions() override;

  // ---- Recalculation, user-defined functions, macros and table styles (XlsFileRecalc.cpp)
  // There is no calculation engine: a recalculation keeps the cached results and NeedsRecalc, so
  // that a save asks the reading program to calculate.
  using TExcelFile::Recalc;
  void Recalc(bool forced) override;
  // Lists the formulas that could not be evaluated: all but constants and plain references.
  std::unique_ptr<TUnsupportedFormulaList> RecalcAndVerify() override;
  void InternalRecalc(bool forced, TUnsupportedFormulaList* unsupported) override;
  // The range's values as a formula of one plain reference to it gives them.
  TFormulaValue RecalcRange(int32_t sheet, const TXlsCellRange& range, bool forced) override;
  // Replaces every formula by its result; the results must be current (message naming calculation
  // otherwise). onlyExternal: only formulas that refer to other workbooks.
  void ConvertFormulasToValues(bool onlyExternal) override;
  // Names of other workbooks in formulas become #REF!; refused while any formula uses one.
  void ConvertExternalNamesToRefErrors() override;
  void PushCalcState(TCalcState* calcState) override { FCalcStates.push_back({calcState, TCalcStack::Create()}); }
  void PopCalcState() override;
  // The top state, or null when none is pushed.
  TCalcState* CurrentCalcState() override { return FCalcStates.empty() ? nullptr : FCalcStates.back().State; }
  bool DoingRecalcVerify() override { return FUnsupportedFormulas != nullptr; }
  void SetUnsupportedFormulaList(TUnsupportedFormulaList* list) override { FUnsupportedFormulas = list; }
  void SetUnsupportedFormulaCellAddress(const TCellAddress& cell) override;
  TVevFont GetCachedFont0() override { return FCachedFont0; }
  void SetCachedFont0(const TVevFont& font) override { FCachedFont0 = font; }
  // Adds a what-if table over range on the active sheet: its first row and column hold the
  // inputs; each inner cell becomes a table formula.
  void SetWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInputCell,
                      const TCellAddress& colInputCell) override;
  // Scope 0: every workbook of the process (under a lock); 1: this workbook; others do nothing.
  void AddUserDefinedFunction(int32_t scope, TUserDefinedFunctionLocation location,
                              std::unique_ptr<TUserDefinedFunction> function) override;
  void RemoveUserDefinedFunction(int32_t scope, std::u16string_view name) override;
  void ClearUserDefinedFunctions(int32_t scope) override;
  using TExcelFile::IsDefinedFunction;
  bool IsDefinedFunction(std::u16string_view name, TUserDefinedFunctionContainer*& info) override;
  void EvaluateUserDefinedFunction(std::u16string_view name, TUdfEventArgs& arguments,
                                   std::span<const TFormulaValue> parameters, TFormulaValue& result) override;
  bool HasMacros() override;
  // Drops the macro project of both formats; the other kept streams and parts stay.
  void RemoveMacros() override;
  bool HasWebAddinTaskPanes() override;
  void RemoveWebAddinTaskPanes() override;
  // The workbook's own table styles, 1-based for the index forms.
  std::shared_ptr<TCustomTableStyle> GetCustomTableStyle(int32_t index) override;
  std::shared_ptr<TCustomTableStyle> GetCustomTableStyle(std::u16string_view name) override;
  bool HasCustomTableStyle(std::u16string_view name) override;
  // Adds the style, or replaces the one of that name; it is stored under name.
  void SetCustomTableStyle(std::u16string_view name, std::shared_ptr<TCustomTableStyle> style) override;
  void RenameCustomTableStyle(std::u16string_view oldName, std::u16string_view newName) override;
  void DeleteCustomTableStyle(int32_t index) override;
  void DeleteCustomTableStyle(std::u16string_view name) override;
  void DeleteAllCustomTableStylesInWorkbook() override;

  // ---- Sheets, their window settings and page breaks (1-based; XlsFileSheets.cpp)
  std::u16string Get_ActiveSheetByName() override;
  void Set_ActiveSheetByName(std::u16string_view name) override;
  int32_t Get_SheetCountVisible() override;
  int32_t Get_FirstSheetVisible() override;
  void Set_FirstSheetVisible(int32_t value) override;
  std::u16string Get_SheetName() override;
  // Names taken by another sheet raise the duplicate-name message; formulas refer by position.
  void Set_SheetName(std::u16string_view value) override;
  std::u16string Get_SheetCodeName() override;
  void Set_SheetCodeName(std::u16string_view value) override;
  TGuid Get_SheetID() override;
  // 0 when no sheet has the identifier.
  int32_t GetSheetIndexFromID(const TGuid& sheetId) override;
  TXlsSheetVisible Get_SheetVisible() override;
  // Hiding the last visible sheet raises "There are not visible sheets on the file".
  void Set_SheetVisible(TXlsSheetVisible value) override;
  TXlsSheetVisible GetSheetVisible(int32_t sheet) override;
  TSheetType GetSheetType(int32_t sheet) override;
  TSheetType Get_SheetType() override;
  // Percent; 100 when the sheet stores none.
  int32_t Get_SheetZoom() override;
  void Set_SheetZoom(int32_t value) override;
  TExcelColor Get_SheetTabColor() override;
  void Set_SheetTabColor(const TExcelColor& value) override;
  TSheetView Get_SheetView() override;
  void Set_SheetView(const TSheetView& value) override;
  bool Get_SheetIsRightToLeft() override;
  void Set_SheetIsRightToLeft(bool value) override;
  bool Get_ShowGridLines() override;
  void Set_ShowGridLines(bool value) override;
  bool Get_ShowGridHeadings() override;
  void Set_ShowGridHeadings(bool value) override;
  bool Get_ShowFormulaText() override;
  void Set_ShowFormulaText(bool value) override;
  TExcelColor Get_GridLinesColor() override;
  void Set_GridLinesColor(const TExcelColor& value) override;
  // The option word of the active sheet's window (0x40: right to left).
  int32_t Get_SheetOptions() override;
  void Set_SheetOptions(int32_t value) override;
  // The option byte of the workbook window.
  int32_t Get_SheetWindowOptions() override;
  void Set_SheetWindowOptions(int32_t value) override;
  // The tab-selection flag of a sheet.
  bool GetSheetSelected(int32_t sheet) override;
  void SetSheetSelected(int32_t sheet, bool value) override;
  // Replaces the active sheet by an empty one of the same kind that keeps its code name.
  void ClearSheet() override;
  // Manual page breaks of the active sheet: a break at row r lies between rows r and r + 1, one
  // at column c between columns c and c + 1; row and column 0 are valid.
  int32_t Get_HPageBreakCount() override;
  int32_t Get_VPageBreakCount() override;
  bool HasHPageBreak(int32_t row) override;
  bool HasVPageBreak(int32_t col) override;
  // A break already there keeps its flag.
  void InsertHPageBreak(int32_t row, bool pinned) override;
  void InsertVPageBreak(int32_t col, bool pinned) override;
  void DeleteHPageBreak(int32_t row) override;
  void DeleteVPageBreak(int32_t col) override;
  void ClearPageBreaks() override;
  // Levels that automatic page breaking keeps together; without replaceLowerLevels a higher
  // level already there stays.
  void KeepRowsTogether(int32_t row1, int32_t row2, int32_t level, bool replaceLowerLevels) override;
  void KeepColsTogether(int32_t col1, int32_t col2, int32_t level, bool replaceLowerLevels) override;
  int32_t GetKeepRowsTogether(int32_t row) override;
  int32_t GetKeepColsTogether(int32_t col) override;
  bool HasKeepRowsTogether() override;
  bool HasKeepColsTogether() override;
  // Automatic breaks need a render engine, which no platform registers: after the argument
  // checks these raise the render-engine message.
  void AutoPageBreaks(int32_t percentOfUsedSheet, double pageScale) override;
  void AutoPageBreaks(int32_t percentOfUsedSheet, const TXlsMargins& margins) override;

  // ---- Header and footer pictures of the active sheet and stored pictures (drawing/XlsFileHeaderImages.cpp)
  void GetHeaderOrFooterImage(THeaderAndFooterKind kind, THeaderAndFooterPos section, TXlsImgType& imageType,
                              TStream& output) override;
  std::unique_ptr<THeaderOrFooterImageProperties> GetHeaderOrFooterImageProperties(THeaderAndFooterKind kind,
                                                                                   THeaderAndFooterPos section) override;
  void SetHeaderOrFooterImage(THeaderAndFooterKind kind, THeaderAndFooterPos section, std::span<const uint8_t> data,
                              const THeaderOrFooterImageProperties* properties) override;
  // The header and footer pictures of a sheet (1-based) of source go to the active sheet; the
  // sheet copies call it.
  void CopyHeaderImages(TExcelFile& source, int32_t sourceSheet);
  void SaveGraphicToStream(std::span<const uint8_t> blip, TXlsImgType imageType, TStream& output) override;

  // ---- Pictures, objects and form controls of the active sheet (XlsFileImages.cpp, XlsFileObjects.cpp;
  // those whose results are drawing values in drawing/XlsFileDrawingValues.cpp)
  int32_t Get_ImageCount() override;
  int32_t Get_ObjectCount() override;
  std::u16string GetImageName(int32_t imageIndex) override;
  using TExcelFile::GetImage;
  // A picture linked to cells gives its stored picture: no render engine draws the cells.
  void GetImage(int32_t imageIndex, std::u16string_view objectPath, TXlsImgType& imageType, TStream& output,
                bool byObjectIndex) override;
  std::unique_ptr<TImageProperties> GetImageProperties(int32_t imageIndex) override;
  void SetImageProperties(int32_t imageIndex, const TImageProperties& properties) override;
  void SetImage(int32_t imageIndex, std::u16string_view objectPath, std::span<const uint8_t> data) override;
  void AddImage(std::span<const uint8_t> data, const TImageProperties& properties) override;
  void DeleteImage(int32_t imageIndex) override;
  void ClearImage(int32_t imageIndex) override;
  int32_t ImageIndexToObjectIndex(int32_t imageIndex) override;
  int32_t ObjectIndexToImageIndex(int32_t objectIndex) override;
  std::u16string GetObjectName(int32_t objectIndex) override;
  int64_t GetObjectShapeId(int32_t objectIndex) override;
  std::u16string FindObjectPath(std::u16string_view objectName) override;
  int32_t FindObjectByShapeId(int64_t shapeId, std::u16string& objectPath) override;
  std::unique_ptr<TClientAnchor> GetObjectAnchor(int32_t objectIndex, std::u16string_view objectPath) override;
  void SetObjectAnchor(int32_t objectIndex, std::u16string_view objectPath, const TClientAnchor& anchor) override;
  using TExcelFile::GetObjectProperties;
  std::unique_ptr<TObjectProperties> GetObjectProperties(int32_t objectIndex, std::u16string_view objectPath,
                                                         bool getShapeOptions) override;
  std::unique_ptr<TObjectProperties> GetObjectPropertiesByShapeId(int64_t shapeId, bool getShapeOptions) override;
  void SetObjectName(int32_t objectIndex, std::u16string_view objectPath, std::u16string_view name) override;
  using TExcelFile::SetObjectProperty;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                         int32_t value) override;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex, bool value) override;
  // value x 65,536 truncated toward zero (1.5 is 98,304; -1.5 is -98,304).
  void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                         double value) override;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                         std::u16string_view value) override;
  // A double as the 16.16 fixed point of drawing options.
  static int32_t To1616(double value);
  using TExcelFile::DeleteObject;
  void DeleteObject(int32_t objectIndex, std::u16string_view objectPath) override;
  void GetObjectsInRange(const TXlsCellRange& range, std::vector<int32_t>& objectIndexes) override;
  void SendToBack(int32_t objectIndex) override;
  void BringToFront(int32_t objectIndex) override;
  void SendForward(int32_t objectIndex) override;
  void SendBack(int32_t objectIndex) override;
  TCellAddress GetObjectLinkedCell(int32_t objectIndex, std::u16string_view objectPath) override;
  std::u16string GetObjectMacro(int32_t objectIndex, std::u16string_view objectPath) override;
  // 1-based, on the sheet the range names (the active sheet when it names none).
  TXls3DRange GetObjectInputRange(int32_t objectIndex, std::u16string_view objectPath) override;
  TCheckboxState GetCheckboxState(int32_t objectIndex, std::u16string_view objectPath) override;
  void SetCheckboxState(int32_t objectIndex, std::u16string_view objectPath, TCheckboxState value) override;
  // ---- Form controls added, their states and links (XlsFileControls.cpp)
  void SetObjectLinkedCell(int32_t objectIndex, std::u16string_view objectPath, const TCellAddress& linkedCell) override;
  void SetObjectInputRange(int32_t objectIndex, std::u16string_view objectPath, const TXls3DRange& inputRange) override;
  void SetObjectMacro(int32_t objectIndex, std::u16string_view objectPath, std::u16string_view macro) override;
  int32_t AddCheckbox(const TClientAnchor* anchor, const TRichString& text, TCheckboxState value,
                      const TCellAddress* linkedCell, std::u16string_view name) override;
  bool GetRadioButtonState(int32_t objectIndex, std::u16string_view objectPath) override;
  void SetRadioButtonState(int32_t objectIndex, std::u16string_view objectPath, bool selected) override;
  int32_t AddRadioButton(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) override;
  int32_t AddGroupBox(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) override;
  int32_t GetObjectSelection(int32_t objectIndex, std::u16string_view objectPath) override;
  void SetObjectSelection(int32_t objectIndex, std::u16string_view objectPath, int32_t selectedItem) override;
  std::unique_ptr<TSpinProperties> GetObjectSpinProperties(int32_t objectIndex, std::u16string_view objectPath) override;
  void SetObjectSpinProperties(int32_t objectIndex, std::u16string_view objectPath,
                               const TSpinProperties& spinProperties) override;
  int32_t GetObjectSpinValue(int32_t objectIndex, std::u16string_view objectPath) override;
  void SetObjectSpinValue(int32_t objectIndex, std::u16string_view objectPath, int32_t value) override;
  int32_t AddComboBox(const TClientAnchor* anchor, std::u16string_view name, const TCellAddress* linkedCell,
                      const TXls3DRange* inputRange, int32_t selectedItem) override;
  int32_t AddListBox(const TClientAnchor* anchor, std::u16string_view name, const TCellAddress* linkedCell,
                     const TXls3DRange* inputRange, int32_t selectedItem) override;
  int32_t AddButton(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name,
                    std::u16string_view macro) override;
  int32_t AddLabel(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) override;
  int32_t AddSpinner(const TClientAnchor* anchor, const TSpinProperties* spinProperties, const TCellAddress* linkedCell,
                     std::u16string_view name) override;
  int32_t AddScrollBar(const TClientAnchor* anchor, const TSpinProperties* spinProperties,
                       const TCellAddress* linkedCell, std::u16string_view name) override;
  // A linked cell's value as a number: numbers, dates in the workbook's date system, TRUE and
  // FALSE as 1 and 0, texts that read as numbers. False for anything else.
  static bool LinkedCellNumber(const TCellValue& value, bool dates1904, double& number);
  void RenderObject(int32_t objectIndex, std::u16string_view objectPath, double dpi, TStream& output) override;
  void RenderCells(const TXlsCellRange& range, double dpi, bool drawHeadings, TStream& output) override;
  void CellRangeDimensions(const TXlsCellRange& range, bool includeHeadings, double& width, double& height) override;
  void RenderObjectAsSVG(int32_t objectIndex, std::u16string_view objectPath, TStream& output) override;
  void RenderObjectAsSVG(int32_t objectIndex, std::u16string_view objectPath, TStream& output,
                         const TEncoding* encoding) override;

  // ---- Auto shapes of the active sheet (XlsFileShapes.cpp)
  // Adds the shape over its 1-based anchor.
  void AddAutoShape(const TShapeProperties& properties) override;

  // ---- A cell's format under the conditional formats of the active sheet (XlsFileCondFmtEval.cpp)
  // Today's local date and time for time-period rules; the system clock when empty.
  TCondFmtClock LocalNow;
  TVevFormat ConditionallyModifyFormat(const TVevFormat& format, int32_t row, int32_t col, bool applyTableStyles,
                                       std::unique_ptr<TConditionalFormatDrawingInfo>& drawingInfo) override;
  // Cell values may have changed: every sheet's formats gather their statistics again.
  void ConditionalFormatsNeedRecalc();

  // ---- Comments of the active sheet (XlsFileComments.cpp)
  int32_t CommentRowCount() override;
  int32_t CommentCountRow(int32_t row) override;
  TRichString GetCommentRow(int32_t row, int32_t commentIndex) override;
  int32_t GetCommentRowCol(int32_t row, int32_t commentIndex) override;
  TRichString GetComment(int32_t row, int32_t col) override;
  void SetCommentRow(int32_t row, int32_t commentIndex, const TRichString& text, const TCommentProperties* properties,
                     bool removeIfEmpty) override;
  using TExcelFile::SetComment;
  void SetComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                  const TCommentProperties* properties, bool removeIfEmpty) override;
  // keepText: an existing comment keeps its text and only takes the properties.
  void SetComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                  const TCommentProperties* properties, bool removeIfEmpty, bool keepText);
  std::unique_ptr<TCommentProperties> GetCommentPropertiesRow(int32_t row, int32_t commentIndex) override;
  std::unique_ptr<TCommentProperties> GetCommentProperties(int32_t row, int32_t col) override;
  void SetCommentPropertiesRow(int32_t row, int32_t commentIndex, const TCommentProperties& properties) override;
  void SetCommentProperties(int32_t row, int32_t col, const TCommentProperties& properties) override;
  // The note at a 1-based position of a 1-based row of the active sheet, and its 1-based column.
  TNoteRecord& NoteAtPosition(int32_t row, int32_t commentIndex, int32_t& col);
  // Fits the height of the cell's comment box to its text at the box's width (drawing/XlsFileCommentValues.cpp).
  void AutofitComment(int32_t row, int32_t col) override;

  // ---- Texts and colour options of objects (XlsFileObjectText.cpp)
  // A plain text keeps the font the old text started with.
  void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const std::u16string& text) override;
  void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TRichString& text) override;
  void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TDrawingRichString& text) override;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                         const TDrawingColor& value) override;

protected:
  // Every operation that a later part of the library completes raises the internal error here.
  void OnAbstractCall(std::u16string_view operation) const override;

private:
  // Whether the stored value of the cell (1-based) passes the rule; the invalid cells of a rule.
  bool CheckOneDataValidation(const TDataValidation& dv, int32_t sheet, int32_t row, int32_t col);
  void CheckRule(const TDataValidation& dv, int32_t sheet, std::vector<TCellAddress>& invalid);
  void CheckFileOpen() const;
  // GetCellValueIndexed for a request its direct path does not answer: each argument checked in
  // turn, raising its message, and a row stored anywhere looked up.
  TCellValue CheckedCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf);
  // The loaded workbook's globals; raises "no open file" when none is loaded.
  TWorkbookGlobals& Globals() const;
  // The sheet (1-based) after the open-file check.
  TSheet& Sheet(int32_t sheet) const;
  // The objects of the active sheet's drawing (null without a drawing), and the same after the
  // index check of an object or a picture.
  ISheetObjects* ActiveObjects() const;
  ISheetObjects& CheckedObjects(int32_t objectIndex, std::u16string_view objectPath) const;
  ISheetObjects& CheckedImages(int32_t imageIndex) const;
  std::u16string ObjectFormulaText(int32_t objectIndex, std::u16string_view objectPath, TObjectFormulaKind kind);
  // The value of the control's linked cell; false when it links no cell of this workbook.
  bool LinkedCellValue(int32_t objectIndex, std::u16string_view objectPath, TCellValue& value);
  // Writes the value to the control's linked cell, when it has one in this workbook.
  void WriteLinkedCell(int32_t objectIndex, std::u16string_view objectPath, const TCellValue& value);
  // A list, combo, spinner or scroll-bar value read from the linked cell, else the stored one.
  int32_t LinkedOrStored(int32_t objectIndex, std::u16string_view objectPath, int32_t stored);
  // Adds a control to the active sheet (anchor 1-based, checked) and gives its 1-based index.
  int32_t AddControl(TFormControlKind kind, const TClientAnchor* anchor, const TRichString& text,
                     std::u16string_view name, int32_t option);
  int32_t AddListControl(TFormControlKind kind, const TClientAnchor* anchor, std::u16string_view name,
                         const TCellAddress* linkedCell, const TXls3DRange* inputRange, int32_t selectedItem);
  int32_t AddSpinControl(TFormControlKind kind, const TClientAnchor* anchor, const TSpinProperties* spinProperties,
                         const TCellAddress* linkedCell, std::u16string_view name);
  // Refuses a linked cell or range naming a sheet the workbook lacks, before anything changes.
  void CheckSheetOf(const TCellAddress* cell, const TXls3DRange* range);
  std::unique_ptr<TParsedTokenList> ParseMacro(std::u16string_view macro);
  // After a load, each sheet's radio groups check the button their linked cells name.
  void FixRadioButtonsAfterLoad();
  // The notes of an old-format file become comments of their sheets.
  void AddOldFormatNotes(const std::vector<TBiff5NoteRecord>& notes);
  // The file being opened by name: a BIFF2-4 sheet is named after it.
  std::u16string FOpeningFileName;
  [[noreturn]] static void RaiseNoRenderEngine();
  static void CheckRowAndCol(int32_t row, int32_t col);
  // The cell store a value is set in after the checks of every SetCellValue (open file, sheet,
  // row and column), with the workbook marked for recalculation when recalc is set.
  TCellList& CellsToSet(int32_t sheet, int32_t row, int32_t col, bool recalc);
  // The checks of CellsToSet one by one, for a cell one of them refuses (or an open file whose
  // active sheet is 0): raises the message of the first that fails.
  void CheckCellToSet(int32_t sheet, int32_t row, int32_t col);
  static void CheckSearchRange(const TXlsCellRange& range);
  // Runs change, which alters row heights or column widths of the sheets firstSheet to lastSheet
  // (1-based): their objects that do not resize keep their size, those that do not move their
  // place (XlsFileRowsCols.cpp).
  void KeepObjectSizes(int32_t firstSheet, int32_t lastSheet, const std::function<void()>& change);
  TXFGlobals XFGlobals() const;
  const TSarvexFormatSettings& Culture() const;
  // The property set of the document summary or the summary information of OtherStreams, parsed
  // once; null when OtherStreams has none.
  TOle2Properties* LoadOleProps(bool documentSummary);
  void ReleaseOleProps();
  void EnsureCoreProps();
  void EnsureExtendedProps();
  // At an XLS open: the custom properties of the document summary become the workbook's.
  void ReadOleCustomProperties();
  // Reads an XLS file; false when tryOnly and the stream is no compound file with a workbook.
  // encoding: the code page of the 8-bit texts of BIFF2-5 files (null: the file's own).
  bool OpenXls(TStream& stream, bool tryOnly, bool newFile, const TEncoding* encoding = nullptr);
  bool OpenXlsx(TStream& stream, bool tryOnly);
  // A Pocket Excel workbook: a new file that takes what the file holds (XlsFilePxl.cpp). False,
  // with the stream where it was, when the stream does not start like one.
  bool OpenPxl(TStream& stream);
  // Reads the Pocket Excel bytes into a new file (this object's workbook afterwards).
  void ReadPxl(const std::vector<uint8_t>& bytes);
  // The workbook as Pocket Excel version 2.
  void SavePxl(TStream& stream);
  // The package through the XLSX writer (encrypted when an open password is set); false when no
  // XLSX writer is linked in.
  bool SaveAsXlsx(TStream& stream, bool macros, bool isTemplate);
  // Trace entries for what a Pocket Excel save leaves out: sheets that are no worksheets, and
  // cells past the format's 16384 rows and 256 columns.
  void ReportLeftOutOfPxl();
  // A copy in the native clipboard form refuses passwords an XLSX source gave as hashes, and the
  // parts it keeps as read (XlsFileKeptParts.cpp); an XLS save leaves them out and reports each.
  void RefuseHashedPasswords() const;
  // Filter criteria and protected-range settings of an XLSX source that a BIFF8 stream cannot hold.
  void RefuseFiltersAndRangesNotInXls() const;
  void RefuseUnwrittenProperties();
  // Refuses an XLS save while a background picture cannot become a bitmap (XlsFileBackground.cpp).
  void RefuseUnwritableBackgrounds() const;
  void RefuseKeptPartsInXls() const;
  // Slicer, timeline and web-extension frames of XLSX drawings (XlsFileDrawingExtensions.cpp in
  // the drawing library): an XLS save writes the shape each stands in with and leaves out the
  // XLSX data, one trace report each.
  void ReportDrawingExtensionsLeftOutOfXls() const;
  // An XLS save writes the outline of shapes with a DrawingML custom geometry in the form of the
  // XLS option table; an outline with no such form is left out, one trace report each.
  void WriteFreeformsForXls();
  // With leaveOut, an XLS save leaves out the cells, notes and objects past the XLS grid, one
  // trace report each (cells once per sheet); without, the marks on objects are cleared after it.
  void LeaveOutObjectsOutsideXls(bool leaveOut);
  // Reads delimited text into a new one-sheet workbook.
  void OpenText(TStream& stream, char16_t delimiter, int32_t firstRow, int32_t firstCol,
                std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
                const TEncoding* encoding, bool detectBOM);
  void DoSave(TStream& stream, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding);
  void ModifyFileDates(std::vector<uint8_t>& streams, bool setCreation, bool setModified) const;
  // Copies one copy of the 0-based range of a sheet (1-based) of source to (destRow, destCol) of
  // the active sheet, cell by cell, with the row and column settings the mode carries.
  // The range is read from snapshot when given (the source as it was before copies overwrote it).
  void CopyObjects(const TXlsCellRange& range, int32_t destRow, int32_t destCol, TVevInsertMode insertMode,
                   int32_t copyMode, TXlsFile& source, int32_t sourceSheet, TRangeSnapshot* snapshot = nullptr);
  // Makes the empty sheet at insertBefore (1-based) a copy of sheet copyFrom (1-based) of source,
  // the copy's settings first and then its whole content.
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
  double FWidthCorrection = 1.0;
  double FHeightCorrection = 1.0;
  double FLinespacing = 1.0;
  double FCellMarginFactor = 1.0;
  double FHeadingColWidth = 0;
  double FHeadingRowHeight = 0;
  int32_t FScreenScaling = 100;
  // The calculation states pushed by the engine (not owned), and the list a verifying
  // recalculation fills (not owned; null otherwise).
  std::vector<TCalcStateAndStack> FCalcStates;
  // The calculation engine's caches: the lookup cache lives for one recalculation pass, the
  // aggregate cache with the file (a clone makes its own).
  std::unique_ptr<TLookupCache> FLookupCache;
  std::unique_ptr<TAggregateCache> FAggregateCache = std::make_unique<TAggregateCache>();
  TUnsupportedFormulaList* FUnsupportedFormulas = nullptr;
  TVevFont FCachedFont0;
  std::unique_ptr<TCustomFormulaList> FUserFunctions;

public:
  // ---- Clipboard of the active sheet (XlsFileClipboard.cpp; 1-based rows and columns)
  // Nothing when dataStream is null. Text: the range as tab-separated UTF-16 text without a
  // byte-order mark; native: an XLS file of the globals and the range of the active sheet; a
  // rendering raises the render-engine message.
  void CopyToClipboardFormat(const TXlsCellRange& range, SarvexClipboardFormat format, TStream* dataStream) override;
  // Tab-separated text read into a new workbook, its cells inserted at (row, col).
  void PasteFromTextClipboardFormat(int32_t row, int32_t col, TVevInsertMode insertMode,
                                    std::u16string_view data) override;
  // The used range of the first sheet of the workbook in the stream inserted at (row, col); with
  // valuesOnly its formulas arrive as their values.
  void PasteFromXlsClipboardFormat(int32_t row, int32_t col, TStream& dataStream, TVevInsertMode insertMode,
                                   bool valuesOnly) override;

  // ---- Page header and footer, margins and printer settings of the active sheet (XlsFilePrintSetup.cpp)
  THeaderAndFooter GetPageHeaderAndFooter() override;
  void SetPageHeaderAndFooter(const THeaderAndFooter& value) override;
  // A text without a leading section code is all centre section.
  void FillPageHeaderOrFooter(std::u16string_view text, std::u16string& left, std::u16string& center,
                              std::u16string& right) override;
  // The text as HTML 5 for a UTF-8 page, without picture.
  std::u16string GetPageHeaderOrFooterAsHtml(std::u16string_view text, int32_t pageNumber, int32_t pageCount) override;
  // Empty for an empty text; the date and time codes show LocalNow in the workbook's culture.
  std::u16string GetPageHeaderOrFooterAsHtml(std::u16string_view text, std::u16string_view imageTag,
                                             int32_t currentPage, int32_t pageCount, THtmlVersion version,
                                             const TEncoding* encoding, const THtmlFontEvent& fontEvent);
  TXlsMargins GetPrintMargins() override;
  void SetPrintMargins(const TXlsMargins& value) override;
  TPrinterDriverSettings GetPrinterDriverSettings() override;
  void SetPrinterDriverSettings(const TPrinterDriverSettings& value) override;

private:
  // Fits the auto-filter of the pasted workbook's first sheet to the range pasted from it.
  static void CheckAutofilters(TXlsFile& pasted, const TXlsCellRange& range);
};

} // namespace sarvex
