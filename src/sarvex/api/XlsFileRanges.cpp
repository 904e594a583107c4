// Structural editing through the workbook object: inserting copies of ranges (from this sheet,
// another sheet or another workbook), deleting and moving ranges, copying single cells, and
// copying sheets of another workbook.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetObjects.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"

namespace sarvex {

// What repeated copies read of a source they overwrite themselves: its cells, merged areas,
// hyperlinks, validations and (whole columns) column settings as they were before the space of
// the copies was cleared.
struct TRangeSnapshot {
  std::unique_ptr<TCellList> Cells;
  std::vector<TColumnBlock> ColumnBlocks;
  std::vector<TXlsCellRange> MergedAreas;
  THLinkList Hyperlinks;
  // Empty when the sheet has no validation list.
  std::optional<TDataValidationList::TRangeCopy> Validations;
  std::vector<TCellMetadataAt> Metadata;
};

namespace {
constexpr XlsErr ErrInvalidRows{43};
constexpr XlsErr ErrInvalidCols{44};
constexpr XlsErr ErrDestInsideSource{67};
constexpr XlsErr ErrMoveOutside{70};

// A copy with the corners in order.
TXlsCellRange Ordered(const TXlsCellRange& r) {
  return TXlsCellRange(std::min(r.Top, r.Bottom), std::min(r.Left, r.Right), std::max(r.Top, r.Bottom),
                       std::max(r.Left, r.Right));
}

bool ByRows(TVevInsertMode mode) {
  return mode == TVevInsertMode::RepeatDown || mode == TVevInsertMode::InsertWholeRows ||
         mode == TVevInsertMode::InsertShiftDown;
}

bool AllRows(const TXlsCellRange& r) { return r.Top <= 0 && r.Bottom >= TVevConsts::Get_Max_Rows(); }
bool AllCols(const TXlsCellRange& r) { return r.Left <= 0 && r.Right >= TVevConsts::Get_Max_Columns(); }

constexpr std::u16string_view NotCopiedReason = u"a copy of the cells does not carry them yet";
constexpr std::u16string_view NotRepeatedOverSource =
    u"repeated copies of cells onto their own source do not carry them yet";

// Metadata indexes point into the metadata part of their own workbook, which another workbook
// does not hold: a copy there of cells that carry them is refused.
void RefuseMetadataElsewhere(const TWorkbook& from, int32_t fromSheet, const TXlsCellRange& r, int32_t copyMode) {
  const auto items = from.Sheets->Get_Item(fromSheet)->MetadataToCopy(r, copyMode);
  std::vector<TMemberUse> uses;
  TMemberGuard::Add(uses, u"cell metadata", fromSheet, static_cast<int32_t>(items.size()));
  TMemberGuard::RefuseAny(from, uses, u"their entries are in the metadata of the workbook they come from");
}

// A workbook without a drawing layer cannot take the objects and notes of the source sheet.
void RefuseObjectsWithoutDrawings(const TWorkbook& from, int32_t fromSheet, const TWorkbookGlobals& to) {
  if (to.DrawingFactory) return;
  const TSheet& sheet = *from.Sheets->Get_Item(fromSheet);
  std::vector<TMemberUse> uses;
  TMemberGuard::Add(uses, u"drawing objects", fromSheet, sheet.Drawing && !sheet.Drawing->IsEmpty() ? 1 : 0);
  TMemberGuard::Add(uses, u"notes", fromSheet, sheet.Notes ? sheet.Notes->NoteCount() : 0);
  TMemberGuard::RefuseAny(from, uses, u"the workbook copied into has no drawing layer");
}

// Where a range of a vertical move lands after room of its size is made at (row, col); one or
// two pieces, the second with the column offset it keeps from the first.
struct TMovePieces {
  std::vector<TXlsCellRange> Pieces;
  int32_t SecondOffset = 0;
};

bool Intersects(const TXlsCellRange& a, const TXlsCellRange& b) {
  return a.Top <= b.Bottom && b.Top <= a.Bottom && a.Left <= b.Right && b.Left <= a.Right;
}

// The cells and row settings of the 0-based range of a sheet (0-based sheetIndex), copied in place
// into a list of their own.
std::unique_ptr<TCellList> SnapshotCells(TSheet& sheet, const TXlsCellRange& range, int32_t sheetIndex) {
  auto copy = std::make_unique<TCellList>(sheet.Globals, nullptr, nullptr);
  for (const auto& [row, list] : sheet.Cells->Rows()) {
    if (!range.HasRow(row)) continue;
    const auto* cells = static_cast<const TCellAndRowRecordList*>(list.get());
    if (cells->RowRecord) copy->AddRowRecord(row, std::make_unique<TRowRecord>(*cells->RowRecord));
    for (int32_t i = 0; i < cells->Count(); ++i) {
      const int32_t c = cells->Get_Item(i).Get_Col();
      if (c > range.Right) break;
      if (c >= range.Left)
        copy->CopyCell(sheetIndex, sheetIndex, *sheet.Cells, row, c, row, c,
                       static_cast<int32_t>(TRangeCopyMode::Everything), &sheet, &sheet);
    }
  }
  return copy;
}

// Repeated copies onto their own source read it as it was; the members below have no such
// snapshot yet, so a source (0-based range of the 0-based sheet) holding them is refused before
// anything changes. Every copy may land on the source and be read by the next one, so any of
// them in the source counts, not only those in the part the copies overwrite.
void RefuseNotSnapshotted(const TWorkbook& workbook, TSheet& sheet, int32_t sheetIndex, const TXlsCellRange& r,
                          int32_t copyMode) {
  std::vector<TMemberUse> uses;
  int32_t notes = 0;
  if (sheet.Notes)
    for (const TNoteList::TNoteAt& note : sheet.Notes->All())
      if (r.HasRow(note.Row) && r.HasCol(note.Col)) ++notes;
  TMemberGuard::Add(uses, u"notes", sheetIndex, notes);
  int32_t objects = 0;
  const bool objectsCopied = !IsCopyMode(copyMode, TRangeCopyMode::FormulasWithoutObjects) &&
                             sheet.Get_SheetType() == TSheetType::Worksheet;
  if (objectsCopied && sheet.Drawing && !sheet.Drawing->IsEmpty()) {
    // Fixed objects copy too in that mode, and the lookup finds only those moving with cells:
    // any object counts then.
    const ISheetObjects* list = sheet.Drawing->Objects();
    if (!list) objects = 1;
    else if (IsCopyMode(copyMode, TRangeCopyMode::EverythingWithFixedObjects)) objects = list->ObjectCount();
    else objects = static_cast<int32_t>(list->GetObjectsInRange(r).size());
  }
  TMemberGuard::Add(uses, u"drawing objects", sheetIndex, objects);
  int32_t formats = 0;
  for (const auto& format : sheet.ConditionalFormats->Formats) {
    if (!format || !format->Ranges) continue;
    for (int32_t i = 0; i < format->Ranges->Get_Count(); ++i)
      if (format->Ranges->Get_Item(i)->Intersects(r.Top, r.Left, r.Bottom, r.Right)) {
        ++formats;
        break;
      }
  }
  TMemberGuard::Add(uses, u"conditional formats", sheetIndex, formats);
  TMemberGuard::RefuseAny(workbook, uses, NotRepeatedOverSource);
}

TMovePieces SplitForMove(const TXlsCellRange& r, int32_t row, int32_t col) {
  const int32_t h = r.RowCount(), w = r.ColCount();
  TMovePieces result;
  if (r.Top < row || col > r.Right || col + w - 1 < r.Left) {
    result.Pieces.push_back(r);
  } else if (col < r.Left) {
    const TXlsCellRange first(r.Top + h, r.Left, r.Bottom + h, col + w - 1);
    result.Pieces.push_back(first);
    if (col + w <= r.Right) result.Pieces.emplace_back(r.Top, col + w, r.Bottom, r.Right);
    result.SecondOffset = first.ColCount();
  } else if (col == r.Left) {
    result.Pieces.emplace_back(r.Top + h, r.Left, r.Bottom + h, r.Right);
  } else {
    const TXlsCellRange first(r.Top, r.Left, r.Bottom, col - 1);
    result.Pieces.push_back(first);
    result.Pieces.emplace_back(r.Top + h, col, r.Bottom + h, r.Right);
    result.SecondOffset = first.ColCount();
  }
  return result;
}
} // namespace

// ---- inserting and copying

void TXlsFile::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                  int32_t destCount, TVevInsertMode insertMode, int32_t copyMode,
                                  TExcelFile* sourceWorkbook, int32_t sourceSheet, bool flag) {
  CheckFileOpen();
  CheckRowAndCol(sourceRange.Top, sourceRange.Left);
  CheckRowAndCol(sourceRange.Bottom, sourceRange.Right);
  CheckRowAndCol(destRow, destCol);
  TXlsCellRange r = Ordered(sourceRange).Dec();
  TXlsFile* source = nullptr;
  int32_t modelCopyMode = copyMode;
  if (sourceWorkbook) {
    CheckRange(sourceSheet, 1, sourceWorkbook->Get_SheetCount(), TVevParam::SourceSheet);
    if (sourceWorkbook != this || sourceSheet != FActiveSheet) {
      // Another sheet or workbook: the model only makes room, the cells are copied afterwards.
      source = dynamic_cast<TXlsFile*>(sourceWorkbook);
      modelCopyMode = static_cast<int32_t>(TRangeCopyMode::Nothing);
      // A workbook of another kind has nothing this one can copy.
      if (!source) copyMode = static_cast<int32_t>(TRangeCopyMode::Nothing);
    }
  }
  if (!IsCopyMode(copyMode, TRangeCopyMode::Nothing)) {
    // A copy leaves behind what its source sheet holds besides cells, merged areas and
    // hyperlinks.
    TXlsFile& from = source ? *source : *this;
    const int32_t fromSheet = source ? sourceSheet : FActiveSheet;
    const bool sameSheet = &from == this && fromSheet == FActiveSheet;
    from.CheckFileOpen();
    TMemberGuard::RefuseAny(*from.FWorkbook, TMemberGuard::NotCopied(*from.FWorkbook, fromSheet - 1, false, sameSheet),
                            NotCopiedReason);
    if (from.FWorkbook != FWorkbook) RefuseMetadataElsewhere(*from.FWorkbook, fromSheet - 1, r, copyMode);
    RefuseObjectsWithoutDrawings(*from.FWorkbook, fromSheet - 1, Globals());
  }
  const int32_t row0 = destRow - 1, col0 = destCol - 1, sheet0 = FActiveSheet - 1;
  const int64_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  std::unique_ptr<TRangeSnapshot> snapshot;
  // A refused operation changes nothing, the need to recalculate included: it is set once the
  // model has accepted the change.
  switch (insertMode) {
  case TVevInsertMode::InsertWholeRows:
    r.Left = 0;
    r.Right = static_cast<int32_t>(maxCol);
    [[fallthrough]];
  case TVevInsertMode::InsertShiftDown:
    FWorkbook->InsertAndCopyRange(sheet0, r, row0, col0, destCount, 0, insertMode, modelCopyMode);
    Set_NeedsRecalc(true);
    break;
  case TVevInsertMode::InsertWholeColumns:
    r.Top = 0;
    r.Bottom = static_cast<int32_t>(maxRow);
    [[fallthrough]];
  case TVevInsertMode::InsertShiftRight:
    FWorkbook->InsertAndCopyRange(sheet0, r, row0, col0, 0, destCount, insertMode, modelCopyMode);
    Set_NeedsRecalc(true);
    break;
  case TVevInsertMode::RepeatDown:
  case TVevInsertMode::RepeatRight: {
    // Nothing moves: the space the copies take is cleared first. A space past the sheet is
    // refused before anything changes.
    const bool down = insertMode == TVevInsertMode::RepeatDown;
    const int64_t count = std::max(destCount, 0);
    const int64_t bottom = row0 + (down ? r.RowCount() * count : r.RowCount()) - 1;
    const int64_t right = col0 + (down ? r.ColCount() : r.ColCount() * count) - 1;
    if (bottom > maxRow) XlsMessages::ThrowException(ErrInvalidRows, {TVevConsts::Get_MaxRowCount()});
    if (right > maxCol) XlsMessages::ThrowException(ErrInvalidCols, {TVevConsts::Get_MaxColCount()});
    if (count == 0) return;
    const TXlsCellRange space(row0, col0, static_cast<int32_t>(bottom), static_cast<int32_t>(right));
    TSheet& sheet = Sheet(FActiveSheet);
    if (!sourceWorkbook || (sourceWorkbook == this && sourceSheet == FActiveSheet)) {
      source = this;
      sourceSheet = FActiveSheet;
      // Each copy is of the source as it was: a source the copies reach into is read from a
      // snapshot taken before the space is cleared. Its merged areas reaching into the space go
      // with its cells; the copies merge them again.
      if (Intersects(r, space) && !IsCopyMode(copyMode, TRangeCopyMode::Nothing)) {
        RefuseNotSnapshotted(*FWorkbook, sheet, FActiveSheet - 1, r, copyMode);
        snapshot = std::make_unique<TRangeSnapshot>();
        snapshot->Cells = SnapshotCells(sheet, r, FActiveSheet - 1);
        snapshot->Metadata = sheet.MetadataToCopy(r, copyMode);
        if (AllRows(r)) snapshot->ColumnBlocks = GetColumnBlocks(FActiveSheet, r.Left + 1, r.Right + 1);
        snapshot->MergedAreas = sheet.MergedAreas();
        if (sheet.Hyperlinks) snapshot->Hyperlinks.CopyObjectsFrom(sheet.Hyperlinks.get(), r, 0, 0, nullptr);
        if (sheet.DataValidations) snapshot->Validations = sheet.DataValidations->TakeRange(r);
        for (const TXlsCellRange& a : snapshot->MergedAreas)
          if (Intersects(a, r) && Intersects(a, space)) sheet.UnMergeCells(a.Top, a.Left, a.Bottom, a.Right);
      }
    }
    Set_NeedsRecalc(true);
    if (IsCopyMode(copyMode, TRangeCopyMode::FormatsOnly))
      sheet.ClearFormats(space);
    else
      sheet.ClearRange(space);
    break;
  }
  default: return;
  }
  (void)flag;
  if (!source || IsCopyMode(copyMode, TRangeCopyMode::Nothing)) return;
  for (int32_t k = 0; k < destCount; ++k) {
    if (ByRows(insertMode))
      CopyObjects(r, row0 + k * r.RowCount(), col0, insertMode, copyMode, *source, sourceSheet, snapshot.get());
    else
      CopyObjects(r, row0, col0 + k * r.ColCount(), insertMode, copyMode, *source, sourceSheet, snapshot.get());
  }
}

void TXlsFile::CopyObjects(const TXlsCellRange& range, int32_t destRow, int32_t destCol, TVevInsertMode insertMode,
                           int32_t copyMode, TXlsFile& source, int32_t sourceSheet, TRangeSnapshot* snapshot) {
  TSheet& src = source.Sheet(sourceSheet);
  const TCellList& srcCells = snapshot ? *snapshot->Cells : *src.Cells;
  TSheet& dst = Sheet(FActiveSheet);
  TWorkbookGlobals& srcGlobals = source.Globals();
  TWorkbookGlobals& dstGlobals = Globals();
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  const TXlsCellRange r(std::max(range.Top, 0), std::max(range.Left, 0), std::min(range.Bottom, maxRow),
                        std::min(range.Right, maxCol));
  const bool wholeSheet = destRow == 0 && destCol == 0 && AllRows(range) && AllCols(range);
  const bool sameSheet = &source == this && sourceSheet == FActiveSheet;
  if (wholeSheet) {
    dst.Columns->Set_DefColWidth(src.Columns->Get_DefColWidth());
    dst.Set_DefRowHeight(src.Get_DefRowHeight());
    dst.Set_DefRowFlags(src.Get_DefRowFlags());
  }
  if (snapshot && AllRows(range))
    dst.Columns->CopyColBlock(snapshot->ColumnBlocks, source, *this, r.Left, destCol, r.ColCount());
  else if (insertMode == TVevInsertMode::InsertWholeColumns || AllRows(range))
    dst.Columns->CopyColBlock(source, *this, sourceSheet, r.Left, destCol, r.ColCount());

  // The rows of the source are read before any is written, so a copy onto its own sheet reads
  // the source as it was.
  std::vector<std::pair<int32_t, const TCellAndRowRecordList*>> rows;
  for (const auto& [row, list] : srcCells.Rows())
    if (r.HasRow(row)) rows.emplace_back(row, static_cast<const TCellAndRowRecordList*>(list.get()));
  const bool rowSettings = insertMode == TVevInsertMode::InsertWholeRows || AllCols(range);
  std::unordered_map<int32_t, int32_t> formats;
  for (const auto& [row, list] : rows) {
    const int32_t destR = destRow + row - r.Top;
    if (rowSettings && list->RowRecord) {
      auto copy = std::make_unique<TRowRecord>(*list->RowRecord);
      if (copy->IsFormatted()) {
        int32_t xf = copy->Get_XF();
        TCellList::FixCopyFormat(&srcGlobals, &dstGlobals, xf, xf);
        copy->Set_XF(xf);
      }
      if (destR == maxRow) copy->SetKeepTogether(0);
      dst.Cells->AddRow(destR);
      dst.Cells->Cells(destR)->RowRecord = std::move(copy);
    }
    std::vector<int32_t> cols;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const int32_t c = list->Get_Item(i).Get_Col();
      if (c > r.Right) break;
      if (c >= r.Left) cols.push_back(c);
    }
    for (const int32_t c : cols)
      dst.Cells->CopyCell(sourceSheet - 1, FActiveSheet - 1, srcCells, row, c, destR, destCol + c - r.Left, copyMode,
                          &src, &dst, &formats);
  }
  // Within the workbook the copies refer to the same metadata entries as their sources.
  if (source.FWorkbook == FWorkbook) dst.PutMetadata(snapshot ? snapshot->Metadata : src.MetadataToCopy(r, copyMode), destRow, destCol);

  if (sameSheet && !wholeSheet && dst.DataValidations) {
    if (snapshot && snapshot->Validations)
      dst.DataValidations->PutRange(*snapshot->Validations, destRow, destCol);
    else
      dst.DataValidations->CopyRange(r, destRow, destCol);
  }
  if (sameSheet && !wholeSheet) {
    // Conditional formats: the copied cells take the formats of their source cells.
    TSheetInfo here(FActiveSheet - 1, FActiveSheet - 1, FActiveSheet - 1, &dstGlobals, &dstGlobals, &dst, &dst, false);
    dst.ConditionalFormats->InsertAndCopyRange(r, destRow, destCol, ByRows(insertMode) ? 1 : 0,
                                               ByRows(insertMode) ? 0 : 1, copyMode, static_cast<int32_t>(insertMode),
                                               here);
  }

  // Merged areas: a whole-sheet copy takes the source's; otherwise each area reaching into the
  // range is merged again at the destination, clipped to the range.
  if (wholeSheet && !sameSheet) {
    dst.MergedCells->Clear();
    dst.MergedCells->CopyFrom(*src.MergedCells, nullptr);
    // Validations are replaced by the source's, their formulas made for this sheet and workbook;
    // the source's drop-down object is not here.
    TSheetInfo sheetInfo(FActiveSheet - 1, sourceSheet - 1, FActiveSheet - 1, &srcGlobals, &dstGlobals, &src, &dst,
                         false);
    dst.DataValidations =
        src.DataValidations ? src.DataValidations->Clone(&sheetInfo) : std::make_unique<TDataValidationList>();
    dst.DataValidations->ClearObjId();
    dst.ConditionalFormats->Clear();
    dst.ConditionalFormats->CopyFrom(*src.ConditionalFormats, &sheetInfo);
  } else if (!wholeSheet) {
    for (const TXlsCellRange& a : snapshot ? snapshot->MergedAreas : src.MergedAreas()) {
      const TXlsCellRange clip(std::max(a.Top, r.Top), std::max(a.Left, r.Left), std::min(a.Bottom, r.Bottom),
                               std::min(a.Right, r.Right));
      if (clip.Top > clip.Bottom || clip.Left > clip.Right || (clip.Top == clip.Bottom && clip.Left == clip.Right))
        continue;
      dst.MergeCells(destRow + clip.Top - r.Top, destCol + clip.Left - r.Left, destRow + clip.Bottom - r.Top,
                     destCol + clip.Right - r.Left);
    }
  }
  // A destination without auto-filter takes the source's, moved as the cells are.
  if (!sameSheet && !dst.HasAutoFilter() && src.HasAutoFilter()) {
    const TXlsCellRange f = src.GetAutoFilterRange(sourceSheet - 1);
    const int64_t top = static_cast<int64_t>(f.Top) + destRow - r.Top;
    const int64_t left = static_cast<int64_t>(f.Left) + destCol - r.Left, right = left + f.Right - f.Left;
    if (!f.IsNull() && top >= 0 && top <= maxRow && left >= 0 && right <= maxCol)
      dst.SetAutoFilter(FActiveSheet - 1, static_cast<int32_t>(top), static_cast<int32_t>(left),
                        static_cast<int32_t>(right));
  }
  // Hyperlinks lying in the range, shifted; the source's are gathered before any is added.
  if (dst.Hyperlinks)
    dst.Hyperlinks->CopyObjectsFrom(snapshot ? &snapshot->Hyperlinks : src.Hyperlinks.get(), r, destRow - r.Top,
                                    destCol - r.Left, nullptr);
  // The notes of the range with their comments, and unless the mode leaves them out the objects
  // lying in it (between worksheets), shifted as the cells are.
  if ((src.Drawing && !src.Drawing->IsEmpty()) || (src.Notes && src.Notes->NoteCount() > 0)) {
    const bool objects = !IsCopyMode(copyMode, TRangeCopyMode::FormulasWithoutObjects) &&
                         src.Get_SheetType() == TSheetType::Worksheet && dst.Get_SheetType() == TSheetType::Worksheet;
    TSheetInfo sheetInfo(FActiveSheet - 1, sourceSheet - 1, FActiveSheet - 1, &srcGlobals, &dstGlobals, &src, &dst,
                         false);
    if (!dst.Notes) dst.Notes = std::make_unique<TNoteList>();
    const bool fixedObjects = IsCopyMode(copyMode, TRangeCopyMode::EverythingWithFixedObjects);
    dst.EnsureDrawing(false).CopyObjectsFrom(fixedObjects, objects, destRow - r.Top, destCol - r.Left,
                                             src.Drawing.get(), r, sheetInfo, src.Notes.get(), dst.Notes.get());
  }
}

// ---- deleting

void TXlsFile::DeleteRange(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange& cellRange,
                           TVevInsertMode shiftMode, bool clearFormats) {
  CheckFileOpen();
  CheckRowAndCol(cellRange.Top, cellRange.Left);
  CheckRowAndCol(cellRange.Bottom, cellRange.Right);
  for (int32_t s = firstSheet; s <= lastSheet; ++s) Sheet(s);
  TXlsCellRange r = Ordered(cellRange).Dec();
  if (shiftMode == TVevInsertMode::InsertWholeRows) {
    r.Left = 0;
    r.Right = TVevConsts::Get_Max_Columns();
  } else if (shiftMode == TVevInsertMode::InsertWholeColumns) {
    r.Top = 0;
    r.Bottom = TVevConsts::Get_Max_Rows();
  } else if (static_cast<int32_t>(shiftMode) < 0 || static_cast<int32_t>(shiftMode) > 5) {
    return;
  }
  // Every sheet is checked before the first one changes; clearing moves nothing.
  if (shiftMode != TVevInsertMode::RepeatDown && shiftMode != TVevInsertMode::RepeatRight)
    for (int32_t s = firstSheet; s <= lastSheet; ++s) FWorkbook->CheckMembersFollow(s - 1);
  Set_NeedsRecalc(true);
  for (int32_t s = firstSheet; s <= lastSheet; ++s) FWorkbook->DeleteRange(s - 1, r, shiftMode, clearFormats);
}

// ---- moving

void TXlsFile::MoveRange(const TXlsCellRange& sourceRange, int32_t newRow, int32_t newCol, TVevInsertMode insertMode,
                         bool adjustOtherSheets) {
  CheckFileOpen();
  CheckRowAndCol(sourceRange.Top, sourceRange.Left);
  CheckRowAndCol(sourceRange.Bottom, sourceRange.Right);
  CheckRowAndCol(newRow, newCol);
  TXlsCellRange r = Ordered(sourceRange).Dec();
  const int32_t row0 = newRow - 1, col0 = newCol - 1, sheet0 = FActiveSheet - 1;
  if (r.Top == row0 && r.Left == col0) return;
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  if (static_cast<int64_t>(row0) + r.RowCount() - 1 > maxRow || static_cast<int64_t>(col0) + r.ColCount() - 1 > maxCol)
    XlsMessages::ThrowException(ErrMoveOutside);
  FWorkbook->CheckMembersFollow(sheet0);
  Set_NeedsRecalc(true);
  if (insertMode == TVevInsertMode::InsertWholeRows) {
    r.Left = 0;
    r.Right = maxCol;
  } else if (insertMode == TVevInsertMode::InsertWholeColumns) {
    r.Top = 0;
    r.Bottom = maxRow;
  }
  if (insertMode == TVevInsertMode::RepeatDown || insertMode == TVevInsertMode::RepeatRight) {
    FWorkbook->MoveRange(sheet0, r, row0, col0, adjustOtherSheets);
    return;
  }
  const int32_t destRow = insertMode == TVevInsertMode::InsertWholeColumns ? 0 : row0;
  const int32_t destCol = insertMode == TVevInsertMode::InsertWholeRows ? 0 : col0;
  if (r.Contains(destRow, destCol)) XlsMessages::ThrowException(ErrDestInsideSource);
  // Where the source stands once room is made; horizontal modes use the same rule transposed.
  const bool vertical = ByRows(insertMode);
  TMovePieces split = vertical ? SplitForMove(r, destRow, destCol) : SplitForMove(r.Transpose(), destCol, destRow);
  if (!vertical)
    for (TXlsCellRange& p : split.Pieces) p = p.Transpose();
  // Making room checks the limits before anything changes.
  if (vertical)
    FWorkbook->InsertAndCopyRange(sheet0, r, destRow, destCol, 1, 0, insertMode, 2);
  else
    FWorkbook->InsertAndCopyRange(sheet0, r, destRow, destCol, 0, 1, insertMode, 2);
  for (size_t i = 0; i < split.Pieces.size(); ++i) {
    const int32_t offset = i == 0 ? 0 : split.SecondOffset;
    FWorkbook->MoveRange(sheet0, split.Pieces[i], vertical ? destRow : destRow + offset,
                         vertical ? destCol + offset : destCol, adjustOtherSheets);
  }
  for (const TXlsCellRange& p : split.Pieces) FWorkbook->DeleteRange(sheet0, p, insertMode, true);
}

// ---- single cells

void TXlsFile::CopyCell(TExcelFile& sourceWorkbook, int32_t sourceSheet, int32_t destSheet, int32_t sourceRow,
                        int32_t sourceCol, int32_t destRow, int32_t destCol, int32_t copyMode) {
  CheckFileOpen();
  CheckRowAndCol(sourceRow, sourceCol);
  CheckRowAndCol(destRow, destCol);
  auto* source = dynamic_cast<TXlsFile*>(&sourceWorkbook);
  if (!source) return;
  TSheet& src = source->Sheet(sourceSheet);
  TSheet& dst = Sheet(destSheet);
  TWorkbook& from = *source->FWorkbook;
  TMemberGuard::RefuseAny(from, TMemberGuard::NotCopied(from, sourceSheet - 1, false), NotCopiedReason);
  const TXlsCellRange cell(sourceRow - 1, sourceCol - 1, sourceRow - 1, sourceCol - 1);
  if (&from != FWorkbook.get()) RefuseMetadataElsewhere(from, sourceSheet - 1, cell, copyMode);
  dst.Cells->CopyCell(sourceSheet - 1, destSheet - 1, *src.Cells, sourceRow - 1, sourceCol - 1, destRow - 1,
                      destCol - 1, copyMode, &src, &dst);
  if (&from == FWorkbook.get()) dst.PutMetadata(src.MetadataToCopy(cell, copyMode), destRow - 1, destCol - 1);
}

// ---- sheets of another workbook

void TXlsFile::CheckSheetCopies(TXlsFile& source, int32_t copyFrom) {
  source.CheckSheet(copyFrom);
  TMemberGuard::RefuseAny(*source.FWorkbook, TMemberGuard::NotCopied(*source.FWorkbook, copyFrom - 1, true),
                          NotCopiedReason);
  RefuseMetadataElsewhere(*source.FWorkbook, copyFrom - 1, TXlsCellRange::FullRange().Dec(),
                          static_cast<int32_t>(TRangeCopyMode::EverythingWithFixedObjects));
  // An XLSX query table fills its cells through a connection of its own workbook.
  std::vector<TMemberUse> queries;
  if (const TXlsxKeptSheetParts* parts = source.Sheet(copyFrom).XlsxParts.get())
    TMemberGuard::Add(queries, u"query tables", copyFrom - 1, parts->QueryTables.Get_Count());
  TMemberGuard::RefuseAny(*source.FWorkbook, queries, u"their connections are in the workbook they come from");
}

void TXlsFile::CopySheetFrom(TXlsFile* source, int32_t copyFrom, int32_t insertBefore) {
  const int32_t active = FActiveSheet;
  try {
    FActiveSheet = insertBefore;
    FWorkbook->CopySheetMisc(*source->FWorkbook, copyFrom - 1, insertBefore - 1);
    FWorkbook->CopySheetNames(*source->FWorkbook, copyFrom - 1, insertBefore - 1);
    CopyHeaderImages(*source, copyFrom);
    InsertAndCopyRange(TXlsCellRange::FullRange(), 1, 1, 1, TVevInsertMode::RepeatDown, 4, source, copyFrom, false);
  } catch (...) {
    FActiveSheet = active;
    throw;
  }
  FActiveSheet = active;
}

} // namespace sarvex
