#pragma once
// The option table of one drawing shape (OfficeArt record 0xF00B): option ids to typed values
// (numbers, complex bytes, references to pictures of the blip store), read once and written back
// sorted by id. A shape read from XLSX also carries, without a record of its own, its cell
// anchor and OBJ data for the XLSX drawing writer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeGeom.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/styles/DrawingRichString.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/HyperLink.h"
#include "sarvex/styles/IShapeFont.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

class IRowColSize;
class TExcelFile;
class TTXO;
class TShapeOptionList;

class TEscherOPTRecord : public TEscherDataRecord {
public:
  static constexpr int32_t RecordType = 0xF00B;

  // Loaded: the table is read from the bytes once they are complete (AfterCreate).
  TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                   TEscherContainerRecord* parent);
  // An empty table of a new shape.
  TEscherOPTRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  // A shape described by an XLSX package: its anchor and OBJ data, no table.
  TEscherOPTRecord(const TClientAnchor& anchor, std::unique_ptr<RUrObj> obj);
  ~TEscherOPTRecord() override;

  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  void AfterCreate() override;
  // Fills a new table with plain numbers (ids without flags, each once), as reading their stored
  // bytes would.
  void SetNumbers(std::span<const std::pair<uint16_t, uint32_t>> entries);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  // The table as stored: fixed entries by ascending id, then the complex data in that order.
  std::vector<uint8_t> GetBiff8Data() const;
  // The same with the adjust values an arrow from XLSX needs for its size on the sheet.
  std::vector<uint8_t> GetBiff8Data(const IRowColSize* sizes) const;
  // The shape carries a DrawingML geometry.
  bool Is2007() const { return ShapeGeom != nullptr; }

  static bool IsIMSOArray(int32_t id);
  // Whether a simple entry without the blip-id flag names a picture of the store all the same.
  bool NamesStoredPicture(int32_t id, int64_t value) const;
  // The bytes of a complex entry: its value, or for an IMSO array the size its header gives.
  static int64_t GetComplexLen(int32_t id, std::span<const uint8_t> data, int64_t valueOffset, int64_t complexOffset);

  // ---- typed getters (an absent id gives the default; another kind raises)
  int32_t GetInt(int32_t id, int32_t defaultValue) const;
  uint32_t GetUInt(int32_t id, uint32_t defaultValue) const;
  double Get1616(int32_t id, double defaultValue) const;
  bool GetBool(int32_t groupId, uint16_t mask, std::optional<bool> defaultValue) const;
  bool GetBool(int32_t groupId, uint32_t mask) const;
  TEscherBSERecord* GetBlip(int32_t id) const;
  std::vector<uint8_t> GetByteArrayProp(int32_t id) const;
  std::u16string GetString(int32_t id) const;
  int32_t PropLen(int32_t id) const;
  bool HasFill(bool defaultValue) const { return GetBool(0x1BF, uint16_t{0x10}, defaultValue); }
  bool Has(int32_t id) const { return Options.count(id) != 0; }
  const TEscherSubRecordValue* Get(int32_t id) const;

  // ---- typed setters
  void SetIntProperty(int32_t id, int32_t value, std::optional<int32_t> defaultValue = std::nullopt);
  void SetUIntProperty(int32_t id, uint32_t value, std::optional<uint32_t> defaultValue = std::nullopt);
  void SetLongProperty(int32_t id, int64_t value) { SetIntProperty(id, static_cast<int32_t>(value)); }
  void SetInt1616Property(int32_t id, std::optional<double> defaultValue, double value);
  static uint32_t To1616(double value);
  void SetBoolProperty(int32_t groupId, uint32_t bits, bool andCurrent, bool orCurrent);
  void SetByteArrayProperty(int32_t id, std::vector<uint8_t> bytes);
  void SetStringProperty(int32_t id, const std::u16string& text);
  void RemoveProperty(int32_t id);
  void RemoveProperties(int32_t firstId, int32_t lastId);
  int32_t Get_Count() const { return static_cast<int32_t>(Options.size()); }
  // The shape name (wzName); empty without one.
  std::u16string Get_ShapeName() const;
  // Renames the shape, keeping the name index current.
  void Set_ShapeName(const std::u16string& name);
  // The id of the shape record beside the table; -1 without one.
  int64_t GetShapeId() const;

  // ---- the shape as the XLSX drawing writer sees it
  TClientAnchor GetAnchor() const { return FAnchor; }
  // The OBJ of the shape's client data; for a shape from XLSX, the one it was made with.
  const RUrObj* GetObj() const;
  bool HasBlip() const { return Blip || !BlipIds.empty(); }
  // Whether the shape's OBJ (or, for a shape from XLSX, the shape) carries package parts.
  bool GetRelatedParts() const;

  // Read or set an entry with only the blip-id flag: the shape shows a picture.
  std::optional<bool> IsPicture;
  // The ids whose picture this table counts in its entry's references, once per reference.
  std::vector<int32_t> BlipIds;
  // Kept sorted by id: written in this order.
  std::map<int32_t, TEscherSubRecordValue> Options;
  std::u16string Title;
  int64_t ImagePosition = 0;

  bool Blip = false;
  bool RelatedParts = false;

  // ---- XLSX values kept for the XLSX writer
  IShapeFillPtr RawShapeFill;
  IShapeLinePtr RawShapeLine;
  IShapeGeomPtr ShapeGeom;
  IShapeFontPtr RawShapeFont;
  IShapeEffectsPtr RawShapeEffects;
  TEffectProperties EffectProps;
  std::shared_ptr<const TDrawingRichString> TextExt;
  TDrawingHyperlink HLinkClick;
  TDrawingHyperlink HLinkHover;
  std::shared_ptr<TBodyPr> BodyPr;
  std::u16string LstStyle;

  // ---- fills, pictures and colours
  void SetFillColor(TExcelFile* workbook, const IShapeFillPtr& fill, bool filledDefault, TSystemColor fallback);
  void SetGradient(const TGradientFill& gradient, TExcelFile* workbook, TSystemColor fallback);
  void SetBlipFill(const TBlipFill& blipFill);
  // Stores the picture and points option id at it, without touching the fill type.
  void AddBlip(int32_t id, std::span<const uint8_t> pictureBytes);
  void SetBiff8Fill(TExcelFile* workbook, int32_t id, TSystemColor fallback, const TDrawingColor& color);
  static uint32_t GetBiff8Fill(TExcelFile* workbook, TSystemColor fallback, const TDrawingColor& color);
  void SetBiff8Transform(std::span<const TColorTransform> transforms, bool isBack);
  void SetBoolFillProp(bool value, int32_t groupId, int32_t bit);
  static std::vector<uint8_t> GetBiff8Blending(std::span<const TDrawingGradientStop> stops, TExcelFile* workbook,
                                               bool invert, TSystemColor fallback);

  IShapeFillPtr GetFillColor(TExcelFile* workbook, bool filledDefault) const;
  IShapeFillPtr GetSolidBrush(TExcelFile* workbook, bool filledDefault) const;
  IShapeFillPtr GetPatternBrush(TExcelFile* workbook, bool filledDefault) const;
  IShapeFillPtr GetTextureBrush(TExcelFile* workbook, bool filledDefault) const;
  IShapeFillPtr GetGradientBrush(TExcelFile* workbook, uint32_t fillType, bool filledDefault) const;
  std::vector<TDrawingGradientStop> GetBlending(TExcelFile* workbook, std::span<const uint8_t> blend,
                                                const TDrawingColor& color1, const TDrawingColor& color2, bool invert,
                                                double focus, double opacity2, double opacity1) const;
  static void EnsureMinimumAndMaximum(const TDrawingColor& c0, const TDrawingColor& c1,
                                      std::vector<TDrawingGradientStop>& stops);
  static void InvertColorBlend(std::vector<TDrawingGradientStop>& stops);
  static std::vector<TDrawingGradientStop> ChangeFocus(const std::vector<TDrawingGradientStop>& stops, double focus);
  static void SwapColors(double& opacity1, TDrawingColor& color1, double& opacity2, TDrawingColor& color2);

  // Escher colour values (RGB, palette index, system index with its function); false for a
  // transparent result.
  bool ColorFromLong(int32_t id, uint32_t defaultValue, TDrawingColor& color, int32_t depth, bool whiteDefault,
                     TExcelFile* workbook, double opacity) const;
  bool ColorFromLong(uint32_t value, TExcelFile* workbook, TDrawingColor& color, int32_t depth, bool whiteDefault,
                     double opacity) const;
  bool InternalColorFromLong(uint32_t value, TExcelFile* workbook, TDrawingColor& color, int32_t depth,
                             bool whiteDefault) const;
  bool GetSysIndexColor(uint32_t value, TExcelFile* workbook, TDrawingColor& color, int32_t depth) const;

  // Picture references: -1, Unknown and nothing without one; more than one raises.
  int32_t BStorePos() const;
  TXlsImgType ImageType() const;
  void GetImageFromStream(std::vector<uint8_t>& stream, TXlsImgType& imageType) const;
  void ReplaceImg(std::span<const uint8_t> pictureBytes, TXlsImgType imageType);
  void ChangeRef(TEscherBSERecord* entry);
  // Stores the picture in the workbook's blip store (once) and returns its 0-based position.
  int32_t AddImg(std::span<const uint8_t> data, TXlsImgType imageType);
  static int32_t AddImg(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, std::span<const uint8_t> data,
                        TXlsImgType imageType);

  // ---- lines and arrows
  void SetLineStyle(TExcelFile* workbook, const IShapeLinePtr& line, TSystemColor fallback);
  IShapeLinePtr GetLine(TExcelFile* workbook) const { return GetLine(workbook, false, true, false, 0); }
  IShapeLinePtr GetLine(TExcelFile* workbook, bool alwaysLine, bool lineDefault, bool asShadow,
                        int32_t shadowIndex) const;
  bool IsArrow() const { return IsArrow(Get_ShapeType()); }
  static bool IsArrow(int32_t shapeType);
  bool IsVertArrow() const;
  bool IsReverseArrow() const;
  int32_t GetArrowAdj1() const;
  int32_t GetArrowAdj2() const;
  void CalcArrowDimensions(const IRowColSize* sizes, double& length, double& thickness) const;
  std::map<int32_t, TEscherSubRecordValue> GetArrowExtra(const IRowColSize* sizes) const;
  int32_t ConvertAdjustFromBiff8(const IRowColSize* sizes, int32_t id, std::u16string_view presetName,
                                 int64_t value) const;
  int32_t GetArrowAdjust1FromBiff8(int64_t value, const IRowColSize* sizes) const;

  // ---- anchors
  // The anchor of the shape in its drawing; bounds carries a group's bounds to its children.
  void GetAnchor(std::vector<int64_t>& bounds, TClientAnchor& anchor) const;
  static void CalcChildCoords(const std::vector<int64_t>& bounds, const TEscherChildAnchorRecord* child,
                              TClientAnchor& anchor);
  THeaderOrFooterAnchor GetHeaderAnchor() const;
  void SetAnchor(const TClientAnchor& anchor, const IRowColSize* sizes);
  void SetAnchor(const THeaderOrFooterAnchor& anchor);
  int32_t Get_Row() const;

  // ---- client data
  TTXO* GetTXO() const;
  // Files the table by its shape id in the drawing's name index, when there is one.
  void AddShapeId();

  // ---- geometry
  void SetShapeGeom(TExcelFile* workbook, const IShapeGeomPtr& geom);
  IShapeGeomPtr GetGeom(const IRowColSize* context) const;
  IShapeGeomPtr CreateGeom(std::u16string_view presetName, const IRowColSize* context) const;
  IShapeGeomPtr GetFinalShapeGeom() const;

  // ---- XLSX sub-objects
  void SetShapeFont(IShapeFontPtr value) { RawShapeFont = std::move(value); }
  const IShapeFontPtr& GetRawShapeFont() const { return RawShapeFont; }
  void SetShapeEffects(IShapeEffectsPtr value) { RawShapeEffects = std::move(value); }
  const IShapeEffectsPtr& GetRawShapeEffects() const { return RawShapeEffects; }
  void SetEffectProps(const TEffectProperties& value) { EffectProps = value; }
  const TEffectProperties& GetRawEffectProps() const { return EffectProps; }
  void SetTextExt(std::shared_ptr<const TDrawingRichString> value) { TextExt = std::move(value); }
  const std::shared_ptr<const TDrawingRichString>& GetRawTextExt() const { return TextExt; }
  void SetHlinkHover(const TDrawingHyperlink& value) { HLinkHover = value; }
  const TDrawingHyperlink& GetRawHLinkHover() const { return HLinkHover; }
  void SetLstStyle(const std::u16string& value) { LstStyle = value; }
  const std::u16string& GetRawLstStyle() const { return LstStyle; }
  void SetBodyPr(std::shared_ptr<TBodyPr> bodyPr);
  const std::shared_ptr<TBodyPr>& GetRawBodyPr() const { return BodyPr; }
  const IShapeFillPtr& GetRawShapeFill() const { return RawShapeFill; }
  const IShapeLinePtr& GetRawShapeLine() const { return RawShapeLine; }
  bool UseTextMargins() const { return !GetBool(191, uint16_t{0x8}, false); }
  void SetTitle(const std::u16string& text) { Title = text; }
  // Title when set; else the one the XLSX shape record beside the table keeps (empty without).
  std::u16string GetTitle(TExcelFile* workbook);
  // The link as a stored hyperlink body; a null link removes the option. The shape's link
  // (pihlShape) is also kept as HLinkClick, with its hint in the XLSX shape record.
  void SetHLinkProperty(int32_t id, const TDrawingHyperlink& link);
  void SetHint(const std::u16string& hint);
  void SetHlinkClick(const TDrawingHyperlink& link) { SetHLinkProperty(0x382, link); }
  TDrawingHyperlink GetRawHLinkClick() const;

  // ---- the option bag and copies
  // Every option as the API and the XLSX writers see it.
  std::shared_ptr<TShapeOptionList> ShapeOptions() const;
  // A colour option copied into another workbook keeps its look when the palettes differ.
  static TEscherSubRecordValue CloneProp(const TSheetInfo* sheetInfo, int32_t id, const TEscherSubRecordValue& value);

  // ---- named properties
  int32_t Get_ShapeType() const;
  bool Get_Visible() const;
  void Set_Visible(bool value);
  int32_t Get_BwMode() const { return GetInt(0x304, 0); }
  bool Get_PreferRelativeSize() const;
  void Set_PreferRelativeSize(bool value);
  bool Get_LockAspectRatio() const;
  void Set_LockAspectRatio(bool value);
  bool Get_Grayscale() const { return GetBool(319, uint32_t{0x00040004}); }
  void Set_Grayscale(bool value);
  bool Get_BiLevel() const { return GetBool(319, uint32_t{0x00020002}); }
  void Set_BiLevel(bool value);
  std::u16string Get_FileName() const { return GetString(0x105); }
  void Set_FileName(const std::u16string& value) { SetStringProperty(0x105, value); }
  std::u16string Get_AltText() const;
  TCropArea Get_CropArea() const;
  void Set_CropArea(const TCropArea& value);
  int64_t Get_TransparentColor() const;
  void Set_TransparentColor(int64_t value);
  bool Get_HasLine() const { return GetBool(511, uint32_t{0x00080008}); }
  int32_t Get_Brightness() const { return GetInt(0x109, 0); }
  void Set_Brightness(int32_t value) { SetIntProperty(0x109, value, 0); }
  int32_t Get_Contrast() const { return GetInt(0x108, 0x10000); }
  void Set_Contrast(int32_t value) { SetIntProperty(0x108, value, 0x10000); }
  int32_t Get_Gamma() const { return GetInt(0x10A, 0); }
  void Set_Gamma(int32_t value) { SetIntProperty(0x10A, value, 0); }
  double Get_Rotation() const { return Get1616(0x004, 0); }
  bool Get_IsActiveXWithData() const;
  bool Get_IsFormControl() const;
  bool Get_IsOleObject() const;
  // The picture options of the OBJ; false without one.
  bool Get_IsOleIcon() const;
  bool Get_IsOleDDE() const;
  bool Get_IsOleAutoload() const;
  bool Get_IsActiveXOrFormControl() const;
  // The cells a camera picture shows (1-based); the null range for anything else.
  TCellAddressRange GetImageLink(TExcelFile& workbook) const;
  // -1 without a shape record.
  int64_t ShapeId = -1;

  // Holds back the rebuilding of the stored bytes while a run of settings is made: the bytes
  // follow the table once, when the guard ends. Only the table may be read meanwhile.
  class TBatch {
  public:
    explicit TBatch(TEscherOPTRecord& opt) : FOpt(opt), FOuter(opt.FBatched) { opt.FBatched = true; }
    ~TBatch() {
      FOpt.FBatched = FOuter;
      if (!FOuter) FOpt.Sync();
    }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

  private:
    TEscherOPTRecord& FOpt;
    bool FOuter;
  };

private:
  TEscherOPTRecord(const TEscherOPTRecord&) = default;
  // Header instance, sizes and bytes follow the table.
  void Sync();
  // Joins the name, id and image indexes of its drawing.
  void Register();
  void SetValue(int32_t id, TEscherSubRecordValue value);

  TClientAnchor FAnchor;
  std::shared_ptr<RUrObj> FObj;
  bool FBatched = false;
};

// UTF-16LE text with its terminator for most options; ASCII for gtextRTF, UTF-8 for
// wzEquationXML.
std::vector<uint8_t> EncodeOptionString(int32_t id, const std::u16string& text);
std::u16string DecodeOptionString(int32_t id, std::span<const uint8_t> bytes);

} // namespace sarvex
