// The settings of the workbook object, of the workbook and of the active sheet: checked reads and
// writes of one field each, and the few that compute something (file version, paper size).
#include <algorithm>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/BitConverter.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Bit 0 of the default-row flags: the default height does not follow the default font.
constexpr int32_t DefaultRowCustomHeight = 0x01;
// Bit 1 of the same flags. The setters change one bit and keep the other.
constexpr int32_t DefaultRowHiddenFlag = 0x02;

// The sheet's page setup record, made with its defaults when the sheet has none.
TSetupRecord& Setup(TSheet& sheet) {
  // The print getters come through here as well, so merely reading the number of copies adds a
  // setup record to a sheet that had none.
  if (!sheet.PageSetup->Setup) sheet.PageSetup->SetSetup(std::make_unique<TSetupRecord>());
  return *sheet.PageSetup->Setup;
}

// Creates the settings on first use. Setters need this; getters such as Get_PrintGridLines test
// the pointer instead, so that reading leaves the sheet unchanged.
TSheetGlobals& SheetSettings(TSheet& sheet) {
  if (!sheet.SheetGlobals) sheet.SheetGlobals = std::make_unique<TSheetGlobals>();
  return *sheet.SheetGlobals;
}

// Like the page setup, the calculation options are created on the first read or write, so a getter
// returns their defaults.
TCalcOptions& Calc(TWorkbookGlobals& globals) {
  if (!globals.CalcOptions) globals.CalcOptions = std::make_unique<TCalcOptions>();
  return *globals.CalcOptions;
}

// The fallback paper: A4 measures with an empty name, which lets a caller tell it from an A4 that
// was really chosen.
TPaperDimensions UnnamedA4() {
  TPaperDimensions a4 = TPaperDimensions::Create(TPaperSize::A4);
  a4.PaperName.clear();
  return a4;
}

// DEVMODE fields, counted from the start of the driver data (a two-byte prefix comes first).
constexpr size_t DevModeMinimumSize = 0x56;
// Four bytes long, read as two words. All these offsets are those of the Unicode DEVMODE plus the
// two-byte prefix.
constexpr size_t DevModeFieldsAt = 0x4A;
constexpr size_t DevModePaperSizeAt = 0x50;
constexpr size_t DevModePaperLengthAt = 0x52;
constexpr size_t DevModePaperWidthAt = 0x54;
// Each bit says that the driver filled the matching field; without it the field's content must be
// ignored.
constexpr uint32_t DevModePaperSizeGiven = 0x2;
constexpr uint32_t DevModePaperLengthGiven = 0x4;
constexpr uint32_t DevModePaperWidthGiven = 0x8;

// Joins two bytes, low byte first: 0x34 0x08 gives 0x0834, which is 2100. There is no bounds check
// here, so callers must make sure that at + 1 lies inside the data.
uint16_t Word(const std::vector<uint8_t>& data, size_t at) {
  return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

} // namespace

// ---- The workbook object ----------------------------------------------------------------------------

TExcelFileFormat TXlsFile::Get_ExcelFileFormat() {
  CheckFileOpen();
  const TBOFRecord* bof = Globals().BOF.get();
  // The last-saved-by version of a BIFF8 BOF.
  const int32_t version = bof && bof->Data.size() > 13 ? bof->Data[13] : 0;
  switch (version) {
  case 0: case 1: case 2: case 3: return TExcelFileFormat::v2003;
  case 4: return TExcelFileFormat::v2007;
  case 6: return TExcelFileFormat::v2010;
  case 7: return TExcelFileFormat::v2013;
  // Every value not listed, 5 included, is reported as v2016.
  default: return TExcelFileFormat::v2016;
  }
}

void TXlsFile::Set_WidthCorrection(double value) {
  // Both ends are excluded. A value outside them, or NaN, is ignored without an error and the old
  // correction stays in force, so callers have to read it back to know whether it was taken.
  if (value > 0 && value < 2) FWidthCorrection = value;
}

void TXlsFile::Set_HeightCorrection(double value) {
  if (value > 0 && value < 2) FHeightCorrection = value;
}

void TXlsFile::Set_ScreenScaling(int32_t value) {
  // In contrast to the two corrections above, a bad scaling is refused by the range check. 100 and
  // 500 themselves are allowed.
  CheckRange(value, 100, 500, TVevParam::ScreenScaling);
  FScreenScaling = value;
}

void TXlsFile::Set_RecalcMode(TRecalcMode value) {
  // The mode can be chosen only while there is no workbook or it has no sheets yet. The null test
  // comes first because this setter, unlike most here, may be called without an open file.
  if (FWorkbook && FWorkbook->Get_SheetCount() > 0) TVevMessages::ThrowException(VevErr{58});
  FRecalcMode = value;
}

// ---- The workbook -------------------------------------------------------------------------------------

void TXlsFile::Set_OptionsDates1904(bool value) {
  CheckFileOpen();
  // Only the flag changes; no cell is converted. The two date systems lie 1462 days apart, so
  // dates already stored as numbers will show as different days.
  Globals().Dates1904 = value;
}

bool TXlsFile::Get_OptionsR1C1() {
  CheckFileOpen();
  // Called only for its side effect: it makes sure the calculation options exist before the
  // workbook is asked for its reference style.
  Calc(Globals());
  return FWorkbook->Get_R1C1();
}

void TXlsFile::Set_OptionsR1C1(bool value) {
  CheckFileOpen();
  // As in the getter, the options have to exist before the style is set.
  Calc(Globals());
  FWorkbook->Set_R1C1(value);
}

bool TXlsFile::Get_OptionsSaveExternalLinkValues() {
  CheckFileOpen();
  return Globals().Get_SaveExternalLinkValues();
}

void TXlsFile::Set_OptionsSaveExternalLinkValues(bool value) {
  CheckFileOpen();
  Globals().Set_SaveExternalLinkValues(value);
}

int32_t TXlsFile::Get_OptionsMultithreadRecalc() {
  CheckFileOpen();
  return Globals().Get_MultithreadRecalc();
}

void TXlsFile::Set_OptionsMultithreadRecalc(int32_t value) {
  CheckFileOpen();
  Globals().Set_MultithreadRecalc(value);
}

bool TXlsFile::Get_OptionsForceFullRecalc() {
  CheckFileOpen();
  return Globals().Get_ForceFullRecalc();
}

void TXlsFile::Set_OptionsForceFullRecalc(bool value) {
  CheckFileOpen();
  Globals().Set_ForceFullRecalc(value);
}

bool TXlsFile::Get_OptionsFullRecalcOnLoad() {
  CheckFileOpen();
  // This flag is a field apart from FullRecalcOnLoadMode; setting the mode below does not change
  // it.
  return Globals().FullRecalcOnLoad;
}

int32_t TXlsFile::Get_OptionsFullRecalcOnLoadMode() {
  CheckFileOpen();
  return Globals().FullRecalcOnLoadMode;
}

void TXlsFile::Set_OptionsFullRecalcOnLoadMode(int32_t value) {
  CheckFileOpen();
  // 0 when formulas need it, 1 always, 2 never: the saves know no other value.
  CheckRange(value, 0, 2, TVevParam::Index);
  Globals().FullRecalcOnLoadMode = value;
}

TRecalcMode TXlsFile::Get_OptionsRecalcMode() {
  CheckFileOpen();
  // A plain cast in both directions, so the numbers of TRecalcMode have to stay equal to the
  // stored mode numbers.
  return static_cast<TRecalcMode>(Calc(Globals()).CalcMode);
}

void TXlsFile::Set_OptionsRecalcMode(TRecalcMode value) {
  CheckFileOpen();
  Calc(Globals()).CalcMode = static_cast<int32_t>(value);
}

int32_t TXlsFile::Get_OptionsRecalcMaxIterations() {
  CheckFileOpen();
  // In Excel, the iteration count and the maximum change take effect only while circular
  // references are allowed, that is, while Iteration is on. Setting them here does not turn it on.
  return Calc(Globals()).CalcCount;
}

void TXlsFile::Set_OptionsRecalcMaxIterations(int32_t value) {
  CheckFileOpen();
  Calc(Globals()).CalcCount = value;
}

bool TXlsFile::Get_OptionsRecalcCircularReferences() {
  CheckFileOpen();
  return Calc(Globals()).Iteration;
}

void TXlsFile::Set_OptionsRecalcCircularReferences(bool value) {
  CheckFileOpen();
  // Switches iteration alone and leaves the count and the maximum change as they were.
  Calc(Globals()).Iteration = value;
}

double TXlsFile::Get_OptionsRecalcMaxChange() {
  CheckFileOpen();
  return Calc(Globals()).Delta;
}

void TXlsFile::Set_OptionsRecalcMaxChange(double value) {
  CheckFileOpen();
  Calc(Globals()).Delta = value;
}

bool TXlsFile::Get_OptionsAutoCompressPictures() {
  CheckFileOpen();
  return Globals().Get_AutoCompressPictures();
}

void TXlsFile::Set_OptionsAutoCompressPictures(bool value) {
  CheckFileOpen();
  Globals().Set_AutoCompressPictures(value);
}

bool TXlsFile::Get_OptionsCheckCompatibility() {
  CheckFileOpen();
  return Globals().Get_CheckCompatibility();
}

void TXlsFile::Set_OptionsCheckCompatibility(bool value) {
  CheckFileOpen();
  Globals().Set_CheckCompatibility(value);
}

bool TXlsFile::Get_OptionsBackup() {
  CheckFileOpen();
  return Globals().Backup;
}

void TXlsFile::Set_OptionsBackup(bool value) {
  CheckFileOpen();
  Globals().Backup = value;
}

bool TXlsFile::Get_HasModifyPassword() {
  CheckFileOpen();
  const TFileEncryption& records = *Globals().FileEncryption;
  // Both records are required: a file with only the sharing record or only the write-protection
  // record is reported as having no modify password.
  return records.FileSharing() && records.WriteProt();
}

TWorkbookProtectionOptions TXlsFile::Get_WorkbookProtectionOptions() {
  CheckFileOpen();
  return Globals().WorkbookProtection->GetOptions();
}

void TXlsFile::Set_WorkbookProtectionOptions(const TWorkbookProtectionOptions& value) {
  CheckFileOpen();
  Globals().WorkbookProtection->SetOptions(value);
}

TSharedWorkbookProtectionOptions TXlsFile::Get_SharedWorkbookProtectionOptions() {
  CheckFileOpen();
  return Globals().WorkbookProtection->GetSharedOptions();
}

void TXlsFile::Set_SharedWorkbookProtectionOptions(const TSharedWorkbookProtectionOptions& value) {
  CheckFileOpen();
  Globals().WorkbookProtection->SetSharedOptions(value);
}

std::u16string TXlsFile::Get_WriteAccess() {
  CheckFileOpen();
  const TWriteAccessRecord* record = Globals().FileEncryption->WriteAccess.get();
  // A workbook without the record gives an empty string, the same as one whose user name is empty.
  return record ? record->Get_UserName() : std::u16string();
}

void TXlsFile::Set_WriteAccess(std::u16string_view value) {
  CheckFileOpen();
  // Changes a record that is already there. With none, no record is made and no error is raised.
  if (TWriteAccessRecord* record = Globals().FileEncryption->WriteAccess.get()) record->Set_UserName(value);
}

std::vector<bool> TXlsFile::Get_GetUsedPaletteColors() {
  TWorkbookGlobals& g = Globals();
  // One slot more than the palette has colours, so that an index equal to ColorPaletteCount is
  // still valid.
  std::vector<bool> used(ColorPaletteCount + 1, false);
  // Cell and style formats are both searched, so a colour that only a style uses is marked as
  // well. A list that does not exist adds nothing.
  for (const TXFRecordList* list : {g.CellXF.get(), g.StyleXF.get()}) {
    if (!list) continue;
    const std::vector<bool> inList = list->GetUsedColors(ColorPaletteCount + 1, *g.Fonts, *g.Borders, *g.Patterns);
    // The results are joined with OR, so the second list can't clear what the first one marked.
    // The double bound covers a returned vector of another length.
    for (size_t i = 0; i < used.size() && i < inList.size(); ++i) used[i] = used[i] || inList[i];
  }
  return used;
}

int32_t TXlsFile::Get_CustomTableStyleCount() {
  CheckFileOpen();
  return Globals().XlsxTableStyles->Get_Count();
}

// ---- The active sheet ----------------------------------------------------------------------------------

bool TXlsFile::Get_HasSheetPassword() {
  const TSheetProtection& protection = *Sheet(FActiveSheet).Protection;
  // A password may be kept as the short legacy value or as a newer hash, and either one is enough.
  // A password record without a value does not count.
  return (protection.Password && protection.Password->Get_HasValue()) || !protection.Hash.IsEmpty();
}

TSheetProtectionOptions TXlsFile::Get_SheetProtectionOptions() {
  return Sheet(FActiveSheet).GetSheetProtectionOptions();
}

void TXlsFile::Set_SheetProtectionOptions(const TSheetProtectionOptions& value) {
  Sheet(FActiveSheet).SetSheetProtectionOptions(value);
}

int32_t TXlsFile::Get_ChartCount() { return Sheet(FActiveSheet).Get_ChartCount(); }

int32_t TXlsFile::Get_RowCount() { return Sheet(FActiveSheet).Cells->Get_Count(); }

int32_t TXlsFile::Get_ColCount() {
  const TSheet& sheet = Sheet(FActiveSheet);
  // Columns can have formats without cells and cells without formats, so the larger count wins: 3
  // formatted columns and data up to column 10 give 10.
  return std::max(sheet.Columns->Get_ColCount(), sheet.Cells->Get_ColCount());
}

int32_t TXlsFile::Get_ColFormatCount() { return Sheet(FActiveSheet).Columns->Get_ColCount(); }

// Leaves column formats out; Get_ColFormatCount gives the opposite half.
int32_t TXlsFile::Get_ColCountOnlyData() { return Sheet(FActiveSheet).Cells->Get_ColCount(); }

bool TXlsFile::Get_DefaultRowHeightAutomatic() {
  // The stored bit means a custom height, so the answer is its inverse.
  return (Sheet(FActiveSheet).Get_DefRowFlags() & DefaultRowCustomHeight) == 0;
}

void TXlsFile::Set_DefaultRowHeightAutomatic(bool value) {
  TSheet& sheet = Sheet(FActiveSheet);
  // The settings object has to exist before the flags are read and written below, so it is created
  // here if needed.
  SheetSettings(sheet);
  const int32_t flags = sheet.Get_DefRowFlags();
  // Only bit 0 changes. With flags 0x03, true gives 0x02 and the hidden bit survives; false then
  // brings back 0x03.
  sheet.Set_DefRowFlags(value ? flags & ~DefaultRowCustomHeight : flags | DefaultRowCustomHeight);
}

bool TXlsFile::Get_DefaultRowHidden() { return (Sheet(FActiveSheet).Get_DefRowFlags() & DefaultRowHiddenFlag) != 0; }

void TXlsFile::Set_DefaultRowHidden(bool value) {
  TSheet& sheet = Sheet(FActiveSheet);
  SheetSettings(sheet);
  const int32_t flags = sheet.Get_DefRowFlags();
  // Works on bit 1 only: flags 0x01 become 0x03 for true, so the custom-height bit is kept.
  sheet.Set_DefRowFlags(value ? flags | DefaultRowHiddenFlag : flags & ~DefaultRowHiddenFlag);
}

// Reads the default header alone, whereas the setter writes all of them. If the sheet has
// different first-page or even-page headers, they don't show here.
std::u16string TXlsFile::Get_PageHeader() { return Sheet(FActiveSheet).PageSetup->HeaderAndFooter.Get_DefaultHeader(); }

void TXlsFile::Set_PageHeader(std::u16string_view value) {
  // Replaces the special headers together with the default one, so separate texts for other pages
  // are lost.
  Sheet(FActiveSheet).PageSetup->HeaderAndFooter.SetAllHeaders(std::u16string(value));
}

std::u16string TXlsFile::Get_PageFooter() { return Sheet(FActiveSheet).PageSetup->HeaderAndFooter.Get_DefaultFooter(); }

void TXlsFile::Set_PageFooter(std::u16string_view value) {
  Sheet(FActiveSheet).PageSetup->HeaderAndFooter.SetAllFooters(std::u16string(value));
}

bool TXlsFile::Get_PrintGridLines() {
  const TSheet& sheet = Sheet(FActiveSheet);
  // A sheet without settings reads as false, and nothing is created for it.
  return sheet.SheetGlobals && sheet.SheetGlobals->PrintGridLines;
}

void TXlsFile::Set_PrintGridLines(bool value) { SheetSettings(Sheet(FActiveSheet)).PrintGridLines = value; }

bool TXlsFile::Get_PrintHeadings() {
  const TSheet& sheet = Sheet(FActiveSheet);
  return sheet.SheetGlobals && sheet.SheetGlobals->PrintHeaders;
}

void TXlsFile::Set_PrintHeadings(bool value) { SheetSettings(Sheet(FActiveSheet)).PrintHeaders = value; }

bool TXlsFile::Get_PrintHCentered() { return Sheet(FActiveSheet).PageSetup->HCenter; }

void TXlsFile::Set_PrintHCentered(bool value) { Sheet(FActiveSheet).PageSetup->HCenter = value; }

bool TXlsFile::Get_PrintVCentered() { return Sheet(FActiveSheet).PageSetup->VCenter; }

void TXlsFile::Set_PrintVCentered(bool value) { Sheet(FActiveSheet).PageSetup->VCenter = value; }

bool TXlsFile::Get_PrintToFit() {
  const TSheet& sheet = Sheet(FActiveSheet);
  return sheet.SheetGlobals && sheet.SheetGlobals->WsBool.FitToPage;
}

// Switches fitting on or off without touching the page counts, which live in the setup record.
void TXlsFile::Set_PrintToFit(bool value) { SheetSettings(Sheet(FActiveSheet)).WsBool.FitToPage = value; }

// Not a pure read: a sheet without a setup record receives one with default values, whose number
// of copies is then returned.
int32_t TXlsFile::Get_PrintCopies() { return Setup(Sheet(FActiveSheet)).Get_Copies(); }

void TXlsFile::Set_PrintCopies(int32_t value) { Setup(Sheet(FActiveSheet)).Set_Copies(value); }

int32_t TXlsFile::Get_PrintXResolution() { return Setup(Sheet(FActiveSheet)).Get_HPrintRes(); }

void TXlsFile::Set_PrintXResolution(int32_t value) { Setup(Sheet(FActiveSheet)).Set_HPrintRes(value); }

int32_t TXlsFile::Get_PrintYResolution() { return Setup(Sheet(FActiveSheet)).Get_VPrintRes(); }

void TXlsFile::Set_PrintYResolution(int32_t value) { Setup(Sheet(FActiveSheet)).Set_VPrintRes(value); }

int32_t TXlsFile::Get_PrintOptions() { return Sheet(FActiveSheet).Get_PrintOptions(); }

void TXlsFile::Set_PrintOptions(int32_t value) { Sheet(FActiveSheet).Set_PrintOptions(value); }

bool TXlsFile::Get_PrintLandscape() { return Sheet(FActiveSheet).Get_PrintLandscape(); }

void TXlsFile::Set_PrintLandscape(bool value) { Sheet(FActiveSheet).Set_PrintLandscape(value); }

int32_t TXlsFile::Get_PrintScale() {
  const int32_t scale = Setup(Sheet(FActiveSheet)).Get_Scale();
  // A stored scale of 0 or less is no usable percentage and reads as 100. The record keeps its
  // value, and the setter does not limit what it stores.
  return scale <= 0 ? 100 : scale;
}

void TXlsFile::Set_PrintScale(int32_t value) { Setup(Sheet(FActiveSheet)).Set_Scale(value); }

int32_t TXlsFile::Get_PrintFirstPageNumber() {
  // The start page is optional in the record. With none set the answer is 1, so a result of 1 does
  // not tell whether the number was given.
  return Setup(Sheet(FActiveSheet)).Get_PageStart().value_or(1);
}

void TXlsFile::Set_PrintFirstPageNumber(int32_t value) { Setup(Sheet(FActiveSheet)).Set_PageStart(value); }

// The horizontal and vertical page counts are values of the setup record. Writing them does not
// turn on PrintToFit, which is a separate flag.
int32_t TXlsFile::Get_PrintNumberOfHorizontalPages() { return Setup(Sheet(FActiveSheet)).Get_FitWidth(); }

void TXlsFile::Set_PrintNumberOfHorizontalPages(int32_t value) { Setup(Sheet(FActiveSheet)).Set_FitWidth(value); }

int32_t TXlsFile::Get_PrintNumberOfVerticalPages() { return Setup(Sheet(FActiveSheet)).Get_FitHeight(); }

void TXlsFile::Set_PrintNumberOfVerticalPages(int32_t value) { Setup(Sheet(FActiveSheet)).Set_FitHeight(value); }

// The number is cast without a check, so a paper the enum does not name can come out;
// Get_PrintPaperDimensions handles that case.
TPaperSize TXlsFile::Get_PrintPaperSize() { return static_cast<TPaperSize>(Setup(Sheet(FActiveSheet)).Get_PaperSize()); }

void TXlsFile::Set_PrintPaperSize(TPaperSize value) {
  Setup(Sheet(FActiveSheet)).Set_PaperSize(static_cast<int32_t>(value));
}

TPaperDimensions TXlsFile::Get_PrintPaperDimensions() {
  TPaperDimensions result = TPaperDimensions::Create(Get_PrintPaperSize());
  // A positive width shows that the size is a known one, and the driver data is then not
  // consulted.
  if (result.Width > 0) return result;
  // A paper the page setup does not name: the printer driver's DEVMODE may give it. Every field
  // is read only when the data holds it.
  const TPrinterDriverSettings driver = Sheet(FActiveSheet).Get_PrinterDriverSettings();
  const std::vector<uint8_t>& data = driver.GetData();
  // The first two bytes must both be zero for the rest to be read as DEVMODE. The size test guards
  // the byte reads beside it and the fixed offsets that follow.
  if (data.size() <= DevModeMinimumSize || data[0] != 0 || data[1] != 0) return UnnamedA4();
  // The flags are 32 bits wide, low word first, so the second word is shifted up by 16.
  const uint32_t fields = static_cast<uint32_t>(Word(data, DevModeFieldsAt)) |
                          (static_cast<uint32_t>(Word(data, DevModeFieldsAt + 2)) << 16);
  // A4 is the base for what follows: a driver that gives only a width still gets a usable height.
  result = UnnamedA4();
  if (fields & DevModePaperSizeGiven) {
    const TPaperDimensions named = TPaperDimensions::Create(static_cast<TPaperSize>(Word(data, DevModePaperSizeAt)));
    // A driver paper number with no known measures is skipped, leaving A4 as the base.
    if (named.Width > 0) result = named;
  }
  // An explicit width overrides the named paper. DEVMODE stores tenths of a millimetre, so 2100
  // means 210 mm.
  if ((fields & DevModePaperWidthGiven) && data.size() >= DevModePaperWidthAt + 2) {
    result.PaperName = u"Custom";
    result.Width = TPaperDimensions::mm(Word(data, DevModePaperWidthAt) / 10.0);
  }
  // Handled apart from the width, so a driver may override just one side: with only a length of
  // 1480, the height becomes 148 mm and the width stays that of the base paper.
  if ((fields & DevModePaperLengthGiven) && data.size() >= DevModePaperLengthAt + 2) {
    result.PaperName = u"Custom";
    result.Height = TPaperDimensions::mm(Word(data, DevModePaperLengthAt) / 10.0);
  }
  // A given field can still contain 0. Plain A4 is returned then, so callers never get a paper
  // without an area.
  if (result.Width <= 0 || result.Height <= 0) return UnnamedA4();
  return result;
}

} // namespace sarvex
