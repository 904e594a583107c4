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
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

class TDrawingGroup;
class THeaderOrFooterImageProperties;
class TEscherBaseClientAnchorRecord;
class TEscherClientDataRecord;
class TEscherClientTextBoxRecord;
class TEscherSpContainerRecord;
class TEscherSpgrContainerRecord;
class TEscherSolverContainerRecord;
class TExcelFile;
class ILegacyContext;
class IControlDefinition;
class TPartsAndRelationships;
class TNoteList;
class TSheet;
class TObjectTextProperties;
class TShapeProperties;
class TTXO;
class RUrObj;
enum class TSystemColor : int32_t;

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
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo,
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
  void ArrangeCopySheet(TSheetInfo& sheetInfo) override;
  void DropObjectFormulas(const std::function<bool(const std::u16string&, const TParsedTokenList&)>& drop) override;
  // The client-data record of the object with the id, or null.
  TEscherClientDataRecord* FindObjId(int32_t objId) const;
  // Takes the top-level object of the anchor out of the drawing, with its comment's NOTE record.
  void RemoveObject(TEscherBaseClientAnchorRecord* anchor, TNoteList* notes);
  // The container that holds the anchor's whole object: its top-level container under the
  // patriarch, or for an object outside it the outermost container below the drawing's; null
  // for an anchor outside the drawing.
  TEscherRecord* ObjectRoot(TEscherBaseClientAnchorRecord& anchor) const;
  // Whether every object hangs from the patriarch (as a copy takes them); true without a tree.
  bool ObjectsUnderPatriarch() const;
  TEscherDwgGroupCache* Get_DwgGroupCache() const;

  // ---- Comments: the shapes of the sheet's notes (DrawingComments.cpp)
  void BindNotes(TNoteList& notes, TSheetInfo* sheetInfo) override;
  TRichString GetNoteText(const TNoteRecord& note, TExcelFile& workbook) const override;
  bool NoteHasTextBox(const TNoteRecord& note) const override { return GetClientTextBox(note) != nullptr; }
  void SetNoteText(TNoteRecord& note, const TRichString& text, TExcelFile& workbook) override;
  std::unique_ptr<TCommentProperties> GetCommentProperties(const TNoteRecord& note, TExcelFile& workbook) const override;
  std::unique_ptr<TNoteRecord> AddNewComment(int32_t row, int32_t col, const TRichString& text,
                                             std::u16string_view author, const TCommentProperties* properties,
                                             TExcelFile& workbook) override;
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
  void DeleteObject(int32_t objectIndex, std::u16string_view path, TNoteList* notes) override;
  void SendToBack(int32_t objectIndex) override;
  void BringToFront(int32_t objectIndex) override;
  void SendBack(int32_t objectIndex) override;
  void SendForward(int32_t objectIndex) override;
  std::u16string ImageName(int32_t imageIndex) const override;
  TXlsImgType GetImage(int32_t index, std::u16string_view path, bool byObject, TStream& output) override;
  void SetImage(int32_t index, std::u16string_view path, bool byObject, std::span<const uint8_t> data,
                TXlsImgType type) override;
  void ClearImage(int32_t imageIndex) override;
  // Puts the blank picture in the place of the option table's picture.
  void ClearImage(TEscherOPTRecord& opt);
  // Whether a sheet drawing stores pictures of the type.
  static bool CanStore(TXlsImgType type);
  // The picture as the drawing stores it: GIF, TIFF, unknown types and 32-bit bitmaps become PNG
  // (made in png, type following). One that cannot be stored even so is refused before anything
  // changes.
  static std::span<const uint8_t> StorablePicture(std::span<const uint8_t> data, TXlsImgType& type,
                                                  std::vector<uint8_t>& png);
  // The same for a picture read from a file, which leaves out one that cannot be stored: false,
  // data and type kept, instead of the refusal.
  static bool TryStorablePicture(std::span<const uint8_t>& data, TXlsImgType& type, std::vector<uint8_t>& png);
  // Before a description read from a file is added: a picture fill (of the object or of a member
  // of its group) that cannot be stored is left out, the object unfilled, with a trace entry.
  static void LeaveOutBrokenPictureFills(TExcelFile& workbook, TObjectProperties& properties);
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
  // The chart sheet the object holds (0-based index and path), or null for any other object.
  TSheet* GetChart(int32_t objectIndex, std::u16string_view path) const;
  TTXO* GetObjectTextRecord(int32_t objectIndex, std::u16string_view path) const;
  TEscherClientDataRecord* GetDwg(int32_t objectIndex) const;
  // The option table of image imageIndex.
  TEscherOPTRecord* GetBlip(int32_t imageIndex) const;
  // "\" and the record's position at each level below the patriarch.
  std::u16string CalcObjPathAbsolute(const TEscherRecord* record) const;
  // The description of a shape or group container and, nested, of its members; withOptions adds
  // each shape's option bag and geometry.
  std::shared_ptr<TShapeProperties> FindProps(TEscherContainerRecord& container, const std::u16string& absolutePath,
                                              TExcelFile* workbook, bool withOptions) const;
  // The 0-based cell anchor of the option table's shape, also inside groups (each group level
  // places its member by the fractions of its child anchor); null without a table or anchor.
  static TClientAnchor GetObjectAnchorAbsolute(const TEscherOPTRecord* opt, const IRowColSize& sizes);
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

  // ---- Texts of objects (DrawingText.cpp): the TXO of a shape's text box, which XLS keeps, and the
  // DrawingML text of its option table, which XLSX keeps, written together. Text kinds: 0 the
  // characters of drawingText, 1 richText, 2 drawingText converted to a rich text.
  void SetObjectText(TExcelFile& workbook, TEscherOPTRecord* opt, int32_t objectIndex, std::u16string_view path,
                     const TDrawingRichString& drawingText, const TRichString& richText, int32_t textKind);
  // The TXO side: an empty text takes the text box and the text options away; a shape without a
  // text box gets one. Control captions get their default font. props may be null (kept as is).
  static void SetObjectText(TEscherContainerRecord& container, const TRichString& text,
                            const TObjectTextProperties* props, TExcelFile& workbook);
  // A DrawingML text given as such: the TXO gets it as a rich text, the option table keeps it.
  static void SetObjectTextExt(TEscherOPTRecord& opt, const TObjectTextProperties* props,
                               const TDrawingRichString& text, TExcelFile& workbook);
  static TDrawingAlignment GetAlign(const TObjectTextProperties* props);
  static TDrawingRichString GetFinalText(TExcelFile& workbook, const TDrawingRichString& drawingText,
                                         const TRichString& richText, int32_t runCount, TDrawingAlignment alignment);
  // Captions of check boxes, option buttons and group boxes start in Tahoma 8 unless their first
  // run says otherwise.
  static TRichString CheckObjectFont(const TEscherClientDataRecord* clientData, const TRichString& text);
  static void SetObjectTextProps(TEscherClientTextBoxRecord& box, const TObjectTextProperties* props);
  // The text box's lock, rotation and alignment as the API describes them; null without a box.
  static std::unique_ptr<TObjectTextProperties> GetObjectTextProps(const TTXO* txo);
  // The TXO's text and runs, its fonts registered in the workbook.
  static void SetTxoText(TTXO& txo, const TRichString& text, TExcelFile& workbook);
  static TRichString GetTxoText(const TTXO& txo, TExcelFile& workbook);
  void SetObjectText(int32_t objectIndex, std::u16string_view path, const TRichString& text,
                     TExcelFile& workbook) override;
  void SetObjectText(int32_t objectIndex, std::u16string_view path, const TDrawingRichString& text,
                     TExcelFile& workbook) override;
  // A colour option as the fill and line options store colours.
  void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, const TDrawingColor& value,
                         TExcelFile& workbook) override;

  // ---- Shape options from object descriptions; every adder calls them (DrawingShapes.cpp)
  // The flips and the option bag of the shape properties (null does nothing): numbers as 32-bit
  // options, pictures into the blip store; other values are not copied.
  static void SetShapeProps(const TShapeProperties* shapeProperties, TEscherOPTRecord& opt,
                            TEscherSpContainerRecord& container);
  // Sets or clears the horizontal and vertical flip bits of the container's shape record.
  static void Mirror(bool flipH, bool flipV, TEscherSpContainerRecord& container);
  // Name, alternative text, title and, for object properties, auto-size, aspect lock, text flow,
  // fill and line (with a workbook; the line only when withLine), effects, links, text body,
  // visibility, geometry and font. The table keeps copies of its own. Null properties do nothing.
  static void SetExtendedProps(TExcelFile* workbook, const TImageProperties* properties, bool withLine,
                               TSystemColor fillDefault, TSystemColor lineDefault, TEscherOPTRecord& opt);
  // Rotation in degrees and flips that show a JPEG of the orientation upright.
  static int32_t GetJpegAngle(TJpegOrientation orientation);
  static bool GetJpegFlipH(TJpegOrientation orientation);
  static bool GetJpegFlipV(TJpegOrientation orientation);

  // ---- New objects from descriptions (DrawingShapes.cpp, DrawingXlsx.cpp, DrawingAdd.cpp).
  // Parent groups are group containers (null for the patriarch); a shape inside a group is placed
  // by a child anchor from the description's position and size, any other by its cell anchor.
  // Anchors of descriptions are 0-based. A macro text that is no formula raises the parser's
  // error before anything changes.
  // The dispatcher of the XLSX drawing reader: groups with their members, legacy objects merged
  // with their VML description and control definition, charts (refused), pictures, shapes. The
  // new shape's object id; 0 for a group, a legacy object, a picture or nothing added.
  int32_t AddObject(TExcelFile& workbook, int32_t formulaSheet, ILegacyContext* legacy, bool xlsx,
                    TEscherContainerRecord* parentGroup, const TObjectProperties& properties);
  TEscherSpgrContainerRecord* AddGroup(TExcelFile& workbook, int32_t formulaSheet, bool xlsx,
                                       TEscherContainerRecord* parentGroup, const TObjectProperties& properties);
  // A form control, ActiveX control, OLE object or camera picture from a merged description.
  void AddLegacyObject(TExcelFile& workbook, TEscherContainerRecord* parentGroup,
                       std::unique_ptr<TPartsAndRelationships> related, const TObjectProperties& properties,
                       int32_t formulaSheet);
  // An ActiveX control or OLE object (its picture, package parts, link and input range), or a
  // camera picture showing the cells of its link; the anchor is 0-based.
  void AddEmbeddedObject(const TClientAnchor& anchor, TExcelFile& workbook,
                         std::unique_ptr<TPartsAndRelationships> related, const TObjectProperties& properties,
                         int32_t formulaSheet, TEscherContainerRecord* parentGroup = nullptr);
  void AddCameraImage(TExcelFile& workbook, int32_t formulaSheet, const TObjectProperties& properties,
                      std::unique_ptr<TParsedTokenList> source);
  // Merges a DrawingML description into the VML description of the same shape.
  static void MixShapeWithLegacy(const TObjectProperties& drawingML, TObjectProperties& vml);
  // Merges a control into a description; an embedded object becomes an ActiveX control or an OLE
  // object as the control says.
  static void MixControl(const IControlDefinition& control, TObjectProperties& properties);
  // The id in a legacy shape name (U+0000, "s", digits); -1 for any other name.
  static int32_t GetLegacyId(std::u16string_view legacyShapeName);
  static TClientAnchor DecAnchor(const TClientAnchor& anchor);
  // The tokens of a formula text (without "="); null for an empty text.
  static std::unique_ptr<TParsedTokenList> GetFmlaTokens(TExcelFile& workbook, int32_t formulaSheet,
                                                         std::u16string_view text);
  // The cell link, input range and macro of a description onto a control's OBJ.
  static void SetObjLink(TExcelFile& workbook, int32_t formulaSheet, RUrObj& obj, const TObjectProperties& properties);
  static void SetObjectRange(TExcelFile& workbook, int32_t formulaSheet, RUrObj& obj,
                             const TObjectProperties& properties);
  static void SetMacro(TExcelFile& workbook, int32_t formulaSheet, RUrObj& obj, const TObjectProperties& properties);
  // The linked cell of the text of a container's text box; nothing without a text box.
  static void SetShapeLink(TEscherContainerRecord& container, std::unique_ptr<TParsedTokenList> tokens);
  // True when an object needs a copy in the legacy drawing of an XLSX file.
  bool HasLegacy() const;
  // The shape names of the objects of the drawing (groups' members too) keeping XLSX-only data of
  // that kind, in drawing order.
  std::vector<std::u16string> ExtensionNames(TExtensionType kind) const;
  // Before an XLS save: each shape with a DrawingML custom geometry gets its outline as the
  // vertices and segments of its option table. Gives the names of the shapes whose outline has
  // no such form (too many points).
  std::vector<std::u16string> WriteFreeformsForXls(TSheet* sheet);
  // With leaveOut, before an XLS save: marks the top-level objects whose top-left corner lies past
  // the XLS grid, and the comment boxes of notes (may be null) of cells past it, as not written,
  // and names what it left out; without, clears the marks.
  std::vector<std::u16string> LeaveOutObjectsOutsideXls(const TNoteList* notes, bool leaveOut);
  // The description of an object that carries XLSX-only data, as its shape shows it where the
  // data is not understood: slicers and timelines get their standard text on a white box with a
  // line. Null when the description shows as it is.
  static std::unique_ptr<TObjectProperties> WithExtensionLook(const TObjectProperties& properties);
  // The description's XLSX-only data goes with the new object's OBJ data.
  static void ProcessWebExtension(const TObjectProperties& properties, RUrObj& obj);
  // An auto shape; null (nothing added) without shape properties.
  TEscherClientDataRecord* AddShape(TExcelFile& workbook, int32_t formulaSheet, const TObjectProperties& properties,
                                    TEscherContainerRecord* parentGroup, bool xlsx);
  // A chart object over the chart part the description holds, which it takes over; null without
  // shape properties. Without a chart layer refused naming charts.
  TEscherClientDataRecord* AddChart(TExcelFile& workbook, int32_t formulaSheet, const TObjectProperties& properties,
                                    TEscherContainerRecord* parentGroup, bool xlsx);
  // The picture of a DrawingML description (its picture fill); nothing without one. With a
  // source, a camera description shows the source's cells.
  void AddImage(TExcelFile& workbook, int32_t formulaSheet, const TObjectProperties& properties,
                TEscherContainerRecord* parentGroup, bool xlsx,
                std::unique_ptr<TParsedTokenList> cameraSource = nullptr);
  // Adds a shape the workbook API describes (anchor 1-based).
  void AddAutoShape(const TShapeProperties& shape, TExcelFile& workbook) override;
  // The same into a container of this drawing's caches (null: the patriarch), its formulas for
  // the 1-based formulaSheet. A shape in a container other than the patriarch is placed by the
  // container's owner, not by cells.
  TEscherClientDataRecord* AddAutoShapeInto(const TShapeProperties& shape, TExcelFile& workbook, int32_t formulaSheet,
                                            TEscherContainerRecord* parent);
  static std::unique_ptr<TParsedTokenList> GetMacroTokens(TExcelFile& workbook, int32_t formulaSheet,
                                                          const TImageProperties* properties, bool xlsx);
  static void AssignMacro(TExcelFile& workbook, int32_t formulaSheet, const TImageProperties* properties, RUrObj& obj,
                          bool xlsx);
  // The type the bytes show, else the one their content type names.
  static TXlsImgType GetImageType(std::span<const uint8_t> data, std::u16string_view contentType);
  // A relative source rectangle as 16.16 crop values; none gives no crop.
  static TCropArea GetCropArea(const Nullable<TDrawingRelativeRect>& rect);
  // A new container inside the group (not added yet); the drawing gets its basic tree first.
  std::unique_ptr<TEscherSpContainerRecord> CreateSPContainer(TEscherContainerRecord* parentGroup);
  std::unique_ptr<TEscherSpgrContainerRecord> CreateSPGrContainer(TEscherContainerRecord* parentGroup);
  // Completes container with its shape record, the option table, the anchor and the OBJ (may be
  // null) and appends it to containerParent (the patriarch when null). The client-data record.
  TEscherClientDataRecord* AddNewObject(TEscherContainerRecord* parentGroup, TEscherContainerRecord* containerParent,
                                        std::unique_ptr<TEscherSpContainerRecord> container, int32_t shapeType,
                                        const TClientAnchor& anchor, std::unique_ptr<TEscherOPTRecord> opt,
                                        std::unique_ptr<RUrObj> obj, TDrawingPoint position, TDrawingSize size,
                                        bool isGroup);
  // A picture over a 0-based anchor (or a child position inside a group), turned upright for its
  // JPEG orientation (1 upright, as Exif gives it).
  // A camera picture (object properties with the camera flag and source tokens) shows the
  // source's cells.
  void AddPicture(std::span<const uint8_t> data, TXlsImgType type, const TImageProperties& properties,
                  int32_t orientation, TExcelFile& workbook, TEscherContainerRecord* parentGroup,
                  int32_t formulaSheet, bool xlsx, std::unique_ptr<TParsedTokenList> cameraSource = nullptr);
  // Makes sure the drawing can take a new object: its group's records and its basic tree.
  void PrepareNewObject();
  // "The parameter "anchor" cannot be null." for an object outside a group without a cell anchor.
  void CheckPlaced(const TEscherContainerRecord* parentGroup, const TClientAnchor& anchor) const;

  std::unique_ptr<TEscherContainerRecord> DgContainer;
  std::unique_ptr<TEscherDwgCache> DwgCache;
  TDrawingGroup* DrawingGroup = nullptr;
  std::vector<uint8_t> RecordPrefix;
  int32_t RecordId = 0x00EC;
  // A one-pixel white bitmap that stands in for a cleared picture.
  std::vector<uint8_t> BlankPicture;

  // Absolute places of objects that do not resize or move, and of comment boxes from their
  // cells, kept through row and column edits (DrawingRanges.cpp).
  void SaveObjectCoords(TSheetInfo& sheetInfo) override;
  void RestoreObjectCoords(TSheetInfo& sheetInfo) override;

  // ---- Pictures of page headers and footers, and camera links (HeaderImages.cpp). A header
  // or footer picture is a shape of the header drawing named after its section ("LH", "CH",
  // "RH", "LF", "CF", "RF") and kind of page (0 all, 1 "FIRST", 2 "EVEN"); names compare
  // without regard to case.
  static std::u16string GetSString(int32_t section);
  static std::u16string GetSectionString(int32_t kind, int32_t section);
  // The picture's option table, searched from the last picture; null for none.
  TEscherOPTRecord* FindHeaderOrFooterOpt(int32_t kind, int32_t section) const;
  // A new picture for the section, or the section's picture replaced (empty data: the blank
  // picture) and resized.
  void AssignHeaderOrFooterDrawing(int32_t kind, int32_t section, std::span<const uint8_t> data, TXlsImgType type,
                                   const THeaderOrFooterImageProperties& properties);
  // Appends the section's picture to stream and gives its type; Unknown without one.
  TXlsImgType GetDrawingFromStream(int32_t kind, int32_t section, std::vector<uint8_t>& stream) const;
  // Null without a picture in the section.
  std::unique_ptr<THeaderOrFooterImageProperties> GetHeaderOrFooterImageProperties(int32_t kind,
                                                                                   int32_t section) const;
  static std::unique_ptr<THeaderOrFooterImageProperties> HeaderOrFooterProps(const TEscherOPTRecord& opt);
  void DeleteHeaderOrFooterImage(int32_t kind, int32_t section);
  // The cells a camera picture shows (1-based); the null range otherwise.
  TCellAddressRange GetImageLink(int32_t index, std::u16string_view path, bool byObject, TExcelFile& workbook) const;

  // ---- Copies and sheets deleted (DrawingCopy.cpp). Copies get shape ids and object ids of
  // this drawing and share the source's pictures through the blip store.
  void CopyFrom(ISheetDrawing& source, TSheetInfo& sheetInfo, TNoteList* notes) override;
  void CopyObjectsFrom(bool copyFixed, bool copyObjects, int32_t rowOfs, int32_t colOfs, ISheetDrawing* source,
                       const TXlsCellRange& range, TSheetInfo& sheetInfo, const TNoteList* sourceNotes,
                       TNoteList* notes) override;
  std::u16string NotCopied() const override;
  void ReleaseObjects() override { Clear(); }
  // Cells inserted as copies of sourceRange (rowCount or colCount blocks at the destination,
  // the room already made): each block gets copies of the range's objects and notes.
  void CopyInsertedBlocks(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TSheetInfo& sheetInfo, TNoteList* notes);
  // A NOTE record holds a 16-bit row and an 8-bit column: a note cannot go past them.
  static void CheckNoteCell(int64_t row, int64_t col);
  // The drawing's solver container, made after the patriarch when it has none; the drawing
  // needs its tree.
  TEscherSolverContainerRecord& EnsureSolver();

  // ---- Form controls, their states and links, auto-filter buttons, radio groups
  // (DrawingControls.cpp). Anchors are 0-based; the adders give the 0-based object index and the
  // client-data record of the new object. Properties may be null (buttons need them). Inside a
  // group (parentGroup not null) a control is placed by the child position and size of its
  // object properties and the index is that of the last top-level object.
  int32_t AddCheckbox(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                      std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                      TCheckboxState state, TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddRadioButton(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                         std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                         TCheckboxState state, TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddGroupBox(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                      std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                      TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddLabel(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                   std::u16string_view name, const TImageProperties* properties, TExcelFile& workbook,
                   TEscherContainerRecord* parentGroup = nullptr);
  // An edit box of a dialog sheet holding text, with what it accepts from the properties.
  int32_t AddEditBox(const TClientAnchor& anchor, const TRichString& text, TEscherClientDataRecord*& clientData,
                     const TObjectProperties& properties, TExcelFile& workbook,
                     TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddComboBox(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                      const TImageProperties* properties, TExcelFile& workbook,
                      TEscherContainerRecord* parentGroup = nullptr);
  // selectionType: 0 single, 1 multi, 2 extended.
  int32_t AddListBox(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                     const TImageProperties* properties, TExcelFile& workbook, int32_t selectionType,
                     TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddSpinner(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                     const TImageProperties* properties, TExcelFile& workbook,
                     TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddScrollBar(const TClientAnchor& anchor, TEscherClientDataRecord*& clientData, std::u16string_view name,
                       const TImageProperties* properties, TExcelFile& workbook,
                       TEscherContainerRecord* parentGroup = nullptr);
  int32_t AddButton(const TClientAnchor& anchor, TExcelFile& workbook, TEscherClientDataRecord*& clientData,
                    const TObjectProperties& properties, TEscherContainerRecord* parentGroup = nullptr);
  // The frame of a dialog sheet, its caption the dialog's title; drawn as a button is.
  int32_t AddDialogFrame(const TClientAnchor& anchor, TExcelFile& workbook, TEscherClientDataRecord*& clientData,
                         const TObjectProperties& properties, TEscherContainerRecord* parentGroup = nullptr);
  // The common part of the control adders: the object with its caption, 3-D look, list and
  // scroll data and name.
  int32_t AddFormsObject(const TClientAnchor& anchor, const TRichString& caption,
                         TEscherClientDataRecord*& clientData, std::u16string_view name, int32_t vAlign,
                         std::unique_ptr<RUrObj> obj, std::unique_ptr<TEscherOPTRecord> opt,
                         std::unique_ptr<TEscherSpContainerRecord> container, const TImageProperties* properties,
                         TExcelFile& workbook, bool captionSet, TEscherContainerRecord* parentGroup = nullptr);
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
  // Takes the NOTE records of a comment's shape container out of notes (may be null).
  static void TakeNotesOf(const TEscherRecord* shape, TNoteList* notes);
  TEscherOPTRecord* PictureOpt(int32_t index, std::u16string_view path, bool byObject) const;
  std::unique_ptr<TObjectProperties> DescribeObject(TEscherContainerRecord& container, TExcelFile& workbook,
                                                    bool withOptions) const;
  // Removes the objects of the comments with the ids, and the anchors' objects that go.
  template <class F>
  void RemoveObjects(const std::vector<int32_t>& commentIds, TNoteList* notes, F&& goes);
  // Anchors of objects other than comments follow rows and columns inserted or deleted.
  void ArrangeAnchors(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // Comment boxes keep their distance from their cells: each moves as its note moved since
  // before (object id to row and column).
  void FollowNotes(const std::map<int32_t, std::pair<int32_t, int32_t>>& before, const TNoteList* notes);
  // Calls f(anchor, row, col) for the box of each note of the sheet bound to a comment here.
  template <class F>
  void EachCommentBox(const TSheet& sheet, F&& f) const;
  std::vector<std::unique_ptr<TEscherOPTRecord>> FObjects;
};

// The drawing layer as a workbook object is handed it (TXlsFile::Drawings).
class TDrawingFactory : public IDrawingFactory {
public:
  std::unique_ptr<IDrawingGroup> CreateDrawingGroup(int32_t recordId, int32_t prefixLength) const override;
  std::unique_ptr<ISheetDrawing> CreateDrawing(IDrawingGroup& group, int32_t recordId,
                                               int32_t prefixLength) const override;
  // In Biff5Objects.cpp.
  std::unique_ptr<TxBaseRecord> CreateOldObject(std::vector<uint8_t> data, TExcelFile* workbook,
                                                std::unique_ptr<TContinueRecord>& continuation) const override;
  void LoadOldPicture(TSheet& sheet, std::u16string_view sheetName, std::unique_ptr<TxBaseRecord> pictureObject,
                      std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation) const override;
};

// The one factory a workbook object can be handed; it holds no state.
const IDrawingFactory& BuiltInDrawings();

} // namespace sarvex
