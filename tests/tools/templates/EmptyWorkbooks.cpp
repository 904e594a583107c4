#include "EmptyWorkbooks.h"

#include "../../sarvex/records/RecordingStream.h"
#include "../../sarvex/workbook/XFStore.h"

#include <algorithm>
#include <span>

#include "sarvex/drawingml/ThemePackage.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/ExcelFile.h"
#include "../../sarvex/core/OneSheetWorkbook.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/BaseSection.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/BorderList.h"
#include "sarvex/styles/BuiltInStyles.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/styles/ThemeColorScheme.h"
#include "sarvex/styles/ThemeFontScheme.h"
#include "sarvex/styles/ThemeFont.h"

namespace sarvex::templates {

namespace {

// A record output stream that keeps the bytes.
using TTemplateStream = test::TRecordingStream;

// What the five templates differ in.
struct TTemplateKind {
  TExcelFileFormat Format = TExcelFileFormat::v2003;
  bool Later() const { return Format != TExcelFileFormat::v2003; }
  // Byte 13 of both BOF records.
  uint8_t LastSaved() const {
    switch (Format) {
    case TExcelFileFormat::v2007: return 4;
    case TExcelFileFormat::v2010: return 6;
    case TExcelFileFormat::v2013: return 7;
    case TExcelFileFormat::v2016: return 8;
    default: return 1;
    }
  }
  bool FullTheme() const { return Format == TExcelFileFormat::v2013 || Format == TExcelFileFormat::v2016; }
  int32_t Resolution() const { return Format == TExcelFileFormat::v2016 ? 600 : 300; }
};

// The little of a workbook that cell formats ask while writing: the default palette and the
// theme's colours, so that theme and RGB colours get their nearest palette index.
class TPaletteWorkbook : public sarvex::test::TOneSheetWorkbook {
public:
  explicit TPaletteWorkbook(const TThemeRecord& theme) : FTheme(theme) {
    for (uint32_t rgb : DefaultColorPalette) FPalette.push_back(TUIColor::FromArgb(0xFF000000u | rgb));
  }
  TVevFont GetFont(int32_t) override { return TVevFormat::CreateStandard2007().Font; }
  int32_t AddFont(const TVevFont&) override { return 0; }
  TVevFont GetDefaultFont() override { return TVevFormat::CreateStandard2007().Font; }
  TUIColor GetColorPalette(int32_t index) override { return FPalette.at(static_cast<size_t>(index - 1)); }
  int32_t NearestColorIndex(TUIColor color) override {
    std::vector<TLabColor> lab(FPalette.begin(), FPalette.end());
    return NearestLabIndex(lab, TLabColor(color));
  }
  int32_t GetColorPaletteVersion() override { return 0; }
  TDrawingColor GetColorTheme(TThemeColor theme) override {
    return FTheme.Theme->Get_Elements()->Get_ColorScheme()->Get_Item(theme);
  }
  TCoreThemeFont* GetThemeFont(TFontScheme) override { return nullptr; }

private:
  const TThemeRecord& FTheme;
  std::vector<TUIColor> FPalette;
};

TSaveData& NoSaveData() {
  static TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  return saveData;
}

// Every template's BOF: BIFF8, the build and year of the BIFF8 layout, the file-history flags,
// lowest version 6 and the template's last-saved version. Written as the record holds it: a
// save writes its own build stamp instead.
void SaveBof(IDataStream& s, uint16_t type, const TTemplateKind& kind) {
  const TBOFRecord bof(0x0809, Bof(type, 0x1CFE, 0x07CD, 0x000040C1, 6, kind.LastSaved()));
  bof.SaveDataToStream(s, bof.Data);
}

void SaveRaw(IDataStream& s, int32_t id, std::vector<uint8_t> body) {
  TxBaseRecord(id, std::move(body)).SaveToStream(s, NoSaveData(), 0);
}

std::vector<uint8_t> Word(uint16_t value) { return TRecordWriter::W(value); }

// The 2007-and-later currency formats 5 to 8; 41 to 44 (null here) are those of the Comma and
// Currency styles.
constexpr std::pair<int32_t, const char16_t*> DollarFormats[] = {
    {5, u"\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, u"\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, u"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, u"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {42, nullptr},
    {41, nullptr},
    {44, nullptr},
    {43, nullptr},
};

constexpr std::pair<int32_t, const char16_t*> EuroFormats[] = {
    {5, u"#,##0\\ \"\u20AC\";\\-#,##0\\ \"\u20AC\""},
    {6, u"#,##0\\ \"\u20AC\";[Red]\\-#,##0\\ \"\u20AC\""},
    {7, u"#,##0.00\\ \"\u20AC\";\\-#,##0.00\\ \"\u20AC\""},
    {8, u"#,##0.00\\ \"\u20AC\";[Red]\\-#,##0.00\\ \"\u20AC\""},
    {42, u"_-* #,##0\\ \"\u20AC\"_-;\\-* #,##0\\ \"\u20AC\"_-;_-* \"-\"\\ \"\u20AC\"_-;_-@_-"},
    {41, u"_-* #,##0\\ _\u20AC_-;\\-* #,##0\\ _\u20AC_-;_-* \"-\"\\ _\u20AC_-;_-@_-"},
    {44, u"_-* #,##0.00\\ \"\u20AC\"_-;\\-* #,##0.00\\ \"\u20AC\"_-;_-* \"-\"??\\ \"\u20AC\"_-;_-@_-"},
    {43, u"_-* #,##0.00\\ _\u20AC_-;\\-* #,##0.00\\ _\u20AC_-;_-* \"-\"??\\ _\u20AC_-;_-@_-"},
};

// The 46 built-in styles besides Normal, in the order their style formats follow XF 15: the
// six number styles first, then the cell styles of the 2007 gallery.
std::vector<int32_t> LaterStyleIds() {
  std::vector<int32_t> ids = {3, 6, 4, 7, 5, 15, 16, 17, 18, 19, 26, 27, 28, 20, 21, 22, 23, 24, 10, 11, 53, 25};
  for (int32_t id = 29; id <= 52; ++id) ids.push_back(id);
  return ids;
}

// Every list a cell format reaches, starting empty.
struct TFormatStore : test::TXFStore {
  TFormatStore() : TXFStore(0) {}
};

TLinkedStyle Links(bool format, bool font, bool rest) {
  TLinkedStyle links;
  links.NumberFormatFromStyle = format;
  links.FontFromStyle = font;
  links.AlignmentFromStyle = links.BorderFromStyle = links.FillFromStyle = links.ProtectionFromStyle = rest;
  return links;
}

std::unique_ptr<TXFRecord> PlainXF(TFormatStore& store, int32_t font, int32_t format, bool isStyle,
                                          const TLinkedStyle& links) {
  // No lines and no line colours, as BIFF8 files store them.
  TVevBorders none = TVevBorders::Create();
  for (TVevOneBorder* side : {&none.Left, &none.Right, &none.Top, &none.Bottom, &none.Diagonal})
    side->Color = TExcelColor();
  const int32_t border = store.Borders.Add(none);
  const int32_t pattern = store.Patterns.Add(TVevFillPattern::Create());
  return std::make_unique<TXFRecord>(font, format, pattern, border, isStyle, isStyle ? TXFRecord::StyleParent : 0,
                                     THVevAlignment::General, TVVevAlignment::Bottom, true, false, false, false,
                                     false, 0, TVevReadingOrder::Context, 0, false, links);
}

// FONT, FORMAT, XF and STYLE records of the 97-2003 template: the XF layout of a BIFF8 file
// with its outline XFs on fonts 1 and 2, written record by record.
void SaveFormats2003(IDataStream& s) {
  TFormatStore store;
  for (int i = 0; i < 4; ++i) {
    const TFontRecord font(TVevFont::Create(u"Arial", 200, TExcelColor::Automatic(), TVevFontStyles::None,
                                            TVevUnderline::None, 0, 0, TFontScheme::None));
    font.SaveToStream(s, NoSaveData(), 0);
  }
  for (const auto& [id, code] : EuroFormats) TFormatRecord(code, id, false, u"").SaveToStream(s, NoSaveData(), 0);
  uint32_t crc = 0;
  const std::vector<int32_t> toNormal = {0};
  const auto xf = [&](int32_t font, int32_t format, bool isStyle, const TLinkedStyle& links) {
    PlainXF(store, font, format, isStyle, links)->SaveToStream(s, nullptr, &store.Globals, crc, toNormal);
  };
  xf(0, 0, true, Links(true, true, true));
  for (int32_t font : {1, 1, 2, 2}) xf(font, 0, true, Links(false, true, false));
  for (int i = 5; i <= 14; ++i) xf(0, 0, true, Links(false, true, false));
  xf(0, 0, false, Links(true, true, true));
  for (int32_t format : {43, 41, 44, 42, 9}) xf(1, format, true, Links(true, false, false));
  const std::pair<int32_t, int32_t> styles[] = {{3, 16}, {6, 17}, {4, 18}, {7, 19}, {0, 0}, {5, 20}};
  for (const auto& [id, at] : styles) TStyleRecord::CreateBuiltIn(id, at, -1)->SaveToStream(s, NoSaveData(), 0);
}

// FONT, FORMAT, the XF block (XF, XFCRC, XFEXT) and STYLE/STYLEEXT records of the later
// templates: Normal and the 46 other built-in styles of the 2007 gallery as the library defines
// them, written through the workbook's own format tables.
void SaveFormatsLater(IDataStream& s, const TTemplateKind& kind) {
  TFormatStore store;
  const TThemeRecord theme;
  TPaletteWorkbook workbook(theme);
  store.Globals.Workbook = &workbook;
  const std::u16string major = kind.FullTheme() ? u"Calibri Light" : u"Cambria";
  TVevFormat normal = TVevFormat::CreateStandard2007();
  normal.IsStyle = true;
  // Fonts 0 to 3 are the Normal font, as every BIFF8 file has them.
  for (int i = 0; i < 4; ++i) store.Fonts.Add(std::make_unique<TFontRecord>(normal.Font, false));
  for (const auto& [id, code] : DollarFormats) {
    const int32_t style = id == 41 ? 6 : id == 42 ? 7 : id == 43 ? 3 : 4;
    const std::u16string text = code ? code : TBuiltInStyles::GetInternalNameDef(style, nullptr).Format;
    store.Formats.SetBucket(std::make_unique<TFormatRecord>(text, id, false, u""));
  }
  store.StyleXF.Add(std::make_unique<TXFRecord>(normal, true, store.Globals, false));
  // The 14 outline styles (row and column levels 1 to 7) are style formats of their own at XF 1
  // to 14, with no STYLE record, as a loaded workbook holds them: so their XFs carry the Normal
  // font's extension like every other XF, and a load and save gives the same records back.
  for (int i = 1; i <= 14; ++i)
    store.StyleXF.Add(TXFRecord::LoadFromBiff8(TXFRecord::DefaultOutlineBody, store.Borders, store.Patterns, nullptr));
  store.Styles.AddBiff8Outlines();
  std::unique_ptr<TStyleRecord> normalStyle = TStyleRecord::CreateBuiltIn(0, 0, -1);
  std::vector<std::unique_ptr<TStyleRecord>> styles;
  styles.push_back(std::move(normalStyle));
  for (int32_t id : LaterStyleIds()) {
    TVevFormat f = TBuiltInStyles::GetInternalNameDef(id, nullptr);
    if (f.Font.Scheme == TFontScheme::Major) f.Font.Name = major;
    store.StyleXF.Add(std::make_unique<TXFRecord>(f, false, store.Globals, false));
    styles.push_back(TStyleRecord::CreateBuiltIn(id, store.StyleXF.Get_Count() - 1, -1));
  }
  TVevFormat cell = TVevFormat::CreateStandard2007();
  store.CellXF.Add(std::make_unique<TXFRecord>(cell, false, store.Globals, false));

  TSaveData saveData(0, &workbook, nullptr, nullptr, 0);
  store.Fonts.SaveToStream(s, saveData);
  store.Formats.SaveToStream(s, saveData);
  int32_t extra = 0;
  store.StyleXF.SaveAllToStream(s, store.Globals, store.CellXF, saveData.Offsets, extra);
  // A save writes the styles in name order, so the template holds them so.
  std::stable_sort(styles.begin(), styles.end(), [](const auto& a, const auto& b) { return a->CompareTo(b.get()) < 0; });
  for (std::unique_ptr<TStyleRecord>& style : styles) {
    // Every style carries its STYLEEXT, with no properties of its own.
    style->XFProps = {0, 0, 0, 0};
    style->SaveToStream(s, saveData, 0);
  }
  TTableStylesRecord tableStyles = [] {
    std::vector<uint8_t> body(12, 0);
    body[0] = 0x8E;
    body[1] = 0x08;
    TRecordWriter::Put32(body, 144);  // built-in table and pivot styles
    const std::u16string table = u"TableStyleMedium2", pivot = u"PivotStyleLight16";
    TRecordWriter::Put16(body, static_cast<uint32_t>(table.size()));
    TRecordWriter::Put16(body, static_cast<uint32_t>(pivot.size()));
    for (char16_t c : table) TRecordWriter::Put16(body, c);
    for (char16_t c : pivot) TRecordWriter::Put16(body, c);
    return TTableStylesRecord(std::move(body));
  }();
  tableStyles.SaveToStream(s, NoSaveData(), 0);
}

void SaveTheme(IDataStream& s, const TTemplateKind& kind) {
  TThemeRecord theme;
  if (kind.FullTheme()) {
    // The theme of the 2013 gallery differs from the built-in one by its heading font.
    theme.Theme->Get_Elements()->Get_FontScheme()->Get_MajorFont()->Latin.Typeface = u"Calibri Light";
    theme.InvalidateData();
    TThemePackageIO io;
    theme.CalcData(io, 1);
  } else {
    // Only the version of the built-in theme.
    theme.Data.assign(16, 0);
    BitOps::SetWord(theme.Data, 0, TThemeRecord::Id);
    BitOps::SetCardinal(theme.Data, 12, 124226);
  }
  theme.SaveToStream(s, NoSaveData(), 0);
}

// The globals; the BOUNDSHEET record points at sheetPosition.
void SaveGlobals(IDataStream& s, const TTemplateKind& kind, int64_t sheetPosition) {
  TSaveData& none = NoSaveData();
  SaveBof(s, 0x0005, kind);
  TInterfaceHdrRecord(0x00E1, {0xB0, 0x04}).SaveToStream(s, none, 0);
  SaveRaw(s, 0x00C1, Word(0));  // MMS
  TInterfaceEndRecord(0x00E2, {}).SaveToStream(s, none, 0);
  TWriteAccessRecord access;
  access.Set_UserName(TTemplateValues::UserName);
  access.SaveToStream(s, none, 0);
  TCodePageRecord(0x0042, {0xB0, 0x04}).SaveToStream(s, none, 0);
  TDSFRecord::SaveDSF(s);
  TExcel9FileRecord(0x01C0, {}).SaveToStream(s, none, 0);
  TTabIdRecord(0x013D, Word(1)).SaveToStream(s, none, 0);
  SaveRaw(s, 0x009C, Word(kind.Format == TExcelFileFormat::v2003 ? 14 : kind.Format == TExcelFileFormat::v2007 ? 16 : 17));
  TWindowProtectRecord().SaveToStream(s, none, 0);
  TProtectRecord().SaveToStream(s, none, 0);
  TPasswordRecord().SaveToStream(s, none, 0);
  TProt4RevRecord().SaveToStream(s, none, 0);
  TProt4RevPassRecord().SaveToStream(s, none, 0);
  TWindow1Record window;
  window.Set_xWin(480);
  window.Set_yWin(135);
  window.Set_dxWin(19980);
  window.Set_dyWin(12660);
  window.SaveToStream(s, none, 0);
  TBackupRecord::SaveRecord(s, false);
  THideObjRecord::SaveRecord(s, 0);
  T1904Record::SaveRecord(s, false);
  TPrecisionRecord::SaveRecord(s, false);
  TRefreshAllRecord::SaveRecord(s, false);
  TBookBoolRecord().SaveToStream(s, none, 0);
  if (kind.Later()) SaveFormatsLater(s, kind);
  else SaveFormats2003(s);
  TUsesELFsRecord::SaveRecord(s, false);
  TBoundSheetRecord(0, u"Sheet1", sheetPosition).SaveToStream(s, none, 0);
  if (kind.Later()) {
    TMTRSettingsRecord().SaveToStream(s, none, 0);
    TForceFullCalculationRecord().SaveToStream(s, none, 0);
    TCountryRecord().SaveToStream(s, none, 0);
  } else {
    TCountryRecord(0x008C, {34, 0, 34, 0}).SaveToStream(s, none, 0);
  }
  TRecalcIdRecord(92512).SaveToStream(s, none, 0);
  TSST().SaveToStream(s, none);
  if (kind.Later()) {
    TBookExtRecord().SaveToStream(s, none, 0);
    SaveTheme(s, kind);
    TCompressPicturesRecord().SaveToStream(s, none, 0);
    TCompat12Record().SaveToStream(s, none, 0);
  }
  TEOFRecord().SaveToStream(s, none, 0);
}

// The printer driver data of the 2016 template: a DEVMODE without a device name that asks for
// letter paper, portrait, at the template's resolution.
std::vector<uint8_t> PlsBody(int32_t resolution) {
  std::vector<uint8_t> body(2 + 220, 0);
  const size_t d = 2;
  BitOps::SetWord(body, d + 64, 0x0401);  // specification version
  BitOps::SetWord(body, d + 68, 220);     // size of the fixed part
  BitOps::SetCardinal(body, d + 72, 0x1 | 0x2 | 0x100 | 0x400 | 0x2000);  // fields set below
  BitOps::SetWord(body, d + 76, 1);       // portrait
  BitOps::SetWord(body, d + 78, 1);       // letter
  BitOps::SetWord(body, d + 86, 1);       // one copy
  BitOps::SetWord(body, d + 90, resolution);
  BitOps::SetWord(body, d + 96, resolution);
  return body;
}

// The one sheet, from its BOF to its EOF.
void SaveSheet(IDataStream& s, const TTemplateKind& kind) {
  TSaveData& none = NoSaveData();
  SaveBof(s, 0x0010, kind);
  TxBaseRecord indexRecord(0x020B, std::vector<uint8_t>(16, 0));  // DEFCOLWIDTH position patched below
  indexRecord.SaveToStream(s, none, 0);
  TCalcModeRecord::SaveRecord(s, 1);
  TCalcCountRecord::SaveRecord(s, 100);
  TRefModeRecord::SaveRecord(s, true);
  TIterationRecord::SaveRecord(s, false);
  TDeltaRecord::SaveRecord(s, 0.001);
  TSaveRecalcRecord::SaveRecord(s, true);
  TSheetGlobals globals;
  globals.EnsureRequiredRecords();
  if (kind.Later()) globals.DefaultRowHeight->Set_Height(300);
  globals.SaveToStream(nullptr, nullptr, s, none, nullptr);

  TPageSetup page;
  auto setup = std::make_unique<TSetupRecord>();
  if (kind.Later()) {
    page.LeftMargin = page.RightMargin = 0.7;
    page.TopMargin = page.BottomMargin = 0.75;
    setup->Set_PaperSize(1);
    setup->Set_Scale(100);
    setup->Set_HPrintRes(kind.Resolution());
    setup->Set_VPrintRes(kind.Resolution());
    setup->Set_HeaderMargin(0.3);
    setup->Set_FooterMargin(0.3);
    setup->Set_Copies(1);
    setup->SetPrintOptions(0x0002);  // portrait, printer fields valid
    page.HeaderAndFooter.AlignMargins = true;
    page.HeaderAndFooter.ScaleWithDoc = true;
    if (kind.Format == TExcelFileFormat::v2016)
      page.Pls = std::make_unique<TPlsRecord>(TPlsRecord::RecordId, PlsBody(kind.Resolution()));
  } else {
    setup->Data = {0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  }
  page.SetSetup(std::move(setup));
  page.SaveToStream(s, none, TViewId{});

  TDefColWidthRecord::SaveRecord(s, kind.Later() ? 8 : 10);
  TDimensionsRecord(0x0200, std::vector<uint8_t>(14, 0)).SaveToStream(s, none, 0);
  TWindow window;
  window.Window2 = std::make_unique<TWindow2Record>(false);
  window.Window2->Set_Selected(true);
  if (kind.Later()) window.Plv = std::make_unique<TPlvRecord>(0, false, true, false);
  window.Selection->Select(3, {TXlsCellRange(0, 0, 0, 0)}, 0, 0, 0);
  window.SaveToStream(s, none, false);
  // The later templates carry no PHONETIC record; they end with their feature header.
  if (kind.Later()) TSheetProtectRecord().SaveToStream(s, none, 0);
  else TPhoneticRecord(0x00EF, {0x00, 0x00, 0x37, 0x00, 0x00, 0x00}).SaveToStream(s, none, 0);
  TEOFRecord().SaveToStream(s, none, 0);
}

} // namespace

std::vector<uint8_t> WorkbookStream(TExcelFileFormat format) {
  const TTemplateKind kind{format};
  TTemplateStream probe;
  SaveGlobals(probe, kind, 0);
  const int64_t sheetStart = probe.Position();
  TTemplateStream s;
  SaveGlobals(s, kind, sheetStart);
  SaveSheet(s, kind);
  // INDEX: no rows, the stream position of DEFCOLWIDTH, no DBCELL records.
  std::vector<uint8_t>& b = s.Bytes;
  const std::vector<uint8_t> defColWidthHeader = {0x55, 0x00, 0x02, 0x00};
  const auto at = std::search(b.begin() + sheetStart, b.end(), defColWidthHeader.begin(), defColWidthHeader.end());
  const uint32_t position = static_cast<uint32_t>(at - b.begin());
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(sheetStart) + 20 + 4 + 12 + i] = static_cast<uint8_t>(position >> (8 * i));
  if (!kind.Later()) b.resize(std::max<size_t>(b.size(), 4096), 0);
  return b;
}

std::vector<uint8_t> SummaryStream() {
  return TPropertySetBuilder::Build(SummaryInformationId,
                                    {{1, TPropValue::I2(1252)},
                                     {0x12, TPropValue::Lpstr("Microsoft Excel")},
                                     {0x0C, TPropValue::FileTime(TTemplateValues::FileTime)},
                                     {0x0D, TPropValue::FileTime(TTemplateValues::FileTime)}});
}

std::vector<uint8_t> DocumentSummaryStream(TExcelFileFormat format) {
  const char* heading = format == TExcelFileFormat::v2003 ? "Hojas de c\xE1lculo" : "Worksheets";
  return TPropertySetBuilder::Build(
      DocumentSummaryInformationId,
      {{1, TPropValue::I2(1252)},
       {0x0C, TPropValue::Vector(TPropType::VectorVariant, {TPropValue::Lpstr(heading), TPropValue::I4(1)})},
       {0x0D, TPropValue::Vector(TPropType::VectorLpstr, {TPropValue::Lpstr("Sheet1")})}});
}

std::vector<uint8_t> CompObjStream() {
  std::vector<uint8_t> v = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // Class id 00020820-0000-0000-C000-000000000046.
  const uint8_t clsid[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  v.insert(v.end(), clsid, clsid + 16);
  const auto text = [&](const std::string& s) {
    TRecordWriter::Put32(v, static_cast<uint32_t>(s.size() + 1));
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
  };
  text("Microsoft Office Excel 2003 Worksheet");
  text("Biff8");
  text("Excel.Sheet.8");
  TRecordWriter::Put32(v, 0x71B239F4);  // no Unicode strings follow
  TRecordWriter::Put32(v, 0);
  TRecordWriter::Put32(v, 0);
  TRecordWriter::Put32(v, 0);
  return v;
}

const char* TemplateFileName(TExcelFileFormat format) {
  switch (format) {
  case TExcelFileFormat::v2007: return "EmptyWorkbook2007.xls";
  case TExcelFileFormat::v2010: return "EmptyWorkbook2010.xls";
  case TExcelFileFormat::v2013: return "EmptyWorkbook2013.xls";
  case TExcelFileFormat::v2016: return "EmptyWorkbook2016.xls";
  default: return "EmptyWorkbook.xls";
  }
}

std::vector<uint8_t> EmptyWorkbook(TExcelFileFormat format) {
  std::vector<TStreamEntry> streams = {{u"Workbook", WorkbookStream(format)},
                                       {u"\x05SummaryInformation", SummaryStream()},
                                       {u"\x05" u"DocumentSummaryInformation", DocumentSummaryStream(format)}};
  if (format == TExcelFileFormat::v2007) streams.push_back({u"\x01" u"CompObj", CompObjStream()});
  return TCompoundFileBuilder::Build(streams);
}

} // namespace sarvex::templates
