// Array formulas and what-if tables in the cell store: every cell of the rectangle holds a
// formula that points at the top-left cell, which carries the ARRAY or TABLE record.
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/FormulaRecord.h"

namespace sarvex {

namespace {

constexpr XlsErr CellListArraysErrInvalidRow{37};
constexpr XlsErr CellListArraysErrInvalidColumn{38};
constexpr XlsErr ErrCantFindSharedFormula{40};

std::u16string Token(TFormulaToken token) { return std::u16string(TFormulaMessages::TokenString(token)); }

// Only the first prefix.size() characters are uppercased and compared, and the length test comes
// first, so a text shorter than the prefix gives false.
bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         String_ToUpperInvariant(text.substr(0, prefix.size())) == String_ToUpperInvariant(prefix);
}

// The result is a view into the caller's buffer, so that buffer must outlive it. Only spaces and
// tabs are stripped.
std::u16string_view Trimmed(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

} // namespace

// Tests just the length and the opening token. A what-if text passes too, so a caller that must
// tell the two apart has to ask IsWhatIf as well.
bool TCellList::IsArray(std::u16string_view text) {
  return text.size() >= 2 && text[0] == TFormulaMessages::TokenChar(TFormulaToken::OpenArray);
}

// Both addresses are reset first, so they are null whenever the result is false. With the tokens
// {, =, TABLE, (, comma, ) and }, the text {=TABLE(A1,)} returns true with rowInput at A1 and
// colInput null.
bool TCellList::IsWhatIf(std::u16string_view text, TCellAddress& rowInput, TCellAddress& colInput) const {
  rowInput = TCellAddress();
  colInput = TCellAddress();
  const std::u16string start = Token(TFormulaToken::OpenArray) + Token(TFormulaToken::FormulaStart) +
                               Token(TFormulaToken::Table) + Token(TFormulaToken::OpenParen);
  const std::u16string end = Token(TFormulaToken::CloseParen) + Token(TFormulaToken::CloseArray);
  // The length test keeps start and end from overlapping, so the size computed for inner below
  // cannot wrap around.
  if (text.size() < start.size() + end.size() || !StartsWithIgnoringCase(text, start) ||
      text.substr(text.size() - end.size()) != end)
    return false;
  const std::u16string_view inner = text.substr(start.size(), text.size() - start.size() - end.size());
  const size_t comma = inner.find(TFormulaMessages::TokenChar(TFormulaToken::Comma6));
  // Exactly one separator is accepted: none, or a second one, means the text is not a what-if
  // table.
  if (comma == std::u16string_view::npos ||
      inner.find(TFormulaMessages::TokenChar(TFormulaToken::Comma6), comma + 1) != std::u16string_view::npos)
    return false;
  const TExcelFile* workbook = Workbook();
  const TReferenceStyle style = workbook ? workbook->FormulaReferenceStyle : TReferenceStyle::A1;
  const auto inputCell = [&](std::u16string_view part) {
    TCellAddress address;
    part = Trimmed(part);
    // An empty or unreadable part gives a fresh null address, never a half-filled one, and the
    // text still counts as a what-if table.
    if (part.empty() || !address.TrySetCellRef(part, style, 1, 1)) return TCellAddress();
    return address;
  };
  rowInput = inputCell(inner.substr(0, comma));
  colInput = inputCell(inner.substr(comma + 1));
  return true;
}

// Plain values and ordinary formulas go straight to SetCellValue. For an array or table only the
// top-left cell of the span does the work, since it fills the whole rectangle and passes its own
// xf for each cell. A different format for another cell therefore has to be set after the top-left
// one.
void TCellList::SetValueWithArrays(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  if (!value.IsFormula() || !IsArray(value.Text.Value())) {
    SetCellValue(row, col, value, xf);
    return;
  }
  const TFormulaSpan& span = value.FormulaSpan;
  if (!span.Get_IsTopLeft()) {
    SetFormat(row, col, xf);
    return;
  }
  TCellAddress rowInput, colInput;
  // This has to be asked before AddArrayFmla, because a what-if text has also passed IsArray.
  if (IsWhatIf(value.Text.Value(), rowInput, colInput)) {
    // The range is inclusive, hence the - 1: row 2 with a row span of 3 covers rows 2 to 4.
    AddWhatIfTable(TXlsCellRange(row, col, row + span.Get_RowSpan() - 1, col + span.Get_ColSpan() - 1), rowInput,
                   colInput, xf);
    return;
  }
  AddArrayFmla(row, col, xf, TFormula::Create(value.Text.Value(), value.FormulaResult, span));
}

namespace {

// Fills the rectangle from its last cell to its first with formulas holding a copy of pointer,
// so the first cell is set last.
void FillRectangle(TCellList& cells, const TXlsCellRange& range, int32_t xf, const TParsedTokenList& pointer) {
  // Each cell takes ownership of its own clone of the pointer tokens, so none are shared between
  // cells.
  for (int32_t r = range.Bottom; r >= range.Top; --r)
    for (int32_t c = range.Right; c >= range.Left; --c)
      cells.SetValue(r, c, TCellValue(TFormula::Create()), xf,
                    std::unique_ptr<TParsedTokenList>(pointer.Clone(false, nullptr)));
}

constexpr XlsErr ErrPartOfTable{68};
constexpr XlsErr ErrPartOfArray{69};

// Refuses, before anything changes, a rectangle outside the sheet or one that would overwrite
// part of an array formula or a what-if table (all of one may be replaced).
void CheckRectangle(const TCellList& cells, const TXlsCellRange& range) {
  if (range.Top < 0 || range.Bottom > TVevConsts::Get_Max_Rows())
    XlsMessages::ThrowException(CellListArraysErrInvalidRow, {range.Top < 0 ? range.Top : range.Bottom});
  if (range.Left < 0 || range.Right > TVevConsts::Get_Max_Columns())
    XlsMessages::ThrowException(CellListArraysErrInvalidColumn, {range.Left < 0 ? range.Left : range.Right});
  // Testing two opposite corners is enough to know that one rectangle lies wholly within another.
  const auto inside = [&](int32_t top, int32_t left, int32_t rows, int32_t cols) {
    return range.Contains(top, left) && range.Contains(top + rows - 1, left + cols - 1);
  };
  // Rows at or past Get_Count() hold no cells, so there is nothing there to overwrite.
  for (int32_t row = range.Top; row <= range.Bottom && row < cells.Get_Count(); ++row) {
    const TCellAndRowRecordList* list = cells.Cells(row);
    if (!list) continue;
    int32_t index = 0;
    // Find leaves index at the place for range.Left even when that column has no cell, and the
    // loop walks on from there in column order.
    list->Find(range.Left, index);
    for (; index < list->Count() && list->Get_Item(index).Get_Col() <= range.Right; ++index) {
      const TFormulaRecord* formula = list->Get_Item(index).Get_AsFormula();
      if (!formula) continue;
      TArrayRecord* array = nullptr;
      TTableRecord* table = nullptr;
      int32_t rows = 0, cols = 0, top = 0, left = 0;
      // The array is located from whichever of its cells is met. For one on rows 0 to 1 of a
      // single column, a range over rows 0 to 2 of that column passes, while a range over row 0
      // alone throws.
      if (formula->HasArrayFormula(&cells, array, rows, cols, top, left) && !inside(top, left, rows, cols))
        XlsMessages::ThrowException(ErrPartOfArray);
      if (formula->HasTableFormula(&cells, table, rows, cols, top, left) && !inside(top, left, rows, cols))
        XlsMessages::ThrowException(ErrPartOfTable);
    }
  }
}

} // namespace

// The order matters: check the rectangle, parse, fill the cells, then attach the record to the
// top-left formula. Both steps that can reject the input come before the first change.
void TCellList::AddArrayFmla(int32_t row, int32_t col, int32_t xf, const TFormula& formula) {
  const TXlsCellRange range(row, col, row + formula.Span.Get_RowSpan() - 1, col + formula.Span.Get_ColSpan() - 1);
  CheckRectangle(*this, range);
  // The text is parsed before any cell changes, so a rejected formula leaves the sheet as it was.
  TExcelFile* workbook = Workbook();
  TFormulaConvertTextToInternal parser(workbook, workbook ? workbook->Get_ActiveSheet() : 1, false, formula.Text,
                                       true);
  // Must come before Parse, so that relative references are taken from the top-left cell.
  parser.SetStartForRelativeRefs(row, col);
  parser.Parse();
  std::unique_ptr<TParsedTokenList> tokens = parser.GetTokens();

  TParsedTokenList pointer(TParsedTokenList::TTokenArray{new TExp_Token(row, col)});
  FillRectangle(*this, range, xf, pointer);
  // Fetched only after the fill, which has just given this cell a new formula; a record attached
  // earlier would belong to the formula being replaced.
  TFormulaRecord* owner = GetFormula(row, col);
  owner->Array = std::make_unique<TArrayRecord>(0x0221, std::move(tokens), range, 0);
}

void TCellList::AddWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInput,
                               const TCellAddress& colInput, int32_t xf) {
  // A reversed range is empty and is silently ignored.
  if (range.Left > range.Right || range.Top > range.Bottom) return;
  CheckRectangle(*this, range);
  TParsedTokenList pointer(TParsedTokenList::TTokenArray{new TTableToken(range.Top, range.Left)});
  FillRectangle(*this, range, xf, pointer);

  // The flags tell GetTable how to read the inputs back. Two inputs store the row input first; a
  // single input goes in the first slot, and the row flag tells whether it is a row or a column
  // input. With no input, both slots are marked deleted.
  int32_t flags = 0;
  TCellAddress first, second;
  if (!rowInput.IsNull() && !colInput.IsNull()) {
    flags = TTableRecord::Option_Has2Entries;
    first = rowInput;
    second = colInput;
  } else if (!rowInput.IsNull()) {
    flags = TTableRecord::Option_CellInputIsRow;
    first = rowInput;
  } else if (!colInput.IsNull()) {
    first = colInput;
  } else {
    flags = TTableRecord::Option_CellInputIsRow | TTableRecord::Option_Deleted1 | TTableRecord::Option_Deleted2;
  }
  // Addresses are 1-based and the record is 0-based, so B3 is stored as row 2, column 1. An absent
  // first input is stored as -1 and an absent second one as 0.
  const int32_t firstRow = first.IsNull() ? -1 : first.Row() - 1;
  const int32_t firstCol = first.IsNull() ? -1 : first.Col() - 1;
  const int32_t secondRow = second.IsNull() ? 0 : second.Row() - 1;
  const int32_t secondCol = second.IsNull() ? 0 : second.Col() - 1;
  GetFormula(range.Top, range.Left)->Table = std::make_unique<TTableRecord>(
      0x0236, flags, range.Top, range.Left, range.Bottom, range.Right, firstRow, firstCol, secondRow, secondCol);
}

namespace {

// The row must be one the store holds, while the column is checked against the sheet limit. A cell
// without a formula throws, so callers always get a valid reference.
const TFormulaRecord& FormulaForLookup(const TCellList& cells, int32_t row, int32_t col) {
  if (row < 0 || row >= cells.Get_Count()) XlsMessages::ThrowException(CellListArraysErrInvalidRow, {row});
  if (col < 0 || col > TVevConsts::Get_Max_Columns()) XlsMessages::ThrowException(CellListArraysErrInvalidColumn, {col});
  const TFormulaRecord* formula = cells.GetFormula(row, col);
  if (!formula) XlsMessages::ThrowException(ErrCantFindSharedFormula);
  return *formula;
}

} // namespace

// Works only for the top-left cell. The other cells of the rectangle hold just the pointer tokens,
// so asking for one of them throws ErrBadFormula.
const TParsedTokenList& TCellList::GetArrayFormula(int32_t row, int32_t col) const {
  const TFormulaRecord& formula = FormulaForLookup(*this, row, col);
  if (!formula.Array || !formula.Array->Formula) XlsMessages::ThrowException(XlsErr::ErrBadFormula, {row, col, 1});
  return *formula.Array->Formula;
}

const TTableRecord& TCellList::GetTableFormula(int32_t row, int32_t col) const {
  const TFormulaRecord& formula = FormulaForLookup(*this, row, col);
  if (!formula.Table) XlsMessages::ThrowException(XlsErr::ErrBadFormula, {row, col, 1});
  return *formula.Table;
}

// Takes a 0-based cell but returns 1-based addresses and a 1-based range, unlike the 0-based range
// AddWhatIfTable takes: stored rows 1 to 4 come back as 2 to 5. Without a table all three results
// are null.
void TCellList::GetTable(int32_t row, int32_t col, TCellAddress& rowInput, TCellAddress& colInput,
                         TXlsCellRange& range) const {
  rowInput = TCellAddress();
  colInput = TCellAddress();
  range = TXlsCellRange::Null();
  TTableRecord* table = nullptr;
  if (!FoundTableFormula(row, col, table) || !table) return;
  const TCellAddress first =
      table->Get_IsDeleted1() ? TCellAddress() : TCellAddress(table->FirstInputRow + 1, table->FirstInputCol + 1);
  // Mirrors the slots filled by AddWhatIfTable: with two entries the first is the row input and
  // the second the column input.
  if (table->Get_Has2Entries()) {
    rowInput = first;
    if (!table->Get_IsDeleted2()) colInput = TCellAddress(table->SecondInputRow + 1, table->SecondInputCol + 1);
  } else if (table->Get_CellInputIsRow()) {
    rowInput = first;
  } else {
    colInput = first;
  }
  range = TXlsCellRange(table->FirstRow + 1, table->FirstCol + 1, table->LastRow + 1, table->LastCol + 1);
}

// Appends to the list, keeping what the caller already has in it.
void TCellList::GetTables(std::vector<TCellAddress>& list) const {
  const std::vector<TCellAddress> tables = FFormulaCache->GetTables();
  list.insert(list.end(), tables.begin(), tables.end());
}

} // namespace sarvex
