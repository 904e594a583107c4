/*
 * Links a drawing's solver container and its rules to the live shape records. A rule's bytes hold
 * shape ids; FixPointers turns them into pointers through the drawing cache, so the cache must
 * already list the shapes by then. From there on DeleteRef and FollowCopies change pointer and
 * stored id together, so that what is saved matches what is in memory. The container enters itself
 * in the same cache, and that is how a rule finds its solver. Align rules take no part in this:
 * their presence makes copying or changing shapes throw.
 */
#include "sarvex/drawing/EscherSolver.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrDuplicatedSolver{24};
constexpr XlsErr ErrNotImplementedRecord{26};

[[noreturn]] void RefuseAlignRule() { XlsMessages::ThrowException(ErrNotImplementedRecord, {u"Align Rule"}); }

// The copy the shape got in the generation, or null.
TEscherSpRecord* CopyOf(const TEscherSpRecord* shape, const TCopiedGen& gen) {
  return shape ? dynamic_cast<TEscherSpRecord*>(shape->CopiedTo(gen)) : nullptr;
}

} // namespace

// ---- solver container

TEscherSolverContainerRecord::TEscherSolverContainerRecord(const TEscherRecordHeader& header,
                                                           TEscherDwgGroupCache* dwgGroupCache,
                                                           TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, dwgGroupCache, dwgCache, parent) {
  Register();
}

// The cache has one solver slot, so a second container for the same drawing throws and leaves the
// first in place. Without a cache there is nothing to enter.
void TEscherSolverContainerRecord::Register() {
  if (!DwgCache) return;
  if (DwgCache->Solver) XlsMessages::ThrowException(ErrDuplicatedSolver);
  DwgCache->Solver = this;
}

TEscherSolverContainerRecord::~TEscherSolverContainerRecord() {
  // Checks the slot first, because a container made by MemberwiseClone never went through Register
  // and must not clear the entry of the one that did.
  if (DwgCache && DwgCache->Solver == this) DwgCache->Solver = nullptr;
}

std::unique_ptr<TEscherRecord> TEscherSolverContainerRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherSolverContainerRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherSolverContainerRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                      TEscherDwgCache* dwgCache,
                                                                      TEscherDwgGroupCache* dwgGroupCache,
                                                                      TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherContainerRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  // The copy constructor does not register, so the copy is entered here, once the base class has
  // built it. This throws if the copy's drawing already has a solver.
  static_cast<TEscherSolverContainerRecord&>(*result).Register();
  return result;
}

// Rebuilds the header word from the current rule count before the base class writes it, since
// DeleteRef may have removed rules: three rules give (3 << 4) | 0xF = 0x3F.
void TEscherSolverContainerRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData,
                                                TBreakList* breakList) const {
  // The instance counts the rules.
  const_cast<TEscherSolverContainerRecord*>(this)->Pre = (ContainedRecords->Get_Count() << 4) | 0xF;
  TEscherContainerRecord::SaveToStream(dataStream, saveData, breakList);
}

void TEscherSolverContainerRecord::DeleteRef(const TEscherSpRecord* shape) {
  // Runs backwards so that Delete(i) does not shift the rules still to be visited.
  for (int32_t i = ContainedRecords->Get_Count() - 1; i >= 0; --i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(ContainedRecords->Get_Item(i)); rule && rule->DeleteRef(shape))
      ContainedRecords->Delete(i);
}

void TEscherSolverContainerRecord::FixPointers() {
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    if (auto* rule = dynamic_cast<TRuleRecord*>(ContainedRecords->Get_Item(i))) rule->FixPointers();
}

void TEscherSolverContainerRecord::CheckShapesCanChange() const {
  if (HasAlignRule()) RefuseAlignRule();
}

bool TEscherSolverContainerRecord::HasAlignRule() const {
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    if (dynamic_cast<const TEscherAlignRuleRecord*>(ContainedRecords->Get_Item(i))) return true;
  return false;
}

// ---- rules

TEscherSpRecord* TRuleRecord::FindShape(int64_t shapeId) const {
  int32_t index = 0;
  // Id 0 means no shape, so it is never looked up. Find fills in index only for use when it
  // succeeds.
  if (shapeId == 0 || !DwgCache || !DwgCache->Shape || !DwgCache->Shape->Find(shapeId, index)) return nullptr;
  return DwgCache->Shape->Items[static_cast<size_t>(index)];
}

TEscherSolverContainerRecord* TRuleRecord::Solver() const {
  return DwgCache ? dynamic_cast<TEscherSolverContainerRecord*>(DwgCache->Solver) : nullptr;
}

// Fields are 32 bits wide, so field 1 is bytes 4 to 7 and needs at least 8 bytes of data. A field
// past the end reads as 0, which FindShape treats as no shape.
int64_t TRuleRecord::Field(int32_t index) const {
  return static_cast<size_t>(index) * 4 + 4 <= Data.size() ? BitOps::GetCardinal(Data, index * 4) : 0;
}

// A field past the end is not written; the data never grows here.
void TRuleRecord::SetField(int32_t index, int64_t value) {
  if (static_cast<size_t>(index) * 4 + 4 <= Data.size()) BitOps::SetCardinal(Data, index * 4, value);
}

std::unique_ptr<TEscherRecord> TEscherConnectorRuleRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherConnectorRuleRecord(*this));
}

bool TEscherConnectorRuleRecord::DeleteRef(const TEscherSpRecord* shape) {
  // Goes through all three slots without stopping, as one shape may fill more than one. Losing an
  // end (slot 0 or 1) only blanks it, while an empty slot 2, the connector itself, makes the
  // container drop the rule.
  for (int32_t i = 0; i < 3; ++i)
    if (Shapes[static_cast<size_t>(i)] == shape) {
      Shapes[static_cast<size_t>(i)] = nullptr;
      SetSpIds(i, 0);
    }
  return Shapes[2] == nullptr;
}

void TEscherConnectorRuleRecord::FixPointers() {
  // Raises the solver's maximum to this rule's id, so that IncMaxRuleId hands out higher ones:
  // after loading a highest id of 7 it returns 9.
  if (TEscherSolverContainerRecord* solver = Solver()) solver->CheckMax(Get_RuleId());
  for (int32_t i = 0; i < 3; ++i) Shapes[static_cast<size_t>(i)] = FindShape(SpIds(i));
}

bool TEscherConnectorRuleRecord::OwnShapeCopied(const TCopiedGen& gen) const { return CopyOf(Shapes[2], gen); }

// Expects Shapes to still point at the originals, as the copy constructor leaves them. A shape
// that was not copied becomes null with id 0, so the new rule does not stay tied to the source
// shape.
void TEscherConnectorRuleRecord::FollowCopies(const TCopiedGen& gen) {
  for (int32_t i = 0; i < 3; ++i) {
    TEscherSpRecord* copy = CopyOf(Shapes[static_cast<size_t>(i)], gen);
    Shapes[static_cast<size_t>(i)] = copy;
    SetSpIds(i, copy ? copy->Get_ShapeId() : 0);
  }
}

std::unique_ptr<TEscherRecord> TEscherShapeRuleRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherShapeRuleRecord(*this));
}

bool TEscherShapeRuleRecord::DeleteRef(const TEscherSpRecord* shape) {
  if (Shape == shape) {
    Shape = nullptr;
    SetField(1, 0);
  }
  // Also true when the shape was never found by FixPointers, so such a rule goes at the next shape
  // deletion, whichever shape that is.
  return Shape == nullptr;
}

void TEscherShapeRuleRecord::FixPointers() {
  if (TEscherSolverContainerRecord* solver = Solver()) solver->CheckMax(Get_RuleId());
  Shape = FindShape(Get_SpId());
}

bool TEscherShapeRuleRecord::OwnShapeCopied(const TCopiedGen& gen) const { return CopyOf(Shape, gen); }

void TEscherShapeRuleRecord::FollowCopies(const TCopiedGen& gen) {
  Shape = CopyOf(Shape, gen);
  SetField(1, Shape ? Shape->Get_ShapeId() : 0);
}

std::unique_ptr<TEscherRecord> TEscherAlignRuleRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherAlignRuleRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherAlignRuleRecord::DoCopyTo(int32_t, int32_t, TEscherDwgCache*,
                                                                TEscherDwgGroupCache*, TSheetInfo*) const {
  // Does not return, which is why there is no result to give back.
  RefuseAlignRule();
}

// ---- split-menu colours

TEscherSplitMenuRecord::TEscherSplitMenuRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                               TEscherContainerRecord* parent)
    : TEscherDataRecord(TEscherRecordHeader(0x0040, 0xF11E, 16), dwgGroupCache, dwgCache, parent, true) {
  // The 16 bytes must agree with the length in the header above, whose 0x0040 carries instance 4,
  // one for each four-byte entry.
  Data = {0x0D, 0, 0, 0x08, 0x0C, 0, 0, 0x08, 0x17, 0, 0, 0x08, 0xF7, 0, 0, 0x10};
}

std::unique_ptr<TEscherRecord> TEscherSplitMenuRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherSplitMenuRecord(*this));
}

} // namespace sarvex
