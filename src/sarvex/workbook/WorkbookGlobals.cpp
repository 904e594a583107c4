/*
 * Keeps a workbook's global records and converts them to and from the globals section of a BIFF8
 * stream. Loading lets the record loader fill the lists and single records until the EOF record
 * arrives, then parses the name formulas, adds required records that are missing and unifies
 * border and pattern indexes. Saving writes the records in the fixed order of SaveBody, while
 * BodySize adds up the same records so that sheet positions can be computed before writing; the
 * two must change together. The remaining methods read and edit sheet entries, windows, formats,
 * palette and options, where an absent optional record stands for a default.
 */
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/BorderList.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/XlsxPivot.h"

namespace sarvex {

namespace {

// Raised by DeleteSheets while the workbook has a macro project.
constexpr XlsErr ErrCantDeleteSheetsWithMacros{47};
// Takes three values: the index given, the lowest one allowed and the highest one allowed. The
// highest differs by caller: the sheet count itself when inserting, the sheet count less one when
// deleting.
constexpr XlsErr WorkbookGlobalsErrInvalidSheetNo{34};

// The recalculation versions: 0 writes no RECALCID, 1 the one read, any other a fresh one.
constexpr int32_t RecalcNone = 0;
constexpr int32_t RecalcAsRead = 1;

// Writes an optional record, or nothing when it is absent. SizeIf is its counterpart in BodySize:
// a record written through one must be counted through the other.
template <class T>
void SaveIf(const std::unique_ptr<T>& record, IDataStream& dataStream, TSaveData& saveData) {
  if (record) record->SaveToStream(dataStream, saveData, 0);
}

// Size of an optional record; an absent one counts 0 bytes, in step with SaveIf writing nothing
// for it.
template <class T>
int64_t SizeIf(const std::unique_ptr<T>& record) {
  return record ? record->TotalSize() : 0;
}

} // namespace

// The lists are created here, so they can be used without null tests, while optional single
// records such as Palette, BookBool or Country stay empty until they are loaded or set. Names gets
// a pointer to these globals while they are still under construction, so its constructor must not
// rely on members that are initialised after it.
TWorkbookGlobals::TWorkbookGlobals(TExcelFile* owner)
    : Workbook(owner), FunctionCache(std::make_unique<TFunctionCache>()), FileEncryption(std::make_unique<TFileEncryption>()),
      LelRecords(std::make_unique<TMiscRecordList>()), BoundSheets(std::make_unique<TBoundSheetList>()),
      FnGroupNames(std::make_unique<TMiscRecordList>()), WorkbookProtection(std::make_unique<TWorkbookProtection>()),
      Fonts(std::make_unique<TFontRecordList>()), Formats(std::make_unique<TFormatRecordList>()),
      StyleXF(std::make_unique<TXFRecordList>()), CellXF(std::make_unique<TXFRecordList>()),
      DXFList(std::make_unique<TDXFRecordList>()), Styles(std::make_unique<TStyleRecordList>()),
      TableStyles(std::make_unique<TTableStyleRecordList>()),
      XlsxTableStyles(std::make_unique<TXlsxTableStyleRecordList>()),
      TableCache(std::make_unique<TXlsxTableCache>()),
      PivotCacheRecords(std::make_unique<TMiscRecordList>()), RoutingRecords(std::make_unique<TMiscRecordList>()),
      UserViews(std::make_unique<TMiscRecordList>()), MetaData(std::make_unique<TMiscRecordList>()),
      References(std::make_unique<TReferences>()), Names(std::make_unique<TNameRecordList>(this)),
      RealTimeData(std::make_unique<TMiscRecordList>()),
      WebPublish(std::make_unique<TMiscRecordList>()), FeatureHeaders(std::make_unique<TMiscRecordList>()),
      DataConnections(std::make_unique<TMiscRecordList>()), Borders(std::make_unique<TBorderList>()),
      Patterns(std::make_unique<TPatternList>()), UnknownRecords(std::make_unique<TMiscRecordList>()),
      CalcOptions(std::make_unique<TCalcOptions>()), Theme(std::make_unique<TThemeRecord>()) {
  // DXF is a plain pointer to the list that DXFList owns; giving DXFList another list means
  // setting DXF again.
  DXF = DXFList.get();
  SST->UseRoom(&Room);
}

// The body runs before the members are destroyed, so during their destruction these globals no
// longer lead to the workbook object, which they do not own.
TWorkbookGlobals::~TWorkbookGlobals() { Workbook = nullptr; }

// Returns the drawing group of the sheets or of the header and footer images, creating it on first
// use. A factory is needed only for that creation: without one, a group that exists is still
// returned and a missing one raises the unsupported member error.
IDrawingGroup& TWorkbookGlobals::EnsureDrawingGroup(bool headerImage) {
  // A reference to the member itself, so the assignment below stores the new group in the globals.
  std::unique_ptr<IDrawingGroup>& slot = headerImage ? HeaderImageGroup : DrawingGroup;
  if (!slot) {
    if (!DrawingFactory) ThrowUnsupportedMember(u"drawing objects");
    slot = headerImage ? DrawingFactory->CreateDrawingGroup(0x0866, 14) : DrawingFactory->CreateDrawingGroup(0x00EB, 0);
  }
  return *slot;
}

// ---- sizes and writing

int32_t TWorkbookGlobals::RecalcVersion() const {
  // Without a workbook object the record read is kept as it is.
  return Workbook ? static_cast<int32_t>(Workbook->Get_RecalcVersion()) : RecalcAsRead;
}

// Must take the same decisions as the RECALCID branch in SaveBody. RecalcOnLoad wins over the
// version: with RecalcOnLoad set and version 0 the size is 12, not 0, because a record is written.
// A version of 1 counts the record that was read, which may be absent and then gives 0.
int64_t TWorkbookGlobals::GetRecalcIdSize() const {
  if (RecalcOnLoad) return 12;
  const int32_t version = RecalcVersion();
  if (version == RecalcNone) return 0;
  if (version == RecalcAsRead) return SizeIf(RecalcId);
  return 12;
}

// Bundles plain pointers to the lists that format records need to resolve their indexes. The
// bundle owns nothing, so it is built afresh for each use and must not outlive these globals.
TXFGlobals TWorkbookGlobals::XFGlobals() const {
  return TXFGlobals{Workbook, Fonts.get(), Formats.get(), Styles.get(), Borders.get(), Patterns.get(),
                    StyleXF.get(), CellXF.get(), 0};
}

// Adds up what SaveBody writes for the same sheetIndex. Sheet positions are derived from this sum,
// so one record counted but not written, or written but not counted, shifts the position of the
// sheets that follow. BOF and EOF are left to the callers, and the FILEPASS record of an
// enciphered stream is not included either: whoever computes positions adds its size.
int64_t TWorkbookGlobals::BodySize(int32_t sheetIndex, TEncryptionData*, bool sstFlag) const {
  // A negative index means the whole workbook; 0 or more means the globals for that one sheet,
  // which leave out the tab ids, the workbook's own windows, the metadata and the drawing groups.
  const bool whole = sheetIndex < 0;
  int64_t size = FileEncryption->TotalSize();
  size += TTemplateRecord::GetSize(HasTemplate);
  size += TCodePageRecord::StandardSize;
  size += LelRecords->Get_TotalSize();
  size += TDSFRecord::StandardSize;
  size += SizeIf(Excel9File);
  // Tab ids cover the full set of sheets, so a file with one sheet goes without them.
  if (whole) size += BoundSheets->TabIdsTotalSize();
  size += SizeIf(ObProj) + SizeIf(ObNoMacros);
  size += SizeIf(CodeName);
  size += FnGroupNames->Get_TotalSize();
  size += SizeIf(OleSize);
  size += WorkbookProtection->TotalSize();
  if (whole) {
    // A window slot may be null after AddNewWindow1; SaveIf skips such a slot when writing, so it
    // counts nothing here.
    for (const auto& window : Windows)
      if (window) size += window->TotalSize();
  } else {
    // For one sheet SaveBody writes a fresh default WINDOW1 in place of the stored windows, whose
    // active and first visible sheets refer to the full list of tabs.
    size += DefaultWindow1Size;
  }
  size += 5 * TBoolRecord::StandardSize; // BACKUP, HIDEOBJ, 1904, PRECISION, REFRESHALL
  size += SizeIf(BookBool);
  size += Fonts->TotalSize();
  size += Formats->Get_TotalSize();
  // Style and cell formats are sized together with their extension records, as SaveAllToStream
  // writes them in one go.
  size += StyleXF->SizeWithXFExt(XFGlobals(), *CellXF);
  size += DXFList->TotalSize();
  size += Styles->TotalSize();
  size += TableStyles->Get_TotalSize();
  size += SizeIf(Palette) + SizeIf(ClrtClient);
  size += PivotCacheRecords->Get_TotalSize() + RoutingRecords->Get_TotalSize() + UserViews->Get_TotalSize();
  size += TBoolRecord::StandardSize; // USESELFS
  if (whole) size += BoundSheets->TotalSize() + MetaData->Get_TotalSize();
  else size += BoundSheets->TotalRangeSize(sheetIndex);
  size += SizeIf(MtrSettings) + SizeIf(ForceFullCalculation);
  // A COUNTRY record is part of the output even when the workbook has none; a default one is then
  // written, so its size counts too.
  size += Country ? Country->TotalSize() : DefaultCountrySize;
  size += References->TotalSize();
  size += Names->TotalSize() + RealTimeData->Get_TotalSize();
  size += GetRecalcIdSize();
  if (whole) {
    if (DrawingGroup) size += DrawingGroup->TotalSize();
    if (HeaderImageGroup) size += HeaderImageGroup->TotalSize();
  }
  size += SST->TotalSize(sstFlag);
  size += WebPublish->Get_TotalSize();
  size += SizeIf(WOpt) + SizeIf(BookExt);
  size += FeatureHeaders->Get_TotalSize() + DataConnections->Get_TotalSize();
  size += Theme->TotalSize();
  size += SizeIf(CompressPictures) + SizeIf(Compat12) + SizeIf(GuidTypeLib);
  size += UnknownRecords->Get_TotalSize();
  return size;
}

// BodySize counts neither BOF nor EOF, so the section's own total is added to it. The -1 asks for
// the whole workbook.
int64_t TWorkbookGlobals::TotalSize(TEncryptionData* encryption, bool sstFlag) const {
  return TBaseSection::TotalSize(encryption, sstFlag) + BodySize(-1, encryption, sstFlag);
}

// The cell range is ignored because the globals do not depend on which cells are saved, just on
// which sheet.
int64_t TWorkbookGlobals::TotalRangeSize(int32_t sheetIndex, const TXlsCellRange*, TEncryptionData* encryption,
                                         bool sstFlag) const {
  return TBaseSection::TotalSize(encryption, sstFlag) + BodySize(sheetIndex, encryption, sstFlag);
}

// Writes what lies between BOF and EOF, in the order the stream needs. A negative sheetIndex
// writes the whole workbook, another value the globals for that single sheet. Besides writing, it
// updates StyleFormatCount and saveData.XFOffsets. A record added here needs its size added to
// BodySize under the same condition.
void TWorkbookGlobals::SaveBody(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex) {
  const bool whole = sheetIndex < 0;
  FileEncryption->SaveFirstPart(dataStream, saveData);
  // An enciphered stream names its method in the clear, after BOF and WRITEPROT.
  const std::vector<uint8_t> filePass = dataStream.FilePassRecord();
  // An empty vector means that the stream is not enciphered. The record goes out through WriteRaw
  // because a reader needs it in the clear before it can decipher what follows.
  if (!filePass.empty()) dataStream.WriteRaw(filePass, static_cast<int32_t>(filePass.size()));
  // TEMPLATE stands between the two parts that FileEncryption writes, which is why that object is
  // saved in two calls although BodySize counts it once.
  if (HasTemplate) TTemplateRecord::SaveNewRecord(dataStream);
  FileEncryption->SaveSecondPart(dataStream, saveData);
  // Every BIFF8 file names UTF-16, also one read with another code page or from XLSX.
  TCodePageRecord::SaveBiff8Record(dataStream);
  LelRecords->SaveToStream(dataStream, saveData);
  TDSFRecord::SaveDSF(dataStream);
  SaveIf(Excel9File, dataStream, saveData);
  if (whole) BoundSheets->SaveTabIds(dataStream);
  // The project of an XLSM source has its record for the time of an XLS save that writes it.
  SaveIf(ObProj, dataStream, saveData);
  SaveIf(ObNoMacros, dataStream, saveData);
  SaveIf(CodeName, dataStream, saveData);
  FnGroupNames->SaveToStream(dataStream, saveData);
  SaveIf(OleSize, dataStream, saveData);
  WorkbookProtection->SaveToStream(dataStream, saveData);
  if (whole) {
    for (const auto& window : Windows) SaveIf(window, dataStream, saveData);
  } else {
    // The temporary record has default settings and its size is DefaultWindow1Size in BodySize;
    // the stored windows are not changed.
    TWindow1Record().SaveToStream(dataStream, saveData, 0);
  }
  TBackupRecord::SaveRecord(dataStream, Backup);
  THideObjRecord::SaveRecord(dataStream, HideObj);
  T1904Record::SaveRecord(dataStream, Dates1904);
  TPrecisionRecord::SaveRecord(dataStream, PrecisionAsDisplayed);
  TRefreshAllRecord::SaveRecord(dataStream, RefreshAll);
  SaveIf(BookBool, dataStream, saveData);
  Fonts->SaveToStream(dataStream, saveData);
  Formats->SaveToStream(dataStream, saveData);
  // Filled by the call below with the number of XF records it adds beyond the two lists.
  int32_t extraXFs = 0;
  StyleXF->SaveAllToStream(dataStream, XFGlobals(), *CellXF, saveData.Offsets, extraXFs);
  // Cell formats are written after the style formats and the extra outline XFs.
  StyleFormatCount = StyleXF->Get_Count();
  // Slot 0 takes the number of extra XFs, by which the cell format indexes shift in the stream.
  // With 20 style formats and 3 extra XFs, cell format 0 becomes XF 23. The vector may arrive
  // empty, so the slot is made first; both values must be in place before records that refer to
  // cell formats are written.
  if (saveData.XFOffsets.empty()) saveData.XFOffsets.push_back(0);
  saveData.XFOffsets[0] = extraXFs;
  DXFList->SaveToStream(dataStream, saveData);
  Styles->SaveToStream(dataStream, saveData);
  TableStyles->SaveToStream(dataStream, saveData);
  SaveIf(Palette, dataStream, saveData);
  SaveIf(ClrtClient, dataStream, saveData);
  PivotCacheRecords->SaveToStream(dataStream, saveData);
  RoutingRecords->SaveToStream(dataStream, saveData);
  UserViews->SaveToStream(dataStream, saveData);
  TUsesELFsRecord::SaveRecord(dataStream, UsesElfs);
  // Only the whole workbook lists every sheet and carries the metadata; a single sheet gets just
  // its own BOUNDSHEET.
  if (whole) {
    BoundSheets->SaveToStream(dataStream, saveData);
    MetaData->SaveToStream(dataStream, saveData);
  } else {
    BoundSheets->SaveRangeToStream(dataStream, saveData, sheetIndex);
  }
  SaveIf(MtrSettings, dataStream, saveData);
  SaveIf(ForceFullCalculation, dataStream, saveData);
  if (Country) Country->SaveToStream(dataStream, saveData, 0);
  else TCountryRecord().SaveToStream(dataStream, saveData, 0);
  References->SaveToStream(dataStream, saveData);
  Names->SaveToStream(dataStream, saveData);
  RealTimeData->SaveToStream(dataStream, saveData);
  const int32_t recalc = RecalcVersion();
  // The order of the tests matches GetRecalcIdSize: RecalcOnLoad first, then the record as read,
  // then a fresh record for a version other than 0. Testing the version first would write nothing
  // for version 0 although 12 bytes were counted.
  if (RecalcOnLoad) TRecalcIdRecord::SaveBuildToStream(dataStream, 0);
  else if (recalc == RecalcAsRead) SaveIf(RecalcId, dataStream, saveData);
  else if (recalc != RecalcNone) TRecalcIdRecord::SaveToStream(dataStream, recalc);
  if (whole) {
    if (DrawingGroup) DrawingGroup->SaveToStream(dataStream, saveData);
    if (HeaderImageGroup) HeaderImageGroup->SaveToStream(dataStream, saveData);
  }
  SST->SaveToStream(dataStream, saveData);
  WebPublish->SaveToStream(dataStream, saveData);
  SaveIf(WOpt, dataStream, saveData);
  SaveIf(BookExt, dataStream, saveData);
  FeatureHeaders->SaveToStream(dataStream, saveData);
  DataConnections->SaveToStream(dataStream, saveData);
  Theme->SaveToStream(dataStream, saveData, 0);
  SaveIf(CompressPictures, dataStream, saveData);
  SaveIf(Compat12, dataStream, saveData);
  SaveIf(GuidTypeLib, dataStream, saveData);
  UnknownRecords->SaveToStream(dataStream, saveData);
}

void TWorkbookGlobals::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  // Checked before the first byte is written, so globals that were never loaded or created leave
  // the stream untouched.
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  BOF->SaveToStream(dataStream, saveData, 0);
  SaveBody(dataStream, saveData, -1);
  EOF_->SaveToStream(dataStream, saveData, 0);
}

void TWorkbookGlobals::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                                         const TXlsCellRange*) {
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  BOF->SaveToStream(dataStream, saveData, 0);
  // A negative index would make SaveBody write the whole workbook, so it is turned into sheet 0
  // here.
  SaveBody(dataStream, saveData, sheetIndex < 0 ? 0 : sheetIndex);
  EOF_->SaveToStream(dataStream, saveData, 0);
}

// Pocket Excel takes a small subset of the globals: windows, fonts, number formats, cell formats,
// sheets and names between BOF and EOF. Style formats, palette, theme and the other records are
// not passed on.
void TWorkbookGlobals::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) {
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  BOF->SaveToPxl(pxlStream, 0, saveData);
  for (const auto& window : Windows)
    if (window) window->SaveToPxl(pxlStream, 0, saveData);
  Fonts->SaveToPxl(pxlStream, saveData);
  Formats->SaveToPxl(pxlStream, saveData);
  CellXF->SaveToPxl(pxlStream, saveData);
  BoundSheets->BoundSheets.SaveToPxl(pxlStream, saveData);
  Names->SaveToPxl(pxlStream, saveData);
  EOF_->SaveToPxl(pxlStream, 0, saveData);
}

// ---- loading

void TWorkbookGlobals::LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) {
  // With first given, the BOF was already read by the caller and is stored at the very end;
  // otherwise an empty one is created if the records bring none.
  const bool createBof = first == nullptr;
  // The loop below runs until EOF_ is set, so one left from an earlier load would end it before a
  // single record is read.
  EOF_.reset();
  recordLoader.BeginWorkbookGlobals();
  try {
    // The loader places every record; the EOF ends the section.
    while (!EOF_) recordLoader.LoadRecord(nullptr, true);
    // XFMap exists between InitBiff8X and DestroyBiff8X; without it the format extensions are not
    // applied. They can be applied only now, since they refer to entries of the style and cell
    // format lists, which are complete once the EOF is read.
    if (XFMap) {
      const TXFExtRecordList* exts = recordLoader.WorkbookGlobalsXFExt();
      if (exts) {
        TXFGlobals globals = XFGlobals();
        try {
          // A range error here comes from the file's data and not from a caller's argument, so it
          // is turned into a read error that says the file is invalid.
          XFMap->AddExt(*exts, globals);
        } catch (const ERangeError&) {
          // A property body shorter than its kind needs (a cut gradient): the file is invalid.
          throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                              u"a property of a cell format's extension is shorter than its kind needs",
                              u"XFEXT records of the workbook globals");
        }
      }
    }
  } catch (...) {
    // EndWorkbookGlobals must follow BeginWorkbookGlobals on both paths; the error then travels on
    // unchanged.
    recordLoader.EndWorkbookGlobals();
    throw;
  }
  recordLoader.EndWorkbookGlobals();
  // Every name is known now: their formulas can be read.
  Names->ParseFormulas(FunctionCache.get());
  // The required records come first so that the steps below find the minimum formats and styles in
  // place. Making the indexes unique comes last, to cover the formats these steps add as well.
  EnsureRequiredRecords(createBof);
  Styles->AddBiff8Outlines();
  MakeXFUnique();
  if (first) BOF = std::move(first);
}

// Fills in only what is missing, so records that were read are kept. Afterwards there is a window
// entry for FirstWindow, a font and the minimum set of cell formats and styles.
void TWorkbookGlobals::EnsureRequiredRecords(bool createBof) {
  if (createBof && !BOF) BOF = TBOFRecord::CreateEmptyWorkbook(4, -1);
  if (!EOF_) EOF_ = std::make_unique<TEOFRecord>();
  if (Windows.empty()) Windows.push_back(std::make_unique<TWindow1Record>());
  TXFGlobals globals = XFGlobals();
  TXFRecordList::EnsureMinimumCellXFs(globals);
  TXFRecordList::EnsureMinimumStyles(globals);
  if (Fonts->Get_Count() == 0) Fonts->Add(std::make_unique<TFontRecord>(TVevFont()));
}

// Borders and patterns are shared by both format lists, so both must be brought to the same
// indexes.
void TWorkbookGlobals::MakeXFUnique() {
  MakeXFsUnique(*CellXF);
  MakeXFsUnique(*StyleXF);
}

// Replaces each format's border and pattern index by the one its list gives for that entry. If
// border 7 maps to 3, formats using 7 are changed to 3 and can then be compared by index alone.
// Formats whose two indexes stay the same are not touched.
void TWorkbookGlobals::MakeXFsUnique(TXFRecordList& list) {
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const TXFRecord& xf = *list.Get_Item(i);
    const int32_t border = Borders->MakeUnique(xf.BorderIndex);
    const int32_t pattern = Patterns->MakeUnique(xf.PatternIndex);
    if (border != xf.BorderIndex || pattern != xf.PatternIndex) {
      // The change goes through InvalidateCache, not directly into the record, because the list
      // caches data about its records that would no longer match the new indexes.
      list.InvalidateCache(i, [&](TXFRecord& record) {
        record.BorderIndex = border;
        record.PatternIndex = pattern;
      });
    }
  }
}

// Must be called before LoadFromStream for format extensions to take effect. The map is built on
// the two format lists, so they must not be replaced while it exists.
void TWorkbookGlobals::InitBiff8X() { XFMap = std::make_unique<TBiff8XFMap>(*StyleXF, *CellXF); }

// Drops the map; a load after this ignores format extensions until InitBiff8X is called again.
void TWorkbookGlobals::DestroyBiff8X() { XFMap.reset(); }

// ---- sheet directory

int32_t TWorkbookGlobals::Get_SheetCount() const { return BoundSheets->Count(); }

// ---- formula text

int32_t TWorkbookGlobals::Get_ExternRefsCount() const { return References ? References->Get_ExternRefsCount() : 0; }

// externSheet is an index into the reference table, not a tab position; the entry found there
// gives the first and last sheet of the range.
void TWorkbookGlobals::GetExternSheetRange(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet) const {
  const TExternRef& entry = References->GetExternRef(externSheet);
  firstSheet = entry.FirstSheet;
  lastSheet = entry.LastSheet;
}

// Names the sheets of a reference table entry, unlike the overload with one index, which takes a
// position in this workbook's own sheet list.
std::u16string TWorkbookGlobals::GetSheetName(int32_t externSheet, bool nameForm, bool keepBookNames,
                                              bool xlsxForm) const {
  return References->GetSheetName(externSheet, this, nameForm, keepBookNames, xlsxForm);
}

std::u16string TWorkbookGlobals::GetName(int32_t externSheet, int32_t nameIndex, bool forXlsx) const {
  return References->GetName(externSheet, nameIndex, this, forXlsx);
}

std::u16string TWorkbookGlobals::GetSheetName(int32_t index) const {
  return BoundSheets->BoundSheets.GetSheetName(index);
}

void TWorkbookGlobals::SetSheetName(int32_t index, std::u16string_view name) {
  // The name is made valid once and that result is used in all three places, so they cannot end up
  // with different spellings.
  const std::u16string valid = TSheetNameList::MakeValidSheetName(name);
  // The pivot caches and the name list are updated first because both need the old name, which is
  // read from the sheet entry. Once SetSheetName has run, the old name is gone.
  if (XlsxPivotCaches) XlsxPivotCaches->RenameSourceSheet(BoundSheets->BoundSheets.GetSheetName(index), valid);
  BoundSheets->SheetNames.Rename(BoundSheets->BoundSheets.GetSheetName(index), valid);
  BoundSheets->BoundSheets.SetSheetName(index, valid);
}

TXlsSheetVisible TWorkbookGlobals::GetSheetVisible(int32_t index) const {
  return BoundSheets->BoundSheets.GetSheetVisible(index);
}

void TWorkbookGlobals::SetSheetVisible(int32_t index, TXlsSheetVisible value) {
  BoundSheets->BoundSheets.SetSheetVisible(index, value);
}

int32_t TWorkbookGlobals::SheetOptionFlags(int32_t index) const {
  return BoundSheets->BoundSheets[index]->Get_OptionFlags();
}

std::u16string TWorkbookGlobals::SheetRelationshipId(int32_t index) const {
  return BoundSheets->BoundSheets[index]->RelationshipId;
}

// The position is stored in the sheet's BOUNDSHEET, so it has to be set before the globals are
// written.
void TWorkbookGlobals::SheetSetOffset(int32_t index, int64_t position) {
  BoundSheets->BoundSheets[index]->SetOffset(position);
}

// The sheet entry and its tab id go into separate lists and are added together, so that both keep
// one entry per sheet in the same order.
void TWorkbookGlobals::AddBoundSheetFromFile(uint32_t tabId, std::unique_ptr<TBoundSheetRecord> record) {
  BoundSheets->AddFromFile(std::move(record));
  BoundSheets->AddTabIdFromFile(tabId);
}

void TWorkbookGlobals::InsertSheets(int32_t beforeSheet, int32_t optionFlags, std::u16string_view baseName,
                                    int32_t count) {
  // An index equal to the sheet count is valid and appends.
  if (beforeSheet < 0 || beforeSheet > Get_SheetCount())
    XlsMessages::ThrowException(WorkbookGlobalsErrInvalidSheetNo, {beforeSheet, 0, Get_SheetCount()});
  // Each new sheet goes one place further on, so they stay in order of creation: three sheets
  // before sheet 2 become sheets 2, 3 and 4. A count of 0 or less inserts nothing.
  for (int32_t k = 0; k < count; ++k) BoundSheets->InsertSheet(beforeSheet + k, optionFlags, baseName);
  // The sheet references and defined names are moved by the workbook, which also moves the
  // formulas that use them.
}

void TWorkbookGlobals::DeleteSheets(int32_t sheetIndex, int32_t count) {
  // Tested before the count, so a workbook with macros refuses even a request for no sheets.
  if (Get_HasMacro()) XlsMessages::ThrowException(ErrCantDeleteSheetsWithMacros);
  if (count <= 0) return;
  // The whole request is checked before the first deletion. Comparing count with the sheets left
  // after sheetIndex avoids a sum that could overflow: with 5 sheets, deleting 3 from index 3
  // fails because 3 is more than 2.
  if (sheetIndex < 0 || sheetIndex >= Get_SheetCount() || count > Get_SheetCount() - sheetIndex)
    XlsMessages::ThrowException(WorkbookGlobalsErrInvalidSheetNo, {sheetIndex, 0, Get_SheetCount() - 1});
  // The index stays the same because the next sheet moves into the freed place. Deleting 2 sheets
  // from index 1 removes the original sheets 1 and 2.
  for (int32_t k = 0; k < count; ++k) BoundSheets->DeleteSheet(sheetIndex);
}

// ---- window and view

TWindow1Record& TWorkbookGlobals::FirstWindow() const {
  // The active sheet, first visible sheet and options live in the first window, so their accessors
  // raise this error when there is no window or its slot is still null.
  if (Windows.empty() || !Windows[0]) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  return *Windows[0];
}

int32_t TWorkbookGlobals::Get_ActiveSheet() const { return FirstWindow().Get_ActiveSheet(); }
void TWorkbookGlobals::Set_ActiveSheet(int32_t value) { FirstWindow().Set_ActiveSheet(value); }
int32_t TWorkbookGlobals::GetFirstSheetVisible() const { return FirstWindow().Get_FirstSheetVisible(); }
void TWorkbookGlobals::SetFirstSheetVisible(int32_t value) { FirstWindow().Set_FirstSheetVisible(value); }

// Mask 0x3B selects the option bits callers may see; Set_WindowOptions changes the same bits.
int32_t TWorkbookGlobals::Get_WindowOptions() const { return FirstWindow().Get_Options() & 0xFF & 0x3B; }

void TWorkbookGlobals::Set_WindowOptions(int32_t value) {
  TWindow1Record& window = FirstWindow();
  // Bits in 0x3B come from value, those in 0xC4 from the stored options; the two masks do not
  // overlap and together fill one byte. With stored options 0x04 and a value of 0xFF the result is
  // 0x3B | 0x04 = 0x3F.
  window.Set_Options((value & 0x3B) | (window.Get_Options() & 0xC4));
}

// Adds an empty slot to be filled later. Sizing and saving skip it while it is null, but
// FirstWindow refuses it if it is the first.
void TWorkbookGlobals::AddNewWindow1() { Windows.push_back(nullptr); }

// ---- formats

void TWorkbookGlobals::CheckFormatIndex(const TXFRecordList& list, int32_t index) const {
  // Both format getters call this first, so a wrong index ends in a range error and leaves the
  // caller's format unchanged.
  if (index < 0 || index >= list.Get_Count())
    throw ERangeError(u"Format index out of range");
}

void TWorkbookGlobals::GetStyleFormat(int32_t index, TVevFormat& format) const {
  CheckFormatIndex(*StyleXF, index);
  format = StyleXF->Get_Item(index)->VevFormat(*Styles, *Fonts, *Formats, *Borders, *Patterns);
}

void TWorkbookGlobals::GetCellFormat(int32_t index, TVevFormat& format) const {
  CheckFormatIndex(*CellXF, index);
  format = CellXF->Get_Item(index)->VevFormat(*Styles, *Fonts, *Formats, *Borders, *Patterns);
}

void TWorkbookGlobals::GetDefaultFont(TVevFont& font) const {
  // The default font is the one cell format 0 uses; with no cell formats yet, font 0 is taken.
  const int32_t index = CellXF->Get_Count() > 0 ? CellXF->Get_Item(0)->GetActualFontIndex(*Fonts) : 0;
  font = Fonts->GetFont(index);
}

// Stores format as a style format and returns its index in StyleXF. A style that already has the
// name is replaced in its place, so indexes held elsewhere remain valid; otherwise the format is
// appended. The name serves only for the lookup here.
int32_t TWorkbookGlobals::AddStyleFormat(const TVevFormat& format, std::u16string_view styleName) {
  TVevFormat styleFormat = format;
  // The format is changed in a local copy; the caller's stays as it was.
  if (!styleFormat.IsStyle) styleFormat.IsStyle = true;
  TXFGlobals globals = XFGlobals();
  const int32_t i = Styles->GetStyle(styleName);
  if (i >= 0 && i < StyleXF->Get_Count()) {
    auto xf = std::make_unique<TXFRecord>(styleFormat, i == 0, globals, false);
    // Taken before the move below; the pointer stays valid because only the ownership passes to
    // the list, not the record's address.
    const TXFRecord* added = xf.get();
    StyleXF->Delete(i);
    StyleXF->Insert(i, std::move(xf));
    // Cell formats based on this style are brought up to date with the new record, as the deleted
    // one can no longer be consulted.
    CellXF->UpdateChangedStyleInCellXF(i, added, false);
    return i;
  }
  StyleXF->Add(std::make_unique<TXFRecord>(styleFormat, false, globals, false));
  return StyleXF->Get_Count() - 1;
}

// The extension is added to StylesExtensions, apart from the workbook's own extensions, which
// AddUnknownExtLst collects.
void TWorkbookGlobals::AddStylesFutureStorage(std::unique_ptr<TFutureStorageRecord> xml) {
  TFutureStorage::Add(StylesExtensions, std::move(xml));
}

void TWorkbookGlobals::AddUnknownExtLst(std::unique_ptr<TFutureStorageRecord> xml) {
  TFutureStorage::Add(WorkbookExtensions, std::move(xml));
}

// ---- palette

uint32_t TWorkbookGlobals::GetLongColorPalette(int32_t index, uint32_t defaultColor) const {
  // An index outside the palette yields the caller's default color instead of an error.
  if (index < 0 || index >= TPaletteRecord::ColorCount) return defaultColor;
  // Without a palette of its own the workbook uses the standard one; reading does not create a
  // record, so nothing extra is saved.
  return (Palette ? *Palette : TPaletteRecord::Standard()).GetColor(index);
}

TUIColor TWorkbookGlobals::GetRgbColorPalette(int32_t index) const {
  return (Palette ? *Palette : TPaletteRecord::Standard()).GetRgbColor(index);
}

bool TWorkbookGlobals::PaletteContainsColor(TUIColor color) const {
  return (Palette ? *Palette : TPaletteRecord::Standard()).ContainsColor(color);
}

void TWorkbookGlobals::SetColorPalette(int32_t index, TUIColor color) {
  // The first change starts from a full copy of the standard palette, so the colors not set keep
  // their standard values. From then on the record is also saved.
  if (!Palette) Palette = TPaletteRecord::CreateStandard();
  Palette->SetColor(index, color);
}

// ---- other

void TWorkbookGlobals::FixBSEPositions() {
  if (DrawingGroup) DrawingGroup->FixBSEPositions();
  if (HeaderImageGroup) HeaderImageGroup->FixBSEPositions();
}

// Saving still writes a COUNTRY record afterwards, but the default one.
void TWorkbookGlobals::DeleteCountry() { Country.reset(); }

// Called by the setters that share this record. Getters do not create it; without one they report
// link values as saved, borders of unselected lists as shown and 0 for link updates.
void TWorkbookGlobals::EnsureBookBool() {
  if (!BookBool) BookBool = std::make_unique<TBookBoolRecord>();
}

void TWorkbookGlobals::InsertAndCopyRange(const TXlsCellRange&, int32_t, int32_t, int32_t, int32_t, TSheetInfo&) {
  // Defined names follow the cells opened for the copies; the workbook moves them, as only it
  // knows the insert mode that decides which cells open.
}

void TWorkbookGlobals::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                   TSheetInfo& sheetInfo) {
  // Deletion is passed on as an insertion of negative size: removing 2 rows arrives as -2.
  Names->ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
}

void TWorkbookGlobals::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  Names->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

// ---- properties

void TWorkbookGlobals::Set_HasMacro(bool value) {
  // Clearing drops the project record, and ObNoMacros with it, but only if there was a project;
  // the test must come before ObProj is reset. Setting the flag when a project record exists
  // leaves that record as it is.
  if (!value) {
    if (ObProj) ObNoMacros.reset();
    ObProj.reset();
  } else if (!ObProj) {
    ObProj = std::make_unique<TObProjRecord>(0x00D3, std::vector<uint8_t>{});
  }
}

std::u16string TWorkbookGlobals::Get_CodeName() const { return CodeName ? CodeName->Get_SheetName() : u""; }

void TWorkbookGlobals::Set_CodeName(std::u16string_view value) {
  // An empty name leaves no record at all, and Get_CodeName then returns an empty string.
  CodeName.reset();
  if (!value.empty()) CodeName = std::make_unique<TCodeNameRecord>(value);
}

bool TWorkbookGlobals::Get_SaveExternalLinkValues() const {
  return !BookBool || BookBool->Get_SaveExternalLinkValues();
}

void TWorkbookGlobals::Set_SaveExternalLinkValues(bool value) {
  EnsureBookBool();
  BookBool->Set_SaveExternalLinkValues(value);
}

bool TWorkbookGlobals::Get_HideBorderUnselLists() const {
  return BookBool && BookBool->GetFlag(TBookBoolRecord::HideBordersOfUnselectedLists);
}

void TWorkbookGlobals::Set_HideBorderUnselLists(bool value) {
  EnsureBookBool();
  BookBool->SetFlag(TBookBoolRecord::HideBordersOfUnselectedLists, value);
}

int32_t TWorkbookGlobals::Get_UpdateLinks() const { return BookBool ? BookBool->Get_UpdateLinks() : 0; }

void TWorkbookGlobals::Set_UpdateLinks(int32_t value) {
  EnsureBookBool();
  BookBool->Set_UpdateLinks(value);
}

// A result of -1 means that no setting is stored; passing a negative value to the setter removes
// it in turn.
int32_t TWorkbookGlobals::Get_MultithreadRecalc() const {
  return MtrSettings ? MtrSettings->Get_NumberOfThreads() : -1;
}

void TWorkbookGlobals::Set_MultithreadRecalc(int32_t value) {
  if (value < 0) {
    MtrSettings.reset();
    return;
  }
  if (!MtrSettings) MtrSettings = std::make_unique<TMTRSettingsRecord>();
  MtrSettings->Set_NumberOfThreads(value);
}

bool TWorkbookGlobals::Get_ForceFullRecalc() const {
  // The record's presence is not enough: one read from a file may hold the flag switched off.
  return ForceFullCalculation && ForceFullCalculation->Get_FullRecalc();
}

void TWorkbookGlobals::Set_ForceFullRecalc(bool value) {
  // Off is expressed by having no record, so switching off removes it rather than storing false.
  if (!value) {
    ForceFullCalculation.reset();
    return;
  }
  if (!ForceFullCalculation) ForceFullCalculation = std::make_unique<TForceFullCalculationRecord>();
  ForceFullCalculation->Set_FullRecalc(true);
}

bool TWorkbookGlobals::Get_AutoCompressPictures() const {
  return CompressPictures && CompressPictures->Get_Compression();
}

void TWorkbookGlobals::Set_AutoCompressPictures(bool value) {
  // As with ForceFullCalculation, off means no record.
  if (!value) {
    CompressPictures.reset();
    return;
  }
  if (!CompressPictures) CompressPictures = std::make_unique<TCompressPicturesRecord>();
  CompressPictures->Set_Compression(true);
}

// Here the default is the other way round: no record means that the check is on, so switching it
// on removes the record and switching it off creates one.
bool TWorkbookGlobals::Get_CheckCompatibility() const { return !Compat12 || Compat12->Get_CompatCheck(); }

void TWorkbookGlobals::Set_CheckCompatibility(bool value) {
  if (value) {
    Compat12.reset();
    return;
  }
  if (!Compat12) Compat12 = std::make_unique<TCompat12Record>();
  Compat12->Set_CompatCheck(false);
}

// The theme is shared with the caller, not copied; the result is null when there is no theme
// record.
std::shared_ptr<TTheme> TWorkbookGlobals::Get_Theme() const { return Theme ? Theme->Theme : nullptr; }

// The save contexts are made here, where the globals are known to be the record globals.
TSaveData::TSaveData(uint8_t errorActions, TExcelFile* workbook, TBorderList* borders, TWorkbookGlobals* globals,
                     int32_t biffVersion)
    : ErrorActions(errorActions), Workbook(workbook), Borders(borders), Globals(globals), RecordGlobals(globals),
      BiffVersion(biffVersion) {}

// A constructor that delegates cannot initialise members in its list as well, so the two extra
// values are assigned in the body.
TSaveData::TSaveData(uint8_t errorActions, TExcelFile* workbook, TBorderList* borders, TWorkbookGlobals* globals,
                     int32_t biffVersion, bool sstFlag, uint8_t excludedRecords)
    : TSaveData(errorActions, workbook, borders, globals, biffVersion) {
  SstFlag = sstFlag;
  ExcludedRecords = excludedRecords;
}

// Globals and RecordGlobals both point to the same object, as in TSaveData; the save data owns
// neither it nor the format bundle or palette.
TPxlSaveData::TPxlSaveData(TWorkbookGlobals* globals, const TXFGlobals* xfGlobals, TPaletteRecord* palette)
    : Globals(globals), RecordGlobals(globals), XFGlobals(xfGlobals), Palette(palette) {}

} // namespace sarvex
