#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxReaderFactory.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/api/XlsxWriterFactory.h"

#include <algorithm>
#include <set>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "runtime/FileName.h"
#include "runtime/FileStream.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/Workspace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/EmptyWorkbooks.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/workbook/VevUnsupportedSheet.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/core/Guid.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xls/MemOle2.h"
#include "sarvex/xls/RecordDispatcher.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "sarvex/xls/Xls95RecordLoader.h"
#include "sarvex/xls/Xls2_4RecordLoader.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/SheetTemplateLoader.h"
#include "sarvex/xls/Ole2Properties.h"
#include "sarvex/xls/Ole2PropertyWriter.h"
#include "sarvex/xls/XlsxCryptoStreamWriter.h"

namespace sarvex {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

constexpr std::u16string_view SummaryStream = u"\u0005SummaryInformation";
constexpr std::u16string_view DocumentSummaryStream = u"\u0005DocumentSummaryInformation";
constexpr int32_t Dsi = 65535;

constexpr TPropertyId Pid(int32_t id) { return static_cast<TPropertyId>(id); }
constexpr int32_t Id(TPropertyId id) { return static_cast<int32_t>(id); }

double SystemUtcNow() {
  using namespace std::chrono;
  const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  // Date-time serials count days from 30 December 1899, 25569 days before 1 January 1970.
  return 25569.0 + seconds / 86400.0;
}

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

struct TExtensionFormat {
  std::u16string_view Extension;
  TFileFormats Format;
};
constexpr TExtensionFormat ExtensionFormats[] = {
    {u".xls", TFileFormats::Xls},   {u".xlt", TFileFormats::Xls},   {u".csv", TFileFormats::Text},
    {u".txt", TFileFormats::Text},  {u".pxl", TFileFormats::Pxl},   {u".xlsx", TFileFormats::Xlsx},
    {u".xltx", TFileFormats::Xlsx}, {u".xlsm", TFileFormats::Xlsm}, {u".xltm", TFileFormats::Xlsm},
};

// The standard properties that have a field in the file properties, and whether a caller may set
// them.
struct TStandardProperty {
  int32_t Id;
  bool Settable;
};
constexpr TStandardProperty StandardProperties[] = {
    {2, true},         {3, true},         {4, true},         {5, true},         {6, true},         {7, true},
    {8, true},         {9, false},        {12, true},        {13, false},       {18, false},       {Dsi + 2, true},
    {Dsi + 14, true},  {Dsi + 15, true},  {Dsi + 27, true},  {Dsi + 29, true},
};

// The field of a standard property in the file properties; null when it has none or its holder
// does not exist.
std::u16string* PropertyField(TFileProps& props, int32_t id) {
  if (TCoreFileProps* c = props.Core.get()) {
    switch (id) {
    case 2: return &c->Title;
    case 3: return &c->Subject;
    case 4: return &c->Creator;
    case 5: return &c->Keywords;
    case 6: return &c->Description;
    case 8: return &c->LastModifiedBy;
    case 9: return &c->Revision;
    case 12: return &c->Created;
    case 13: return &c->Modified;
    case 18: return &c->ApplicationName;
    case Dsi + 2: return &c->Category;
    case Dsi + 27: return &c->ContentStatus;
    case Dsi + 29: return &c->Version;
    default: break;
    }
  }
  if (TExtendedFileProps* e = props.Extended.get()) {
    switch (id) {
    case 7: return &e->Template;
    case Dsi + 14: return &e->Manager;
    case Dsi + 15: return &e->Company;
    default: break;
    }
  }
  return nullptr;
}

// The other streams with the property sets written from the file properties (below).
std::vector<uint8_t> WithPropertySets(TXlsFile& xls, const std::vector<uint8_t>& streams);

bool PropHasValue(const std::vector<TOleProperty>& values) {
  if (values.size() > 1) return true;
  if (values.empty()) return false;
  const TOleProperty& v = values[0];
  if (v.Kind == TOleProperty::TKind::Empty) return false;
  return v.Kind != TOleProperty::TKind::String || !v.ToString().empty();
}

// The theme package of a THEME record read from an XLS file becomes the workbook's theme. One that
// cannot be read stays the bytes read, written back as they are, and the default theme stands in.
void ReadThemePackage(TWorkbookGlobals& globals, const IXlsxWriterFactory* packages) {
  IThemePackageIO* io = packages ? packages->ThemePackages() : nullptr;
  if (!io || !globals.Theme || globals.Theme->Data.size() <= TThemeRecord::HeaderSize) return;
  try {
    globals.Theme = std::make_unique<TThemeRecord>(globals.Theme->Data, std::vector<std::vector<uint8_t>>{}, io);
  } catch (const ESarvexException&) {
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRecordProperty,
          u"The theme of the file cannot be read: it is kept as read and the default theme is used."));
  }
}

// Before an XLS save: a theme read from a package or changed through this object gets its THEME
// bytes.
void FixTheme(TWorkbookGlobals& globals, const IXlsxWriterFactory* packages, int32_t sheetCount) {
  IThemePackageIO* io = packages ? packages->ThemePackages() : nullptr;
  if (io && globals.Theme) globals.Theme->CalcData(*io, sheetCount);
}

std::vector<uint8_t> WithStream(const std::vector<uint8_t>& file, std::u16string_view name,
                                std::span<const uint8_t> bytes);

// The generic other streams with the property sets of a source whose workbook is in a "Book"
// stream: its other streams are not carried over, but the document properties it holds are the
// same in both forms of the file and are kept.
std::vector<uint8_t> WithSourcePropertySets(TStream& source, std::vector<uint8_t> streams) {
  source.Seek(0, morvaine::runtime::TSeekOrigin::Beginning);
  std::vector<std::u16string_view> unreadable;
  {
    // The container was read before, and what it reported then is not reported again.
    struct TQuiet : ISarvexTraceListener {
      void OnError(const TSarvexErrorInfo&) override {}
    } quiet;
    const TSarvexTrace::TListenerScope silence(quiet);
    TOle2File file(source);
    for (const std::u16string_view name : {SummaryStream, DocumentSummaryStream}) {
      std::vector<uint8_t> bytes;
      try {
        if (!file.SelectStream(name, true)) continue;
        bytes.resize(static_cast<size_t>(file.Length()));
        file.Read(bytes);
      } catch (const ESarvexException&) {
        // A stream whose sectors cannot be followed gives way to the generic one.
        unreadable.push_back(name);
        continue;
      }
      streams = WithStream(streams, name, bytes);
    }
  }
  for (const std::u16string_view name : unreadable)
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryInvalidRecordProperty,
        u"The property set " + std::u16string(name.substr(1)) + u" of the file cannot be read: it is left out."));
  return streams;
}

} // namespace

TXlsFile::TXlsFile()
    : UtcNow(SystemUtcNow), FFileProps(std::make_shared<TFileProps>()),
      FModelFiles(std::make_shared<std::vector<TXlsFile*>>(1, this)) {}

TXlsFile::~TXlsFile() { LeaveSharedModel(); }

std::unique_ptr<TExcelFile> TXlsFile::MemberwiseClone() {
  auto clone = std::make_unique<TXlsFile>();
  CopySettingsTo(*clone);
  clone->OtherStreams = OtherStreams;
  clone->OtherXlsxParts = OtherXlsxParts;
  clone->MacroData = MacroData;
  clone->UtcNow = UtcNow;
  clone->LocalNow = LocalNow;
  clone->XlsxWriter = XlsxWriter;
  clone->XlsxReader = XlsxReader;
  clone->FormatSettings = FormatSettings;
  clone->FWorkbook = FWorkbook;
  clone->FFileProps = FFileProps;
  clone->FModelFiles = FModelFiles;
  FModelFiles->push_back(clone.get());
  clone->FActiveSheet = FActiveSheet;
  clone->FActiveFileName = FActiveFileName;
  clone->FNeedsRecalc = FNeedsRecalc;
  clone->FIsXltTemplate = FIsXltTemplate;
  clone->FStrictOpenXml = FStrictOpenXml;
  clone->FRecalcMode = FRecalcMode;
  clone->FRecalcVersion = FRecalcVersion;
  clone->FXlsxExtraCompatibility = FXlsxExtraCompatibility;
  clone->FFileFormatWhenOpened = FFileFormatWhenOpened;
  clone->FWidthCorrection = FWidthCorrection;
  clone->FHeightCorrection = FHeightCorrection;
  clone->FLinespacing = FLinespacing;
  clone->FCellMarginFactor = FCellMarginFactor;
  clone->FHeadingColWidth = FHeadingColWidth;
  clone->FHeadingRowHeight = FHeadingRowHeight;
  clone->FScreenScaling = FScreenScaling;
  clone->FCachedFont0 = FCachedFont0;
  return clone;
}

void TXlsFile::LeaveSharedModel() {
  std::vector<TXlsFile*>& files = *FModelFiles;
  std::erase(files, this);
  // The model asks the object it belongs to for palette, theme and file answers; those are the
  // same from every object over it.
  if (FWorkbook && !files.empty() && FWorkbook->Globals->Workbook == this) FWorkbook->SetOwner(files.front());
  FModelFiles = std::make_shared<std::vector<TXlsFile*>>(1, this);
}

void TXlsFile::OnAbstractCall(std::u16string_view) const { XlsMessages::ThrowException(XlsErr::ErrInternal); }

void TXlsFile::CheckFileOpen() const {
  // While a file loads, the event handlers of a virtual-mode read may ask about it.
  if (FActiveSheet < 1 && !FLoading) TVevMessages::ThrowException(VevErr::NoOpenFile);
}

// ---- Operations the value types call ----------------------------------------------------------------

// The sheets the workbook lists; while a file loads, fewer of them may be present yet.
int32_t TXlsFile::Get_SheetCount() { return FWorkbook ? FWorkbook->Globals->Get_SheetCount() : 0; }
int32_t TXlsFile::PartialSheetCount() { return FWorkbook ? FWorkbook->Get_SheetCount() : 0; }

bool TXlsFile::Get_HideZeroValues() {
  // The number-format engine asks for every 0 it shows, also while no file is open.
  if (!FWorkbook || FActiveSheet < 1 || FActiveSheet > FWorkbook->Get_SheetCount()) return false;
  const TSheet& sheet = *FWorkbook->Sheets->Get_Item(FActiveSheet - 1);
  return sheet.Window && sheet.Window->Window2 && sheet.Window->Window2->Get_HideZeroValues();
}

void TXlsFile::Set_HideZeroValues(bool value) {
  TSheet& sheet = Sheet(FActiveSheet);
  // A sheet kept as read is written back as read: a window flag set on it would be lost.
  if (!sheet.Window || dynamic_cast<TVevUnsupportedSheet*>(&sheet))
    XlsMessages::ThrowException(XlsErr::ErrNotImplementedRecord, {u"chart sheets"});
  sheet.Window->EnsureRequiredRecords(static_cast<int32_t>(sheet.Get_SheetType()));
  sheet.Window->Window2->Set_HideZeroValues(value);
}

bool TXlsFile::Get_RecommendReadOnly() {
  const TFileSharingRecord* sharing = Globals().FileEncryption->FileSharing();
  return sharing && sharing->Get_RecommendReadOnly();
}

void TXlsFile::Set_RecommendReadOnly(bool value) {
  TFileEncryption& records = *Globals().FileEncryption;
  if (TFileSharingRecord* sharing = records.FileSharing()) sharing->Set_RecommendReadOnly(value);
  else records.SetFileSharing(std::make_unique<TFileSharingRecord>(value, u"", u"", false));
}

bool TXlsFile::Get_HasWorkbookPassword() {
  const TWorkbookProtection* p = Globals().WorkbookProtection.get();
  return p && p->HasWorkbookPassword();
}

bool TXlsFile::Get_HasSharedWorkbookPassword() {
  const TWorkbookProtection* p = Globals().WorkbookProtection.get();
  return p && p->HasSharedWorkbookPassword();
}
bool TXlsFile::Get_OptionsDates1904() { return Globals().Dates1904; }
std::u16string TXlsFile::GetSheetName(int32_t sheet) {
  CheckFileOpen();
  const int32_t count = Get_SheetCount();
  if (sheet < 1 || sheet > count) XlsMessages::ThrowException(XlsErr{34}, {sheet, 1, count});
  return Globals().GetSheetName(sheet - 1);
}

int32_t TXlsFile::GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) {
  CheckFileOpen();
  int32_t index = -1;
  if (FWorkbook->FindSheet(sheetName, index)) return index + 1;
  if (raiseWhenMissing) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {std::u16string(sheetName)});
  return -1;
}

TExcelFile* TXlsFile::GetSupportingFile(std::u16string_view fileName) {
  TWorkspace* workspace = Workspace();
  if (!workspace) return nullptr;
  const std::u16string name(fileName);
  if (TExcelFile* file = workspace->Get_Item(name)) return file;
  if (TExcelFile* file = workspace->Get_Item(morvaine::runtime::ExtractFileName(name))) return file;
  return GetExternalFileLink(name);
}

TExcelFile* TXlsFile::GetExternalFileLink(std::u16string_view fileName) {
  TWorkspace* workspace = Workspace();
  return workspace ? workspace->GetLinkedFile(std::u16string(fileName)) : nullptr;
}

void TXlsFile::CleanFlags() {
  CheckFileOpen();
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i)
    if (const TSheet* sheet = FWorkbook->Sheets->Get_Item(i); sheet->Cells) sheet->Cells->FormulaCache().CleanFlags();
}

void TXlsFile::Set_ActiveSheet(int32_t value) {
  CheckFileOpen();
  CheckRange(value, 1, Get_SheetCount(), TVevParam::ActiveSheet);
  // A light clone looks at another sheet without changing the one the workbook opens at.
  if (!IsLightClone()) FWorkbook->Set_ActiveSheet(value - 1);
  FActiveSheet = value;
}

// ---- Files --------------------------------------------------------------------------------------------

void TXlsFile::NewFile(int32_t sheetCount, TExcelFileFormat fileFormat) {
  CheckRange(sheetCount, 1, MaxSheetCount, TVevParam::SheetCount);
  FActiveFileName.clear();
  const std::span<const uint8_t> empty = GetEmptyWorkbookBytes(fileFormat);
  TReadOnlyMemoryStream input(empty);
  OpenXls(input, false, true);
  // A new file starts without the printer settings and the filter privacy of the built-in file.
  FWorkbook->Sheets->Get_Item(0)->ResetSheetSettings();
  if (TBookExtRecord* bookExt = Globals().BookExt.get()) bookExt->Set_FilterPrivacy(false);
  if (sheetCount > 1) InsertAndCopySheets(0, 2, sheetCount - 1, nullptr);
}

void TXlsFile::Open(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow,
                    int32_t firstCol, std::span<const ColumnImportType> columnFormats,
                    std::span<const std::u16string> dateFormats, const TEncoding* encoding, bool detectBOM) {
  FActiveFileName.clear();
  // Read from the file as the readers go: a compound file's sectors are loaded when asked for,
  // so the file is never held whole.
  morvaine::runtime::TFileReadStream input(morvaine::runtime::Utf16ToUtf8(fileName));
  struct TNameScope {
    std::u16string& Name;
    ~TNameScope() { Name.clear(); }
  } nameScope{FOpeningFileName};
  FOpeningFileName = fileName;
  Open(input, fileFormat, delimiter, firstRow, firstCol, columnFormats, dateFormats, encoding, detectBOM);
  FActiveFileName = fileName;
}

void TXlsFile::Open(TStream& stream, TFileFormats fileFormat, char16_t delimiter, int32_t firstRow, int32_t firstCol,
                    std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
                    const TEncoding* encoding, bool detectBOM) {
  FActiveFileName.clear();
  FNeedsRecalc = false;
  switch (fileFormat) {
  case TFileFormats::Automatic:
    CheckInvalidStream(stream);
    if (!OpenXls(stream, true, false, encoding) && !OpenXlsx(stream, true) && !OpenPxl(stream))
      XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
    break;
  case TFileFormats::Pxl:
    CheckInvalidStream(stream);
    if (!OpenPxl(stream)) XlsMessages::ThrowException(XlsErr{58});
    break;
  case TFileFormats::Xls:
    CheckInvalidStream(stream);
    OpenXls(stream, false, false, encoding);
    break;
  case TFileFormats::Text: OpenText(stream, delimiter, firstRow, firstCol, columnFormats, dateFormats, encoding, detectBOM); break;
  case TFileFormats::Xlsx:
  case TFileFormats::Xlsm:
    CheckInvalidStream(stream);
    if (!OpenXlsx(stream, false)) XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
    break;
  default: XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
  }
  // An XLS workbook has no record asking for a full recalculation on load; only an XLSX calcPr
  // does (OpenXlsx sets it).
  FRecalculating = false;
  TVirtualCellEndReadingEventArgs endArgs;
  OnVirtualCellEndReading(this, endArgs);
}

void TXlsFile::OpenText(TStream& stream, char16_t delimiter, int32_t firstRow, int32_t firstCol,
                        std::span<const ColumnImportType> columnFormats, std::span<const std::u16string> dateFormats,
                        const TEncoding* encoding, bool detectBOM) {
  NewFile(1, TExcelFileFormat::v2003);
  TSarvexStreamReader reader(stream, detectBOM, &EncodingNotNull(encoding));
  TextDelim::Read(reader, *this, delimiter, u'"', firstRow, firstCol, columnFormats, dateFormats);
  // A text file is saved as XLS unless told otherwise.
  FFileFormatWhenOpened = TFileFormats::Xls;
}

// Inserted empty sheets are read from the built-in empty workbooks; the reader keeps no state.
static const TXlsSheetTemplateLoader XlsSheetTemplates;

bool TXlsFile::OpenXls(TStream& stream, bool tryOnly, bool newFile, const TEncoding* encoding) {
  const int64_t start = stream.Position();
  // The compound file counts its offsets from its own first byte: a file in memory or on disk
  // read from its start is read in place, anything else from a copy of the bytes from the
  // position on.
  std::vector<uint8_t> copied;
  std::unique_ptr<TReadOnlyMemoryStream> copiedStream;
  TStream* source = &stream;
  if (start != 0 || !(dynamic_cast<TReadOnlyMemoryStream*>(&stream) || dynamic_cast<TMemoryStream*>(&stream) ||
                      dynamic_cast<morvaine::runtime::TFileReadStream*>(&stream))) {
    copied.resize(static_cast<size_t>(stream.Size() - start));
    stream.Seek(start, morvaine::runtime::TSeekOrigin::Beginning);
    for (size_t done = 0; done < copied.size();) {
      const int32_t n = stream.Read(copied.data() + done, static_cast<int32_t>(std::min<size_t>(copied.size() - done, 1 << 30)));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    copiedStream = std::make_unique<TReadOnlyMemoryStream>(copied);
    source = copiedStream.get();
  }
  TOle2File file(*source, true);
  // Not a compound file: a bare BIFF2-4 worksheet, or no XLS file at all.
  std::vector<uint8_t> bare;
  int32_t bareVersion = 0;
  if (file.NotXls97()) {
    if (copied.empty()) {
      // The first record tells a bare worksheet; any other file (a zip package, say) is not
      // read whole for it.
      const auto readFromStart = [&](std::vector<uint8_t>& bytes, size_t count) {
        source->Seek(0, morvaine::runtime::TSeekOrigin::Beginning);
        bytes.resize(count);
        size_t done = 0;
        while (done < bytes.size()) {
          const int32_t n = source->Read(bytes.data() + done, static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 30)));
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
        bytes.resize(done);
      };
      const size_t size = static_cast<size_t>(source->Size());
      readFromStart(bare, std::min<size_t>(size, TXls2_4RecordLoader::HeaderSize));
      if (TXls2_4RecordLoader::CheckHeader(bare) != 0) readFromStart(bare, size);
    }
    bareVersion = TXls2_4RecordLoader::CheckHeader(copied.empty() ? bare : copied);
    if (bareVersion == 0) {
      stream.Seek(start, morvaine::runtime::TSeekOrigin::Beginning);
      if (tryOnly) return false;
      throw std::runtime_error(morvaine::runtime::Utf16ToUtf8(XlsMessages::GetString(XlsErr::ErrFileFormatNotSupported)));
    }
  }
  // BIFF8 sits in "Workbook", or in the older "Book" stream when that starts with a BIFF8
  // workbook-globals BOF; any other "Book" stream is BIFF5/7.
  const bool workbookStream = bareVersion == 0 && file.SelectStream(u"Workbook", true);
  const bool bookStream = bareVersion == 0 && !workbookStream && file.SelectStream(u"Book", true);
  if (bareVersion == 0 && !workbookStream && !bookStream) {
    stream.Seek(start, morvaine::runtime::TSeekOrigin::Beginning);
    if (tryOnly) return false;
    throw EXlsReadError(XlsErr::ErrFileFormatNotSupported, XlsMessages::GetString(XlsErr::ErrFileFormatNotSupported),
                        u"it holds no \"Workbook\" or \"Book\" stream", u"The compound file");
  }
  const bool biff5 = bookStream && !file.StartsWithBiff8Globals();
  std::unique_ptr<TBytesRecordStream> bareStream =
      bareVersion ? std::make_unique<TBytesRecordStream>(copied.empty() ? bare : copied) : nullptr;

  // The model is replaced only by a workbook that was read completely.
  auto workbook = std::make_shared<TWorkbook>(this);
  workbook->SheetTemplates = &XlsSheetTemplates;
  TWorkbookGlobals& globals = *workbook->Globals;
  globals.DrawingFactory = Drawings;
  globals.ChartFactory = Charts;
  globals.InitBiff8X();
  // Records being read ask this object for palette and theme answers, so the new workbook stands
  // in while it loads; a failed load puts the previous one back.
  std::swap(FWorkbook, workbook);
  // In virtual mode the cells go to the events; their strings to a table of the read's own.
  // A new file is made from the built-in workbook and is never read that way.
  const bool virtualRead = VirtualCellMode && !newFile;
  std::unique_ptr<TSST> virtualSST = virtualRead ? std::make_unique<TSST>() : nullptr;
  std::unique_ptr<TVirtualReader> virtualReader =
      virtualRead ? std::make_unique<TVirtualReader>(this, FWorkbook.get()) : nullptr;
  std::vector<TBiff5NoteRecord> notes;
  try {
    TEncryptionData encryption(&Protection(), this);
    TSST* sst = virtualRead ? virtualSST.get() : globals.SST.get();
    std::unique_ptr<TXlsRecordLoader> loader;
    TXls95RecordLoader* oldLoader = nullptr;
    if (bareStream) {
      // The one sheet is named after the file.
      std::u16string name = morvaine::runtime::ExtractFileName(FOpeningFileName);
      name = name.substr(0, name.size() - morvaine::runtime::ExtractFileExt(name).size());
      globals.BoundSheets->AddFromFile(std::make_unique<TBoundSheetRecord>(
          0, TSheetNameList::MakeValidSheetName(name.empty() ? u"Sheet" : name), 0));
      auto made = std::make_unique<TXls2_4RecordLoader>(*bareStream, bareVersion, &globals, sst, &encryption, encoding);
      oldLoader = made.get();
      loader = std::move(made);
    } else if (biff5) {
      auto made = std::make_unique<TXls95RecordLoader>(file, &globals, sst, &encryption, encoding);
      oldLoader = made.get();
      loader = std::move(made);
    } else {
      loader = std::make_unique<TXlsRecordLoader>(file, globals.XFMap.get(), sst, &encryption, &globals);
    }
    loader->VirtualReader = virtualReader.get();
    FLoading = true;
    struct TLoadingEnd {
      bool& Flag;
      ~TLoadingEnd() { Flag = false; }
    } loadingEnd{FLoading};
    FWorkbook->LoadFromStream(*loader, &Protection());
    loader->FinishLoading();
    loader->AfterLoaded();
    if (oldLoader) notes = oldLoader->TakeNotes();
  } catch (...) {
    globals.DestroyBiff8X();
    std::swap(FWorkbook, workbook);
    throw;
  }
  globals.DestroyBiff8X();
  std::swap(FWorkbook, workbook);
  if (workbook->Get_SheetCount() != globals.Get_SheetCount())
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                        u"its workbook globals list " + Convert::ToString(int64_t{globals.Get_SheetCount()}) +
                            u" sheets, but it holds " + Convert::ToString(int64_t{workbook->Get_SheetCount()}) +
                            u" sheet substreams",
                        u"The workbook stream");
  // Every reference is known now, also those that older formats' formulas added as they were read.
  if (globals.Names && globals.References) globals.Names->CheckExternReferences(*globals.References);
  workbook->CheckFormulaReferences(IgnoreErrorActions, FOpeningFileName);

  TMemoryStream others;
  if (workbookStream) {
    source->Seek(0, morvaine::runtime::TSeekOrigin::Beginning);
    // The container was read above, and what it reported then is not reported again.
    struct TQuiet : ISarvexTraceListener {
      void OnError(const TSarvexErrorInfo&) override {}
    } quiet;
    const TSarvexTrace::TListenerScope silence(quiet);
    TOle2File copy(*source);
    copy.PrepareForWrite(others, u"Workbook", {});
    copy.FinishStream();
  }
  // Clones keep the model they share; this object goes on with the new one.
  LeaveSharedModel();
  FWorkbook = std::move(workbook);
  if (newFile || !workbookStream) OtherStreams = GetGenericOtherStreams();
  else OtherStreams.assign(others.Memory().begin(), others.Memory().end());
  if (bookStream && !newFile) OtherStreams = WithSourcePropertySets(*source, std::move(OtherStreams));
  MacroData.clear();
  ReleaseOleProps();
  FFileProps->Clear();
  ReadOleCustomProperties();
  int32_t active = FWorkbook->Get_ActiveSheet();
  if (active < 0 || active >= FWorkbook->Get_SheetCount()) active = 0;
  FActiveSheet = FWorkbook->Get_SheetCount() > 0 ? active + 1 : 0;
  FFileFormatWhenOpened = TFileFormats::Xls;
  ReadThemePackage(Globals(), XlsxWriter);
  FixRadioButtonsAfterLoad();
  AddOldFormatNotes(notes);
  return true;
}

void TXlsFile::AddOldFormatNotes(const std::vector<TBiff5NoteRecord>& notes) {
  if (notes.empty()) return;
  // Each note becomes a comment of its sheet, in a box fitted to its text; the sheet the file
  // opens at stays active.
  const int32_t active = FActiveSheet;
  try {
    for (const TBiff5NoteRecord& note : notes) {
      int32_t sheet = -1;
      for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i)
        if (FWorkbook->Sheets->Get_Item(i) == note.Sheet) sheet = i;
      if (sheet < 0) continue;
      Set_ActiveSheet(sheet + 1);
      SetComment(note.Row + 1, note.Col + 1, TRichString(note.Text), u"", nullptr, false);
      AutofitComment(note.Row + 1, note.Col + 1);
    }
  } catch (...) {
    Set_ActiveSheet(active);
    throw;
  }
  Set_ActiveSheet(active);
}

bool TXlsFile::OpenXlsx(TStream& stream, bool tryOnly) {
  if (!XlsxReader) return false;
  // The model is replaced only by a workbook that was read completely.
  auto workbook = std::make_shared<TWorkbook>(this);
  workbook->SheetTemplates = &XlsSheetTemplates;
  workbook->Globals->DrawingFactory = Drawings;
  workbook->Globals->ChartFactory = Charts;
  std::vector<uint8_t> macros;
  MacroData.swap(macros);
  std::swap(FWorkbook, workbook);
  // In virtual mode the cells go to the events; their strings to a table of the read's own.
  std::unique_ptr<TSST> virtualSST = VirtualCellMode ? std::make_unique<TSST>() : nullptr;
  std::unique_ptr<TVirtualReader> virtualReader =
      VirtualCellMode ? std::make_unique<TVirtualReader>(this, FWorkbook.get()) : nullptr;
  TXlsxLoadInfo info;
  info.VirtualReader = virtualReader.get();
  info.SharedStrings = virtualSST.get();
  try {
    FLoading = true;
    struct TLoadingEnd {
      bool& Flag;
      ~TLoadingEnd() { Flag = false; }
    } loadingEnd{FLoading};
    if (!XlsxReader->LoadXlsx(*this, *FWorkbook, stream, tryOnly, info)) {
      std::swap(FWorkbook, workbook);
      MacroData.swap(macros);
      return false;
    }
  } catch (...) {
    std::swap(FWorkbook, workbook);
    MacroData.swap(macros);
    throw;
  }
  std::swap(FWorkbook, workbook);
  // Clones keep the model they share; this object goes on with the new one.
  LeaveSharedModel();
  FWorkbook = std::move(workbook);
  OtherStreams = GetGenericOtherStreams();
  OtherXlsxParts.clear();
  ReleaseOleProps();
  FStrictOpenXml = info.Strict;
  FIsXltTemplate = FWorkbook->Get_IsXltTemplate();
  FNeedsRecalc = info.FullCalcOnLoad;
  int32_t active = FWorkbook->Get_ActiveSheet();
  if (active < 0 || active >= FWorkbook->Get_SheetCount()) active = 0;
  FActiveSheet = FWorkbook->Get_SheetCount() > 0 ? active + 1 : 0;
  FFileFormatWhenOpened = info.Macros ? TFileFormats::Xlsm : TFileFormats::Xlsx;
  return true;
}

TFileFormats TXlsFile::GetFileFormat(std::u16string_view fileName, TFileFormats format) const {
  if (format != TFileFormats::Automatic) return format;
  const std::u16string ext = LowerAscii(morvaine::runtime::ExtractFileExt(fileName));
  for (const TExtensionFormat& e : ExtensionFormats)
    if (e.Extension == ext) return e.Format;
  return DefaultFileFormat;
}

bool TXlsFile::GetFileIsTemplate(std::u16string_view fileName) {
  const std::u16string ext = LowerAscii(morvaine::runtime::ExtractFileExt(fileName));
  if (ext == u".xlt" || ext == u".xltx" || ext == u".xltm") return true;
  if (ext == u".xls" || ext == u".xlsx" || ext == u".xlsm") return false;
  return FIsXltTemplate;
}

TFileFormats TXlsFile::GetFinalFileFormat(std::u16string_view fileName, TFileFormats format, bool& isTemplate) {
  isTemplate = GetFileIsTemplate(fileName);
  const TFileFormats r = GetFileFormat(fileName, format);
  return r == TFileFormats::Automatic ? FFileFormatWhenOpened : r;
}

void TXlsFile::CheckInvalidStream(TStream& stream) {
  if (stream.Size() == 0) XlsMessages::ThrowException(XlsErr::ErrFileIsEmpty);
  if (stream.Position() >= stream.Size()) XlsMessages::ThrowException(XlsErr::ErrStreamAtEnd);
}

void TXlsFile::Save(const std::u16string& fileName, TFileFormats fileFormat, char16_t delimiter,
                    const TEncoding* encoding) {
  // The file is written to a temporary file beside the target and renamed over it only once
  // complete: a save that fails leaves no file and keeps an existing one, and an existing file is
  // replaced only when allowed.
  CheckFileOpen();
  const bool wasTemplate = FIsXltTemplate;
  bool isTemplate = false;
  const TFileFormats format = GetFinalFileFormat(fileName, fileFormat, isTemplate);
  const std::string path = morvaine::runtime::Utf16ToUtf8(fileName);
  morvaine::runtime::TAtomicFileStream bytes(path);
  FIsXltTemplate = isTemplate;
  try {
    DoSave(bytes, format, delimiter, encoding);
  } catch (...) {
    FIsXltTemplate = wasTemplate;
    throw;
  }
  FIsXltTemplate = wasTemplate;
  if (!AllowOverwrite && morvaine::runtime::FileExists(fileName))
    throw morvaine::runtime::EFileError(path, std::strerror(EEXIST));
  bytes.Commit();
  FActiveFileName = fileName;
}

void TXlsFile::Save(TStream& stream, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding) {
  CheckFileOpen();
  const bool wasTemplate = FIsXltTemplate;
  bool isTemplate = false;
  const TFileFormats format = GetFinalFileFormat(u"", fileFormat, isTemplate);
  FIsXltTemplate = isTemplate;
  try {
    DoSave(stream, format, delimiter, encoding);
  } catch (...) {
    FIsXltTemplate = wasTemplate;
    throw;
  }
  FIsXltTemplate = wasTemplate;
}

// A BIFF8 stream holds the 16-bit legacy password hash only: protection an XLSX source gave a
// hashed password would come back without one. (XLS saves leave the password out, reported.)
void TXlsFile::RefuseHashedPasswords() const {
  std::vector<TMemberUse> uses;
  const TWorkbookProtection* protection = FWorkbook->Globals->WorkbookProtection.get();
  if (protection) {
    TMemberGuard::Add(uses, u"hashed workbook password", -1, protection->WorkbookHash.IsEmpty() ? 0 : 1);
    TMemberGuard::Add(uses, u"hashed revisions password", -1, protection->RevisionsHash.IsEmpty() ? 0 : 1);
  }
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    const TSheet& sheet = *FWorkbook->Sheets->Get_Item(i);
    if (sheet.Protection) TMemberGuard::Add(uses, u"hashed sheet password", i, sheet.Protection->Hash.IsEmpty() ? 0 : 1);
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"a hashed password cannot be written to XLS");
}

void TXlsFile::DoSave(TStream& stream, TFileFormats fileFormat, char16_t delimiter, const TEncoding* encoding) {
  if (OtherStreams.empty()) TVevMessages::ThrowException(VevErr::NoOpenFile);
  // Members of an XLSX source that were met but not read would be missing from any file written.
  TMemberGuard::RefuseAny(*FWorkbook, FWorkbook->UnreadMembers, u"not read from the XLSX file yet");
  TWorkbookGlobals& globals = Globals();
  // The active sheet's tab is selected; hidden sheets cannot be.
  for (int32_t i = 1; i <= FWorkbook->Get_SheetCount(); ++i) {
    TSheet& sheet = *FWorkbook->Sheets->Get_Item(i - 1);
    if (i == FActiveSheet) sheet.Set_Selected(true);
    else if (globals.GetSheetVisible(i - 1) != TXlsSheetVisible::Visible) sheet.Set_Selected(false);
  }
  // Features of the file that were not read cannot be written in any workbook format.
  if (fileFormat != TFileFormats::Text) TMemberGuard::RefuseNotRead(*FWorkbook);
  // Formula cells are not stored yet, so there is nothing to recalculate before a save.
  switch (fileFormat) {
  case TFileFormats::Automatic: XlsMessages::ThrowException(XlsErr::ErrInternal);
  case TFileFormats::Xls: {
    // Hashed passwords, XLSX pivots, the parts an XLSX source keeps as read, and merged cells and
    // hyperlinks past the XLS grid are left out by the workbook's save (TMemberGuard::NotInXls).
    RefuseFiltersAndRangesNotInXls();
    RefuseUnwrittenProperties();
    RefuseUnwritableBackgrounds();
    ReportDrawingExtensionsLeftOutOfXls();
    RefuseHyperlinksOutsideXls(false);
    WriteFreeformsForXls();
    LeaveOutObjectsOutsideXls(true);
    struct TClearMarks {
      TXlsFile& File;
      ~TClearMarks() { File.LeaveOutObjectsOutsideXls(false); }
    } clearMarks{*this};
    // The engine is built first: a method or password it refuses fails the save before any byte.
    std::unique_ptr<TEncryptionEngine> engine = CreateEncryptionEngineForSave(
        Protection().OpenPassword(), Get_HasWorkbookPassword(), Protection().EncryptionType());
    const std::vector<uint8_t> streams = ModifyStandardAtts(WithPropertySets(*this, OtherStreams));
    // The project of an XLSM source goes into the macro storage; the stream names it with a
    // project record for the time of the save.
    bool xlsmMacros = false;
    const std::vector<uint8_t> others = WithXlsmMacros(streams, xlsmMacros);
    const bool addProject = xlsmMacros && !globals.Get_HasMacro();
    struct TProjectRecord {
      TWorkbookGlobals& Globals;
      bool Added;
      ~TProjectRecord() {
        if (Added) Globals.ObProj.reset();
      }
    } projectRecord{globals, addProject};
    if (addProject) globals.Set_HasMacro(true);
    TReadOnlyMemoryStream input(others);
    TOle2File file(input);
    file.PrepareForWrite(stream, u"Workbook", {});
    file.Encryption()->Engine = std::move(engine);
    TSaveData saveData(ErrorActionActive(ErrorAction::ErrorOnTooManyPageBreaks) ? 1 : 0, this, globals.Borders.get(),
                       &globals, 0);
    FixTheme(globals, XlsxWriter, FWorkbook->Get_SheetCount());
    FWorkbook->SaveToStream(file, saveData);
    file.FinishStream();
    return;
  }
  case TFileFormats::Text: {
    // The used range of the active sheet, hidden rows and columns included.
    TXmlStreamWriter writer(stream, encoding, 8192, true);
    TextDelim::Write(writer, *this, delimiter, true, Culture());
    writer.Flush();
    return;
  }
  case TFileFormats::Xlsx:
  case TFileFormats::Xlsm: {
    const bool macros = fileFormat == TFileFormats::Xlsm;
    if (macros && Get_StrictOpenXml()) TVevMessages::ThrowException(VevErr::StrictXlsxWithMacros);
    if (SaveAsXlsx(stream, macros, FIsXltTemplate)) return;
    break;
  }
  case TFileFormats::Pxl: SavePxl(stream); return;
  default: break;
  }
  // XLSX without a writer is written by a later part of the library.
  XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
}

bool TXlsFile::SaveAsXlsx(TStream& stream, bool macros, bool isTemplate) {
  if (!XlsxWriter) return false;
  // With an open password the package goes through an encrypting stream, which writes the
  // target only once the package is complete.
  if (!Protection().OpenPassword().empty()) {
    TXlsxCryptoStreamWriter encrypted(stream, Protection().OpenPassword(), Protection().EncryptionAlgorithm());
    encrypted.SetPosition(0);
    XlsxWriter->SaveAsXlsx(*this, *FWorkbook, *FFileProps, encrypted, macros, isTemplate);
    encrypted.FinishEncryption();
    return true;
  }
  XlsxWriter->SaveAsXlsx(*this, *FWorkbook, *FFileProps, stream, macros, isTemplate);
  return true;
}

void TXlsFile::SaveForHashing(TStream& stream, uint8_t excludedRecords) {
  CheckFileOpen();
  const auto put = [&](std::string_view ascii) { stream.Write(ascii.data(), static_cast<int32_t>(ascii.size())); };
  const auto putBytes = [&](const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  put("Sarvex Repeatable File Format 1.0");
  if (!OtherStreams.empty()) putBytes(RepeatableOtherStreams());
  putBytes(MacroData);
  putBytes(OtherXlsxParts);
  put("*VEVWORKBOOK*");
  // The records straight into the stream: no container, no dates, no encryption; the shared
  // strings in a fixed order.
  TWorkbookGlobals& globals = Globals();
  MemOle2 records(stream);
  TSaveData saveData(ErrorActionActive(ErrorAction::ErrorOnTooManyPageBreaks) ? 1 : 0, this, globals.Borders.get(),
                     &globals, 0, true, excludedRecords);
  FixTheme(globals, XlsxWriter, FWorkbook->Get_SheetCount());
  FWorkbook->SaveToStream(records, saveData);
}

// ---- Document properties --------------------------------------------------------------------------------

void TXlsFile::ReleaseOleProps() {
  FSummaryProps.reset();
  FDocumentSummaryProps.reset();
}

TOle2Properties* TXlsFile::LoadOleProps(bool documentSummary) {
  std::unique_ptr<TOle2Properties>& cached = documentSummary ? FDocumentSummaryProps : FSummaryProps;
  if (cached) return cached.get();
  if (OtherStreams.empty()) return nullptr;
  TReadOnlyMemoryStream input(OtherStreams);
  TOle2File file(input, true);
  if (file.NotXls97() || !file.SelectStream(documentSummary ? DocumentSummaryStream : SummaryStream, true))
    return nullptr;
  auto set = std::make_unique<TOle2Properties>();
  set->Load(file, documentSummary);
  cached = std::move(set);
  return cached.get();
}

std::u16string TXlsFile::GetStandardOLEProperty(TPropertyId propertyId) {
  const int32_t id = Id(propertyId);
  const bool documentSummary = id >= Dsi;
  const TOle2Properties* set = LoadOleProps(documentSummary);
  if (!set) return {};
  return set->GetValueAsString(static_cast<uint32_t>(documentSummary ? id - Dsi : id));
}

std::u16string TXlsFile::GetStandardProperty(TPropertyId id) {
  if (const std::u16string* field = PropertyField(*FFileProps, Id(id))) return *field;
  return GetStandardOLEProperty(id);
}

void TXlsFile::EnsureCoreProps() {
  if (!FFileProps->Core)
    FFileProps->Core = TCoreFileProps::FromOle2([this](int32_t id) { return GetStandardOLEProperty(Pid(id)); });
}

void TXlsFile::EnsureExtendedProps() {
  if (FFileProps->Extended) return;
  FFileProps->Extended = TExtendedFileProps::FromOle2([this](int32_t id) { return GetStandardOLEProperty(Pid(id)); });
  FFileProps->Extended->HyperlinkBase = OleHyperlinkBase();
}

TOleUserDefined TXlsFile::ReadOleUserDefined() const {
  if (OtherStreams.empty()) return {};
  TReadOnlyMemoryStream input(OtherStreams);
  TOle2File file(input, true);
  if (file.NotXls97() || !file.SelectStream(DocumentSummaryStream, true)) return {};
  TOle2Properties section;
  if (!section.LoadSection(file, TOle2PropertyWriter::UserDefinedFmtId.data())) return {};
  return TOleUserDefined::Read(section);
}

std::u16string TXlsFile::OleHyperlinkBase() const {
  try {
    return ReadOleUserDefined().HyperlinkBase;
  } catch (const std::exception&) {
    return {};
  }
}

// The custom properties of an XLS file become the workbook's. A section that cannot be read is
// kept as stored, and a trace entry says so.
void TXlsFile::ReadOleCustomProperties() {
  try {
    FFileProps->Custom = ReadOleUserDefined().Custom;
  } catch (const std::exception&) {
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRecordProperty,
          u"The custom document properties of the file cannot be read: they are kept as stored."));
  }
}

void TXlsFile::SetStandardProperty(TPropertyId propertyId, std::u16string_view value) {
  const int32_t id = Id(propertyId);
  CheckFileOpen();
  EnsureCoreProps();
  EnsureExtendedProps();
  std::u16string* field = PropertyField(*FFileProps, id);
  if (!field) return;
  *field = value;
  TCoreFileProps& core = *FFileProps->Core;
  switch (id) {
  case 8: core.KeepLastModifiedBy = true; break;
  case 12: core.KeepCreationTime = true; break;
  case 13: core.KeepModificationTime = true; break;
  case 18: core.KeepApplicationName = true; break;
  default: break;
  }
}

bool TXlsFile::IsPropSeteable(TPropertyId id) {
  for (const TStandardProperty& p : StandardProperties)
    if (p.Id == Id(id)) return p.Settable;
  return false;
}

std::vector<TPropertyId> TXlsFile::GetUsedStandardProperties(bool onlySettable) {
  std::vector<TPropertyId> r;
  if (!FFileProps->Core && !FFileProps->Extended) {
    for (const bool documentSummary : {false, true}) {
      const TOle2Properties* set = LoadOleProps(documentSummary);
      if (!set) continue;
      for (const uint32_t id : set->Ids()) {
        const TPropertyId full = Pid(static_cast<int32_t>(id) + (documentSummary ? Dsi : 0));
        if (PropHasValue(set->GetValue(id)) && (!onlySettable || IsPropSeteable(full))) r.push_back(full);
      }
    }
    return r;
  }
  const auto add = [&](int32_t id) {
    const std::u16string* field = PropertyField(*FFileProps, id);
    if (field && !field->empty() && (!onlySettable || IsPropSeteable(Pid(id)))) r.push_back(Pid(id));
  };
  if (FFileProps->Core)
    for (const int32_t id : {Dsi + 2, Dsi + 27, 4, 8, 6, 5, 9, Dsi + 29, 3, 2, 12, 13, 18}) add(id);
  if (FFileProps->Extended)
    for (const int32_t id : {Dsi + 14, Dsi + 15, 7}) add(id);
  return r;
}

bool TXlsFile::Get_PreserveCreationDate() { return FFileProps->Core && FFileProps->Core->KeepCreationTime; }

void TXlsFile::Set_PreserveCreationDate(bool value) {
  EnsureCoreProps();
  FFileProps->Core->KeepCreationTime = value;
}

bool TXlsFile::Get_PreserveModifiedDate() { return FFileProps->Core && FFileProps->Core->KeepModificationTime; }

void TXlsFile::Set_PreserveModifiedDate(bool value) {
  EnsureCoreProps();
  FFileProps->Core->KeepModificationTime = value;
}

TDocumentCustomProperty TXlsFile::GetCustomProperty(std::u16string_view name) {
  if (!FFileProps->Custom) return TDocumentCustomProperty::Empty();
  return FFileProps->Custom->GetProperty(name);
}

void TXlsFile::SetCustomProperty(std::u16string_view name, const TDocumentCustomProperty& property) {
  if (!FFileProps->Custom) FFileProps->Custom = std::make_unique<TCustomFileProps>();
  FFileProps->Custom->SetProperty(name, property.ValueKind, property.PropertyId, property.Value);
}

std::vector<TDocumentCustomProperty> TXlsFile::GetAllCustomProperties() {
  if (!FFileProps->Custom) return {};
  return FFileProps->Custom->GetSortedProperties();
}

void TXlsFile::RemoveAllProperties() {
  CheckFileOpen();
  FFileProps->Clear();
  ReleaseOleProps();
  if (OtherStreams.empty()) return;
  TReadOnlyMemoryStream input(OtherStreams);
  TMemoryStream output;
  {
    TOle2File file(input);
    file.PrepareForWrite(output, u"Workbook",
                         {std::u16string(SummaryStream), std::u16string(DocumentSummaryStream)});
    file.FinishStream();
  }
  OtherStreams.assign(output.Memory().begin(), output.Memory().end());
}

// ---- Property sets written on an XLS save --------------------------------------------------------------

namespace {

// A custom property's value as stored in a property set; false when the writer has no form for
// its kind (a vector or another value kept as XML).
bool CustomPropertyValue(const TDocumentCustomProperty& p, std::vector<uint8_t>& value) {
  using W = TOle2PropertyWriter;
  if (p.ValueIsXml) return false;
  std::string ascii;
  for (const char16_t c : p.Value) ascii += c < 0x80 ? static_cast<char>(c) : '?';
  const char* first = ascii.data() + (ascii.empty() || ascii[0] != '+' ? 0 : 1);
  const char* last = ascii.data() + ascii.size();
  const auto number = [&](auto& n) {
    const auto r = std::from_chars(first, last, n);
    return r.ec == std::errc() && r.ptr == last;
  };
  std::u16string_view kind;
  switch (static_cast<TDocumentCustomPropertyType>(p.ValueKind)) {
  case TDocumentCustomPropertyType::Text: kind = u"lpwstr"; break;
  case TDocumentCustomPropertyType::Double: kind = u"r8"; break;
  case TDocumentCustomPropertyType::Integer: kind = u"i4"; break;
  case TDocumentCustomPropertyType::Boolean: kind = u"bool"; break;
  case TDocumentCustomPropertyType::FileTime: kind = u"filetime"; break;
  default: kind = p.Extra; break;
  }
  // Numbers and dates whose text does not read as one keep their text.
  value = W::Text(p.Value);
  if (kind == u"lpwstr" || kind == u"lpstr" || kind == u"bstr") return true;
  if (kind == u"bool") {
    value = W::Boolean(p.Value == u"true" || p.Value == u"1");
    return true;
  }
  if (kind == u"i4" || kind == u"i1" || kind == u"i2" || kind == u"int" || kind == u"ui1" || kind == u"ui2") {
    if (int32_t n = 0; number(n)) value = W::Int32(n);
    return true;
  }
  if (kind == u"i8" || kind == u"ui4" || kind == u"ui8" || kind == u"uint") {
    if (int64_t n = 0; number(n)) value = W::Int64(n);
    return true;
  }
  if (kind == u"r8" || kind == u"r4" || kind == u"decimal" || kind == u"cy") {
    if (double n = 0; number(n)) value = W::Double(n);
    return true;
  }
  if (kind == u"filetime" || kind == u"date") {
    if (double d = 0; W::TryParseIsoDate(p.Value, d)) value = W::FileTime(d);
    return true;
  }
  return false;
}

// The hyperlink base as its blob stores it: UTF-16 with a terminator.
std::vector<uint8_t> HyperlinkBaseValue(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return TOle2PropertyWriter::Blob(bytes);
}

// The type of a stored value (its first four bytes).
uint32_t StoredType(const std::vector<uint8_t>& value) {
  return value.size() < 4 ? 0 : value[0] | (value[1] << 8) | (value[2] << 16) | (static_cast<uint32_t>(value[3]) << 24);
}

// Whether an entry the workbook keeps neither way can be written back as stored into a section of
// UTF-16 texts: a blob can, and anything from a section that was UTF-16 already; 8-bit texts
// inside other values would be misread.
bool KeepsAsStored(const std::vector<uint8_t>& value, bool storedUnicode) {
  return storedUnicode || StoredType(value) == 0x41;
}

// The user-defined section: the entries of the stored section the workbook keeps neither way,
// under their ids and names, then the custom properties numbered from 2 in their sorted order
// (skipping those ids), their names in the dictionary, and the hyperlink base. A link target goes
// with its property's id and the link flag. Entries that cannot be kept are added to lost.
TOleSection CustomSection(const TCustomFileProps* custom, std::u16string_view hyperlinkBase,
                          const TOleUserDefined& read, const TOleSection* stored, std::vector<TMemberUse>& lost) {
  using W = TOle2PropertyWriter;
  TOleSection section{W::UserDefinedFmtId, {}};
  section.Values[1] = W::Int16(W::UnicodeCodePage);
  std::vector<std::pair<uint32_t, std::u16string>> names;
  std::set<uint32_t> used;
  const auto storedValue = [stored](uint32_t id) -> const std::vector<uint8_t>* {
    if (!stored) return nullptr;
    const auto it = stored->Values.find(id);
    return it == stored->Values.end() ? nullptr : &it->second;
  };
  const std::vector<uint8_t>* codePage = storedValue(1);
  const bool storedUnicode = codePage && *codePage == W::Int16(W::UnicodeCodePage);
  for (size_t i = 0; i < read.NotReadIds.size(); ++i) {
    const uint32_t id = read.NotReadIds[i];
    const std::vector<uint8_t>* value = storedValue(id);
    if (!value || !KeepsAsStored(*value, storedUnicode)) {
      TMemberGuard::Add(lost, u"custom document property \"" + read.NotRead[i] + u"\"", -1, 1,
                        u"Sarvex does not write it to XLS yet");
      continue;
    }
    section.Values[id] = *value;
    if (const std::vector<uint8_t>* link = storedValue(id | TOleUserDefined::LinkFlag);
        link && KeepsAsStored(*link, storedUnicode))
      section.Values[id | TOleUserDefined::LinkFlag] = *link;
    if (const auto name = read.Names.find(id); name != read.Names.end()) names.emplace_back(id, name->second);
    used.insert(id);
  }
  uint32_t id = 2;
  const auto nextId = [&] {
    while (used.count(id)) ++id;
    return id++;
  };
  if (custom)
    for (const TDocumentCustomProperty& p : custom->GetSortedProperties()) {
      std::vector<uint8_t> value;
      if (!CustomPropertyValue(p, value)) continue;
      const uint32_t pid = nextId();
      names.emplace_back(pid, p.Name);
      section.Values[pid] = std::move(value);
      if (!p.LinkText.empty()) section.Values[pid | TOleUserDefined::LinkFlag] = W::Text(p.LinkText);
    }
  if (!hyperlinkBase.empty()) {
    const uint32_t pid = nextId();
    names.emplace_back(pid, std::u16string(TOleUserDefined::HyperlinkBaseName));
    section.Values[pid] = HyperlinkBaseValue(hyperlinkBase);
  }
  std::sort(names.begin(), names.end());
  section.Values[0] = W::Dictionary(names);
  return section;
}

// The hyperlink base a save writes: the workbook's when it has its extended properties, else the
// one stored.
std::u16string HyperlinkBaseToWrite(TXlsFile& xls) {
  const TExtendedFileProps* extended = xls.FileProps().Extended.get();
  return extended ? extended->HyperlinkBase : xls.OleHyperlinkBase();
}

// Whether the custom properties or the hyperlink base differ from those the stored user-defined
// section gives. A section that cannot be read stays as stored while the workbook has no custom
// properties of its own.
bool CustomSectionChanged(TXlsFile& xls) {
  const TCustomFileProps* custom = xls.FileProps().Custom.get();
  const bool hasCustom = custom && custom->HasProps();
  TOleUserDefined read;
  try {
    read = xls.ReadOleUserDefined();
  } catch (const std::exception&) {
    return hasCustom;
  }
  const std::vector<TDocumentCustomProperty> mine =
      hasCustom ? custom->GetSortedProperties() : std::vector<TDocumentCustomProperty>();
  const std::vector<TDocumentCustomProperty> stored =
      read.Custom ? read.Custom->GetSortedProperties() : std::vector<TDocumentCustomProperty>();
  return mine != stored || HyperlinkBaseToWrite(xls) != read.HyperlinkBase;
}

// The compound file with the stream of that name holding bytes, added when missing.
std::vector<uint8_t> WithStream(const std::vector<uint8_t>& file, std::u16string_view name,
                                std::span<const uint8_t> bytes) {
  TReadOnlyMemoryStream input(file);
  TMemoryStream output;
  {
    TOle2File ole(input);
    ole.AddStream(name);
    ole.PrepareForWrite(output, name, {});
    ole.WriteRaw(bytes, static_cast<int32_t>(bytes.size()));
    ole.FinishStream();
  }
  return {output.Memory().begin(), output.Memory().end()};
}

// The text a save writes for a standard property of the file properties; null when it has no
// field there, or (the application name) is not to be kept.
const std::u16string* TextToWrite(TFileProps& props, int32_t id) {
  const std::u16string* field = PropertyField(props, id);
  if (!field) return nullptr;
  if (id == 8) return &props.Core->LastModifiedByToWrite();
  if (id == 18 && !props.Core->KeepApplicationName) return nullptr;
  return field;
}

// Whether the file properties hold a value the stored set does not (the dates aside, which
// every save refreshes), or custom properties.
bool PropertySetChanged(TXlsFile& xls, bool documentSummary) {
  TFileProps& props = xls.FileProps();
  for (const TStandardProperty& p : StandardProperties) {
    if ((p.Id >= Dsi) != documentSummary || p.Id == 12 || p.Id == 13) continue;
    const std::u16string* field = p.Id == 8 ? PropertyField(props, p.Id) : TextToWrite(props, p.Id);
    if (!field) continue;
    try {
      if (*field != xls.GetStandardOLEProperty(Pid(p.Id))) return true;
    } catch (const std::exception&) {
      // A stored set Sarvex cannot read is replaced.
      return true;
    }
  }
  return documentSummary && CustomSectionChanged(xls);
}

// The property set written for the file properties. The values of the stored set stay as they
// were where the workbook's property is the one read from it; a set that cannot be followed is
// written anew. What the set cannot keep is added to lost.
std::vector<uint8_t> BuildPropertySet(TXlsFile& xls, bool documentSummary, std::span<const uint8_t> stored,
                                      std::vector<TMemberUse>& lost) {
  using W = TOle2PropertyWriter;
  TFileProps& props = xls.FileProps();
  const TOleFmtId& fmtId = documentSummary ? W::DocumentSummaryFmtId : W::SummaryFmtId;
  std::vector<TOleSection> sections;
  bool fresh = false;
  if (!W::ReadSections(stored, sections) || sections[0].FmtId != fmtId) {
    fresh = true;
    sections.assign(1, TOleSection{fmtId, {}});
    sections[0].Values[1] = W::Int16(W::UnicodeCodePage);
  }
  std::map<uint32_t, std::vector<uint8_t>>& values = sections[0].Values;
  for (const TStandardProperty& p : StandardProperties) {
    if ((p.Id >= Dsi) != documentSummary) continue;
    const std::u16string* text = TextToWrite(props, p.Id);
    if (!text) continue;
    bool changed = fresh;
    try {
      changed = changed || *text != xls.GetStandardOLEProperty(Pid(p.Id));
    } catch (const std::exception&) {
      changed = true;
    }
    if (!changed) continue;
    const auto id = static_cast<uint32_t>(documentSummary ? p.Id - Dsi : p.Id);
    double date = 0;
    if (p.Id == 12 || p.Id == 13) {
      if (W::TryParseIsoDate(*text, date)) values[id] = W::FileTime(date);
    } else if (text->empty()) {
      values.erase(id);
    } else {
      values[id] = W::Text(*text);
    }
  }
  if (!documentSummary) {
    // The dates are there for the save to stamp.
    for (const uint32_t id : {12u, 13u})
      if (!values.count(id)) values[id] = W::FileTime(xls.UtcNow());
  } else if (fresh || CustomSectionChanged(xls)) {
    // The section is written anew from the workbook, around the entries it keeps as stored.
    TOleUserDefined read;
    try {
      read = xls.ReadOleUserDefined();
    } catch (const std::exception&) {
      // A section that cannot be read gives way to the workbook's custom properties.
      TMemberGuard::Add(lost, u"custom document properties of the XLS source", -1, 1, u"Sarvex can't read them");
    }
    const TOleSection* stored = nullptr;
    for (size_t i = 1; i < sections.size() && !fresh; ++i)
      if (sections[i].FmtId == W::UserDefinedFmtId) stored = &sections[i];
    TOleSection custom =
        CustomSection(props.Custom.get(), HyperlinkBaseToWrite(xls), read, stored, lost);
    sections.resize(1);
    if (custom.Values.size() > 2) sections.push_back(std::move(custom));
  }
  return W::Write(sections);
}

// The other streams with the property sets written from the file properties where these differ
// from the sets stored; the streams unchanged when nothing differs.
std::vector<uint8_t> WithPropertySets(TXlsFile& xls, const std::vector<uint8_t>& streams) {
  std::vector<uint8_t> r = streams;
  std::vector<TMemberUse> lost;
  for (const bool documentSummary : {false, true}) {
    if (!PropertySetChanged(xls, documentSummary)) continue;
    const std::u16string_view name = documentSummary ? DocumentSummaryStream : SummaryStream;
    std::vector<uint8_t> stored;
    {
      TReadOnlyMemoryStream input(r);
      TOle2File file(input);
      if (file.SelectStream(name, true)) {
        stored.resize(static_cast<size_t>(file.Length()));
        file.Read(stored);
      }
    }
    r = WithStream(r, name, BuildPropertySet(xls, documentSummary, stored, lost));
  }
  TMemberGuard::ReportLeftOut(xls.GetWorkbook(), lost, u"XLS");
  return r;
}

} // namespace

// Custom properties whose values have no form in a property set yet (vectors and the like) are
// refused naming them.
void TXlsFile::RefuseUnwrittenProperties() {
  if (!FFileProps->Custom || !FFileProps->Custom->HasProps()) return;
  std::vector<TMemberUse> uses;
  for (const TDocumentCustomProperty& p : FFileProps->Custom->GetSortedProperties()) {
    std::vector<uint8_t> value;
    if (!CustomPropertyValue(p, value)) TMemberGuard::Add(uses, u"custom document property \"" + p.Name + u"\"", -1, 1);
  }
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"the XLS writer cannot write values of this kind yet");
}

// ---- Saving details ------------------------------------------------------------------------------------

void TXlsFile::ModifyFileDates(std::vector<uint8_t>& streams, bool setCreation, bool setModified) const {
  TMemoryStream data(std::move(streams));
  {
    TOle2File file(data);
    if (file.SelectStream(SummaryStream, true)) {
      const double now = UtcNow();
      // A summary stream that cannot be read (JExcelAPI's copies hold one of zeros) is written
      // back as it was read, without the dates of this save.
      try {
        TOle2Properties::SetFileTimes(file, setCreation, now, now, setModified);
      } catch (const ESarvexXlsAdapterException& e) {
        if (e.ErrorCode() != XlsErr{65}) throw;
        if (TSarvexTrace::Get_HasListeners())
          TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
              SarvexError::RecoveryInvalidRecordProperty,
              u"The summary information of the file cannot be read: it is written back as read, without "
              u"the dates of this save."));
      }
    }
  }
  streams.assign(data.Memory().begin(), data.Memory().end());
}

std::vector<uint8_t> TXlsFile::GetGenericOtherStreams() {
  const std::span<const uint8_t> empty = GetEmptyWorkbookBytes(TExcelFileFormat::v2007);
  std::vector<uint8_t> dated(empty.begin(), empty.end());
  ModifyFileDates(dated, true, true);
  TReadOnlyMemoryStream input(dated);
  TMemoryStream output;
  {
    TOle2File file(input);
    file.PrepareForWrite(output, u"Workbook", {});
    file.FinishStream();
  }
  return {output.Memory().begin(), output.Memory().end()};
}

std::vector<uint8_t> TXlsFile::ModifyStandardAtts(const std::vector<uint8_t>& streams) {
  const TCoreFileProps* core = FFileProps->Core.get();
  const bool keepCreation = core && core->KeepCreationTime && !core->Created.empty();
  const bool keepModified = core && core->KeepModificationTime && !core->Modified.empty();
  std::vector<uint8_t> r = streams;
  if (keepCreation && keepModified) return r;
  ModifyFileDates(r, !keepCreation, !keepModified);
  return r;
}

std::vector<uint8_t> TXlsFile::RepeatableOtherStreams() const {
  std::vector<uint8_t> r;
  if (OtherStreams.empty()) return r;
  TReadOnlyMemoryStream input(OtherStreams);
  TOle2File file(input);
  std::vector<std::u16string> paths = file.ListStreams();
  const auto& ordinal = *StringComparer::InvariantCulture();
  std::sort(paths.begin(), paths.end(),
            [&](const std::u16string& a, const std::u16string& b) { return ordinal.CompareText(a, b) < 0; });
  for (const std::u16string& path : paths) {
    const size_t cut = path.rfind(u'\0');
    const std::u16string_view name = cut == std::u16string::npos ? std::u16string_view(path)
                                                                  : std::u16string_view(path).substr(cut + 1);
    if (name == u"Workbook" || name == DocumentSummaryStream.substr(1) || name == SummaryStream.substr(1) ||
        name == DocumentSummaryStream || name == SummaryStream || name == u"PROJECT")
      continue;
    const std::u16string tag = u"*VEV" + path + u"*";
    for (const char16_t c : tag) r.push_back(static_cast<uint8_t>(c));
    file.SelectStream(path);
    const size_t start = r.size();
    r.resize(start + static_cast<size_t>(file.Length()));
    file.Read(r.data() + start, file.Length());
  }
  return r;
}

} // namespace sarvex
