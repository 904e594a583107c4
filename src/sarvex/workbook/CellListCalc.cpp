// The cell store evaluating formula texts that are stored nowhere, and walking ranges for
// statistics and lists of values.
#include <algorithm>
#include <unordered_map>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/ObjectCaseInsensitiveComparer.h"

namespace sarvex {

namespace {

// Turns formula text that belongs to no stored cell into tokens, evaluates them as if they stood
// at a given cell, and hands back a value, a rewritten text or a list of ranges. The three formula
// methods share one parsing step, which takes 1-based rows and columns and passes 0-based ones on.
// The statistics and value lists use no formula parsing: they share a range walk that visits
// stored cells and passes them, with 0-based positions, to a callback that does the counting.
std::unique_ptr<TParsedTokenList> ParseAt(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                                          std::u16string_view text, bool relativeRefs) {
  TFormulaConvertTextToInternal parser(workbook, sheetIndex, false, std::u16string(text), true, relativeRefs);
  // Relative references are offsets from A1, applied later from the cell.
  if (relativeRefs) parser.SetStartForRelativeRefs(0, 0);
  else parser.SetStartForRelativeRefs(row - 1, col - 1);
  parser.Parse();
  return parser.GetTokens();
}

} // namespace

void TCellList::CalcExpression(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                               std::u16string_view expression, bool relativeRefs, TCellValue& value) const {
  // Reset first, so an empty expression gives an empty value and not what the caller left there.
  value = TCellValue::Empty();
  if (expression.empty()) return;
  const std::unique_ptr<TParsedTokenList> tokens = ParseAt(workbook, sheetIndex, row, col, expression, relativeRefs);
  // The last argument is false here and true in CalcRange, which needs addresses back; here
  // ArrayToNum then reduces the result to one value.
  const TFormulaValue result = TFormulaRecord::EvaluateFormula(workbook, *tokens, sheetIndex, row - 1, col - 1, false);
  value = TCellValue::FromFormulaValue(TFormulaRecord::ArrayToNum(result));
}

void TCellList::OffsetRelativeFormula(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                                      std::u16string_view formula, std::u16string& text) const {
  text.clear();
  if (formula.empty()) return;
  // Parsed relative to A1 and written out relative to the cell: B1 means one column to the right,
  // so for row 3, column 3 the text reads D3.
  const std::unique_ptr<TParsedTokenList> tokens = ParseAt(workbook, sheetIndex, row, col, formula, true);
  TWState state;
  // Without a workbook the text is written in A1 style.
  state.ReferenceStyle = workbook && workbook->FormulaReferenceStyle == TReferenceStyle::R1C1 ? 1 : 0;
  text = TFormulaConvertInternalToText::AsString(tokens.get(), row - 1, col - 1, this, &state);
}

void TCellList::CalcRange(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                          std::u16string_view expression, bool relativeRefs,
                          std::vector<std::pair<TCellAddress, TCellAddress>>& ranges) const {
  ranges.clear();
  if (expression.empty()) return;
  const std::unique_ptr<TParsedTokenList> tokens = ParseAt(workbook, sheetIndex, row, col, expression, relativeRefs);
  const TFormulaValue result = TFormulaRecord::EvaluateFormula(workbook, *tokens, sheetIndex, row - 1, col - 1, true);
  const auto cell = [&](const TAddress& a) {
    return TCellAddress(workbook ? workbook->GetSheetName(a.Sheet) : std::u16string(), a.Row, a.Col, false, false);
  };
  if (result.IsCellAddress()) {
    const TAddressList list = result.AsCellAddress();
    // A single cell becomes a range whose two ends are equal.
    for (const TAddress& a : *list) ranges.emplace_back(cell(a), cell(a));
  } else if (result.IsCellRange()) {
    const TAddressList list = result.AsCellRange();
    // Corners lie in pairs, first then last, so four addresses give two ranges, from entries 0 and
    // 1 and entries 2 and 3. The bound i + 1 keeps an unpaired last entry from being read past the
    // end.
    for (size_t i = 0; i + 1 < list->size(); i += 2) ranges.emplace_back(cell((*list)[i]), cell((*list)[i + 1]));
  }
}

namespace {

// Calls action(row, col, cell) for every stored cell of the non-null 1-based ranges.
template <class TAction>
void WalkRanges(const TCellList& cells, std::span<const TXlsCellRange> ranges, TAction action) {
  // Ranges are walked one after another, so a cell covered by two of them reaches the action
  // twice.
  for (const TXlsCellRange& range : ranges) {
    if (range.IsNull()) continue;
    // The 1-based last row serves as the 0-based end: rows 2 to 5 run over indexes 1 to 4.
    const int32_t lastRow = std::min(cells.Get_Count(), range.Bottom);
    for (int32_t row = std::max(range.Top - 1, 0); row < lastRow; ++row) {
      const TCellAndRowRecordList* list = cells.Cells(row);
      if (!list) continue;
      int32_t index = 0;
      // The return value is not needed: when the column is not stored, index is left at the next
      // cell to the right, where the walk begins.
      list->Find(std::max(range.Left - 1, 0), index);
      for (; index < list->Count(); ++index) {
        const TCell cell = list->Get_Item(index);
        // Cells are sorted by column, so the first one past the right edge ends the row.
        if (cell.Get_Col() > range.Right - 1) break;
        action(row, cell.Get_Col(), cell);
      }
    }
  }
}

} // namespace

void TCellList::GetRangeStatistics(std::span<const TXlsCellRange> ranges, double& min, double& max, int64_t& count,
                                   double& sum) const {
  // These zeros are also the answer when the ranges hold no number.
  min = max = sum = 0;
  count = 0;
  WalkRanges(*this, ranges, [&](int32_t, int32_t, const TCell& cell) {
    int32_t kind = 0, error = 0;
    const double d = cell.GetNumericValue(kind, error);
    if (kind != static_cast<int32_t>(TCellContentKind::Number)) return;
    // The count test lets the first number replace the initial zero; with only -5 and -2, max
    // would otherwise stay 0.
    if (count == 0 || d < min) min = d;
    if (count == 0 || d > max) max = d;
    ++count;
    sum += d;
  });
}

double TCellList::GetListOfValues(std::span<const TXlsCellRange> ranges, std::vector<double>* numbers,
                                  std::vector<TCellRowAndCol>* duplicates, double sum) const {
  // Without a duplicates list just the numbers matter. The sum starts from the value passed in, so
  // a caller can carry a total through several calls.
  if (!duplicates) {
    WalkRanges(*this, ranges, [&](int32_t, int32_t, const TCell& cell) {
      int32_t kind = 0, error = 0;
      const double d = cell.GetNumericValue(kind, error);
      if (kind != static_cast<int32_t>(TCellContentKind::Number)) return;
      if (numbers) numbers->push_back(d);
      sum += d;
    });
    return sum;
  }
  std::unordered_map<TCellValue, TCellRowAndCol, TObjectCaseInsensitiveComparer::Hash,
                     TObjectCaseInsensitiveComparer::Equal>
      seen;
  WalkRanges(*this, ranges, [&](int32_t row, int32_t col, const TCell& cell) {
    TCellValue value = cell.GetValue(Workbook());
    // A formula cell is compared by its result, so a formula giving 2 matches a typed 2.
    if (const TFormulaRecord* formula = cell.Get_AsFormula()) value = TCellValue::FromFormulaValue(formula->Get_Result());
    if (value.Kind == TCellContentKind::Empty) return;
    if (value.Kind == TCellContentKind::Number) {
      if (numbers) numbers->push_back(value.Value);
      sum += value.Value;
    }
    const auto found = seen.find(value);
    if (found == seen.end()) {
      seen.emplace(value, TCellRowAndCol::Create(row, col));
      return;
    }
    duplicates->push_back(TCellRowAndCol::Create(row, col));
    // The first occurrence is reported when its second one turns up, and row -1 then marks it as
    // reported. Equal values in rows 0, 1 and 2 give the order 1, 0, 2.
    if (found->second.Row >= 0) {
      duplicates->push_back(found->second);
      found->second = TCellRowAndCol::Create(-1, -1);
    }
  });
  return sum;
}

} // namespace sarvex
