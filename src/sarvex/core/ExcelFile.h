#pragma once
// The abstract workbook API through which callers create, fill, read and save workbooks. The
// value types of the library ask a workbook for a few answers (palette, theme colours, fonts,
// sheet names, date system, protection state) through the operations declared here.
//
// TExcelFile keeps its own settings, dispatches the virtual-mode events, clones its settings and
// offers the shared range checks and the convenience overloads. Every other operation belongs to
// the implementation: those the value types need are pure; the rest raise EAbstractCall until
// the implementation overrides them, so it can grow family by family. An implementation that
// overrides one form of an overloaded name brings the others back with a using-declaration.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/CoreFunctionCache.h"
#include "sarvex/core/CoreThemeFont.h"
#include "sarvex/core/CustomTableStyle.h"
#include "sarvex/core/CustomXmlPart.h"
#include "sarvex/core/DataValidationInfo.h"
#include "sarvex/core/DocumentProperties.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/HeaderFooterPictures.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/HeaderAndFooter.h"
#include "sarvex/core/MergedCellPosition.h"
#include "sarvex/core/PaperDimensions.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/SheetView.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/UnsupportedFormula.h"
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/VirtualCellReadEventArgs.h"
#include "sarvex/core/XlsCellRange.h"

namespace morvaine::runtime {
class TTextReader;
class TTextWriter;
} // namespace morvaine::runtime

namespace sarvex {

class TWorkspace;
class TUserDefinedFunction;
class TUserDefinedFunctionContainer;
class TUdfEventArgs;
class TCalcState;
class INameRecordList;

// Types of the higher folders that operations take or give; their own folders complete them.
// Values of those types come back through std::unique_ptr (null stands for "none"),
// reference-counted objects through std::shared_ptr.
struct TXlsNamedRange;
struct THyperLink;
class TNameRecordList;
class TParsedTokenList;
class ITokenList;
class TWorkbookInfo;
class TOpenXmlReader;
class TBaseXlsxRecordLoader;
class TTheme;
class TThemeFont;
class TConditionalFormat;
class TConditionalFormatDrawingInfo;
class TImageProperties;
class THeaderOrFooterImageProperties;
class TObjectProperties;
class TShapeProperties;
class TClientAnchor;
struct TSpinProperties;
class TCommentProperties;
class TDrawingRichString;
class TTableDefinition;
class IExcelChart;
class TCellComparer;

// Value types that the sheet model and the text reader complete.
enum class TSheetType : int32_t;
enum class TXlsSheetVisible : int32_t;
enum class TRecalcMode : int32_t;
enum class TRecalcVersion : int32_t;
// When a saved workbook asks to be recalculated on opening: by whether it needs it, always, never.
enum class TFullRecalcOnLoadMode : int32_t { Default = 0, Always = 1, Never = 2 };
enum class ColumnImportType : int32_t;
enum class TUserDefinedFunctionLocation : int32_t;
enum class TXlsImgType : int32_t;
enum class SarvexClipboardFormat : int32_t;
enum class THeaderAndFooterKind : int32_t;
enum class THeaderAndFooterPos : int32_t;
// A standard document property: an id of the summary information below 65535, or 65535 + an id
// of the document summary information.
using TPropertyId = int32_t;
enum class TSortOrder : int32_t;
enum class TSortFormulaMode : int32_t;
enum class TCheckboxState : int32_t;

enum class TFileFormats : int32_t { Automatic = 0, Xls = 1, Text = 2, Pxl = 3, Xlsx = 4, Xlsm = 5 };

// The version of the built-in empty workbook that NewFile starts from.
enum class TExcelFileFormat : int32_t { v2003 = 0, v2007 = 1, v2010 = 2, v2013 = 3, v2016 = 4 };

// Recoverable problems that raise instead of being traced while their bit is set.
using TExcelFileErrorActions = uint8_t;
namespace ErrorAction {
inline constexpr TExcelFileErrorActions ErrorOnTooManyPageBreaks = 1 << 0;
inline constexpr TExcelFileErrorActions ErrorOnFormulaStringTooLong = 1 << 1;
inline constexpr TExcelFileErrorActions ErrorOnInvalidName = 1 << 3;
inline constexpr TExcelFileErrorActions ErrorOnMissingPart = 1 << 4;
inline constexpr TExcelFileErrorActions ErrorOnXlsxChartFormula = 1 << 5;
inline constexpr TExcelFileErrorActions ErrorOnXlsxHyperlink = 1 << 6;
} // namespace ErrorAction

// A call of an operation that the implementation does not provide.
class EAbstractCall : public ESarvexException {
public:
  using ESarvexException::ESarvexException;
};

using TVirtualCellReadEvent = std::function<void(TSarvexObject* sender, TVirtualCellReadEventArgs& e)>;
using TVirtualCellStartReadingEvent =
    std::function<void(TSarvexObject* sender, TVirtualCellStartReadingEventArgs& e)>;
using TVirtualCellEndReadingEvent = std::function<void(TSarvexObject* sender, TVirtualCellEndReadingEventArgs& e)>;

class TCoreExcelFile : public TSarvexObject {};

// Rows, columns and sheets are 1-based; a format index (XF) of -1 means the cell's own format or
// none given.
class TExcelFile : public TCoreExcelFile {
public:
  using TStream = morvaine::runtime::TStream;
  using TTextReader = morvaine::runtime::TTextReader;
  using TTextWriter = morvaine::runtime::TTextWriter;
  // Called by LoopHyperLinks for each hyperlink with its 1-based range.
  using TLoopHyperLinksAction = std::function<void(const TXlsCellRange& range, const THyperLink& hyperLink)>;
  // Subtotal's callbacks: the caption of a group from its value, and a format from the format
  // above and the group's (or the cell's) value.
  using TSubtotalCaptionFunction = std::function<std::u16string(const TCellValue& groupValue)>;
  using TSubtotalFormatFunction = std::function<TVevFormat(const TVevFormat& format, const TCellValue& value)>;
  static constexpr int32_t ColorPaletteCount = 56;
  static constexpr int32_t DefaultFormatId = 0;
  // A workbook never holds more sheets.
  static constexpr int32_t MaxSheetCount = 65531;
  static constexpr char16_t DefaultDelimiter = u'\t';

  TExcelFile();
  ~TExcelFile() override;
  TExcelFile(const TExcelFile&) = delete;
  TExcelFile& operator=(const TExcelFile&) = delete;

  // ---- Own state --------------------------------------------------------------------------
  // When false, saving to a file name fails if the file exists.
  bool AllowOverwrite = false;
  TProtection& Protection() const { return *FProtection; }
  TDocumentProperties& DocumentProperties() const { return *FDocumentProperties; }
  TExcelFileErrorActions ErrorActions = ErrorAction::ErrorOnMissingPart;
  // Disables every error action while set.
  bool IgnoreErrorActions = false;
  // Passed on to the sheet-copy and range-copy operations.
  bool CopyOption = false;
  // Used when a file name's extension names no format.
  TFileFormats DefaultFileFormat = TFileFormats::Automatic;
  // Handed to the writers with each save.
  int32_t SaveOptions = 0;
  // While set, reading hands each cell to OnVirtualCellRead instead of storing it.
  bool VirtualCellMode = false;
  TVirtualCellReadEvent VirtualCellRead;
  TVirtualCellStartReadingEvent VirtualCellStartReading;
  TVirtualCellEndReadingEvent VirtualCellEndReading;
  bool IsLightClone() const { return FLightClone; }
  TWorkspace* Workspace() const { return FWorkspace; }
  void SetWorkspace(TWorkspace* workspace) { FWorkspace = workspace; }
  TReferenceStyle FormulaReferenceStyle = TReferenceStyle::A1;
  bool IgnoreFormulaText = false;
  TReferenceStyle Get_FormulaReferenceStyle() const { return FormulaReferenceStyle; }
  bool Get_IgnoreFormulaText() const { return IgnoreFormulaText; }

  // True when the reader or writer is to raise for the problem of that bit.
  bool ErrorActionActive(TExcelFileErrorActions bit) const { return !IgnoreErrorActions && (ErrorActions & bit) != 0; }
  bool Get_ThrowExceptionOnTooManyPageBreaks() const {
    return ErrorActionActive(ErrorAction::ErrorOnTooManyPageBreaks);
  }

  int32_t Get_ColorPaletteCount() const { return ColorPaletteCount; }
  int32_t Get_DefaultFormatId() const { return DefaultFormatId; }
  static double Get_DpiForImages();
  TVevFormat Get_GetDefaultFormat() { return GetFormat(DefaultFormatId); }

  // ---- Dispatchers and clone --------------------------------------------------------------
  virtual void OnVirtualCellRead(TSarvexObject* sender, TVirtualCellReadEventArgs& e);
  virtual void OnVirtualCellStartReading(TSarvexObject* sender, TVirtualCellStartReadingEventArgs& e);
  virtual void OnVirtualCellEndReading(TSarvexObject* sender, TVirtualCellEndReadingEventArgs& e);
  // A new object of the implementation's class with these settings copied; the protection
  // settings and document properties are shared with this object.
  virtual std::unique_ptr<TExcelFile> MemberwiseClone();
  std::unique_ptr<TExcelFile> LightClone();

  // ---- Shared range checks ----------------------------------------------------------------
  // Raises "no elements" when min > max, else the range message when value is outside.
  static void CheckRange(int32_t value, int32_t min, int32_t max, TVevParam param);
  // An object path starting with "\", "@" or "|" addresses a nested object: no check.
  static void CheckRangeObjPath(std::u16string_view objectPath, int32_t value, int32_t min, int32_t max,
                                TVevParam param);
  static const TEncoding& EncodingNotNull(const TEncoding* encoding) {
    return encoding ? *encoding : TEncoding::UTF8();
  }

  // ---- Convenience overloads --------------------------------------------------------------
  void NewFile() { NewFile(3); }
  void NewFile(int32_t sheetCount) { NewFile(sheetCount, TExcelFileFormat::v2003); }

  void Open(const std::u16string& fileName) {
    Open(fileName, TFileFormats::Automatic, DefaultDelimiter, 1, 1, {});
  }
  void Open(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow,
            int32_t firstCol, std::span<const ColumnImportType> columnFormats) {
    Open(fileName, fileFormat, delimiter, firstRow, firstCol, columnFormats, nullptr, true);
  }
  void Open(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow,
            int32_t firstCol, std::span<const ColumnImportType> columnFormats, const TEncoding* encoding,
            bool detectBOM) {
    Open(fileName, fileFormat, delimiter, firstRow, firstCol, columnFormats, {}, encoding, detectBOM);
  }
  void Open(TStream& stream) { Open(stream, TFileFormats::Automatic, DefaultDelimiter, 1, 1, {}); }
  void Open(TStream& stream, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow, int32_t firstCol,
            std::span<const ColumnImportType> columnFormats) {
    Open(stream, fileFormat, delimiter, firstRow, firstCol, columnFormats, nullptr, true);
  }
  void Open(TStream& stream, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow, int32_t firstCol,
            std::span<const ColumnImportType> columnFormats, const TEncoding* encoding, bool detectBOM) {
    Open(stream, fileFormat, delimiter, firstRow, firstCol, columnFormats, {}, encoding, detectBOM);
  }

  void Save(const std::u16string& fileName) { Save(fileName, TFileFormats::Automatic, DefaultDelimiter); }
  void Save(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter) {
    Save(fileName, fileFormat, delimiter, &TEncoding::UTF8());
  }
  void Save(TStream& stream, TFileFormats fileFormat) { Save(stream, fileFormat, DefaultDelimiter); }
  void Save(TStream& stream, TFileFormats fileFormat, char16_t delimiter) {
    Save(stream, fileFormat, delimiter, &TEncoding::UTF8());
  }

  void SetCellFromString(int32_t row, int32_t col, const char16_t* text) {
    SetCellFromString(row, col, TRichString(text), -1, {});
  }
  void SetCellFromString(int32_t row, int32_t col, const std::u16string& text) {
    SetCellFromString(row, col, TRichString(text), -1, {});
  }
  void SetCellFromString(int32_t row, int32_t col, const TRichString& text) {
    SetCellFromString(row, col, text, -1, {});
  }
  void SetCellFromString(int32_t row, int32_t col, const std::u16string& text,
                         std::span<const std::u16string> dateFormats) {
    SetCellFromString(row, col, TRichString(text), -1, dateFormats);
  }

  int32_t GetSheetIndex(std::u16string_view sheetName) { return GetSheetIndex(sheetName, true); }
  void InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t sheetCount) {
    InsertAndCopySheets(copyFrom, insertBefore, sheetCount, nullptr);
  }
  TCellValue GetCellValue(int32_t row, int32_t col) {
    int32_t xf = -1;
    return GetCellValue(row, col, xf);
  }
  TCellValue GetCellValueIndexed(int32_t row, int32_t index, int32_t& xf) {
    return GetCellValueIndexed(Get_ActiveSheet(), row, index, xf);
  }
  TRichString GetStringFromCell(int32_t row, int32_t col) {
    int32_t xf = -1;
    TUIColor color = TUIColor::Empty();
    return GetStringFromCell(row, col, xf, color);
  }
  TRichString GetStringFromCell(int32_t row, int32_t col, int32_t& xf, TUIColor& color) {
    return GetStringFromCell(Get_ActiveSheet(), row, col, xf, color);
  }
  // The first non-negative of the cell's, the row's and the column's format, else the default.
  int32_t GetCellVisibleFormat(int32_t row, int32_t col) { return GetCellVisibleFormat(Get_ActiveSheet(), row, col); }
  int32_t GetCellVisibleFormat(int32_t sheet, int32_t row, int32_t col);
  TVevFormat GetCellVisibleFormatDef(int32_t row, int32_t col) { return GetFormat(GetCellVisibleFormat(row, col)); }
  TVevFormat GetCellVisibleFormatDef(int32_t sheet, int32_t row, int32_t col) {
    return GetFormat(GetCellVisibleFormat(sheet, row, col));
  }
  TVevFormat GetStyle(std::u16string_view name) { return GetStyle(name, false); }
  void SetRowFormat(int32_t row, const TVevFormat& format) { SetRowFormat(row, format, true); }
  // 0 for a hidden row when hiddenIsZero.
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) {
    if (hiddenIsZero && GetRowHidden(row)) return 0;
    return GetRowHeight(row);
  }
  void DeleteRange(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange& cellRange, TVevInsertMode shiftMode) {
    DeleteRange(firstSheet, lastSheet, cellRange, shiftMode, true);
  }
  void SetRowOutlineLevel(int32_t row, int32_t level) { SetRowOutlineLevel(row, row, level); }
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t destCount,
                          TVevInsertMode insertMode) {
    InsertAndCopyRange(sourceRange, destRow, destCol, destCount, insertMode, 0);
  }
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t destCount,
                          TVevInsertMode insertMode, int32_t copyMode) {
    InsertAndCopyRange(sourceRange, destRow, destCol, destCount, insertMode, copyMode, nullptr, 0, false);
  }
  // The picture's bytes; the index counts pictures only.
  std::vector<uint8_t> GetImage(int32_t imageIndex, std::u16string_view objectPath, TXlsImgType& imageType);
  // A template only so that it compiles where the properties' type is complete.
  template <class TProperties = TObjectProperties>
  std::unique_ptr<TProperties> GetObjectProperties(int32_t objectIndex, bool getShapeOptions) {
    return GetObjectProperties(objectIndex, u"", getShapeOptions);
  }
  void DeleteObject(int32_t objectIndex) { DeleteObject(objectIndex, u""); }
  // The text gets one run from its first character: Tahoma, 9 points, colour from ARGB 0.
  void SetComment(int32_t row, int32_t col, std::u16string_view text, std::u16string_view author,
                  const TCommentProperties* properties);
  // A text literal would otherwise pick the boolean form.
  void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex, const char16_t* value) {
    SetObjectProperty(objectIndex, objectPath, optionIndex, std::u16string_view(value ? value : u""));
  }
  void Recalc() { Recalc(true); }
  bool IsDefinedFunction(std::u16string_view name) {
    TUserDefinedFunctionContainer* info = nullptr;
    return IsDefinedFunction(name, info);
  }

  // ---- Operations the value types call ------------------------------------------------------
  virtual int32_t Get_SheetCount() = 0;
  virtual bool Get_HideZeroValues() = 0;
  virtual bool Get_RecommendReadOnly() = 0;
  virtual bool Get_HasWorkbookPassword() = 0;
  virtual bool Get_HasSharedWorkbookPassword() = 0;
  virtual bool Get_OptionsDates1904() = 0;
  virtual std::u16string GetSheetName(int32_t sheet) = 0;
  // When no sheet has the name: raises "Sheet does not exist" if raiseWhenMissing, else -1.
  virtual int32_t GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) = 0;
  virtual TVevFont GetFont(int32_t fontIndex) = 0;
  // The index of an equal font, appended when the table has none.
  virtual int32_t AddFont(const TVevFont& font) = 0;
  // The font of the Normal style.
  virtual TVevFont GetDefaultFont() = 0;
  virtual TUIColor GetColorPalette(int32_t index) = 0;
  virtual int32_t NearestColorIndex(TUIColor color) = 0;
  // Changes whenever the palette changes; 0 while the workbook has no palette of its own.
  virtual int32_t GetColorPaletteVersion() = 0;
  // A copy of the theme's definition of a slot; a slot outside the scheme raises.
  virtual TDrawingColor GetColorTheme(TThemeColor theme) = 0;
  // The theme's major or minor font (owned by the workbook); null for any other scheme.
  virtual TCoreThemeFont* GetThemeFont(TFontScheme scheme) = 0;

#define SARVEX_ABSTRACT(name) { AbstractCall(u## #name); }
  // ---- File and format
  virtual TExcelFileFormat Get_ExcelFileFormat() SARVEX_ABSTRACT(Get_ExcelFileFormat)
  virtual bool Get_XlsxExtraCompatibility() SARVEX_ABSTRACT(Get_XlsxExtraCompatibility)
  virtual void Set_XlsxExtraCompatibility(bool) SARVEX_ABSTRACT(Set_XlsxExtraCompatibility)
  virtual bool Get_StrictOpenXml() SARVEX_ABSTRACT(Get_StrictOpenXml)
  virtual void Set_StrictOpenXml(bool) SARVEX_ABSTRACT(Set_StrictOpenXml)
  virtual std::u16string Get_ActiveFileName() SARVEX_ABSTRACT(Get_ActiveFileName)
  virtual void Set_ActiveFileName(std::u16string_view) SARVEX_ABSTRACT(Set_ActiveFileName)
  virtual bool Get_IsXltTemplate() SARVEX_ABSTRACT(Get_IsXltTemplate)
  virtual void Set_IsXltTemplate(bool) SARVEX_ABSTRACT(Set_IsXltTemplate)

  // ---- Sheets and sheet view
  virtual int32_t Get_ActiveSheet() SARVEX_ABSTRACT(Get_ActiveSheet)
  virtual void Set_ActiveSheet(int32_t) SARVEX_ABSTRACT(Set_ActiveSheet)
  virtual std::u16string Get_ActiveSheetByName() SARVEX_ABSTRACT(Get_ActiveSheetByName)
  virtual void Set_ActiveSheetByName(std::u16string_view) SARVEX_ABSTRACT(Set_ActiveSheetByName)
  virtual int32_t Get_SheetCountVisible() SARVEX_ABSTRACT(Get_SheetCountVisible)
  virtual std::u16string Get_SheetName() SARVEX_ABSTRACT(Get_SheetName)
  virtual void Set_SheetName(std::u16string_view) SARVEX_ABSTRACT(Set_SheetName)
  virtual std::u16string Get_SheetCodeName() SARVEX_ABSTRACT(Get_SheetCodeName)
  virtual void Set_SheetCodeName(std::u16string_view) SARVEX_ABSTRACT(Set_SheetCodeName)
  // The identifier the model keeps for the active sheet.
  virtual TGuid Get_SheetID() SARVEX_ABSTRACT(Get_SheetID)
  virtual TXlsSheetVisible Get_SheetVisible() SARVEX_ABSTRACT(Get_SheetVisible)
  virtual void Set_SheetVisible(TXlsSheetVisible) SARVEX_ABSTRACT(Set_SheetVisible)
  virtual int32_t Get_SheetZoom() SARVEX_ABSTRACT(Get_SheetZoom)
  virtual void Set_SheetZoom(int32_t) SARVEX_ABSTRACT(Set_SheetZoom)
  virtual int32_t Get_FirstSheetVisible() SARVEX_ABSTRACT(Get_FirstSheetVisible)
  virtual void Set_FirstSheetVisible(int32_t) SARVEX_ABSTRACT(Set_FirstSheetVisible)
  virtual TExcelColor Get_SheetTabColor() SARVEX_ABSTRACT(Get_SheetTabColor)
  virtual void Set_SheetTabColor(const TExcelColor&) SARVEX_ABSTRACT(Set_SheetTabColor)
  virtual TSheetView Get_SheetView() SARVEX_ABSTRACT(Get_SheetView)
  virtual void Set_SheetView(const TSheetView&) SARVEX_ABSTRACT(Set_SheetView)
  virtual bool Get_SheetIsRightToLeft() SARVEX_ABSTRACT(Get_SheetIsRightToLeft)
  virtual void Set_SheetIsRightToLeft(bool) SARVEX_ABSTRACT(Set_SheetIsRightToLeft)
  virtual bool Get_ShowGridLines() SARVEX_ABSTRACT(Get_ShowGridLines)
  virtual void Set_ShowGridLines(bool) SARVEX_ABSTRACT(Set_ShowGridLines)
  virtual bool Get_ShowGridHeadings() SARVEX_ABSTRACT(Get_ShowGridHeadings)
  virtual void Set_ShowGridHeadings(bool) SARVEX_ABSTRACT(Set_ShowGridHeadings)
  virtual bool Get_ShowFormulaText() SARVEX_ABSTRACT(Get_ShowFormulaText)
  virtual void Set_ShowFormulaText(bool) SARVEX_ABSTRACT(Set_ShowFormulaText)
  virtual TExcelColor Get_GridLinesColor() SARVEX_ABSTRACT(Get_GridLinesColor)
  virtual void Set_GridLinesColor(const TExcelColor&) SARVEX_ABSTRACT(Set_GridLinesColor)
  virtual void Set_HideZeroValues(bool) SARVEX_ABSTRACT(Set_HideZeroValues)
  virtual TSheetType Get_SheetType() SARVEX_ABSTRACT(Get_SheetType)
  virtual int32_t Get_SheetOptions() SARVEX_ABSTRACT(Get_SheetOptions)
  virtual void Set_SheetOptions(int32_t) SARVEX_ABSTRACT(Set_SheetOptions)
  virtual int32_t Get_SheetWindowOptions() SARVEX_ABSTRACT(Get_SheetWindowOptions)
  virtual void Set_SheetWindowOptions(int32_t) SARVEX_ABSTRACT(Set_SheetWindowOptions)
  virtual int32_t Get_HPageBreakCount() SARVEX_ABSTRACT(Get_HPageBreakCount)
  virtual int32_t Get_VPageBreakCount() SARVEX_ABSTRACT(Get_VPageBreakCount)

  // ---- Entering cell text
  virtual bool Get_AllowEnteringEmptyStrings() SARVEX_ABSTRACT(Get_AllowEnteringEmptyStrings)
  virtual void Set_AllowEnteringEmptyStrings(bool) SARVEX_ABSTRACT(Set_AllowEnteringEmptyStrings)
  virtual bool Get_AllowEnteringUnknownFunctionsAndNames() SARVEX_ABSTRACT(Get_AllowEnteringUnknownFunctionsAndNames)
  virtual void Set_AllowEnteringUnknownFunctionsAndNames(bool) SARVEX_ABSTRACT(Set_AllowEnteringUnknownFunctionsAndNames)

  // ---- Counts and sheet defaults
  virtual int32_t Get_FormatCount() SARVEX_ABSTRACT(Get_FormatCount)
  virtual int32_t Get_FontCount() SARVEX_ABSTRACT(Get_FontCount)
  TVevFont Get_GetDefaultFont() { return GetDefaultFont(); }
  virtual TVevFont Get_GetDefaultFontNormalStyle() SARVEX_ABSTRACT(Get_GetDefaultFontNormalStyle)
  virtual int32_t Get_ConditionalFormatCount() SARVEX_ABSTRACT(Get_ConditionalFormatCount)
  virtual int32_t Get_StyleCount() SARVEX_ABSTRACT(Get_StyleCount)
  virtual int32_t Get_CellMergedListCount() SARVEX_ABSTRACT(Get_CellMergedListCount)
  virtual int32_t Get_RowCount() SARVEX_ABSTRACT(Get_RowCount)
  virtual int32_t Get_ColCount() SARVEX_ABSTRACT(Get_ColCount)
  virtual int32_t Get_ColFormatCount() SARVEX_ABSTRACT(Get_ColFormatCount)
  virtual int32_t Get_ColCountOnlyData() SARVEX_ABSTRACT(Get_ColCountOnlyData)
  virtual int32_t Get_DefaultRowHeight() SARVEX_ABSTRACT(Get_DefaultRowHeight)
  virtual void Set_DefaultRowHeight(int32_t) SARVEX_ABSTRACT(Set_DefaultRowHeight)
  virtual bool Get_DefaultRowHeightAutomatic() SARVEX_ABSTRACT(Get_DefaultRowHeightAutomatic)
  virtual void Set_DefaultRowHeightAutomatic(bool) SARVEX_ABSTRACT(Set_DefaultRowHeightAutomatic)
  virtual bool Get_DefaultRowHidden() SARVEX_ABSTRACT(Get_DefaultRowHidden)
  virtual void Set_DefaultRowHidden(bool) SARVEX_ABSTRACT(Set_DefaultRowHidden)
  virtual int32_t Get_DefaultColWidth() SARVEX_ABSTRACT(Get_DefaultColWidth)
  virtual void Set_DefaultColWidth(int32_t) SARVEX_ABSTRACT(Set_DefaultColWidth)
  virtual std::vector<bool> Get_GetUsedPaletteColors() SARVEX_ABSTRACT(Get_GetUsedPaletteColors)
  virtual int32_t Get_NamedRangeCount() SARVEX_ABSTRACT(Get_NamedRangeCount)

  // ---- Page setup and printing
  virtual std::u16string Get_PageHeader() SARVEX_ABSTRACT(Get_PageHeader)
  virtual void Set_PageHeader(std::u16string_view) SARVEX_ABSTRACT(Set_PageHeader)
  virtual std::u16string Get_PageFooter() SARVEX_ABSTRACT(Get_PageFooter)
  virtual void Set_PageFooter(std::u16string_view) SARVEX_ABSTRACT(Set_PageFooter)
  virtual bool Get_PrintGridLines() SARVEX_ABSTRACT(Get_PrintGridLines)
  virtual void Set_PrintGridLines(bool) SARVEX_ABSTRACT(Set_PrintGridLines)
  virtual bool Get_PrintHeadings() SARVEX_ABSTRACT(Get_PrintHeadings)
  virtual void Set_PrintHeadings(bool) SARVEX_ABSTRACT(Set_PrintHeadings)
  virtual bool Get_PrintHCentered() SARVEX_ABSTRACT(Get_PrintHCentered)
  virtual void Set_PrintHCentered(bool) SARVEX_ABSTRACT(Set_PrintHCentered)
  virtual bool Get_PrintVCentered() SARVEX_ABSTRACT(Get_PrintVCentered)
  virtual void Set_PrintVCentered(bool) SARVEX_ABSTRACT(Set_PrintVCentered)
  virtual bool Get_PrintToFit() SARVEX_ABSTRACT(Get_PrintToFit)
  virtual void Set_PrintToFit(bool) SARVEX_ABSTRACT(Set_PrintToFit)
  virtual int32_t Get_PrintCopies() SARVEX_ABSTRACT(Get_PrintCopies)
  virtual void Set_PrintCopies(int32_t) SARVEX_ABSTRACT(Set_PrintCopies)
  virtual int32_t Get_PrintXResolution() SARVEX_ABSTRACT(Get_PrintXResolution)
  virtual void Set_PrintXResolution(int32_t) SARVEX_ABSTRACT(Set_PrintXResolution)
  virtual int32_t Get_PrintYResolution() SARVEX_ABSTRACT(Get_PrintYResolution)
  virtual void Set_PrintYResolution(int32_t) SARVEX_ABSTRACT(Set_PrintYResolution)
  virtual int32_t Get_PrintOptions() SARVEX_ABSTRACT(Get_PrintOptions)
  virtual void Set_PrintOptions(int32_t) SARVEX_ABSTRACT(Set_PrintOptions)
  virtual bool Get_PrintLandscape() SARVEX_ABSTRACT(Get_PrintLandscape)
  virtual void Set_PrintLandscape(bool) SARVEX_ABSTRACT(Set_PrintLandscape)
  virtual int32_t Get_PrintScale() SARVEX_ABSTRACT(Get_PrintScale)
  virtual void Set_PrintScale(int32_t) SARVEX_ABSTRACT(Set_PrintScale)
  virtual int32_t Get_PrintFirstPageNumber() SARVEX_ABSTRACT(Get_PrintFirstPageNumber)
  virtual void Set_PrintFirstPageNumber(int32_t) SARVEX_ABSTRACT(Set_PrintFirstPageNumber)
  virtual int32_t Get_PrintNumberOfHorizontalPages() SARVEX_ABSTRACT(Get_PrintNumberOfHorizontalPages)
  virtual void Set_PrintNumberOfHorizontalPages(int32_t) SARVEX_ABSTRACT(Set_PrintNumberOfHorizontalPages)
  virtual int32_t Get_PrintNumberOfVerticalPages() SARVEX_ABSTRACT(Get_PrintNumberOfVerticalPages)
  virtual void Set_PrintNumberOfVerticalPages(int32_t) SARVEX_ABSTRACT(Set_PrintNumberOfVerticalPages)
  virtual TPaperSize Get_PrintPaperSize() SARVEX_ABSTRACT(Get_PrintPaperSize)
  virtual void Set_PrintPaperSize(TPaperSize) SARVEX_ABSTRACT(Set_PrintPaperSize)
  virtual TPaperDimensions Get_PrintPaperDimensions() SARVEX_ABSTRACT(Get_PrintPaperDimensions)

  // ---- Object counts
  virtual int32_t Get_ImageCount() SARVEX_ABSTRACT(Get_ImageCount)
  virtual int32_t Get_ObjectCount() SARVEX_ABSTRACT(Get_ObjectCount)
  virtual int32_t Get_DataValidationCount() SARVEX_ABSTRACT(Get_DataValidationCount)
  virtual int32_t Get_HyperLinkCount() SARVEX_ABSTRACT(Get_HyperLinkCount)

  // ---- Outline settings
  virtual bool Get_OutlineSummaryRowsBelowDetail() SARVEX_ABSTRACT(Get_OutlineSummaryRowsBelowDetail)
  virtual void Set_OutlineSummaryRowsBelowDetail(bool) SARVEX_ABSTRACT(Set_OutlineSummaryRowsBelowDetail)
  virtual bool Get_OutlineSummaryColsRightToDetail() SARVEX_ABSTRACT(Get_OutlineSummaryColsRightToDetail)
  virtual void Set_OutlineSummaryColsRightToDetail(bool) SARVEX_ABSTRACT(Set_OutlineSummaryColsRightToDetail)
  virtual bool Get_OutlineAutomaticStyles() SARVEX_ABSTRACT(Get_OutlineAutomaticStyles)
  virtual void Set_OutlineAutomaticStyles(bool) SARVEX_ABSTRACT(Set_OutlineAutomaticStyles)

  // ---- Protection
  virtual bool Get_HasModifyPassword() SARVEX_ABSTRACT(Get_HasModifyPassword)
  virtual void Set_RecommendReadOnly(bool) SARVEX_ABSTRACT(Set_RecommendReadOnly)
  virtual TWorkbookProtectionOptions Get_WorkbookProtectionOptions() SARVEX_ABSTRACT(Get_WorkbookProtectionOptions)
  virtual void Set_WorkbookProtectionOptions(const TWorkbookProtectionOptions&) SARVEX_ABSTRACT(Set_WorkbookProtectionOptions)
  virtual TSharedWorkbookProtectionOptions Get_SharedWorkbookProtectionOptions() SARVEX_ABSTRACT(Get_SharedWorkbookProtectionOptions)
  virtual void Set_SharedWorkbookProtectionOptions(const TSharedWorkbookProtectionOptions&) SARVEX_ABSTRACT(Set_SharedWorkbookProtectionOptions)
  virtual bool Get_HasSheetPassword() SARVEX_ABSTRACT(Get_HasSheetPassword)
  virtual TSheetProtectionOptions Get_SheetProtectionOptions() SARVEX_ABSTRACT(Get_SheetProtectionOptions)
  virtual void Set_SheetProtectionOptions(const TSheetProtectionOptions&) SARVEX_ABSTRACT(Set_SheetProtectionOptions)
  virtual std::u16string Get_WriteAccess() SARVEX_ABSTRACT(Get_WriteAccess)
  virtual void Set_WriteAccess(std::u16string_view) SARVEX_ABSTRACT(Set_WriteAccess)

  // ---- File dates and charts
  virtual bool Get_PreserveCreationDate() SARVEX_ABSTRACT(Get_PreserveCreationDate)
  virtual void Set_PreserveCreationDate(bool) SARVEX_ABSTRACT(Set_PreserveCreationDate)
  virtual bool Get_PreserveModifiedDate() SARVEX_ABSTRACT(Get_PreserveModifiedDate)
  virtual void Set_PreserveModifiedDate(bool) SARVEX_ABSTRACT(Set_PreserveModifiedDate)
  virtual int32_t Get_ChartCount() SARVEX_ABSTRACT(Get_ChartCount)

  // ---- Workbook options
  virtual void Set_OptionsDates1904(bool) SARVEX_ABSTRACT(Set_OptionsDates1904)
  virtual bool Get_OptionsR1C1() SARVEX_ABSTRACT(Get_OptionsR1C1)
  virtual void Set_OptionsR1C1(bool) SARVEX_ABSTRACT(Set_OptionsR1C1)
  virtual bool Get_OptionsSaveExternalLinkValues() SARVEX_ABSTRACT(Get_OptionsSaveExternalLinkValues)
  virtual void Set_OptionsSaveExternalLinkValues(bool) SARVEX_ABSTRACT(Set_OptionsSaveExternalLinkValues)
  virtual bool Get_OptionsPrecisionAsDisplayed() SARVEX_ABSTRACT(Get_OptionsPrecisionAsDisplayed)
  virtual void Set_OptionsPrecisionAsDisplayed(bool) SARVEX_ABSTRACT(Set_OptionsPrecisionAsDisplayed)
  virtual int32_t Get_OptionsMultithreadRecalc() SARVEX_ABSTRACT(Get_OptionsMultithreadRecalc)
  virtual void Set_OptionsMultithreadRecalc(int32_t) SARVEX_ABSTRACT(Set_OptionsMultithreadRecalc)
  virtual bool Get_OptionsForceFullRecalc() SARVEX_ABSTRACT(Get_OptionsForceFullRecalc)
  virtual void Set_OptionsForceFullRecalc(bool) SARVEX_ABSTRACT(Set_OptionsForceFullRecalc)
  virtual bool Get_OptionsFullRecalcOnLoad() SARVEX_ABSTRACT(Get_OptionsFullRecalcOnLoad)
  virtual int32_t Get_OptionsFullRecalcOnLoadMode() SARVEX_ABSTRACT(Get_OptionsFullRecalcOnLoadMode)
  virtual void Set_OptionsFullRecalcOnLoadMode(int32_t) SARVEX_ABSTRACT(Set_OptionsFullRecalcOnLoadMode)
  virtual bool Get_OptionsRecalcCircularReferences() SARVEX_ABSTRACT(Get_OptionsRecalcCircularReferences)
  virtual void Set_OptionsRecalcCircularReferences(bool) SARVEX_ABSTRACT(Set_OptionsRecalcCircularReferences)
  virtual int32_t Get_OptionsRecalcMaxIterations() SARVEX_ABSTRACT(Get_OptionsRecalcMaxIterations)
  virtual void Set_OptionsRecalcMaxIterations(int32_t) SARVEX_ABSTRACT(Set_OptionsRecalcMaxIterations)
  virtual double Get_OptionsRecalcMaxChange() SARVEX_ABSTRACT(Get_OptionsRecalcMaxChange)
  virtual void Set_OptionsRecalcMaxChange(double) SARVEX_ABSTRACT(Set_OptionsRecalcMaxChange)
  virtual bool Get_OptionsAutoCompressPictures() SARVEX_ABSTRACT(Get_OptionsAutoCompressPictures)
  virtual void Set_OptionsAutoCompressPictures(bool) SARVEX_ABSTRACT(Set_OptionsAutoCompressPictures)
  virtual bool Get_OptionsCheckCompatibility() SARVEX_ABSTRACT(Get_OptionsCheckCompatibility)
  virtual void Set_OptionsCheckCompatibility(bool) SARVEX_ABSTRACT(Set_OptionsCheckCompatibility)
  virtual bool Get_OptionsBackup() SARVEX_ABSTRACT(Get_OptionsBackup)
  virtual void Set_OptionsBackup(bool) SARVEX_ABSTRACT(Set_OptionsBackup)
  virtual TRecalcMode Get_OptionsRecalcMode() SARVEX_ABSTRACT(Get_OptionsRecalcMode)
  virtual void Set_OptionsRecalcMode(TRecalcMode) SARVEX_ABSTRACT(Set_OptionsRecalcMode)

  // ---- Recalculation state and file information
  virtual TRecalcMode Get_RecalcMode() SARVEX_ABSTRACT(Get_RecalcMode)
  virtual void Set_RecalcMode(TRecalcMode) SARVEX_ABSTRACT(Set_RecalcMode)
  virtual TRecalcVersion Get_RecalcVersion() SARVEX_ABSTRACT(Get_RecalcVersion)
  virtual void Set_RecalcVersion(TRecalcVersion) SARVEX_ABSTRACT(Set_RecalcVersion)
  virtual bool Get_NeedsRecalc() SARVEX_ABSTRACT(Get_NeedsRecalc)
  virtual void Set_NeedsRecalc(bool) SARVEX_ABSTRACT(Set_NeedsRecalc)
  virtual bool Get_Recalculating() SARVEX_ABSTRACT(Get_Recalculating)
  virtual int32_t Get_LinkCount() SARVEX_ABSTRACT(Get_LinkCount)
  virtual TFileFormats Get_FileFormatWhenOpened() SARVEX_ABSTRACT(Get_FileFormatWhenOpened)

  // ---- Rendering calibration
  virtual double Get_WidthCorrection() SARVEX_ABSTRACT(Get_WidthCorrection)
  virtual void Set_WidthCorrection(double) SARVEX_ABSTRACT(Set_WidthCorrection)
  virtual double Get_HeightCorrection() SARVEX_ABSTRACT(Get_HeightCorrection)
  virtual void Set_HeightCorrection(double) SARVEX_ABSTRACT(Set_HeightCorrection)
  virtual double Get_Linespacing() SARVEX_ABSTRACT(Get_Linespacing)
  virtual void Set_Linespacing(double) SARVEX_ABSTRACT(Set_Linespacing)
  virtual double Get_CellMarginFactor() SARVEX_ABSTRACT(Get_CellMarginFactor)
  virtual void Set_CellMarginFactor(double) SARVEX_ABSTRACT(Set_CellMarginFactor)
  virtual double Get_HeadingColWidth() SARVEX_ABSTRACT(Get_HeadingColWidth)
  virtual void Set_HeadingColWidth(double) SARVEX_ABSTRACT(Set_HeadingColWidth)
  virtual double Get_HeadingRowHeight() SARVEX_ABSTRACT(Get_HeadingRowHeight)
  virtual void Set_HeadingRowHeight(double) SARVEX_ABSTRACT(Set_HeadingRowHeight)
  virtual int32_t Get_ScreenScaling() SARVEX_ABSTRACT(Get_ScreenScaling)
  virtual void Set_ScreenScaling(int32_t) SARVEX_ABSTRACT(Set_ScreenScaling)

  // ---- Function cache, tables and custom XML counts
  virtual TCoreFunctionCache* Get_FunctionCache() SARVEX_ABSTRACT(Get_FunctionCache)
  virtual int32_t Get_CustomTableStyleCount() SARVEX_ABSTRACT(Get_CustomTableStyleCount)
  virtual int32_t Get_TableCountInWorkbook() SARVEX_ABSTRACT(Get_TableCountInWorkbook)
  virtual int32_t Get_TableCountInSheet() SARVEX_ABSTRACT(Get_TableCountInSheet)
  virtual int32_t Get_CustomXmlPartCount() SARVEX_ABSTRACT(Get_CustomXmlPartCount)

  // ---- Services for the readers, writers and the calculation engine
  // A loader of XLSX records over the reader (which must outlive it), from the loader factory of
  // the XLSX reader.
  virtual std::unique_ptr<TBaseXlsxRecordLoader> CreateXlsxRecordLoader(TOpenXmlReader& reader) SARVEX_ABSTRACT(CreateXlsxRecordLoader)
  // The 0-based sheets an extern-sheet entry points at; the names only when getNames.
  virtual void GetSheetsFromExternSheet(int32_t externSheet, int32_t& sheet1, int32_t& sheet2, bool& externalFile,
                                        std::u16string& externBookName, bool getNames, std::u16string& sheet1Name,
                                        std::u16string& sheet2Name) SARVEX_ABSTRACT(GetSheetsFromExternSheet)
  // The sheet objects loaded so far (below SheetCount while a file is read).
  virtual int32_t PartialSheetCount() SARVEX_ABSTRACT(PartialSheetCount)
  // The cell's value, its formula recalculated first when needed, under the calculation state
  // given; a null state stands for a fresh one.
  virtual TCellValue GetCellValueAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* calcState) SARVEX_ABSTRACT(GetCellValueAndRecalc)
  // The numeric value after recalculation, with the value's kind and its error code (255 for
  // no error).
  virtual double GetCellValueNumericAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* calcState,
                                              TCellContentKind& kind, int32_t& errorCode) SARVEX_ABSTRACT(GetCellValueNumericAndRecalc)
  // ---- Services for the readers, writers and the calculation engine
  virtual std::u16string GetFormatString(int32_t xf) SARVEX_ABSTRACT(GetFormatString)
  virtual THVevAlignment GetFormatHorizontalAlign(int32_t xf) SARVEX_ABSTRACT(GetFormatHorizontalAlign)
  virtual bool GetFormatWraps(int32_t xf) SARVEX_ABSTRACT(GetFormatWraps)
  virtual void SetColWidthInternal(int32_t col, int32_t width) SARVEX_ABSTRACT(SetColWidthInternal)
  // The parsed formula of a name (owned by the name list); null with notFound for an index outside
  // the list, null with isAddIn and its text for an add-in name.
  virtual TParsedTokenList* GetNamedRangeData(int32_t nameIndex, std::u16string& addInName, bool& notFound,
                                              bool& isAddIn) SARVEX_ABSTRACT(GetNamedRangeData)
  // The same for an external-name reference, resolved first.
  virtual TParsedTokenList* GetNamedRangeData(int32_t externSheet, int32_t externName, std::u16string& addInName,
                                              bool& notFound, bool& isAddIn) SARVEX_ABSTRACT(GetNamedRangeData)
  // An empty formula gives the empty value.
  virtual TFormulaValue EvaluateNamedRange(int32_t nameIndex, TWorkbookInfo& context) SARVEX_ABSTRACT(EvaluateNamedRange)
  // A workbook name with the formula text " " and no range.
  virtual void SetModifyPassword(std::u16string_view password, bool recommendReadOnly, std::u16string_view reservingUser) SARVEX_ABSTRACT(SetModifyPassword)
  virtual void SetWorkbookProtection(std::u16string_view password, const TWorkbookProtectionOptions& options) SARVEX_ABSTRACT(SetWorkbookProtection)
  virtual void SetSharedWorkbookProtection(std::u16string_view password, const TSharedWorkbookProtectionOptions& options) SARVEX_ABSTRACT(SetSharedWorkbookProtection)
  virtual void SetSheetProtection(std::u16string_view password, const TSheetProtectionOptions& options) SARVEX_ABSTRACT(SetSheetProtection)
  virtual int32_t GetProtectedRangeCount() SARVEX_ABSTRACT(GetProtectedRangeCount)
  virtual TProtectedRange GetProtectedRange(int32_t index) SARVEX_ABSTRACT(GetProtectedRange)
  virtual void AddProtectedRange(const TProtectedRange& range) SARVEX_ABSTRACT(AddProtectedRange)
  virtual void DeleteProtectedRange(int32_t index) SARVEX_ABSTRACT(DeleteProtectedRange)
  virtual void ClearProtectedRanges() SARVEX_ABSTRACT(ClearProtectedRanges)
  // The value as read from the OLE property sets only.
  virtual std::u16string GetStandardOLEProperty(TPropertyId propertyId) SARVEX_ABSTRACT(GetStandardOLEProperty)
  virtual std::u16string GetStandardProperty(TPropertyId propertyId) SARVEX_ABSTRACT(GetStandardProperty)
  // The properties that have a value.
  virtual std::vector<TPropertyId> GetUsedStandardProperties(bool onlySettable) SARVEX_ABSTRACT(GetUsedStandardProperties)
  virtual void SetStandardProperty(TPropertyId propertyId, std::u16string_view value) SARVEX_ABSTRACT(SetStandardProperty)
  virtual TDocumentCustomProperty GetCustomProperty(std::u16string_view name) SARVEX_ABSTRACT(GetCustomProperty)
  virtual void SetCustomProperty(const TDocumentCustomProperty& property) SARVEX_ABSTRACT(SetCustomProperty)
  virtual std::vector<TDocumentCustomProperty> GetAllCustomProperties() SARVEX_ABSTRACT(GetAllCustomProperties)
  virtual void RemoveAllProperties() SARVEX_ABSTRACT(RemoveAllProperties)
  // One workbook's recalculation step, run by itself or by its workspace.
  virtual void InternalRecalc(bool forced, TUnsupportedFormulaList* unsupported) SARVEX_ABSTRACT(InternalRecalc)
  // The linked workbook of that file name in this file's workspace, or null.
  virtual TExcelFile* GetSupportingFile(std::u16string_view fileName) = 0;
  virtual void SetRecalculating(bool value) SARVEX_ABSTRACT(SetRecalculating)
  virtual void CleanFlags() SARVEX_ABSTRACT(CleanFlags)
  // The calculation states of nested evaluations; the top one is the current state.
  virtual void PushCalcState(TCalcState* calcState) SARVEX_ABSTRACT(PushCalcState)
  virtual void PopCalcState() SARVEX_ABSTRACT(PopCalcState)
  // The state of the recalculation in progress, or null.
  virtual TCalcState* CurrentCalcState() SARVEX_ABSTRACT(CurrentCalcState)
  virtual TUserDefinedFunctionContainer* GetUserDefinedFunction(std::u16string_view name) SARVEX_ABSTRACT(GetUserDefinedFunction)
  virtual TUserDefinedFunctionContainer* GetUserDefinedFunctionFromDisplayName(std::u16string_view displayName) SARVEX_ABSTRACT(GetUserDefinedFunctionFromDisplayName)
  // The formula parser's names: each is added when missing; the result is its index.
  virtual int32_t EnsureExternName(int32_t externSheet, std::u16string_view name) SARVEX_ABSTRACT(EnsureExternName)
  virtual void AddUnsupported(int32_t errorType, std::u16string_view funcName) SARVEX_ABSTRACT(AddUnsupported)
  virtual bool DoingRecalcVerify() SARVEX_ABSTRACT(DoingRecalcVerify)
  virtual void SetUnsupportedFormulaList(TUnsupportedFormulaList* list) SARVEX_ABSTRACT(SetUnsupportedFormulaList)
  virtual void SetUnsupportedFormulaCellAddress(const TCellAddress& cell) SARVEX_ABSTRACT(SetUnsupportedFormulaCellAddress)
  // The extern-sheet entry of a reference's sheet text (an optional book, a sheet or two joined by
  // ":"), added when missing.
  virtual int32_t GetExternSheet(std::u16string_view sheetText, bool readingXlsx, bool inCondFmtOrDataValidation,
                                 bool inMacroSheet) SARVEX_ABSTRACT(GetExternSheet)
  virtual int32_t AddSheetRef(int32_t sheet) SARVEX_ABSTRACT(AddSheetRef)
  // The entry of a range of this workbook's sheets, and of sheets of another workbook.
  virtual int32_t GetExternSheet(int32_t sheet1, int32_t sheet2) SARVEX_ABSTRACT(GetExternSheet)
  virtual int32_t GetExternSheet(std::u16string_view fileName, std::u16string_view sheet1Name, std::u16string_view sheet2Name) SARVEX_ABSTRACT(GetExternSheet)
  // Writes the picture an OfficeArt blip record (header included) holds, as a file of the type.
  virtual void SaveGraphicToStream(std::span<const uint8_t> blip, TXlsImgType imageType,
                                   TStream& output) SARVEX_ABSTRACT(SaveGraphicToStream)
  virtual std::vector<uint8_t> GetMacroData() SARVEX_ABSTRACT(GetMacroData)
  virtual bool HasMacroXlsm() SARVEX_ABSTRACT(HasMacroXlsm)
  virtual void SetMacrodata(std::span<const uint8_t> data) SARVEX_ABSTRACT(SetMacrodata)
  // Over the cells of the 1-based ranges of the active sheet: appends every number to values
  // (when given) and adds them to sum; with duplicateCells, also the 0-based position of every
  // cell whose value occurs more than once (formula cells by their results, texts ignoring case).
  virtual void GetListOfValues(std::span<const TXlsCellRange> ranges, std::vector<double>* values,
                               std::vector<TCellRowAndCol>* duplicateCells, double& sum) SARVEX_ABSTRACT(GetListOfValues)
  // The smallest and largest number, the count and the sum of the numbers of the ranges; all 0
  // without numbers.
  virtual void GetRangeStatistics(std::span<const TXlsCellRange> ranges, double& min, double& max, int64_t& count,
                                  double& sum) SARVEX_ABSTRACT(GetRangeStatistics)

  // ---- Files
  virtual void NewFile(int32_t sheetCount, TExcelFileFormat fileFormat) SARVEX_ABSTRACT(NewFile)
  virtual void Open(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow,
                    int32_t firstCol, std::span<const ColumnImportType> columnFormats,
                    std::span<const std::u16string> dateFormats, const TEncoding* encoding, bool detectBOM) SARVEX_ABSTRACT(Open)
  virtual void Open(TStream& stream, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow, int32_t firstCol,
                    std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
                    const TEncoding* encoding, bool detectBOM) SARVEX_ABSTRACT(Open)
  // Reads delimited text into the active sheet from firstRow, firstCol on.
  virtual void Import(TTextReader& reader, int32_t firstRow, int32_t firstCol, char16_t delimiter, char16_t textQualifier,
                      std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats) SARVEX_ABSTRACT(Import)
  // Reads fixed-width text, the columns as wide as given.
  virtual void Import(TTextReader& reader, int32_t firstRow, int32_t firstCol, std::span<const int32_t> columnWidths,
                      std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats) SARVEX_ABSTRACT(Import)
  // Writes as the format says, or as the extension says for Automatic (compared lower-cased).
  virtual void Save(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding) SARVEX_ABSTRACT(Save)
  virtual void Save(TStream& stream, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding) SARVEX_ABSTRACT(Save)
  // Writes the range as delimited text.
  virtual void Export(TTextWriter& writer, const TXlsCellRange& range, char16_t delimiter, bool exportHiddenRowsOrColumns) SARVEX_ABSTRACT(Export)
  // Writes the range as fixed-width text; useCellFormats lets the cells' formats decide the alignment.
  virtual void Export(TTextWriter& writer, const TXlsCellRange& range, int32_t charactersForFirstColumn,
                      std::span<const int32_t> columnWidths, bool exportHiddenRowsOrColumns, bool useCellFormats) SARVEX_ABSTRACT(Export)
  virtual void SaveForHashing(TStream& stream) SARVEX_ABSTRACT(SaveForHashing)

  // ---- Sheets
  virtual int32_t GetSheetIndexFromID(const TGuid& sheetId) SARVEX_ABSTRACT(GetSheetIndexFromID)
  virtual TXlsSheetVisible GetSheetVisible(int32_t sheet) SARVEX_ABSTRACT(GetSheetVisible)
  // copyFrom 0 inserts empty sheets; sourceWorkbook null copies within this workbook.
  virtual void InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t sheetCount, TExcelFile* sourceWorkbook) SARVEX_ABSTRACT(InsertAndCopySheets)
  virtual void InsertAndCopySheets(std::span<const int32_t> copyFrom, int32_t insertBefore, TExcelFile* sourceWorkbook) SARVEX_ABSTRACT(InsertAndCopySheets)
  virtual void ClearSheet() SARVEX_ABSTRACT(ClearSheet)
  virtual void DeleteSheet(int32_t sheetCount) SARVEX_ABSTRACT(DeleteSheet)
  virtual bool GetSheetSelected(int32_t sheet) SARVEX_ABSTRACT(GetSheetSelected)
  virtual void SetSheetSelected(int32_t sheet, bool value) SARVEX_ABSTRACT(SetSheetSelected)
  virtual TSheetType GetSheetType(int32_t sheet) SARVEX_ABSTRACT(GetSheetType)

  // ---- Page breaks
  virtual bool HasHPageBreak(int32_t row) SARVEX_ABSTRACT(HasHPageBreak)
  virtual bool HasVPageBreak(int32_t col) SARVEX_ABSTRACT(HasVPageBreak)
  // pinned: the break stays where it is when cells are inserted or deleted exactly at it.
  virtual void InsertHPageBreak(int32_t row, bool pinned) SARVEX_ABSTRACT(InsertHPageBreak)
  virtual void InsertVPageBreak(int32_t col, bool pinned) SARVEX_ABSTRACT(InsertVPageBreak)
  virtual void DeleteHPageBreak(int32_t row) SARVEX_ABSTRACT(DeleteHPageBreak)
  virtual void DeleteVPageBreak(int32_t col) SARVEX_ABSTRACT(DeleteVPageBreak)
  virtual void ClearPageBreaks() SARVEX_ABSTRACT(ClearPageBreaks)
  virtual void KeepRowsTogether(int32_t row1, int32_t row2, int32_t level, bool replaceLowerLevels) SARVEX_ABSTRACT(KeepRowsTogether)
  virtual void KeepColsTogether(int32_t col1, int32_t col2, int32_t level, bool replaceLowerLevels) SARVEX_ABSTRACT(KeepColsTogether)
  virtual int32_t GetKeepRowsTogether(int32_t row) SARVEX_ABSTRACT(GetKeepRowsTogether)
  virtual int32_t GetKeepColsTogether(int32_t col) SARVEX_ABSTRACT(GetKeepColsTogether)
  virtual bool HasKeepRowsTogether() SARVEX_ABSTRACT(HasKeepRowsTogether)
  virtual bool HasKeepColsTogether() SARVEX_ABSTRACT(HasKeepColsTogether)
  virtual void AutoPageBreaks(int32_t percentOfUsedSheet, double pageScale) SARVEX_ABSTRACT(AutoPageBreaks)
  virtual void AutoPageBreaks(int32_t percentOfUsedSheet, const TXlsMargins& margins) SARVEX_ABSTRACT(AutoPageBreaks)

  // ---- Cell values
  virtual TCellValue GetCellValue(int32_t row, int32_t col, int32_t& xf) SARVEX_ABSTRACT(GetCellValue)
  virtual TCellValue GetCellValue(int32_t sheet, int32_t row, int32_t col, int32_t& xf) SARVEX_ABSTRACT(GetCellValue)
  virtual TCellValue GetCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf) SARVEX_ABSTRACT(GetCellValueIndexed)
  virtual void SetCellValue(int32_t row, int32_t col, const TCellValue& value) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t row, int32_t col, double value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t row, int32_t col, bool value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t row, int32_t col, const TRichString& value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t row, int32_t col, const TFormula& value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t row, int32_t col, TVevFormulaErrorValue value, int32_t xf) SARVEX_ABSTRACT(SetCellValue)
  virtual void SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf, bool recalc) SARVEX_ABSTRACT(SetCellValue)
  // The value and possibly a new format index that SetCellFromString stores; never raises for
  // text it does not recognise.
  virtual TCellValue ConvertString(const TRichString& text, int32_t& xf, std::span<const std::u16string> dateFormats) SARVEX_ABSTRACT(ConvertString)
  virtual void SetCellFromString(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                                 std::span<const std::u16string> dateFormats) SARVEX_ABSTRACT(SetCellFromString)
  virtual TRichString GetStringFromCell(int32_t sheet, int32_t row, int32_t col, int32_t& xf, TUIColor& color) SARVEX_ABSTRACT(GetStringFromCell)
  virtual void SetCellFromHtml(int32_t row, int32_t col, std::u16string_view html, int32_t xf) SARVEX_ABSTRACT(SetCellFromHtml)
  virtual std::u16string GetHtmlFromCell(int32_t row, int32_t col) SARVEX_ABSTRACT(GetHtmlFromCell)
  virtual void CopyCell(TExcelFile& sourceWorkbook, int32_t sourceSheet, int32_t destSheet, int32_t sourceRow, int32_t sourceCol,
                        int32_t destRow, int32_t destCol) SARVEX_ABSTRACT(CopyCell)

  // ---- Formats, fonts and styles
  virtual TVevFormat GetFormat(int32_t xf) SARVEX_ABSTRACT(GetFormat)
  virtual int32_t AddFormat(const TVevFormat& format) SARVEX_ABSTRACT(AddFormat)
  virtual void SetFormat(int32_t xf, const TVevFormat& format) SARVEX_ABSTRACT(SetFormat)
  virtual void SetFont(int32_t fontIndex, const TVevFont& font) SARVEX_ABSTRACT(SetFont)
  virtual void SetCellFormat(int32_t row, int32_t col, int32_t xf) SARVEX_ABSTRACT(SetCellFormat)
  virtual void SetCellFormat(int32_t row1, int32_t col1, int32_t row2, int32_t col2, int32_t xf) SARVEX_ABSTRACT(SetCellFormat)
  virtual void SetCellFormat(int32_t row1, int32_t col1, int32_t row2, int32_t col2, const TVevFormat& format,
                             const TVevApplyFormat& apply, bool exteriorBorders) SARVEX_ABSTRACT(SetCellFormat)
  virtual int32_t GetCellFormat(int32_t row, int32_t col) SARVEX_ABSTRACT(GetCellFormat)
  virtual int32_t GetCellFormat(int32_t sheet, int32_t row, int32_t col) SARVEX_ABSTRACT(GetCellFormat)
  // The format a cell shows after the table styles (when asked) and the conditional formats that
  // cover it; the drawing of bars, scales and icons comes back in drawingInfo (null when none).
  virtual TVevFormat ConditionallyModifyFormat(const TVevFormat& format, int32_t row, int32_t col, bool applyTableStyles,
                                               std::unique_ptr<TConditionalFormatDrawingInfo>& drawingInfo) SARVEX_ABSTRACT(ConditionallyModifyFormat)
  virtual void AddConditionalFormat(const TConditionalFormat& conditionalFormat) SARVEX_ABSTRACT(AddConditionalFormat)
  virtual void SetConditionalFormat(int32_t index, const TConditionalFormat& conditionalFormat) SARVEX_ABSTRACT(SetConditionalFormat)
  virtual std::unique_ptr<TConditionalFormat> GetConditionalFormat(int32_t index) SARVEX_ABSTRACT(GetConditionalFormat)
  virtual void RemoveConditionalFormat(int32_t index) SARVEX_ABSTRACT(RemoveConditionalFormat)
  virtual void ClearConditionalFormatsInSheet() SARVEX_ABSTRACT(ClearConditionalFormatsInSheet)
  virtual std::u16string GetStyleName(int32_t index) SARVEX_ABSTRACT(GetStyleName)
  virtual TVevFormat GetStyle(int32_t index) SARVEX_ABSTRACT(GetStyle)
  virtual TVevFormat GetStyle(std::u16string_view name, bool convertToCellStyle) SARVEX_ABSTRACT(GetStyle)
  virtual void RenameStyle(std::u16string_view oldName, std::u16string_view newName) SARVEX_ABSTRACT(RenameStyle)
  virtual void SetStyle(std::u16string_view name, const TVevFormat& format) SARVEX_ABSTRACT(SetStyle)
  virtual void DeleteStyle(std::u16string_view name) SARVEX_ABSTRACT(DeleteStyle)
  // Outline levels are 1-based here.
  virtual std::u16string GetBuiltInStyleName(int32_t builtInStyle, int32_t level) SARVEX_ABSTRACT(GetBuiltInStyleName)
  virtual bool TryGetBuiltInStyleType(std::u16string_view name, int32_t& builtInStyle, int32_t& level) SARVEX_ABSTRACT(TryGetBuiltInStyleType)

  // ---- Merged cells
  virtual TXlsCellRange CellMergedBounds(int32_t row, int32_t col) SARVEX_ABSTRACT(CellMergedBounds)
  virtual void MergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) SARVEX_ABSTRACT(MergeCells)
  virtual void UnMergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) SARVEX_ABSTRACT(UnMergeCells)
  // Removes every merged range that touches the range (1-based).
  virtual void UnMergeAllCellsInRange(const TXlsCellRange& range) SARVEX_ABSTRACT(UnMergeAllCellsInRange)
  virtual TXlsCellRange CellMergedList(int32_t index) SARVEX_ABSTRACT(CellMergedList)
  // The merged range after position (1-based), advancing it; the null range after the last.
  virtual TXlsCellRange CellMergedNext(TMergedCellPosition& position) SARVEX_ABSTRACT(CellMergedNext)

  // ---- Rows and columns
  virtual int32_t GetRowCount(int32_t sheet) SARVEX_ABSTRACT(GetRowCount)
  virtual int32_t GetColCount(int32_t sheet, bool includeFormats) SARVEX_ABSTRACT(GetColCount)
  virtual bool IsEmptyRow(int32_t row) SARVEX_ABSTRACT(IsEmptyRow)
  virtual bool IsNotFormattedCol(int32_t col) SARVEX_ABSTRACT(IsNotFormattedCol)
  virtual int32_t GetRowFormat(int32_t row) SARVEX_ABSTRACT(GetRowFormat)
  virtual int32_t GetRowFormat(int32_t sheet, int32_t row) SARVEX_ABSTRACT(GetRowFormat)
  virtual void SetRowFormat(int32_t row, int32_t xf) SARVEX_ABSTRACT(SetRowFormat)
  virtual void SetRowFormat(int32_t row, const TVevFormat& format, bool resetRow) SARVEX_ABSTRACT(SetRowFormat)
  virtual int32_t GetColFormat(int32_t col) SARVEX_ABSTRACT(GetColFormat)
  virtual int32_t GetColFormat(int32_t sheet, int32_t col) SARVEX_ABSTRACT(GetColFormat)
  virtual void SetColFormat(int32_t col, int32_t xf) SARVEX_ABSTRACT(SetColFormat)
  virtual void SetColFormat(int32_t col, const TVevFormat& format, bool resetColumn) SARVEX_ABSTRACT(SetColFormat)
  virtual void SetColFormat(int32_t col1, int32_t col2, int32_t xf) SARVEX_ABSTRACT(SetColFormat)
  virtual int32_t GetRowOptions(int32_t row) SARVEX_ABSTRACT(GetRowOptions)
  virtual void SetRowOptions(int32_t row, int32_t options) SARVEX_ABSTRACT(SetRowOptions)
  virtual int32_t GetColOptions(int32_t col) SARVEX_ABSTRACT(GetColOptions)
  virtual void SetColOptions(int32_t col, int32_t options) SARVEX_ABSTRACT(SetColOptions)
  virtual int32_t GetRowHeight(int32_t row) SARVEX_ABSTRACT(GetRowHeight)
  virtual int32_t GetRowHeight(int32_t sheet, int32_t row, bool hiddenIsZero) SARVEX_ABSTRACT(GetRowHeight)
  virtual void SetRowHeight(int32_t row, int32_t height) SARVEX_ABSTRACT(SetRowHeight)
  virtual int32_t GetColWidth(int32_t col) SARVEX_ABSTRACT(GetColWidth)
  virtual int32_t GetColWidth(int32_t col, bool hiddenIsZero) SARVEX_ABSTRACT(GetColWidth)
  virtual int32_t GetColWidth(int32_t sheet, int32_t col, bool hiddenIsZero) SARVEX_ABSTRACT(GetColWidth)
  virtual void SetColWidth(int32_t col, int32_t width) SARVEX_ABSTRACT(SetColWidth)
  virtual void SetColWidth(int32_t col1, int32_t col2, int32_t width) SARVEX_ABSTRACT(SetColWidth)
  virtual int32_t DefaultRowHeightVisual(bool hiddenIsZero) SARVEX_ABSTRACT(DefaultRowHeightVisual)
  virtual bool GetRowHidden(int32_t row) SARVEX_ABSTRACT(GetRowHidden)
  virtual bool GetRowHidden(int32_t sheet, int32_t row) SARVEX_ABSTRACT(GetRowHidden)
  virtual void SetRowHidden(int32_t row, bool hide) SARVEX_ABSTRACT(SetRowHidden)
  virtual bool GetColHidden(int32_t col) SARVEX_ABSTRACT(GetColHidden)
  virtual void SetColHidden(int32_t col, bool hide) SARVEX_ABSTRACT(SetColHidden)
  virtual void SetColHidden(int32_t col1, int32_t col2, bool hide) SARVEX_ABSTRACT(SetColHidden)
  virtual bool GetAutoRowHeight(int32_t row) SARVEX_ABSTRACT(GetAutoRowHeight)
  virtual void SetAutoRowHeight(int32_t row, bool value) SARVEX_ABSTRACT(SetAutoRowHeight)
  virtual void AutofitRow(int32_t row1, int32_t row2, bool autofitNotAutofittingRows, bool keepHeightAutomatic, double adjustment) SARVEX_ABSTRACT(AutofitRow)
  virtual void AutofitCol(int32_t col1, int32_t col2, bool ignoreStrings, double adjustment) SARVEX_ABSTRACT(AutofitCol)
  virtual void AutofitRowsOnWorkbook(bool autofitNotAutofittingRows, bool keepSizesAutomatic, double adjustment) SARVEX_ABSTRACT(AutofitRowsOnWorkbook)
  virtual void MarkRowForAutofit(int32_t row, bool autofit, double adjustment) SARVEX_ABSTRACT(MarkRowForAutofit)
  virtual void MarkColForAutofit(int32_t col, bool autofit, double adjustment) SARVEX_ABSTRACT(MarkColForAutofit)
  virtual bool IsRowMarkedForAutofit(int32_t row) SARVEX_ABSTRACT(IsRowMarkedForAutofit)
  virtual bool IsColMarkedForAutofit(int32_t col) SARVEX_ABSTRACT(IsColMarkedForAutofit)
  virtual void AutofitMarkedRowsAndCols(bool keepAutomatic, bool ignoreStrings, double adjustment) SARVEX_ABSTRACT(AutofitMarkedRowsAndCols)
  virtual void AutofitComment(int32_t row, int32_t col) SARVEX_ABSTRACT(AutofitComment)
  virtual int32_t ColCountInRow(int32_t row) SARVEX_ABSTRACT(ColCountInRow)
  virtual int32_t ColCountInRow(int32_t sheet, int32_t row) SARVEX_ABSTRACT(ColCountInRow)
  virtual int32_t ColFromIndex(int32_t row, int32_t index) SARVEX_ABSTRACT(ColFromIndex)
  virtual int32_t ColFromIndex(int32_t sheet, int32_t row, int32_t index) SARVEX_ABSTRACT(ColFromIndex)
  virtual int32_t ColToIndex(int32_t row, int32_t col) SARVEX_ABSTRACT(ColToIndex)
  virtual int32_t ColToIndex(int32_t sheet, int32_t row, int32_t col) SARVEX_ABSTRACT(ColToIndex)
  virtual void CopyColFormats(int32_t sourceSheet, int32_t destSheet) SARVEX_ABSTRACT(CopyColFormats)
  virtual std::vector<TColumnBlock> GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) SARVEX_ABSTRACT(GetColumnBlocks)

  // ---- Colours and themes
  virtual void SetColorPalette(int32_t index, TUIColor value) SARVEX_ABSTRACT(SetColorPalette)
  virtual int32_t NearestColorIndex(TUIColor color, std::span<bool> usedColors) SARVEX_ABSTRACT(NearestColorIndex)
  virtual bool PaletteContainsColor(const TExcelColor& color) SARVEX_ABSTRACT(PaletteContainsColor)
  virtual void OptimizeColorPalette() SARVEX_ABSTRACT(OptimizeColorPalette)
  virtual void SetColorTheme(TThemeColor theme, const TDrawingColor& value) SARVEX_ABSTRACT(SetColorTheme)
  virtual TThemeColor NearestColorTheme(TUIColor value, double& tint) SARVEX_ABSTRACT(NearestColorTheme)
  virtual void SetThemeFont(TFontScheme scheme, const TThemeFont& font) SARVEX_ABSTRACT(SetThemeFont)
  // A copy of the workbook's theme, the theme itself, and its replacement.
  virtual std::shared_ptr<TTheme> GetTheme() SARVEX_ABSTRACT(GetTheme)
  virtual std::shared_ptr<TTheme> GetThemeNoClone() SARVEX_ABSTRACT(GetThemeNoClone)
  virtual void SetTheme(const TTheme& theme) SARVEX_ABSTRACT(SetTheme)

  // ---- Named ranges
  // The index-th name, 1 to NamedRangeCount.
  virtual std::unique_ptr<TXlsNamedRange> GetNamedRange(int32_t index) SARVEX_ABSTRACT(GetNamedRange)
  // The name local to that sheet (0: a name of the whole workbook); null when there is none.
  virtual std::unique_ptr<TXlsNamedRange> GetNamedRange(std::u16string_view name, int32_t sheetIndex) SARVEX_ABSTRACT(GetNamedRange)
  // As above; a positive refersToSheetIndex also asks that the name points to that sheet.
  virtual std::unique_ptr<TXlsNamedRange> GetNamedRange(std::u16string_view name, int32_t refersToSheetIndex,
                                                        int32_t localSheetIndex) SARVEX_ABSTRACT(GetNamedRange)
  // The 1-based position of the name local to that sheet, -1 when absent.
  virtual int32_t FindNamedRange(std::u16string_view name, int32_t sheetIndex) SARVEX_ABSTRACT(FindNamedRange)
  virtual void SetNamedRange(const TXlsNamedRange& rangeData) SARVEX_ABSTRACT(SetNamedRange)
  virtual void SetNamedRange(int32_t index, const TXlsNamedRange& rangeData) SARVEX_ABSTRACT(SetNamedRange)
  virtual void DeleteNamedRange(int32_t index) SARVEX_ABSTRACT(DeleteNamedRange)
  // One flag per name: true when a formula, a name or an object refers to it.
  virtual std::vector<bool> GetUsedNamedRanges() SARVEX_ABSTRACT(GetUsedNamedRanges)

  // ---- Clipboard
  // Nothing when dataStream is null.
  virtual void CopyToClipboardFormat(const TXlsCellRange& range, SarvexClipboardFormat format, TStream* dataStream) SARVEX_ABSTRACT(CopyToClipboardFormat)
  virtual void PasteFromXlsClipboardFormat(int32_t row, int32_t col, TStream& dataStream, TVevInsertMode insertMode,
                                           bool valuesOnly) SARVEX_ABSTRACT(PasteFromXlsClipboardFormat)
  virtual void PasteFromTextClipboardFormat(int32_t row, int32_t col, TVevInsertMode insertMode, std::u16string_view data) SARVEX_ABSTRACT(PasteFromTextClipboardFormat)

  // ---- Headers, footers, margins and printer settings
  virtual THeaderAndFooter GetPageHeaderAndFooter() SARVEX_ABSTRACT(GetPageHeaderAndFooter)
  virtual void SetPageHeaderAndFooter(const THeaderAndFooter& value) SARVEX_ABSTRACT(SetPageHeaderAndFooter)
  // Splits a header or footer text into its left, centre and right sections.
  virtual void FillPageHeaderOrFooter(std::u16string_view text, std::u16string& left, std::u16string& center,
                                      std::u16string& right) SARVEX_ABSTRACT(FillPageHeaderOrFooter)
  virtual std::u16string GetPageHeaderOrFooterAsHtml(std::u16string_view section, int32_t pageNumber, int32_t pageCount) SARVEX_ABSTRACT(GetPageHeaderOrFooterAsHtml)
  // Writes the picture of that kind and section to the stream.
  virtual void GetHeaderOrFooterImage(THeaderAndFooterKind kind, THeaderAndFooterPos section, TXlsImgType& imageType,
                                      TStream& output) SARVEX_ABSTRACT(GetHeaderOrFooterImage)
  virtual std::unique_ptr<THeaderOrFooterImageProperties> GetHeaderOrFooterImageProperties(THeaderAndFooterKind kind,
                                                                                           THeaderAndFooterPos section) SARVEX_ABSTRACT(GetHeaderOrFooterImageProperties)
  // Empty data deletes the picture of that kind and section.
  virtual void SetHeaderOrFooterImage(THeaderAndFooterKind kind, THeaderAndFooterPos section, std::span<const uint8_t> data,
                                      const THeaderOrFooterImageProperties* properties) SARVEX_ABSTRACT(SetHeaderOrFooterImage)
  virtual TXlsMargins GetPrintMargins() SARVEX_ABSTRACT(GetPrintMargins)
  virtual void SetPrintMargins(const TXlsMargins& value) SARVEX_ABSTRACT(SetPrintMargins)
  virtual TPrinterDriverSettings GetPrinterDriverSettings() SARVEX_ABSTRACT(GetPrinterDriverSettings)
  virtual void SetPrinterDriverSettings(const TPrinterDriverSettings& value) SARVEX_ABSTRACT(SetPrinterDriverSettings)

  // ---- Pictures (1 to ImageCount)
  virtual void SetImage(int32_t imageIndex, std::u16string_view objectPath, std::span<const uint8_t> data) SARVEX_ABSTRACT(SetImage)
  virtual void SetImageProperties(int32_t imageIndex, const TImageProperties& properties) SARVEX_ABSTRACT(SetImageProperties)
  virtual std::u16string GetImageName(int32_t imageIndex) SARVEX_ABSTRACT(GetImageName)
  // Writes the picture to the stream and gives its type; with byObjectIndex the index counts
  // every object of the sheet, not only the pictures.
  virtual void GetImage(int32_t imageIndex, std::u16string_view objectPath, TXlsImgType& imageType, TStream& output,
                        bool byObjectIndex) SARVEX_ABSTRACT(GetImage)
  virtual std::unique_ptr<TImageProperties> GetImageProperties(int32_t imageIndex) SARVEX_ABSTRACT(GetImageProperties)
  virtual void AddImage(std::span<const uint8_t> data, const TImageProperties& properties) SARVEX_ABSTRACT(AddImage)
  virtual void DeleteImage(int32_t imageIndex) SARVEX_ABSTRACT(DeleteImage)
  virtual void ClearImage(int32_t imageIndex) SARVEX_ABSTRACT(ClearImage)
  // Empty data removes the background.
  virtual void SetSheetBackground(std::span<const uint8_t> data) SARVEX_ABSTRACT(SetSheetBackground)
  virtual std::vector<uint8_t> GetSheetBackground() SARVEX_ABSTRACT(GetSheetBackground)
  virtual int32_t ImageIndexToObjectIndex(int32_t imageIndex) SARVEX_ABSTRACT(ImageIndexToObjectIndex)
  virtual int32_t ObjectIndexToImageIndex(int32_t objectIndex) SARVEX_ABSTRACT(ObjectIndexToImageIndex)

  // ---- Objects and form controls (1 to ObjectCount; an object path starting with "\", "@" or "|"
  // addresses a nested object by path or name). The Add operations give the new object's index.
  virtual std::u16string GetObjectName(int32_t objectIndex) SARVEX_ABSTRACT(GetObjectName)
  virtual int64_t GetObjectShapeId(int32_t objectIndex) SARVEX_ABSTRACT(GetObjectShapeId)
  virtual std::u16string FindObjectPath(std::u16string_view objectName) SARVEX_ABSTRACT(FindObjectPath)
  // The index of the top object holding the shape, with the path inside it.
  virtual int32_t FindObjectByShapeId(int64_t shapeId, std::u16string& objectPath) SARVEX_ABSTRACT(FindObjectByShapeId)
  virtual std::unique_ptr<TClientAnchor> GetObjectAnchor(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectAnchor)
  virtual void SetObjectAnchor(int32_t objectIndex, std::u16string_view objectPath, const TClientAnchor& anchor) SARVEX_ABSTRACT(SetObjectAnchor)
  virtual std::unique_ptr<TObjectProperties> GetObjectProperties(int32_t objectIndex, std::u16string_view objectPath,
                                                                 bool getShapeOptions) SARVEX_ABSTRACT(GetObjectProperties)
  virtual std::unique_ptr<TObjectProperties> GetObjectPropertiesByShapeId(int64_t shapeId, bool getShapeOptions) SARVEX_ABSTRACT(GetObjectPropertiesByShapeId)
  virtual void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const std::u16string& text) SARVEX_ABSTRACT(SetObjectText)
  virtual void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TRichString& text) SARVEX_ABSTRACT(SetObjectText)
  virtual void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TDrawingRichString& text) SARVEX_ABSTRACT(SetObjectText)
  virtual void SetObjectName(int32_t objectIndex, std::u16string_view objectPath, std::u16string_view name) SARVEX_ABSTRACT(SetObjectName)
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex, int32_t value) SARVEX_ABSTRACT(SetObjectProperty)
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex, bool value) SARVEX_ABSTRACT(SetObjectProperty)
  // Stored as 16.16 fixed point.
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex, double value) SARVEX_ABSTRACT(SetObjectProperty)
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex, std::u16string_view value) SARVEX_ABSTRACT(SetObjectProperty)
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                                 const TDrawingColor& value) SARVEX_ABSTRACT(SetObjectProperty)
  virtual void AddAutoShape(const TShapeProperties& properties) SARVEX_ABSTRACT(AddAutoShape)
  virtual void DeleteObject(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(DeleteObject)
  // The objects that lie wholly inside the range and move with its cells.
  virtual void GetObjectsInRange(const TXlsCellRange& range, std::vector<int32_t>& objectIndexes) SARVEX_ABSTRACT(GetObjectsInRange)
  virtual TCellAddress GetObjectLinkedCell(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectLinkedCell)
  virtual void SetObjectLinkedCell(int32_t objectIndex, std::u16string_view objectPath, const TCellAddress& linkedCell) SARVEX_ABSTRACT(SetObjectLinkedCell)
  virtual TXls3DRange GetObjectInputRange(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectInputRange)
  virtual void SetObjectInputRange(int32_t objectIndex, std::u16string_view objectPath, const TXls3DRange& inputRange) SARVEX_ABSTRACT(SetObjectInputRange)
  virtual std::u16string GetObjectMacro(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectMacro)
  // An empty text removes the macro.
  virtual void SetObjectMacro(int32_t objectIndex, std::u16string_view objectPath, std::u16string_view macro) SARVEX_ABSTRACT(SetObjectMacro)
  virtual TCheckboxState GetCheckboxState(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetCheckboxState)
  virtual void SetCheckboxState(int32_t objectIndex, std::u16string_view objectPath, TCheckboxState value) SARVEX_ABSTRACT(SetCheckboxState)
  // A null anchor raises; linkedCell may be null.
  virtual int32_t AddCheckbox(const TClientAnchor* anchor, const TRichString& text, TCheckboxState value,
                              const TCellAddress* linkedCell, std::u16string_view name) SARVEX_ABSTRACT(AddCheckbox)
  virtual bool GetRadioButtonState(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetRadioButtonState)
  virtual void SetRadioButtonState(int32_t objectIndex, std::u16string_view objectPath, bool selected) SARVEX_ABSTRACT(SetRadioButtonState)
  virtual int32_t AddRadioButton(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) SARVEX_ABSTRACT(AddRadioButton)
  virtual int32_t AddGroupBox(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) SARVEX_ABSTRACT(AddGroupBox)
  virtual int32_t GetObjectSelection(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectSelection)
  virtual void SetObjectSelection(int32_t objectIndex, std::u16string_view objectPath, int32_t selectedItem) SARVEX_ABSTRACT(SetObjectSelection)
  virtual std::unique_ptr<TSpinProperties> GetObjectSpinProperties(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectSpinProperties)
  virtual void SetObjectSpinProperties(int32_t objectIndex, std::u16string_view objectPath,
                                       const TSpinProperties& spinProperties) SARVEX_ABSTRACT(SetObjectSpinProperties)
  virtual int32_t GetObjectSpinValue(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetObjectSpinValue)
  virtual void SetObjectSpinValue(int32_t objectIndex, std::u16string_view objectPath, int32_t value) SARVEX_ABSTRACT(SetObjectSpinValue)
  // inputRange and linkedCell may be null.
  virtual int32_t AddComboBox(const TClientAnchor* anchor, std::u16string_view name, const TCellAddress* linkedCell,
                              const TXls3DRange* inputRange, int32_t selectedItem) SARVEX_ABSTRACT(AddComboBox)
  virtual int32_t AddListBox(const TClientAnchor* anchor, std::u16string_view name, const TCellAddress* linkedCell,
                             const TXls3DRange* inputRange, int32_t selectedItem) SARVEX_ABSTRACT(AddListBox)
  virtual int32_t AddButton(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name,
                            std::u16string_view macro) SARVEX_ABSTRACT(AddButton)
  virtual int32_t AddLabel(const TClientAnchor* anchor, const TRichString& text, std::u16string_view name) SARVEX_ABSTRACT(AddLabel)
  virtual int32_t AddSpinner(const TClientAnchor* anchor, const TSpinProperties* spinProperties, const TCellAddress* linkedCell,
                             std::u16string_view name) SARVEX_ABSTRACT(AddSpinner)
  virtual int32_t AddScrollBar(const TClientAnchor* anchor, const TSpinProperties* spinProperties,
                               const TCellAddress* linkedCell, std::u16string_view name) SARVEX_ABSTRACT(AddScrollBar)
  // Rendering goes to the render engine registered with the process-wide factory; pictures are
  // written as PNG at the given resolution.
  virtual void RenderObject(int32_t objectIndex, std::u16string_view objectPath, double dpi, TStream& output) SARVEX_ABSTRACT(RenderObject)
  virtual void RenderCells(const TXlsCellRange& range, double dpi, bool drawHeadings, TStream& output) SARVEX_ABSTRACT(RenderCells)
  // Width and height of the range in points.
  virtual void CellRangeDimensions(const TXlsCellRange& range, bool includeHeadings, double& width, double& height) SARVEX_ABSTRACT(CellRangeDimensions)
  virtual void RenderObjectAsSVG(int32_t objectIndex, std::u16string_view objectPath, TStream& output) SARVEX_ABSTRACT(RenderObjectAsSVG)
  virtual void RenderObjectAsSVG(int32_t objectIndex, std::u16string_view objectPath, TStream& output,
                                 const TEncoding* encoding) SARVEX_ABSTRACT(RenderObjectAsSVG)
  virtual void SendToBack(int32_t objectIndex) SARVEX_ABSTRACT(SendToBack)
  virtual void BringToFront(int32_t objectIndex) SARVEX_ABSTRACT(BringToFront)
  virtual void SendForward(int32_t objectIndex) SARVEX_ABSTRACT(SendForward)
  virtual void SendBack(int32_t objectIndex) SARVEX_ABSTRACT(SendBack)

  // ---- Comments (a position counts the comments of a row, 1-based, in column order)
  virtual int32_t CommentRowCount() SARVEX_ABSTRACT(CommentRowCount)
  virtual int32_t CommentCountRow(int32_t row) SARVEX_ABSTRACT(CommentCountRow)
  virtual TRichString GetCommentRow(int32_t row, int32_t commentIndex) SARVEX_ABSTRACT(GetCommentRow)
  virtual int32_t GetCommentRowCol(int32_t row, int32_t commentIndex) SARVEX_ABSTRACT(GetCommentRowCol)
  // Empty when the cell has no comment.
  virtual TRichString GetComment(int32_t row, int32_t col) SARVEX_ABSTRACT(GetComment)
  virtual void SetCommentRow(int32_t row, int32_t commentIndex, const TRichString& text, const TCommentProperties* properties,
                             bool removeIfEmpty) SARVEX_ABSTRACT(SetCommentRow)
  // Null properties keep the box of an existing comment, or give a new one the standard box.
  virtual void SetComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                          const TCommentProperties* properties, bool removeIfEmpty) SARVEX_ABSTRACT(SetComment)
  virtual std::unique_ptr<TCommentProperties> GetCommentPropertiesRow(int32_t row, int32_t commentIndex) SARVEX_ABSTRACT(GetCommentPropertiesRow)
  // Null when the cell has no comment.
  virtual std::unique_ptr<TCommentProperties> GetCommentProperties(int32_t row, int32_t col) SARVEX_ABSTRACT(GetCommentProperties)
  virtual void SetCommentPropertiesRow(int32_t row, int32_t commentIndex, const TCommentProperties& properties) SARVEX_ABSTRACT(SetCommentPropertiesRow)
  virtual void SetCommentProperties(int32_t row, int32_t col, const TCommentProperties& properties) SARVEX_ABSTRACT(SetCommentProperties)

  // ---- Clones and range editing
  virtual void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t destCount,
                                  TVevInsertMode insertMode, int32_t copyMode, TExcelFile* sourceWorkbook, int32_t sourceSheet,
                                  bool flag) SARVEX_ABSTRACT(InsertAndCopyRange)
  virtual void DeleteRange(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange& cellRange, TVevInsertMode shiftMode,
                           bool flag) SARVEX_ABSTRACT(DeleteRange)
  virtual void DeleteRange(const TXlsCellRange& cellRange, TVevInsertMode shiftMode) SARVEX_ABSTRACT(DeleteRange)
  virtual void MoveRange(const TXlsCellRange& sourceRange, int32_t newRow, int32_t newCol, int32_t moveMode) SARVEX_ABSTRACT(MoveRange)

  // ---- Data validation
  virtual void ClearDataValidation() SARVEX_ABSTRACT(ClearDataValidation)
  virtual void ClearDataValidation(const TXlsCellRange& range) SARVEX_ABSTRACT(ClearDataValidation)
  virtual void AddDataValidation(const TXlsCellRange& range, const TDataValidationInfo& info) SARVEX_ABSTRACT(AddDataValidation)
  virtual TDataValidationInfo GetDataValidation(int32_t row, int32_t col) SARVEX_ABSTRACT(GetDataValidation)
  virtual TDataValidationInfo GetDataValidationInfo(int32_t index) SARVEX_ABSTRACT(GetDataValidationInfo)
  virtual std::vector<TXlsCellRange> GetDataValidationRanges(int32_t index) SARVEX_ABSTRACT(GetDataValidationRanges)
  // Tries the value in the cell: -1 when it is valid, else the 1-based index of the rule it breaks.
  // The former value comes back unless keepValueIfValid and the value is valid.
  virtual int32_t CheckDataValidation(int32_t row, int32_t col, const TCellValue& value, bool keepValueIfValid) SARVEX_ABSTRACT(CheckDataValidation)
  // The cells that break the index-th rule, of a sheet's rules, of every sheet's rules.
  virtual std::vector<TCellAddress> CheckDataValidation(int32_t index) SARVEX_ABSTRACT(CheckDataValidation)
  virtual std::vector<TCellAddress> CheckDataValidationsInSheet(int32_t sheet) SARVEX_ABSTRACT(CheckDataValidationsInSheet)
  virtual std::vector<TCellAddress> CheckDataValidationsInWorkbook() SARVEX_ABSTRACT(CheckDataValidationsInWorkbook)

  // ---- Hyperlinks (1 to HyperLinkCount)
  virtual std::unique_ptr<THyperLink> GetHyperLink(int32_t hyperLinkIndex) SARVEX_ABSTRACT(GetHyperLink)
  virtual void SetHyperLink(int32_t hyperLinkIndex, const THyperLink& value) SARVEX_ABSTRACT(SetHyperLink)
  virtual TXlsCellRange GetHyperLinkCellRange(int32_t hyperLinkIndex) SARVEX_ABSTRACT(GetHyperLinkCellRange)
  // The range is widened to whole merged areas.
  virtual void SetHyperLinkCellRange(int32_t hyperLinkIndex, const TXlsCellRange& cellRange) SARVEX_ABSTRACT(SetHyperLinkCellRange)
  virtual void AddHyperLink(const TXlsCellRange& cellRange, const THyperLink& value) SARVEX_ABSTRACT(AddHyperLink)
  virtual void DeleteHyperLink(int32_t hyperLinkIndex) SARVEX_ABSTRACT(DeleteHyperLink)
  virtual void LoopHyperLinks(const TXlsCellRange& range, const TLoopHyperLinksAction& action) SARVEX_ABSTRACT(LoopHyperLinks)

  // ---- Outline
  virtual int32_t GetRowOutlineLevel(int32_t row) SARVEX_ABSTRACT(GetRowOutlineLevel)
  virtual void SetRowOutlineLevel(int32_t firstRow, int32_t lastRow, int32_t level) SARVEX_ABSTRACT(SetRowOutlineLevel)
  virtual int32_t GetColOutlineLevel(int32_t col) SARVEX_ABSTRACT(GetColOutlineLevel)
  virtual void SetColOutlineLevel(int32_t firstCol, int32_t lastCol, int32_t level) SARVEX_ABSTRACT(SetColOutlineLevel)
  virtual void CollapseOutlineRows(int32_t level, int32_t collapseChildren, int32_t firstRow, int32_t lastRow) SARVEX_ABSTRACT(CollapseOutlineRows)
  virtual void CollapseOutlineCols(int32_t level, int32_t collapseChildren, int32_t firstCol, int32_t lastCol) SARVEX_ABSTRACT(CollapseOutlineCols)
  virtual bool IsOutlineNodeRow(int32_t row) SARVEX_ABSTRACT(IsOutlineNodeRow)
  virtual bool IsOutlineNodeCol(int32_t col) SARVEX_ABSTRACT(IsOutlineNodeCol)
  virtual bool IsOutlineNodeCollapsedRow(int32_t row) SARVEX_ABSTRACT(IsOutlineNodeCollapsedRow)
  virtual bool IsOutlineNodeCollapsedCol(int32_t col) SARVEX_ABSTRACT(IsOutlineNodeCollapsedCol)
  virtual void CollapseOutlineNodeRow(int32_t row, bool collapse) SARVEX_ABSTRACT(CollapseOutlineNodeRow)
  virtual void CollapseOutlineNodeCol(int32_t col, bool collapse) SARVEX_ABSTRACT(CollapseOutlineNodeCol)
  // Inserts a total row after each group of equal values in groupColumn, and a grand total when
  // its caption is not empty; a null range means the used area. Every callback may be empty.
  virtual void Subtotal(const TXlsCellRange& range, int32_t groupColumn, int32_t functionNumber,
                        std::span<const int32_t> columnsToTotal, const TSubtotalCaptionFunction& captionFunction,
                        std::u16string_view grandTotalCaption, const TSubtotalFormatFunction& rowFormat,
                        const TSubtotalFormatFunction& captionFormat, const TSubtotalFormatFunction& totalFormat,
                        const TSubtotalFormatFunction& grandTotalRowFormat,
                        const TSubtotalFormatFunction& grandTotalCaptionFormat,
                        const TSubtotalFormatFunction& grandTotalFormat) SARVEX_ABSTRACT(Subtotal)

  // ---- Selection and window
  virtual void SelectCells(std::span<const TXlsCellRange> ranges) SARVEX_ABSTRACT(SelectCells)
  virtual std::vector<TXlsCellRange> GetSelectedCells() SARVEX_ABSTRACT(GetSelectedCells)
  virtual void ScrollWindow(int32_t row, int32_t col) SARVEX_ABSTRACT(ScrollWindow)
  virtual TCellAddress GetWindowScroll() SARVEX_ABSTRACT(GetWindowScroll)
  virtual void FreezePanes(const TCellAddress& topLeftCell) SARVEX_ABSTRACT(FreezePanes)
  virtual TCellAddress GetFrozenPanes() SARVEX_ABSTRACT(GetFrozenPanes)
  virtual void SplitWindow(int32_t xOffset, int32_t yOffset) SARVEX_ABSTRACT(SplitWindow)
  virtual TCellAddress GetSplitWindow() SARVEX_ABSTRACT(GetSplitWindow)

  // ---- Charts, search, sort and autofilter
  // The chart of a chart sheet or held by an object; null when the object holds none.
  virtual std::shared_ptr<IExcelChart> GetChart(int32_t objectIndex, std::u16string_view objectPath) SARVEX_ABSTRACT(GetChart)
  virtual TCellAddress Find(const TCellValue& searchItem, const TXlsCellRange& range, const TCellAddress& start,
                            bool byRows, bool caseInsensitive, bool searchInFormulas, bool wholeCellContents) SARVEX_ABSTRACT(Find)
  virtual int32_t Replace(const TCellValue& searchItem, const TCellValue& newValue, const TXlsCellRange& range,
                          bool caseInsensitive, bool searchInFormulas, bool wholeCellContents) SARVEX_ABSTRACT(Replace)
  // Keys are absolute columns when sorting rows (rows when sorting columns); without keys the
  // first lines of the range are the keys. A missing order is ascending; a null comparer is the
  // default one.
  virtual void Sort(const TXlsCellRange& range, bool byRows, std::span<const int32_t> keys, std::span<const TSortOrder> sortOrder,
                    const TCellComparer* comparer, TSortFormulaMode formulaMode) SARVEX_ABSTRACT(Sort)
  virtual void SetAutoFilter(int32_t row, int32_t col1, int32_t col2) SARVEX_ABSTRACT(SetAutoFilter)
  virtual void RemoveAutoFilter() SARVEX_ABSTRACT(RemoveAutoFilter)
  virtual bool HasAutoFilter() SARVEX_ABSTRACT(HasAutoFilter)
  virtual bool HasAutoFilter(int32_t sheet, int32_t row, int32_t col) SARVEX_ABSTRACT(HasAutoFilter)
  virtual TXlsCellRange GetAutoFilterRange() SARVEX_ABSTRACT(GetAutoFilterRange)

  // ---- Recalculation, formulas and user-defined functions
  virtual void Recalc(bool forced) SARVEX_ABSTRACT(Recalc)
  virtual TCellValue RecalcCell(int32_t sheet, int32_t row, int32_t col, bool forced) SARVEX_ABSTRACT(RecalcCell)
  virtual TCellValue RecalcExpression(std::u16string_view formula, bool forced) SARVEX_ABSTRACT(RecalcExpression)
  // The values of the range's cells, rows first.
  virtual TFormulaValue RecalcRange(int32_t sheet, const TXlsCellRange& range, bool forced) SARVEX_ABSTRACT(RecalcRange)
  // A formula written relative to row 1, column 1 moved to the cell.
  virtual std::u16string OffsetRelativeFormula(int32_t row, int32_t col, std::u16string_view formula) SARVEX_ABSTRACT(OffsetRelativeFormula)
  // Evaluates a formula as if it were in the cell.
  virtual TCellValue RecalcRelativeFormula(int32_t sheet, int32_t row, int32_t col, std::u16string_view formula) SARVEX_ABSTRACT(RecalcRelativeFormula)
  // The problems found, owned by the caller.
  virtual std::unique_ptr<TUnsupportedFormulaList> RecalcAndVerify() SARVEX_ABSTRACT(RecalcAndVerify)
  // The data tables of the active sheet.
  virtual std::vector<TXlsCellRange> GetWhatIfTableList() SARVEX_ABSTRACT(GetWhatIfTableList)
  // The data table that holds the cell (null when none), with its input cells (empty when none).
  virtual TXlsCellRange GetWhatIfTable(int32_t sheet, int32_t row, int32_t col, TCellAddress& rowInputCell,
                                       TCellAddress& colInputCell) SARVEX_ABSTRACT(GetWhatIfTable)
  virtual void SetWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInputCell, const TCellAddress& colInputCell) SARVEX_ABSTRACT(SetWhatIfTable)
  // The file name of a linked workbook, 1 to LinkCount.
  virtual std::u16string GetLink(int32_t index) SARVEX_ABSTRACT(GetLink)
  virtual void SetLink(int32_t index, std::u16string_view value) SARVEX_ABSTRACT(SetLink)
  virtual void ConvertFormulasToValues(bool onlyExternal) SARVEX_ABSTRACT(ConvertFormulasToValues)
  virtual void ConvertExternalNamesToRefErrors() SARVEX_ABSTRACT(ConvertExternalNamesToRefErrors)
  virtual TVevFont GetCachedFont0() SARVEX_ABSTRACT(GetCachedFont0)
  virtual void SetCachedFont0(const TVevFont& font) SARVEX_ABSTRACT(SetCachedFont0)
  virtual void AddUserDefinedFunction(int32_t scope, TUserDefinedFunctionLocation location,
                                      std::unique_ptr<TUserDefinedFunction> function) SARVEX_ABSTRACT(AddUserDefinedFunction)
  // #NAME? when no function has the name, else that function's result.
  virtual void EvaluateUserDefinedFunction(std::u16string_view name, TUdfEventArgs& arguments,
                                           std::span<const TFormulaValue> parameters, TFormulaValue& result) SARVEX_ABSTRACT(EvaluateUserDefinedFunction)
  virtual void ClearUserDefinedFunctions(int32_t scope) SARVEX_ABSTRACT(ClearUserDefinedFunctions)
  virtual void RemoveUserDefinedFunction(int32_t scope, std::u16string_view name) SARVEX_ABSTRACT(RemoveUserDefinedFunction)
  virtual bool IsDefinedFunction(std::u16string_view name, TUserDefinedFunctionContainer*& info) SARVEX_ABSTRACT(IsDefinedFunction)
  // The formula of a cell as public tokens, null when it holds none; the setter makes the cell a
  // formula built from public tokens and marks for recalculation.
  virtual std::shared_ptr<ITokenList> GetFormulaTokens(int32_t sheet, int32_t row, int32_t col) SARVEX_ABSTRACT(GetFormulaTokens)
  virtual void SetFormulaTokens(int32_t sheet, int32_t row, int32_t col, const ITokenList& tokens) SARVEX_ABSTRACT(SetFormulaTokens)

  // ---- Macros and add-ins
  virtual void RemoveMacros() SARVEX_ABSTRACT(RemoveMacros)
  virtual bool HasMacros() SARVEX_ABSTRACT(HasMacros)
  virtual bool HasWebAddinTaskPanes() SARVEX_ABSTRACT(HasWebAddinTaskPanes)
  virtual void RemoveWebAddinTaskPanes() SARVEX_ABSTRACT(RemoveWebAddinTaskPanes)

  // ---- Tables and table styles
  virtual std::shared_ptr<TCustomTableStyle> GetCustomTableStyle(int32_t index) SARVEX_ABSTRACT(GetCustomTableStyle)
  virtual bool HasCustomTableStyle(std::u16string_view name) SARVEX_ABSTRACT(HasCustomTableStyle)
  virtual std::shared_ptr<TCustomTableStyle> GetCustomTableStyle(std::u16string_view name) SARVEX_ABSTRACT(GetCustomTableStyle)
  virtual void SetCustomTableStyle(std::u16string_view name, std::shared_ptr<TCustomTableStyle> style) SARVEX_ABSTRACT(SetCustomTableStyle)
  virtual void RenameCustomTableStyle(std::u16string_view oldName, std::u16string_view newName) SARVEX_ABSTRACT(RenameCustomTableStyle)
  virtual void DeleteCustomTableStyle(int32_t index) SARVEX_ABSTRACT(DeleteCustomTableStyle)
  virtual void DeleteCustomTableStyle(std::u16string_view name) SARVEX_ABSTRACT(DeleteCustomTableStyle)
  virtual void DeleteAllCustomTableStylesInWorkbook() SARVEX_ABSTRACT(DeleteAllCustomTableStylesInWorkbook)
  virtual std::shared_ptr<TTableDefinition> GetTable(std::u16string_view tableName) SARVEX_ABSTRACT(GetTable)
  // The 1-based sheet that holds the table.
  virtual int32_t GetTableSheet(std::u16string_view tableName) SARVEX_ABSTRACT(GetTableSheet)
  virtual bool HasTable(std::u16string_view tableName) SARVEX_ABSTRACT(HasTable)
  virtual std::shared_ptr<TTableDefinition> GetTable(int32_t sheet, int32_t tableIndex) SARVEX_ABSTRACT(GetTable)
  virtual std::u16string GetTableName(int32_t sheet, int32_t tableIndex) SARVEX_ABSTRACT(GetTableName)
  // The table that covers the cell, null when none.
  virtual std::shared_ptr<TTableDefinition> GetTableAtCell(int32_t sheet, int32_t row, int32_t col) SARVEX_ABSTRACT(GetTableAtCell)
  virtual void AddTable(const TTableDefinition& table) SARVEX_ABSTRACT(AddTable)
  virtual void SetTable(std::u16string_view tableName, const TTableDefinition& table) SARVEX_ABSTRACT(SetTable)
  virtual void DeleteTable(std::u16string_view tableName) SARVEX_ABSTRACT(DeleteTable)
  virtual void DeleteAllTablesInSheet() SARVEX_ABSTRACT(DeleteAllTablesInSheet)

  // ---- Custom XML parts
  virtual void AddCustomXmlPart(const TCustomXmlPart& part) SARVEX_ABSTRACT(AddCustomXmlPart)
  virtual void RemoveCustomXmlPart(int32_t index) SARVEX_ABSTRACT(RemoveCustomXmlPart)
  virtual TCustomXmlPart GetCustomXmlPart(int32_t index) SARVEX_ABSTRACT(GetCustomXmlPart)

  // ---- Names, extern sheets and tables for the formula text reader
  virtual INameRecordList* GetNameRecordList() SARVEX_ABSTRACT(GetNameRecordList)
  // Adds a name without formula, local to the 1-based sheet (global for 0 or less); its 0-based index.
  virtual int32_t AddEmptyName(std::u16string_view name, int32_t sheet, int32_t options) SARVEX_ABSTRACT(AddEmptyName)
  virtual void EnsureAddInInternalName(std::u16string_view name, bool future, int32_t& index) SARVEX_ABSTRACT(EnsureAddInInternalName)
  virtual void EnsureAddInExternalName(std::u16string_view name, int32_t& externSheet, int32_t& index) SARVEX_ABSTRACT(EnsureAddInExternalName)
  // For a sheet-qualified name: also the 0-based sheet and whether the text names this
  // workbook; negative when the text cannot be resolved.
  virtual int32_t GetExternSheet(std::u16string_view sheetText, bool raiseOnError, int32_t& sheetIndex, bool& isLocal,
                                 bool forName, bool inMacroSheet, bool readingCFsOrDVs, bool readingXlsx) SARVEX_ABSTRACT(GetExternSheet)
  virtual void GetTableName(int32_t sheet, int32_t row, int32_t col, std::u16string& name) SARVEX_ABSTRACT(GetTableName)
  // The 0-based sheets an extern-sheet entry spans and, for another workbook, its file name.
  virtual void GetSheetsFromExternSheet(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet,
                                        bool& otherWorkbook, std::u16string& fileName) SARVEX_ABSTRACT(GetSheetsFromExternSheet)
#undef SARVEX_ABSTRACT

protected:
  // Raised by every operation the implementation does not override: EAbstractCall, unless the
  // implementation's OnAbstractCall raises its own error first.
  [[noreturn]] void AbstractCall(std::u16string_view operation) const;
  virtual void OnAbstractCall(std::u16string_view operation) const {}
  // For the implementation's MemberwiseClone: copies this object's settings into the clone.
  void CopySettingsTo(TExcelFile& clone) const;
  // Owned, freed with the file, not cloned.
  std::unique_ptr<TSarvexObject> FAuxObject;

private:
  std::shared_ptr<TProtection> FProtection;
  std::shared_ptr<TDocumentProperties> FDocumentProperties;
  // Every object that shares the protection settings and document properties with this one.
  std::shared_ptr<std::vector<TExcelFile*>> FSettingsFiles;
  bool FLightClone = false;
  TWorkspace* FWorkspace = nullptr;
};

} // namespace sarvex
