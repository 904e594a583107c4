/*
 * Moves, wraps and invalidates the cell and area references held in formula tokens. When rows or
 * columns are deleted, an area first works out how much of it survives, then shifts its corners or
 * turns itself into an error reference. Invalidating changes only the token id: the coordinates
 * stay, and IsErr recognises the result by its base id. The wrapping helpers fold positions and
 * relative offsets into the grid size chosen by a limits code.
 */
#include "sarvex/formula/BaseRefToken.h"

#include <algorithm>
#include <typeinfo>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

namespace {

// Value brought into Low .. Low + Span - 1 by steps of Span.
int32_t WrapInto(int64_t value, int64_t low, int64_t span) {
  // The remainder takes the sign of the dividend, so a negative one is lifted by one span: -3 with
  // low 0 and span 256 gives 253.
  int64_t r = (value - low) % span;
  if (r < 0) r += span;
  return static_cast<int32_t>(low + r);
}

} // namespace

// An absolute row ignores the displacement; only a relative one is shifted by it.
int32_t TBaseRefToken::GetRow(int32_t row, bool rowAbs, int32_t, int32_t displacement) const {
  return rowAbs ? row : row + displacement;
}

int32_t TBaseRefToken::GetCol(int32_t col, bool colAbs, int32_t, int32_t displacement) const {
  return colAbs ? col : col + displacement;
}

// Token classes that can be unshared must override this; reaching the base version raises an
// internal error.
TBaseRefToken* TBaseRefToken::UnShare(int32_t, int32_t, int32_t) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}

// Testing the base id covers the reference, value and array variants at once: 0x4A and 0x6A both
// fold to 0x2A.
bool TBaseRefToken::IsErr() const noexcept {
  const int32_t b = CalcBaseToken(Id);
  return b == 0x2A || b == 0x2B || b == 0x3C || b == 0x3D;
}

void TBaseRefToken::IncRowCol(int32_t& value, int32_t deletedFrom, int32_t delta, int32_t maxValue,
                              bool checkDeleted) {
  // With deletedFrom 4 and delta -3, positions 4 to 6 are gone and invalidate the token, while 7
  // moves to 4.
  if (checkDeleted && delta < 0 && deletedFrom >= 0 && value >= deletedFrom &&
      static_cast<int64_t>(value) < static_cast<int64_t>(deletedFrom) - delta) {
    CreateInvalidRef();
    return;
  }
  // The sum is taken in 64 bits so that it cannot overflow before the range test; on failure value
  // keeps its old content.
  const int64_t moved = static_cast<int64_t>(value) + delta;
  if (moved < 0 || moved > maxValue) {
    CreateInvalidRef();
    return;
  }
  value = static_cast<int32_t>(moved);
}

int32_t TBaseRefToken::GetMaxRow(int32_t limits) {
  switch (limits) {
  case 0: return 16383;
  case 1: return 65535;
  default: return TVevConsts::Get_Max_Rows();
  }
}

int32_t TBaseRefToken::GetMaxCol(int32_t limits) {
  return limits == 0 || limits == 1 ? 255 : TVevConsts::Get_Max_Columns();
}

int32_t TBaseRefToken::WrapRow(int32_t row, int32_t limits) {
  return WrapInto(row, 0, static_cast<int64_t>(GetMaxRow(limits)) + 1);
}

int32_t TBaseRefToken::WrapColumn(int32_t col, int32_t limits) {
  return WrapInto(col, 0, static_cast<int64_t>(GetMaxCol(limits)) + 1);
}

int32_t TBaseRefToken::WrapRowSigned(int32_t row, bool rowAbs, int32_t limits) {
  return rowAbs ? row : WrapSigned(row, GetMaxRow(limits));
}

int32_t TBaseRefToken::WrapColumnSigned(int32_t col, bool colAbs, int32_t limits) {
  return colAbs ? col : WrapSigned(col, GetMaxCol(limits));
}

// Folds an offset into the signed half-range around zero: with maxValue 255, 200 becomes -56. The
// span test also keeps a zero divisor out of WrapInto.
int32_t TBaseRefToken::WrapSigned(int32_t value, int32_t maxValue) {
  const int64_t span = static_cast<int64_t>(maxValue) + 1;
  if (span <= 0) return value;
  const int64_t half = span / 2;
  return WrapInto(value, -half, span);
}

// ---- TRefToken and TRef3dToken

bool TRefToken::Same(const TBaseParsedToken* other) const {
  // Must come first, as the cast below is valid only for a token of this class.
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TRefToken*>(other);
  return Id == o->Id && Row == o->Row && Col == o->Col && RowAbs == o->RowAbs && ColAbs == o->ColAbs;
}

// Adding 6 keeps the variant bits, so 0x24 becomes 0x2A and 0x44 becomes 0x4A. The guard stops a
// second call from moving the id on to an unrelated token.
void TRefToken::CreateInvalidRef() {
  if (!IsErr()) Id += 6;
}

bool TRef3dToken::Same(const TBaseParsedToken* other) const {
  return TRefToken::Same(other) && ExternSheet == static_cast<const TRef3dToken*>(other)->ExternSheet;
}

// The 3D ids lie only 2 below their error forms: 0x3A becomes 0x3C.
void TRef3dToken::CreateInvalidRef() {
  if (!IsErr()) Id += 2;
}

// ---- TAreaToken and TArea3dToken

bool TAreaToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TAreaToken*>(other);
  return Id == o->Id && Row1 == o->Row1 && Col1 == o->Col1 && Row1Abs == o->Row1Abs && Col1Abs == o->Col1Abs &&
         Row2 == o->Row2 && Col2 == o->Col2 && Row2Abs == o->Row2Abs && Col2Abs == o->Col2Abs;
}

void TAreaToken::CreateInvalidRef() {
  if (!IsErr()) Id += 6;
}

void TAreaToken::DeleteRowsArea(int32_t baseRow, int32_t count, const TXlsCellRange& range) {
  // Rows stored as relative offsets are left as they are.
  if (Get_CanHaveRelativeOffsets() && (!Row1Abs || !Row2Abs)) return;
  const int32_t first = range.Top;
  // A deletion comes with a negative count, so n is the positive number of rows removed.
  const int64_t n = -static_cast<int64_t>(count) * range.RowCount();
  const int32_t maxRow = GetMaxRow(2);
  const int32_t r1 = GetRow1(baseRow);
  const int32_t r2 = GetRow2(baseRow);
  if (r1 >= first) {
    if (r2 < first + n) {
      CreateInvalidRef();
      return;
    }
    // The top corner moves up no further than the first deleted row. Deleting rows 3 to 7 from an
    // area 5 to 20 moves the top by -2 to 3 and the bottom by -5 to 15.
    IncRow1(first, static_cast<int32_t>(std::max<int64_t>(first - r1, -n)), maxRow, false);
    // A bottom on the last row stays there, so an area reaching the end of the sheet still does.
    if (r2 < maxRow) IncRow2(first, static_cast<int32_t>(-n), maxRow, false);
  } else if (r2 < maxRow && r2 >= first) {
    // A bottom inside the deleted block lands just above it: for rows 1 to 6 with 3 to 7 deleted,
    // it moves by -4 to 2.
    IncRow2(first, static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(first) - 1 - r2, -n)), maxRow,
            false);
  }
}

void TAreaToken::DeleteColsArea(int32_t baseCol, int32_t count, const TXlsCellRange& range) {
  // Relative columns of shared-formula areas move by their stored offsets like absolute ones.
  const int32_t first = range.Left;
  const int64_t n = -static_cast<int64_t>(count) * range.ColCount();
  const int32_t maxCol = GetMaxCol(2);
  const int32_t c1 = GetCol1(baseCol);
  const int32_t c2 = GetCol2(baseCol);
  if (c1 >= first) {
    if (c2 < first + n) {
      CreateInvalidRef();
      return;
    }
    IncCol1(first, static_cast<int32_t>(std::max<int64_t>(first - c1, -n)), maxCol, false);
    if (c2 < maxCol) IncCol2(first, static_cast<int32_t>(-n), maxCol, false);
  } else if (c2 < maxCol && c2 >= first) {
    IncCol2(first, static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(first) - 1 - c2, -n)), maxCol,
            false);
  }
}

bool TArea3dToken::Same(const TBaseParsedToken* other) const {
  return TAreaToken::Same(other) && ExternSheet == static_cast<const TArea3dToken*>(other)->ExternSheet;
}

void TArea3dToken::CreateInvalidRef() {
  if (!IsErr()) Id += 2;
}

} // namespace sarvex
