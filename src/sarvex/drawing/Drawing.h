#pragma once
// The drawing of one sheet: the OfficeArt tree of its pictures, shapes, text boxes, comments and
// controls with the OBJ and TXO records it carries as client data (MSODRAWING), or the tree of
// its header and footer pictures (HEADERIMAGE). It loads from the record stream, writes itself
// back through the BIFF8 record plan and knows its size before it is written. For the XLSX
// drawing writer it also lists its top-level objects with their option tables; the objects of a
// loaded tree reach that list with the object model of the sheet drawing.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/model/DrawingLayer.h"
#include "sarvex/model/SheetObjects.h"

namespace sarvex {

class TBaseImageProperties;
class TDrawingGroup;
class TEscherBaseClientAnchorRecord;
class TEscherClientDataRecord;
class TEscherClientTextBoxRecord;
class TEscherSpContainerRecord;
class TNoteList;
class TShapeProperties;
class TTXO;
class RUrObj;

class TDrawing : public ISheetDrawing, public ISheetObjects {
public:
  // An empty drawing bound to no group (XLSX objects only).
  TDrawing();
  // An empty drawing of group: 0x00EC, or 0x0866 with a 14-byte prefix.
  TDrawing(TDrawingGroup* drawingGroup, int32_t recordId, int32_t prefixLength);
  ~TDrawing() override;
  TDrawing(const TDrawing&) = delete;
  TDrawing& operator=(const TDrawing&) = delete;

  void StartDestroying() { DwgCache->Destroying = true; }
  // Frees the tree; the group is dropped when no drawing is left in it.
  void Clear();
  void LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> first,
                      bool onChartSheet) override;
  // Object ids past 16 bits are renumbered first (with the sheet's NOTE records).
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  // Gives the objects ids 1, 2, ... in drawing order when one of them is past 65,535, and the
  // NOTE records of notes (may be null) the new ids of their comments. True when renumbered.
  bool RenumberObjectsIfNeeded(TNoteList* notes);
  int64_t TotalSize() const override { return TotalSize(nullptr); }
  int64_t TotalSize(TExcelFile* context) const;
  bool IsEmpty() const override { return !DgContainer; }
  bool Get_HeaderImage() const { return !RecordPrefix.empty(); }

  // Range edits of the sheet (DrawingRanges.cpp).
  std::u16string NotFollowingRanges() const override;
  void CheckInsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                               int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                               const TNoteList* notes) const override;
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, TVevInsertMode insertMode, TSheetInfo& sheetInfo,
                          TNoteList* notes) override;
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo,
                   TNoteList* notes) override;
  void CheckMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                      const TNoteList* notes) const override;
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo,
                 TNoteList* notes) override;
  void ClearRange(const TXlsCellRange& range, TNoteList* notes) override;
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo) override;
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  // The client-data record of the object with the id, or null.
  TEscherClientDataRecord* FindObjId(int32_t objId) const;
  // Takes the top-level object of the anchor out of the drawing, with its comment's NOTE record.
  void RemoveObject(TEscherBaseClientAnchorRecord* anchor, TNoteList* notes);
  TEscherDwgGroupCache* Get_DwgGroupCache() const;

  // ---- Comments: the shapes of the sheet's notes (DrawingComments.cpp)
  void BindNotes(TNoteList& notes, TSheetInfo* sheetInfo) override;
  TRichString GetNoteText(const TNoteRecord& note, TExcelFile& workbook) const override;
  bool NoteHasTextBox(const TNoteRecord& note) const override { return GetClientTextBox(note) != nullptr; }
  void SetNoteText(TNoteRecord& note, const TRichString& text, TExcelFile& workbook) override;
  std::unique_ptr<TCommentProperties> GetCommentProperties(const TNoteRecord& note, TExcelFile& workbook) const override;
  void AddNewComment(TNoteList& notes, int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                     const TCommentProperties* properties, TExcelFile& workbook) override;
  bool RemoveNote(TNoteList& notes, int32_t row, int32_t col) override;
  // The client-data record of the note's shape while that shape is in this drawing, or null.
  TEscherClientDataRecord* NoteShape(const TNoteRecord& note) const;
  // The text box of the note's shape, or null.
  TEscherClientTextBoxRecord* GetClientTextBox(const TNoteRecord& note) const;

  // Top-level objects; 0 without any.
  int32_t Get_ObjectCount() const { return static_cast<int32_t>(FObjects.size()); }
  // The option table of the top-level object at index (0-based, in drawing order).
  const TEscherOPTRecord* GetOPT(int32_t index) const;
  // Appends a top-level object.
  void AddObject(std::unique_ptr<TEscherOPTRecord> object) { FObjects.push_back(std::move(object)); }

  // ---- Objects for the workbook API (DrawingLookup.cpp, DrawingOrder.cpp, DrawingImages.cpp).
  // Object i is the top-level container of the i-th anchor; image i the i-th picture's option
  // table. Lookups of a drawing without a patriarch raise "Error loading Escher record".
  ISheetObjects* Objects() override { return this; }
  int32_t ObjectCount() const override;
  int32_t ImageCount() const override;
  std::u16string ObjectName(int32_t objectIndex) const override;
  int64_t ObjectShapeId(int32_t objectIndex) const override;
  int32_t ObjectIndexToImageIndex(int32_t objectIndex) const override;
  int32_t ImageIndexToObjectIndex(int32_t imageIndex) const override;
  std::u16string FindObjectPath(std::u16string_view name) override;
  int32_t FindObjectByShapeId(int64_t shapeId, std::u16string& path) override;
  std::vector<int32_t> GetObjectsInRange(const TXlsCellRange& range) const override;
  std::unique_ptr<TClientAnchor> GetObjectAnchor(int32_t objectIndex, std::u16string_view path) override;
  void SetObjectAnchor(int32_t objectIndex, std::u16string_view path, const TClientAnchor& anchor) override;
  std::unique_ptr<TObjectProperties> GetObjectProperties(int32_t objectIndex, std::u16string_view path,
                                                         TExcelFile& workbook, bool withOptions) override;
  std::unique_ptr<TObjectProperties> GetObjectPropertiesByShapeId(int64_t shapeId, TExcelFile& workbook,
                                                                  bool withOptions) override;
  void SetObjectName(int32_t objectIndex, std::u16string_view path, std::u16string_view name) override;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, int32_t value) override;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, bool value) override;
  void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId,
                         std::u16string_view value) override;
  const TParsedTokenList* GetObjectFormula(int32_t objectIndex, std::u16string_view path,
                                           TObjectFormulaKind kind) override;
  void SetObjectFormula(int32_t objectIndex, std::u16string_view path, TObjectFormulaKind kind,
                        std::unique_ptr<TParsedTokenList> tokens) override;
  int32_t GetObjectType(int32_t objectIndex, std::u16string_view path) override;
  TCheckboxState GetStoredCheckboxState(int32_t objectIndex, std::u16string_view path) override;
  void SetStoredCheckboxState(int32_t objectIndex, std::u16string_view path, TCheckboxState state) override;
  void DeleteObject(int32_t objectIndex, std::u16string_view path) override;
  void SendToBack(int32_t objectIndex) override;
  void BringToFront(int32_t objectIndex) override;
  void SendBack(int32_t objectIndex) override;
  void SendForward(int32_t objectIndex) override;
  std::u16string ImageName(int32_t imageIndex) const override;
  TXlsImgType GetImage(int32_t index, std::u16string_view path, bool byObject, TStream& output) override;
  void SetImage(int32_t index, std::u16string_view path, bool byObject, std::span<const uint8_t> data,
                TXlsImgType type) override;
  void ClearImage(int32_t imageIndex) override;
  void DeleteImage(int32_t imageIndex) override;
  std::unique_ptr<TImageProperties> GetImageProperties(int32_t imageIndex, TExcelFile& workbook) override;
  void SetImageProperties(int32_t imageIndex, const TImageProperties& properties) override;
  void AddImage(std::span<const uint8_t> data, TXlsImgType type, const TImageProperties& properties,
                int32_t orientation, TExcelFile& workbook) override;

  // The records behind an object: its top-level container (null for an anchor outside one), the
  // shape a path names inside it (a group stands for its own shape), that shape's option table,
  // OBJ and text record (each null when missing), and the client data of the object.
  TEscherContainerRecord* ObjectContainer(int32_t objectIndex) const;
  TEscherContainerRecord* FindShape(int32_t objectIndex, std::u16string_view path) const;
  TEscherOPTRecord* FindOpt(int32_t objectIndex, std::u16string_view path) const;
  RUrObj* FindObj(int32_t objectIndex, std::u16string_view path) const;
  TTXO* GetObjectTextRecord(int32_t objectIndex, std::u16string_view path) const;
  TEscherClientDataRecord* GetDwg(int32_t objectIndex) const;
  // The option table of image imageIndex.
  TEscherOPTRecord* GetBlip(int32_t imageIndex) const;
  // "\" and the record's position at each level below the patriarch.
  std::u16string CalcObjPathAbsolute(const TEscherRecord* record) const;
  // The description of a shape or group container and, nested, of its members.
  std::shared_ptr<TShapeProperties> FindProps(TEscherContainerRecord& container,
                                              const std::u16string& absolutePath) const;
  // The shape or group container below container (itself included) whose shape has the id.
  static TEscherContainerRecord* FindShapeById(TEscherContainerRecord& container, int64_t shapeId);
  // The tree a drawing needs before its first object: drawing container, Dg record, patriarch.
  void CreateBasicDrawingInfo();
  // Completes container with a new shape record, the option table, the anchor (0-based) and the
  // OBJ client data (may be null), and adds it at the front of the drawing order.
  TEscherSpContainerRecord* AddNewObject(std::unique_ptr<TEscherSpContainerRecord> container, int32_t shapeType,
                                         std::unique_ptr<TEscherOPTRecord> opt, const TClientAnchor& anchor,
                                         std::unique_ptr<RUrObj> obj);
  // Exchanges two objects' places in the drawing order; indexes outside the objects do nothing.
  void SwapObjects(int32_t index1, int32_t index2);

  std::unique_ptr<TEscherContainerRecord> DgContainer;
  std::unique_ptr<TEscherDwgCache> DwgCache;
  TDrawingGroup* DrawingGroup = nullptr;
  std::vector<uint8_t> RecordPrefix;
  int32_t RecordId = 0x00EC;
  // A one-pixel white bitmap that stands in for a cleared picture.
  std::vector<uint8_t> BlankPicture;

  // Absolute places of objects that do not resize or move, kept through row and column edits.
  void SaveObjectCoords(TSheetInfo& sheetInfo) override;

  // ---- Form controls, their states and links, auto-filter buttons, radio groups
  // (DrawingControls.cpp). Anchors are 0-based; the adders give the 0-based object index and the
  // client-data record of the new object. Properties may be null (buttons need them).
  int32_t AddCheckbox(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                      std::u16string_view name, const TBaseImageProperties* properties, TExcelFile& workbook,
                      TCheckboxState state);
  int32_t AddRadioButton(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                         std::u16string_view name, const TBaseImageProperties* properties, TExcelFile& workbook,
                         TCheckboxState state);
  int32_t AddGroupBox(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                      std::u16string_view name, const TBaseImageProperties* properties, TExcelFile& workbook);
  int32_t AddLabel(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                   std::u16string_view name, const TBaseImageProperties* properties, TExcelFile& workbook);
  int32_t AddComboBox(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                      const TBaseImageProperties* properties, TExcelFile& workbook);
  // selectionType: 0 single, 1 multi, 2 extended.
  int32_t AddListBox(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                     const TBaseImageProperties* properties, TExcelFile& workbook, int32_t selectionType);
  int32_t AddSpinner(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                     const TBaseImageProperties* properties, TExcelFile& workbook);
  int32_t AddScrollBar(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                       const TBaseImageProperties* properties, TExcelFile& workbook);
  int32_t AddButton(const TClientAnchor& anchor, TExcelFile& workbook, TEscherClientDataRecord*& clientData,
                    const TObjectProperties& properties);
  // The common part of the control adders: the object with its caption, 3-D look, list and
  // scroll data and name.
  int32_t AddFormsObject(const TClientAnchor& anchor, const TRichString& caption,
                         TEscherClientDataRecord*& clientData, std::u16string_view name, int32_t vAlign,
                         std::unique_ptr<RUrObj> obj, std::unique_ptr<TEscherOPTRecord> opt,
                         std::unique_ptr<TEscherSpContainerRecord> container, const TBaseImageProperties* properties,
                         TExcelFile& workbook, bool captionSet);
  int32_t AddFormControl(TFormControlKind kind, const TClientAnchor& anchor, const TRichString& text,
                         std::u16string_view name, int32_t option, TExcelFile& workbook) override;
  void AddAutoFilter(int32_t row, const std::vector<std::pair<int32_t, int32_t>>& columns) override;
  void AddAutoFilter(int32_t row, int32_t col1, int32_t col2);
  void RemoveAutoFilter() override;
  bool HoldsOnlyAutoFilterButtons() const override;
  void FixRadioButtons(TExcelFile& workbook, int32_t sheetIndex) override;
  // 2 (mixed) for anything but a check box.
  TCheckboxState GetCheckbox(int32_t objectIndex, std::u16string_view path) const;
  void SetCheckbox(int32_t objectIndex, std::u16string_view path, TCheckboxState state);
  bool GetRadioButton(int32_t objectIndex, std::u16string_view path) const;
  // False (and position 0) when the object is no radio button.
  bool SetRadioButton(int32_t objectIndex, std::u16string_view path, bool checked, int32_t& position);
  int32_t GetRbPosition(int32_t objectIndex, std::u16string_view path);
  bool GetStoredRadioButton(int32_t objectIndex, std::u16string_view path) override {
    return GetRadioButton(objectIndex, path);
  }
  int32_t GetRadioButtonPosition(int32_t objectIndex, std::u16string_view path) override {
    return GetRbPosition(objectIndex, path);
  }
  bool SetStoredRadioButton(int32_t objectIndex, std::u16string_view path, bool checked, int32_t& position) override {
    return SetRadioButton(objectIndex, path, checked, position);
  }
  int32_t GetStoredSelection(int32_t objectIndex, std::u16string_view path) override;
  void SetStoredSelection(int32_t objectIndex, std::u16string_view path, int32_t value) override;
  int32_t GetStoredSpinValue(int32_t objectIndex, std::u16string_view path) override;
  void SetStoredSpinValue(int32_t objectIndex, std::u16string_view path, int32_t value) override;
  std::unique_ptr<TSpinProperties> GetSpinProperties(int32_t objectIndex, std::u16string_view path) override;
  void SetSpinProperties(int32_t objectIndex, std::u16string_view path, const TSpinProperties& properties) override;
  void SetObjectLink(int32_t objectIndex, std::u16string_view path, const TCellAddress& cell,
                     TExcelFile& workbook) override;
  void SetObjectInputRange(int32_t objectIndex, std::u16string_view path, const TXls3DRange& range,
                           TExcelFile& workbook) override;

private:
  // Empty caches for a tree about to be loaded or built.
  void ResetDwgCache();
  int32_t ContinueId() const;
  void CheckPatriarch() const;
  void RemoveTopLevel(TEscherRecord* root);
  TEscherOPTRecord* PictureOpt(int32_t index, std::u16string_view path, bool byObject) const;
  std::unique_ptr<TObjectProperties> DescribeObject(TEscherContainerRecord& container) const;
  // Removes the objects of the comments with the ids, and the anchors' objects that go.
  template <class F>
  void RemoveObjects(const std::vector<int32_t>& commentIds, TNoteList* notes, F&& goes);
  // Anchors of objects other than comments follow rows and columns inserted or deleted.
  void ArrangeAnchors(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // Comment boxes keep their distance from their cells: each moves as its note moved since
  // before (object id to row and column).
  void FollowNotes(const std::map<int32_t, std::pair<int32_t, int32_t>>& before, const TNoteList* notes);
  std::vector<std::unique_ptr<TEscherOPTRecord>> FObjects;
};

// The drawing layer as a workbook object is handed it (TXlsFile::Drawings).
class TDrawingFactory : public IDrawingFactory {
public:
  std::unique_ptr<IDrawingGroup> CreateDrawingGroup(int32_t recordId, int32_t prefixLength) const override;
  std::unique_ptr<ISheetDrawing> CreateDrawing(IDrawingGroup& group, int32_t recordId,
                                               int32_t prefixLength) const override;
};

// The one factory a workbook object can be handed; it holds no state.
const IDrawingFactory& BuiltInDrawings();

} // namespace sarvex
