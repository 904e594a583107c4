// A sheet drawing copied: whole with its sheet, or the objects of a range into another place of
// this or another sheet or workbook; comments go with the notes of their cells and the copied
// notes bind to the copies of their shapes, and connector rules follow the copies of their
// shapes. Also the sheet drawing freed with its sheet.
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {

// "Can't copy OLE objects embedded on a sheet".
constexpr XlsErr ErrEmbeddedCopy{27};

bool Inside(int32_t row, int32_t col, const TXlsCellRange& range) {
  return row >= range.Top && row <= range.Bottom && col >= range.Left && col <= range.Right;
}

bool WholeSheet(const TXlsCellRange& range) {
  return range.Top <= 0 && range.Left <= 0 && range.Bottom >= TVevConsts::Get_Max_Rows() &&
         range.Right >= TVevConsts::Get_Max_Columns();
}

// The rules of a copied solver still name the source's shapes: they take the copies' ids, and a
// rule whose shape was not copied names none.
void RenameRuleShapes(TEscherSolverContainerRecord& solver, const TCopiedGen& gen) {
  for (int32_t i = 0; i < solver.ContainedRecords->Get_Count(); ++i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(solver.ContainedRecords->Get_Item(i))) rule->FollowCopies(gen);
}

// Objects copied from source into target in the generation take the rules of their connectors,
// arcs and callouts along: each copied rule names the copies of its shapes (none where a shape
// stayed behind) and gets a new rule id of the target. The rules are chosen before any is added,
// since the source may be the target.
void CopyRules(const TEscherSolverContainerRecord& source, TDrawing& target, TSheetInfo& sheetInfo) {
  const TCopiedGen gen = sheetInfo.CopiedGen();
  std::vector<const TRuleRecord*> rules;
  for (int32_t i = 0; i < source.ContainedRecords->Get_Count(); ++i)
    if (const auto* rule = dynamic_cast<const TRuleRecord*>(source.ContainedRecords->Get_Item(i));
        rule && rule->OwnShapeCopied(gen))
      rules.push_back(rule);
  if (rules.empty()) return;
  TEscherSolverContainerRecord& solver = target.EnsureSolver();
  for (const TRuleRecord* rule : rules) {
    std::unique_ptr<TEscherRecord> copy =
        TEscherRecord::Clone(rule, 0, 0, target.DwgCache.get(), target.Get_DwgGroupCache(), &sheetInfo);
    auto& copied = static_cast<TRuleRecord&>(*copy);
    copied.FollowCopies(gen);
    copied.Set_RuleId(solver.IncMaxRuleId());
    copy->Set_Parent(&solver);
    solver.ContainedRecords->Add(std::move(copy));
  }
}

// The copy, made in the current generation, of the note's shape; null when its shape was not
// copied or another note took the copy already (a shape belongs to one note).
TEscherClientDataRecord* CopiedComment(const TNoteRecord& note, const TCopiedGen& gen,
                                       std::set<const TEscherClientDataRecord*>& bound) {
  auto* rec = note.Dwg ? dynamic_cast<TEscherClientDataRecord*>(note.Dwg->CopiedTo(gen)) : nullptr;
  return rec && bound.insert(rec).second ? rec : nullptr;
}

// Binds the copy of a note to the copy of its shape. Without one it names no shape: the source's
// id means another object here.
void BindCopy(TNoteRecord& copy, TEscherClientDataRecord* rec) {
  copy.Dwg = rec;
  copy.ObjId = rec ? rec->Get_ObjId() : 0;
}

// An object embedded from another program keeps its data outside the sheet: no copy carries it.
bool IsEmbedded(const TEscherClientDataRecord& rec) {
  const auto* obj = dynamic_cast<const RUrObj*>(rec.ClientData.get());
  return obj && obj->Obj() && obj->Obj()->HasPictFormula();
}

bool HoldsEmbedded(const TEscherDwgCache& cache) {
  if (cache.Obj)
    for (const TEscherClientDataRecord* rec : cache.Obj->Items())
      if (IsEmbedded(*rec)) return true;
  return false;
}

} // namespace

std::u16string TDrawing::NotCopied() const {
  if (DgContainer && HoldsEmbedded(*DwgCache)) return u"embedded OLE objects";
  if (std::u16string rule = NotFollowingRanges(); !rule.empty()) return rule;
  // A copy takes each object from the patriarch.
  return ObjectsUnderPatriarch() ? std::u16string() : std::u16string(u"drawing objects");
}

void TDrawing::CopyFrom(ISheetDrawing& sourceDrawing, TSheetInfo& sheetInfo, TNoteList* notes) {
  auto* source = dynamic_cast<TDrawing*>(&sourceDrawing);
  if (!source) {
    if (!sourceDrawing.IsEmpty()) ThrowUnsupportedMember(u"drawing objects");
    return;
  }
  // Refused before anything changes: a copy half made would leave its traces in the group.
  if (source->DgContainer && HoldsEmbedded(*source->DwgCache)) XlsMessages::ThrowException(ErrEmbeddedCopy);
  Clear();
  if (RecordPrefix.size() == source->RecordPrefix.size()) RecordPrefix = source->RecordPrefix;
  if (!source->DgContainer) return;
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  auto* sourceSolver = dynamic_cast<TEscherSolverContainerRecord*>(source->DwgCache->Solver);
  if (sourceSolver) sourceSolver->CheckShapesCanChange();
  DrawingGroup->EnsureDwgGroup();
  ResetDwgCache();
  sheetInfo.IncCopiedGen();
  const TCopiedGen gen = sheetInfo.CopiedGen();
  std::unique_ptr<TEscherRecord> root =
      TEscherRecord::Clone(source->DgContainer.get(), 0, 0, DwgCache.get(), Get_DwgGroupCache(), &sheetInfo);
  DgContainer.reset(static_cast<TEscherContainerRecord*>(root.release()));
  if (auto* solver = dynamic_cast<TEscherSolverContainerRecord*>(DwgCache->Solver)) {
    RenameRuleShapes(*solver, gen);
    if (sourceSolver) solver->CheckMax(sourceSolver->MaxRuleId);
  }
  DrawingGroup->AddDwg();
  if (!notes) return;
  std::set<const TEscherClientDataRecord*> bound;
  for (const TNoteList::TNoteAt& at : notes->All()) BindCopy(*at.Note, CopiedComment(*at.Note, gen, bound));
}

void TDrawing::CopyObjectsFrom(bool copyFixed, bool copyObjects, int32_t rowOfs, int32_t colOfs,
                               ISheetDrawing* sourceDrawing, const TXlsCellRange& range, TSheetInfo& sheetInfo,
                               const TNoteList* sourceNotes, TNoteList* notes) {
  auto* source = dynamic_cast<TDrawing*>(sourceDrawing);
  if (!source && sourceDrawing && !sourceDrawing->IsEmpty()) ThrowUnsupportedMember(u"drawing objects");
  // Everything to copy is gathered before anything is added: the source may be this drawing.
  std::vector<TNoteList::TNoteAt> copiedNotes;
  std::set<const TEscherRecord*> commentRoots;
  if (sourceNotes && notes)
    for (const TNoteList::TNoteAt& note : sourceNotes->All()) {
      if (!Inside(note.Row, note.Col, range)) continue;
      CheckNoteCell(static_cast<int64_t>(note.Row) + rowOfs, static_cast<int64_t>(note.Col) + colOfs);
      copiedNotes.push_back(note);
      if (note.Note->Dwg && source && note.Note->Dwg->DwgCache == source->DwgCache.get())
        commentRoots.insert(note.Note->Dwg->FindRoot());
    }
  std::vector<TEscherRecord*> roots;
  TEscherSpgrContainerRecord* sourcePatriarch = source ? source->DwgCache->Patriarch : nullptr;
  if (source && source->DgContainer && source->DwgCache->Anchor && sourcePatriarch) {
    const bool whole = WholeSheet(range);
    for (TEscherBaseClientAnchorRecord* anchor : source->DwgCache->Anchor->Items()) {
      TEscherRecord* root = anchor->FindRoot();
      if (!root || root->Get_Parent() != sourcePatriarch) continue;
      bool inside = false;
      const auto* image = dynamic_cast<const TEscherImageAnchorRecord*>(anchor);
      // A whole sheet takes every object, whatever its placement.
      const bool copy =
          anchor->IsThisComment()
              ? commentRoots.count(root) > 0
              : copyObjects && (whole ? !(image && image->OnChartSheet)
                                      : anchor->AllowCopy(copyFixed, range.Top, range.Bottom, range.Left, range.Right,
                                                          inside));
      if (!copy) continue;
      if (const RUrObj* obj = RUrObj::OfShape(root); obj && obj->Obj() && obj->Obj()->HasPictFormula())
        XlsMessages::ThrowException(ErrEmbeddedCopy);
      roots.push_back(root);
    }
    if (!roots.empty())
      if (auto* solver = dynamic_cast<TEscherSolverContainerRecord*>(source->DwgCache->Solver))
        solver->CheckShapesCanChange();
  }
  if (roots.empty() && copiedNotes.empty()) return;

  if (!roots.empty()) {
    if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
    DrawingGroup->EnsureDwgGroup();
    if (!DgContainer || !DwgCache->Anchor) CreateBasicDrawingInfo();
    CheckPatriarch();
  }
  sheetInfo.IncCopiedGen();
  const TCopiedGen gen = sheetInfo.CopiedGen();
  for (TEscherRecord* root : roots) {
    std::unique_ptr<TEscherRecord> copy =
        TEscherRecord::Clone(root, rowOfs, colOfs, DwgCache.get(), Get_DwgGroupCache(), &sheetInfo);
    copy->Set_Parent(DwgCache->Patriarch);
    DwgCache->Patriarch->ContainedRecords->Add(std::move(copy));
  }
  if (!roots.empty())
    if (const auto* solver = dynamic_cast<const TEscherSolverContainerRecord*>(source->DwgCache->Solver))
      CopyRules(*solver, *this, sheetInfo);
  // The copies of the notes are made before any is placed, since a placed copy replaces the
  // note of its cell, which may be one of those copied.
  std::set<const TEscherClientDataRecord*> bound;
  std::vector<std::unique_ptr<TNoteRecord>> copies;
  for (const TNoteList::TNoteAt& at : copiedNotes) {
    copies.emplace_back(static_cast<TNoteRecord*>(at.Note->DoCopyTo(&sheetInfo).release()));
    BindCopy(*copies.back(), CopiedComment(*at.Note, gen, bound));
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    const int32_t row = copiedNotes[i].Row + rowOfs, col = copiedNotes[i].Col + colOfs;
    // A note already on the cell goes with its comment; a copy never leaves a comment behind.
    if (TNoteRecord* old = notes->Find(row, col); old && old->Dwg && old->Dwg->DwgCache == DwgCache.get()) {
      TEscherRecord* oldRoot = old->Dwg->FindRoot();
      if (oldRoot && oldRoot->Get_Parent() == DwgCache->Patriarch) RemoveTopLevel(oldRoot);
    }
    notes->AddRecord(std::move(copies[i]), row, col);
  }
}

TEscherSolverContainerRecord& TDrawing::EnsureSolver() {
  if (auto* solver = dynamic_cast<TEscherSolverContainerRecord*>(DwgCache->Solver)) return *solver;
  if (!DgContainer) XlsMessages::ThrowException(XlsErr{20});
  // It registers itself as the drawing's solver.
  auto solver = std::make_unique<TEscherSolverContainerRecord>(TEscherRecordHeader(0x000F, 0xF005, 0),
                                                               Get_DwgGroupCache(), DwgCache.get(), DgContainer.get());
  TEscherSolverContainerRecord& result = *solver;
  DgContainer->ContainedRecords->Add(std::move(solver));
  return result;
}

void TDrawing::CopyInsertedBlocks(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                  int32_t rowCount, int32_t colCount, int32_t copyMode, TSheetInfo& sheetInfo,
                                  TNoteList* notes) {
  if (IsCopyMode(copyMode, TRangeCopyMode::Nothing) || (rowCount <= 0 && colCount <= 0)) return;
  // A source after the insertion point has moved with the inserted cells.
  TXlsCellRange searched = sourceRange;
  const int32_t rows = sourceRange.RowCount(), cols = sourceRange.ColCount();
  if (rowCount > 0 && sourceRange.Top >= destRow) {
    searched.Top += rows * rowCount;
    searched.Bottom += rows * rowCount;
  }
  if (colCount > 0 && sourceRange.Left >= destCol) {
    searched.Left += cols * colCount;
    searched.Right += cols * colCount;
  }
  const bool copyFixed = IsCopyMode(copyMode, TRangeCopyMode::EverythingWithFixedObjects);
  const bool copyObjects = !IsCopyMode(copyMode, TRangeCopyMode::FormulasWithoutObjects);
  for (int32_t k = 0; k < rowCount; ++k)
    CopyObjectsFrom(copyFixed, copyObjects, destRow + k * rows - searched.Top, destCol - sourceRange.Left, this,
                    searched, sheetInfo, notes, notes);
  for (int32_t k = 0; k < colCount; ++k)
    CopyObjectsFrom(copyFixed, copyObjects, destRow - sourceRange.Top, destCol + k * cols - searched.Left, this,
                    searched, sheetInfo, notes, notes);
}

} // namespace sarvex
