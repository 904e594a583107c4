#pragma once
// The solver container of a sheet drawing and its rules, which tie shapes together by shape id
// (connector ends, arcs, callouts); align rules are kept as stored. Also the split-menu colours
// of a drawing group.
#include <array>
#include <cstdint>

#include "sarvex/drawing/EscherShapes.h"

namespace sarvex {

class TEscherSolverContainerRecord : public TEscherContainerRecord {
public:
  TEscherSolverContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                               TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSolverContainerRecord() override;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // The copy is the solver of the drawing it is copied into.
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;

  int64_t IncMaxRuleId() { return MaxRuleId += 2; }
  void CheckMax(int64_t value) { MaxRuleId = std::max(MaxRuleId, value); }
  // A shape is being freed: rules forget it, and those that lose their own shape go.
  void DeleteRef(const TEscherSpRecord* shape);
  // After loading: the rules find their shapes.
  void FixPointers();
  // An align rule stops copying and deleting the drawing's shapes, naming it.
  void CheckShapesCanChange() const;
  bool HasAlignRule() const;

  int64_t MaxRuleId = 0;

private:
  TEscherSolverContainerRecord(const TEscherSolverContainerRecord&) = default;
  void Register();
};

class TRuleRecord : public TEscherDataRecord {
public:
  using TEscherDataRecord::TEscherDataRecord;
  // True when the rule must go with the shape.
  virtual bool DeleteRef(const TEscherSpRecord* shape) = 0;
  virtual void FixPointers() = 0;
  // Whether the rule's own shape (the connector, arc or callout) was copied in the generation.
  virtual bool OwnShapeCopied(const TCopiedGen& gen) const = 0;
  // A copy of the rule names the copies its shapes got in the generation, or none (id 0).
  virtual void FollowCopies(const TCopiedGen& gen) = 0;
  int64_t Get_RuleId() const { return Field(0); }
  void Set_RuleId(int64_t value) { SetField(0, value); }

protected:
  TRuleRecord(const TRuleRecord&) = default;
  // The drawing's shape record with the id, or null.
  TEscherSpRecord* FindShape(int64_t shapeId) const;
  TEscherSolverContainerRecord* Solver() const;
  int64_t Field(int32_t index) const;
  void SetField(int32_t index, int64_t value);
};

// Connector rule: shapes A and B joined by connector C.
class TEscherConnectorRuleRecord : public TRuleRecord {
public:
  using TRuleRecord::TRuleRecord;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  bool DeleteRef(const TEscherSpRecord* shape) override;
  void FixPointers() override;
  bool OwnShapeCopied(const TCopiedGen& gen) const override;
  void FollowCopies(const TCopiedGen& gen) override;
  int64_t SpIds(int32_t index) const { return Field(1 + index); }
  void SetSpIds(int32_t index, int64_t value) { SetField(1 + index, value); }

  std::array<TEscherSpRecord*, 3> Shapes{};

private:
  TEscherConnectorRuleRecord(const TEscherConnectorRuleRecord&) = default;
};

// Arc and callout rules: the shape the rule belongs to.
class TEscherShapeRuleRecord : public TRuleRecord {
public:
  using TRuleRecord::TRuleRecord;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  bool DeleteRef(const TEscherSpRecord* shape) override;
  void FixPointers() override;
  bool OwnShapeCopied(const TCopiedGen& gen) const override;
  void FollowCopies(const TCopiedGen& gen) override;
  int64_t Get_SpId() const { return Field(1); }

  TEscherSpRecord* Shape = nullptr;

private:
  TEscherShapeRuleRecord(const TEscherShapeRuleRecord&) = default;
};

// Align rule: kept as stored, never interpreted.
class TEscherAlignRuleRecord : public TRuleRecord {
public:
  using TRuleRecord::TRuleRecord;
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  bool DeleteRef(const TEscherSpRecord*) override { return false; }
  void FixPointers() override {}
  bool OwnShapeCopied(const TCopiedGen&) const override { return false; }
  void FollowCopies(const TCopiedGen&) override {}

private:
  TEscherAlignRuleRecord(const TEscherAlignRuleRecord&) = default;
};

// The drawing group's four default colours of the drawing tools.
class TEscherSplitMenuRecord : public TEscherDataRecord {
public:
  using TEscherDataRecord::TEscherDataRecord;
  // A new record with the default colours.
  TEscherSplitMenuRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;

private:
  TEscherSplitMenuRecord(const TEscherSplitMenuRecord&) = default;
};

} // namespace sarvex
