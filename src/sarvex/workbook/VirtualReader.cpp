/*
 * Turns the cells a loader produces into cell-read events, staying one cell behind the loader.
 * Read first flushes the cell held from the call before, then either holds the new one or, once
 * the handler has asked to stop, drops it. Flush works out the value, raises the event and takes
 * over the handler's choice of stop and next sheet, which the workbook's loading loop consults
 * before it moves on. Formulas that own arrays or tables outlive their own event in the cell list,
 * because member cells that come later look them up there; ClearSheet ends their life.
 */
#include "sarvex/workbook/VirtualReader.h"

#include <algorithm>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

// ---- T2dCellList

void T2dCellList::Add(const TXlsCellRange& range, TFormulaRecord* formula) {
  for (const TArray& a : FArrays) {
    // The ranges share a cell that is a member of both (the owners' own cells excepted).
    const int32_t top = std::max(a.Range.Top, range.Top), bottom = std::min(a.Range.Bottom, range.Bottom);
    const int32_t left = std::max(a.Range.Left, range.Left), right = std::min(a.Range.Right, range.Right);
    if (top > bottom || left > right) continue;
    // An owner's own cell, if it lies in the shared block at all, is the block's top-left cell, so
    // two rows and two columns are enough to find a real clash, however large the ranges. With
    // A1:C3 stored and B2:D4 added, the block is B2:C3: B2 is passed over as the new owner's cell,
    // then C2 is a member of both and the file is refused.
    for (int32_t row = top; row <= bottom && row <= top + 1; ++row)
      for (int32_t col = left; col <= right && col <= left + 1; ++col)
        if (a.Holds(row, col) && !(row == range.Top && col == range.Left))
          XlsMessages::ThrowReadError(
              XlsErr::ErrExcelInvalid, u"the array formula at " +
                                           TCellAddress(range.Top + 1, range.Left + 1).Get_CellRef() +
                                           u" overlaps the range of the one at " +
                                           TCellAddress(a.Range.Top + 1, a.Range.Left + 1).Get_CellRef());
  }
  FArrays.push_back({range, formula});
}

TFormulaRecord* T2dCellList::Get(int32_t row, int32_t col) const {
  for (const TArray& a : FArrays)
    if (a.Holds(row, col)) return a.Formula;
  return nullptr;
}

// ---- TVirtualCellList

TVirtualCellList::TVirtualCellList(TExcelFile* /*workbook*/, TWorkbook* workbookModel)
    : FWorkbookModel(workbookModel) {}

TVirtualCellList::~TVirtualCellList() { ClearSheet(); }

TWorkbookGlobals* TVirtualCellList::Get_Globals() const {
  return FWorkbookModel ? FWorkbookModel->Globals.get() : nullptr;
}

bool TVirtualCellList::FoundArrayFormula(int32_t row, int32_t col, TArrayRecord*& arrayRecord) const {
  const auto found = FArrays.find(Key(row, col));
  arrayRecord = found != FArrays.end() ? found->second->Array.get() : nullptr;
  return arrayRecord != nullptr;
}

bool TVirtualCellList::FoundTableFormula(int32_t row, int32_t col, TTableRecord*& tableRecord) const {
  const auto found = FTables.find(Key(row, col));
  tableRecord = found != FTables.end() ? found->second->Table.get() : nullptr;
  return tableRecord != nullptr;
}

void TVirtualCellList::AddArray(int32_t row, int32_t col, std::unique_ptr<TFormulaRecord> formula) {
  if (!FArrays.emplace(Key(row, col), std::move(formula)).second)
    XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, u"cell " + TCellAddress(row + 1, col + 1).Get_CellRef() +
                                                             u" holds a second array formula");
}

void TVirtualCellList::AddTable(int32_t row, int32_t col, TFormulaRecord* formula) {
  if (!FTables.emplace(Key(row, col), formula).second)
    XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, u"cell " + TCellAddress(row + 1, col + 1).Get_CellRef() +
                                                             u" holds a second data table");
}

bool TVirtualCellList::HasRecord(int32_t row, int32_t col) const {
  return FArrays.contains(Key(row, col)) || FTables.contains(Key(row, col));
}

void TVirtualCellList::ClearSheet() {
  // The tables go first: their entries are bare pointers to formulas that FArrays owns and frees.
  FTables.clear();
  FArrays.clear();
}

// ---- TVirtualReader

TVirtualReader::TVirtualReader(TExcelFile* workbook, TWorkbook* workbookModel)
    : FWorkbook(workbook), FEventArgs(std::make_unique<TVirtualCellReadEventArgs>()),
      FVirtualCellList(std::make_unique<TVirtualCellList>(workbook, workbookModel)) {}

TVirtualReader::~TVirtualReader() {
  // A formula the cell list keeps is freed by the list, not here.
  if (NeedsFreeing()) FPendingCell.FreeRec();
}

void TVirtualReader::StartReading() {
  TVirtualCellStartReadingEventArgs e(*FWorkbook);
  FWorkbook->OnVirtualCellStartReading(FWorkbook, e);
  // A handler that leaves the sheet name empty stops the whole read before a single cell is
  // loaded.
  FStopAll = e.SheetToRead.empty();
  FNextSheet = e.SheetToRead;
}

void TVirtualReader::EnsureSheetNames() {
  if (FSheetNames) return;
  auto names = std::make_shared<std::vector<std::u16string>>();
  const int32_t count = FWorkbook->Get_SheetCount();
  names->reserve(static_cast<size_t>(count));
  // GetSheetName counts from 1 and the vector from 0, so the 0-based nextSheet given to Flush
  // indexes the names directly.
  for (int32_t i = 1; i <= count; ++i) names->push_back(FWorkbook->GetSheetName(i));
  FSheetNames = std::move(names);
  FEventArgs->SetSheetNames(FSheetNames);
}

bool TVirtualReader::NeedsFreeing(const TCell& cell, int32_t row) const {
  const TBaseRowColRecord* rec = cell.Get_Rec();
  // 0x0006 is the FORMULA record, the one kind the cell list can keep. A kept formula is
  // recognised by its cell, not its pointer, and the list counts rows from 0: row 5 here is looked
  // up as row 4.
  if (!rec || rec->Get_GetId() != 0x0006) return true;
  return !FVirtualCellList->HasRecord(row - 1, cell.Get_Col());
}

TFormulaRecord* TVirtualReader::PendingFormula(int32_t row, int32_t col) const {
  if (!FHasPending || FPendingRow != row + 1 || FPendingCell.Get_Col() != col) return nullptr;
  return FPendingCell.Get_AsFormula();
}

void TVirtualReader::Read(int32_t sheet, int32_t row, TCell cell) {
  // This must come first: the handler it runs may set FStopSheet, which decides what happens to
  // the new cell, and if it throws, nothing has been taken from the caller yet.
  Flush(sheet - 1);
  if (!FStopSheet) {
    // The owner of an array or a table stays alive for the members that follow it.
    if (TFormulaRecord* formula = cell.Get_AsFormula(); formula && (formula->Array || formula->Table)) {
      if (formula->Table) FVirtualCellList->AddTable(row - 1, cell.Get_Col(), formula);
      // From here the list owns the formula, and NeedsFreeing answers false for its cell, so Flush
      // reports it without freeing it.
      FVirtualCellList->AddArray(row - 1, cell.Get_Col(), std::unique_ptr<TFormulaRecord>(formula));
    }
    FPendingSheet = sheet;
    FPendingRow = row;
    FPendingCell = cell;
    FHasPending = true;
    return;
  }
  // The sheet is not read any further: the cell is never reported.
  if (NeedsFreeing(cell, row)) cell.FreeRec();
}

void TVirtualReader::Flush(int32_t nextSheet) {
  EnsureSheetNames();
  // With nothing held back no event is raised, so the proposed sheet stands as the choice. An
  // index past the end, such as 3 in a workbook of 3 sheets, leaves the name empty, which ends the
  // loading loop.
  if (!FHasPending) {
    FNextSheet.clear();
    if (nextSheet >= 0 && static_cast<size_t>(nextSheet) < FSheetNames->size())
      FNextSheet = (*FSheetNames)[static_cast<size_t>(nextSheet)];
    return;
  }
  const TCell cell = FPendingCell;
  // The held-back cell leaves the reader before the handler runs, so that a handler that fails
  // leaves nothing to report twice; it is freed below in every case.
  FHasPending = false;
  try {
    // Members of arrays and tables find their owners through the kept formulas.
    const TFormulaRecord* formula = cell.Get_AsFormula();
    TCellValue value =
        formula ? formula->GetValue(FVirtualCellList.get(), FWorkbook->FormulaReferenceStyle == TReferenceStyle::R1C1,
                                    false)
                : cell.GetValue(FWorkbook);
    FEventArgs->SetData(FPendingSheet, FPendingRow, cell.Get_Col() + 1, std::move(value), cell.Get_XF(), nextSheet);
    FWorkbook->OnVirtualCellRead(FWorkbook, *FEventArgs);
  } catch (...) {
    if (NeedsFreeing(cell, FPendingRow)) cell.FreeRec();
    FPendingCell = TCell();
    throw;
  }
  FNextSheet = FEventArgs->NextSheet;
  if (FEventArgs->Stop) FStopSheet = true;
  // A stop that names no next sheet ends the whole read. With a name only the current sheet ends,
  // and FStopSheet stays set until the loading loop calls ClearStopSheet.
  if (FStopSheet && FNextSheet.empty()) FStopAll = true;
  if (NeedsFreeing(cell, FPendingRow)) cell.FreeRec();
  FPendingCell = TCell();
}

void TVirtualReader::ClearSheet() {
  FVirtualCellList->ClearSheet();
  // The member ranges point at owner formulas without owning them, so they must be forgotten
  // together with the kept formulas.
  FArrayMembers.ClearSheet();
}

std::unique_ptr<TFormulaRecord> TVirtualReader::GetArray(int32_t row, int32_t col) const {
  // The owner's own cell does not count as a member, so it yields null just as a cell outside the
  // arrays does.
  const TFormulaRecord* owner = FArrayMembers.Get(row, col);
  if (!owner) return nullptr;
  return TFormulaRecord::Create(row, col, TXlsCellRange::Null(), owner->CloneData(), nullptr, TFormula::Create(),
                                owner->OptionFlags, false, 0, owner->Get_bx());
}

} // namespace sarvex
