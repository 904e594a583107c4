/*
 * Rewrites the references inside a parsed formula when cells are inserted, deleted, copied or
 * moved. Go walks the token list once and passes each token that can point somewhere to a handler,
 * which TInsertTokens and TMoveTokens implement in their own ways. The handlers work out positions
 * from the formula's cell before the change, rewrite the coordinates, and then record in the
 * optional bounds what the result reaches from the formula's new cell. A reference that names a
 * sheet goes through Do3D first, which decides whether it lies on the changed sheet. Go also
 * stores whether the formula itself is on that sheet, and the new formula position depends on it.
 */
#include "sarvex/workbook/InsertOrMoveTokens.h"

#include <algorithm>
#include <limits>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

namespace {

int32_t MaxRow() { return TBaseRefToken::GetMaxRow(2); }
int32_t MaxCol() { return TBaseRefToken::GetMaxCol(2); }

// True when the coordinate holds a distance from the formula's cell; otherwise it holds a position
// on the grid, even if it is relative. The two kinds need different arithmetic throughout.
bool IsOffset(const TBaseRefToken& token, bool isAbsolute) {
  return token.Get_CanHaveRelativeOffsets() && !isAbsolute;
}

// A shift far beyond the grid moves every cell it touches off the grid; clamping keeps the
// arithmetic inside 32 bits without changing that.
int32_t ClampShift(int64_t shift) {
  // This is 536870911, so adding a clamped shift to a grid coordinate cannot overflow an int32_t.
  constexpr int64_t limit = std::numeric_limits<int32_t>::max() / 4;
  return static_cast<int32_t>(std::clamp(shift, -limit, limit));
}

// A shift of 0 or more, or a negative start, means no cells are deleted. With start 5 and shift -3
// the deleted positions are 5, 6 and 7, while 8 survives. The sum is made in 64 bits.
bool InDeletedBlock(int32_t value, int32_t start, int32_t shift) {
  return shift < 0 && start >= 0 && value >= start && static_cast<int64_t>(value) < static_cast<int64_t>(start) - shift;
}

// A token whose id says reference but whose class cannot be adjusted.
[[noreturn]] void BadToken(const TBaseParsedToken& token) {
  const int32_t id = token.GetId();
  throw ETokenException(XlsMessages::GetString(XlsErr::ErrBadToken, {id}), XlsErr::ErrBadToken, id);
}

// Raised when the cell that an array or table pointer names would be deleted or leave the grid.
[[noreturn]] void ArrayFormulaSplit() { XlsMessages::ThrowException(XlsErr{69}); }

// Where an area's span lands when -Count blocks of N cells are deleted from First: false when the
// span lies entirely inside the deleted cells. The end on the last cell of the grid stays.
bool DeleteSpan(int32_t v1, int32_t v2, int32_t first, int64_t n, int32_t maxValue, int32_t& n1, int32_t& n2) {
  // With first 3 and n 3, cells 3 to 5 go: a span 4 to 8 becomes 3 to 5, and a span 1 to 4 becomes
  // 1 to 2.
  n1 = v1;
  n2 = v2;
  if (v1 >= first) {
    if (v2 < first + n) return false;
    // A start among the deleted cells lands on first, where the first surviving cell ends up.
    n1 = static_cast<int32_t>(std::max<int64_t>(first, v1 - n));
    if (v2 < maxValue) n2 = static_cast<int32_t>(v2 - n);
  } else if (v2 < maxValue && v2 >= first) {
    // An end among the deleted cells falls back to the last cell before them, first - 1.
    n2 = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(first) - 1, v2 - n));
  }
  return true;
}

// Writes a coordinate found as an absolute position back into the token: as it is, or as the
// offset from the formula's new cell.
void StoreCoord(int32_t& value, int32_t position, bool isOffset, int32_t newFmlaCoord, int32_t maxValue) {
  if (!isOffset) {
    value = position;
    return;
  }
  if (newFmlaCoord < 0) return; // no cell to measure from: the offset stays
  // A position of 3 seen from a formula in 10 gives the offset -7, which goes through WrapSigned
  // together with the grid limit.
  value = TBaseRefToken::WrapSigned(static_cast<int32_t>(static_cast<int64_t>(position) - newFmlaCoord), maxValue);
}

// Records a reference in the bounds: the cells it reaches around the formula's new cell. An offset
// of a formula that belongs to no cell can reach anything.
void RecordRef(TFormulaBounds* bounds, const TRefToken& ref, int32_t newFmlaRow, int32_t newFmlaCol) {
  if (!bounds) return;
  // Only coordinates kept as offsets need the formula's cell; a plain position can be recorded
  // without one.
  if ((IsOffset(ref, ref.RowAbs) && newFmlaRow < 0) || (IsOffset(ref, ref.ColAbs) && newFmlaCol < 0)) {
    bounds->AddSheet(-2);
    return;
  }
  // The token must have been rewritten by now, as its offsets are resolved against the new cell
  // and not the old one.
  bounds->AddRow(ref.GetRow1(newFmlaRow));
  bounds->AddCol(ref.GetCol1(newFmlaCol));
}

void RecordArea(TFormulaBounds* bounds, const TAreaToken& area, int32_t newFmlaRow, int32_t newFmlaCol) {
  if (!bounds) return;
  // One offset corner without a formula cell is enough to make the whole area unknown.
  if (((IsOffset(area, area.Row1Abs) || IsOffset(area, area.Row2Abs)) && newFmlaRow < 0) ||
      ((IsOffset(area, area.Col1Abs) || IsOffset(area, area.Col2Abs)) && newFmlaCol < 0)) {
    bounds->AddSheet(-2);
    return;
  }
  bounds->AddRow(area.GetRow1(newFmlaRow));
  bounds->AddRow(area.GetRow2(newFmlaRow));
  bounds->AddCol(area.GetCol1(newFmlaCol));
  bounds->AddCol(area.GetCol2(newFmlaCol));
}

// A name of that text (without regard to case) local to that sheet.
bool SameName(const TNameRecord& name, int32_t scopeSheet, std::u16string_view text) {
  return name.Get_ScopeSheet() == scopeSheet && TVevIStringComparer::Ordinal()->EqualsText(name.Get_Name(), text);
}

} // namespace

// ---- The walk

void TInsertOrMovetokens::Go(TParsedTokenList& tokens, TWorkbookGlobals* destGlobals, bool refIsInInsertingSheet) {
  // Kept apart from the local onSheet flags below, which tell where a reference points and can
  // differ from where the formula stands.
  FFormulaOnChangedSheet = refIsInInsertingSheet;
  tokens.ResetPositionToStart();
  // The list's own position drives the loop because a handler may remove the current token and
  // step back.
  while (!tokens.Eof()) {
    TBaseParsedToken* token = tokens.ForwardPop();
    const int32_t baseId = token->GetBaseId();
    switch (baseId) {
    case 0x01: { // tExp
      auto* exp = dynamic_cast<TExp_Token*>(token);
      // The id and the class must agree. A mismatch raises an error, since skipping the token
      // would leave an outdated reference in the formula.
      if (!exp) BadToken(*token);
      DoArrayFmla(tokens, *exp);
      break;
    }
    case 0x02: // tTbl; the variant of drawing objects points nowhere
      if (auto* table = dynamic_cast<TTableToken*>(token)) DoTable(tokens, *table);
      break;
    case 0x23: { // tName
      auto* name = dynamic_cast<TNameToken*>(token);
      if (!name) BadToken(*token);
      DoName(tokens, *name);
      break;
    }
    case 0x39: { // tNameX
      auto* name = dynamic_cast<TNameXToken*>(token);
      if (!name) BadToken(*token);
      DoNameX(tokens, *name);
      break;
    }
    case 0x24: case 0x2A: case 0x2C: { // tRef, tRefErr, tRefN
      auto* ref = dynamic_cast<TRefToken*>(token);
      if (!ref) BadToken(*token);
      DoRef(tokens, *ref, refIsInInsertingSheet);
      break;
    }
    case 0x25: case 0x2B: case 0x2D: { // tArea, tAreaErr, tAreaN
      auto* area = dynamic_cast<TAreaToken*>(token);
      if (!area) BadToken(*token);
      DoArea(tokens, *area, refIsInInsertingSheet);
      break;
    }
    case 0x3A: case 0x3C: { // tRef3d, tRefErr3d
      auto* ref = dynamic_cast<TRefToken*>(token);
      if (!ref) BadToken(*token);
      // Do3D overwrites this flag, and it has to run before DoRef, which shifts the reference by
      // rows and columns only when the flag is true.
      bool onSheet = refIsInInsertingSheet;
      Do3D(tokens, *token, onSheet);
      DoRef(tokens, *ref, onSheet);
      break;
    }
    case 0x3B: case 0x3D: { // tArea3d, tAreaErr3d
      auto* area = dynamic_cast<TAreaToken*>(token);
      if (!area) BadToken(*token);
      bool onSheet = refIsInInsertingSheet;
      Do3D(tokens, *token, onSheet);
      DoArea(tokens, *area, onSheet);
      break;
    }
    case 0x26: // tMemArea
      DoMemArea(tokens, *token);
      break;
    case -1: { // structured reference
      auto* structRef = dynamic_cast<TStructRefToken*>(token);
      if (!structRef) BadToken(*token);
      DoStructRef(tokens, *structRef);
      break;
    }
    case 0x21: case 0x22: { // tFunc, tFuncVar: a newer function needs its name in the target
      const auto* function = dynamic_cast<const TBaseFunctionToken*>(token);
      const TCellFunctionData* data = function ? function->GetFunctionData() : nullptr;
      if (data && data->IsFuture() && destGlobals && destGlobals->Names)
        destGlobals->Names->AddAddin(data->FutureName(), true);
      break;
    }
    // Other tokens pass through unchanged.
    default: break;
    }
  }
}

// Adjusts one coordinate for a shift along its axis. An offset changes only when one of the two
// ends moves: it grows by the shift if the referenced cell moves, and shrinks by it if the formula
// moves. For example, a formula in row 10 points to row 5 with offset -5; two rows inserted at 7
// push the formula to 12 and the offset becomes -7, still row 5.
void TInsertOrMovetokens::MoveRef(TBaseRefToken& token, int32_t& value, int32_t absValue, bool isOffset,
                                  bool refMoves, bool fmlaMoves, int32_t fmlaCoord, int32_t shift, int32_t start,
                                  int32_t maxValue, bool checkDeleted) {
  if (shift == 0) return;
  if (isOffset) {
    // Without a formula cell there is no position to compare, so the offset stays.
    if (fmlaCoord < 0) return;
    // Comes before the equality test below, because a deleted target makes the token invalid even
    // when the formula moves by the same shift and the offset would not change.
    if (refMoves) {
      // The referenced cell itself is deleted or pushed off the grid.
      const int64_t moved = static_cast<int64_t>(absValue) + shift;
      if ((checkDeleted && InDeletedBlock(absValue, start, shift)) || moved < 0 || moved > maxValue) {
        token.CreateInvalidRef();
        return;
      }
    }
    if (refMoves == fmlaMoves) return;
    const int64_t offset = static_cast<int64_t>(value) + (refMoves ? shift : -static_cast<int64_t>(shift));
    value = TBaseRefToken::WrapSigned(static_cast<int32_t>(offset), maxValue);
    return;
  }
  // A stored position follows only the cell it names, so whether the formula moves does not matter
  // here. The -1 goes with a caller that deletes nothing.
  if (refMoves) token.IncRowCol(value, checkDeleted ? start : -1, shift, maxValue, checkDeleted);
}

// Steps back after the removal so that the walk in Go does not skip the token that follows.
void TInsertOrMovetokens::RemoveMemToken(TParsedTokenList& tokens) {
  tokens.RemoveToken();
  tokens.MoveBack();
}

// Gives -1 for an index outside the table and for the two special entries, so callers need only
// test for sheet >= 0.
int32_t TInsertOrMovetokens::JustOneSheet(const TSheetInfo& sheetInfo, int32_t externSheet) {
  const TReferences* references = sheetInfo.Get_SourceReferences();
  if (!references || externSheet < 0 || externSheet >= references->Get_ExternRefsCount()) return -1;
  const int32_t sheet = references->GetJustOneSheet(externSheet);
  return sheet == TExternRefList::DeletedSheet || sheet == TExternRefList::BookItself ? -1 : sheet;
}

// An index outside the table records nothing.
void TInsertOrMovetokens::RecordSheets(TFormulaBounds* bounds, const TReferences& references, int32_t externSheet) {
  if (!bounds || externSheet < 0 || externSheet >= references.Get_ExternRefsCount()) return;
  bounds->AddSheets(references.GetAllSheets(externSheet));
}

// ---- Insert, delete and copy

TInsertTokens::TInsertTokens(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol, int32_t rowCount,
                             int32_t colCount, int32_t copyRowOffset, int32_t copyColOffset, TSheetInfo* sheetInfo,
                             bool copySheetMode, bool allowedAbsolute, TFormulaBounds* bounds)
    : CellRange(cellRange), FmlaRow(fmlaRow), FmlaCol(fmlaCol), RowCount(rowCount), ColCount(colCount),
      CopyRowOffset(copyRowOffset), CopyColOffset(copyColOffset), SheetInfo(sheetInfo), CopySheetMode(copySheetMode),
      AllowedAbsolute(allowedAbsolute), Bounds(bounds), SemiAbsoluteMode(sheetInfo && sheetInfo->Option) {}

// Negative for a deletion: a block of 3 rows with RowCount -2 gives -6. The product is made in 64
// bits, and callers that need 32 pass it through ClampShift.
int64_t TInsertTokens::RowShift() const { return static_cast<int64_t>(CellRange.RowCount()) * RowCount; }
int64_t TInsertTokens::ColShift() const { return static_cast<int64_t>(CellRange.ColCount()) * ColCount; }

// The row the formula ends up in, after both the shift and the copy offset. With a block in rows 2
// to 3 and RowCount 1, a formula in row 5 of the block's columns goes to 7. A negative row means
// that the formula has no cell and is returned as it is.
int32_t TInsertTokens::NewFmlaRow() const {
  if (FmlaRow < 0) return FmlaRow;
  int64_t row = FmlaRow + static_cast<int64_t>(CopyRowOffset);
  if (FFormulaOnChangedSheet && FmlaRow >= CellRange.Top && CellRange.HasCol(FmlaCol)) row += RowShift();
  return static_cast<int32_t>(std::clamp<int64_t>(row, 0, MaxRow()));
}

int32_t TInsertTokens::NewFmlaCol() const {
  if (FmlaCol < 0) return FmlaCol;
  int64_t col = FmlaCol + static_cast<int64_t>(CopyColOffset);
  // The test uses the formula's row before the change, as NewFmlaRow uses its old column; neither
  // method depends on the result of the other.
  if (FFormulaOnChangedSheet && FmlaCol >= CellRange.Left && CellRange.HasRow(FmlaRow)) col += ColShift();
  return static_cast<int32_t>(std::clamp<int64_t>(col, 0, MaxCol()));
}

// Moves a stored position along with a copied formula: with an offset of 4, relative row 10
// becomes 14. Coordinates kept as distances already follow the formula and are skipped.
void TInsertTokens::OffsetCopy(TBaseRefToken& token, int32_t& value, bool isAbsolute, bool isOffset, int32_t offset,
                               int32_t maxValue, bool cornerInBlock) const {
  if (offset == 0 || isOffset) return;
  // Absolute coordinates stay put only if AllowedAbsolute is set. In semi-absolute mode they still
  // move when their corner lies in the copied block, so that the copy points into itself.
  if (AllowedAbsolute && isAbsolute && !(SemiAbsoluteMode && cornerInBlock)) return;
  token.IncRowCol(value, -1, offset, maxValue, false);
}

void TInsertTokens::DoRef(TParsedTokenList&, TRefToken& ref, bool refIsInInsertingSheet) {
  // Both positions are read before anything is rewritten, since the column step and the block test
  // below must see the original cell.
  const int32_t row = ref.GetRow1(FmlaRow);
  const int32_t col = ref.GetCol1(FmlaCol);
  const bool rowOffset = IsOffset(ref, ref.RowAbs);
  const bool colOffset = IsOffset(ref, ref.ColAbs);
  if (refIsInInsertingSheet) {
    const TXlsCellRange& r = CellRange;
    if (RowCount != 0)
      MoveRef(ref, ref.Row, row, rowOffset, row >= r.Top && r.HasCol(col), FmlaRow >= r.Top && r.HasCol(FmlaCol),
              FmlaRow, ClampShift(RowShift()), r.Top, MaxRow(), true);
    if (ColCount != 0)
      MoveRef(ref, ref.Col, col, colOffset, col >= r.Left && r.HasRow(row), FmlaCol >= r.Left && r.HasRow(FmlaRow),
              FmlaCol, ClampShift(ColShift()), r.Left, MaxCol(), true);
  }
  // Tested with the original position, not with the one the shift may just have produced.
  const bool inBlock = CellRange.Contains(row, col);
  OffsetCopy(ref, ref.Row, ref.RowAbs, rowOffset, CopyRowOffset, MaxRow(), inBlock);
  OffsetCopy(ref, ref.Col, ref.ColAbs, colOffset, CopyColOffset, MaxCol(), inBlock);
  // Has to come last: the bounds take the coordinates as they now stand in the token.
  RecordRef(Bounds, ref, NewFmlaRow(), NewFmlaCol());
}

// Treats rows first and then columns, each in two ways. A deletion that covers the area's full
// width on the other axis works on the span as a whole; otherwise each end is moved on its own.
// The copy offsets are applied afterwards to the four coordinates separately.
void TInsertTokens::DoArea(TParsedTokenList&, TAreaToken& area, bool refIsInInsertingSheet) {
  const int32_t r1 = area.GetRow1(FmlaRow);
  const int32_t r2 = area.GetRow2(FmlaRow);
  const int32_t c1 = area.GetCol1(FmlaCol);
  const int32_t c2 = area.GetCol2(FmlaCol);
  const bool r1Offset = IsOffset(area, area.Row1Abs);
  const bool r2Offset = IsOffset(area, area.Row2Abs);
  const bool c1Offset = IsOffset(area, area.Col1Abs);
  const bool c2Offset = IsOffset(area, area.Col2Abs);
  const TXlsCellRange& r = CellRange;
  const int32_t maxRow = MaxRow();
  const int32_t maxCol = MaxCol();

  if (refIsInInsertingSheet && RowCount != 0) {
    // Rows move only for areas whose columns lie inside the block; the others stay where they
    // are, and their offsets follow a moving formula.
    const bool inside = r.HasCol(c1) && r.HasCol(c2);
    // The formula can move although the area does not, and then the offsets alone have to make up
    // for it.
    const bool fmlaMoves = FmlaRow >= r.Top && r.HasCol(FmlaCol);
    const int32_t shift = ClampShift(RowShift());
    // An end that is deleted must shrink the area and not invalidate it, so the two ends cannot go
    // through MoveRef one by one.
    if (inside && RowCount < 0) {
      // If neither end is an offset, the token handles the deletion itself. Otherwise the span is
      // worked out in positions and converted back.
      if (!r1Offset && !r2Offset) {
        area.DeleteRowsArea(FmlaRow, RowCount, r);
      } else if (FmlaRow >= 0) {
        int32_t n1 = 0, n2 = 0;
        // False means that no row of the area is left, so the whole reference becomes invalid.
        if (!DeleteSpan(r1, r2, r.Top, -static_cast<int64_t>(shift), maxRow, n1, n2)) {
          area.CreateInvalidRef();
        } else {
          // A formula among the deleted rows is taken to be at the block's top: with top 5 and
          // shift -3, row 6 gives 5 while row 9 gives 6.
          const int32_t newFmlaRow = fmlaMoves ? std::max(r.Top, FmlaRow + shift) : FmlaRow;
          // Say rows 5 to 7 are deleted and a formula in row 12 points to rows 9 to 10. The span
          // becomes 6 to 7 and the formula row 9, so the offsets remain -3 and -2.
          StoreCoord(area.Row1, n1, r1Offset, newFmlaRow, maxRow);
          StoreCoord(area.Row2, n2, r2Offset, newFmlaRow, maxRow);
        }
      }
    } else {
      // Each end moves only if it lies at or below the insertion, so an area grows when rows go in
      // between: rows 3 to 8 with two rows inserted at 5 become 3 to 10.
      MoveRef(area, area.Row1, r1, r1Offset, inside && r1 >= r.Top, fmlaMoves, FmlaRow, shift, r.Top, maxRow, true);
      // An end on the last row stays there; shifting it would push an area that reaches the bottom
      // off the grid.
      MoveRef(area, area.Row2, r2, r2Offset, inside && r2 >= r.Top && r2 != maxRow, fmlaMoves, FmlaRow, shift, r.Top,
              maxRow, true);
    }
  }
  if (refIsInInsertingSheet && ColCount != 0) {
    // Same cases as for rows with the axes exchanged. The tests use r1 and r2 as read at the
    // start, not the rows just rewritten.
    const bool inside = r.HasRow(r1) && r.HasRow(r2);
    const bool fmlaMoves = FmlaCol >= r.Left && r.HasRow(FmlaRow);
    const int32_t shift = ClampShift(ColShift());
    if (inside && ColCount < 0) {
      if (!c1Offset && !c2Offset) {
        area.DeleteColsArea(FmlaCol, ColCount, r);
      } else if (FmlaCol >= 0) {
        int32_t n1 = 0, n2 = 0;
        if (!DeleteSpan(c1, c2, r.Left, -static_cast<int64_t>(shift), maxCol, n1, n2)) {
          area.CreateInvalidRef();
        } else {
          const int32_t newFmlaCol = fmlaMoves ? std::max(r.Left, FmlaCol + shift) : FmlaCol;
          StoreCoord(area.Col1, n1, c1Offset, newFmlaCol, maxCol);
          StoreCoord(area.Col2, n2, c2Offset, newFmlaCol, maxCol);
        }
      }
    } else {
      MoveRef(area, area.Col1, c1, c1Offset, inside && c1 >= r.Left, fmlaMoves, FmlaCol, shift, r.Left, maxCol, true);
      MoveRef(area, area.Col2, c2, c2Offset, inside && c2 >= r.Left && c2 != maxCol, fmlaMoves, FmlaCol, shift,
              r.Left, maxCol, true);
    }
  }

  // Each corner is tested for itself, so in semi-absolute mode an area that is half inside the
  // block moves only the absolute corner that lies in it.
  const bool corner1InBlock = r.Contains(r1, c1);
  const bool corner2InBlock = r.Contains(r2, c2);
  OffsetCopy(area, area.Row1, area.Row1Abs, r1Offset, CopyRowOffset, maxRow, corner1InBlock);
  OffsetCopy(area, area.Col1, area.Col1Abs, c1Offset, CopyColOffset, maxCol, corner1InBlock);
  OffsetCopy(area, area.Row2, area.Row2Abs, r2Offset, CopyRowOffset, maxRow, corner2InBlock);
  OffsetCopy(area, area.Col2, area.Col2Abs, c2Offset, CopyColOffset, maxCol, corner2InBlock);
  RecordArea(Bounds, area, NewFmlaRow(), NewFmlaCol());
}

void TInsertTokens::Do3D(TParsedTokenList&, TBaseParsedToken& token, bool& refIsInInsertingSheet) {
  TReferences* references = SheetInfo ? SheetInfo->Get_SourceReferences() : nullptr;
  // False until the sheet is known, so a reference to some other sheet is never shifted by the
  // inserted or deleted cells.
  refIsInInsertingSheet = false;
  if (!references) {
    // Bounds cannot be filled without the reference table, and incomplete bounds would go
    // unnoticed, so this stops here.
    if (Bounds) throw ESarvexException(u"Assertion failure");
    return;
  }
  const int32_t externSheet = token.Get_ExternSheet();
  if (SheetInfo->DiffWorkbook()) {
    // Into another workbook: the same sheets there, found by name, or a deleted sheet.
    TReferences* dest = SheetInfo->Get_DestReferences();
    // Without a target table the token keeps its index.
    if (!dest) return;
    int32_t copied = dest->CopySheet(externSheet, *SheetInfo);
    // A negative result means that no entry could be made for the sheet, and a deleted-sheet entry
    // takes its place.
    if (copied < 0)
      copied = dest->AddSheet(SheetInfo->DestGlobals->Get_SheetCount(), TExternRefList::DeletedSheet,
                              TExternRefList::DeletedSheet);
    else if (copied != TExternRefList::DeletedSheet)
      RecordSheets(Bounds, *dest, copied);
    // From here on the index belongs to the target's table. The flag stays false, so DoRef and
    // DoArea apply only the copy offsets.
    token.Set_ExternSheet(copied);
    return;
  }
  // A reference that does not resolve to a single sheet cannot match InsSheet and does not shift.
  const int32_t sheet = JustOneSheet(*SheetInfo, externSheet);
  refIsInInsertingSheet = sheet >= 0 && sheet == SheetInfo->InsSheet;
  // A copied sheet's references to itself point at the copy.
  if (CopySheetMode && sheet >= 0 && sheet == SheetInfo->SourceFormulaSheet && SheetInfo->SourceGlobals)
    token.Set_ExternSheet(references->AddSheet(SheetInfo->SourceGlobals->Get_SheetCount(), SheetInfo->InsSheet));
  // Reads the index from the token again, since the line above may have pointed it at the copied
  // sheet.
  RecordSheets(Bounds, *references, token.Get_ExternSheet());
}

// Finds or creates the name in the target workbook and returns its index there. Tokens count names
// from 1 and the lists from 0, hence the - 1 and + 1.
int32_t TInsertTokens::CopyName(int32_t nameIndex) {
  TNameRecordList& source = *SheetInfo->Get_SourceNames();
  TNameRecordList* dest = SheetInfo->Get_DestNames();
  // An index the source does not hold names nothing to copy; the formula keeps it as it was.
  if (!dest || nameIndex < 1 || nameIndex > source.Get_Count()) return nameIndex;
  const TNameRecord& name = *source.Get_Item(nameIndex - 1);
  const int32_t destSheet = SheetInfo->DestFormulaSheet;
  // A name of the same text already local to the target sheet is used as it is, without copying
  // its formula.
  for (int32_t i = dest->Get_Count() - 1; i >= 0; --i)
    if (SameName(*dest->Get_Item(i), destSheet, name.Get_Name())) return i + 1;
  // Add-in names and workbook names without a formula stay workbook names.
  const bool global = name.Get_ScopeSheet() < 0 && (name.Get_IsAddin() || !name.Get_HasFormulaData());
  // Names that are not global become local to the target sheet, even if they belonged to the whole
  // source workbook.
  const int32_t scope = global ? -1 : destSheet;
  std::unique_ptr<TNameRecord> placeholder = TNameRecord::CreateTempName(name.Get_Name(), scope);
  int32_t position = -1;
  // The placeholder stands for the name while its own formula is copied, so a name that refers
  // to itself finds it.
  if (dest->AddNameIfNotExists(placeholder, position))
    dest->Set_Item(position, name.CopyTo(scope, CopyRowOffset, CopyColOffset, *SheetInfo));
  return position + 1;
}

void TInsertTokens::DoName(TParsedTokenList&, TNameToken& token) {
  if (!SheetInfo || !SheetInfo->Get_SourceReferences() || !SheetInfo->Get_SourceNames()) return;
  if (SheetInfo->DiffWorkbook()) {
    token.NameIndex = CopyName(token.NameIndex);
    return;
  }
  // Within one workbook the name list is shared, so an ordinary insertion or copy leaves the index
  // valid.
  if (!CopySheetMode) return;
  // A copied sheet uses the names of its own that carry the same text.
  const TNameRecordList& names = *SheetInfo->Get_SourceNames();
  if (token.NameIndex < 1 || token.NameIndex > names.Get_Count()) return;
  const TNameRecord& name = *names.Get_Item(token.NameIndex - 1);
  // A name local to a third sheet is left alone; only workbook names and those of the source sheet
  // can give way to one of the new sheet.
  if (name.Get_ScopeSheet() >= 0 && name.Get_ScopeSheet() != SheetInfo->SourceFormulaSheet) return;
  // If the new sheet has no name of that text, the loop ends without a match and the token keeps
  // the old name.
  for (int32_t i = 0; i < names.Get_Count(); ++i)
    if (SameName(*names.Get_Item(i), SheetInfo->InsSheet, name.Get_Name())) {
      token.NameIndex = i + 1;
      return;
    }
}

void TInsertTokens::DoNameX(TParsedTokenList& tokens, TNameXToken& token) {
  TReferences* references = SheetInfo ? SheetInfo->Get_SourceReferences() : nullptr;
  const int32_t externSheet = token.ExternSheet;
  if (!references || externSheet < 0 || externSheet >= references->Get_ExternRefsCount()) return;
  if (references->IsLocalSheet(externSheet)) {
    // A name of this workbook reached through a sheet: both the name and the sheet follow.
    DoName(tokens, token);
    // The flag is thrown away: a name has no coordinates to shift, and Do3D is called for the
    // sheet index only.
    bool onSheet = false;
    Do3D(tokens, token, onSheet);
    return;
  }
  // Inside one workbook the external name keeps its place, so both indexes remain valid.
  if (!SheetInfo->DiffWorkbook() || !SheetInfo->Get_DestReferences()) return;
  // Passed in as the source's index and stored back after the call, because it has to fit the
  // sheet entry returned with it.
  int32_t nameIndex = token.NameIndex;
  token.ExternSheet = SheetInfo->Get_DestReferences()->CopyExternName(externSheet, nameIndex, *SheetInfo);
  token.NameIndex = nameIndex;
}

void TInsertTokens::DoStructRef(TParsedTokenList&, TStructRefToken& token) {
  // Only tables of this workbook have copies.
  if (!SheetInfo || token.TableName.empty() || token.ExternIndex >= 0) return;
  // Cells copied to another sheet leave their table: the reference names it from now on.
  if (!CopySheetMode && SheetInfo->DestSheet != SheetInfo->SourceSheet) token.TableNameImplied = false;
  const TSheet* dest = SheetInfo->DestSheet;
  if (!dest || !dest->Tables) return;
  if (CopySheetMode || SheetInfo->DestSheet != SheetInfo->SourceSheet) {
    // A copied sheet's formulas name the copies of its tables.
    const std::u16string copy = dest->Tables->FindCopiedTo(token.TableName);
    // An empty result means that the table was not copied, and the formula goes on naming the
    // original.
    if (!copy.empty()) token.TableName = copy;
    return;
  }
  // With both offsets at 0 the lookup below would search at the table's own position.
  if (SheetInfo->InsSheet != SheetInfo->DestFormulaSheet || (CopyRowOffset == 0 && CopyColOffset == 0)) return;
  // Cells copied within the sheet: the copy of the table that this copy placed, found where the
  // table lands when moved by the same offsets.
  const TXlsxTableCache* cache = SheetInfo->SourceGlobals ? SheetInfo->SourceGlobals->TableCache.get() : nullptr;
  const TXlsxTable* table = cache ? cache->TryGetTable(token.TableName) : nullptr;
  if (!table) return;
  // A table whose top left cell is row 4, column 1, copied 10 rows down, is looked up at row 14,
  // column 1.
  const std::u16string copy = dest->Tables->FindCopiedTo(
      table->DisplayName, table->GetRange().Top + CopyRowOffset, table->GetRange().Left + CopyColOffset);
  if (!copy.empty()) token.TableName = copy;
}

void TInsertTokens::DoMemArea(TParsedTokenList& tokens, TBaseParsedToken&) { RemoveMemToken(tokens); }

// Shifts the cell that an array or table token names, in place. Other cells rely on this pointer,
// so it cannot become an invalid reference as an ordinary one can; a pointer that cannot follow
// raises an error. On a copied sheet the cells keep their positions, and so does the pointer.
void TInsertTokens::ArrangePointer(int32_t& row, int32_t& col) const {
  if (!FFormulaOnChangedSheet || CopySheetMode) return;
  const TXlsCellRange& r = CellRange;
  // Worked out in 64-bit locals and stored only after the last check, so an error leaves the token
  // as it was. Both tests below still see the original row and col.
  int64_t newRow = row;
  int64_t newCol = col;
  if (RowCount != 0 && row >= r.Top && r.HasCol(col)) {
    if (InDeletedBlock(row, r.Top, ClampShift(RowShift()))) ArrayFormulaSplit();
    newRow += RowShift();
  }
  if (ColCount != 0 && col >= r.Left && r.HasRow(row)) {
    if (InDeletedBlock(col, r.Left, ClampShift(ColShift()))) ArrayFormulaSplit();
    newCol += ColShift();
  }
  newRow += CopyRowOffset;
  newCol += CopyColOffset;
  if (newRow < 0 || newRow > MaxRow() || newCol < 0 || newCol > MaxCol()) ArrayFormulaSplit();
  row = static_cast<int32_t>(newRow);
  col = static_cast<int32_t>(newCol);
}

void TInsertTokens::DoTable(TParsedTokenList&, TTableToken& token) {
  // A formula that points into a what-if table can never be skipped.
  if (Bounds) Bounds->AddSheet(-2);
  ArrangePointer(token.Row, token.Col);
}

// Handled like a table: the -2 entry replaces exact bounds, and only the pointer is adjusted.
void TInsertTokens::DoArrayFmla(TParsedTokenList&, TExp_Token& token) {
  if (Bounds) Bounds->AddSheet(-2);
  ArrangePointer(token.Row, token.Col);
}

// ---- Move

TMoveTokens::TMoveTokens(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol, int32_t newRow,
                         int32_t newCol, TSheetInfo* sheetInfo, TFormulaBounds* bounds)
    : CellRange(cellRange), FmlaRow(fmlaRow), FmlaCol(fmlaCol), NewRow(newRow), NewCol(newCol), SheetInfo(sheetInfo),
      Bounds(bounds) {}

// Only a formula that itself lies in the moved range changes place: with the range starting at row
// 4 and NewRow 10, a formula in row 6 goes to 12.
int32_t TMoveTokens::NewFmlaRow() const {
  if (FmlaRow < 0 || !FFormulaOnChangedSheet || !CellRange.Contains(FmlaRow, FmlaCol)) return FmlaRow;
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(FmlaRow) + NewRow - CellRange.Top, 0, MaxRow()));
}

int32_t TMoveTokens::NewFmlaCol() const {
  if (FmlaCol < 0 || !FFormulaOnChangedSheet || !CellRange.Contains(FmlaRow, FmlaCol)) return FmlaCol;
  return static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(FmlaCol) + NewCol - CellRange.Left, 0, MaxCol()));
}

void TMoveTokens::DoRef(TParsedTokenList&, TRefToken& ref, bool refIsInInsertingSheet) {
  if (refIsInInsertingSheet) {
    const int32_t row = ref.GetRow1(FmlaRow);
    const int32_t col = ref.GetCol1(FmlaCol);
    const bool refMoves = CellRange.Contains(row, col);
    const bool fmlaMoves = CellRange.Contains(FmlaRow, FmlaCol);
    // The source wins where the two ranges overlap. When rows 1 to 3 move to row 2, a reference to
    // row 2 follows to row 3, while one to row 4 is overwritten and becomes invalid.
    if (!refMoves && DestRange().Contains(row, col)) {
      ref.CreateInvalidRef(); // the moved cells overwrite what it pointed to
    } else {
      // If formula and target both move, an offset stays the same; if only one does, it is
      // corrected. The final false turns the deletion test off, as a move removes no rows.
      MoveRef(ref, ref.Row, row, IsOffset(ref, ref.RowAbs), refMoves, fmlaMoves, FmlaRow,
              ClampShift(static_cast<int64_t>(NewRow) - CellRange.Top), CellRange.Top, MaxRow(), false);
      MoveRef(ref, ref.Col, col, IsOffset(ref, ref.ColAbs), refMoves, fmlaMoves, FmlaCol,
              ClampShift(static_cast<int64_t>(NewCol) - CellRange.Left), CellRange.Left, MaxCol(), false);
    }
  }
  // Done for references to other sheets as well, since the formula's own move can change what they
  // reach.
  RecordRef(Bounds, ref, NewFmlaRow(), NewFmlaCol());
}

void TMoveTokens::DoArea(TParsedTokenList&, TAreaToken& area, bool refIsInInsertingSheet) {
  if (refIsInInsertingSheet) {
    const int32_t r1 = area.GetRow1(FmlaRow);
    const int32_t r2 = area.GetRow2(FmlaRow);
    const int32_t c1 = area.GetCol1(FmlaCol);
    const int32_t c2 = area.GetCol2(FmlaCol);
    const TXlsCellRange& src = CellRange;
    const TXlsCellRange dest = DestRange();
    // An area follows the move only if both corners lie in the source. One that is partly covered
    // keeps its cells and is neither split nor resized.
    const bool refMoves = src.Contains(r1, c1) && src.Contains(r2, c2);
    const bool fmlaMoves = src.Contains(FmlaRow, FmlaCol);
    // Only an area wholly under the moved cells is lost; one they overwrite in part stays valid.
    if (!refMoves && dest.Contains(r1, c1) && dest.Contains(r2, c2)) {
      area.CreateInvalidRef();
    } else {
      const int32_t rowShift = ClampShift(static_cast<int64_t>(NewRow) - src.Top);
      const int32_t colShift = ClampShift(static_cast<int64_t>(NewCol) - src.Left);
      // The four calls share the same refMoves, so a moved area keeps its size. Even when it is
      // false they are needed, because a moving formula has to correct its offsets.
      MoveRef(area, area.Row1, r1, IsOffset(area, area.Row1Abs), refMoves, fmlaMoves, FmlaRow, rowShift, src.Top,
              MaxRow(), false);
      MoveRef(area, area.Row2, r2, IsOffset(area, area.Row2Abs), refMoves, fmlaMoves, FmlaRow, rowShift, src.Top,
              MaxRow(), false);
      MoveRef(area, area.Col1, c1, IsOffset(area, area.Col1Abs), refMoves, fmlaMoves, FmlaCol, colShift, src.Left,
              MaxCol(), false);
      MoveRef(area, area.Col2, c2, IsOffset(area, area.Col2Abs), refMoves, fmlaMoves, FmlaCol, colShift, src.Left,
              MaxCol(), false);
    }
  }
  RecordArea(Bounds, area, NewFmlaRow(), NewFmlaCol());
}

// Unlike the insertion's version this leaves the token's sheet alone, because a move neither
// copies a sheet nor changes workbook; it only sets the flag and records the sheets.
void TMoveTokens::Do3D(TParsedTokenList&, TBaseParsedToken& token, bool& refIsInInsertingSheet) {
  TReferences* references = SheetInfo ? SheetInfo->Get_SourceReferences() : nullptr;
  refIsInInsertingSheet = false;
  if (!references) {
    if (Bounds) throw ESarvexException(u"Assertion failure");
    return;
  }
  const int32_t sheet = JustOneSheet(*SheetInfo, token.Get_ExternSheet());
  refIsInInsertingSheet = sheet >= 0 && sheet == SheetInfo->InsSheet;
  RecordSheets(Bounds, *references, token.Get_ExternSheet());
}

void TMoveTokens::DoMemArea(TParsedTokenList& tokens, TBaseParsedToken&) { RemoveMemToken(tokens); }

void TMoveTokens::ArrangePointer(int32_t& row, int32_t& col) const {
  // The pointer is on the formula's own sheet, so a formula elsewhere has nothing to adjust.
  if (!FFormulaOnChangedSheet) return;
  // A pointer inside the moved block follows it by the same distance: with the block going from
  // row 4 to row 10, row 5 becomes 11. The limits are checked before either coordinate is stored.
  if (CellRange.Contains(row, col)) {
    const int64_t newRow = static_cast<int64_t>(row) + NewRow - CellRange.Top;
    const int64_t newCol = static_cast<int64_t>(col) + NewCol - CellRange.Left;
    if (newRow < 0 || newRow > MaxRow() || newCol < 0 || newCol > MaxCol()) ArrayFormulaSplit();
    row = static_cast<int32_t>(newRow);
    col = static_cast<int32_t>(newCol);
  } else if (DestRange().Contains(row, col)) {
    // The moved block lands on an array or table it does not carry with it.
    TVevMessages::ThrowException(VevErr::InternalError);
  }
}

void TMoveTokens::DoTable(TParsedTokenList&, TTableToken& token) {
  if (Bounds) Bounds->AddSheet(-2);
  ArrangePointer(token.Row, token.Col);
}

// Same steps as for a table; the -2 entry is added before the pointer is adjusted, which may raise
// an error.
void TMoveTokens::DoArrayFmla(TParsedTokenList&, TExp_Token& token) {
  if (Bounds) Bounds->AddSheet(-2);
  ArrangePointer(token.Row, token.Col);
}

} // namespace sarvex
