/*
 * Keeps two views of a sheet's formulas: shared formulas looked up by a 64-bit key, and a doubly
 * linked list of formula records. The list owns nothing; its links live in the records, so a
 * record can be in one cache at a time. Most cache methods walk from FFirst through Next and pass
 * the edit on to each record.
 */
#include "sarvex/workbook/FormulaCache.h"

#include <cassert>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/FormulaRecord.h"

namespace sarvex {

// ---- shared formulas

TSharedFormula::TSharedFormula(TWorkbookGlobals* globals, uint64_t key, std::span<const uint8_t> body) : Key(key) {
  if (body.size() < 10) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // The token length is little-endian: bytes 1B 00 mean 27 bytes, read from offset 10.
  const int32_t length = body[8] | (body[9] << 8);
  bool hasSubtotal = false, hasAggregate = false;
  // The key holds the row in its upper 32 bits and the column in its lower ones, as
  // TFormulaRecord::IsExp builds it.
  Tokens = TFormulaBiff8::Read(globals, static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFFu), body,
                               10, length, true, hasSubtotal, hasAggregate);
}

TSharedFormula* TShrFmlaRecordList::Add(std::unique_ptr<TSharedFormula> formula) {
  // The null placeholder leaves the argument untouched when the key exists; the duplicate is then
  // freed on return.
  auto [it, added] = FItems.try_emplace(formula->Key, nullptr);
  if (added) it->second = std::move(formula);
  return it->second.get();
}

bool TShrFmlaRecordList::TryGetValue(uint64_t key, TSharedFormula*& formula) const {
  const auto it = FItems.find(key);
  formula = it == FItems.end() ? nullptr : it->second.get();
  return formula != nullptr;
}

// ---- formula cache

void TFormulaCache::Add(TFormulaRecord* formula) {
  formula->Prev = FLast;
  formula->Next = nullptr;
  if (!FFirst)
    FFirst = formula;
  else
    FLast->Next = formula;
  FLast = formula;
}

void TFormulaCache::Delete(TFormulaRecord* formula) {
  // No Prev means the head of the list, so FFirst has to move on instead of a neighbour.
  if (!formula->Prev) {
    assert(FFirst == formula);
    FFirst = formula->Next;
  } else {
    formula->Prev->Next = formula->Next;
  }
  if (!formula->Next) {
    assert(FLast == formula);
    FLast = formula->Prev;
  } else {
    formula->Next->Prev = formula->Prev;
  }
  formula->Prev = nullptr;
  formula->Next = nullptr;
}

bool TFormulaCache::Contains(const TFormulaRecord* formula) const {
  // Looks only at the neighbouring link, so it takes constant time; a record without Prev is
  // listed only if it is the head.
  return formula->Prev ? formula->Prev->Next == formula : FFirst == formula;
}

void TFormulaCache::Clear() {
  // The links inside the records stay as they are, so this suits records that are being dropped.
  FFirst = nullptr;
  FLast = nullptr;
}

int32_t TFormulaCache::Count() const {
  int32_t count = 0;
  for (const TFormulaRecord* f = FFirst; f; f = f->Next) ++count;
  return count;
}

void TFormulaCache::ArrangeInsertRangeRows(const TXlsCellRange& range, int32_t rowCount, TSheetInfo& sheetInfo) {
  // Next is read after the call, so the call must not unlink the record.
  for (TFormulaRecord* f = FFirst; f; f = f->Next) f->ArrangeInsertRange(f->Row, range, rowCount, 0, sheetInfo);
}

void TFormulaCache::ArrangeInsertRangeCols(const TXlsCellRange& range, int32_t colCount, TSheetInfo& sheetInfo) {
  for (TFormulaRecord* f = FFirst; f; f = f->Next) f->ArrangeInsertRange(f->Row, range, 0, colCount, sheetInfo);
}

void TFormulaCache::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                     TSheetInfo& sheetInfo) {
  for (TFormulaRecord* f = FFirst; f; f = f->Next) f->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TFormulaCache::ArrangeInsertSheet(TSheetInfo& sheetInfo) {
  for (TFormulaRecord* f = FFirst; f; f = f->Next) f->ArrangeInsertSheet(sheetInfo);
}

void TFormulaCache::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (TFormulaRecord* f = FFirst; f; f = f->Next) f->UpdateDeletedRanges(deletedRanges);
}

void TFormulaCache::ClearResults() {
  for (TFormulaRecord* f = FFirst; f; f = f->Next) f->ClearResult();
}

void TFormulaCache::CleanFlags() {
  for (TFormulaRecord* f = FFirst; f; f = f->Next) {
    f->NotRecalculating();
    f->NotRecalculated();
  }
}

std::vector<TCellAddress> TFormulaCache::GetTables() const {
  std::vector<TCellAddress> result;
  for (const TFormulaRecord* f = FFirst; f; f = f->Next)
    if (f->Table) result.push_back(TCellAddress(f->Row + 1, f->Col + 1));
  return result;
}

} // namespace sarvex
