// Placement of the records of a sheet substream (worksheets, dialog sheets and macro sheets).
#include <algorithm>
#include <cstring>

#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/ReadLimits.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/records/ColInfoRecord.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/condfmt/CF12Record.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/workbook/MultipleValueRecord.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/records/StringRecord.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/RecordActions.h"
#include "sarvex/xls/RecordDispatcher.h"

namespace sarvex {

namespace {

using Body = std::vector<uint8_t>;

bool BoolOf(const Body& body) { return body.size() >= 2 && (body[0] | (body[1] << 8)) == 1; }
int32_t WordOf(const Body& body) { return TWordRecord::Value(body); }
double DoubleOf(const Body& body) {
  if (body.size() < 8) return 0;
  double value = 0;
  std::memcpy(&value, body.data(), 8);
  return value;
}

[[noreturn]] void RecordDispatcherSheetInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// The GUID a view identifier of a record stores (little-endian fields).
TGuid GuidOfViewId(const TViewId& id) {
  TGuid guid;
  for (int i = 0; i < 4; ++i) guid.D1 |= static_cast<uint32_t>(id[i]) << (8 * i);
  guid.D2 = static_cast<uint16_t>(id[4] | (id[5] << 8));
  guid.D3 = static_cast<uint16_t>(id[6] | (id[7] << 8));
  for (int i = 0; i < 8; ++i) guid.D4[i] = id[8 + i];
  return guid;
}

// A body with the bytes of its CONTINUE records appended.
Body WithContinuations(Body body, const TContinueRecord* piece) {
  for (; piece; piece = static_cast<const TContinueRecord*>(piece->Continue.get()))
    body.insert(body.end(), piece->Data.begin(), piece->Data.end());
  return body;
}

// An HLINK goes to the sheet's hyperlinks; one whose rectangle is reversed has no cells to sit
// on and is left out with a trace entry (a tooltip after it goes too).
void LoadHyperlink(TSheet& sheet, TLoaderInfo& info, int32_t id, const Body& body) {
  auto link = THLinkRecord::CreateFromBiff8(id, body);
  info.HasLastHyperlink = true;
  info.LastHyperlink = nullptr;
  if (link->FirstRow > link->LastRow || link->FirstCol > link->LastCol) {
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryInvalidRange,
        u"A hyperlink whose first row or column lies after its last one was left out."));
    return;
  }
  info.LastHyperlink = link.get();
  sheet.Hyperlinks->Add(std::move(link));
}

std::u16string Number(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Pivot-table view records of a sheet.
bool IsPivotViewId(int32_t id) {
  switch (id) {
  case 0x00B0: case 0x00B1: case 0x00B2: case 0x00B4: case 0x00B5: case 0x00B6: case 0x00C5: case 0x00F0:
  case 0x00F1: case 0x00F2: case 0x00F4: case 0x00F5: case 0x00F7: case 0x00FB: case 0x0100: case 0x080C:
  case 0x080D: case 0x080E: case 0x080F: case 0x0810: case 0x00D0: case 0x00D1: case 0x00D2: case 0x00D5:
  case 0x00E3: case 0x0858: case 0x0859: case 0x1048:
    return true;
  default:
    return false;
  }
}

// Query-table records, which follow a QSI record.
bool IsQueryTableId(int32_t id) {
  switch (id) {
  case 0x0802: case 0x0803: case 0x0804: case 0x0805: case 0x0806: case 0x0807: case 0x080A: case 0x00CD:
  case 0x00DC: case 0x0864: case 0x0881:
    return true;
  default:
    return false;
  }
}

// Conditional-format records, which the sheet's conditional-format loader reads.
bool IsConditionalFormatId(int32_t id) {
  return id == 0x01B0 || id == 0x01B1 || id == 0x0879 || id == 0x087A || id == 0x087B;
}

// The shared string a text cell names; a file whose string table lacks the index (a copy by one
// writer) gets a blank cell there, keeping its format, with a trace entry.
TBaseRowColRecord* StringCell(TSST& sst, int64_t index, int32_t row, int32_t col) {
  if (sst.IsFileIndex(index)) return sst.AttachToSST(static_cast<int32_t>(index));
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryInvalidRecordProperty,
        u"The text cell at row " + Number(row + 1) + u", column " + Number(col + 1) + u" names string " +
            Number(index) +
            u", which the string table lacks: it was read as a blank cell."));
  return TBlankRecord::Shared();
}

} // namespace

IChartSheet* RecordDispatcher::CurrentChart() {
  if (FChartOf != FCurrentSheet) {
    FChartOf = FCurrentSheet;
    FCurrentChart = dynamic_cast<IChartSheet*>(FCurrentSheet);
  }
  return FCurrentChart;
}

// A NOTE goes to the sheet's notes; one past the last column of the format has no cell and is
// left out with a trace entry naming it, and its comment shape goes too once the drawing is read
// (a shape without its NOTE would be written alone). A second note on a cell replaces the first,
// as other readers do, with a trace entry.
void RecordDispatcher::LoadIntoSheet(TSheet& sheet, std::unique_ptr<TNoteRecord> note, int32_t row, int32_t col) {
  if (col > 0xFF) {
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryInvalidRange,
        u"The note at row " + Number(row + 1) + u", column " + Number(col + 1) + u" (object id " +
            Number(note->ObjId) + u") lies past the last column of the sheet: it was left out with its comment."));
    sheet.Notes->LeftOutObjIds.push_back(note->ObjId);
    return;
  }
  if (sheet.Notes->Find(row, col))
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryInvalidRange, u"A second note on one cell replaced the first."));
  sheet.Notes->AddRecord(std::move(note), row, col);
}

bool RecordDispatcher::TakesCellsInPlace(const IBiff8XFMap* xfMap) {
  const TSheet* sheet = FCurrentSheet;
  if (!sheet || !sheet->Cells || !sheet->SheetGlobals || FLoader.VirtualReader || CurrentChart() ||
      !FGlobals || xfMap != FGlobals->XFMap.get())
    return false;
  // The formats are looked up afresh in every run.
  FXFSlots.fill({});
  FXFSlotsMap = xfMap;
  // The loader's string table: the workbook's own, or a separate one in virtual mode.
  FPlacedSST = FLoader.SST ? FLoader.SST : FGlobals->SST.get();
  return true;
}

void RecordDispatcher::ReserveCellRoom(int64_t bytesLeft) {
  const TSheet* sheet = FCurrentSheet;
  const auto* span = sheet ? dynamic_cast<const TDimensionsRecord*>(sheet->Dimensions.get()) : nullptr;
  if (!span || !sheet->Cells) return;
  const int64_t rows = span->LastRow() - span->FirstRow(), cols = int64_t{span->LastCol()} - span->FirstCol();
  if (rows <= 0 || cols <= 0) return;
  // A cell takes at least two bytes of the stream (a blank of a MULBLANK record), and the grid
  // has room for no more than its rows times its columns.
  const int64_t grid = int64_t{Biff8Utils::MaxRow + 1} * (Biff8Utils::MaxCol + 1);
  const int64_t cells = std::min({rows * cols, bytesLeft / 2, grid});
  // A stored row takes at least ten bytes of the stream (a BLANK record), and the rows whose lists
  // and ROW records take room beside the cells are no more than the cells fill at the declared
  // width, so that dimensions saying more than the stream holds reserve no more for them.
  sheet->Cells->ReserveLoadingRoom(static_cast<size_t>(cells),
                                   static_cast<size_t>(std::min({rows, bytesLeft / 10, cells / cols, int64_t{Biff8Utils::MaxRow + 1}})),
                                   true);
}

int32_t RecordDispatcher::MapPlacedXF(int32_t biff8XF) {
  TXFSlot& slot = FXFSlots[static_cast<size_t>(biff8XF) % FXFSlots.size()];
  slot.Value = FXFSlotsMap->GetCellXF2007(biff8XF);
  slot.Key = biff8XF + 1;
  return slot.Value;
}

void RecordDispatcher::PlaceInPlaceGeneral(int32_t id, std::span<const uint8_t> body) {
  const uint8_t* bytes = body.data();
  const size_t size = body.size();
  const auto word = [bytes](size_t pos) { return static_cast<int32_t>(bytes[pos] | (bytes[pos + 1] << 8)); };
  const auto cardinal = [bytes](size_t pos) { return CardinalAt(bytes + pos); };
  const int32_t row = size > 2 ? word(0) : 0;
  if (row != FPlacedRow) {
    FlushPlacedCells();
    FPlacedRow = row;
  }
  // Single cells with their column in the grid: row, column, format, then the value.
  const int32_t col = size >= 6 ? word(2) : 0;
  const bool cellInGrid = size >= 6 && col <= Biff8Utils::MaxCol;
  // Room for the cells of a whole record is made before its record is made.
  static_assert(MaxPlacedCol == Biff8Utils::MaxCol);
  if (FPlacedCount + MaxPlacedPerRecord > FPlaced.size()) FlushPlacedCells();
  switch (id) {
  case 0x00FD: {
    if (size < 10 || !cellInGrid || !FPlacedSST || !FPlacedSST->IsFileIndex(static_cast<uint32_t>(cardinal(6)))) break;
    const int32_t xf = PlacedXF(word(4));
    AddPlaced(TCell::Create(col, xf, FPlacedSST->AttachToSST(static_cast<int32_t>(cardinal(6)))));
    return;
  }
  case 0x027E:
    if (size < 10 || !cellInGrid) break;
    AddPlaced(TCell::Create(col, PlacedXF(word(4)), static_cast<int32_t>(cardinal(6))));
    return;
  case 0x0203:
    if (size < 14 || !cellInGrid) break;
    AddPlaced(TCell::Hold(col, PlacedXF(word(4)), FCurrentSheet->Cells->NewLoadedNumber(TNumberRecord::ValueFromBiff8(body))));
    return;
  case 0x0201:
    if (!cellInGrid) break;
    AddPlaced(TCell::Create(col, PlacedXF(word(4)), TBlankRecord::Shared()));
    return;
  case 0x0205:
    if (size < 8 || !cellInGrid) break;
    AddPlaced(TCell::Create(col, PlacedXF(word(4)), TBoolErrRecord::CreateFromBiff8(body).release()));
    return;
  case 0x00BD:
  case 0x00BE: {
    // Row, first column, the items, and the last column, which is not read; every item in the grid.
    if (size < 4) break;
    const bool rk = id == 0x00BD;
    const size_t itemSize = rk ? 6 : 2;
    const size_t count = size > 4 ? (size - 5) / itemSize : 0;
    const int32_t firstCol = word(2);
    if (static_cast<size_t>(firstCol) + count > static_cast<size_t>(Biff8Utils::MaxCol) + 1) break;
    for (size_t i = 0; i < count; ++i) {
      const size_t item = 4 + i * itemSize;
      const int32_t itemXF = PlacedXF(word(item));
      const int32_t itemCol = firstCol + static_cast<int32_t>(i);
      AddPlaced(rk ? TCell::Create(itemCol, itemXF, static_cast<int32_t>(cardinal(item + 2)))
                   : TCell::CreateBlank(itemCol, itemXF));
    }
    return;
  }
  default:
    break;
  }
  PlaceAlone(id, row, body);
}

void RecordDispatcher::LoadRowRecord(TCellList& cells, int32_t row, std::span<const uint8_t> body,
                                     const IBiff8XFMap* xfMap) {
  if (body.size() < 16) RecordDispatcherSheetInvalid();
  // A row given again by a later ROW record (Spreadsheet::WriteExcel writes one for each call
  // that sets the row) takes the later one, as the application and other readers do.
  if (TCellAndRowRecordList* list = cells.HasRow(row) ? cells.Cells(row) : nullptr) {
    list->RowRecord = TRowRecord::CreateFromBiff8(body, xfMap);
    ReportRecordForm(TRecordForm::RepeatedRow);
    return;
  }
  cells.AddRowRecord(row, body, xfMap);
}

void RecordDispatcher::PlaceAlone(int32_t id, int32_t row, std::span<const uint8_t> body) {
  FlushPlacedCells();
  if (id == 0x0208) {
    LoadRowRecord(*FCurrentSheet->Cells, row, body, FGlobals->XFMap.get());
    return;
  }
  // A cell record not plainly well formed: placed alone, and checked there.
  TRCX rcx;
  rcx.Row = row;
  rcx.Col = 0;
  rcx.XF = 0;
  if (HasCellPosition(id)) {
    if (body.size() < 6) RecordDispatcherSheetInvalid();
    rcx.Col = body[2] | (body[3] << 8);
    rcx.XF = PlacedXF(body[4] | (body[5] << 8));
  }
  LoadSheetCell(id, rcx, body);
}

void RecordDispatcher::FlushPlacedCells() {
  if (FPlacedCount == 0) return;
  const std::span<const TCell> cells(FPlaced.data(), FPlacedCount);
  // The cells are the store's from here on, or freed by it when it fails.
  FPlacedCount = 0;
  FCurrentSheet->Cells->AddLoadedRun(FPlacedRow, cells);
}

void RecordDispatcher::FlushPlacedCellsAfterFailure() noexcept {
  try {
    FlushPlacedCells();
  } catch (...) {
  }
}

void RecordDispatcher::LoadSheetCell(int32_t id, const TRCX& rcx, std::span<const uint8_t> body) {
  TCellList& cells = *FCurrentSheet->Cells;
  const int32_t row = rcx.Row, col = rcx.Col, xf = rcx.XF;
  const uint8_t* bytes = body.data();
  const auto cardinal = [bytes](size_t pos) { return CardinalAt(bytes + pos); };
  // A value after a formula of the same cell is the formula's cached result.
  auto addCell = [&](TBaseRowColRecord* record) {
    // A BIFF8 sheet has 256 columns; a cell past them is no cell of this file.
    if (col > Biff8Utils::MaxCol) {
      TCell::Create(col & 0xFF, 0, record).FreeRec();
      RecordDispatcherSheetInvalid();
    }
    const TCell cell = TCell::Create(col, xf, record);
    try {
      cells.AddLoadedValue(row, cell);
    } catch (...) {
      cell.FreeRec();
      throw;
    }
  };
  switch (id) {
  case 0x0201:
    addCell(TBlankRecord::Shared());
    return;
  case 0x00FD: {
    // The loader's string table: the workbook's own, or a separate one in virtual mode.
    TSST* sst = FLoader.SST ? FLoader.SST : FGlobals->SST.get();
    if (body.size() < 10 || !sst) RecordDispatcherSheetInvalid();
    addCell(StringCell(*sst, static_cast<uint32_t>(cardinal(6)), row, col));
    return;
  }
  case 0x0203:
    if (body.size() < 14) RecordDispatcherSheetInvalid();
    addCell(TNumberRecord::CreateFromBiff8(body).release());
    return;
  case 0x027E:
    // An RK number is held in the cell entry itself: no record is made for it.
    if (body.size() < 10 || col > Biff8Utils::MaxCol) RecordDispatcherSheetInvalid();
    cells.AddLoadedValue(row, TCell::Create(col, xf, static_cast<int32_t>(cardinal(6))));
    return;
  case 0x0205:
    if (body.size() < 8) RecordDispatcherSheetInvalid();
    addCell(TBoolErrRecord::CreateFromBiff8(body).release());
    return;
  case 0x00BD:
  case 0x00BE: {
    // Row, first column, the items, and the last column, which is not read. The items become
    // cell entries of one row; a column past the grid makes the file invalid once the cells
    // before it are placed.
    if (body.size() < 4) RecordDispatcherSheetInvalid();
    const bool rk = id == 0x00BD;
    const size_t itemSize = rk ? 6 : 2;
    const size_t count = body.size() > 4 ? (body.size() - 5) / itemSize : 0;
    const int32_t firstCol = bytes[2] | (bytes[3] << 8);
    const int32_t inGrid = std::max(0, Biff8Utils::MaxCol + 1 - firstCol);
    const size_t placed = std::min(count, static_cast<size_t>(inGrid));
    const IBiff8XFMap* xfMap = FGlobals->XFMap.get();
    FRun.resize(placed);
    for (size_t i = 0; i < placed; ++i) {
      const size_t item = 4 + i * itemSize;
      int32_t itemXF = bytes[item] | (bytes[item + 1] << 8);
      if (xfMap) itemXF = xfMap->GetCellXF2007(itemXF);
      const int32_t itemCol = firstCol + static_cast<int32_t>(i);
      FRun[i] = rk ? TCell::Create(itemCol, itemXF, static_cast<int32_t>(cardinal(item + 2)))
                   : TCell::CreateBlank(itemCol, itemXF);
    }
    cells.AddLoadedCells(row, FRun);
    if (placed < count) RecordDispatcherSheetInvalid();
    return;
  }
  default:
    RecordDispatcherSheetInvalid();
  }
}

void RecordDispatcher::LoadSheetRecord(TRecordAction action, TRCX* rcx, int32_t id, std::vector<uint8_t>& body,
                                       std::unique_ptr<TContinueRecord>& chain) {
  TSheet* sheet = FCurrentSheet;
  if (!sheet || !sheet->Cells || !sheet->SheetGlobals) RecordDispatcherSheetInvalid();
  TWorkbookGlobals& globals = *FGlobals;
  TCellList& cells = *sheet->Cells;
  TCustomView* view = FInfo.CurrentCustomView;
  const IBiff8XFMap* xfMap = globals.XFMap.get();
  // The loader's string table: the workbook's own, or a separate one in virtual mode.
  TSST* sst = FLoader.SST ? FLoader.SST : globals.SST.get();
  const int32_t row = rcx ? rcx->Row : 0;
  const int32_t col = rcx ? rcx->Col : 0;
  const int32_t xf = rcx ? rcx->XF : 0;
  // A chart sheet keeps its own records (and the chart block) in slots the common sheet lacks.
  if (IChartSheet* chart = CurrentChart(); chart && chart->TakesRecord(id)) {
    chart->LoadChartSheetRecord(FLoader, id, std::move(body), chain);
    return;
  }
  auto raw = [&]() { return std::make_unique<TxBaseRecord>(id, std::move(body), chain); };
  auto generic = [&]() { sheet->UnknownRecords->Add(raw()); };
  auto pageSetup = [&]() -> TPageSetup& { return view ? *view->PageSetup : *sheet->PageSetup; };
  auto autoFilter = [&]() -> TAutoFilter& { return view ? *view->AutoFilter : *sheet->SortAndFilter->AutoFilter; };
  auto addEntry = [&](const TCell cell) {
    if (FLoader.VirtualReader) return cells.AddRecord(cell, row, false, FLoader.VirtualReader);
    try {
      // A value after a formula of the same cell is the formula's cached result.
      cells.AddRecord(cell, row, true);
    } catch (...) {
      cell.FreeRec();
      throw;
    }
  };
  auto addCell = [&](TBaseRowColRecord* record) {
    // A BIFF8 sheet has 256 columns; a cell past them is no cell of this file.
    if (col > Biff8Utils::MaxCol) {
      TCell::Create(col & 0xFF, 0, record).FreeRec();
      RecordDispatcherSheetInvalid();
    }
    addEntry(TCell::Create(col, xf, record));
  };

  switch (action) {
  case TRecordAction::Invalid:
  case TRecordAction::FilePass:
    RecordDispatcherSheetInvalid();
  case TRecordAction::Unsupported:
    // The loader refuses these naming the features of the whole file; a record of them that
    // comes here is refused all the same.
    RefuseUnsupportedFeatures(0);
  case TRecordAction::Dropped:
    return;
  case TRecordAction::SharedBlank:
  case TRecordAction::SharedString:
  case TRecordAction::MulCell:
    if (!FLoader.VirtualReader) {
      LoadSheetCell(id, rcx ? *rcx : TRCX{}, body);
      return;
    }
    switch (id) {
    case 0x0201:
      addCell(TBlankRecord::Shared());
      return;
    case 0x00FD:
      if (body.size() < 10 || !sst) RecordDispatcherSheetInvalid();
      addCell(StringCell(*sst, BitOps::GetCardinal(body, 6), row, col));
      return;
    default: {
      // The record only lends its cells: the buffer goes back to the loader for the next record.
      auto addAll = [&](TMultipleValueRecord& record) {
        cells.AddMultipleCells(record, row, FLoader.VirtualReader);
        body = std::move(record.Data);
      };
      if (id == 0x00BD) {
        TMulRKRecord record(std::move(body), xfMap);
        addAll(record);
      } else {
        TMulBlankRecord record(std::move(body), xfMap);
        addAll(record);
      }
      return;
    }
    }
  case TRecordAction::Cell:
    switch (id) {
    case 0x0203:
    case 0x027E:
    case 0x0205:
      if (!FLoader.VirtualReader) {
        LoadSheetCell(id, rcx ? *rcx : TRCX{}, body);
        return;
      }
      if (id == 0x0203) {
        if (body.size() < 14) RecordDispatcherSheetInvalid();
        addCell(TNumberRecord::CreateFromBiff8(body).release());
      } else if (id == 0x027E) {
        // An RK number is held in the cell entry itself: no record is made for it.
        if (body.size() < 10 || col > Biff8Utils::MaxCol) RecordDispatcherSheetInvalid();
        addEntry(TCell::Create(col, xf, static_cast<int32_t>(BitOps::GetCardinal(body, 6))));
      } else {
        if (body.size() < 8) RecordDispatcherSheetInvalid();
        addCell(TBoolErrRecord::CreateFromBiff8(body).release());
      }
      return;
    case 0x0204:
    case 0x00D6: {
      // Every label becomes a shared-string cell; rich text keeps its runs when the workbook
      // can resolve their fonts.
      std::unique_ptr<TLabelRecord> label =
          id == 0x0204 ? std::make_unique<TLabelRecord>(std::move(body)) : std::make_unique<TRStringRecord>(std::move(body));
      const TCellValue value = label->GetValue(globals.Workbook);
      TSSTEntry* entry = nullptr;
      if (!sst) RecordDispatcherSheetInvalid();
      if (value.Text.Get_RTFRunCount() > 0 && globals.Workbook) entry = sst->AddString(value.Text, *globals.Workbook);
      else entry = sst->AddString(value.Text.Value(), {});
      addCell(entry);
      return;
    }
    default:
      generic();
      return;
    }
  case TRecordAction::Value:
    switch (id) {
    case 0x0061: sheet->Set_International(true); return;
    case 0x0014:
    case 0x0015: {
      if (body.size() == 2 && body[0] == 0 && body[1] == 0) ReportRecordForm(TRecordForm::ShortHeaderFooter);
      THeaderAndFooter& texts = pageSetup().HeaderAndFooter;
      if (id == 0x0014) texts.SetAllHeaders(TPageHeaderFooterRecord::Text(body));
      else texts.SetAllFooters(TPageHeaderFooterRecord::Text(body));
      return;
    }
    case 0x089C: {
      const auto parsed = THeaderFooterExtRecord::Parse(body);
      if (!parsed) return;
      TPageSetup* target = sheet->GetCustomViewSetup(GuidOfViewId(parsed->View));
      if (!target) return;
      THeaderAndFooter& texts = target->HeaderAndFooter;
      texts.Set_EvenHeader(parsed->Texts.Get_EvenHeader());
      texts.Set_EvenFooter(parsed->Texts.Get_EvenFooter());
      texts.Set_FirstHeader(parsed->Texts.Get_FirstHeader());
      texts.Set_FirstFooter(parsed->Texts.Get_FirstFooter());
      texts.DiffEvenPages = parsed->Texts.DiffEvenPages;
      texts.DiffFirstPage = parsed->Texts.DiffFirstPage;
      texts.ScaleWithDoc = parsed->Texts.ScaleWithDoc;
      texts.AlignMargins = parsed->Texts.AlignMargins;
      return;
    }
    case 0x0026: pageSetup().LeftMargin = DoubleOf(body); return;
    case 0x0027: pageSetup().RightMargin = DoubleOf(body); return;
    case 0x0028: pageSetup().TopMargin = DoubleOf(body); return;
    case 0x0029: pageSetup().BottomMargin = DoubleOf(body); return;
    case 0x0033: pageSetup().PrintSize = WordOf(body); return;
    case 0x0083: pageSetup().HCenter = BoolOf(body); return;
    case 0x0084: pageSetup().VCenter = BoolOf(body); return;
    case 0x002A: sheet->SheetGlobals->PrintHeaders = BoolOf(body); return;
    case 0x002B: sheet->SheetGlobals->PrintGridLines = BoolOf(body); return;
    case 0x0082: sheet->SheetGlobals->GridSet = BoolOf(body); return;
    case 0x0081:
      if (body.size() < 2) RecordDispatcherSheetInvalid();
      sheet->SheetGlobals->WsBool = TWsBoolRecord::GetData(body);
      if (sheet->SheetGlobals->WsBool.Dialog) {
        sheet->Columns->IsWorksheet = false;
        sheet->Columns->FixedWidth = false;
      }
      return;
    case 0x0055: sheet->Columns->DefColWidth = WordOf(body); return;
    case 0x0099: sheet->Columns->StandardWidth = WordOf(body); return;
    case 0x009B: sheet->SortAndFilter->FilterMode = true; return;
    case 0x009D: autoFilter().FilterCount = WordOf(body); return;
    case 0x000D: globals.CalcOptions->CalcMode = WordOf(body); return;
    case 0x000C: globals.CalcOptions->CalcCount = ClampRead(WordOf(body), IterationLimit, u"CALCCOUNT"); return;
    case 0x000F: globals.CalcOptions->RefMode = BoolOf(body); return;
    case 0x0011: globals.CalcOptions->Iteration = BoolOf(body); return;
    case 0x005F: globals.CalcOptions->SaveRecalc = BoolOf(body); return;
    case 0x0010: globals.CalcOptions->Delta = DoubleOf(body); return;
    case 0x1001: return; // units of a chart; nothing for other sheets
    default:
      // Values that belong to the workbook, whichever substream holds them.
      LoadValueIntoWorkbook(id, body);
      return;
    }
  case TRecordAction::KeptRaw:
    if (id == 0x001C) {
      auto note = TNoteRecord::CreateFromData(body);
      LoadIntoSheet(*sheet, std::move(note), body[0] | (body[1] << 8), body[2] | (body[3] << 8));
    } else if (id == 0x00E5) {
      // The record is read into an entry of its own and freed.
      TCellMergingRecord record(id, std::move(body), chain);
      auto entry = std::make_unique<TMergedCells>();
      entry->LoadFromStream(&Loader(), record);
      sheet->MergedCells->Add(std::move(entry));
    } else if (id == 0x01B8) {
      LoadHyperlink(*sheet, FInfo, id, WithContinuations(std::move(body), chain.get()));
    } else if (id == 0x0800) {
      // A tooltip belongs to the HLINK right before it.
      if (FInfo.LastId != 0x01B8 || !FInfo.HasLastHyperlink) RecordDispatcherSheetInvalid();
      auto tip = TScreenTipRecord::CreateFromBiff8(id, WithContinuations(std::move(body), chain.get()));
      if (FInfo.LastHyperlink) FInfo.LastHyperlink->Hint = std::move(tip);
    } else if (id == TDataValidationList::DValRecordId) {
      const TDValRecord record(id, std::move(body));
      sheet->DataValidations->LoadDVal(record.Data);
    } else if (id == TDataValidation::RecordId) {
      // A DV body may go on in CONTINUE records: the validation reads them as one.
      const TDVRecord record(id, WithContinuations(std::move(body), chain.get()));
      auto validation = std::make_unique<TDataValidation>();
      validation->LoadFromBiff8(&globals, record.Data);
      sheet->DataValidations->Add(std::move(validation));
    } else {
      generic();
    }
    return;
  case TRecordAction::Unknown:
    generic();
    return;
  case TRecordAction::Record:
    break;
  }

  // The formula that ARRAY, TABLE, STRING and SHRFMLA attach to: the one being placed, else the
  // one read last if it still holds its cell.
  auto lastFormula = [&]() -> TFormulaRecord* {
    if (FInfo.PendingFormula) return FInfo.PendingFormula;
    if (!FInfo.HasLastFormula) return nullptr;
    // A virtual read holds the formula back until the next cell instead of storing it.
    if (FLoader.VirtualReader) return FLoader.VirtualReader->PendingFormula(FInfo.LastFormulaRow, FInfo.LastFormulaCol);
    return cells.GetFormula(FInfo.LastFormulaRow, FInfo.LastFormulaCol);
  };

  // Records built as their own class.
  switch (id) {
  case 0x0006: {
    if (FInfo.PendingFormula) RecordDispatcherSheetInvalid(); // a formula inside another formula's records
    std::unique_ptr<TFormulaRecord> formula = FLoader.Get_RewritesOlderFormulas()
                                                  ? TFormulaRecord::CreateFromFakeBiff4(&globals, body)
                                                  : TFormulaRecord::CreateFromBiff8(&globals, body);
    FInfo.HasLastFormula = true;
    FInfo.LastFormulaRow = row;
    FInfo.LastFormulaCol = col;
    formula->Row = row;
    formula->Col = col;
    uint64_t key = 0;
    TSharedFormula* shared = nullptr;
    if (formula->IsExp(key) && FInfo.ShrFmlas && FInfo.ShrFmlas->TryGetValue(key, shared))
      formula->MixShared(*shared->Tokens, row);
    // ARRAY and TABLE belong to the formula before it becomes a cell.
    const int32_t next = FLoader.RecordHeader.Id;
    if (next == 0x0021 || next == 0x0221 || next == 0x0236) {
      FInfo.PendingFormula = formula.get();
      try {
        FLoader.LoadRecord(nullptr, false);
      } catch (...) {
        FInfo.PendingFormula = nullptr;
        throw;
      }
      FInfo.PendingFormula = nullptr;
    }
    addCell(formula.release());
    return;
  }
  case 0x04BC: {
    TFormulaRecord* formula = lastFormula();
    uint64_t key = 0;
    if (!formula || !formula->IsExp(key)) RecordDispatcherSheetInvalid();
    auto read = std::make_unique<TSharedFormula>(&globals, key, body);
    // Mixed before the list takes it: a second shared formula of the same first cell is mixed
    // into its formula, and the list keeps the first and frees this one.
    formula->MixShared(*read->Tokens, formula->Row);
    FInfo.Get_ShrFmlas().Add(std::move(read));
    return;
  }
  case 0x0021:
  case 0x0221: {
    TFormulaRecord* formula = lastFormula();
    if (!formula) RecordDispatcherSheetInvalid();
    std::unique_ptr<TArrayRecord> array = TArrayRecord::CreateFromBiff8(&globals, id, body, formula->Row, formula->Col);
    // The array covers the cell of the formula that owns it.
    if (!array->Get_Range().Contains(formula->Row, formula->Col)) RecordDispatcherSheetInvalid();
    formula->Array = std::move(array);
    return;
  }
  case 0x0236: {
    TFormulaRecord* formula = lastFormula();
    if (!formula) RecordDispatcherSheetInvalid();
    std::unique_ptr<TTableRecord> table = TTableRecord::CreateFromBiff8(id, body);
    if (table->FirstRow > table->LastRow || table->FirstCol > table->LastCol) RecordDispatcherSheetInvalid();
    formula->Table = std::move(table);
    return;
  }
  case 0x0207: {
    TFormulaRecord* formula = lastFormula();
    if (!formula) RecordDispatcherSheetInvalid();
    const TStringRecord record(id, std::move(body), chain);
    formula->SetFormulaValue(record.Value());
    return;
  }
  case 0x000A:
    sheet->SetEOF(std::make_unique<TEOFRecord>(id, std::move(body), chain));
    return;
  case 0x0012: sheet->Protection->Protect = std::make_unique<TProtectRecord>(id, std::move(body), chain); return;
  case 0x0019:
    sheet->Protection->WindowProtect = std::make_unique<TWindowProtectRecord>(id, std::move(body), chain);
    return;
  case 0x0013: sheet->Protection->Password = std::make_unique<TPasswordRecord>(id, std::move(body), chain); return;
  case 0x0063: sheet->Protection->ObjProtect = std::make_unique<TObjProtectRecord>(id, std::move(body), chain); return;
  case 0x00DD:
    sheet->Protection->ScenProtect = std::make_unique<TScenProtectRecord>(id, std::move(body), chain);
    return;
  case 0x001B: {
    const TBiff8HPageBreakRecord record(id, std::move(body));
    (view ? view->HPageBreaks : sheet->SheetGlobals->HPageBreaks).AddRecord(record);
    return;
  }
  case 0x001A: {
    const TBiff8VPageBreakRecord record(id, std::move(body));
    (view ? view->VPageBreaks : sheet->SheetGlobals->VPageBreaks).AddRecord(record);
    return;
  }
  case 0x001D: {
    auto record = std::make_unique<TBiff8SelectionRecord>(id, std::move(body));
    (view ? *view->Selection : *sheet->Window->Selection).AddBiff8Record(std::move(record));
    return;
  }
  case 0x0041: sheet->Window->Pane = std::make_unique<TPaneRecord>(id, body); return;
  case 0x00A0: {
    sheet->Window->Scl = std::make_unique<TSCLRecord>(id, std::move(body));
    const int32_t zoom = sheet->Window->Scl->Get_Zoom();
    const int32_t clamped = ClampRead(zoom, ZoomLimit, u"SCL zoom");
    if (clamped != zoom) sheet->Window->Scl->Set_Zoom(clamped);
    return;
  }
  case 0x088B: sheet->Window->Plv = std::make_unique<TPlvRecord>(id, std::move(body)); return;
  case 0x023E: sheet->Window->Window2 = std::make_unique<TWindow2Record>(id, body); return;
  case 0x004D: pageSetup().Pls = std::make_unique<TPlsRecord>(id, std::move(body), chain); return;
  case 0x00A1: {
    auto setup = std::make_unique<TSetupRecord>(id, std::move(body), chain);
    // A scale of 0 means "not set" and reads as 100.
    const int32_t scale = setup->Get_Scale();
    if (scale != 0) {
      const int32_t clamped = ClampRead(scale, PrintScaleLimit, u"SETUP scale");
      if (clamped != scale) setup->Set_Scale(clamped);
    }
    pageSetup().SetSetup(std::move(setup));
    return;
  }
  case 0x007D: sheet->Columns->AddBiff8Record(TColInfoRecord(std::move(body), xfMap)); return;
  case 0x0080: sheet->SheetGlobals->Guts = std::make_unique<TGutsRecord>(id, std::move(body)); return;
  case 0x0225:
    sheet->SheetGlobals->DefaultRowHeight = std::make_unique<TDefaultRowHeightRecord>(id, std::move(body));
    return;
  case 0x0097: sheet->SheetGlobals->Sync = std::make_unique<TSyncRecord>(body); return;
  case TCountryRecord::RecordId:
    // A workbook record that older writers repeat in each sheet: the first gives the workbook
    // its country when the globals had none; a workbook has one COUNTRY.
    if (!globals.Country) globals.Country = std::make_unique<TCountryRecord>(id, std::move(body), chain);
    return;
  case 0x0098: sheet->SheetGlobals->Lpr = std::make_unique<TLprRecord>(id, std::move(body), chain); return;
  case 0x0200: sheet->Dimensions = std::make_unique<TDimensionsRecord>(id, std::move(body)); return;
  case 0x0208:
    if (FLoader.VirtualReader) return;
    LoadRowRecord(cells, row, body, xfMap);
    return;
  case TSortRecord::RecordId: sheet->SortAndFilter->Sort = std::make_unique<TSortRecord>(id, std::move(body), chain); return;
  case TDropDownObjIdsRecord::RecordId:
    sheet->SortAndFilter->DropDownObjIds = std::make_unique<TDropDownObjIdsRecord>(id, std::move(body), chain);
    return;
  case 0x009E: autoFilter().Records.Add(std::make_unique<TAutoFilterRecord>(id, std::move(body), chain)); return;
  case 0x087E: {
    auto record = std::make_unique<TAutoFilter12Record>(id, std::move(body), chain);
    if (!record->Get_IsSheetAutoFilter()) {
      sheet->Features11->Add(std::move(record));
      return;
    }
    if (TAutoFilter* filter = sheet->GetCustomViewAutoFilter(record->Get_CustomView()))
      filter->Records.Add(std::move(record));
    return;
  }
  case 0x0895: {
    auto record = std::make_unique<TSortDataRecord>(id, std::move(body), chain);
    switch (record->spf()) {
    case 0: sheet->SortAndFilter->SortData = std::move(record); return;
    case 1: sheet->Features11->Add(std::move(record)); return;
    case 2: {
      TAutoFilter& filter = *sheet->SortAndFilter->AutoFilter;
      if (filter.SortDataList.Get_Count() == 0 && !view) filter.SortDataList.Add(std::move(record));
      return;
    }
    case 3: sheet->QueryTables->QueryRecords.Add(std::move(record)); return;
    default: sheet->UnknownRecords->Add(std::move(record)); return;
    }
  }
  case 0x00AE: sheet->Scenarios->ScenMan = std::make_unique<TScenManRecord>(id, std::move(body), chain); return;
  case 0x00AF: sheet->Scenarios->ScenarioRecords.Add(std::make_unique<TScenarioRecord>(id, std::move(body), chain)); return;
  case 0x013F: sheet->RRSortRecords->Add(std::make_unique<TRRSortRecord>(id, std::move(body), chain)); return;
  case 0x015F: sheet->LRng = std::make_unique<TLRngRecord>(id, std::move(body), chain); return;
  case 0x00E9: sheet->Set_BgPic(std::make_unique<TBgPicRecord>(id, std::move(body), chain)); return;
  case 0x0418:
  case 0x043C: sheet->BigNames->Add(std::make_unique<TBigNameRecord>(id, std::move(body), chain)); return;
  case 0x0050: sheet->Connections->DCon = std::make_unique<TDConRecord>(id, std::move(body), chain); return;
  case 0x0051:
  case 0x0052:
  case 0x01B5: sheet->Connections->DConRecords.Add(raw()); return;
  case 0x01AD:
    sheet->QueryTables->QueryRecords.Add(std::make_unique<TQSIRecord>(id, std::move(body), chain));
    FInfo.InQueryTable = true;
    return;
  case 0x0801: sheet->WebPublish->Add(std::make_unique<TWebPubRecord>(id, std::move(body), chain)); return;
  case 0x01BA: sheet->CodeName = std::make_unique<TCodeNameRecord>(id, std::move(body), chain); return;
  case 0x0862: sheet->SheetExt = std::make_unique<TSheetExtRecord>(id, body); return;
  case 0x0867: {
    std::unique_ptr<TFeatHdrRecord> header = TFeatHdrRecord::CreateAndCheck(id, std::move(body), chain);
    if (auto* protect = dynamic_cast<TSheetProtectRecord*>(header.get())) {
      header.release();
      sheet->Protection->SheetProtect.reset(protect);
    } else {
      sheet->Features->Add(std::move(header));
    }
    return;
  }
  case 0x0868:
    // A protected range is read when its record stands alone; one continued in further records
    // is kept as read, so that nothing of it is lost.
    if (!chain && TSheetProtectUserRangesRecord::IsProtectUserRangeRecord(body))
      sheet->Protection->ProtectedRanges->Add(TSheetProtectUserRangesRecord::GetProtectedRange(body));
    else sheet->Features->Add(std::make_unique<TFeatRecord>(id, std::move(body), chain));
    return;
  case 0x0871:
  case 0x0872:
  case 0x0877:
  case 0x0878: sheet->Features11->Add(raw()); return;
  case 0x01AA: {
    auto record = std::make_unique<TUserSViewBeginRecord>(id, std::move(body), chain);
    FInfo.CurrentCustomView = sheet->CustomViews->Add(std::move(record));
    return;
  }
  case 0x01AB: FInfo.CurrentCustomView = nullptr; return;
  case 0x003D: return; // workbook windows belong to the globals of a file of several sheets
  case 0x00EC:
  case 0x0866: {
    // The sheet's drawing, or its header and footer pictures, read their whole trees and the
    // OBJ and TXO records between them.
    std::unique_ptr<TxBaseRecord> first;
    if (id == 0x00EC) first = std::make_unique<TDrawingRecord>(id, std::move(body), chain);
    else first = std::make_unique<THeaderImageRecord>(id, std::move(body), chain);
    sheet->EnsureDrawing(id == 0x0866)
        .LoadFromStream(FLoader, &globals, std::move(first), sheet->Get_SheetType() == TSheetType::Chart);
    return;
  }
  case 0x1002: RecordDispatcherSheetInvalid(); // a chart block outside a chart sheet
  default:
    break;
  }
  if (IsConditionalFormatId(id)) {
    LoadConditionalFormatRecord(*sheet, id, WithContinuations(std::move(body), chain.get()));
    return;
  }
  if (IsQueryTableId(id)) {
    if (TQSIRecord::IsQuery(FInfo.LastId) && FInfo.InQueryTable) {
      sheet->QueryTables->QueryRecords.Add(raw());
    } else {
      FInfo.InQueryTable = false;
      sheet->PivotViews->PivotRecords.Add(raw());
    }
    return;
  }
  if (IsPivotViewId(id)) {
    sheet->PivotViews->PivotRecords.Add(raw());
    return;
  }
  // Everything else is kept as read: records that only the globals place, palettes and chart
  // records of a worksheet, and records no member claims.
  generic();
}

namespace {

// One conditional-format record read by the sheet's loader.
void LoadConditionalFormatRule(TXlsConditionalFormatLoader& loader, TWorkbookGlobals& globals, int32_t id,
                               std::vector<uint8_t> body) {
  switch (id) {
  case TCondFmtRecord::CondFmtId:
  case TCondFmtRecord::CondFmt12Id: {
    TCondFmtRecord record(id, std::move(body),
                                id == TCondFmtRecord::CondFmt12Id ? TCondFmtRecord::FutureHeaderSize : 0);
    loader.StartNewCondFmt(record);
    return;
  }
  case TCFRecord::RecordId:
    if (body.empty()) {
      // LibreOffice saves a rule the format has no CF form for (its time-period rules) as an empty
      // record: there is no condition to read, and the other rules of the format stand.
      loader.AddEmptyCF();
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRecordProperty,
          u"A conditional-format rule stored as a CF record of no bytes has no condition to read: it is left out."));
      return;
    }
    loader.AddCF(TCFRecord(id, std::move(body)), *globals.Formats);
    return;
  case TCF12Record::RecordId:
    loader.AddCF12(TCF12Record(std::move(body)), *globals.Formats);
    return;
  default:
    loader.AddCFEx(std::make_unique<TCFExRecord>(std::move(body)), *globals.Formats);
    return;
  }
}

} // namespace

void RecordDispatcher::LoadConditionalFormatRecord(TSheet& sheet, int32_t id, std::vector<uint8_t> body) {
  TWorkbookGlobals& globals = *FGlobals;
  std::unique_ptr<TXlsConditionalFormatLoader>& loader = FInfo.CondFmtLoader;
  const bool isRule = id == TCFRecord::RecordId || id == TCF12Record::RecordId;
  // A rule before any header of the sheet belongs to nothing, also after a CFEX.
  if (isRule && (!loader || loader->HeaderCount() == 0)) XlsMessages::ThrowException(XlsErr{33});
  if (!loader) loader = std::make_unique<TXlsConditionalFormatLoader>(*sheet.ConditionalFormats, globals);
  // A field past the end of its record makes the record invalid.
  try {
    LoadConditionalFormatRule(*loader, globals, id, std::move(body));
  } catch (const ERangeError&) {
    XlsMessages::ThrowException(XlsErr{33});
  }
}

void RecordDispatcher::EndConditionalFormats() {
  if (!FInfo.CondFmtLoader) return;
  // The loader goes whatever happens: a second call finds nothing to do.
  std::unique_ptr<TXlsConditionalFormatLoader> loader = std::move(FInfo.CondFmtLoader);
  try {
    loader->EndAllCondFmt(*FGlobals->Formats, *FGlobals->DXFList);
  } catch (const ERangeError&) {
    XlsMessages::ThrowException(XlsErr{33});
  }
}

} // namespace sarvex
