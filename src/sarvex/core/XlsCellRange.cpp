/*
 * Moves, hashes and parses cell ranges. The moving methods return a new range and carry HasValue
 * over, leaving the original as it was; OffsetForIns adapts the target and then relies on Offset.
 * Set_CellRef changes the range itself, from text read by TCellAddress.
 */
#include "sarvex/core/XlsCellRange.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

TXlsCellRange TXlsCellRange::FullRange() {
  return TXlsCellRange(1, 1, TVevConsts::Get_MaxRowCount(), TVevConsts::Get_MaxColCount());
}

TXlsCellRange TXlsCellRange::Offset(int32_t aNewTop, int32_t aNewLeft) const {
  // Keeps the size: rows 2 to 4 and columns 3 to 5 moved to (10, 1) become rows 10 to 12 and
  // columns 1 to 3.
  TXlsCellRange r(aNewTop, aNewLeft, Bottom - Top + aNewTop, Right - Left + aNewLeft);
  r.HasValue = HasValue;
  return r;
}

TXlsCellRange TXlsCellRange::OffsetForIns(int32_t aNewTop, int32_t aNewLeft, TVevInsertMode aInsertMode) const {
  // Inserting whole columns ignores the row asked for, and whole rows the column; that coordinate
  // becomes 0.
  if (aInsertMode == TVevInsertMode::InsertWholeColumns) aNewTop = 0;
  if (aInsertMode == TVevInsertMode::InsertWholeRows) aNewLeft = 0;
  return Offset(aNewTop, aNewLeft);
}

TXlsCellRange TXlsCellRange::Dec() const {
  TXlsCellRange r(Top - 1, Left - 1, Bottom - 1, Right - 1);
  r.HasValue = HasValue;
  return r;
}

TXlsCellRange TXlsCellRange::Inc() const {
  TXlsCellRange r(Top + 1, Left + 1, Bottom + 1, Right + 1);
  r.HasValue = HasValue;
  return r;
}

int32_t TXlsCellRange::GetHashCode() const { return HashCoder::GetHash({HasValue ? 1 : 0, Left, Top, Right, Bottom}); }

// Row and column minimums are taken separately, so ranges starting at (5, 2) and (3, 7) give (3,
// 2), a cell that may lie in neither. No ranges give (k, k).
TCellAddress TXlsCellRange::CalcTopCell(std::span<const TXlsCellRange> aRanges, bool aAddOne) {
  const int32_t k = aAddOne ? 1 : 0;
  TCellAddress result(k, k);
  bool first = true;
  for (const TXlsCellRange& range : aRanges) {
    if (first || range.Top + k < result.Row()) result.Set_Row(range.Top + k);
    if (first || range.Left + k < result.Col()) result.Set_Col(range.Left + k);
    first = false;
  }
  return result;
}

void TXlsCellRange::Set_CellRef(std::u16string_view value) {
  if (value.empty()) TVevMessages::ThrowException(VevErr{28}, {value});
  size_t b = 0, e = value.size();
  while (b < e && value[b] == u' ') ++b;
  while (e > b && value[e - 1] == u' ') --e;
  const std::u16string_view text = value.substr(b, e - b);
  TExcelFile* target = nullptr;
  int32_t sheet1 = 0, sheet2 = 0, row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  TCellAddress::ParseAddress(nullptr, text, -1, target, sheet1, sheet2, row1, col1, row2, col2);
  // Assigned only after parsing, so a parse that throws leaves the range unchanged. The sheets and
  // workbook found are dropped.
  Top = row1;
  Left = col1;
  Bottom = row2;
  Right = col2;
}

} // namespace sarvex
