// The workbook object's formulas as public tokens and its what-if tables.
#include "sarvex/api/XlsFile.h"
#include "sarvex/formula/FormulaConverterInternalToToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/WorkbookInfo.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

// Gives formulas to callers as public tokens and takes them back, reads what-if tables, and
// calculates cells, expressions and names. Most calls check their position and then hand the work
// to the cell list of the sheet, which counts rows and columns from 0 while the API counts from 1.
// Token lists pass through a converter in each direction, so callers do not handle the internal
// form. Calculation passes this workbook along, so that references can be resolved against it.
std::shared_ptr<ITokenList> TXlsFile::GetFormulaTokens(int32_t sheet, int32_t row, int32_t col) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  TParsedTokenList* tokens = Sheet(sheet).Cells->GetFormulaTokens(row - 1, col - 1);
  // Null tells the caller that the cell has no formula tokens; it is not an error.
  if (!tokens) return nullptr;
  return TFormulaConverterInternalToToken::Convert(this, *tokens, &Globals());
}

void TXlsFile::SetFormulaTokens(int32_t sheet, int32_t row, int32_t col, const ITokenList& tokens) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  // Converted first: a list that is refused leaves the cell as it was.
  std::unique_ptr<TParsedTokenList> stored = TFormulaConverterTokenToInternal::Convert(this, tokens);
  // Set only after the conversion has succeeded, so a refused list does not mark the workbook for
  // recalculation either.
  Set_NeedsRecalc(true);
  Sheet(sheet).Cells->SetValue(row - 1, col - 1, TCellValue(TFormula::Create()), -1, std::move(stored));
}

TXlsCellRange TXlsFile::GetWhatIfTable(int32_t sheet, int32_t row, int32_t col, TCellAddress& rowInputCell,
                                       TCellAddress& colInputCell) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  TXlsCellRange range;
  // The two input cells and the range are all filled in by this call; the range starts out null,
  // which is how GetWhatIfTableList recognises a cell without a table.
  Sheet(sheet).Cells->GetTable(row - 1, col - 1, rowInputCell, colInputCell, range);
  return range;
}

std::vector<TXlsCellRange> TXlsFile::GetWhatIfTableList() {
  CheckFileOpen();
  std::vector<TCellAddress> firstCells;
  const TCellList& cells = *Sheet(FActiveSheet).Cells;
  cells.GetTables(firstCells);
  std::vector<TXlsCellRange> ranges;
  for (const TCellAddress& cell : firstCells) {
    TCellAddress rowInput, colInput;
    TXlsCellRange range;
    // The first cells come back counted from 1, so they are lowered again for the lookup: a table
    // starting at row 5, column 2 is asked for as 4, 1.
    cells.GetTable(cell.Row() - 1, cell.Col() - 1, rowInput, colInput, range);
    if (!range.IsNull()) ranges.push_back(range);
  }
  return ranges;
}

bool TXlsFile::Get_OptionsPrecisionAsDisplayed() { return Globals().PrecisionAsDisplayed; }

void TXlsFile::Set_OptionsPrecisionAsDisplayed(bool value) { Globals().PrecisionAsDisplayed = value; }

TCellValue TXlsFile::RecalcCell(int32_t sheet, int32_t row, int32_t col, bool) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  // The formula is told to recalculate before its value is read below; a cell without a formula
  // skips this and just gives its value.
  if (TFormulaRecord* formula = Sheet(sheet).Cells->GetFormula(row - 1, col - 1)) formula->Recalc();
  TCellValue value;
  Sheet(sheet).Cells->GetValueAndRecalc(sheet - 1, row - 1, col - 1, 0, this, nullptr, value);
  // Callers want the result, so a formula value is unwrapped to what it calculated.
  if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.FormulaResult);
  return value;
}

TCellValue TXlsFile::RecalcExpression(std::u16string_view formula, bool) {
  CheckFileOpen();
  TCellValue value;
  // An expression has no cell of its own, so it is calculated as if in A1 of the active sheet.
  // RecalcRelativeFormula differs in using the given cell and passing true for the relative flag.
  Sheet(FActiveSheet).Cells->CalcExpression(this, FActiveSheet, 1, 1, formula, false, value);
  return value;
}

TCellValue TXlsFile::RecalcRelativeFormula(int32_t sheet, int32_t row, int32_t col, std::u16string_view formula) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  TCellValue value;
  Sheet(sheet).Cells->CalcExpression(this, sheet, row, col, formula, true, value);
  return value;
}

TFormulaValue TXlsFile::EvaluateNamedRange(int32_t nameIndex, TWorkbookInfo& context) {
  std::u16string addInName;
  bool notFound = false, isAddIn = false;
  const TParsedTokenList* tokens = GetNamedRangeData(nameIndex, addInName, notFound, isAddIn);
  // A missing name and an add-in name both give the name error, and this is tested before the
  // tokens, so neither is mistaken for a name with an empty definition.
  if (notFound || isAddIn) return TFormulaValue(TVevFormulaErrorValue::ErrName);
  if (!tokens || tokens->Count() == 0) return TFormulaValue::Empty();
  // The sheet, row and column of the context serve as the cell in which the name is used, so
  // relative references in it depend on the caller's position.
  return TFormulaRecord::EvaluateFormula(this, *tokens, context.SheetIndex, context.Row, context.Col, false);
}

void TXlsFile::GetListOfValues(std::span<const TXlsCellRange> ranges, std::vector<double>* values,
                               std::vector<TCellRowAndCol>* duplicateCells, double& sum) {
  CheckFileOpen();
  // The incoming sum is passed on as well as replaced, so the caller must set it before the call.
  sum = Sheet(FActiveSheet).Cells->GetListOfValues(ranges, values, duplicateCells, sum);
}

void TXlsFile::GetRangeStatistics(std::span<const TXlsCellRange> ranges, double& min, double& max, int64_t& count,
                                  double& sum) {
  CheckFileOpen();
  Sheet(FActiveSheet).Cells->GetRangeStatistics(ranges, min, max, count, sum);
}

std::u16string TXlsFile::OffsetRelativeFormula(int32_t row, int32_t col, std::u16string_view formula) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  std::u16string text;
  Sheet(FActiveSheet).Cells->OffsetRelativeFormula(this, FActiveSheet, row, col, formula, text);
  return text;
}

} // namespace sarvex
