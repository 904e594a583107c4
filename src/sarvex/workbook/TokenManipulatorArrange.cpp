// The reference adjustment of stored formulas: inserted, deleted, copied and moved cells, copied
// sheets, removed names, shared formulas and the tests for references to other workbooks.
#include <memory>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/workbook/DeletedRanges.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/InsertOrMoveTokens.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"

namespace sarvex {

namespace {

bool FormulaOnChangedSheet(const TSheetInfo& sheetInfo) {
  return sheetInfo.GetSourceFormulaSheet() == sheetInfo.GetInsSheet();
}

// The workbook tokens are copied into, when it is not their own.
TWorkbookGlobals* CopyTarget(const TSheetInfo& sheetInfo) {
  return sheetInfo.DiffWorkbook() ? sheetInfo.DestGlobals : nullptr;
}

} // namespace

void TTokenManipulator::ArrangeInsertAndCopyRange(TParsedTokenList& tokens, const TXlsCellRange& cellRange,
                                                  int32_t fmlaRow, int32_t fmlaCol, int32_t rowCount,
                                                  int32_t colCount, int32_t copyRowOffset, int32_t copyColOffset,
                                                  TSheetInfo& sheetInfo, bool allowedAbsolute,
                                                  TFormulaBounds* bounds) {
  TInsertTokens worker(cellRange, fmlaRow, fmlaCol, rowCount, colCount, copyRowOffset, copyColOffset, &sheetInfo,
                       false, allowedAbsolute, bounds);
  worker.Go(tokens, CopyTarget(sheetInfo), FormulaOnChangedSheet(sheetInfo));
}

void TTokenManipulator::ArrangeMoveRange(TParsedTokenList& tokens, const TXlsCellRange& cellRange, int32_t fmlaRow,
                                         int32_t fmlaCol, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo,
                                         TFormulaBounds* bounds) {
  TMoveTokens worker(cellRange, fmlaRow, fmlaCol, newRow, newCol, &sheetInfo, bounds);
  worker.Go(tokens, CopyTarget(sheetInfo), FormulaOnChangedSheet(sheetInfo));
}

void TTokenManipulator::ArrangeInsertSheets(TParsedTokenList& tokens, TSheetInfo& sheetInfo) {
  TInsertTokens worker(TXlsCellRange::Null(), 0, 0, 0, 0, 0, 0, &sheetInfo, true, true, nullptr);
  worker.Go(tokens, CopyTarget(sheetInfo), FormulaOnChangedSheet(sheetInfo));
}

namespace {

// One formula's names: marked (a newly marked name goes to the pending list, whose formulas are
// walked after this one, so that chains of names cost no recursion), or renumbered.
void WalkDeletedRanges(TParsedTokenList& tokens, TDeletedRanges& deletedRanges) {
  TNameRecordList* names = deletedRanges.Names;
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t baseId = token->GetBaseId();
    if (baseId == 0x21 || baseId == 0x22) {
      // A newer function keeps the "_xlfn." name through which BIFF8 calls it.
      const auto* function = dynamic_cast<const TBaseFunctionToken*>(token);
      const TCellFunctionData* data = function ? function->GetFunctionData() : nullptr;
      if (!data || !data->IsFuture() || deletedRanges.Update) continue;
      const int32_t position = names->GetNamePos(-1, data->FutureName());
      if (position >= 0 && position < deletedRanges.Count) deletedRanges.Reference(position);
      continue;
    }
    if (baseId != 0x23 && baseId != 0x39) continue;
    auto* name = dynamic_cast<TNameToken*>(token);
    if (!name) continue;
    if (baseId == 0x39) {
      // Only a name of this workbook reached through a sheet is one of its defined names.
      const int32_t externSheet = name->Get_ExternSheet();
      if (!deletedRanges.References || externSheet < 0 ||
          externSheet >= deletedRanges.References->Get_ExternRefsCount() ||
          !deletedRanges.References->IsLocalSheet(externSheet))
        continue;
    }
    const int32_t position = name->NameIndex - 1;
    if (position < 0 || position >= deletedRanges.Count) continue;
    if (!deletedRanges.Update) {
      if (deletedRanges.Referenced(position)) continue;
      deletedRanges.Reference(position);
      deletedRanges.Pending.push_back(position);
      continue;
    }
    if (!deletedRanges.Referenced(position))
      throw ESarvexException(u"Can't delete ranges that have references. Excel does not do it, and doesn't provide a "
                             u"way to create invalid references for ranges.");
    name->NameIndex -= deletedRanges.Offset(position);
  }
}

} // namespace

void TTokenManipulator::UpdateDeletedRanges(TParsedTokenList& tokens, TDeletedRanges& deletedRanges) {
  if (!deletedRanges.Names) return;
  WalkDeletedRanges(tokens, deletedRanges);
  // The names a used name uses stay as well.
  while (!deletedRanges.Update && !deletedRanges.Pending.empty()) {
    const int32_t position = deletedRanges.Pending.back();
    deletedRanges.Pending.pop_back();
    TParsedTokenList* formula = deletedRanges.Names->Get_Item(position)->Get_Formula();
    if (formula) WalkDeletedRanges(*formula, deletedRanges);
  }
}

bool TTokenManipulator::HasExternRefs(const TParsedTokenList& tokens, bool countNames) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    const int32_t baseId = tokens.GetToken(i)->GetBaseId();
    if (baseId == 0x3A || baseId == 0x3B || baseId == 0x39) return true;
    if (countNames && baseId == 0x23) return true;
  }
  return false;
}

bool TTokenManipulator::HasExternLinks(const TParsedTokenList& tokens, const IReferences* references) {
  if (!references) return false;
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t baseId = token->GetBaseId();
    if (baseId != 0x3A && baseId != 0x3B && baseId != 0x39) continue;
    // 0xFFFF marks a reference whose sheet is gone: it reaches no other workbook.
    const int32_t externSheet = token->Get_ExternSheet();
    if (externSheet < 0 || externSheet == 0xFFFF) continue;
    if (!references->IsLocalSheet(externSheet)) return true;
  }
  return false;
}

void TTokenManipulator::ArrangeSharedFormulas(TParsedTokenList& tokens, int32_t row, int32_t col, int32_t limits) {
  tokens.ResetPositionToLast();
  while (!tokens.Bof()) {
    const TBaseParsedToken* token = tokens.LightPop();
    const int32_t baseId = token->GetBaseId();
    if (baseId == 0x2C || baseId == 0x2D) tokens.UnShare(row, col, limits);
    // References into another sheet share their ids with the plain form: only the relative kind
    // holds offsets, which a cell's formula must not keep (its BIFF8 form has no offsets there).
    else if ((baseId == 0x3A || baseId == 0x3B) && static_cast<const TBaseRefToken*>(token)->Get_CanHaveRelativeOffsets())
      tokens.UnShare(row, col, limits);
  }
}

void TTokenManipulator::ArrangeRelativeRefs(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset,
                                            int32_t limits) {
  tokens.ResetPositionToLast();
  while (!tokens.Bof()) {
    const int32_t baseId = tokens.LightPop()->GetBaseId();
    if (baseId == 0x2C || baseId == 0x2D || baseId == 0x3A || baseId == 0x3B)
      tokens.ArrangeRelativeRefs(rowOffset, colOffset, limits);
  }
}

} // namespace sarvex
