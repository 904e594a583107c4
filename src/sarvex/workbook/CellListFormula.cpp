// The formula half of the cell store: formula cells set from values and from loaded records,
// their link into the sheet's formula cache and the lookups formula records make of the store.
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/SST.h"

namespace sarvex {

// ---- the rows' link into the formula cache

void TCellRecordList::OnAdd(const TCell& cell, int32_t) {
  if (!FormulaCache) return;
  if (TFormulaRecord* formula = cell.Get_AsFormula()) {
    formula->Col = cell.Get_Col();
    FormulaCache->Add(formula);
  }
}

void TCellRecordList::OnDelete(const TCell& cell, int32_t) {
  if (!FormulaCache) return;
  if (TFormulaRecord* formula = cell.Get_AsFormula(); formula && FormulaCache->Contains(formula))
    FormulaCache->Delete(formula);
}

TCellRecordList::~TCellRecordList() {
  // Records freed with the row leave the cache first, whichever way the row goes; a sheet
  // without formulas has nothing to look for.
  if (!FormulaCache || FormulaCache->IsEmpty()) return;
  for (int32_t i = Count() - 1; i >= 0; --i) OnDelete(FList[static_cast<size_t>(i)], i);
}

void TCellRecordList::ReleaseBeside(const TSSTEntryAreas& strings) {
  if (FormulaCache && !FormulaCache->IsEmpty())
    for (int32_t i = Count() - 1; i >= 0; --i) OnDelete(FList[static_cast<size_t>(i)], i);
  // An inline number holds no record, and a string of the table is told by its address, so
  // neither is read.
  for (auto it = FList.rbegin(); it != FList.rend(); ++it)
    if (TBaseRowColRecord* rec = it->Get_Rec(); rec && !strings.Holds(rec)) rec->FreeRec();
  FList.clear();
}

void TCellRecordList::MoveToCache(TFormulaCache* formulaCache) {
  if (formulaCache == FormulaCache) return;
  for (int32_t i = Count() - 1; i >= 0; --i) OnDelete(FList[static_cast<size_t>(i)], i);
  FormulaCache = formulaCache;
  for (int32_t i = 0; i < Count(); ++i) OnAdd(FList[static_cast<size_t>(i)], i);
}

// ---- setting and reading formula cells

TFormulaRecord* TCellList::CreateFormulaRecord(int32_t row, int32_t col, const TCellValue& value) {
  TExcelFile* workbook = Workbook();
  const int32_t sheet = workbook ? workbook->Get_ActiveSheet() : 1;
  TFormulaConvertTextToInternal parser(workbook, sheet, false, value.Text.Value(), true);
  parser.SetStartForRelativeRefs(row, col);
  parser.Parse();
  TFormula formula = TFormula::Create(value.Text.Value(), value.FormulaResult, value.FormulaSpan);
  return TFormulaRecord::Create(row, col, TXlsCellRange::Null(), parser.GetTokens(), nullptr, formula, 0, Dates1904(),
                                0, false)
      .release();
}

void TCellList::SetValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf,
                         std::unique_ptr<TParsedTokenList> tokens) {
  if (!tokens) {
    SetValue(row, col, value, xf);
    return;
  }
  CheckRowCol(row, col);
  std::unique_ptr<TFormulaRecord> formula = TFormulaRecord::Create(
      row, col, TXlsCellRange::Null(), std::move(tokens), nullptr, TFormula::Null(), 0, Dates1904(), 0, false);
  formula->Result = TSingleFormulaValue::Empty();
  int32_t index = 0, useXF = 0, defaultXF = 0;
  bool found = false;
  auto& list = PlaceCell(row, col, xf, index, found, useXF, defaultXF);
  const TCell cell = TCell::Create(col, useXF, formula.release());
  if (found)
    list.Set_Item(index, cell);
  else
    list.Insert(index, cell);
}

TCellValue TCellList::RecordValueOf(TBaseRowColRecord* rec) const {
  if (!rec) return TCellValue::Empty();
  // The record's kind is asked once: a text, the most common record, builds its value straight
  // from its entry, without the cell's own lookups and a second virtual call.
  switch (rec->CellType()) {
  case 3: {
    const TExcelFile* workbook = Workbook();
    const bool r1c1 = workbook && workbook->FormulaReferenceStyle == TReferenceStyle::R1C1;
    return static_cast<const TFormulaRecord*>(rec)->GetValue(this, r1c1, false);
  }
  case 4: return static_cast<const TSSTEntry*>(rec)->TSSTEntry::GetValue(Workbook());
  default: {
    // Any other value record gives its own value, as the cell would.
    const TCellRecord* value = rec->AsCellRecord();
    return value ? value->GetValue(Workbook()) : TCellValue::Empty();
  }
  }
}

bool TCellList::SetRecordValue(TCellAndRowRecordList& list, int32_t index, const TCell& cell) {
  const TCell existing = list.Get_Item(index);
  TFormulaRecord* formula = existing.Get_AsFormula();
  if (!formula || cell.Get_AsFormula()) return false;
  formula->SetFormulaResult(cell.GetValue(Workbook()), Dates1904());
  if (existing.Get_XF() != cell.Get_XF()) list.SetXF(index, cell.Get_XF());
  cell.FreeRec();
  return true;
}

TFormulaRecord* TCellList::GetFormula(int32_t row, int32_t col) const {
  if (row < 0 || row >= Get_Count() || col < 0 || col > TVevConsts::Get_Max_Columns()) return nullptr;
  const auto* list = Cells(row);
  int32_t index = 0;
  if (!list || !list->Find(col, index)) return nullptr;
  return list->Get_Item(index).Get_AsFormula();
}

TParsedTokenList* TCellList::GetFormulaTokens(int32_t row, int32_t col) const {
  const TFormulaRecord* formula = GetFormula(row, col);
  return formula ? formula->GetData() : nullptr;
}

bool TCellList::FoundArrayFormula(int32_t row, int32_t col, TArrayRecord*& arrayRecord) const {
  const TFormulaRecord* formula = GetFormula(row, col);
  arrayRecord = formula ? formula->Array.get() : nullptr;
  return arrayRecord != nullptr;
}

bool TCellList::FoundTableFormula(int32_t row, int32_t col, TTableRecord*& tableRecord) const {
  const TFormulaRecord* formula = GetFormula(row, col);
  tableRecord = formula ? formula->Table.get() : nullptr;
  return tableRecord != nullptr;
}

void TCellList::ClearFormulaResults() { FFormulaCache->ClearResults(); }

// ---- what formula text reads of the sheet

const TParsedTokenList* ICellList::ArrayFormula(int32_t row, int32_t col) const {
  TArrayRecord* array = nullptr;
  return FoundArrayFormula(row, col, array) && array ? array->Formula.get() : nullptr;
}

std::optional<TTableFormulaInputs> ICellList::TableFormula(int32_t row, int32_t col) const {
  TTableRecord* table = nullptr;
  if (!FoundTableFormula(row, col, table) || !table) return std::nullopt;
  TTableFormulaInputs inputs;
  inputs.OptionFlags = table->OptionFlags;
  inputs.FirstInputRow = table->FirstInputRow;
  inputs.FirstInputCol = table->FirstInputCol;
  inputs.SecondInputRow = table->SecondInputRow;
  inputs.SecondInputCol = table->SecondInputCol;
  return inputs;
}

} // namespace sarvex
