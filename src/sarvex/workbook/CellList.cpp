#include "sarvex/workbook/CellList.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "runtime/LargeBlock.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/RecordBuffer.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {
constexpr XlsErr ErrInvalidRow{37};
constexpr XlsErr ErrInvalidColumn{38};

// Calls each(row, col) for every note of the sheet.
template <class F>
void ForEachNote(const TNoteList* notes, F&& each) {
  if (!notes) return;
  for (const TNoteList::TNoteAt& note : notes->All()) each(note.Row, note.Col);
}
} // namespace

TCellList::TCellList(TWorkbookGlobals* globals, TColInfoList* colInfo, TSheetGlobals* sheetGlobals)
    : FGlobals(globals), FFormulaCache(std::make_unique<TFormulaCache>()), FColInfo(colInfo),
      FSheetGlobals(sheetGlobals) {}

TCellList::~TCellList() {
  TBaseRowColList::Clear();
  GiveBackRowRoom();
}

TRowListPtr TCellList::CreateRecord(int32_t capacity) const {
  return std::make_unique<TCellAndRowRecordList>(FFormulaCache.get(), capacity);
}

void TCellList::Clear() {
  TBaseRowColList::Clear();
  GiveBackRowRoom();
  FFormulaCache->Clear();
  LastAddedRow = -1;
  // No row is left to use the room lent to rows.
  FLoadingRoom = {};
  FLoadingNext = nullptr;
  FLoadingLeft = 0;
  FHeadsNext = nullptr;
  FHeadsLeft = 0;
}

bool TCellList::TakeRowRoom(TCellAndRowRecordList& list, int32_t capacity) {
  if (!FGlobals || FRoomRows > FRows.size()) return false;
  const size_t bytes = static_cast<size_t>(capacity) * sizeof(TCell);
  auto* room = reinterpret_cast<TCell*>(FGlobals->Room.Take(bytes));
  if (!room || !list.BorrowRoom(room, capacity)) return false;
  FRoomBytes += bytes;
  ++FRoomRows;
  return true;
}

void TCellList::GiveBackRowRoom() {
  if (FRoomBytes > 0) FGlobals->Room.GiveBack(FRoomBytes);
  FRoomBytes = FRoomRows = 0;
}

void TCellList::ReserveLoadingRoom(size_t count, size_t rows, bool rowRecords) {
  if (FRows.empty()) {
    FRows.reserve(rows);
    // Filled row after row as the file's rows load: its pages are backed at once.
    morvaine::runtime::PrefaultForWriting(FRows.data(), rows * sizeof(decltype(FRows)::value_type));
  }
  if (FLoadingRoom.Data() || count < morvaine::runtime::TLargeBlock::MappedFrom / sizeof(TCell)) return;
  static_assert(std::is_trivially_copyable_v<TCell> && alignof(TCell) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static_assert(sizeof(TCellAndRowRecordList) % alignof(TRowRecord) == 0 &&
                alignof(TCellAndRowRecordList) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                sizeof(TRowRecord) % alignof(TCellAndRowRecordList) == 0 &&
                alignof(TRowRecord) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  // Sized by the file's own counts, which leave a loaded workbook room to spare: whole large pages.
  // The lists of the rows (each with its row record when the file gives every row one) take the
  // end of the room, the cells the rest.
  FHeadSize = sizeof(TCellAndRowRecordList) + (rowRecords ? sizeof(TRowRecord) : 0);
  const size_t headBytes = rows * FHeadSize;
  const size_t cellBytes = (count * sizeof(TCell) + __STDCPP_DEFAULT_NEW_ALIGNMENT__ - 1) &
                           ~size_t{__STDCPP_DEFAULT_NEW_ALIGNMENT__ - 1};
  FLoadingRoom = morvaine::runtime::TLargeBlock(cellBytes + headBytes, morvaine::runtime::TLargePages::Whole);
  FLoadingNext = reinterpret_cast<TCell*>(FLoadingRoom.Data());
  FLoadingLeft = (FLoadingRoom.Size() - headBytes) / sizeof(TCell);
  FHeadsNext = FLoadingRoom.Data() + (FLoadingRoom.Size() - headBytes);
  FHeadsLeft = rows;
}

TRowListPtr TCellList::NewRow(int32_t capacity) {
  if (FHeadsLeft == 0) return CreateRecord(capacity);
  auto* list = new (FHeadsNext) TCellAndRowRecordList(FFormulaCache.get(), capacity);
  list->MarkInLentRoom();
  FHeadsNext += FHeadSize;
  --FHeadsLeft;
  return TRowListPtr(list);
}

TNumberRecord* TCellList::NewLoadedNumber(double value) {
  // The cells take the room from its bottom up, the records from the top of what they left.
  std::byte* const bottom = reinterpret_cast<std::byte*>(FLoadingNext);
  const auto top = reinterpret_cast<uintptr_t>(FLoadingNext + FLoadingLeft);
  if (FLoadingLeft == 0 || top - reinterpret_cast<uintptr_t>(bottom) < 2 * sizeof(TNumberRecord))
    return std::make_unique<TNumberRecord>(value).release();
  auto* const at = reinterpret_cast<std::byte*>((top - sizeof(TNumberRecord)) & ~uintptr_t{alignof(TNumberRecord) - 1});
  auto* const record = new (at) TNumberRecord(value);
  record->InLentRoom = true;
  FLoadingLeft = static_cast<size_t>(at - bottom) / sizeof(TCell);
  return record;
}

void TCellList::AddRowRecord(int32_t row, std::span<const uint8_t> biff8, const IBiff8XFMap* xfMap) {
  // A new last row with room for its row record beside its list: both made there.
  if (FHeadsLeft > 0 && FHeadSize > sizeof(TCellAndRowRecordList) && (FRows.empty() || FRows.back().first < row)) {
    CheckRowCol(row, 0);
    std::byte* const at = FHeadsNext + sizeof(TCellAndRowRecordList);
    TRowRecordPtr record(new (at) TRowRecord(0));
    record->InLentRoom = true;
    record->LoadFromBiff8(biff8, xfMap);
    TRowListPtr created = NewRow(0);
    static_cast<TCellAndRowRecordList&>(*created).RowRecord = std::move(record);
    FRows.emplace_back(row, std::move(created));
    FCount = std::max(FCount, row + 1);
    return;
  }
  AddRowRecord(row, TRowRecord::CreateFromBiff8(biff8, xfMap));
}

void TCellList::ReserveLoadedRow(TCellAndRowRecordList& list, int32_t count) {
  if (count <= list.Capacity()) return;
  if (list.Capacity() == 0 && static_cast<size_t>(count) <= FLoadingLeft && list.BorrowRoom(FLoadingNext, count)) {
    FLoadingNext += count;
    FLoadingLeft -= static_cast<size_t>(count);
    return;
  }
  list.Reserve(count);
}

void TCellList::TrimLoadedRow(TCellAndRowRecordList& list) {
  if (list.BorrowedRoomEnd() == nullptr) return list.TrimToSize();
  if (list.BorrowedRoomEnd() != FLoadingNext) return;
  const auto spare = static_cast<size_t>(list.Capacity() - list.Count());
  FLoadingNext -= spare;
  FLoadingLeft += spare;
  list.CutBorrowedRoom();
}

void TCellList::ReleaseBeside(const TSSTEntryAreas& strings) {
  for (const auto& [row, list] : FRows) static_cast<TCellRecordList&>(*list).ReleaseBeside(strings);
  Clear();
}

bool TCellList::HasRow(int32_t row) const {
  if (row < 0 || row >= FCount) return false;
  const auto* list = Cells(row);
  return list && list->RowRecord;
}

int32_t TCellList::Get_ColCount() const {
  int32_t result = 0;
  for (const auto& [row, list] : FRows)
    if (list->Count() > 0) result = std::max(result, list->Get_Item(list->Count() - 1).Get_Col() + 1);
  return result;
}

void TCellList::RaiseInvalidRowCol(int32_t row, int32_t col) {
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) XlsMessages::ThrowException(ErrInvalidRow, {row});
  XlsMessages::ThrowException(ErrInvalidColumn, {col});
}

TCellAndRowRecordList& TCellList::RowList(int32_t row) {
  if (row < FCount) {
    if (auto* list = Cells(row)) return *list;
  }
  // While there is room to lend, a loaded row takes its room when its cells come (NextLoadingRow).
  // A new row makes room for as many cells as the row before holds.
  const int32_t capacity = FLoadingLeft > 0 ? 0 : LastRowCapacity(row);
  // The new row's list and room come from the heap, row after row.
  morvaine::runtime::PrefaultHeapEnd();
  auto created = NewRow(0);
  auto* result = static_cast<TCellAndRowRecordList*>(created.get());
  if (capacity > 0 && !TakeRowRoom(*result, capacity)) result->Reserve(capacity);
  TBaseRowColList::AddRow(row, std::move(created));
  return *result;
}

TRowRecord& TCellList::EnsureRow(int32_t row) {
  auto& list = RowList(row);
  if (!list.RowRecord) list.RowRecord = std::make_unique<TRowRecord>(DefRowHeightVisual());
  return *list.RowRecord;
}

void TCellList::AddRow(int32_t row) {
  CheckRowCol(row, 0);
  EnsureRow(row);
}

// Defined before its callers, which all lie in this file, so that each takes it in: a text set goes
// through it once per cell.
inline TBaseRowColRecord* TCellList::CreateStringRecord(const TRichString& text, int32_t xf, int32_t defaultXF) {
  if (text.Get_Length() == 0 && !AllowEnteringEmptyStrings())
    return xf == defaultXF ? nullptr : TBlankRecord::Shared();
  if (!FGlobals) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (text.Get_RTFRunCount() > 0) {
    if (TExcelFile* workbook = Workbook()) return FGlobals->SST->AddString(text, *workbook);
  }
  return FGlobals->SST->AddString(text.Value(), {});
}

TBaseRowColRecord* TCellList::CreateCellRecord(const TCellValue& value, int32_t xf, int32_t defaultXF) {
  switch (value.Kind) {
    case TCellContentKind::Empty:
      return xf == defaultXF ? nullptr : TBlankRecord::Shared();
    case TCellContentKind::Number:
    case TCellContentKind::DateTime: {
      const double number =
          value.IsDateTime() ? TVevDateTime::ToOADate(Dates1904(), value.Value) : value.Value;
      int32_t rk;
      if (TRKRecord::EncodeRK(number, rk)) return TRKRecord::CreateFromRK(rk).release();
      return new TNumberRecord(number);
    }
    case TCellContentKind::StringValue:
      return CreateStringRecord(value.Text, xf, defaultXF);
    case TCellContentKind::Boolean:
      return new TBoolErrRecord(value.Value != 0);
    case TCellContentKind::Error:
      return new TBoolErrRecord(static_cast<TVevFormulaErrorValue>(static_cast<int32_t>(value.Value)));
    default:
      // Formula cells come with the formula records.
      TVevMessages::ThrowException(VevErr::InternalError);
  }
}

TCellAndRowRecordList& TCellList::FindSettingRow(int32_t row) {
  // A row already stored is found without a search when every row before it is stored too; row
  // is checked by the caller.
  TCellAndRowRecordList* list = StoredRowAt(SettingSlot, row);
  if (!list && row < FCount) {
    const size_t at = LowerBound(row);
    if ((list = StoredRowAt(at, row))) SettingSlot = at;
  }
  if (!list) {
    list = &RowList(row);
    SettingSlot = LowerBound(row);
  }
  if (!list->RowRecord) list->RowRecord = std::make_unique<TRowRecord>(DefRowHeightVisual());
  return *list;
}

int32_t TCellList::DefaultXF(const TCellAndRowRecordList& list, int32_t col) const {
  int32_t xf = 0;
  if (list.RowRecord && list.RowRecord->IsFormatted())
    xf = list.RowRecord->Get_XF();
  else if (FColInfo && FColInfo->Get_Count() > 0)
    // A sheet without column records (most sheets built cell by cell) needs no search.
    FColInfo->GetXF(col, xf);
  return xf;
}

bool TCellList::FindForSet(const TCellAndRowRecordList& list, int32_t col, int32_t& index) {
  // Cells are mostly set left to right: one after the last of its row needs no search.
  index = list.Count();
  return index > 0 && list.Get_Item(index - 1).Get_Col() >= col && list.Find(col, index);
}

TCellAndRowRecordList& TCellList::PlaceCell(int32_t row, int32_t col, int32_t xf, int32_t& index, bool& found,
                                            int32_t& useXF, int32_t& defaultXF) {
  auto& list = SettingRow(row);
  defaultXF = DefaultXF(list, col);
  found = FindForSet(list, col, index);
  useXF = xf >= 0 ? xf : (found ? list.Get_Item(index).Get_XF() : defaultXF);
  return list;
}

template <class TMake>
void TCellList::PutCell(int32_t row, int32_t col, int32_t xf, TMake&& make, bool formula) {
  auto& list = SettingRow(row);
  // Cells are mostly set left to right: a value right of the row's last cell replaces nothing and
  // is appended without a search. Kept apart from the other cases so that it stays small enough
  // to be inlined into each setter.
  if (const int32_t count = list.Count(); !formula && (count == 0 || list.LastCol() < col)) {
    // The default format (the row's, else the column's) is looked up only when a value needs it.
    const auto defaultXF = [&] { return DefaultXF(list, col); };
    TCell cell;
    if (make(cell, xf >= 0 ? xf : defaultXF(), defaultXF)) list.AppendValue(cell);
    return;
  }
  PutCellAmong(list, col, xf, make);
}

template <class TMake>
void TCellList::PutCellAmong(TCellAndRowRecordList& list, int32_t col, int32_t xf, TMake& make) {
  const auto defaultXF = [&] { return DefaultXF(list, col); };
  int32_t index = 0;
  const bool found = FindForSet(list, col, index);
  const int32_t useXF = xf >= 0 ? xf : (found ? list.Get_Item(index).Get_XF() : defaultXF());
  TCell cell;
  if (!make(cell, useXF, defaultXF)) {
    if (found) list.RemoveAt(index);
    return;
  }
  if (found)
    list.Set_Item(index, cell);
  else
    // A value left of the row's last cell, or a formula anywhere: the row hears of a formula.
    list.Insert(index, cell);
}

void TCellList::SetNumberChecked(int32_t row, int32_t col, double number, int32_t xf) {
  PutCell(row, col, xf, [&](TCell& cell, int32_t useXF, const auto&) {
    // RK numbers live in the cell entry itself.
    int32_t rk;
    if (TRKRecord::EncodeRK(number, rk))
      cell = TCell::Create(col, useXF, rk);
    else
      cell = TCell::Create(col, useXF, new TNumberRecord(number));
    return true;
  });
}

void TCellList::SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  CheckRowCol(row, col);
  switch (value.Kind) {
    case TCellContentKind::Number:
      SetNumberChecked(row, col, value.Value, xf);
      return;
    case TCellContentKind::DateTime:
      SetNumberChecked(row, col, TVevDateTime::ToOADate(Dates1904(), value.Value), xf);
      return;
    case TCellContentKind::Formula: {
      // A formula is parsed before anything changes, so a text that does not parse leaves the cell.
      std::unique_ptr<TFormulaRecord> formula(CreateFormulaRecord(row, col, value));
      PutCell(
          row, col, xf,
          [&](TCell& cell, int32_t useXF, const auto&) {
            cell = TCell::Create(col, useXF, formula.release());
            return true;
          },
          true);
      return;
    }
    case TCellContentKind::StringValue:
      SetTextChecked(row, col, value.Text, xf);
      return;
    default:
      PutCell(row, col, xf, [&](TCell& cell, int32_t useXF, const auto& defaultXF) {
        TBaseRowColRecord* record = CreateCellRecord(value, useXF, defaultXF());
        if (!record) return false;
        cell = TCell::Create(col, useXF, record);
        return true;
      });
  }
}

void TCellList::SetValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) { SetCellValue(row, col, value, xf); }
void TCellList::SetValue(int32_t row, int32_t col, double number, int32_t xf) {
  CheckRowCol(row, col);
  SetNumberChecked(row, col, number, xf);
}
void TCellList::SetValue(int32_t row, int32_t col, const std::u16string& text, int32_t xf) {
  SetCellValue(row, col, TCellValue(text), xf);
}
void TCellList::SetValue(int32_t row, int32_t col, const TRichString& text, int32_t xf) {
  CheckRowCol(row, col);
  SetTextChecked(row, col, text, xf);
}

void TCellList::SetTextChecked(int32_t row, int32_t col, const TRichString& text, int32_t xf) {
  PutCell(row, col, xf, [&](TCell& cell, int32_t useXF, const auto& defaultXF) {
    // The default format matters only to an empty text, which may leave no cell.
    TBaseRowColRecord* record = CreateStringRecord(text, useXF, text.Get_Length() == 0 ? defaultXF() : -1);
    if (!record) return false;
    cell = TCell::Create(col, useXF, record);
    return true;
  });
}

void TCellList::SetFormat(int32_t row, int32_t col, int32_t xf) {
  CheckRowCol(row, col);
  EnsureRow(row);
  auto& list = *Cells(row);
  int32_t index = 0;
  if (list.Find(col, index))
    list.SetXF(index, xf);
  else
    list.Insert(index, TCell::CreateBlank(col, xf));
}

void TCellList::GetValue(int32_t row, int32_t col, int32_t index, TCellValue& value, int32_t& xf) const {
  xf = -1;
  // Without a cell the value is empty, also when the position is refused; a cell's value is
  // assigned once.
  const TCellAndRowRecordList* list = nullptr;
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) {
    value = TCellValue::Empty();
    XlsMessages::ThrowException(ErrInvalidRow, {row});
  }
  if (index < 0) {
    if (col < 0 || col > TVevConsts::Get_Max_Columns()) {
      value = TCellValue::Empty();
      XlsMessages::ThrowException(ErrInvalidColumn, {col});
    }
    if (row < FCount) list = Cells(row);
    if (!list || !list->Find(col, index)) {
      value = TCellValue::Empty();
      return;
    }
  } else {
    list = Cells(row);
    if (!list || index >= list->Count()) {
      value = TCellValue::Empty();
      XlsMessages::ThrowException(ErrInvalidColumn, {col});
    }
  }
  const TCell cell = list->Get_Item(index);
  xf = cell.Get_XF();
  value = CellValueOf(cell);
}

void TCellList::GetValueAndRecalc(int32_t, int32_t row, int32_t col, int32_t index, TExcelFile* workbook, TCalcState*,
                                  TCellValue& value) const {
  value = TCellValue::Empty();
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) XlsMessages::ThrowException(ErrInvalidRow, {row});
  if (col < 0 || col > TVevConsts::Get_Max_Columns()) XlsMessages::ThrowException(ErrInvalidColumn, {col});
  if (row >= FCount) return;
  const auto* list = Cells(row);
  int32_t at = index - 1;
  if (!list || (index >= 1 ? at >= list->Count() : !list->Find(col, at))) return;
  const TCell cell = list->Get_Item(at);
  // A formula counts with its cached result.
  if (const TFormulaRecord* formula = cell.Get_AsFormula())
    value = TCellValue::FromFormulaValue(formula->Get_Result());
  else
    value = cell.GetValue(workbook);
}

double TCellList::GetNumericValueAndRecalc(int32_t, int32_t row, int32_t col, int32_t index, TExcelFile*, TCalcState*,
                                           int32_t& kind, int32_t& errorCode) const {
  kind = static_cast<int32_t>(TCellContentKind::Empty);
  errorCode = 255;
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) XlsMessages::ThrowException(ErrInvalidRow, {row});
  if (col < 0 || col > TVevConsts::Get_Max_Columns()) XlsMessages::ThrowException(ErrInvalidColumn, {col});
  if (row >= FCount) return 0;
  const auto* list = Cells(row);
  int32_t at = index - 1;
  if (!list || (index >= 1 ? at >= list->Count() : !list->Find(col, at))) return 0;
  return list->Get_Item(at).GetNumericValue(kind, errorCode);
}

int32_t TCellList::GetXFFormat(int32_t row, int32_t col, int32_t index) const {
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) XlsMessages::ThrowException(ErrInvalidRow, {row});
  if (index < 0) {
    if (col < 0 || col > TVevConsts::Get_Max_Columns()) XlsMessages::ThrowException(ErrInvalidColumn, {col});
    if (row >= FCount) return -1;
    const auto* list = Cells(row);
    if (!list || !list->Find(col, index)) return -1;
    return list->Get_Item(index).Get_XF();
  }
  const auto* list = Cells(row);
  if (!list || index >= list->Count()) XlsMessages::ThrowException(ErrInvalidColumn, {col});
  return list->Get_Item(index).Get_XF();
}

void TCellList::GetCell(int32_t row, int32_t col, TCell& cell) const {
  cell = TCell::Create();
  if (row < 0 || row >= FCount) return;
  const auto* list = Cells(row);
  int32_t index = 0;
  if (list && list->Find(col, index)) cell = list->Get_Item(index);
}

void TCellList::ClearCell(int32_t row, int32_t col) {
  if (row < 0 || row >= FCount) return;
  auto* list = Cells(row);
  int32_t index = 0;
  if (list && list->Find(col, index)) list->RemoveAt(index);
}

void TCellList::AddRecord(TCell cell, int32_t row, bool checkValue) {
  CheckRowCol(row, cell.Get_Col());
  AddLoadedCell(LoadingRow(row), cell, checkValue);
}

TCellAndRowRecordList& TCellList::NextLoadingRow(int32_t row, int32_t atLeast) {
  TCellAndRowRecordList* last = LastAddedRow >= 0 ? StoredRowAt(LoadingSlot, LastAddedRow) : nullptr;
  if (last && row == LastAddedRow) return *last;
  if (!last && LastAddedRow >= 0 && LastAddedRow < FCount) last = Cells(LastAddedRow);
  if (row == LastAddedRow) last = nullptr;
  // The row before gives back the room it did not fill before the next row takes room.
  if (last) TrimLoadedRow(*last);
  size_t slot = LoadingSlot + 1;
  TCellAndRowRecordList* list = StoredRowAt(slot, row);
  if (!list) {
    list = &RowList(row);
    slot = LowerBound(row);
  }
  if (list->Count() == 0) ReserveLoadedRow(*list, std::max(last && last != list ? last->Count() : 0, atLeast));
  LastAddedRow = row;
  LoadingSlot = slot;
  return *list;
}

void TCellList::AddLoadedCell(TCellAndRowRecordList& list, TCell cell, bool checkValue) {
  // Cells mostly come in column order: one after the last has no formula to look for.
  const int32_t count = list.Count();
  const bool afterLast = count == 0 || list.Get_Item(count - 1).Get_Col() < cell.Get_Col();
  int32_t index = 0;
  if (checkValue && !afterLast && cell.Get_HasValue() && list.Find(cell.Get_Col(), index) &&
      SetRecordValue(list, index, cell)) {
    return; // taken by the formula
  }
  list.Add(cell);
}

void TCellList::AddRowRecord(int32_t row, std::unique_ptr<TRowRecord> rowRecord) {
  CheckRowCol(row, 0);
  // A file's rows mostly come in rising order: a row after the last one stored is appended
  // without a search, with room for as many cells as the row right before it holds.
  if (FRows.empty() || FRows.back().first < row) {
    const int32_t capacity = !FRows.empty() && FRows.back().first == row - 1 ? FRows.back().second->Count() : 0;
    TRowListPtr created = NewRow(FLoadingLeft > 0 ? 0 : capacity);
    static_cast<TCellAndRowRecordList&>(*created).RowRecord = std::move(rowRecord);
    FRows.emplace_back(row, std::move(created));
    FCount = std::max(FCount, row + 1);
    return;
  }
  auto& list = RowList(row);
  if (!list.RowRecord) list.RowRecord = std::move(rowRecord);
  // A second ROW record of the same row is dropped; the first one stays.
}

void TCellList::AddMultipleCells(TMultipleValueRecord& mulRecord, int32_t row) {
  // The cells of one record share their row: it is looked up once for all of them.
  TCellAndRowRecordList* list = nullptr;
  while (!mulRecord.Eof()) {
    const TCell cell = mulRecord.ExtractOneRecord();
    try {
      CheckRowCol(row, cell.Get_Col());
      if (!list) list = &LoadingRow(row);
      AddLoadedCell(*list, cell, true);
    } catch (...) {
      cell.FreeRec();
      throw;
    }
  }
}

void TCellList::AddLoadedValue(int32_t row, TCell cell) {
  CheckRowCol(row, cell.Get_Col());
  TCellAndRowRecordList& list = LoadingRow(row);
  if (!list.AppendValue(cell)) AddLoadedCell(list, cell, true);
}

void TCellList::AddLoadedCells(int32_t row, std::span<const TCell> cells) {
  if (cells.empty()) return;
  try {
    // The columns rise from the first cell to the last: the last one is the one to check.
    CheckRowCol(row, cells.back().Get_Col());
    TCellAndRowRecordList& list = LoadingRow(row);
    for (; !cells.empty(); cells = cells.subspan(1))
      if (!list.AppendValue(cells.front())) AddLoadedCell(list, cells.front(), true);
  } catch (...) {
    for (const TCell& cell : cells) cell.FreeRec();
    throw;
  }
}

void TCellList::AddLoadedRun(int32_t row, std::span<const TCell> cells, bool checkValue) {
  if (cells.empty()) return;
  try {
    int32_t lastCol = 0;
    for (const TCell& cell : cells) lastCol = std::max(lastCol, cell.Get_Col());
    CheckRowCol(row, lastCol);
    TCellAndRowRecordList& list = LoadingRow(row, static_cast<int32_t>(cells.size()));
    if (list.AppendValues(cells)) return;
    for (; !cells.empty(); cells = cells.subspan(1))
      if (!list.AppendValue(cells.front())) AddLoadedCell(list, cells.front(), checkValue);
  } catch (...) {
    for (const TCell& cell : cells) cell.FreeRec();
    throw;
  }
}

void TCellList::MergeFromPxlCells(TCellList& source) {
  const int32_t sourceCount = source.FCount;
  const int32_t base = FCount;
  for (int32_t row = 0; row < sourceCount; ++row)
    if (auto list = source.NilRecord(row)) {
      static_cast<TCellRecordList*>(list.get())->MoveToCache(FFormulaCache.get());
      TBaseRowColList::AddRow(base + row, std::move(list));
    }
}

int32_t TCellList::RowHeight(int32_t row, bool hiddenIsZero) const {
  if (!HasRow(row)) return -1;
  const TRowRecord& r = *Cells(row)->RowRecord;
  if (hiddenIsZero && r.IsHidden()) return 0;
  return r.Get_Height();
}

void TCellList::SetRowHeight(int32_t row, int32_t height) {
  AddRow(row);
  TRowRecord& r = *Cells(row)->RowRecord;
  r.Set_Height(height);
  r.ManualHeight();
}

void TCellList::AutoRowHeight(int32_t row, bool isAuto) {
  if (isAuto && !HasRow(row)) return;
  AddRow(row);
  TRowRecord& r = *Cells(row)->RowRecord;
  if (isAuto)
    r.AutoHeight();
  else
    r.ManualHeight();
}

bool TCellList::IsAutoRowHeight(int32_t row) const { return !HasRow(row) || Cells(row)->RowRecord->IsAutoHeight(); }

int32_t TCellList::RowOptions(int32_t row) const { return HasRow(row) ? Cells(row)->RowRecord->GetOptions() : 0; }

void TCellList::SetRowOptions(int32_t row, int32_t options) {
  AddRow(row);
  Cells(row)->RowRecord->SetOptions(options);
}

void TCellList::CollapseRows(int32_t row, int32_t level, int32_t childrenMode, bool isNode) {
  AddRow(row);
  Cells(row)->RowRecord->Collapse(level, childrenMode, isNode);
}

void TCellList::CalcRowGuts(TGutsRecord& guts) const {
  int32_t level = 0;
  for (const auto& [row, list] : FRows)
    if (auto* r = static_cast<const TCellAndRowRecordList*>(list.get())->RowRecord.get())
      level = std::max(level, r->GetRowOutlineLevel());
  guts.Set_RowLevel(level);
}

int32_t TCellList::DefRowHeightVisual() const {
  if (FSheetGlobals && FSheetGlobals->DefaultRowHeight) return FSheetGlobals->DefaultRowHeight->Get_Height();
  return 255;
}

void TCellList::KeepRowsTogeher(int32_t firstRow, int32_t endRow, int32_t level, bool replace) {
  if (level == 0) endRow = std::min(endRow, FCount);
  for (int32_t row = firstRow; row < endRow; ++row) {
    if (level == 0 && !HasRow(row)) continue;
    TRowRecord& r = level == 0 ? *Cells(row)->RowRecord : (AddRow(row), *Cells(row)->RowRecord);
    if (replace || r.KeepTogether() < level) r.SetKeepTogether(level);
  }
}

int32_t TCellList::GetKeepRowsTogeher(int32_t row) const { return HasRow(row) ? Cells(row)->RowRecord->KeepTogether() : 0; }

bool TCellList::HasKeepRowsTogether() const {
  for (const auto& [row, list] : FRows)
    if (auto* r = static_cast<const TCellAndRowRecordList*>(list.get())->RowRecord.get(); r && r->KeepTogether() != 0)
      return true;
  return false;
}

void TCellList::BreakPages(int32_t row, int32_t count) {
  const int32_t level = GetKeepRowsTogeher(row - 1);
  if (level <= 0) return;
  for (int32_t r = row; r < row + count; ++r) {
    if (!HasRow(r) || Cells(r)->RowRecord->KeepTogether() != level) {
      Cells(row - 1)->RowRecord->SetKeepTogether(0);
      return;
    }
  }
}

void TCellList::UsedRange(const TSheet* sheet, TXlsCellRange& range) const {
  range = TXlsCellRange(0, 0, 0, 0);
  CalcUsedRange(sheet, range);
}

void TCellList::CalcUsedRange(const TSheet* sheet, TXlsCellRange& range) const {
  int32_t firstRow = FCount;
  int32_t lastRow = FCount - 1;
  int32_t firstCol = -1;
  int32_t lastCol = 0; // one past the last column while computing
  int32_t group = -1;
  TCellAndRowRecordList* carrier = nullptr;
  bool carrierSet = false;
  for (const auto& [row, base] : FRows) {
    auto* list = static_cast<TCellAndRowRecordList*>(base.get());
    if (!list->RowRecord) continue;
    firstRow = std::min(firstRow, row);
    if (row / 16 != group) {
      group = row / 16;
      carrier = list;
      carrier->Set_rMinCol(0);
      carrier->Set_rMaxCol(0);
      carrierSet = false;
    }
    if (list->Count() == 0) continue;
    const int32_t first = list->Get_Item(0).Get_Col();
    const int32_t last = list->Get_Item(list->Count() - 1).Get_Col() + 1;
    if (firstCol < 0 || first < firstCol) firstCol = first;
    lastCol = std::max(lastCol, last);
    if (!carrierSet) {
      carrier->Set_rMinCol(first);
      carrier->Set_rMaxCol(last);
      carrierSet = true;
    } else {
      carrier->Set_rMinCol(std::min(carrier->Get_rMinCol(), first));
      carrier->Set_rMaxCol(std::max(carrier->Get_rMaxCol(), last));
    }
  }
  if (sheet) {
    ForEachNote(sheet->Notes.get(), [&](int32_t row, int32_t col) {
      firstRow = std::min(firstRow, row);
      lastRow = std::max(lastRow, row);
      if (firstCol < 0 || col < firstCol) firstCol = col;
      lastCol = std::max(lastCol, col + 1);
    });
    if (sheet->MergedCells) {
      {
        for (const TXlsCellRange& merged : sheet->MergedAreas()) {
          // A hostile record may give its corners in any order.
          const int32_t left = std::min(merged.Left, merged.Right);
          firstRow = std::min({firstRow, merged.Top, merged.Bottom});
          lastRow = std::max({lastRow, merged.Top, merged.Bottom});
          if (firstCol < 0 || left < firstCol) firstCol = left;
          lastCol = std::max(lastCol, std::max(merged.Left, merged.Right) + 1);
        }
      }
    }
  }
  if (FColInfo) {
    const int32_t minFormatted = FColInfo->MinFormattedCol();
    if (minFormatted >= 0 && (firstCol < 0 || minFormatted < firstCol)) firstCol = minFormatted;
    const int32_t maxFormatted = FColInfo->MaxFormattedCol();
    if (maxFormatted >= 0) lastCol = std::max(lastCol, maxFormatted + 1);
  }
  if (firstCol < 0) firstCol = 0;
  if (lastCol > 0) --lastCol;
  range = TXlsCellRange(firstRow, firstCol, lastRow, lastCol);
}

void TCellList::WriteDimensions(IDataStream& dataStream, const TXlsCellRange& range) {
  TDimensionsRecord::WriteDimensions(dataStream, range.Top, range.Bottom, range.Left, range.Right);
}

// Rows and cells past the last row or column of an XLS sheet are left out of a save (which
// reports them); rows inside keep their records.
TXlsCellRange TCellList::InXlsGrid(const TXlsCellRange& used) {
  TXlsCellRange r = used;
  r.Bottom = std::min(r.Bottom, Biff8Utils::MaxRow);
  r.Right = std::min(r.Right, Biff8Utils::MaxCol);
  r.Left = std::min(r.Left, r.Right);
  if (r.Top > r.Bottom) r = TXlsCellRange(0, 0, -1, r.Right);
  return r;
}

bool TCellList::HasCellsOutsideXls() const {
  for (auto it = FRows.rbegin(); it != FRows.rend(); ++it) {
    const auto* list = static_cast<const TCellAndRowRecordList*>(it->second.get());
    if (it->first > Biff8Utils::MaxRow) {
      if (list->RowRecord || list->Count() > 0) return true;
    } else if (list->Count() > 0 && list->Get_Item(list->Count() - 1).Get_Col() > Biff8Utils::MaxCol) {
      return true;
    }
  }
  return false;
}

// The empty cells of a sheet's merged areas, as the XLS save writes them. Readers of the format
// build their table of a sheet from its ROW records and cell records, not from DIMENSIONS, and
// refuse a file whose merged area reaches past that table; the applications that write the format
// give every cell of a merged area a record, the empty ones a blank with the format of the area's
// first cell. So every row of an area gets a ROW record whose columns span it, and every cell of
// it without a record a blank with the format of the first cell, or the format the first cell
// shows when it has no record itself. A blank costs bytes in the file and a cell in a reader's
// memory: once the areas of a sheet have taken MaxBlankCells cells, a larger area keeps its ROW
// records and its first cell's blank only, which is all a reader needs to take it in.
class TCellList::TMergedFill {
public:
  static constexpr int64_t MaxBlankCells = int64_t{1} << 20;

  // The areas of the sheet the save writes (all in the XLS grid for a whole sheet, those inside
  // range for a range), cut to the saved cells. Only a worksheet's are written.
  TMergedFill(const TCellList& cells, const TSheet* sheet, const TXlsCellRange* range, const TXlsCellRange& saved) {
    if (!sheet || !sheet->MergedCells || sheet->Get_SheetType() != TSheetType::Worksheet) return;
    std::vector<TXlsCellRange> areas;
    const TRangeList<TMergedCells>& entries = *sheet->MergedCells;
    for (int32_t i = 0; i < entries.Get_Count(); ++i) {
      const TMergedCells& entry = *entries.Get_Item(i);
      if (!range) {
        for (const TXlsCellRange& area : entry.XlsAreas()) areas.push_back(area);
        continue;
      }
      const TRangeValuesList& list = *entry.GetRangeValueList();
      for (int32_t k = 0; k < list.Get_Count(); ++k) {
        const TExcelRange& area = *list.Get_Item(k);
        TXlsCellRange inGrid;
        if (area.ContainedIn(range->Top, range->Left, range->Bottom, range->Right) &&
            TMergedCells::FitInXls(area.ToXlsCellRange(false), inGrid))
          areas.push_back(inGrid);
      }
    }
    int64_t left = MaxBlankCells;
    for (size_t order = 0; order < areas.size(); ++order) {
      TXlsCellRange a = areas[order];
      a.Top = std::max(a.Top, saved.Top);
      a.Left = std::max(a.Left, saved.Left);
      a.Bottom = std::min(a.Bottom, saved.Bottom);
      a.Right = std::min(a.Right, saved.Right);
      if (a.Top > a.Bottom || a.Left > a.Right) continue;
      FSpans.push_back(a);
      int32_t xf = 0;
      if (!cells.StoredXF(a.Top, a.Left, xf)) xf = cells.ShownXF(a.Top, a.Left);
      const int64_t count = int64_t{a.RowCount()} * a.ColCount();
      const bool whole = count <= left;
      if (whole) left -= count;
      FAreas.push_back({whole ? a : TXlsCellRange(a.Top, a.Left, a.Top, a.Left), xf, static_cast<int32_t>(order)});
    }
    // The rows the areas cover, as disjoint stretches each spanning the columns of its areas.
    std::sort(FSpans.begin(), FSpans.end(),
              [](const TXlsCellRange& a, const TXlsCellRange& b) { return a.Top < b.Top; });
    size_t kept = 0;
    for (const TXlsCellRange& a : FSpans) {
      if (kept > 0 && a.Top <= FSpans[kept - 1].Bottom) {
        TXlsCellRange& span = FSpans[kept - 1];
        span.Bottom = std::max(span.Bottom, a.Bottom);
        span.Left = std::min(span.Left, a.Left);
        span.Right = std::max(span.Right, a.Right);
      } else {
        FSpans[kept++] = a;
      }
    }
    FSpans.resize(kept);
    std::sort(FAreas.begin(), FAreas.end(), [](const TArea& a, const TArea& b) {
      return a.Range.Top != b.Range.Top ? a.Range.Top < b.Range.Top : a.Order < b.Order;
    });
  }

  // The first row from row on that an area covers; INT32_MAX for none.
  int32_t NextRow(int64_t row) const {
    if (FSpans.empty()) return INT32_MAX;
    const auto it = std::lower_bound(FSpans.begin(), FSpans.end(), row,
                                     [](const TXlsCellRange& span, int64_t r) { return span.Bottom < r; });
    return it == FSpans.end() ? INT32_MAX : static_cast<int32_t>(std::max<int64_t>(row, it->Top));
  }
  // Whether an area covers the row, with the first and last column of the areas over its stretch.
  bool Covers(int32_t row, int32_t& left, int32_t& right) const {
    if (FSpans.empty()) return false;
    auto it = std::upper_bound(FSpans.begin(), FSpans.end(), row,
                               [](int32_t r, const TXlsCellRange& span) { return r < span.Top; });
    if (it == FSpans.begin() || (--it)->Bottom < row) return false;
    left = it->Left;
    right = it->Right;
    return true;
  }
  // The columns of the row that take a blank unless they hold a cell, in disjoint runs in column
  // order; where areas overlap, the one further left (then first in the list) has the column.
  // Rows are asked in ascending order.
  std::span<const TFillRun> Runs(int32_t row) {
    FRuns.clear();
    if (FAreas.empty()) return FRuns;
    while (FNext < FAreas.size() && FAreas[FNext].Range.Top <= row) FActive.push_back(FNext++);
    std::erase_if(FActive, [&](size_t i) { return FAreas[i].Range.Bottom < row; });
    std::sort(FActive.begin(), FActive.end(), [&](size_t a, size_t b) {
      const TArea& x = FAreas[a];
      const TArea& y = FAreas[b];
      return x.Range.Left != y.Range.Left ? x.Range.Left < y.Range.Left : x.Order < y.Order;
    });
    int32_t done = -1;
    for (const size_t i : FActive) {
      const TArea& area = FAreas[i];
      if (area.Range.Top > row) continue;
      const int32_t first = std::max(area.Range.Left, done + 1);
      if (first <= area.Range.Right) FRuns.push_back({first, area.Range.Right, area.XF});
      done = std::max(done, area.Range.Right);
    }
    return FRuns;
  }

private:
  struct TArea {
    TXlsCellRange Range; // the cells that take blanks
    int32_t XF;          // the format of the area's first cell
    int32_t Order;       // its place among the sheet's areas
  };
  std::vector<TXlsCellRange> FSpans;
  // The areas by first row, then by order; FNext is the first that no row asked reached yet.
  std::vector<TArea> FAreas;
  size_t FNext = 0;
  std::vector<size_t> FActive;
  std::vector<TFillRun> FRuns;
};

bool TCellList::StoredXF(int32_t row, int32_t col, int32_t& xf) const {
  if (row < 0 || row >= FCount) return false;
  const TCellAndRowRecordList* list = Cells(row);
  int32_t index = 0;
  if (!list || !list->Find(col, index)) return false;
  xf = list->Get_Item(index).Get_XF();
  return true;
}

int32_t TCellList::ShownXF(int32_t row, int32_t col) const {
  if (const TCellAndRowRecordList* list = row >= 0 && row < FCount ? Cells(row) : nullptr) return DefaultXF(*list, col);
  int32_t xf = 0;
  if (FColInfo && FColInfo->Get_Count() > 0) FColInfo->GetXF(col, xf);
  return xf;
}

int64_t TCellList::SaveRowWithFill(TRecordBuffer* buffer, TSaveData* saveData, const TXlsCellRange& range, int32_t row,
                                   const TCellAndRowRecordList* list, std::span<const TFillRun> runs) const {
  // The columns of the runs that hold no cell, in order.
  std::vector<TFillRun> gaps;
  const int32_t count = list ? list->Count() : 0;
  for (const TFillRun& run : runs) {
    int32_t index = count;
    if (list) list->Find(run.First, index);
    for (int32_t col = run.First; col <= run.Last; ++index) {
      const int32_t stored = index < count ? list->Get_Item(index).Get_Col() : INT32_MAX;
      if (stored > col) gaps.push_back({col, std::min(stored - 1, run.Last), run.XF});
      if (stored >= run.Last) break;
      col = stored + 1;
    }
  }
  int64_t total = 0;
  // The stored cells of the row from column next on are not written yet.
  int32_t next = range.Left;
  const auto storedUpTo = [&](int32_t last) {
    if (list && last >= next)
      total += list->SaveAndCalcRange(buffer, saveData, TXlsCellRange(row, next, row, last), row);
  };
  // Gaps next to each other are one MULBLANK, or a BLANK for a single cell.
  for (size_t g = 0; g < gaps.size();) {
    size_t end = g + 1;
    while (end < gaps.size() && gaps[end].First == gaps[end - 1].Last + 1) ++end;
    const int32_t first = gaps[g].First;
    const int32_t last = gaps[end - 1].Last;
    storedUpTo(first - 1);
    const int32_t cells = last - first + 1;
    const int32_t body = cells == 1 ? 6 : 6 + 2 * cells;
    if (buffer) {
      uint8_t* p = buffer->Record(cells == 1 ? 0x0201 : 0x00BE, body);
      p = TRecordBuffer::Put16(p, static_cast<uint32_t>(row));
      p = TRecordBuffer::Put16(p, static_cast<uint32_t>(first));
      for (size_t k = g; k < end; ++k) {
        const int32_t xf = saveData->GetBiff8FromCellXF(gaps[k].XF);
        Biff8Utils::CheckXF(xf);
        for (int32_t col = gaps[k].First; col <= gaps[k].Last; ++col)
          p = TRecordBuffer::Put16(p, static_cast<uint32_t>(xf));
      }
      if (cells > 1) TRecordBuffer::Put16(p, static_cast<uint32_t>(last));
    }
    total += 4 + body;
    next = last + 1;
    g = end;
  }
  storedUpTo(range.Right);
  return total;
}

int64_t TCellList::SaveOrCalc(IDataStream* dataStream, TSaveData* saveData, const TXlsCellRange* range,
                              const TSheet* sheet) const {
  TXlsCellRange used;
  CalcUsedRange(sheet, used);
  const TXlsCellRange r = range ? *range : InXlsGrid(used);
  if (dataStream) WriteDimensions(*dataStream, r);
  int64_t total = DimensionsSize;
  TMergedFill fill(*this, sheet, range, r);
  // A row that only merged areas cover gets a plain ROW record.
  const TRowRecord plainRow(DefRowHeightVisual());
  // Rows and cells reach the stream in blocks of whole records.
  std::optional<TRecordBuffer> buffer;
  if (dataStream) buffer.emplace(*dataStream);
  TRecordBuffer* out = buffer ? &*buffer : nullptr;
  // The column bounds of the ROW records of a 16-row group come from its first row with a ROW
  // record (CalcUsedRange put them there); none (0, 0) for a group without one.
  int32_t group = -1;
  int32_t groupFirst = 0, groupLimit = 0;
  size_t pos = LowerBound(std::max(r.Top, 0));
  for (int64_t blockStart = std::max(r.Top, 0); blockStart <= r.Bottom; blockStart += 32) {
    if (pos >= FRows.size() && fill.NextRow(blockStart) > r.Bottom) break;
    const int64_t blockEnd = std::min<int64_t>(blockStart + 31, r.Bottom);
    size_t end = pos;
    while (end < FRows.size() && FRows[end].first <= blockEnd) ++end;
    // Calls each(row, list) for the rows of the block in order: the stored ones with their list,
    // those only merged areas cover with none.
    const auto eachRow = [&](auto&& each) {
      size_t i = pos;
      for (int64_t row = blockStart;;) {
        const int64_t stored = i < end ? FRows[i].first : INT64_MAX;
        const int64_t covered = stored == row ? row : fill.NextRow(row);
        const int64_t at = std::min(stored, covered);
        if (at > blockEnd) return;
        const auto* list = at == stored ? static_cast<const TCellAndRowRecordList*>(FRows[i++].second.get()) : nullptr;
        each(static_cast<int32_t>(at), list);
        row = at + 1;
      }
    };
    eachRow([&](int32_t row, const TCellAndRowRecordList* list) {
      int32_t left = 0, right = 0;
      const bool covered = fill.Covers(row, left, right);
      const TRowRecord* rowRecord = list && list->RowRecord ? list->RowRecord.get() : covered ? &plainRow : nullptr;
      if (!rowRecord) return;
      if (row / 16 != group) {
        group = row / 16;
        groupFirst = groupLimit = 0;
        for (size_t c = LowerBound(group * 16); c < FRows.size() && FRows[c].first < (group + 1) * 16; ++c) {
          const auto* carrier = static_cast<const TCellAndRowRecordList*>(FRows[c].second.get());
          if (!carrier->RowRecord) continue;
          groupFirst = carrier->Get_rMinCol();
          groupLimit = carrier->Get_rMaxCol();
          break;
        }
      }
      int32_t first = groupFirst, limit = groupLimit;
      if (covered) {
        first = limit > 0 ? std::min(first, left) : left;
        limit = std::max(limit, right + 1);
      }
      if (out) rowRecord->SaveRangeToBuffer(*out, *saveData, first, limit, row, r.Left, r.Right);
      total += TRowRecord::RecordSize;
    });
    eachRow([&](int32_t row, const TCellAndRowRecordList* list) {
      const std::span<const TFillRun> runs = fill.Runs(row);
      if (!runs.empty())
        total += SaveRowWithFill(out, saveData, r, row, list, runs);
      else if (list)
        total += list->SaveAndCalcRange(out, saveData, r, row);
    });
    pos = end;
  }
  if (out) out->Flush();
  return total;
}

const TSheet* TCellList::SavedSheet(const TSaveData* saveData) const {
  const TSheet* sheet = saveData ? saveData->CurrentSheet : nullptr;
  return sheet && sheet->Cells.get() == this ? sheet : nullptr;
}

void TCellList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  TXlsCellRange used;
  CalcUsedRange(used);
  size_t pos = LowerBound(std::max(used.Top, 0));
  for (int64_t blockStart = std::max(used.Top, 0); blockStart <= used.Bottom && pos < FRows.size(); blockStart += 32) {
    const int64_t blockEnd = std::min<int64_t>(blockStart + 31, used.Bottom);
    size_t end = pos;
    while (end < FRows.size() && FRows[end].first <= blockEnd) ++end;
    for (size_t i = pos; i < end; ++i) {
      const auto* list = static_cast<const TCellAndRowRecordList*>(FRows[i].second.get());
      if (list->RowRecord) list->RowRecord->SaveToPxl(pxlStream, FRows[i].first, saveData);
    }
    for (size_t i = pos; i < end; ++i) FRows[i].second->SaveToPxl(pxlStream, saveData, FRows[i].first);
    pos = end;
  }
}

void TCellList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  SaveOrCalc(&dataStream, &saveData, range, SavedSheet(&saveData));
}

void TCellList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range,
                             const TSheet* sheet) const {
  SaveOrCalc(&dataStream, &saveData, range, sheet && sheet->Cells.get() == this ? sheet : nullptr);
}

int64_t TCellList::TotalSizeAll() const { return SaveOrCalc(nullptr, nullptr, nullptr, nullptr); }

int64_t TCellList::TotalRangeSize(const TXlsCellRange& range) const {
  return SaveOrCalc(nullptr, nullptr, &range, nullptr);
}

int64_t TCellList::TotalSheetSize(const TSheet* sheet, const TXlsCellRange* range) const {
  return SaveOrCalc(nullptr, nullptr, range, sheet && sheet->Cells.get() == this ? sheet : nullptr);
}

void TCellList::DeleteEmptyRowRecords(int32_t defRowHeight, int32_t defRowFlags, const TNoteList* notes) {
  const bool hiddenByDefault = (defRowFlags & 2) != 0;
  std::vector<int32_t> noteRows;
  ForEachNote(notes, [&](int32_t row, int32_t) { noteRows.push_back(row); });
  std::sort(noteRows.begin(), noteRows.end());
  const auto holdsNote = [&](int32_t row) { return std::binary_search(noteRows.begin(), noteRows.end(), row); };
  for (int32_t i = static_cast<int32_t>(FRows.size()) - 1; i >= 0; --i) {
    const int32_t row = FRows[static_cast<size_t>(i)].first;
    auto* list = static_cast<TCellAndRowRecordList*>(FRows[static_cast<size_t>(i)].second.get());
    if (list->Count() > 0) {
      if (!list->RowRecord) list->RowRecord = std::make_unique<TRowRecord>(DefRowHeightVisual());
      continue;
    }
    // Rows past the last stored one hold nothing: they go with the trailing rows.
    if (static_cast<size_t>(i) == FRows.size() - 1) FCount = row + 1;
    if (list->RowRecord && (list->RowRecord->IsModified(defRowHeight, hiddenByDefault) || holdsNote(row))) continue;
    if (row == FCount - 1)
      RemoveAt(row);
    else
      list->RowRecord.reset();
  }
}

void TCellList::FixRows(int32_t firstRow) {
  for (size_t i = LowerBound(firstRow); i < FRows.size(); ++i) {
    auto* list = static_cast<TCellAndRowRecordList*>(FRows[i].second.get());
    if (list->Count() > 0 && !list->RowRecord) list->RowRecord = std::make_unique<TRowRecord>(DefRowHeightVisual());
  }
}

} // namespace sarvex
