#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/StructRefAreas.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/UnsupportedFormula.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/workbook/BaseXlsxRecordLoader.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/DataValidation.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/DeletedRanges.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/MacroSheet.h"
#include "sarvex/records/KeptRecordsFollow.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/RangeShift.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/VevUnsupportedSheet.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/XlsxPivot.h"
#include "sarvex/styles/PatternList.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrInvalidSheetNo{34};
constexpr XlsErr ErrSelectVisibleSheet{41};
constexpr XlsErr ErrNoVisibleSheets{42};
constexpr XlsErr ErrInvalidRows{43};
constexpr XlsErr ErrInvalidCols{44};
constexpr XlsErr ErrInvalidMoveRange{45};
constexpr XlsErr ErrSheetAlreadyRead{88};

// Refuses the file being loaded: the catalogue's "file invalid" text, then where and what.
[[noreturn]] void WorkbookLoadInvalid(std::u16string place, std::u16string what) {
  throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid), std::move(what),
                      std::move(place));
}

// "0x1A2B", a position in the workbook stream.
std::u16string HexPosition(int64_t offset) {
  constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text;
  offset = std::max<int64_t>(offset, 0);
  do {
    text.insert(text.begin(), Digits[offset & 0xF]);
    offset >>= 4;
  } while (offset > 0);
  return u"0x" + text;
}

// The name and its trailing decimal digits.
std::pair<std::u16string, std::u16string> SplitTrailingDigits(const std::u16string& name) {
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= u'0' && name[end - 1] <= u'9') --end;
  return {name.substr(0, end), name.substr(end)};
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

} // namespace

TWorkbook::TWorkbook(TExcelFile* owner)
    : Globals(std::make_unique<TWorkbookGlobals>(owner)), Sheets(std::make_unique<TSheetList>()), FOwner(owner) {}

TWorkbook::~TWorkbook() {
  // The sheets go with the string table, so their text cells need not count down the references
  // of strings the table frees right after: each string would be read once more for nothing.
  if (Sheets && Globals && Globals->SST) {
    const TSSTEntryAreas strings(*Globals->SST);
    for (int32_t i = 0; i < Sheets->Get_Count(); ++i)
      if (TSheet* sheet = Sheets->Get_Item(i); sheet && sheet->Cells) sheet->Cells->ReleaseBeside(strings);
  }
  Sheets.reset();
  Globals.reset();
}

void TWorkbook::SetOwner(TExcelFile* owner) {
  FOwner = owner;
  Globals->Workbook = owner;
}

void TWorkbook::NewFile() {
  Sheets = std::make_unique<TSheetList>();
  Globals = std::make_unique<TWorkbookGlobals>(FOwner);
  GlobalsLoaded = false;
}

// ---- loading

void TWorkbook::LoadFromStream(TBaseRecordLoader& recordLoader, TProtection*) {
  GlobalsLoaded = false;
  Globals->Patterns->EnsureRequiredFills();
  LoadBinWorkbook(recordLoader);
  // The shared strings are in the cells now; the order of the file is no longer needed.
  Globals->SST->ClearIndexData();
  FixRows();
  GlobalsLoaded = true;
}

void TWorkbook::LoadBinWorkbook(TBaseRecordLoader& recordLoader) {
  constexpr int32_t IdBOF = TBOFRecord::Id_BOF, IdEOF = 0x000A;
  TVirtualReader* reader = recordLoader.VirtualReader;
  // In virtual mode every section after the globals starts with a choice of the sheet to read.
  bool switchPending = false;
  recordLoader.ReadHeader();
  if (!recordLoader.HasMultipleSheets()) {
    // A BIFF2-4 worksheet: the stream of its one sheet holds the workbook's records too, and its
    // bound sheet is added before loading.
    const int32_t id = recordLoader.RecordHeader.Id;
    std::unique_ptr<TBOFRecord> bof = recordLoader.LoadBOFRecord();
    if (id != IdBOF || !bof)
      WorkbookLoadInvalid(u"The worksheet stream", u"it does not start with a BOF record");
    if (Globals->Get_SheetCount() != 1) {
      const int64_t count = Globals->Get_SheetCount();
      WorkbookLoadInvalid(u"The worksheet stream", u"a stream of one worksheet lists " + Convert::ToString(count) +
                                                       u" sheets");
    }
    GlobalsLoaded = true;
    if (reader) reader->StartReading();
    auto sheet = std::make_unique<TWorkSheet>(Globals.get(), false, false, NewGuid());
    TSheet* added = sheet.get();
    Sheets->Add(std::move(sheet));
    added->LoadFromStream(recordLoader, std::move(bof));
    if (reader && !reader->Get_StopReading()) reader->Flush(Sheets->Get_Count());
    return;
  }
  // Where each sheet's substream starts, to match it with the BOUNDSHEET that points there.
  std::vector<int64_t> sheetStarts;
  while (!recordLoader.Get_Eof() && recordLoader.RecordHeader.Id != 0) {
    const int32_t id = recordLoader.RecordHeader.Id;
    const int64_t start = recordLoader.RecordStart();
    std::unique_ptr<TBOFRecord> bof = recordLoader.LoadBOFRecord();
    if (id != IdBOF) bof.reset();
    if (!bof && !switchPending) {
      // Between sections the application writes only the EOF of a section; other writers leave
      // records there that belong to no sheet. Each is passed over and reported.
      if (id != IdEOF)
        TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
            SarvexError::RecoveryStrayRecord,
            u"A record of id " + Convert::ToString(id) + u" between two substreams belongs to no sheet and is left out"));
      continue;
    }
    if (switchPending) {
      recordLoader.SwitchSheet();
      const int32_t loaded = Sheets->Get_Count();
      int32_t next = loaded;
      if (!MoveToNextSheet(reader, next)) break;
      // A skipped sheet, or the rest of a sheet left early, is passed over to the chosen BOF.
      if (next > loaded || !bof) {
        recordLoader.MoveToSheet(next, *Globals);
        const int32_t bofId = recordLoader.RecordHeader.Id;
        const int64_t bofStart = recordLoader.RecordStart();
        bof = recordLoader.LoadBOFRecord();
        if (bofId != IdBOF || !bof)
          WorkbookLoadInvalid(u"Sheet \"" + Globals->GetSheetName(next) + u"\"",
                              u"its BOUNDSHEET points to offset " + HexPosition(bofStart) +
                                  u", where no BOF record starts a substream");
      }
    }
    const uint16_t type = bof->Get_BOFType();
    if (type == TBOFRecord::Globals) {
      Globals->LoadFromStream(recordLoader, std::move(bof));
      GlobalsLoaded = true;
      if (reader) {
        reader->StartReading();
        switchPending = true;
      }
    } else {
      // A sheet before the globals, or more sheets than the globals list, has no BOUNDSHEET.
      const std::u16string place = u"The substream at offset " + HexPosition(start);
      if (!GlobalsLoaded) WorkbookLoadInvalid(place, u"a sheet's substream comes before the workbook globals");
      if (Sheets->Get_Count() >= Globals->Get_SheetCount())
        WorkbookLoadInvalid(place, u"the workbook globals list " +
                                       Convert::ToString(int64_t{Globals->Get_SheetCount()}) +
                                       u" sheets, and this substream would be one more");
      std::unique_ptr<TSheet> sheet;
      TWorkbookGlobals* g = Globals.get();
      if (type == TBOFRecord::Worksheet) sheet = std::make_unique<TWorkSheet>(g, false, false, NewGuid());
      else if (type == TBOFRecord::MacroSheet) sheet = std::make_unique<TMacroSheet>(g, false, false, NewGuid());
      else if (type == TBOFRecord::Chart && g->ChartFactory)
        sheet = g->ChartFactory->CreateChartSheet(g, false, false, false, NewGuid());
      // Without a chart layer a chart sheet is kept as read, like any other substream.
      else sheet = std::make_unique<TVevUnsupportedSheet>(g, false, false, NewGuid());
      TSheet* added = sheet.get();
      Sheets->Add(std::move(sheet));
      sheetStarts.push_back(start);
      added->LoadFromStream(recordLoader, std::move(bof));
      // The last cell of a sheet read to its end is reported now, proposing the next sheet.
      if (reader && !reader->Get_StopReading()) reader->Flush(Sheets->Get_Count());
    }
    if (reader && reader->Get_StopAll()) {
      AddEmptySheets(Globals->Get_SheetCount());
      break;
    }
    // Records after the last listed sheet are not read.
    if (GlobalsLoaded && Globals->Get_SheetCount() > 0 && Sheets->Get_Count() == Globals->Get_SheetCount()) break;
  }
  if (!reader) PlaceSheetsAtTheirOffsets(sheetStarts);
}

void TWorkbook::PlaceSheetsAtTheirOffsets(const std::vector<int64_t>& sheetStarts) {
  // Substreams are read in stream order and belong to the BOUNDSHEETs in their order. Some writers
  // put them in another order: when every substream starts where exactly one BOUNDSHEET points, each
  // sheet goes to that BOUNDSHEET's place. Offsets that do not all match are taken as not meant.
  const TBoundSheetList& bound = *Globals->BoundSheets;
  const int32_t count = Sheets->Get_Count();
  if (count < 2 || bound.Count() != count || static_cast<int32_t>(sheetStarts.size()) != count) return;
  std::vector<int32_t> places(static_cast<size_t>(count), -1);
  std::vector<bool> taken(static_cast<size_t>(count), false);
  bool moved = false;
  for (int32_t k = 0; k < count; ++k) {
    for (int32_t j = 0; j < count; ++j)
      if (!taken[static_cast<size_t>(j)] && bound.BoundSheets[j]->GetOffset() == sheetStarts[static_cast<size_t>(k)]) {
        places[static_cast<size_t>(k)] = j;
        taken[static_cast<size_t>(j)] = true;
        break;
      }
    if (places[static_cast<size_t>(k)] < 0) return;
    moved = moved || places[static_cast<size_t>(k)] != k;
  }
  if (moved) Sheets->Reorder(places);
}

void TWorkbook::LoadFromXlsx(TBaseXlsxRecordLoader& loader, bool& hasMacros) {
  InitLoading();
  LoadXlsxWorkbook(loader, hasMacros);
  XlsxPivots::CleanUp(*this);
  FixPivotTables();
  // Fills read from the package keep their positions; the two every workbook needs come after.
  Globals->Patterns->EnsureRequiredFills();
  EndLoading();
}

void TWorkbook::InitLoading() { GlobalsLoaded = false; }

void TWorkbook::EndLoading() {
  Globals->SST->ClearIndexData();
  FixRows();
  GlobalsLoaded = true;
}

void TWorkbook::LoadXlsxWorkbook(TBaseXlsxRecordLoader& loader, bool& hasMacros) {
  TWorkbookGlobals& globals = *Globals;
  // The theme first: styles refer to its colours and fonts.
  loader.ReadTheme(*globals.Theme);
  std::vector<std::u16string> externalLinkIds;
  std::vector<std::u16string> nameFormulas;
  hasMacros = false;
  loader.ReadWorkbook(globals, externalLinkIds, hasMacros, nameFormulas);
  loader.ReadWorkbookParts(globals);
  globals.References->EnsureLocalSupBook(globals.Get_SheetCount());
  for (const std::u16string& id : externalLinkIds) loader.ReadExternalLink(globals, id);
  loader.LoadNameDefinitions(globals, nameFormulas);
  loader.ReadStyles(globals);
  loader.ReadConnections(globals);
  globals.EnsureRequiredRecords(true);
  globals.MakeXFUnique();
  GlobalsLoaded = true;
  if (globals.Get_SheetCount() == 0) WorkbookLoadInvalid(u"The workbook part", u"it lists no sheet");

  TVirtualReader* reader = loader.VirtualReader;
  if (reader) {
    reader->StartReading();
    if (reader->Get_StopAll()) {
      AddEmptySheets(globals.Get_SheetCount());
      return;
    }
  }
  // Shared strings only now, after the styles, and only for a workbook with sheets.
  loader.ReadSST();
  for (;;) {
    loader.SwitchSheets();
    int32_t next = 0;
    if (!MoveToNextSheet(reader, next) || next >= globals.Get_SheetCount()) break;
    const int32_t before = Sheets->Get_Count();
    loader.ReadSheet(globals.SheetRelationshipId(next), *Sheets, globals);
    // Each sheet part adds exactly one sheet; anything else would never end.
    if (Sheets->Get_Count() != before + 1)
      WorkbookLoadInvalid(u"Sheet \"" + globals.GetSheetName(next) + u"\"",
                          u"its part does not hold exactly one sheet");
    Sheets->Get_Item(before)->EnsureRequiredRecords();
    if (reader && !reader->Get_StopReading()) reader->Flush(next + 1);
  }
  loader.ReadMacros();
  UnreadMembers = loader.UnreadMembers;
}

bool TWorkbook::MoveToNextSheet(TVirtualReader* virtualReader, int32_t& next) {
  next = Sheets->Get_Count();
  if (!virtualReader) return true;
  const std::u16string& name = virtualReader->Get_NextSheet();
  if (virtualReader->Get_StopAll() || name.empty()) {
    AddEmptySheets(Globals->Get_SheetCount());
    return false;
  }
  int32_t index = -1;
  if (!FindSheet(name, index)) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {name});
  if (index < next) XlsMessages::ThrowException(ErrSheetAlreadyRead, {name});
  AddEmptySheets(index);
  next = index;
  virtualReader->ClearStopSheet();
  return true;
}

void TWorkbook::AddEmptySheets(int32_t count) {
  while (Sheets->Get_Count() < count) {
    auto sheet = std::make_unique<TWorkSheet>(Globals.get(), false, false, NewGuid());
    sheet->EnsureRequiredRecords();
    Sheets->Add(std::move(sheet));
  }
}

void TWorkbook::FixRows() {
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) Sheets->Get_Item(i)->DeleteEmptyRowRecords();
}

// ---- saving

namespace {
// The names that nothing uses and that have no formula go.
void FixNames(TWorkbook& workbook) {
  if (workbook.Globals->Names) workbook.Globals->Names->CleanUnusedNames(workbook);
}

// Each BOUNDSHEET names the kind of its sheet: a sheet read from a package is listed as a
// worksheet until its part is read, and readers go by this byte to tell the substream that follows.
void FixSheetTypes(TWorkbook& workbook) {
  TBoundSheetRecordList& records = workbook.Globals->BoundSheets->BoundSheets;
  for (int32_t i = 0; i < workbook.Sheets->Get_Count() && i < records.Count(); ++i) {
    int32_t type = -1;
    TBoundSheetRecord& record = *records[i];
    switch (workbook.Sheets->Get_Item(i)->Get_SheetType()) {
    case TSheetType::Chart: type = 2; break;
    // A macro sheet listed as a worksheet (read from a package) is listed as a macro sheet; a
    // module listed by its own kind keeps it.
    case TSheetType::Macro:
      if (record.Get_OptionFlags2() == 0) type = 1;
      break;
    default: break; // kept as read: other programs read the other kinds by what the file said
    }
    if (type < 0 || record.Get_OptionFlags2() == type) continue;
    if (record.Data.size() < 6) XlsMessages::ThrowException(XlsErr::ErrInternal);
    record.Data[5] = static_cast<uint8_t>(type);
  }
}
} // namespace

void TWorkbook::PrepareToSave() {
  TStructRefAreas::EnsureSheets(*this);
  // The theme's bytes are built by the workbook object, which holds the package writer.
  FixNames(*this);
  if (Globals->Get_HasMacro()) FixCodeNames();
  FixSheets();
  FixSheetTypes(*this);
  FixPivotTables();
  if (!Globals->Styles->Get_Sorted()) Globals->Styles->SortOptional();
  Globals->FixBSEPositions();
  FixSheetVisible();
}

void TWorkbook::FixCodeNames() {
  std::set<std::u16string> taken;
  const std::u16string bookName = Globals->Get_CodeName();
  if (!bookName.empty()) taken.insert(Upper(bookName));
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    const std::u16string name = Sheets->Get_Item(i)->Get_CodeName();
    if (!name.empty()) taken.insert(Upper(name));
  }
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    TSheet& sheet = *Sheets->Get_Item(i);
    if (!sheet.Get_CodeName().empty()) continue;
    const auto [prefix, digits] = SplitTrailingDigits(Globals->GetSheetName(i));
    std::u16string candidate = prefix + digits;
    // Long digit runs count from 0: they are part of the name, not a counter.
    int64_t n = 0;
    if (!digits.empty() && digits.size() <= 9) n = std::stoll(std::string(digits.begin(), digits.end()));
    while (taken.count(Upper(candidate)) > 0) candidate = prefix + Number(++n);
    sheet.Set_CodeName(candidate);
    taken.insert(Upper(candidate));
  }
}

void TWorkbook::FixSheets() {
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    TSheet& sheet = *Sheets->Get_Item(i);
    sheet.DeleteEmptyRowRecords();
    if (FOwner) sheet.FixRadioButtons(*FOwner, i);
    sheet.FixConditionalFormatPriorities();
  }
  // The pivot tables mark the caches they use; FixPivotTables drops the others.
  XlsxPivots::CleanUp(*this);
}

void TWorkbook::FixPivotTables() {
  TXlsxPivotCacheList* caches = Globals->XlsxPivotCaches.get();
  if (!caches) return;
  caches->RemoveUnusedCaches();
  if (caches->Count() == 0) Globals->XlsxPivotCaches.reset();
}

int32_t TWorkbook::FullDrawingCount() const {
  int32_t count = 0;
  for (const IDrawingGroup* group : {Globals->DrawingGroup.get(), Globals->HeaderImageGroup.get()})
    if (group) count += group->PictureCount();
  return count;
}

void TWorkbook::FixSheetVisible() {
  int32_t firstVisible = -1;
  for (int32_t i = Sheets->Get_Count() - 1; i >= 0; --i) {
    const TXlsSheetVisible visible = Globals->GetSheetVisible(i);
    if (visible == TXlsSheetVisible::Visible) firstVisible = i;
    else if (Sheets->Get_Item(i)->Get_Selected()) XlsMessages::ThrowException(ErrSelectVisibleSheet);
  }
  if (firstVisible < 0) XlsMessages::ThrowException(ErrNoVisibleSheets);
  const int32_t first = Globals->GetFirstSheetVisible();
  if (first < 0 || first >= Sheets->Get_Count() || Globals->GetSheetVisible(first) != TXlsSheetVisible::Visible)
    Globals->SetFirstSheetVisible(firstVisible);
}

void TWorkbook::FixBoundSheetsOffset(TEncryptionData* encryption, bool sstFlag, int64_t filePassSize) {
  Globals->SST->FixRefs();
  if (Globals->Get_SheetCount() != Sheets->Get_Count()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  int64_t position = Globals->TotalSize(encryption, sstFlag) + filePassSize;
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    Globals->SheetSetOffset(i, position);
    position += Sheets->Get_Item(i)->TotalSize(encryption, sstFlag);
  }
}

bool TWorkbook::FormulasNeedCalculation() const {
  const auto mode = static_cast<TFullRecalcOnLoadMode>(Globals->FullRecalcOnLoadMode);
  if (mode == TFullRecalcOnLoadMode::Always || mode == TFullRecalcOnLoadMode::Never)
    return mode == TFullRecalcOnLoadMode::Always;
  const bool edited = FOwner && FOwner->Get_NeedsRecalc();
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    const TSheet& sheet = *Sheets->Get_Item(i);
    if (!sheet.Cells) continue;
    for (const TFormulaRecord* f = sheet.Cells->FormulaCache().First(); f; f = f->Next)
      if (edited || f->Get_Result().IsEmpty()) return true;
  }
  return false;
}

void TWorkbook::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  // Checked before the sheets are prepared, which reads each sheet's directory entry.
  if (Globals->Get_SheetCount() != Sheets->Get_Count()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // What a BIFF8 stream has no place for, or the XLS writer does not convert, is left out with a
  // report; the image for hashing reports nothing.
  if (!saveData.SstFlag) TMemberGuard::ReportLeftOut(*this, TMemberGuard::NotInXls(*this), u"XLS");
  Globals->RecalcOnLoad = FormulasNeedCalculation();
  PrepareToSave();
  if (!dataStream.CanOverwrite()) {
    FixBoundSheetsOffset(dataStream.Encryption(), saveData.SstFlag,
                         static_cast<int64_t>(dataStream.FilePassRecord().size()));
    Globals->SaveToStream(dataStream, saveData);
    Sheets->SaveToStream(dataStream, saveData);
    return;
  }
  // Each sheet's offset is known once the sheets before it are written: the BOUNDSHEET records
  // get their offsets then, with no pass that measures the whole workbook first.
  Globals->SST->FixRefs();
  saveData.CollectSheetOffsets = true;
  saveData.SheetOffsetPositions.clear();
  Globals->SaveToStream(dataStream, saveData);
  saveData.CollectSheetOffsets = false;
  std::vector<int64_t> starts;
  Sheets->SaveToStream(dataStream, saveData, starts);
  if (saveData.SheetOffsetPositions.size() != starts.size()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  for (size_t i = 0; i < starts.size(); ++i) {
    Globals->SheetSetOffset(static_cast<int32_t>(i), starts[i]);
    const auto offset = static_cast<uint32_t>(starts[i]);
    const uint8_t bytes[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
    dataStream.OverwriteRaw(saveData.SheetOffsetPositions[i], bytes);
  }
}

void TWorkbook::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                                  const TXlsCellRange* cellRange) {
  CheckSheetIndex(sheetIndex);
  if (Globals->Get_SheetCount() != Sheets->Get_Count()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  TStructRefAreas::EnsureSheets(*this);
  FixNames(*this);
  if (Globals->Get_HasMacro()) FixCodeNames();
  FixSheets();
  Globals->RecalcOnLoad = FormulasNeedCalculation();
  Globals->SST->FixRefs();
  if (Globals->Get_SheetCount() != Sheets->Get_Count()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const int64_t position =
      Globals->TotalRangeSize(sheetIndex, cellRange, dataStream.Encryption(), saveData.SstFlag) +
      static_cast<int64_t>(dataStream.FilePassRecord().size());
  Globals->SheetSetOffset(sheetIndex, position);
  Globals->SaveRangeToStream(dataStream, saveData, sheetIndex, cellRange);
  TSheet* sheet = Sheets->Get_Item(sheetIndex);
  saveData.CurrentSheet = sheet;
  sheet->SaveRangeToStream(dataStream, saveData, sheetIndex, cellRange);
}

void TWorkbook::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) {
  FixSheets();
  FixSheetVisible();
  Globals->SaveToPxl(pxlStream, saveData);
  Sheets->SaveToPxl(pxlStream, saveData);
}

// ---- sheets

void TWorkbook::CheckSheetIndex(int32_t index) const {
  if (index < 0 || index >= Sheets->Get_Count())
    XlsMessages::ThrowException(ErrInvalidSheetNo, {index, 0, Sheets->Get_Count() - 1});
}

namespace {
// Members kept as read whose formulas may name defined names by position: such names must keep
// their positions.
bool KeptMembersMayUseNames(const TSheetList& sheets) {
  for (int32_t i = 0; i < sheets.Get_Count(); ++i) {
    const TSheet& sheet = *sheets.Get_Item(i);
    if (dynamic_cast<const TVevUnsupportedSheet*>(&sheet)) return true;
    if (TMemberGuard::CountItems(sheet.UnknownRecords.get()) > 0) return true;
  }
  return false;
}

bool SheetRemoved(int32_t sheet, int32_t firstSheet, int32_t count) {
  return count > 0 && sheet >= firstSheet && sheet < firstSheet + count;
}
} // namespace

void TWorkbook::FindUnreferencedRanges(int32_t firstSheet, int32_t count, TDeletedRanges& deletedRanges) {
  deletedRanges.Update = false;
  if (KeptMembersMayUseNames(*Sheets)) {
    for (int32_t i = 0; i < deletedRanges.Count; ++i) deletedRanges.Reference(i);
    return;
  }
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    TSheet& sheet = *Sheets->Get_Item(i);
    if (SheetRemoved(i, firstSheet, count)) continue;
    sheet.UpdateDeletedRanges(deletedRanges);
  }
  TNameRecordList& names = *Globals->Names;
  if (Globals->XlsxPivotCaches) Globals->XlsxPivotCaches->UpdateDeletedRanges(deletedRanges, names);
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    TNameRecord& name = *names.Get_Item(i);
    if (!SheetRemoved(name.Get_ScopeSheet(), firstSheet, count)) name.UpdateDeletedRanges(deletedRanges);
  }
}

void TWorkbook::UpdateDeletedRanges(int32_t firstSheet, int32_t count, TDeletedRanges& deletedRanges) {
  deletedRanges.Update = true;
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) {
    TSheet& sheet = *Sheets->Get_Item(i);
    if (SheetRemoved(i, firstSheet, count)) continue;
    sheet.UpdateDeletedRanges(deletedRanges);
  }
  Globals->Names->UpdateDeletedRanges(firstSheet, count, deletedRanges);
}

namespace {
// The XLS tables of the sheet refuse an edit they cannot follow before anything changes.
void CheckXlsTablesFollow(const TWorkbook& workbook, int32_t sheetIndex, const TXlsCellRange& block, int64_t rowCount,
                          int64_t colCount, TTableEdit edit) {
  const TSheet& sheet = *workbook.Sheets->Get_Item(sheetIndex);
  if (!sheet.Features11 || (edit != TTableEdit::Move && rowCount == 0 && colCount == 0)) return;
  const std::u16string reason = XlsTablesCannotFollow(
      sheet.Features11.get(), [&](TXlsCellRange& a) { return ShiftRange(a, block, rowCount, colCount); }, block, edit);
  if (!reason.empty()) TMemberGuard::Refuse(workbook, {TMemberUse{u"tables", sheetIndex, 1}}, reason);
}

// The source ranges on the sheet of the workbook's pivot caches and of every sheet's data
// consolidation: why one cannot follow, naming it, or each follows.
void SourceRangesFollowEdit(TWorkbook& workbook, int32_t sheetIndex, const TAreaFollow& follow, bool check) {
  const std::u16string name = workbook.Globals->GetSheetName(sheetIndex);
  const auto visit = [&](TMiscRecordList* records, std::u16string_view member, int32_t sheet, bool own) {
    if (!records) return;
    if (!check) return SourceRangesFollow(records, name, own, follow);
    const std::u16string reason = SourceRangesCannotFollow(records, name, own, follow);
    if (!reason.empty()) TMemberGuard::Refuse(workbook, {TMemberUse{std::u16string(member), sheet, 1}}, reason);
  };
  visit(workbook.Globals->PivotCacheRecords.get(), u"pivot caches", -1, false);
  for (int32_t i = 0; i < workbook.Sheets->Get_Count(); ++i)
    if (TSheet& sheet = *workbook.Sheets->Get_Item(i); sheet.Connections)
      visit(&sheet.Connections->DConRecords, u"data consolidation", i, i == sheetIndex);
}

// The pivot tables and the source ranges refuse an edit they cannot follow before anything changes.
void CheckKeptRecordsFollow(TWorkbook& workbook, int32_t sheetIndex, const TAreaFollow& follow,
                            const TXlsCellRange* moveDest) {
  const TSheet& sheet = *workbook.Sheets->Get_Item(sheetIndex);
  if (sheet.PivotViews) {
    const std::u16string reason = XlsPivotTablesCannotFollow(&sheet.PivotViews->PivotRecords, follow, moveDest);
    if (!reason.empty()) TMemberGuard::Refuse(workbook, {TMemberUse{u"pivot tables", sheetIndex, 1}}, reason);
  }
  SourceRangesFollowEdit(workbook, sheetIndex, follow, true);
}

// What a move does to an area: moved with the block when it lies inside it.
TAreaFollow MovedWith(const TXlsCellRange& range, int32_t newRow, int32_t newCol) {
  return [=](TXlsCellRange& a) {
    if (a.Top >= range.Top && a.Bottom <= range.Bottom && a.Left >= range.Left && a.Right <= range.Right)
      a = a.Offset(a.Top + newRow - range.Top, a.Left + newCol - range.Left);
    return true;
  };
}
} // namespace

void TWorkbook::CheckMembersFollow(int32_t sheetIndex) const {
  TMemberGuard::RefuseAny(*this, TMemberGuard::NotFollowingRanges(*this, sheetIndex),
                          u"they do not follow inserted, deleted or moved cells yet");
}

bool TWorkbook::IsWorkSheet(int32_t index) const {
  return dynamic_cast<const TWorkSheet*>(Sheets->Get_Item(index)) != nullptr;
}

TWorkSheet& TWorkbook::WorkSheets(int32_t index) const { return dynamic_cast<TWorkSheet&>(*Sheets->Get_Item(index)); }

TSheetType TWorkbook::SheetType(int32_t index) const { return Sheets->Get_Item(index)->Get_SheetType(); }

bool TWorkbook::FindSheet(std::u16string_view name, int32_t& index) const {
  index = Globals->BoundSheets->SheetNames.Get_Item(std::u16string(name));
  return index >= 0;
}

void TWorkbook::Set_ActiveSheet(int32_t value) {
  for (int32_t i = 0; i < Sheets->Get_Count(); ++i) Sheets->Get_Item(i)->Set_Selected(false);
  Globals->SetFirstSheetVisible(0);
  Globals->Set_ActiveSheet(value);
  Sheets->Get_Item(value)->Set_Selected(true);
}

bool TWorkbook::Get_R1C1() const { return !Globals->CalcOptions->RefMode; }

void TWorkbook::Set_R1C1(bool value) { Globals->CalcOptions->RefMode = !value; }

std::unique_ptr<TSheet> TWorkbook::NewWorkSheet() {
  if (SheetTemplates) {
    const TExcelFileFormat format = Globals->BOF ? Globals->BOF->BiffFileFormat() : TExcelFileFormat::v2003;
    return TWorkSheet::CreateFromData(Globals.get(), *SheetTemplates, format);
  }
  auto sheet = std::make_unique<TWorkSheet>(Globals.get(), false, false, NewGuid());
  sheet->EnsureRequiredRecords();
  return sheet;
}

void TWorkbook::InsertSheets(int32_t copyFrom, int32_t beforeSheet, int32_t sheetCount, TWorkbook* sourceWorkbook) {
  TWorkbook& source = sourceWorkbook ? *sourceWorkbook : *this;
  if (copyFrom >= source.Get_SheetCount())
    XlsMessages::ThrowException(ErrInvalidSheetNo, {copyFrom, -1, source.Get_SheetCount() - 1});
  if (copyFrom < -1) XlsMessages::ThrowException(ErrInvalidSheetNo, {copyFrom, -1, source.Get_SheetCount() - 1});
  if (beforeSheet < 0 || beforeSheet > Get_SheetCount())
    XlsMessages::ThrowException(ErrInvalidSheetNo, {beforeSheet, 0, Get_SheetCount()});
  if (sheetCount <= 0) return;
  const int32_t optionFlags = copyFrom < 0 ? 0 : source.Globals->SheetOptionFlags(copyFrom);
  // The directory and the sheet references move first, so that the copies' formulas find every
  // sheet where it will be; a failure while copying puts them back.
  Globals->References->InsertSheets(beforeSheet, sheetCount);
  Globals->InsertSheets(beforeSheet, optionFlags, u"Sheet", sheetCount);
  // Within this workbook, a source sheet at or after the new ones has moved.
  const int32_t sourceSheet = copyFrom >= beforeSheet && &source == this ? copyFrom + sheetCount : copyFrom;
  std::vector<std::unique_ptr<TSheet>> added;
  const TNameRecordList::TScopes names = Globals->Names->SaveScopes();
  const TReferences::TCounts references = Globals->References->Counts();
  try {
    // Scopes of names follow the new positions; a copied sheet's names are copied with it first,
    // so that the copied formulas find them.
    TSheetInfo namesInfo(beforeSheet, sourceSheet, beforeSheet, source.Globals.get(), Globals.get(),
                         copyFrom < 0 ? nullptr : source.Sheets->Get_Item(copyFrom), nullptr, false);
    Globals->Names->InsertSheets(sourceSheet, beforeSheet, sheetCount, namesInfo, false);
    for (int32_t k = 0; k < sheetCount; ++k) {
      if (copyFrom < 0) {
        added.push_back(NewWorkSheet());
        continue;
      }
      TSheetInfo info(beforeSheet + k, sourceSheet, beforeSheet + k, source.Globals.get(), Globals.get(),
                      source.Sheets->Get_Item(copyFrom), nullptr, false);
      std::unique_ptr<TSheet> copy = TSheet::Clone(source.Sheets->Get_Item(copyFrom), &info);
      // The copy's references to its own sheet and its local names point at the copy.
      if (&source == this) copy->ArrangeCopySheet(info);
      copy->SheetGuid = NewGuid();
      copy->Set_CodeName(u"");
      added.push_back(std::move(copy));
    }
  } catch (...) {
    // The copies go first, releasing their tables; then names, directory and references.
    added.clear();
    Globals->Names->RestoreScopes(names);
    Globals->References->RestoreCounts(references);
    for (int32_t k = 0; k < sheetCount; ++k) Globals->BoundSheets->DeleteSheet(beforeSheet);
    Globals->References->InsertSheets(beforeSheet, -sheetCount);
    throw;
  }
  for (int32_t k = 0; k < sheetCount; ++k) Sheets->Insert(beforeSheet + k, std::move(added[static_cast<size_t>(k)]));
  // The filter names were not copied: each copy gets its own over the source's range.
  if (copyFrom >= 0) {
    const int32_t from = &source == this ? sourceSheet : copyFrom;
    const TXlsCellRange filter = source.Sheets->Get_Item(from)->GetAutoFilterRange(from);
    for (int32_t k = 0; k < sheetCount; ++k) Sheets->Get_Item(beforeSheet + k)->AddNewAutoFilter(beforeSheet + k, filter);
  }
}

void TWorkbook::CopySheetMisc(TWorkbook& source, int32_t sourceIndex, int32_t destIndex) {
  source.CheckSheetIndex(sourceIndex);
  CheckSheetIndex(destIndex);
  TSheetInfo info(destIndex, sourceIndex, destIndex, source.Globals.get(), Globals.get(),
                  source.Sheets->Get_Item(sourceIndex), nullptr, false);
  std::unique_ptr<TSheet> copy = source.Sheets->Get_Item(sourceIndex)->CopyMiscData(&info);
  copy->Set_CodeName(u"");
  copy->Set_Selected(false);
  copy->ArrangeCopySheet(info);
  Sheets->Set_Item(destIndex, std::move(copy));
}

void TWorkbook::CopySheetNames(TWorkbook& source, int32_t sourceIndex, int32_t destIndex) {
  source.CheckSheetIndex(sourceIndex);
  CheckSheetIndex(destIndex);
  TSheetInfo info(destIndex, sourceIndex, destIndex, source.Globals.get(), Globals.get(),
                  source.Sheets->Get_Item(sourceIndex), Sheets->Get_Item(destIndex), false);
  Globals->Names->CopySheetNames(sourceIndex, destIndex, 1, info, false);
  Sheets->Get_Item(destIndex)->AddNewAutoFilter(destIndex,
                                                source.Sheets->Get_Item(sourceIndex)->GetAutoFilterRange(sourceIndex));
}

void TWorkbook::DeleteSheets(int32_t sheetIndex, int32_t sheetCount) {
  // The whole request is checked first: the globals and the sheets change together or not at all.
  if (sheetCount <= 0) return;
  if (sheetIndex < 0 || sheetIndex >= Get_SheetCount() || sheetCount > Get_SheetCount() - sheetIndex)
    XlsMessages::ThrowException(ErrInvalidSheetNo, {sheetIndex, 0, Get_SheetCount() - 1});
  if (Globals->Get_SheetCount() != Get_SheetCount()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  if (Globals->Get_HasMacro()) Globals->DeleteSheets(sheetIndex, sheetCount); // refuses, changing nothing
  Globals->Names->DeleteSheets(sheetIndex, sheetCount, *this);
  Globals->References->InsertSheets(sheetIndex, -sheetCount);
  Globals->DeleteSheets(sheetIndex, sheetCount);
  // The sheets' objects go first, so that the pictures they share lose their references.
  for (int32_t i = sheetIndex; i < sheetIndex + sheetCount; ++i)
    for (ISheetDrawing* drawing : {Sheets->Get_Item(i)->Drawing.get(), Sheets->Get_Item(i)->HeaderImage.get()})
      if (drawing) drawing->ReleaseObjects();
  Sheets->DeleteSheets(sheetIndex, sheetCount);
}

// ---- range operations

void TWorkbook::InsertAndCopyRange(int32_t sheetIndex, const TXlsCellRange& sourceRange, int32_t destRow,
                                   int32_t destCol, int32_t rowCount, int32_t colCount, TVevInsertMode insertMode,
                                   int32_t copyMode) {
  const int64_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  // Copying into the middle of the copied lines would copy what is being moved; making room
  // there (copy mode 2) or inserting whole lines is fine.
  const auto fits = [copyMode](int32_t first, int32_t last, int32_t dest, int32_t count, int64_t max, bool whole) {
    if (last < first || first < 0 || dest < 0 || dest > max) return false;
    if (static_cast<int64_t>(last - first + 1) * count + dest - 1 > max) return false;
    if (!whole && !IsCopyMode(copyMode, TRangeCopyMode::Nothing) && count >= 1 && first < dest && dest <= last)
      return false;
    return true;
  };
  if (!fits(sourceRange.Top, sourceRange.Bottom, destRow, rowCount, maxRow, insertMode == TVevInsertMode::InsertWholeRows))
    XlsMessages::ThrowException(ErrInvalidRows, {TVevConsts::Get_MaxRowCount()});
  if (!fits(sourceRange.Left, sourceRange.Right, destCol, colCount, maxCol,
            insertMode == TVevInsertMode::InsertWholeColumns))
    XlsMessages::ThrowException(ErrInvalidCols, {TVevConsts::Get_MaxColCount()});
  CheckSheetIndex(sheetIndex);
  if (rowCount != 0 && colCount != 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
  CheckMembersFollow(sheetIndex);
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  CheckXlsTablesFollow(*this, sheetIndex, opened, static_cast<int64_t>(opened.RowCount()) * rowCount,
                       static_cast<int64_t>(opened.ColCount()) * colCount,
                       rowCount != 0 ? TTableEdit::Rows : TTableEdit::Columns);
  const int64_t shiftRows = static_cast<int64_t>(opened.RowCount()) * rowCount,
                shiftCols = static_cast<int64_t>(opened.ColCount()) * colCount;
  const TAreaFollow follow = [&](TXlsCellRange& a) { return ShiftRange(a, opened, shiftRows, shiftCols); };
  CheckKeptRecordsFollow(*this, sheetIndex, follow, nullptr);
  TSheetInfo info(sheetIndex, sheetIndex, sheetIndex, Globals.get(), Globals.get(), Sheets->Get_Item(sheetIndex),
                  Sheets->Get_Item(sheetIndex), false);
  XlsxPivots::TRangeEdit pivots(*this, sheetIndex, opened, rowCount, colCount);
  Sheets->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, info);
  Globals->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, info);
  SourceRangesFollowEdit(*this, sheetIndex, follow, false);
  pivots.Commit();
  if (rowCount != 0 || colCount != 0)
    Globals->Names->ArrangeInsertRange(sourceRange.OffsetForIns(destRow, destCol, insertMode), rowCount, colCount,
                                       info);
}

void TWorkbook::DeleteRange(int32_t sheetIndex, const TXlsCellRange& range, TVevInsertMode mode, bool clearFormats) {
  CheckSheetIndex(sheetIndex);
  TSheet& sheet = *Sheets->Get_Item(sheetIndex);
  if (sheet.Drawing && !sheet.Drawing->NotFollowingRanges().empty())
    ThrowUnsupportedMember(sheet.Drawing->NotFollowingRanges());
  if (mode == TVevInsertMode::RepeatDown || mode == TVevInsertMode::RepeatRight) {
    if (clearFormats)
      sheet.ClearRange(range);
    else
      sheet.ClearDataButNoFormats(range);
    return;
  }
  if (range.Bottom < range.Top || range.Right < range.Left || range.Top < 0 || range.Left < 0)
    XlsMessages::ThrowException(mode == TVevInsertMode::InsertWholeColumns || mode == TVevInsertMode::InsertShiftRight
                                    ? ErrInvalidCols
                                    : ErrInvalidRows,
                                {mode == TVevInsertMode::InsertWholeColumns || mode == TVevInsertMode::InsertShiftRight
                                     ? TVevConsts::Get_MaxColCount()
                                     : TVevConsts::Get_MaxRowCount()});
  CheckMembersFollow(sheetIndex);
  const bool up = mode == TVevInsertMode::InsertWholeRows || mode == TVevInsertMode::InsertShiftDown;
  CheckXlsTablesFollow(*this, sheetIndex, range, up ? -static_cast<int64_t>(range.RowCount()) : 0,
                       up ? 0 : -static_cast<int64_t>(range.ColCount()), up ? TTableEdit::Rows : TTableEdit::Columns);
  const TAreaFollow follow = [&](TXlsCellRange& a) {
    return ShiftRange(a, range, up ? -static_cast<int64_t>(range.RowCount()) : 0,
                      up ? 0 : -static_cast<int64_t>(range.ColCount()));
  };
  CheckKeptRecordsFollow(*this, sheetIndex, follow, nullptr);
  TSheetInfo info(sheetIndex, sheetIndex, sheetIndex, Globals.get(), Globals.get(), &sheet, &sheet, false);
  XlsxPivots::TRangeEdit pivots(*this, sheetIndex, range, up ? -1 : 0, up ? 0 : -1);
  Sheets->DeleteRange(range, up ? 1 : 0, up ? 0 : 1, info);
  Globals->DeleteRange(range, up ? 1 : 0, up ? 0 : 1, info);
  SourceRangesFollowEdit(*this, sheetIndex, follow, false);
  pivots.Commit();
}

void TWorkbook::MoveRange(int32_t sheetIndex, const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                          bool updateOthers) {
  if (range.Bottom < range.Top || range.Right < range.Left || range.Top < 0 || range.Left < 0 || newRow < 0 ||
      newCol < 0 || static_cast<int64_t>(newRow) + range.RowCount() - 1 > TVevConsts::Get_Max_Rows() ||
      static_cast<int64_t>(newCol) + range.ColCount() - 1 > TVevConsts::Get_Max_Columns())
    XlsMessages::ThrowException(ErrInvalidMoveRange);
  CheckSheetIndex(sheetIndex);
  CheckMembersFollow(sheetIndex);
  CheckXlsTablesFollow(*this, sheetIndex, range, 0, 0, TTableEdit::Move);
  const TXlsCellRange dest = range.Offset(newRow, newCol);
  const TAreaFollow follow = MovedWith(range, newRow, newCol);
  CheckKeptRecordsFollow(*this, sheetIndex, follow, &dest);
  TSheetInfo info(sheetIndex, sheetIndex, sheetIndex, Globals.get(), Globals.get(), Sheets->Get_Item(sheetIndex),
                  Sheets->Get_Item(sheetIndex), false);
  XlsxPivots::TRangeEdit pivots(*this, sheetIndex, range, newRow, newCol, true);
  Sheets->MoveRange(range, newRow, newCol, info, updateOthers);
  Globals->MoveRange(range, newRow, newCol, info);
  SourceRangesFollowEdit(*this, sheetIndex, follow, false);
  pivots.Commit();
}

void TWorkbook::CheckFormulaReferences(bool recover, const std::u16string& fileName) {
  const TReferences* references = Globals->References.get();
  if (!references) return;
  for (int32_t s = 0; s < Get_SheetCount(); ++s) {
    TSheet& sheet = *Sheets->Get_Item(s);
    const auto onSheet = [&] { return u" on sheet \"" + Globals->GetSheetName(s) + u"\""; };
    // Refuses the file, or traces that the item is left out (the caller then drops it).
    const auto leaveOut = [&](const std::u16string& place, const std::u16string& fault, std::u16string_view item) {
      if (!recover) WorkbookLoadInvalid(place, u"its formula " + fault);
      if (TSarvexTrace::Get_HasListeners())
        TSarvexTrace::Write(std::make_unique<TRecoveryInvalidFormulaTokens>(
            place + u": its formula " + fault + u"; the " + std::u16string(item) + u" is left out.", fileName));
    };
    sheet.DropConditionalRules([&](int32_t row, int32_t col, const TParsedTokenList& tokens) {
      const std::u16string fault = references->FormulaReferenceFault(tokens);
      if (fault.empty()) return false;
      leaveOut(u"The conditional format of cell " + TCellAddress(row + 1, col + 1).Get_CellRef() + onSheet(), fault,
               u"rule");
      return true;
    });
    // A control's cell link or input range, a macro or a picture's source.
    if (sheet.Drawing)
      sheet.Drawing->DropObjectFormulas([&](const std::u16string& name, const TParsedTokenList& tokens) {
        const std::u16string fault = references->FormulaReferenceFault(tokens);
        if (fault.empty()) return false;
        leaveOut((name.empty() ? u"An object" : u"The object \"" + name + u"\"") + onSheet(), fault, u"formula");
        return true;
      });
    if (TDataValidationList* validations = sheet.DataValidations.get())
      for (int32_t i = validations->Get_Count() - 1; i >= 0; --i) {
        const TDataValidation& validation = *validations->Get_Item(i);
        std::u16string fault;
        for (const TParsedTokenList* formula : {validation.Formula1.get(), validation.Formula2.get()})
          if (fault.empty() && formula) fault = references->FormulaReferenceFault(*formula);
        if (fault.empty()) continue;
        const std::vector<TXlsCellRange> ranges = validation.Ranges();
        leaveOut(u"The data validation" +
                     (ranges.empty() ? std::u16string()
                                     : u" of cell " + TCellAddress(ranges[0].Top + 1, ranges[0].Left + 1).Get_CellRef()) +
                     onSheet(),
                 fault, u"validation");
        validations->RemoveAt(i);
      }
    TCellList* cells = sheet.Cells.get();
    if (!cells) continue;
    struct TFaulty {
      TFormulaRecord* Formula;
      std::u16string Fault;
    };
    std::vector<TFaulty> faulty;
    // The first cells of the array formulas found faulty, by (row << 32) + col.
    std::unordered_set<uint64_t> arrays;
    const auto cellPlace = [&](const TFormulaRecord& f) {
      return u"Cell " + TCellAddress(f.Row + 1, f.Col + 1).Get_CellRef() + onSheet();
    };
    for (TFormulaRecord* f = cells->FormulaCache().First(); f; f = f->Next) {
      std::u16string fault = f->Tokens ? references->FormulaReferenceFault(*f->Tokens) : std::u16string();
      if (fault.empty() && f->Array && f->Array->Formula)
        fault = references->FormulaReferenceFault(*f->Array->Formula);
      if (fault.empty()) continue;
      if (!recover) WorkbookLoadInvalid(cellPlace(*f), u"its formula " + fault);
      if (f->Array) arrays.insert((static_cast<uint64_t>(static_cast<uint32_t>(f->Row)) << 32) + static_cast<uint32_t>(f->Col));
      faulty.push_back({f, std::move(fault)});
    }
    if (faulty.empty()) continue;
    if (TSarvexTrace::Get_HasListeners())
      for (const TFaulty& item : faulty)
        TSarvexTrace::Write(std::make_unique<TRecoveryInvalidFormulaTokens>(
            cellPlace(*item.Formula) + u": its formula " + item.Fault +
                (item.Formula->Array ? u"; the cells of its array keep their cached values instead."
                                     : u"; the cell keeps its cached value instead."),
            fileName));
    // The other cells of a faulty array formula point at its first cell: they keep their values too.
    if (!arrays.empty())
      for (TFormulaRecord* f = cells->FormulaCache().First(); f; f = f->Next) {
        uint64_t key = 0;
        if (!f->Array && f->IsExp(key) && arrays.contains(key)) faulty.push_back({f, {}});
      }
    // Replacing a cell frees its formula record: the values are taken first.
    std::vector<std::tuple<int32_t, int32_t, TCellValue>> values;
    values.reserve(faulty.size());
    for (const TFaulty& item : faulty)
      values.emplace_back(item.Formula->Row, item.Formula->Col, TCellValue::FromFormulaValue(item.Formula->Result));
    for (const auto& [row, col, value] : values) cells->SetValue(row, col, value, -1);
  }
}

void TWorkbook::Recalc(TExcelFile& workbook, TUnsupportedFormulaList* unsupported) {
  if (!unsupported) return;
  // The kind an entry gets when a formula needs the calculation engine.
  constexpr int32_t NeedsCalculationEngine = 0;
  workbook.SetUnsupportedFormulaList(unsupported);
  try {
    for (int32_t i = 0; i < Get_SheetCount(); ++i) {
      const TSheet& sheet = *Sheets->Get_Item(i);
      if (!sheet.Cells) continue;
      for (TFormulaRecord* f = sheet.Cells->FormulaCache().First(); f; f = f->Next) {
        const TParsedTokenList* tokens = f->GetData();
        const TCellAddress address(workbook.GetSheetName(i + 1), f->Row + 1, f->Col + 1, false, false);
        workbook.SetUnsupportedFormulaCellAddress(address);
        try {
          if (tokens) TFormulaRecord::EvaluateFormula(&workbook, *tokens, i + 1, f->Row, f->Col, false);
        } catch (const ESarvexException&) {
          unsupported->Add(std::make_unique<TUnsupportedFormula>(NeedsCalculationEngine, address,
                                                                 u"formula calculation",
                                                                 workbook.Get_ActiveFileName()));
        }
      }
    }
  } catch (...) {
    workbook.SetUnsupportedFormulaList(nullptr);
    throw;
  }
  workbook.SetUnsupportedFormulaList(nullptr);
}

} // namespace sarvex
