#pragma once
// What the XLSX reader knows about a sheet's legacy (VML) shapes while it places the objects of a
// DrawingML drawing: their VML descriptions and the sheet's control definitions, both by legacy
// shape id. The sheet drawing merges them into the DrawingML description of the same shape. Also
// the small values the legacy readers gather: comment texts by shape id, comment shapes by cell,
// the flags of a VML shape type, and the parts of a web extension.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/drawing/ObjectProperties.h"

namespace sarvex {

class TPartsAndRelationships;
class TControlDefinition;
class TLegacyInfo;
class TDrawing;
class TExcelFile;
class TSheet;
struct TControlProperties;
struct TFormControlProperties;
struct TXlsxCommentInfo;

// One control or OLE object of the sheet's control list.
class IControlDefinition {
public:
  virtual ~IControlDefinition() = default;
  virtual bool IsActiveX() const = 0;
  // Merges the control's own settings into a description.
  virtual void MixProps(TObjectProperties& properties) const = 0;
  // A copy of the package parts the control keeps for the XLSX writer; may be null.
  virtual std::unique_ptr<TPartsAndRelationships> RelatedParts() const = 0;
};

class ILegacyContext {
public:
  virtual ~ILegacyContext() = default;
  // Null when the sheet has no control with the id.
  virtual const IControlDefinition* ControlDefinition(int32_t legacyId) const = 0;
  // The VML description of the id, or null; a description handed out here counts as loaded and
  // is not placed again with the shapes no DrawingML anchor named.
  virtual IObjectPropertiesPtr TakeVmlProperties(int32_t legacyId) = 0;
  // Gives the legacy picture of an OLE object or ActiveX control the sheet keeps to that entry;
  // false when no entry of the sheet takes it.
  virtual bool KeepObjectPicture(int32_t legacyId, const TObjectProperties& vml, TExcelFile& workbook) {
    (void)legacyId, (void)vml, (void)workbook;
    return false;
  }
  // The comment of a strict package whose box is the drawing object with the shape id, taken out
  // of the waiting comments; null when no comment names the id.
  virtual std::unique_ptr<TXlsxCommentInfo> TakeComment(int64_t shapeId) {
    (void)shapeId;
    return nullptr;
  }
};

// The descriptions of a sheet's legacy shapes other than comments, in document order. A shape whose
// VML id is U+0000, "s" and a number is also found by that number (a later one replacing an
// earlier one). Each counts as remaining until a drawing object takes it.
class TObjPropLoader : public TSarvexObject {
public:
  void Add(IObjectPropertiesPtr props);
  bool HasRemaining() const { return FRemaining > 0; }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  const IObjectPropertiesPtr& GetFromList(int32_t index) const { return FList.at(static_cast<size_t>(index)).Props; }
  bool AlreadyLoaded(int32_t index) const { return FList.at(static_cast<size_t>(index)).Loaded; }
  // The number must have been added (std::out_of_range otherwise); marking twice counts once.
  void MarkAlreadyLoaded(int32_t number);
  bool TryGetValue(int32_t number, IObjectPropertiesPtr& props) const;
  // The shape number of a VML id (U+0000, "s" and digits); -1 for any other id.
  static int32_t ShapeNumber(std::u16string_view legacyShapeId);

private:
  struct TEntry {
    IObjectPropertiesPtr Props;
    bool Loaded = false;
  };
  int32_t FRemaining = 0;
  std::vector<TEntry> FList;
  std::map<int32_t, size_t> FById;
};

// One comment of an XLSX comments part: its cell (rows and columns 1-based), text and author.
struct TXlsxCommentInfo {
  TXlsxCommentInfo(const TCellAddress& cell, TRichString text, std::u16string author)
      : Cell(cell), Text(std::move(text)), Author(std::move(author)) {}
  TCellAddress Cell;
  TRichString Text;
  std::u16string Author;
};

// The comment shapes of a sheet's legacy drawings by their 1-based cell, kept while the sheet is
// read for its comments part to take; a later shape on a cell replaces an earlier one.
class TCommentLocator : public TSarvexObject {
public:
  void Add(int32_t row, int32_t col, std::shared_ptr<TCommentProperties> props) {
    FByCell[{row, col}] = std::move(props);
  }
  // The comment shape of the cell, or null.
  const TCommentProperties* Find(int32_t row, int32_t col) const {
    const auto found = FByCell.find({row, col});
    return found == FByCell.end() ? nullptr : found->second.get();
  }

  // A comment of a strict package, waiting for the drawing object with its shape id; the first
  // comment stored under an id keeps it.
  void AddById(int64_t shapeId, TXlsxCommentInfo comment) { FById.try_emplace(shapeId, std::move(comment)); }
  std::unique_ptr<TXlsxCommentInfo> TakeById(int64_t shapeId) {
    const auto found = FById.find(shapeId);
    if (found == FById.end()) return nullptr;
    auto taken = std::make_unique<TXlsxCommentInfo>(std::move(found->second));
    FById.erase(found);
    return taken;
  }
  // The comments no drawing object took, in shape-id order; they are no longer waiting.
  std::vector<TXlsxCommentInfo> TakeUnplaced() {
    std::vector<TXlsxCommentInfo> left;
    for (auto& entry : FById) left.push_back(std::move(entry.second));
    FById.clear();
    return left;
  }

private:
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<TCommentProperties>> FByCell;
  std::map<int64_t, TXlsxCommentInfo> FById;
};

// How a form control of an XLSX sheet is put together from its properties element and its
// control-properties part (TControlDefinition::MixProps joins them with its sheet element).
namespace XlsxControlMix {
void Mix(const TControlProperties& properties, TObjectProperties& props);
void Mix(const TFormControlProperties& properties, TObjectProperties& props);
} // namespace XlsxControlMix

// The legacy context of one sheet over its legacy info: its form controls and the legacy shapes
// of its loader. It remembers which controls a shape took.
class TLegacyContext : public ILegacyContext {
public:
  explicit TLegacyContext(TLegacyInfo& info);
  ~TLegacyContext() override;
  const IControlDefinition* ControlDefinition(int32_t legacyId) const override;
  IObjectPropertiesPtr TakeVmlProperties(int32_t legacyId) override;
  // With the sheet set (SetSheet), the kept entry of the sheet with the id takes the picture.
  bool KeepObjectPicture(int32_t legacyId, const TObjectProperties& vml, TExcelFile& workbook) override {
    return FSheet && KeepObjectPicture(*FSheet, legacyId, vml, workbook);
  }
  void SetSheet(TSheet* sheet) { FSheet = sheet; }
  // The comments waiting for their boxes by shape id (not owned; may be null).
  void SetComments(TCommentLocator* comments) { FComments = comments; }
  std::unique_ptr<TXlsxCommentInfo> TakeComment(int64_t shapeId) override {
    return FComments ? FComments->TakeById(shapeId) : nullptr;
  }
  // The loader of the legacy shapes, made on first use.
  TObjPropLoader& Loader();
  // Adds the legacy shapes no drawing object took, each merged with its control, to the drawing;
  // formulaSheet is the 1-based sheet. The picture of an OLE object or ActiveX control the sheet
  // keeps goes to that entry (KeepObjectPicture). Returns how many such pictures it left out: those
  // of entries the sheet does not keep.
  int32_t AddRemainingLegacyObjects(TDrawing& drawing, TExcelFile& workbook, int32_t formulaSheet,
                                    TSheet* sheet = nullptr);
  // Gives the picture shape to the sheet's kept OLE object or ActiveX control with the shape id;
  // false when the sheet keeps no such entry or it has a picture already.
  static bool KeepObjectPicture(TSheet& sheet, int32_t shapeId, const TObjectProperties& vml, TExcelFile& workbook);
  // The legacy picture of an OLE object or ActiveX control: a picture shape no form control takes.
  static bool IsKeptObjectPicture(const TObjectProperties& vml, const IControlDefinition* control);
  // The form controls no shape took so far.
  int32_t UntakenControlCount() const;
  // The cell anchor (1-based) a control's own properties give; it replaces the anchor of its
  // legacy shape.
  void SetControlAnchor(int32_t legacyId, const TClientAnchor& anchor);

private:
  class TControl;
  TLegacyInfo& FInfo;
  TSheet* FSheet = nullptr;
  TCommentLocator* FComments = nullptr;
  std::map<int32_t, std::unique_ptr<TControl>> FControls;
  mutable std::set<int32_t> FTaken;
};

// A web extension of a drawing object with the package parts read for it. A memberwise copy shares
// the parts; a clone has its own.
class TXlsxWebExtension : public TXlsxObjectExtension {
public:
  explicit TXlsxWebExtension(std::shared_ptr<TPartsAndRelationships> parts);
  ~TXlsxWebExtension() override;
  std::unique_ptr<TXlsxObjectExtension> MemberwiseClone() const override;
  std::unique_ptr<TXlsxObjectExtension> Clone() const override;
  std::shared_ptr<TPartsAndRelationships> Parts;
};

} // namespace sarvex
