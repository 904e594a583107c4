/*
 * Holds one sheet of a workbook and carries it through loading, saving, copying and editing. The
 * loader feeds records into the sheet until its EOF arrives, gaps are then filled with default
 * records, and a save walks the same parts in a fixed order that the size calculation must mirror.
 * Copies come in two kinds: a whole sheet, or its settings alone with a fresh cell store. The row,
 * column, window, page and filter methods are thin edits over those parts, so many of them first
 * create the record they are about to change. Cells keep raw pointers to the columns and settings
 * of their own sheet, which is why those are built first and the cells after them.
 */
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"

#include <algorithm>

#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/SheetObjects.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/XlsxPivot.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatEvaluation.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"
#include "sarvex/condfmt/XlsConditionalFormatWriter.h"

namespace sarvex {

namespace {

// The clone comes back as a base pointer and is cast down without a check, which relies on a
// record's clone having the type of its source. A null record gives null, so optional records can
// be passed straight in.
template <class T>
std::unique_ptr<T> CloneAs(const std::unique_ptr<T>& record, TSheetInfo* sheetInfo) {
  if (!record) return nullptr;
  std::unique_ptr<TBaseRecord> copy = TBaseRecord::Clone(record.get(), sheetInfo);
  return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

// The notes of cells past the last row or column of an XLS sheet are left out of a save (which
// reports them), with their comment boxes.
const TXlsCellRange XlsGrid(0, 0, Biff8Utils::MaxRow, Biff8Utils::MaxCol);

// A missing list or record counts as zero bytes here, just as SaveList and SaveRecord below write
// nothing for it. The two pairs have to agree, or the computed size would differ from what is
// written.
int64_t ListSize(const std::unique_ptr<TMiscRecordList>& list) { return list ? list->Get_TotalSize() : 0; }
int64_t RecordSize(const TBaseRecord* record) { return record ? record->TotalSize() : 0; }

void SaveList(const std::unique_ptr<TMiscRecordList>& list, IDataStream& dataStream, TSaveData& saveData) {
  if (list) list->SaveToStream(dataStream, saveData);
}
void SaveRecord(const TBaseRecord* record, IDataStream& dataStream, TSaveData& saveData) {
  if (record) record->SaveToStream(dataStream, saveData, 0);
}

// A custom view's key: the GUID as its record stores it.
TViewId ViewIdOf(const TGuid& guid) {
  // The first three fields are stored low byte first and the last eight bytes in their own order.
  // A D1 of 0x11223344 becomes 44 33 22 11, and a D2 of 0x5566 becomes 66 55.
  TViewId id{};
  for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(guid.D1 >> (8 * i));
  for (int i = 0; i < 2; ++i) id[4 + i] = static_cast<uint8_t>(guid.D2 >> (8 * i));
  for (int i = 0; i < 2; ++i) id[6 + i] = static_cast<uint8_t>(guid.D3 >> (8 * i));
  for (int i = 0; i < 8; ++i) id[8 + i] = guid.D4[i];
  return id;
}

// These are in inches: 1.9 / 2.54 gives 0.748 and 2.5 / 2.54 gives 0.984. Get_Margins returns them
// for margins that were not set.
constexpr double DefaultLeftRightMargin = 0.7480314960629921; // 1.9 cm
constexpr double DefaultTopBottomMargin = 0.984251968503937;  // 2.5 cm

} // namespace

// The two flags decide how much is built. With both set, the sheet gets just its
// conditional-format list and the copy that asked for it must supply the rest. With skipSettings
// alone, the cell-level lists exist but settings such as PageSetup and Window stay null until they
// are copied in. Setting skipAll alone leaves nothing out.
TSheet::TSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid, bool isMacroSheet)
    : Globals(globals), SheetGuid(sheetGuid) {
  // Every sheet has its conditional-format list, so that range operations and saves need no test.
  ConditionalFormats = std::make_unique<TConditionalFormatDXFList>();
  if (skipAll && skipSettings) return;
  if (!skipSettings) {
    SheetGlobals = std::make_unique<TSheetGlobals>();
    PageSetup = std::make_unique<TPageSetup>();
    BigNames = std::make_unique<TMiscRecordList>();
    Protection = std::make_unique<TSheetProtection>();
    Scenarios = std::make_unique<TScenarios>();
    SortAndFilter = std::make_unique<TSortAndFilter>();
    Connections = std::make_unique<TDConn>();
    Window = std::make_unique<TWindow>();
    QueryTables = std::make_unique<TQueryTableList>();
    WebPublish = std::make_unique<TMiscRecordList>();
    Features = std::make_unique<TMiscRecordList>();
    Features11 = std::make_unique<TMiscRecordList>();
    UnknownRecords = std::make_unique<TMiscRecordList>();
  }
  // The cell store of a macro sheet is no different from a worksheet's in this model.
  (void)isMacroSheet;
  // Columns must exist before the cell store, which is handed a raw pointer to them. With
  // skipSettings the settings pointer passed along is null, so a later copy of the settings has to
  // build the cell store again.
  Columns = std::make_unique<TColInfoList>(globals, false);
  Cells = std::make_unique<TCellList>(globals, Columns.get(), SheetGlobals.get());
  Notes = std::make_unique<TNoteList>();
  PivotViews = std::make_unique<TPivotViewList>();
  CustomViews = std::make_unique<TCustomViewList>();
  RRSortRecords = std::make_unique<TMiscRecordList>();
  MergedCells = std::make_unique<TRangeList<TMergedCells>>();
  Hyperlinks = std::make_unique<THLinkList>();
  DataValidations = std::make_unique<TDataValidationList>();
}

TSheet::~TSheet() = default;

// Sizes

int64_t TSheet::TotalSize(TEncryptionData* encryption, bool sstFlag) const {
  // The null range stands for the whole sheet. TotalRangeSize passes a real one, and that also
  // drops the drawings and notes from the sum.
  return TBaseSection::TotalSize(encryption, sstFlag) + TotalSheetSize(encryption, nullptr);
}

int64_t TSheet::TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                               bool sstFlag) const {
  return TBaseSection::TotalRangeSize(sheetIndex, cellRange, encryption, sstFlag) +
         TotalSheetSize(encryption, cellRange);
}

int64_t TSheet::TotalSheetSize(TEncryptionData*, const TXlsCellRange* cellRange) const {
  return SheetSize(cellRange, Get_SheetType());
}

// Adds up what SaveGenericSheet writes between BOF and EOF, under the same conditions on sheet
// type and range. A part added to or moved in one of the two needs the same change in the other,
// because the size is worked out apart from the writing.
int64_t TSheet::SheetSize(const TXlsCellRange* cellRange, TSheetType type) const {
  const bool dialog = type == TSheetType::Dialog;
  const bool worksheet = type == TSheetType::Worksheet;
  TSaveData sizing(0, nullptr, nullptr, Globals, 0);
  int64_t size = 0;
  // Pays for the record that TInternationalRecord::SaveRecord writes under the same condition.
  if (Get_International()) size += 6;
  size += TCalcOptions::TotalSize;
  size += SheetGlobals->TotalSize(cellRange);
  size += PageSetup->TotalSize();
  if (!dialog) size += RecordSize(BackgroundPicture.get());
  size += ListSize(BigNames);
  // The protection part comes in two forms. A dialog sheet has no column list, and the 6 added for
  // it matches the default column width that SaveDefColWidth writes.
  if (!dialog) size += Protection->TotalSizeFirst() + Columns->TotalSizeNoStdWidth(cellRange);
  else size += Protection->TotalSizeDialogSheet() + 6;
  if (worksheet) size += Scenarios->TotalSize();
  if (!dialog) size += SortAndFilter->TotalSize(type == TSheetType::Macro);
  size += Cells->TotalSheetSize(this, cellRange);
  // Drawings, header pictures and notes belong to a save of the whole sheet, so a range save
  // neither counts nor writes them.
  if (!cellRange) {
    if (Drawing) size += Drawing->TotalSize();
    if (HeaderImage) size += HeaderImage->TotalSize();
    // Notes are measured against the XLS grid and not the full list, since the save leaves out the
    // ones beyond it.
    if (Notes) size += Notes->TotalRangeSize(XlsGrid);
  }
  if (worksheet) size += PivotViews->TotalSize();
  if (!dialog) size += Connections->TotalSize();
  size += Window->TotalSize(dialog);
  size += CustomViews->TotalSize(cellRange);
  if (!dialog) size += ListSize(RRSortRecords) + Columns->StandardWidthSize();
  if (worksheet) {
    size += MergedCells->TotalSize(cellRange) + RecordSize(LRng.get()) + QueryTables->TotalSize();
    size += TXlsConditionalFormatWriter::TotalSize(*ConditionalFormats, Globals, cellRange);
    size += Hyperlinks->TotalSize(cellRange, Cells.get()) + DataValidations->TotalSize(cellRange);
  }
  size += RecordSize(CodeName.get());
  if (worksheet) size += ListSize(WebPublish);
  size += RecordSize(SheetExt.get());
  // Protection needs save data to measure its second part, so it gets a throwaway object that has
  // no stream behind it.
  size += Protection->TotalSizeSecond(sizing);
  size += ListSize(Features) + ListSize(Features11) + ListSize(UnknownRecords);
  return size;
}

// Loading

void TSheet::LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) {
  // The loader hands records to whichever sheet is on top of its stack, so this sheet has to be
  // pushed before the first record and popped on every way out.
  recordLoader.PushCurrentSheet(this);
  TRCX rcx;
  try {
    // The loader reads the end of the stream as an EOF, so this ends on short streams too. A
    // virtual-mode read also ends when its reader asks to stop.
    const TVirtualReader* reader = recordLoader.VirtualReader;
    while (!EOF_ && !(reader && reader->Get_StopReading())) recordLoader.LoadRecord(&rcx, false);
    // Conditional formats are closed and notes bound after the loop, when all records of the sheet
    // have been read. Binding earlier could miss notes or comment boxes that come later in the
    // stream.
    recordLoader.EndReadingConditionalFormats();
    if (Drawing && Notes) Drawing->BindNotes(*Notes, nullptr);
  } catch (...) {
    // Pops the sheet before passing the error on, so that the loader does not keep pointing at a
    // sheet whose load failed.
    recordLoader.PopCurrentSheet();
    throw;
  }
  recordLoader.PopCurrentSheet();
  // The BOF is stored after a successful read. A load that throws never gets here, and
  // SaveGenericSheet refuses a sheet without one.
  BOF = std::move(first);
  EnsureRequiredRecords();
}

// Fills in what a new or partly read sheet lacks and leaves a BOF or EOF that is already there
// alone. The tests for null are needed because a sheet built with skipSettings has none of these
// sections yet.
void TSheet::EnsureRequiredRecordsSheet() {
  const TSheetType type = Get_SheetType();
  if (!BOF) BOF = TBOFRecord::CreateEmptyWorksheet(static_cast<int32_t>(type));
  if (!EOF_) EOF_ = std::make_unique<TEOFRecord>();
  if (SheetGlobals) SheetGlobals->EnsureRequiredRecords();
  if (PageSetup) PageSetup->EnsureRequiredRecords(type == TSheetType::Chart);
  if (SortAndFilter) SortAndFilter->EnsureRequiredRecords();
  if (Window) Window->EnsureRequiredRecords(static_cast<int32_t>(type));
}

// Writing

void TSheet::SaveGenericSheet(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* cellRange) {
  // Checked before anything is written, so a sheet that was never loaded or completed fails
  // without leaving half a section in the stream.
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  const TSheetType type = Get_SheetType();
  const bool dialog = type == TSheetType::Dialog;
  const bool worksheet = type == TSheetType::Worksheet;

  // From here on the order of the calls is the order of the records in the file, which readers of
  // the XLS format depend on. Keep it when adding a part.
  BOF->SaveToStream(dataStream, saveData, 0);
  if (Get_International()) TInternationalRecord::SaveRecord(dataStream);
  // Calculation options live in the workbook but are written into each sheet's section, which is
  // why they come from Globals.
  Globals->CalcOptions->SaveToStream(dataStream);
  SheetGlobals->SaveToStream(Cells.get(), Columns.get(), dataStream, saveData, cellRange);
  PageSetup->SaveToStream(dataStream, saveData, TViewId{});
  if (!dialog) SaveRecord(BackgroundPicture.get(), dataStream, saveData);
  SaveList(BigNames, dataStream, saveData);
  if (!dialog) {
    Protection->SaveFirstPart(dataStream, saveData);
    Columns->SaveToStream(dataStream, saveData, cellRange);
  } else {
    // A dialog sheet writes its own form of protection and just a default column width in place of
    // the column list.
    Protection->SaveDialogSheetProtect(dataStream, saveData);
    Columns->SaveDefColWidth(dataStream);
  }
  if (worksheet) Scenarios->SaveToStream(dataStream, saveData);
  if (!dialog) SortAndFilter->SaveToStream(dataStream, saveData, type == TSheetType::Macro);
  Cells->SaveToStream(dataStream, saveData, cellRange, this);
  if (!cellRange) {
    if (Drawing) Drawing->SaveToStream(dataStream, saveData);
    if (HeaderImage) HeaderImage->SaveToStream(dataStream, saveData);
    if (Notes) Notes->SaveToStream(dataStream, saveData, &XlsGrid);
  }
  if (worksheet) PivotViews->SaveToStream(dataStream, saveData);
  if (!dialog) Connections->SaveToStream(dataStream, saveData);
  Window->SaveToStream(dataStream, saveData, dialog);
  CustomViews->SaveToStream(dataStream, saveData, cellRange);
  if (!dialog) {
    SaveList(RRSortRecords, dataStream, saveData);
    Columns->SaveStandardWidth(dataStream);
  }
  if (worksheet) {
    MergedCells->SaveToStream(dataStream, saveData, cellRange);
    SaveRecord(LRng.get(), dataStream, saveData);
    QueryTables->SaveToStream(dataStream, saveData);
    TXlsConditionalFormatWriter::SaveToStream(*ConditionalFormats, &dataStream, saveData, cellRange);
    Hyperlinks->SaveToStream(dataStream, saveData, cellRange, Cells.get());
    DataValidations->SaveToStream(dataStream, saveData, cellRange);
  }
  SaveRecord(CodeName.get(), dataStream, saveData);
  if (worksheet) SaveList(WebPublish, dataStream, saveData);
  SaveRecord(SheetExt.get(), dataStream, saveData);
  Protection->SaveSecondPart(dataStream, saveData);
  SaveList(Features, dataStream, saveData);
  SaveList(Features11, dataStream, saveData);
  SaveList(UnknownRecords, dataStream, saveData);
  // EOF closes the section, so new parts must go above it.
  EOF_->SaveToStream(dataStream, saveData, 0);
}

// Copies

std::unique_ptr<TSheet> TSheet::Clone(const TSheet* sheet, TSheetInfo* sheetInfo) {
  return sheet ? sheet->DoCopyTo(sheetInfo) : nullptr;
}

// Makes a complete copy under a new GUID, in the workbook named by sheetInfo or else in this one.
// The new sheet starts almost bare because DoRealCopyTo builds its lists itself.
std::unique_ptr<TSheet> TSheet::DoCopyTo(TSheetInfo* sheetInfo) const {
  TWorkbookGlobals* destGlobals = sheetInfo && sheetInfo->DestGlobals ? sheetInfo->DestGlobals : Globals;
  std::unique_ptr<TSheet> result = CreateSheet(destGlobals, true, true, NewGuid());
  // Set before the copy begins, so that code working through sheetInfo can reach the new sheet. A
  // destination that the caller already chose is kept.
  if (sheetInfo && !sheetInfo->DestSheet) sheetInfo->DestSheet = result.get();
  DoRealCopyTo(*result, sheetInfo, true);
  // The window record is copied with its selected flag, which would otherwise leave the copy
  // selected along with its source.
  result->Set_Selected(false);
  return result;
}

// Copies the settings without the cells, notes or drawings. Unlike DoCopyTo, it overwrites a
// DestSheet that sheetInfo already has.
std::unique_ptr<TSheet> TSheet::CopyMiscData(TSheetInfo* sheetInfo) const {
  TWorkbookGlobals* destGlobals = sheetInfo && sheetInfo->DestGlobals ? sheetInfo->DestGlobals : Globals;
  std::unique_ptr<TSheet> result = CreateSheet(destGlobals, true, false, NewGuid());
  if (sheetInfo) sheetInfo->DestSheet = result.get();
  DoRealCopyTo(*result, sheetInfo, false);
  // The column list is not copied in this mode, so the two default widths are carried over by hand
  // or the new sheet would fall back to its own.
  result->Columns->DefColWidth = Columns->DefColWidth;
  result->Columns->StandardWidth = Columns->StandardWidth;
  return result;
}

// Creates the drawing on first use, in one of two slots: header and footer pictures are kept apart
// from the sheet's objects and use a drawing group of their own. Without a drawing factory in the
// workbook the call ends in an unsupported-member error. The reference is good until DestroyNet
// resets the slot.
ISheetDrawing& TSheet::EnsureDrawing(bool headerImage) {
  std::unique_ptr<ISheetDrawing>& slot = headerImage ? HeaderImage : Drawing;
  if (!slot) {
    const IDrawingFactory* factory = Globals ? Globals->DrawingFactory : nullptr;
    if (!factory) ThrowUnsupportedMember(u"drawing objects");
    IDrawingGroup& group = Globals->EnsureDrawingGroup(headerImage);
    slot = headerImage ? factory->CreateDrawing(group, 0x0866, 14) : factory->CreateDrawing(group, 0x00EC, 0);
  }
  return *slot;
}

void TSheet::AddAutoShape(const TShapeProperties& shape, TExcelFile& workbook) {
  ISheetObjects* objects = EnsureDrawing(false).Objects();
  // A drawing may exist and still offer no object interface, so this is tested apart from the
  // missing factory.
  if (!objects) ThrowUnsupportedMember(u"drawing objects");
  objects->AddAutoShape(shape, workbook);
}

// EnsureDrawing can leave a drawing with nothing in it, so an empty one counts the same as none.
bool TSheet::HasDrawing() const {
  return (Drawing && !Drawing->IsEmpty()) || (HeaderImage && !HeaderImage->IsEmpty());
}

void TSheet::FixRadioButtons(TExcelFile& workbook, int32_t sheetIndex) {
  if (Drawing) Drawing->FixRadioButtons(workbook, sheetIndex);
}

// Returns a list even when the source has none, so a copy never ends up with a null list where the
// source was built without one.
std::unique_ptr<TMiscRecordList> TSheet::CopyMiscList(const TMiscRecordList* list, TSheetInfo* sheetInfo) {
  auto copy = std::make_unique<TMiscRecordList>();
  if (list) copy->CopyFrom(*list, sheetInfo);
  return copy;
}

// Replaces the parts of dest with copies of this sheet's parts. The settings in the first half are
// copied in both modes; copyAll adds tables, columns, cells, notes, drawings and the other lists
// tied to cells. Order matters, since later parts hold pointers to earlier ones.
void TSheet::DoRealCopyTo(TSheet& dest, TSheetInfo* sheetInfo, bool copyAll) const {
  TWorkbookGlobals* destGlobals = dest.Globals;
  dest.BOF = CloneAs(BOF, sheetInfo);
  dest.EOF_ = CloneAs(EOF_, sheetInfo);
  dest.SheetGlobals = SheetGlobals ? SheetGlobals->Clone(sheetInfo) : nullptr;
  dest.PageSetup = PageSetup ? PageSetup->Clone(sheetInfo) : nullptr;
  dest.BackgroundPicture = TBaseRecord::Clone(BackgroundPicture.get(), sheetInfo);
  dest.BigNames = CopyMiscList(BigNames.get(), sheetInfo);
  dest.Protection = TSheetProtection::Clone(Protection.get());
  // Sections missing here become new empty ones, because sizing and saving use them without a test
  // for null. The same holds for the filter, connections, window and query tables below.
  dest.Scenarios = Scenarios ? Scenarios->Clone(sheetInfo) : std::make_unique<TScenarios>();
  dest.SortAndFilter = SortAndFilter ? SortAndFilter->Clone(sheetInfo) : std::make_unique<TSortAndFilter>();
  dest.Connections = Connections ? Connections->Clone(sheetInfo) : std::make_unique<TDConn>();
  dest.Window = Window ? Window->Clone(sheetInfo) : std::make_unique<TWindow>();
  dest.LRng = TBaseRecord::Clone(LRng.get(), sheetInfo);
  dest.QueryTables = QueryTables ? QueryTables->Clone(sheetInfo) : std::make_unique<TQueryTableList>();
  dest.WebPublish = CopyMiscList(WebPublish.get(), sheetInfo);
  dest.SheetExt = CloneAs(SheetExt, sheetInfo);
  dest.Features = CopyMiscList(Features.get(), sheetInfo);
  dest.Features11 = CopyMiscList(Features11.get(), sheetInfo);
  dest.UnknownRecords = CopyMiscList(UnknownRecords.get(), sheetInfo);
  if (FutureStorage) dest.FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  // Pivot tables are copied in both modes, as this call stands outside the copyAll branch.
  XlsxPivots::CopyTables(*this, dest, sheetInfo);
  if (SheetExtensions) dest.SheetExtensions = TFutureStorage::Clone(SheetExtensions.get());
  // OLE objects and controls come along into another workbook; a whole copy takes every kept part.
  if (!copyAll) dest.XlsxParts = TXlsxKeptSheetParts::CloneControls(XlsxParts.get());

  // This branch uses Columns, Cells and several lists of the source without testing them, so the
  // source must be a fully built sheet and not one made with both skip flags.
  if (copyAll) {
    // Tables go before the cells, whose formulas name the copies of the tables.
    dest.ClearXlsxTables();
    if (Tables && Tables->Count() > 0) Tables->CopyTo(dest.EnsureTables(), &dest, 0, 0, sheetInfo);
    dest.XlsxParts = TXlsxKeptSheetParts::Clone(XlsxParts.get());
    // The column list is replaced before the cells are built on it. FixedWidth is set separately
    // and before the columns are copied in.
    dest.Columns = std::make_unique<TColInfoList>(destGlobals, Columns->IsWorksheet);
    dest.Columns->FixedWidth = Columns->FixedWidth;
    dest.Columns->CopyFrom(*Columns);
    dest.Dimensions = TBaseRecord::Clone(Dimensions.get(), sheetInfo);
    // The new store is bound to the columns and settings of dest, never to those of the source,
    // which may belong to another workbook or be freed first.
    dest.Cells = std::make_unique<TCellList>(destGlobals, dest.Columns.get(), dest.SheetGlobals.get());
    dest.Cells->CopyFrom(*Cells, sheetInfo);
    // The copies refer to the same metadata entries, which are this workbook's.
    if (CellMetadata && destGlobals == Globals) dest.CellMetadata = std::make_unique<TCellMetadataRefs>(*CellMetadata);
    dest.Notes = Notes ? Notes->Clone(sheetInfo) : std::make_unique<TNoteList>();
    if (Drawing && !Drawing->IsEmpty()) {
      // Copying objects needs the context in sheetInfo. A null sheetInfo is therefore accepted
      // only for sheets that have no drawing content.
      if (!sheetInfo) XlsMessages::ThrowException(XlsErr::ErrInternal);
      // Passes the notes cloned just above, so that comment boxes are tied to the notes of the
      // copy and not to those of the source.
      dest.EnsureDrawing(false).CopyFrom(*Drawing, *sheetInfo, dest.Notes.get());
    }
    // Header and footer pictures share the pictures of the workbook's store. A copy of the
    // settings alone leaves them to the workbook, which adds them through its own store.
    if (HeaderImage && !HeaderImage->IsEmpty()) {
      if (!sheetInfo) XlsMessages::ThrowException(XlsErr::ErrInternal);
      dest.EnsureDrawing(true).CopyFrom(*HeaderImage, *sheetInfo, nullptr);
    }
    dest.PivotViews = PivotViews->Clone(sheetInfo);
    dest.CustomViews = CustomViews->Clone(sheetInfo);
    dest.RRSortRecords = CopyMiscList(RRSortRecords.get(), sheetInfo);
    dest.MergedCells = std::make_unique<TRangeList<TMergedCells>>();
    dest.MergedCells->CopyFrom(*MergedCells, sheetInfo);
    dest.ConditionalFormats = std::make_unique<TConditionalFormatDXFList>();
    dest.ConditionalFormats->CopyFrom(*ConditionalFormats, sheetInfo);
    dest.Hyperlinks = Hyperlinks->Clone(sheetInfo);
    dest.DataValidations = DataValidations->Clone(sheetInfo);
  } else if (dest.Cells) {
    // The fresh cell store of the destination reads its default row height from the copied
    // settings.
    dest.Cells = std::make_unique<TCellList>(destGlobals, dest.Columns.get(), dest.SheetGlobals.get());
  }
  // Runs last, when the shared parts of dest are all in place.
  DoExtraCopy(dest, sheetInfo, copyAll);
}

// Empties this sheet and returns a new one to take its place, with the same GUID and code name but
// default settings. This sheet object is left without cells, notes, drawings and tables, so the
// caller should go on with the result.
std::unique_ptr<TSheet> TSheet::ClearValues() {
  DestroyNet();
  const std::u16string codeName = Get_CodeName();
  std::unique_ptr<TSheet> result = CreateSheet(Globals, false, false, SheetGuid);
  result->EnsureRequiredRecords();
  result->Set_CodeName(codeName);
  return result;
}

// Clears the contents but keeps the cell, note and table lists themselves, so the sheet can still
// be used afterwards.
void TSheet::DestroyNet() {
  if (Cells) Cells->Clear();
  if (Notes) Notes->Clear();
  // The objects go first, so that the pictures they share with other sheets lose their references.
  for (std::unique_ptr<ISheetDrawing>* drawing : {&Drawing, &HeaderImage})
    if (*drawing) {
      (*drawing)->ReleaseObjects();
      drawing->reset();
    }
  ClearXlsxTables();
}

void TSheet::ClearXlsxTables() {
  if (Tables) Tables->Clear();
}

// The list is made on first use and shares the workbook's table cache through a raw pointer, so
// the workbook globals must outlive it. A sheet without globals gets a list without a cache.
TXlsxTableList& TSheet::EnsureTables() {
  if (!Tables) Tables = std::make_unique<TXlsxTableList>(Globals ? Globals->TableCache.get() : nullptr);
  return *Tables;
}

int32_t TSheet::TableCount() const { return Tables ? Tables->Count() : 0; }

// Rows and columns

int32_t TSheet::GetRowOptions(int32_t row) const { return Cells->RowOptions(row); }

void TSheet::SetRowOptions(int32_t row, int32_t options) { Cells->SetRowOptions(row, options); }

int32_t TSheet::GetColOptions(int32_t col) const { return Columns->GetColOptions(col); }

void TSheet::SetColOptions(int32_t col, int32_t options) { Columns->SetColOptions(col, col, options); }

void TSheet::SetRowOutlineLevel(int32_t row, int32_t level) {
  // A row with no record is already at level 0, so clearing its level must not create one.
  if (level <= 0 && !Cells->HasRow(row)) return;
  SheetGlobals->EnsureRequiredRecords();
  // Changing a level makes the stored outline sizes stale, and this flag asks for them to be
  // worked out again. EnsureRequiredRecords comes first so that Guts is there to be flagged.
  SheetGlobals->Guts->RecalcGuts = true;
  Cells->AddRow(row);
  Cells->Cells(row)->RowRecord->SetRowOutlineLevel(level);
}

void TSheet::SetColOutlineLevel(int32_t col1, int32_t col2, int32_t level) {
  SheetGlobals->EnsureRequiredRecords();
  SheetGlobals->Guts->RecalcGuts = true;
  Columns->SetColOutlineLevel(col1, col2, level);
}

void TSheet::CollapseRows(int32_t row, int32_t level, int32_t childrenMode, bool isNode) {
  Cells->CollapseRows(row, level, childrenMode, isNode);
}

// Sets one column's state for an outline shown up to a given level. With level 2 and collapse on,
// a column at level 3 or 2 is hidden (0x0001), while one at level 1 stays visible and carries the
// collapsed mark (0x1000). Columns further out, or below the level when collapse is off, lose both
// bits. Columns outside any outline are left alone.
void TSheet::CollapseCols(int32_t col, int32_t level, bool collapse, int32_t collapseKind) {
  const int32_t current = GetColOutlineLevel(col);
  if (current == 0) return;
  const int32_t old = GetColOptions(col);
  int32_t options = old;
  if (current >= level) {
    // For columns that get hidden, collapseKind decides the fate of their own collapsed mark: 1
    // sets it, 2 clears it, and other values keep it as it was, so nested groups can remember
    // their state.
    if (collapse && collapseKind == 1) options |= 0x1000;
    if (collapse && collapseKind == 2) options &= ~0x1000;
    options |= 0x0001;
  } else if (collapse && current == level - 1) {
    options = (options & ~0x0001) | 0x1000;
  } else {
    options &= ~0x1001;
  }
  if (options != old) SetColOptions(col, options);
}

// A row without a record takes the sheet's default height, and hiddenIsZero then has no effect.
// With a record, the cell store answers.
int32_t TSheet::GetRowHeight(int32_t row, bool hiddenIsZero) const {
  if (!Cells->HasRow(row)) return VisualDefRowHeight(false);
  return Cells->RowHeight(row, hiddenIsZero);
}

void TSheet::SetRowHeight(int32_t row, int32_t height) { Cells->SetRowHeight(row, height); }

// Sums from the smaller row up to but not including the larger, with hidden rows as zero. Rows 2
// to 5 at a height of 255 give 3 * 255 * 255 = 195075, and 5 to 2 gives -195075. Equal rows give
// 0. The sum is 64-bit because the factor of 255 would soon overflow 32 bits.
int64_t TSheet::CalcHeight(int32_t row1, int32_t row2) const {
  const bool negative = row1 > row2;
  const int32_t first = std::min(row1, row2), last = std::max(row1, row2);
  int64_t sum = 0;
  for (int32_t r = first; r < last; ++r) sum += 255 * static_cast<int64_t>(GetRowHeight(r, true));
  return negative ? -sum : sum;
}

int32_t TSheet::GetColWidth(int32_t col, bool hiddenIsZero) const {
  const TColInfo* column = Columns->ColumnAtCol(col);
  if (!column) return Columns->Get_DefColWidth();
  // The hidden test comes before the default-width test, so a hidden column of default width still
  // reports 0 when the caller asked for that.
  if (hiddenIsZero && column->IsHidden()) return 0;
  if (column->IsDefW()) return Columns->Get_DefColWidth();
  return column->Width;
}

void TSheet::SetColWidth(int32_t col, int32_t width) {
  const TColInfo* column = Columns->ColumnAtCol(col);
  if (column) {
    if (column->Width == width) return;
    // The existing entry may span several columns, so the change is made by adding an entry for
    // this column alone that keeps the old format and options. Its values are read before AddCol
    // runs; do not use the old pointer after the call.
    Columns->AddCol(std::make_unique<TColInfo>(col, col, width, column->XF, column->Options, true));
  } else {
    Columns->AddCol(std::make_unique<TColInfo>(col, col, width, 0, 0, true));
  }
}

void TSheet::SetColWidth(int32_t col1, int32_t col2, int32_t width) { Columns->SetColWidth(col1, col2, width); }

bool TSheet::GetRowHidden(int32_t row) const { return Cells->HasRow(row) && Cells->Cells(row)->RowRecord->IsHidden(); }

void TSheet::SetRowHidden(int32_t row, bool hidden) {
  // The row record is created when missing, also for hidden set to false, because the next line
  // needs one to work on.
  Cells->AddRow(row);
  Cells->Cells(row)->RowRecord->Hide(hidden);
}

bool TSheet::GetColHidden(int32_t col) const { return (GetColOptions(col) & 0x0001) != 0; }

void TSheet::SetColHidden(int32_t col, bool hidden) {
  const TColInfo* column = Columns->ColumnAtCol(col);
  if (!column) {
    // Hiding a column that has no entry needs one to hold the flag, and it takes the default width
    // so that the column has a size when shown again. Unhiding such a column is already its state.
    if (hidden) Columns->AddCol(std::make_unique<TColInfo>(col, col, Columns->Get_DefColWidth(), 0, 1, true));
    return;
  }
  if (column->IsHidden() == hidden) return;
  // A column can be stored with width 0. Clearing just the hidden flag would leave it invisible,
  // so it gets the default width when shown.
  const int32_t width = !hidden && column->Width == 0 ? Columns->Get_DefColWidth() : column->Width;
  const int32_t options = hidden ? column->Options | 0x0001 : column->Options & ~0x0001;
  Columns->AddCol(std::make_unique<TColInfo>(col, col, width, column->XF, options, true));
}

void TSheet::SetColHidden(int32_t col1, int32_t col2, bool hidden) { Columns->SetColHidden(col1, col2, hidden); }

// Returns -1 when the row has no format of its own, either because there is no record or because
// the record is not marked as formatted. Callers must test for it before using the value as a
// format index.
int32_t TSheet::GetRowFormat(int32_t row) const {
  if (!Cells->HasRow(row)) return -1;
  const TRowRecord& record = *Cells->Cells(row)->RowRecord;
  return record.IsFormatted() ? record.XF : -1;
}

int32_t TSheet::GetColFormat(int32_t col) const {
  const TColInfo* column = Columns->ColumnAtCol(col);
  return column ? column->XF : -1;
}

void TSheet::SetRowFormat(int32_t row, int32_t xf, bool resetCells) {
  // A negative format means "back to format 0". That needs no work on a row without a record, so
  // the method leaves without creating one.
  if (xf < 0) {
    if (!Cells->HasRow(row)) return;
    xf = 0;
  }
  Cells->AddRow(row);
  Cells->Cells(row)->RowRecord->Set_XF(xf);
  if (resetCells) DoResetRow(row, xf);
}

void TSheet::SetColFormat(int32_t col, int32_t xf, bool resetCells) {
  const TColInfo* column = Columns->ColumnAtCol(col);
  // A negative format becomes 0 for an existing column and for its cells, while a column without
  // an entry is not given one just to hold the default.
  const int32_t value = std::max(xf, 0);
  if (column) {
    if (column->XF != value)
      Columns->AddCol(std::make_unique<TColInfo>(col, col, column->Width, value, column->Options, true));
  } else if (xf >= 0) {
    Columns->AddCol(std::make_unique<TColInfo>(col, col, Columns->Get_DefColWidth(), value, 0, true));
  }
  if (resetCells) ResetColumns(col, col, value);
}

void TSheet::SetColFormat(int32_t col1, int32_t col2, int32_t xf, bool resetCells) {
  Columns->SetColFormat(col1, col2, xf);
  if (resetCells) ResetColumns(col1, col2, std::max(xf, 0));
}

bool TSheet::HasCol(int32_t col) const { return Columns->HasCol(col); }

void TSheet::DeleteEmptyRowRecords() { Cells->DeleteEmptyRowRecords(Get_DefRowHeight(), Get_DefRowFlags(), Notes.get()); }

void TSheet::DoResetRow(int32_t row, int32_t xf) {
  if (row < 0 || row >= Cells->Get_Count() || !Cells->Cells(row)) return;
  TCellAndRowRecordList& list = *Cells->Cells(row);
  // Goes from the last cell to the first, since RemoveAt shifts the cells after it and a forward
  // loop would skip one after each removal.
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    const TCell cell = list.Get_Item(i);
    // A blank that looks like its column needs no record.
    if (cell.Get_IsBlank() && Columns->GetXF(cell.Get_Col()) == xf) list.RemoveAt(i);
    else list.SetXF(i, xf);
  }
}

// Gives the format to cells that exist in the column range and to no others. Unlike DoResetRow it
// removes nothing, so blanks keep their records and a forward loop is fine.
void TSheet::ResetColumns(int32_t col1, int32_t col2, int32_t xf) {
  for (int32_t row = 0; row < Cells->Get_Count(); ++row) {
    TCellAndRowRecordList* list = Cells->Cells(row);
    if (!list) continue;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const int32_t col = list->Get_Item(i).Get_Col();
      if (col >= col1 && col <= col2) list->SetXF(i, xf);
    }
  }
}

// Sheet settings

int32_t TSheet::Get_DefRowHeight() const {
  // Without a record the height is 255, the same fallback VisualDefRowHeight uses when the sheet
  // has no settings.
  return SheetGlobals && SheetGlobals->DefaultRowHeight ? SheetGlobals->DefaultRowHeight->Get_Height() : 255;
}

void TSheet::Set_DefRowHeight(int32_t value) {
  // Creates the default row height record if it is missing; the next line uses it without a test.
  SheetGlobals->EnsureRequiredRecords();
  SheetGlobals->DefaultRowHeight->Set_Height(value);
}

int32_t TSheet::Get_DefRowFlags() const {
  return SheetGlobals && SheetGlobals->DefaultRowHeight ? SheetGlobals->DefaultRowHeight->Get_Flags() : 0;
}

void TSheet::Set_DefRowFlags(int32_t value) {
  SheetGlobals->EnsureRequiredRecords();
  SheetGlobals->DefaultRowHeight->Set_Flags(value);
}

int32_t TSheet::VisualDefRowHeight(bool useFontHeight) const {
  return SheetGlobals ? SheetGlobals->VisualDefRowHeight(Globals, useFontHeight) : 255;
}

TExcelColor TSheet::GetSheetTabColor() const { return SheetExt ? SheetExt->GetTabColor() : TExcelColor::Automatic(); }

void TSheet::SetSheetTabColor(const TExcelColor& color) {
  // The automatic color is stored as no record at all. The save then writes nothing for it, and
  // GetSheetTabColor reports automatic again.
  if (color.Get_IsAutomatic()) SheetExt.reset();
  else if (SheetExt) SheetExt->SetTabColor(color);
  else SheetExt = std::make_unique<TSheetExtRecord>(color);
}

std::u16string TSheet::Get_CodeName() const { return CodeName ? CodeName->Get_SheetName() : std::u16string(); }

void TSheet::Set_CodeName(const std::u16string& value) {
  // An empty name removes the record, matching Get_CodeName, which returns an empty string when
  // there is none.
  if (value.empty()) CodeName.reset();
  else CodeName = std::make_unique<TCodeNameRecord>(value);
}

void TSheet::Set_BgPic(std::unique_ptr<TBaseRecord> record) {
  TBaseRecord::ReleaseRec(BackgroundPicture);
  BackgroundPicture = std::move(record);
}

bool TSheet::Get_Selected() const { return Window && Window->Window2 && Window->Window2->Get_Selected(); }

void TSheet::Set_Selected(bool value) {
  if (Window && Window->Window2) Window->Window2->Set_Selected(value);
}

int32_t TSheet::Get_Zoom() const { return Window && Window->Scl ? Window->Scl->Get_Zoom() : 100; }

// The zoom is kept twice: as the current zoom in Scl, and in the field of the view that is active
// now. Each view can thus return to its own zoom after a switch.
void TSheet::Set_Zoom(int32_t zoom) {
  if (!Window->Scl) Window->Scl = std::make_unique<TSCLRecord>(100);
  Window->Scl->Set_Zoom(zoom);
  switch (GetViewType()) {
  case 1:
    // Plv is not tested, because GetViewType returns 1 only when it exists.
    Window->Plv->Set_ZoomPageLayout(zoom);
    break;
  case 2:
    if (Window->Window2) Window->Window2->Set_SheetZoomPageBreakPreview(zoom);
    break;
  default:
    if (Window->Window2) Window->Window2->Set_SheetZoomNormalView(zoom);
    break;
  }
}

// Returns 1 for page layout, 2 for page break preview (bit 0x0800 of the window flags) and 0 for
// the normal view. Page layout is tested first, so it wins if both are marked.
int32_t TSheet::GetViewType() const {
  if (!Window) return 0;
  if (Window->Plv && Window->Plv->Get_PageLayoutPreview()) return 1;
  if (Window->Window2 && (Window->Window2->Get_Flags() & 0x0800) != 0) return 2;
  return 0;
}

void TSheet::GetSheetView(TSheetView& view) const {
  view = TSheetView{};
  view.ViewType = GetViewType();
  // With no Plv record, white space and rulers count as shown. The double negation gives that
  // result without a separate branch.
  view.ShowWhiteSpace = !(Window->Plv && !Window->Plv->Get_ShowWhitespace());
  view.ShowRuler = !(Window->Plv && !Window->Plv->Get_ShowRuler());
  view.ZoomScalePageLayoutView = Window->Plv ? Window->Plv->Get_ZoomPageLayout() : 0;
  if (Window->Window2) {
    view.ZoomScaleNormal = Window->Window2->Get_SheetZoomNormalView();
    view.ZoomScalePageBreakPreview = Window->Window2->Get_SheetZoomPageBreakPreview();
  }
}

void TSheet::SetSheetView(const TSheetView& view) {
  if (!Window->Plv) {
    // The constructor's last argument is the reverse of the setter's below: it takes whether white
    // space is hidden, while Set_ShowWhitespace takes whether it is shown.
    Window->Plv = std::make_unique<TPlvRecord>(view.ZoomScalePageLayoutView, view.ViewType == 1, view.ShowRuler,
                                               !view.ShowWhiteSpace);
  } else {
    Window->Plv->Set_ZoomPageLayout(view.ZoomScalePageLayoutView);
    Window->Plv->Set_PageLayoutPreview(view.ViewType == 1);
    Window->Plv->Set_ShowRuler(view.ShowRuler);
    Window->Plv->Set_ShowWhitespace(view.ShowWhiteSpace);
  }
  if (!Window->Window2) Window->EnsureRequiredRecords(static_cast<int32_t>(Get_SheetType()));
  TWindow2Record& window2 = *Window->Window2;
  window2.Set_SheetZoomNormalView(view.ZoomScaleNormal);
  window2.Set_SheetZoomPageBreakPreview(view.ZoomScalePageBreakPreview);
  if (!Window->Scl) Window->Scl = std::make_unique<TSCLRecord>(100);
  // A zoom of 0 means not set. The window record above keeps the 0, but the current zoom needs a
  // real value: 100, or 60 for page break preview.
  auto zoomOr = [](int32_t zoom, int32_t byDefault) { return zoom == 0 ? byDefault : zoom; };
  switch (view.ViewType) {
  case 1:
    // Page layout is marked in Plv, so the page break bit has to be cleared here. Each case leaves
    // the flags so that GetViewType gives back the view type that was set.
    window2.Set_Flags(window2.Get_Flags() & ~0x0800);
    Window->Scl->Set_Zoom(zoomOr(view.ZoomScalePageLayoutView, 100));
    break;
  case 2:
    window2.Set_Flags(window2.Get_Flags() | 0x0800);
    Window->Scl->Set_Zoom(zoomOr(view.ZoomScalePageBreakPreview, 60));
    break;
  default:
    window2.Set_Flags(window2.Get_Flags() & ~0x0800);
    Window->Scl->Set_Zoom(zoomOr(view.ZoomScaleNormal, 100));
    break;
  }
}

TSetupRecord& TSheet::EnsureSetup() {
  if (!PageSetup->Setup) PageSetup->SetSetup(std::make_unique<TSetupRecord>());
  return *PageSetup->Setup;
}

void TSheet::Get_Margins(TXlsMargins& margins) const {
  // A negative stored margin means that none was given, so the default is returned; 0 is a real
  // margin and is kept.
  auto orDefault = [](double value, double byDefault) { return value < 0 ? byDefault : value; };
  margins.Left = orDefault(PageSetup->LeftMargin, DefaultLeftRightMargin);
  margins.Right = orDefault(PageSetup->RightMargin, DefaultLeftRightMargin);
  margins.Top = orDefault(PageSetup->TopMargin, DefaultTopBottomMargin);
  margins.Bottom = orDefault(PageSetup->BottomMargin, DefaultTopBottomMargin);
  const TSetupRecord* setup = PageSetup->Setup.get();
  margins.Header = setup ? setup->Get_HeaderMargin() : 0;
  margins.Footer = setup ? setup->Get_FooterMargin() : 0;
}

void TSheet::Set_Margins(const TXlsMargins& margins) {
  PageSetup->LeftMargin = margins.Left;
  PageSetup->RightMargin = margins.Right;
  PageSetup->TopMargin = margins.Top;
  PageSetup->BottomMargin = margins.Bottom;
  // The header and footer margins live in the setup record, which may not exist yet, unlike the
  // four page margins held by PageSetup itself.
  TSetupRecord& setup = EnsureSetup();
  setup.Set_HeaderMargin(margins.Header);
  setup.Set_FooterMargin(margins.Footer);
}

TPrinterDriverSettings TSheet::Get_PrinterDriverSettings() const {
  const TPlsRecord* pls = PageSetup->Pls.get();
  if (!pls) return TPrinterDriverSettings::Null();
  // Long printer data is stored as one record plus a chain of continuation records. The pieces are
  // joined in order, so 8000 bytes followed by 500 give 8500.
  std::vector<uint8_t> data = pls->Data;
  for (const TxBaseRecord* piece = pls->Continue.get(); piece; piece = piece->Continue.get())
    data.insert(data.end(), piece->Data.begin(), piece->Data.end());
  return TPrinterDriverSettings::Create(data);
}

void TSheet::Set_PrinterDriverSettings(const TPrinterDriverSettings& settings) {
  // The old settings go first in every case, so passing null settings simply removes them and
  // leaves the print options untouched.
  TBaseRecord::ReleaseRec(PageSetup->Pls);
  if (settings.IsNull()) return;
  PageSetup->Pls = TPlsRecord::FromLongData(settings.GetData());
  TSetupRecord& setup = EnsureSetup();
  // Bit 0x0004 is cleared only after new printer data has been stored, with the other options kept
  // as they are.
  setup.SetPrintOptions(setup.GetPrintOptions(false) & ~0x0004);
}

int32_t TSheet::Get_PrintOptions() const {
  return PageSetup->Setup ? PageSetup->Setup->GetPrintOptions(Get_SheetType() != TSheetType::Chart) : 0;
}

void TSheet::Set_PrintOptions(int32_t value) {
  // Tested before EnsureSetup, so a value out of range throws without creating a setup record.
  if (value < 0 || value > 0xFFFF)
    XlsMessages::ThrowException(XlsErr{31}, {value, u"PrintOptions", 0, 65535});
  EnsureSetup().SetPrintOptions(value);
}

bool TSheet::Get_PrintLandscape() const {
  return PageSetup->Setup && PageSetup->Setup->GetPageLandscape(Get_SheetType() == TSheetType::Chart);
}

void TSheet::Set_PrintLandscape(bool value) { EnsureSetup().SetPageLandscape(value); }

TSheetProtectionOptions TSheet::GetSheetProtectionOptions() const { return Protection->GetOptions(); }

void TSheet::SetSheetProtectionOptions(const TSheetProtectionOptions& options) { Protection->SetOptions(options); }

// Window

void TSheet::ScrollWindow(int32_t pane, int32_t row, int32_t col) {
  // The four panes share two records. The window holds the top row (panes 3 and 1) and the left
  // column (3 and 2); the pane record holds the lower row (2 and 0) and the right column (1 and
  // 0). Scrolling pane 1 therefore changes the window's row and the pane record's column, which
  // also moves the neighbors that share them.
  if (TWindow2Record* window2 = Window->Window2.get()) {
    if (pane == 3 || pane == 1) window2->FirstRow = row;
    if (pane == 3 || pane == 2) window2->FirstCol = col;
  }
  if (TPaneRecord* p = Window->Pane.get()) {
    if (pane == 2 || pane == 0) p->FirstVisibleRow = row;
    if (pane == 1 || pane == 0) p->FirstVisibleCol = col;
  }
}

// Reads back with the same pane mapping as ScrollWindow. A part whose record is missing reports 0.
std::pair<int32_t, int32_t> TSheet::GetWindowScroll(int32_t pane) const {
  int32_t row = 0, col = 0;
  if (const TWindow2Record* window2 = Window->Window2.get()) {
    if (pane == 3 || pane == 1) row = window2->FirstRow;
    if (pane == 3 || pane == 2) col = window2->FirstCol;
  }
  if (const TPaneRecord* p = Window->Pane.get()) {
    if (pane == 2 || pane == 0) row = p->FirstVisibleRow;
    if (pane == 1 || pane == 0) col = p->FirstVisibleCol;
  }
  return {row, col};
}

// A split at 0, 0 removes the freeze. The counts are the frozen rows and columns at the top and
// left.
void TSheet::FreezePanes(int32_t row, int32_t col) {
  const bool split = row > 0 || col > 0;
  if (!Window->Window2) Window->EnsureRequiredRecords(static_cast<int32_t>(Get_SheetType()));
  Window->Window2->Set_IsFrozen(split);
  Window->Window2->Set_IsFrozenButNoSplit(split);
  // The old state is noted before the pane record is added or removed. Selections are switched
  // only when panes appear or disappear, so freezing again at another cell does not switch them
  // twice.
  const bool hadPane = Window->Pane != nullptr;
  if (split && !hadPane) Window->Selection->SwitchPanes(true);
  else if (!split && hadPane) Window->Selection->SwitchPanes(false);
  AddOrRemovePane(split);
  if (TPaneRecord* p = Window->Pane.get()) {
    p->RowSplit = row;
    p->ColSplit = col;
    // The scrolling part must not start inside the frozen rows. Freezing 3 rows moves a first
    // visible row of 1 to 3, while one already at 10 stays there.
    p->FirstVisibleRow = std::max(p->FirstVisibleRow, std::max(row, 1));
    p->FirstVisibleCol = std::max(p->FirstVisibleCol, std::max(col, 1));
    p->EnsureSelectedVisible();
  }
}

void TSheet::SplitWindow(int32_t x, int32_t y) {
  if (!Window->Window2) Window->EnsureRequiredRecords(static_cast<int32_t>(Get_SheetType()));
  Window->Window2->Set_IsFrozen(false);
  Window->Window2->Set_IsFrozenButNoSplit(false);
  AddOrRemovePane(x > 0 || y > 0);
  if (TPaneRecord* p = Window->Pane.get()) {
    // The pane record is the one frozen panes use, but here y and x are split positions and not
    // counts of cells. That is why the first visible row and column are just kept at 1 or more and
    // not compared with the split.
    p->RowSplit = y;
    p->ColSplit = x;
    p->FirstVisibleRow = std::max(p->FirstVisibleRow, 1);
    p->FirstVisibleCol = std::max(p->FirstVisibleCol, 1);
    p->EnsureSelectedVisible();
  }
}

// Frozen and split panes share one record and differ by the frozen flag, so at most one of this
// method and GetSplitWindow returns something other than 0, 0.
std::pair<int32_t, int32_t> TSheet::GetFrozenPanes() const {
  if (Window->Pane && Window->Window2 && Window->Window2->Get_IsFrozen())
    return {Window->Pane->RowSplit, Window->Pane->ColSplit};
  return {0, 0};
}

std::pair<int32_t, int32_t> TSheet::GetSplitWindow() const {
  if (Window->Pane && !(Window->Window2 && Window->Window2->Get_IsFrozen()))
    return {Window->Pane->RowSplit, Window->Pane->ColSplit};
  return {0, 0};
}

int32_t TSheet::GetActivePaneForSelection() const {
  if (Window->Pane && Window->Window2 && Window->Window2->Get_IsFrozen()) return Window->Pane->ActivePaneForSelection();
  // Without frozen panes the selection belongs to pane 3, the top left one.
  return 3;
}

void TSheet::AddOrRemovePane(bool hasPane) {
  if (hasPane) {
    // An existing pane is kept, so its scroll position survives a change of the split.
    if (!Window->Pane) Window->Pane = std::make_unique<TPaneRecord>();
  } else {
    Window->Pane.reset();
  }
}

void TSheet::InitXlsx() { EnsureSetup().InitXlsx(); }

void TSheet::ResetSheetSettings() {
  // The printer settings and print options hang on the setup record here. Without it there is
  // nothing to reset, and the method must not create one.
  if (!PageSetup || !PageSetup->Setup) return;
  Set_PrinterDriverSettings(TPrinterDriverSettings::Null());
  PageSetup->Setup->UnInitPrintOptions();
}

TPageSetup* TSheet::GetCustomViewSetup(const TGuid& guid) const {
  // A default-made GUID selects the sheet's own page setup. Any other looks up a custom view and
  // gives null when there is no such view. GetCustomViewAutoFilter works the same way.
  if (SameGuid(guid, TGuid{})) return PageSetup.get();
  TCustomView* view = nullptr;
  return CustomViews->Find(ViewIdOf(guid), view) ? view->PageSetup.get() : nullptr;
}

TAutoFilter* TSheet::GetCustomViewAutoFilter(const TGuid& guid) const {
  if (SameGuid(guid, TGuid{})) return SortAndFilter->AutoFilter.get();
  TCustomView* view = nullptr;
  return CustomViews->Find(ViewIdOf(guid), view) ? view->AutoFilter.get() : nullptr;
}

// A negative FilterCount means that there is no filter. RemoveAutoFilter relies on a new
// TAutoFilter starting out that way.
bool TSheet::HasAutoFilter() const { return SortAndFilter && SortAndFilter->AutoFilter->FilterCount >= 0; }

// Takes away the filter state and the buttons but not the workbook name that holds the range.
// GetAutoFilterRange asks HasAutoFilter first, so a name left behind is ignored.
void TSheet::RemoveAutoFilter() {
  SortAndFilter->AutoFilter = std::make_unique<TAutoFilter>();
  SortAndFilter->FilterMode = false;
  if (Drawing) Drawing->RemoveAutoFilter();
}

namespace {
// The range of a filter is not kept in the sheet but in a reserved workbook name, looked up for
// this sheet's index.
const TNameRecord* FilterName(const TWorkbookGlobals* globals, int32_t sheetIndex) {
  if (!globals || !globals->Names) return nullptr;
  return globals->Names->GetName(
      sheetIndex, TXlsNamedRange::GetInternalName(static_cast<int32_t>(InternalNameRange::FilterDatabase)));
}
} // namespace

TXlsCellRange TSheet::GetAutoFilterRange(int32_t sheetIndex) const {
  const TNameRecord* name = HasAutoFilter() ? FilterName(Globals, sheetIndex) : nullptr;
  if (!name) return TXlsCellRange::Null();
  int32_t sheet = -1, row1 = -1, col1 = -1, row2 = -1, col2 = -1;
  name->CalcRC(*Globals, sheet, row1, col1, row2, col2);
  // CalcRC starts from -1 values, so a name that does not resolve to a plain range leaves at least
  // one negative and counts as no range.
  if (sheet < 0 || row1 < 0 || col1 < 0 || row2 < 0 || col2 < 0) return TXlsCellRange::Null();
  return TXlsCellRange(row1, col1, row2, col2);
}

bool TSheet::HasAutoFilter(int32_t sheetIndex, int32_t row, int32_t col) const {
  const TXlsCellRange range = GetAutoFilterRange(sheetIndex);
  return !range.IsNull() && range.Contains(row, col);
}

// Finds the columns that get a filter button, with a merged cell counted once. For columns 0 to 4
// with 1 and 2 merged, the result is (0,0), (1,2), (3,3), (4,4). A merge that starts left of the
// current column is passed over, since its button would lie outside the range.
std::vector<std::pair<int32_t, int32_t>> TSheet::GetColumnsForAutoFilter(int32_t row, int32_t col1,
                                                                       int32_t col2) const {
  std::vector<std::pair<int32_t, int32_t>> columns;
  for (int32_t col = col1; col <= col2;) {
    const TXlsCellRange merged = CellMergedBounds(row, col);
    if (merged.Left == col) columns.emplace_back(merged.Left, merged.Right);
    col = std::max(col, merged.Right) + 1;
  }
  return columns;
}

void TSheet::SetAutoFilter(int32_t sheetIndex, int32_t row, int32_t col1, int32_t col2) {
  // The columns may come in either order. The range covers the header row alone, with the same top
  // and bottom.
  const TXlsCellRange range(row, std::min(col1, col2), row, std::max(col1, col2));
  // Criteria belong to the columns of the filter they were set on.
  if (GetAutoFilterRange(sheetIndex) != range) {
    SortAndFilter->AutoFilter->ClearCriteria();
    SortAndFilter->FilterMode = false;
  }
  SetAutoFilterRange(sheetIndex, range);
  // Tested again because SetAutoFilterRange removes the filter when no column can take a button.
  if (HasAutoFilter() && Globals && Globals->DrawingFactory) ReplaceAutoFilterButtons(range);
}

void TSheet::SetAutoFilterRange(int32_t sheetIndex, const TXlsCellRange& range) {
  if (GetColumnsForAutoFilter(range.Top, range.Left, range.Right).empty()) {
    RemoveAutoFilter();
    return;
  }
  // The drop-down buttons of an XLS file are drawing objects, which the sheet does not build.
  TXlsNamedRange name = TXlsNamedRange::Create(
      TXlsNamedRange::GetInternalName(static_cast<int32_t>(InternalNameRange::FilterDatabase)), sheetIndex + 1,
      sheetIndex + 1, range.Top + 1, range.Left + 1, range.Bottom + 1, range.Right + 1, 0x21, u"");
  // The name was built with 1-based numbers, so a range on row 0, columns 1 to 3 is stored as row
  // 1, columns 2 to 4. FilterCount below is the width of the range, here 3.
  Globals->Names->AddName(name, Globals->Workbook, Globals);
  SortAndFilter->AutoFilter->FilterCount = range.Right - range.Left + 1;
}

void TSheet::AddNewAutoFilter(int32_t sheetIndex, const TXlsCellRange& sourceRange) {
  // Acts only on a sheet that already carries filter state, for instance from a copy, and gives
  // that state a range. A null source range means the state has nothing to refer to, so it is
  // dropped.
  if (!SortAndFilter || !HasAutoFilter()) return;
  if (sourceRange.IsNull() || sourceRange.Top < 0) RemoveAutoFilter();
  else SetAutoFilterRange(sheetIndex, sourceRange);
}

// Keeps the filter's criteria with their columns when cells move. follow changes a range to its
// new place and returns false when it is gone. With a filter on columns 2 to 5 and a column
// inserted at 3, the range becomes 2 to 6, and the criterion at offset 1 moves to offset 2. The
// old range is read from the filter name, which is not changed here, so call this while the name
// still holds it.
void TSheet::AutoFilterFollows(int32_t sheetIndex, const std::function<bool(TXlsCellRange&)>& follow) {
  const TXlsCellRange range = GetAutoFilterRange(sheetIndex);
  if (range.IsNull()) return;
  TXlsCellRange moved = range;
  if (!follow(moved)) {
    RemoveAutoFilter();
    return;
  }
  SortAndFilter->AutoFilter->ArrangeColumns([&](int32_t column) {
    TXlsCellRange cell(range.Top, range.Left + column, range.Top, range.Left + column);
    // Returning -1 tells ArrangeColumns that the column no longer lies in the filter.
    if (!follow(cell) || cell.Left < moved.Left || cell.Left > moved.Right) return -1;
    return cell.Left - moved.Left;
  });
  SortAndFilter->AutoFilter->FilterCount = moved.Right - moved.Left + 1;
}

void TSheet::MergeFromPxlSheet(TSheet& other) {
  SheetGlobals->MergeFromPxl(*other.SheetGlobals);
  Columns->CopyFrom(*other.Columns);
  Cells->MergeFromPxlCells(*other.Cells);
  Window->MergeFromPxl(*other.Window);
  // The selection is exchanged and not copied, so other ends up with this sheet's old one. This is
  // why other is not const.
  std::swap(Window->Selection, other.Window->Selection);
}

void TSheet::FixGuts() { SheetGlobals->PrepareToSave(Cells.get(), Columns.get()); }

TVevFormat TSheet::ConditionallyModifyFormatXlsx(const TVevFormat& format, int32_t row, int32_t col,
                                                 bool applyTableStyles, const TTableStyleLookup& lookup,
                                                 const TExcelColor& normalFontColor,
                                                 const TCondFmtEvalContext& context,
                                                 std::unique_ptr<TConditionalFormatDrawingInfo>& drawingInfo) {
  // The table style is applied first and the conditional formats on top of it, so that they win. A
  // null result means that nothing changed the format, and the caller's own format stands.
  TVevFormat styled = TVevFormat::Null();
  if (applyTableStyles && Tables && Tables->Count() > 0)
    styled = Tables->ModifyFormat(row, col, format, lookup, normalFontColor);
  if (!ConditionalFormats) return styled;
  const TVevFormat result = TConditionalFormatEvaluation::ConditionallyModifyFormat(
      *ConditionalFormats, context, styled.IsNull() ? format : styled, row, col, drawingInfo);
  return result.IsNull() ? styled : result;
}

void TSheet::InvalidateConditionalFormatsRecalc() {
  if (ConditionalFormats) ConditionalFormats->InvalidateRecalc();
}

void TSheet::FixConditionalFormatPriorities() {
  if (ConditionalFormats) ConditionalFormats->FixPriorities();
}

void TSheet::DropConditionalRules(const std::function<bool(int32_t, int32_t, const TParsedTokenList&)>& drop) {
  if (!ConditionalFormats) return;
  // Runs backward because a format left without rules is removed from the list on the way.
  for (int32_t i = ConditionalFormats->Get_Count() - 1; i >= 0; --i) {
    TConditionalFormatDXF& format = *ConditionalFormats->Get_Item(i);
    const size_t before = format.Rules.size();
    std::erase_if(format.Rules, [&](const std::unique_ptr<TConditionalFormatRuleDXF>& rule) {
      // A null rule has no formulas to test and is kept. A rule goes as soon as one of its
      // formulas is to be dropped, since it could not be evaluated without it.
      if (!rule) return false;
      for (std::unique_ptr<TParsedTokenList>* slot : rule->FormulaSlots())
        if (*slot && drop(format.AllRange.FirstRow, format.AllRange.FirstCol, **slot)) return true;
      return false;
    });
    if (format.Rules.size() == before) continue;
    // The lookup index still refers to the rules just removed, so it is marked to be built again.
    ConditionalFormats->IndexDirty = true;
    if (format.Rules.empty()) ConditionalFormats->RemoveAt(i);
  }
}

int32_t TSheet::ConditionalFormatCount() const { return ConditionalFormats ? ConditionalFormats->Get_Count() : 0; }

void TMemberGuard::AddConditionalFormatsPastXlsGrid(std::vector<TMemberUse>& uses, const TSheet& sheet,
                                                    int32_t sheetIndex) {
  const TConditionalFormatDXFList* formats = sheet.ConditionalFormats.get();
  // XlsRanges fills this list again for each format. Comparing the full ranges with the ones that
  // fit in an XLS sheet shows which area a save would lose.
  std::vector<TXlsCellRange> inGrid;
  for (int32_t k = 0; formats && k < formats->Get_Count(); ++k) {
    const TConditionalFormatDXF* format = formats->Get_Item(k);
    // Formats without rules or ranges have no effect on any cell, so they are not reported as a
    // loss.
    if (!format || format->Rules.empty() || !format->Ranges) continue;
    AddAreaPastXlsGrid(uses, u"conditional format", format->Ranges->GetXlsCellRanges(false),
                       TXlsConditionalFormatWriter::XlsRanges(*format->Ranges, inGrid), sheetIndex);
  }
}

} // namespace sarvex
