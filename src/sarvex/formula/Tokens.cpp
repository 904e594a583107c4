// The token base, the data and name tokens and the relative references.
#include <typeinfo>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StaticToken.h"

namespace sarvex {

// ---- The base

void TBaseParsedToken::Flush(TParsedTokenList& list) {
  // Makes one list.Flush() call per argument: ArgCount 3 gives three calls, while ArgCount 0
  // leaves the list as it is.
  for (int32_t i = 0; i < ArgCount; ++i) list.Flush();
}

// The function cache plays no part here; the copy comes from MemberwiseClone alone.
TBaseParsedToken* TBaseParsedToken::FullClone(TFunctionCache*) const { return MemberwiseClone(); }

// Ignores both the new id and the cache and answers the token itself, so nothing is allocated and
// the result is the same object the caller already holds.
TBaseParsedToken* TBaseParsedToken::SetId(int32_t, TFunctionCache*) { return this; }

// Compares the exact dynamic types, so a token of a derived class never equals one of its base
// class, and null gives false. The overrides in this file call this first, which is what makes
// their later static_cast to their own class valid.
bool TBaseParsedToken::Same(const TBaseParsedToken* other) const {
  return other && typeid(*other) == typeid(*this);
}

// Static tokens are not deleted, because they do not belong to the list or formula that drops
// them; null is accepted.
void TBaseParsedToken::FreeToken(TBaseParsedToken* token) noexcept {
  if (token && !token->IsStatic()) delete token;
}

// Resolves an extern sheet number into a sheet range and, for another workbook, its name. The
// result is 0xFF when the reference can be followed and 0x2A when the other workbook is not
// available.
int32_t TBaseParsedToken::ParseExternSheet(TExcelFile* xls, int32_t externSheet, std::u16string& fileName,
                                           int32_t& sheet1, int32_t& sheet2) {
  // Stays empty both for the own workbook and on failure, so a caller must look at the return
  // value to tell the two apart.
  fileName.clear();
  bool otherWorkbook = false;
  std::u16string bookName;
  xls->GetSheetsFromExternSheet(externSheet, sheet1, sheet2, otherWorkbook, bookName);
  // Both sheet numbers move up by one: 0 and 2 come back as 1 and 3. This happens before the
  // workbook test, so it also applies when 0x2A is returned.
  ++sheet1;
  ++sheet2;
  if (!otherWorkbook) return 0xFF;
  if (xls->GetSupportingFile(bookName)) {
    fileName = bookName;
    return 0xFF;
  }
  // The missing workbook is recorded under its name before the failure is returned; fileName is
  // not set.
  xls->AddUnsupported(4, bookName);
  return 0x2A;
}

// Flushes exactly once, whatever ArgCount holds, unlike the base method.
void TIgnoreInCalcToken::Flush(TParsedTokenList& list) { list.Flush(); }

// The type alone does not tell two unsupported tokens apart, so the argument count and the id must
// match as well.
bool TUnsupportedToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TUnsupportedToken*>(other);
  return o->ArgCount == ArgCount && o->Id == Id;
}

// ---- Data tokens

bool TDataToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = dynamic_cast<const TDataToken*>(other);
  if (!o) return false;
  // An empty value on the other side matches only an empty value here, so the general comparison
  // below runs only when the other value is not empty.
  if (o->Value == TFormulaValue::Empty()) return Value == TFormulaValue::Empty();
  return Value == o->Value;
}

TStrDataToken::TStrDataToken(std::u16string value, bool checkLength, std::u16string_view formulaText)
    : TDataToken(TFormulaValue()) {
  // The length counts UTF-16 units, and a string of exactly the maximum passes. The test must come
  // before the assignment below, which moves the text out of value and would leave nothing to
  // measure or report.
  if (checkLength && value.size() > static_cast<size_t>(TVevConsts::Get_Max_FormulaStringConstant()))
    TVevMessages::ThrowException(FormulaErr::StringConstantTooLong, {value, std::u16string(formulaText)});
  Value = TFormulaValue(std::move(value));
}

// ---- Name tokens

bool TNameToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TNameToken*>(other);
  return o->NameIndex == NameIndex && o->Id == Id;
}

// The inherited test has already proved that both tokens have the same exact type, so the cast on
// the right of && is reached only when it is valid.
bool TNameXToken::Same(const TBaseParsedToken* other) const {
  return TNameToken::Same(other) && static_cast<const TNameXToken*>(other)->ExternSheet == ExternSheet;
}

// ---- Relative references

namespace {

// An absolute row is returned as it is. A relative one is an offset: base row 10, offset -3 and
// displacement 1 give 8, which WrapRow then fits to the sheet. The sum is formed in 64 bits so
// that adding the parts cannot overflow.
int32_t ResolveRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) {
  if (rowAbs) return row;
  return TBaseRefToken::WrapRow(static_cast<int32_t>(static_cast<int64_t>(baseRow) + row + displacement), 2);
}

int32_t ResolveCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) {
  if (colAbs) return col;
  return TBaseRefToken::WrapColumn(static_cast<int32_t>(static_cast<int64_t>(baseCol) + col + displacement), 2);
}

// The result is still an offset and may be negative, hence the signed wrap: offset -2 moved by 5
// becomes 3. The false argument is right because absolute rows have already been returned
// unchanged.
int32_t MoveRowOffset(int32_t row, bool rowAbs, int32_t delta, int32_t limits) {
  return rowAbs ? row : TBaseRefToken::WrapRowSigned(static_cast<int32_t>(static_cast<int64_t>(row) + delta), false, limits);
}

int32_t MoveColOffset(int32_t col, bool colAbs, int32_t delta, int32_t limits) {
  return colAbs ? col
                : TBaseRefToken::WrapColumnSigned(static_cast<int32_t>(static_cast<int64_t>(col) + delta), false, limits);
}

// Turns an offset into a position: offset -1 at base row 5 gives row 4. Unlike ResolveRow it takes
// no displacement and wraps by the limits the caller passes.
int32_t PlaceRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t limits) {
  return rowAbs ? row : TBaseRefToken::WrapRow(static_cast<int32_t>(static_cast<int64_t>(row) + baseRow), limits);
}

int32_t PlaceCol(int32_t col, bool colAbs, int32_t baseCol, int32_t limits) {
  return colAbs ? col : TBaseRefToken::WrapColumn(static_cast<int32_t>(static_cast<int64_t>(col) + baseCol), limits);
}

} // namespace

// Row and Col hold an offset where the matching flag is false and a fixed position where it is
// true; the flag goes to the wrap so that it can treat the two differently.
TRefNToken::TRefNToken(int32_t id, int32_t row, int32_t col, bool rowAbs, bool colAbs, int32_t limits) noexcept
    : TRefToken(id, WrapRowSigned(row, rowAbs, limits), WrapColumnSigned(col, colAbs, limits), rowAbs, colAbs) {}

// Works on its arguments and not on the token's own Row and RowAbs.
int32_t TRefNToken::GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const {
  return ResolveRow(row, rowAbs, baseRow, displacement);
}

int32_t TRefNToken::GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const {
  return ResolveCol(col, colAbs, baseCol, displacement);
}

// Changes the token in place. With an absolute Row 7, a relative Col 2 and deltas of 3, Row stays
// 7 and Col becomes 5.
void TRefNToken::ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) {
  Row = MoveRowOffset(Row, RowAbs, rowDelta, limits);
  Col = MoveColOffset(Col, ColAbs, colDelta, limits);
}

// Answers a new plain reference for one cell and leaves this token unchanged, so it can serve
// further cells. The plain form has an id 8 lower, and the absolute flags are carried over.
TBaseRefToken* TRefNToken::UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const {
  return new TRefToken(Id - 8, PlaceRow(Row, RowAbs, baseRow, limits), PlaceCol(Col, ColAbs, baseCol, limits), RowAbs,
                       ColAbs);
}

// The guard keeps a token that already is an error from having its id lowered a second time.
void TRefNToken::CreateInvalidRef() {
  if (!IsErr()) Id -= 2;
}

// Each of the four coordinates is wrapped by its own flag, since a corner can mix absolute and
// relative parts.
TAreaNToken::TAreaNToken(int32_t id, int32_t row1, int32_t col1, bool row1Abs, bool col1Abs, int32_t row2,
                         int32_t col2, bool row2Abs, bool col2Abs, int32_t limits) noexcept
    : TAreaToken(id, WrapRowSigned(row1, row1Abs, limits), WrapColumnSigned(col1, col1Abs, limits), row1Abs, col1Abs,
                 WrapRowSigned(row2, row2Abs, limits), WrapColumnSigned(col2, col2Abs, limits), row2Abs, col2Abs) {}

int32_t TAreaNToken::GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const {
  return ResolveRow(row, rowAbs, baseRow, displacement);
}

int32_t TAreaNToken::GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const {
  return ResolveCol(col, colAbs, baseCol, displacement);
}

// Each edge moves by its own flag, so the area can change size: an absolute Row1 of 0 stays while
// a relative Row2 of 4 moved by 3 becomes 7.
void TAreaNToken::ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) {
  Row1 = MoveRowOffset(Row1, Row1Abs, rowDelta, limits);
  Row2 = MoveRowOffset(Row2, Row2Abs, rowDelta, limits);
  Col1 = MoveColOffset(Col1, Col1Abs, colDelta, limits);
  Col2 = MoveColOffset(Col2, Col2Abs, colDelta, limits);
}

// The corners are placed independently and not sorted here: offsets 2 and -3 at base row 5 give
// rows 7 and 2, in that order.
TBaseRefToken* TAreaNToken::UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const {
  return new TAreaToken(Id - 8, PlaceRow(Row1, Row1Abs, baseRow, limits), PlaceCol(Col1, Col1Abs, baseCol, limits),
                        Row1Abs, Col1Abs, PlaceRow(Row2, Row2Abs, baseRow, limits),
                        PlaceCol(Col2, Col2Abs, baseCol, limits), Row2Abs, Col2Abs);
}

void TAreaNToken::CreateInvalidRef() {
  if (!IsErr()) Id -= 2;
}

TRef3dNToken::TRef3dNToken(int32_t id, int32_t externSheet, int32_t row, int32_t col, bool rowAbs, bool colAbs,
                           int32_t limits) noexcept
    : TRef3dToken(id, externSheet, WrapRowSigned(row, rowAbs, limits), WrapColumnSigned(col, colAbs, limits), rowAbs,
                  colAbs) {}

int32_t TRef3dNToken::GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const {
  return ResolveRow(row, rowAbs, baseRow, displacement);
}

int32_t TRef3dNToken::GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const {
  return ResolveCol(col, colAbs, baseCol, displacement);
}

// Only the cell offsets move; ExternSheet, and with it the sheets referred to, stays the same.
void TRef3dNToken::ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) {
  Row = MoveRowOffset(Row, RowAbs, rowDelta, limits);
  Col = MoveColOffset(Col, ColAbs, colDelta, limits);
}

// A 3-D reference keeps its id: the relative and the plain form share it.
TBaseRefToken* TRef3dNToken::UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const {
  return new TRef3dToken(Id, ExternSheet, PlaceRow(Row, RowAbs, baseRow, limits), PlaceCol(Col, ColAbs, baseCol, limits),
                         RowAbs, ColAbs);
}

TArea3dNToken::TArea3dNToken(int32_t id, int32_t externSheet, int32_t row1, int32_t col1, bool row1Abs, bool col1Abs,
                             int32_t row2, int32_t col2, bool row2Abs, bool col2Abs, int32_t limits) noexcept
    : TArea3dToken(id, externSheet, WrapRowSigned(row1, row1Abs, limits), WrapColumnSigned(col1, col1Abs, limits),
                   row1Abs, col1Abs, WrapRowSigned(row2, row2Abs, limits), WrapColumnSigned(col2, col2Abs, limits),
                   row2Abs, col2Abs) {}

int32_t TArea3dNToken::GetRow(int32_t row, bool rowAbs, int32_t baseRow, int32_t displacement) const {
  return ResolveRow(row, rowAbs, baseRow, displacement);
}

int32_t TArea3dNToken::GetCol(int32_t col, bool colAbs, int32_t baseCol, int32_t displacement) const {
  return ResolveCol(col, colAbs, baseCol, displacement);
}

void TArea3dNToken::ArrangeRelativeRef(int32_t rowDelta, int32_t colDelta, int32_t limits) {
  Row1 = MoveRowOffset(Row1, Row1Abs, rowDelta, limits);
  Row2 = MoveRowOffset(Row2, Row2Abs, rowDelta, limits);
  Col1 = MoveColOffset(Col1, Col1Abs, colDelta, limits);
  Col2 = MoveColOffset(Col2, Col2Abs, colDelta, limits);
}

// Passes on Id and ExternSheet unchanged, whereas TAreaNToken::UnShare lowers the id by 8.
TBaseRefToken* TArea3dNToken::UnShare(int32_t baseRow, int32_t baseCol, int32_t limits) const {
  return new TArea3dToken(Id, ExternSheet, PlaceRow(Row1, Row1Abs, baseRow, limits),
                          PlaceCol(Col1, Col1Abs, baseCol, limits), Row1Abs, Col1Abs,
                          PlaceRow(Row2, Row2Abs, baseRow, limits), PlaceCol(Col2, Col2Abs, baseCol, limits), Row2Abs,
                          Col2Abs);
}

} // namespace sarvex
