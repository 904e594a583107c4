/*
 * Answers TExcelFile's virtual calls from public containers that a test fills or reads directly. A
 * test usually calls one of the base class's shorter overloads, which ends in an override here;
 * the override stores its arguments in a Last field or as a line in Calls. Overriding one overload
 * hides the base's others of that name, so the using-declarations bring them back. Sheet numbers
 * and palette indexes start at 1, font indexes and theme slots at 0. Nothing resets the counters
 * and records between calls, so a test that needs a fresh count has to clear them itself.
 */
#pragma once
// A small in-memory workbook for the value types' tests: the default palette, a theme colour
// scheme, a font table and a few sheet names. It also records the arguments that the workbook
// API's convenience overloads pass on, and keeps a few cell, row and column formats.
#include <array>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <stdexcept>
#include <string>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex::test {

class TFakeWorkbook : public TExcelFile {
public:
  // The palette and scheme values carry no alpha, so each is made opaque first: 0x4472C4 becomes
  // 0xFF4472C4. GetColorTheme indexes Theme by the enum's numeric value, so the order of the
  // twelve scheme entries must follow TThemeColor.
  TFakeWorkbook() {
    for (uint32_t rgb : DefaultColorPalette) Palette.push_back(TUIColor::FromArgb(0xFF000000u | rgb));
    // The scheme of the default Office theme.
    const uint32_t scheme[] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                               0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
    for (uint32_t rgb : scheme) Theme.push_back(TDrawingColor::FromColor(TUIColor::FromArgb(0xFF000000u | rgb)));
  }

  std::vector<TUIColor> Palette;
  // Only SetPaletteEntry raises this. A test that writes to Palette directly leaves the version as
  // it was, and code that caches by version would not notice the change.
  int32_t PaletteVersion = 0;
  std::vector<TDrawingColor> Theme;
  std::vector<TVevFont> Fonts;
  TVevFont DefaultFont = TVevFont::Create(u"Calibri", 220, TExcelColor::FromTheme(TThemeColor::dk1), TVevFontStyles::None,
                                          TVevUnderline::None, 2, 0, TFontScheme::Minor);
  // Theme fonts by scheme (none, minor, major); tests of the theme values set them.
  TCoreThemeFont* ThemeFonts[3] = {nullptr, nullptr, nullptr};
  std::vector<std::u16string> Sheets{u"Sheet1", u"Data"};
  bool Dates1904 = false;
  bool RecommendReadOnlyValue = false;
  bool HasWorkbookPasswordValue = false;
  bool HasSharedWorkbookPasswordValue = false;
  // Lets a test tell whether a colour lookup reached the workbook or was answered elsewhere.
  int32_t NearestCalls = 0;

  // Index 1 writes Palette[0]. Index 0 wraps to a huge size_t, so at() throws std::out_of_range
  // before the version is raised.
  void SetPaletteEntry(int32_t index, TUIColor color) {
    Palette.at(static_cast<size_t>(index - 1)) = color;
    ++PaletteVersion;
  }

  int32_t Get_SheetCount() override { return static_cast<int32_t>(Sheets.size()); }
  bool Get_HideZeroValues() override { return false; }
  bool Get_RecommendReadOnly() override { return RecommendReadOnlyValue; }
  bool Get_HasWorkbookPassword() override { return HasWorkbookPasswordValue; }
  bool Get_HasSharedWorkbookPassword() override { return HasSharedWorkbookPasswordValue; }
  bool Get_OptionsDates1904() override { return Dates1904; }
  std::u16string GetSheetName(int32_t sheet) override { return Sheets.at(static_cast<size_t>(sheet - 1)); }
  // Matches the name exactly, case included, and returns the first hit counted from 1: with the
  // initial sheets, Data gives 2. A missing name gives -1 or an exception, as the caller chooses.
  int32_t GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) override {
    for (size_t i = 0; i < Sheets.size(); ++i)
      if (Sheets[i] == sheetName) return static_cast<int32_t>(i + 1);
    if (raiseWhenMissing) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {std::u16string(sheetName)});
    return -1;
  }
  TExcelFile* GetSupportingFile(std::u16string_view) override { return nullptr; }
  TVevFont GetFont(int32_t fontIndex) override { return Fonts.at(static_cast<size_t>(fontIndex)); }
  // An equal font is reused instead of stored twice, so adding the same font again returns the
  // same index. The index counts from 0 and can be passed straight to GetFont.
  int32_t AddFont(const TVevFont& font) override {
    for (size_t i = 0; i < Fonts.size(); ++i)
      if (Fonts[i] == font) return static_cast<int32_t>(i);
    Fonts.push_back(font);
    return static_cast<int32_t>(Fonts.size() - 1);
  }
  TVevFont GetDefaultFont() override { return DefaultFont; }
  // The pointers are not owned, so a test must keep its theme fonts alive while the workbook uses
  // them. A scheme outside the three slots gives null instead of reading past the array.
  TCoreThemeFont* GetThemeFont(TFontScheme scheme) override {
    const auto i = static_cast<int32_t>(scheme);
    return i >= 0 && i < 3 ? ThemeFonts[i] : nullptr;
  }
  TUIColor GetColorPalette(int32_t index) override { return Palette.at(static_cast<size_t>(index - 1)); }
  int32_t NearestColorIndex(TUIColor color) override {
    ++NearestCalls;
    // The range constructor converts each palette entry to TLabColor. The list is rebuilt on every
    // call, so palette edits take effect at once.
    std::vector<TLabColor> lab(Palette.begin(), Palette.end());
    return NearestLabIndex(lab, TLabColor(color));
  }
  int32_t GetColorPaletteVersion() override { return PaletteVersion; }
  TDrawingColor GetColorTheme(TThemeColor theme) override {
    const auto slot = static_cast<int32_t>(theme);
    // Besides the twelve slots, the size of Theme is checked, because a test may have shortened
    // that vector.
    if (slot < 0 || slot > 11 || static_cast<size_t>(slot) >= Theme.size())
      TVevMessages::ThrowException(VevErr::ColorNotEnumMember, {u"Theme"});
    return Theme[static_cast<size_t>(slot)];
  }

  // ---- Recorded calls of the forwarding overloads
  struct TNewFileCall {
    int32_t SheetCount;
    TExcelFileFormat Format;
  };
  // Stays empty until NewFile accepts a call, so a test can tell no call from a call with default
  // values.
  std::optional<TNewFileCall> LastNewFile;
  // The Open and Save overrides fill this by position, so a field added or moved here must be
  // matched in their brace lists.
  struct TFileCall {
    std::u16string FileName;
    // Tells the stream overloads from the file name ones; the stream overloads also record an
    // empty name.
    bool FromStream = false;
    TFileFormats Format = TFileFormats::Automatic;
    char16_t Delimiter = 0;
    int32_t FirstRow = 0, FirstCol = 0;
    // The default 99 differs from the 0 that an empty span records.
    size_t ColumnFormatCount = 99, DateFormatCount = 99;
    // Only the pointer is kept, so a test can check which encoding object arrived, but that object
    // must outlive any use of its contents.
    const TEncoding* Encoding = nullptr;
    bool DetectBOM = false;
  };
  std::optional<TFileCall> LastOpen, LastSave;
  struct TSetCellCall {
    int32_t Row, Col;
    TRichString Text;
    int32_t XF;
    std::vector<std::u16string> DateFormats;
  };
  std::optional<TSetCellCall> LastSetCell;
  // Three states: no call yet, a plain call and a forced call.
  std::optional<bool> LastRecalcForced;
  int32_t ActiveSheet = 1;
  std::map<std::pair<int32_t, int32_t>, int32_t> CellFormats; // (row, col) -> XF
  // RowFormats maps row to XF, ColFormats column to XF, and RowHeights row to height.
  std::map<int32_t, int32_t> RowFormats, ColFormats, RowHeights;
  std::map<int32_t, bool> HiddenRows;

  using TExcelFile::GetCellFormat;
  using TExcelFile::GetSheetIndex;
  using TExcelFile::GetRowHeight;
  using TExcelFile::NewFile;
  using TExcelFile::Open;
  using TExcelFile::Recalc;
  using TExcelFile::Save;
  using TExcelFile::SetCellFromString;

  // The clone begins with the constructor's palette, theme and sheets and then receives what
  // CopySettingsTo passes on. This override itself copies none of the cells, formats or recorded
  // calls.
  std::unique_ptr<TExcelFile> MemberwiseClone() override {
    auto clone = std::make_unique<TFakeWorkbook>();
    CopySettingsTo(*clone);
    return clone;
  }
  void NewFile(int32_t sheetCount, TExcelFileFormat fileFormat) override {
    // The range check comes first, so a count that it rejects by throwing leaves both LastNewFile
    // and Sheets untouched.
    CheckRange(sheetCount, 1, MaxSheetCount, TVevParam::SheetCount);
    LastNewFile = TNewFileCall{sheetCount, fileFormat};
    Sheets.clear();
    // One digit numbers each sheet: i % 10 yields Sheet1 to Sheet9, then Sheet0 for the tenth.
    for (int32_t i = 1; i <= sheetCount; ++i) Sheets.push_back(u"Sheet" + std::u16string(1, char16_t(u'0' + i % 10)));
  }
  // No file is touched. Of the two spans just the lengths are kept, so a test can check how many
  // formats arrived but not which.
  void Open(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow,
            int32_t firstCol, std::span<const ColumnImportType> columnFormats,
            std::span<const std::u16string> dateFormats, const TEncoding* encoding, bool detectBOM) override {
    LastOpen = TFileCall{fileName, false, fileFormat, delimiter, firstRow, firstCol, columnFormats.size(),
                         dateFormats.size(), encoding, detectBOM};
  }
  void Open(TStream&, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow, int32_t firstCol,
            std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
            const TEncoding* encoding, bool detectBOM) override {
    LastOpen = TFileCall{u"", true, fileFormat, delimiter, firstRow, firstCol, columnFormats.size(),
                         dateFormats.size(), encoding, detectBOM};
  }
  // The zeros and the final false fill the fields that only Open has a parameter for.
  void Save(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter,
            const TEncoding* encoding) override {
    LastSave = TFileCall{fileName, false, fileFormat, delimiter, 0, 0, 0, 0, encoding, false};
  }
  void Save(TStream&, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding) override {
    LastSave = TFileCall{u"", true, fileFormat, delimiter, 0, 0, 0, 0, encoding, false};
  }
  void SetCellFromString(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                         std::span<const std::u16string> dateFormats) override {
    // The date formats are copied into a vector, because a span does not own its strings and they
    // may be gone once the caller returns.
    LastSetCell = TSetCellCall{row, col, text, xf, {dateFormats.begin(), dateFormats.end()}};
  }
  void Recalc(bool forced) override { LastRecalcForced = forced; }
  int32_t Get_ActiveSheet() override { return ActiveSheet; }
  // The sheet argument is ignored, so an entry in CellFormats applies to every sheet. -1 reports a
  // cell without a format of its own; the row and column versions below do the same.
  int32_t GetCellFormat(int32_t, int32_t row, int32_t col) override {
    auto it = CellFormats.find({row, col});
    return it == CellFormats.end() ? -1 : it->second;
  }
  int32_t GetRowFormat(int32_t, int32_t row) override {
    auto it = RowFormats.find(row);
    return it == RowFormats.end() ? -1 : it->second;
  }
  int32_t GetColFormat(int32_t, int32_t col) override {
    auto it = ColFormats.find(col);
    return it == ColFormats.end() ? -1 : it->second;
  }
  // contains is asked first because operator[] alone would insert an entry for each row queried. A
  // row without an entry has height 255.
  int32_t GetRowHeight(int32_t row) override { return RowHeights.contains(row) ? RowHeights[row] : 255; }
  bool GetRowHidden(int32_t row) override { return HiddenRows.contains(row) && HiddenRows[row]; }

  // ---- Cells for the calculation services: (sheet, row, col) -> value
  std::map<std::tuple<int32_t, int32_t, int32_t>, TCellValue> Cells;
  // Counts numeric reads too, since GetCellValueNumericAndRecalc goes through
  // GetCellValueAndRecalc.
  int32_t CellReads = 0;
  bool Recalculating = false;
  int32_t CleanFlagsCalls = 0;
  // Run by InternalRecalc when set; while it is empty, a recalculation does nothing. It receives
  // the workbook, so it can change Cells as a real calculation would.
  std::function<void(TFakeWorkbook&, bool forced, TUnsupportedFormulaList*)> OnInternalRecalc;

  // Returns the stored value without calculating anything. A cell absent from the map reads as a
  // default TCellValue.
  TCellValue GetCellValueAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState*) override {
    ++CellReads;
    auto it = Cells.find({sheet, row, col});
    return it == Cells.end() ? TCellValue() : it->second;
  }
  // Only a number supplies the return value; text, booleans and errors give 0, so the caller must
  // look at kind. errorCode is 255 unless the cell holds an error.
  double GetCellValueNumericAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* state,
                                      TCellContentKind& kind, int32_t& errorCode) override {
    const TCellValue v = GetCellValueAndRecalc(sheet, row, col, state);
    kind = v.Kind;
    errorCode = v.IsError() ? static_cast<int32_t>(v.AsError()) : 255;
    return v.IsNumber() ? v.AsNumber() : 0;
  }
  TCalcState* CurrentCalcState() override { return nullptr; }
  // Gives the highest row that has an entry, not the number of entries: cells in rows 2 and 7 give
  // 7. A sheet without entries gives 0.
  int32_t GetRowCount(int32_t sheet) override {
    int32_t last = 0;
    for (const auto& [key, value] : Cells)
      if (std::get<0>(key) == sheet) last = std::max(last, std::get<1>(key));
    return last;
  }
  void CleanFlags() override { ++CleanFlagsCalls; }
  void SetRecalculating(bool value) override { Recalculating = value; }
  void InternalRecalc(bool forced, TUnsupportedFormulaList* unsupported) override {
    if (OnInternalRecalc) OnInternalRecalc(*this, forced, unsupported);
  }

  // ---- Calls that the remaining convenience overloads forward, as text
  std::vector<std::string> Calls;
  // Builds one line per call, such as DeleteRange(1,2,0). Booleans print as 0 or 1, because the
  // stream is not set to boolalpha.
  template <class... A>
  void Log(const char* name, const A&... args) {
    std::ostringstream out;
    out << name << '(';
    // Empty for the first argument; the fold then sets it to a comma, so no comma leads or trails.
    const char* sep = "";
    ((out << sep << args, sep = ","), ...);
    out << ')';
    Calls.push_back(out.str());
  }

  using TExcelFile::DeleteRange;
  using TExcelFile::GetCellValue;
  using TExcelFile::GetCellValueIndexed;
  using TExcelFile::GetStringFromCell;
  using TExcelFile::GetStyle;
  using TExcelFile::InsertAndCopyRange;
  using TExcelFile::InsertAndCopySheets;
  using TExcelFile::IsDefinedFunction;
  using TExcelFile::SetRowFormat;
  using TExcelFile::SetRowOutlineLevel;

  void InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t sheetCount, TExcelFile* source) override {
    // The source is logged as a word, because a pointer's address would differ from run to run.
    Log("InsertAndCopySheets", copyFrom, insertBefore, sheetCount, source == nullptr ? "null" : "source");
  }
  // The incoming xf is logged before 12 replaces it, so a test sees both what the overload passed
  // in and whether it hands the result back.
  TCellValue GetCellValue(int32_t row, int32_t col, int32_t& xf) override {
    Log("GetCellValue", row, col, xf);
    xf = 12;
    return TCellValue(1.0);
  }
  // Leaves xf as it arrived, unlike GetCellValue.
  TCellValue GetCellValueIndexed(int32_t sheet, int32_t row, int32_t index, int32_t& xf) override {
    Log("GetCellValueIndexed", sheet, row, index, xf);
    return TCellValue();
  }
  TRichString GetStringFromCell(int32_t sheet, int32_t row, int32_t col, int32_t& xf, TUIColor& color) override {
    Log("GetStringFromCell", sheet, row, col, xf, color.IsEmpty() ? "empty" : "colour");
    return TRichString(u"text");
  }
  // The style name is not logged, so expected text holds just the flag.
  TVevFormat GetStyle(std::u16string_view, bool convertToCellStyle) override {
    Log("GetStyle", convertToCellStyle);
    return TVevFormat();
  }
  void SetRowFormat(int32_t row, const TVevFormat&, bool resetRow) override { Log("SetRowFormat", row, resetRow); }
  // The range and the insert mode are left out of the log; InsertAndCopyRange omits them as well.
  void DeleteRange(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange&, TVevInsertMode, bool flag) override {
    Log("DeleteRange", firstSheet, lastSheet, flag);
  }
  void SetRowOutlineLevel(int32_t firstRow, int32_t lastRow, int32_t level) override {
    Log("SetRowOutlineLevel", firstRow, lastRow, level);
  }
  void InsertAndCopyRange(const TXlsCellRange&, int32_t destRow, int32_t destCol, int32_t destCount, TVevInsertMode,
                          int32_t copyMode, TExcelFile* source, int32_t sourceSheet, bool flag) override {
    Log("InsertAndCopyRange", destRow, destCol, destCount, copyMode, source == nullptr ? "null" : "source",
        sourceSheet, flag);
  }
  // Reports each name as defined and leaves info unchanged; the log shows whether the caller
  // passed in a null pointer.
  bool IsDefinedFunction(std::u16string_view, TUserDefinedFunctionContainer*& info) override {
    Log("IsDefinedFunction", info == nullptr ? "null" : "set");
    return true;
  }
};

} // namespace sarvex::test
