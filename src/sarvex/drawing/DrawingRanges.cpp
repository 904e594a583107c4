// A sheet drawing following range edits of its sheet: objects move or go with their anchors,
// comments with the cells of their NOTE records, and the formulas of objects and text boxes
// follow the cells they name, on this sheet and on others, and the sheet when it is copied.
// Also objects and comment boxes keeping their size while rows and columns change size.
#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/RangeShift.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {

// Keeps a drawing in step with edits to the rows, columns and ranges of its sheet. Each edit deals
// with the notes, then with the objects, and insert, delete and move then pass the edit on to the
// formulas. Comment boxes do not follow their own anchors: NoteCells records where the notes were,
// and FollowNotes shifts each box by as much as its note moved, matched by object id. The Check
// methods change nothing, so they can refuse an edit before it starts. SaveObjectCoords has to run
// before sizes change and RestoreObjectCoords after.
constexpr XlsErr ErrInvalidRows{43};
constexpr XlsErr ErrInvalidCols{44};
constexpr XlsErr ErrTooManyRows{49};
constexpr XlsErr ErrTooManyColumns{50};

TXlsCellRange NoteCell(const TNoteList::TNoteAt& note) { return TXlsCellRange(note.Row, note.Col, note.Row, note.Col); }

// Looks only at the top left corner of cell, which is enough for the single cells passed here; all
// four bounds of range are inclusive.
bool Inside(const TXlsCellRange& cell, const TXlsCellRange& range) {
  return cell.Top >= range.Top && cell.Top <= range.Bottom && cell.Left >= range.Left && cell.Left <= range.Right;
}

// Returns a vector of its own, so callers can take notes out of the list while they loop. A null
// list counts as one without notes.
std::vector<TNoteList::TNoteAt> AllNotes(const TNoteList* notes) {
  return notes ? notes->All() : std::vector<TNoteList::TNoteAt>{};
}

// Takes out the notes whose cells lie in range and returns their object ids.
std::vector<int32_t> TakeNotesIn(TNoteList* notes, const TXlsCellRange& range, const TXlsCellRange* except = nullptr) {
  std::vector<int32_t> ids;
  for (const TNoteList::TNoteAt& note : AllNotes(notes)) {
    // MoveRange passes its source as except: a note that is moving itself must not be lost where
    // source and destination overlap.
    if (!Inside(NoteCell(note), range) || (except && Inside(NoteCell(note), *except))) continue;
    // The id is copied first, because Take hands over the record and nobody keeps it here.
    ids.push_back(note.Note->ObjId);
    notes->Take(note.Row, note.Col);
  }
  return ids;
}

// Moves the notes for which newCell gives a new cell there: all of them leave their cells first,
// so that moves never meet each other.
template <class F>
void RelocateNotes(TNoteList* notes, F&& newCell) {
  // Owns the records between leaving the old cell and entering the new one.
  std::vector<std::pair<std::unique_ptr<TNoteRecord>, std::pair<int32_t, int32_t>>> moving;
  for (const TNoteList::TNoteAt& note : AllNotes(notes)) {
    int32_t row = note.Row, col = note.Col;
    if (!newCell(row, col) || (row == note.Row && col == note.Col)) continue;
    moving.emplace_back(notes->Take(note.Row, note.Col), std::pair{row, col});
  }
  for (auto& [note, cell] : moving) notes->AddRecord(std::move(note), cell.first, cell.second);
}

// Shifts the cells of the notes for rows or columns inserted (counts > 0) or deleted (< 0) at
// block; a note pushed off the sheet is refused before any note changes.
void ShiftNotes(TNoteList* notes, const TXlsCellRange& block, int64_t rowCount, int64_t colCount, bool apply) {
  // This pass only tests, on copies of the cells, so an exception leaves the list as it was.
  for (const TNoteList::TNoteAt& note : AllNotes(notes)) {
    TXlsCellRange cell = NoteCell(note);
    if (!ShiftRange(cell, block, rowCount, colCount)) {
      // A failed shift means pushed off the sheet on an insert, but deleted on a negative count,
      // where there is nothing to refuse.
      if (rowCount > 0) XlsMessages::ThrowException(ErrInvalidRows, {TVevConsts::Get_MaxRowCount()});
      if (colCount > 0) XlsMessages::ThrowException(ErrInvalidCols, {TVevConsts::Get_MaxColCount()});
      continue; // deleted notes were taken out before
    }
    // Tests the shifted cell, since a NOTE record may reach less far than the sheet.
    TDrawing::CheckNoteCell(cell.Top, cell.Left);
  }
  if (!apply) return;
  RelocateNotes(notes, [&](int32_t& row, int32_t& col) {
    TXlsCellRange cell(row, col, row, col);
    if (!ShiftRange(cell, block, rowCount, colCount)) return false;
    row = cell.Top;
    col = cell.Left;
    return true;
  });
}

// The id is cut to its low 16 bits to compare with the ObjId of a note. The -1 for a shape without
// OBJ data lies outside the 0 to 65535 the mask can give.
int32_t ObjIdOf(const TEscherBaseClientAnchorRecord& anchor) {
  const RUrObj* obj = RUrObj::OfShape(anchor.Get_Parent());
  return obj ? obj->GetId() & 0xFFFF : -1;
}

using TNoteCells = std::map<int32_t, std::pair<int32_t, int32_t>>;

// Keyed by object id, since the cell is what an edit changes; if two notes share an id, the later
// one counts.
TNoteCells NoteCells(const TNoteList* notes) {
  TNoteCells cells;
  for (const TNoteList::TNoteAt& note : AllNotes(notes)) cells[note.Note->ObjId] = {note.Row, note.Col};
  return cells;
}

bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

// Rows and columns are 0-based and the message shows them 1-based: row 65535 passes, row 65536 is
// reported as 65537 against a limit of 65536. The 64-bit parameters let callers pass sums that are
// far off the sheet.
void TDrawing::CheckNoteCell(int64_t row, int64_t col) {
  if (row > 0xFFFF) XlsMessages::ThrowException(ErrTooManyRows, {row + 1, 0x10000});
  if (col > 0xFF) XlsMessages::ThrowException(ErrTooManyColumns, {col + 1, 0x100});
}

// Names the feature that keeps the drawing from following range edits; an empty string means there
// is none.
std::u16string TDrawing::NotFollowingRanges() const {
  if (!DgContainer) return {};
  if (auto* solver = dynamic_cast<const TEscherSolverContainerRecord*>(DwgCache->Solver); solver && solver->HasAlignRule())
    return u"Align Rule";
  return {};
}

// A sheet without a drawing counts as true, but a drawing without an anchor list as false.
bool TDrawing::ObjectsUnderPatriarch() const {
  if (!DgContainer) return true;
  if (!DwgCache->Anchor) return false;
  for (TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items()) {
    const TEscherRecord* root = anchor->FindRoot();
    if (!DwgCache->Patriarch || !root || root->Get_Parent() != DwgCache->Patriarch) return false;
  }
  return true;
}

TEscherRecord* TDrawing::ObjectRoot(TEscherBaseClientAnchorRecord& anchor) const {
  TEscherRecord* root = anchor.FindRoot();
  if (root && DwgCache->Patriarch && root->Get_Parent() == DwgCache->Patriarch) return root;
  // An object outside the patriarch: the outermost container below the drawing's own.
  TEscherRecord* r = &anchor;
  while (r->Get_Parent() && r->Get_Parent() != DgContainer.get()) r = r->Get_Parent();
  // The climb ended without meeting the drawing's container, so the anchor is not part of this
  // drawing and has no root to remove.
  return r->Get_Parent() ? r : nullptr;
}

TEscherClientDataRecord* TDrawing::FindObjId(int32_t objId) const {
  return DwgCache->Obj ? DwgCache->Obj->GetObj(objId) : nullptr;
}

// Removes the entire root, so an anchor inside a group takes the group along. ObjectRoot returns
// only records that have a parent, which the last line depends on.
void TDrawing::RemoveObject(TEscherBaseClientAnchorRecord* anchor, TNoteList* notes) {
  TEscherRecord* root = ObjectRoot(*anchor);
  if (!root) XlsMessages::ThrowException(XlsErr{20});
  TakeNotesOf(anchor->Get_Parent(), notes);
  root->Get_Parent()->ContainedRecords->Remove(root);
}

void TDrawing::TakeNotesOf(const TEscherRecord* shape, TNoteList* notes) {
  const RUrObj* obj = RUrObj::OfShape(shape);
  // Without the type test, another kind of object that happens to carry the id of a note would
  // remove that note.
  if (!obj || obj->Get_ObjType() != TObjType::Comment) return;
  const int32_t id = obj->GetId() & 0xFFFF;
  for (const TNoteList::TNoteAt& note : AllNotes(notes))
    if (note.Note->ObjId == id) notes->Take(note.Row, note.Col);
}

// Comment boxes go when their id is in commentIds, that is, when their note was taken; other
// objects go when goes says so. The predicate is never asked about a comment.
template <class F>
void TDrawing::RemoveObjects(const std::vector<int32_t>& commentIds, TNoteList* notes, F&& goes) {
  if (!DgContainer || !DwgCache->Anchor) return;
  // From the last object to the first: each removal takes its anchor out of the list.
  for (int32_t i = DwgCache->Anchor->Count() - 1; i >= 0; --i) {
    // One removal can take several anchors with it. If removing anchor 4 leaves two in the list,
    // indexes 3 and 2 no longer exist and the loop has to pass over them.
    if (i >= DwgCache->Anchor->Count()) continue;
    TEscherBaseClientAnchorRecord* anchor = DwgCache->Anchor->Item(i);
    const bool remove = anchor->IsThisComment() ? Contains(commentIds, ObjIdOf(*anchor)) : goes(*anchor);
    if (remove) RemoveObject(anchor, notes);
  }
}

// Starts from the notes rather than the anchors, because f needs the cell of each comment. Notes
// without a shape or an image anchor are skipped.
template <class F>
void TDrawing::EachCommentBox(const TSheet& sheet, F&& f) const {
  if (!sheet.Notes) return;
  for (const TNoteList::TNoteAt& note : sheet.Notes->All()) {
    const TEscherClientDataRecord* rec = NoteShape(*note.Note);
    auto* anchor = rec && rec->Get_Parent() ? rec->Get_Parent()->FindRec<TEscherImageAnchorRecord>() : nullptr;
    if (anchor) f(*anchor, note.Row, note.Col);
  }
}

void TDrawing::SaveObjectCoords(TSheetInfo& sheetInfo) {
  if (!DgContainer || !DwgCache->Anchor || !DwgCache->Patriarch || !sheetInfo.DestSheet) return;
  // Reads the sheet as it is now, with the old sizes, so the saved coordinates describe the
  // objects before the change.
  const RowColSize sizes(100, 1, 1, sheetInfo.DestSheet);
  for (TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items())
    if (auto* image = dynamic_cast<TEscherImageAnchorRecord*>(anchor); image && !anchor->IsThisComment())
      image->SaveObjectCoords(sizes);
  EachCommentBox(*sheetInfo.DestSheet, [&](TEscherImageAnchorRecord& anchor, int32_t row, int32_t col) {
    // A comment box is saved relative to its note's cell, which is why the loop above leaves
    // comments out.
    anchor.SavedCoords = anchor.SaveCommentCoords(sizes, row, col);
  });
}

void TDrawing::RestoreObjectCoords(TSheetInfo& sheetInfo) {
  if (!DgContainer || !DwgCache->Anchor || !sheetInfo.DestSheet) return;
  // Built anew, because these have to be the sizes after the change.
  const RowColSize sizes(100, 1, 1, sheetInfo.DestSheet);
  for (TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items())
    if (auto* image = dynamic_cast<TEscherImageAnchorRecord*>(anchor); image && !anchor->IsThisComment())
      image->RestoreObjectCoords(sizes);
  // Comment boxes keep their size and their distance from their cells.
  EachCommentBox(*sheetInfo.DestSheet, [&](TEscherImageAnchorRecord& anchor, int32_t row, int32_t col) {
    // A box for which nothing was saved stays where its anchor puts it.
    if (anchor.SavedCoords) anchor.RestoreCommentCoords(*anchor.SavedCoords, sizes, row, col);
  });
}

// The counts are numbers of blocks, negative for a deletion. Comments are left out of the first
// pass, as FollowNotes has shifted them already and they would move twice.
void TDrawing::ArrangeAnchors(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
  if (!DgContainer || !DwgCache->Anchor) return;
  for (TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items())
    if (!anchor->IsThisComment()) anchor->ArrangeInsertRange(range, rowCount, colCount, &sheetInfo, false);
  // With the sizes as the edit left them, objects that do not resize or move get their place back.
  if (!sheetInfo.DestSheet) return;
  const RowColSize sizes(100, 1, 1, sheetInfo.DestSheet);
  for (TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items())
    if (auto* image = dynamic_cast<TEscherImageAnchorRecord*>(anchor)) image->RestoreAfterInsert(range, rowCount, sizes);
}

void TDrawing::FollowNotes(const TNoteCells& before, const TNoteList* notes) {
  if (!DgContainer || !DwgCache->Anchor) return;
  const TNoteCells after = NoteCells(notes);
  for (TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items()) {
    auto* image = dynamic_cast<TEscherImageAnchorRecord*>(anchor);
    if (!image || !anchor->IsThisComment()) continue;
    // A box moves only if its note is in both snapshots. A note that went from row 4 to row 7 in
    // the same column shifts its box by 3 rows and 0 columns.
    const auto from = before.find(ObjIdOf(*anchor)), to = after.find(ObjIdOf(*anchor));
    if (from != before.end() && to != after.end())
      image->ShiftCells(to->second.first - from->second.first, to->second.second - from->second.second);
  }
}

void TDrawing::CheckInsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                       int32_t rowCount, int32_t colCount, int32_t copyMode,
                                       TVevInsertMode insertMode, const TNoteList* notes) const {
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  // With apply false the notes are only tested, so the const_cast changes nothing. The row count
  // is widened before multiplying, as a tall block times many copies can exceed 32 bits.
  ShiftNotes(const_cast<TNoteList*>(notes), opened, static_cast<int64_t>(opened.RowCount()) * rowCount,
             static_cast<int64_t>(opened.ColCount()) * colCount, false);
  if (IsCopyMode(copyMode, TRangeCopyMode::Nothing) || (rowCount <= 0 && colCount <= 0)) return;
  // The copies of the source's notes in the last block must fit a NOTE record.
  const int64_t lastRow = destRow + static_cast<int64_t>(sourceRange.RowCount()) * std::max(rowCount - 1, 0);
  // Where the last copy starts. A source 3 columns wide copied 4 times to column 10 has its last
  // block at 10 + 3 * 3 = 19, so a note in its second column lands in column 20. A count of 0 or 1
  // leaves destCol.
  const int64_t lastCol = destCol + static_cast<int64_t>(sourceRange.ColCount()) * std::max(colCount - 1, 0);
  for (const TNoteList::TNoteAt& note : AllNotes(notes))
    if (Inside(NoteCell(note), sourceRange))
      CheckNoteCell(lastRow + note.Row - sourceRange.Top, lastCol + note.Col - sourceRange.Left);
  // An object embedded from another program keeps its data outside the sheet: no copy of it.
  if (IsCopyMode(copyMode, TRangeCopyMode::FormulasWithoutObjects) || !DgContainer || !DwgCache->Anchor) return;
  for (const TEscherBaseClientAnchorRecord* anchor : DwgCache->Anchor->Items()) {
    bool inside = false;
    const RUrObj* obj = RUrObj::OfShape(anchor->Get_Parent());
    // Refuses the whole edit if the copy would include such an object; one outside the source does
    // not matter.
    if (obj && obj->Obj() && obj->Obj()->HasPictFormula() &&
        anchor->AllowCopy(IsCopyMode(copyMode, TRangeCopyMode::EverythingWithFixedObjects), sourceRange.Top,
                          sourceRange.Bottom, sourceRange.Left, sourceRange.Right, inside))
      XlsMessages::ThrowException(XlsErr{27});
  }
}

// The order matters: snapshot, notes, comment boxes, other objects, formulas, and the copies last.
// A note that cannot be shifted throws before anything in the drawing has changed.
void TDrawing::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                  int32_t rowCount, int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                                  TSheetInfo& sheetInfo, TNoteList* notes) {
  const TXlsCellRange opened = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  if (rowCount == 0 && colCount == 0) return;
  // Has to be taken before ShiftNotes, or FollowNotes would see no difference and leave the boxes
  // behind.
  const TNoteCells before = NoteCells(notes);
  ShiftNotes(notes, opened, static_cast<int64_t>(opened.RowCount()) * rowCount,
             static_cast<int64_t>(opened.ColCount()) * colCount, true);
  FollowNotes(before, notes);
  ArrangeAnchors(opened, rowCount, colCount, sheetInfo);
  ArrangeInsertRange(opened, rowCount, colCount, sheetInfo);
  // Comes after the shifting so that the new notes and objects are not shifted along with the old
  // ones.
  CopyInsertedBlocks(sourceRange, destRow, destCol, rowCount, colCount, copyMode, sheetInfo, notes);
}

void TDrawing::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo,
                           TNoteList* notes) {
  // Taking these notes first leaves ShiftNotes with survivors only, and the ids tell RemoveObjects
  // which comment boxes go with them.
  const std::vector<int32_t> gone = TakeNotesIn(notes, range);
  RemoveObjects(gone, notes, [&](const TEscherBaseClientAnchorRecord& anchor) {
    return anchor.AllowDelete(range.Top, range.Bottom, range.Left, range.Right);
  });
  const TNoteCells before = NoteCells(notes);
  // ShiftNotes wants rows and columns, while the anchor and formula calls below want blocks:
  // deleting a range of 3 rows twice passes -6 here and -2 there.
  ShiftNotes(notes, range, -static_cast<int64_t>(range.RowCount()) * rowCount,
             -static_cast<int64_t>(range.ColCount()) * colCount, true);
  FollowNotes(before, notes);
  ArrangeAnchors(range, -rowCount, -colCount, sheetInfo);
  ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
}

// Adds the offset of the move to each note in range. With a range starting at row 10 and moved to
// row 65530, a note in row 16 would land in row 65536 and is refused.
void TDrawing::CheckMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                              const TNoteList* notes) const {
  for (const TNoteList::TNoteAt& note : AllNotes(notes))
    if (Inside(NoteCell(note), range)) CheckNoteCell(note.Row + newRow - range.Top, note.Col + newCol - range.Left);
}

void TDrawing::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo,
                         TNoteList* notes) {
  const int32_t rowOffset = newRow - range.Top, colOffset = newCol - range.Left;
  const TXlsCellRange dest = range.Offset(newRow, newCol);
  // Notes under the destination that do not move themselves are overwritten, with their comments.
  const std::vector<int32_t> gone = TakeNotesIn(notes, dest, &range);
  // Collected during the removal pass and shifted after it, so that objects are judged by where
  // they were before the move.
  std::vector<TEscherImageAnchorRecord*> moved;
  RemoveObjects(gone, notes, [&](TEscherBaseClientAnchorRecord& anchor) {
    bool inside = false;
    auto* image = dynamic_cast<TEscherImageAnchorRecord*>(&anchor);
    // Tested before the destination, because an object that moves along must survive even if it
    // already lies in the overlap.
    if (image && anchor.AllowCopy(false, range.Top, range.Bottom, range.Left, range.Right, inside)) {
      moved.push_back(image);
      return false;
    }
    return anchor.AllowDelete(dest.Top, dest.Bottom, dest.Left, dest.Right);
  });
  for (TEscherImageAnchorRecord* anchor : moved) anchor->ArrangeMoveRange(rowOffset, colOffset);
  // Taken once the overwritten notes are gone, so that it holds just the notes that stay or move.
  const TNoteCells before = NoteCells(notes);
  RelocateNotes(notes, [&](int32_t& row, int32_t& col) {
    if (!Inside(TXlsCellRange(row, col, row, col), range)) return false;
    row += rowOffset;
    col += colOffset;
    return true;
  });
  FollowNotes(before, notes);
  // Passes on the destination cell rather than the offsets used above.
  ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

// Nothing shifts here, so anchors and formulas are left alone and no snapshot is needed.
void TDrawing::ClearRange(const TXlsCellRange& range, TNoteList* notes) {
  const std::vector<int32_t> gone = TakeNotesIn(notes, range);
  RemoveObjects(gone, notes, [&](const TEscherBaseClientAnchorRecord& anchor) {
    return anchor.AllowDelete(range.Top, range.Bottom, range.Left, range.Right);
  });
}

// Hands the edit to each object's own data, which adjusts its formulas. Counts are in blocks and
// negative for a deletion, as in ArrangeAnchors.
void TDrawing::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo) {
  if (!DwgCache->Obj) return;
  for (TEscherClientDataRecord* rec : DwgCache->Obj->Items())
    if (rec->ClientData) rec->ClientData->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TDrawing::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  if (!DwgCache->Obj) return;
  for (TEscherClientDataRecord* rec : DwgCache->Obj->Items())
    if (rec->ClientData) rec->ClientData->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TDrawing::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  if (!DwgCache->Obj) return;
  for (TEscherClientDataRecord* rec : DwgCache->Obj->Items())
    if (rec->ClientData) rec->ClientData->ArrangeCopySheet(sheetInfo);
}

// Asks drop about the formulas of each object, together with the shape's name so that the caller
// can tell which object a formula belongs to. A shape without options gets an empty name.
void TDrawing::DropObjectFormulas(const std::function<bool(const std::u16string&, const TParsedTokenList&)>& drop) {
  if (!DwgCache->Obj) return;
  for (TEscherClientDataRecord* rec : DwgCache->Obj->Items()) {
    auto* obj = dynamic_cast<RUrObj*>(rec->ClientData.get());
    if (!obj || !obj->Obj()) continue;
    const TEscherContainerRecord* shape = rec->Get_Parent();
    const auto* opt = shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
    const std::u16string name = opt ? opt->Get_ShapeName() : std::u16string();
    obj->Obj()->DropFormulas([&](const TParsedTokenList& tokens) { return drop(name, tokens); });
  }
}

// The same deletedRanges object goes by reference through the records in turn, so what one of them
// changes in it the next one sees.
void TDrawing::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (!DwgCache->Obj) return;
  for (TEscherClientDataRecord* rec : DwgCache->Obj->Items())
    if (rec->ClientData) rec->ClientData->UpdateDeletedRanges(deletedRanges);
}

} // namespace sarvex
