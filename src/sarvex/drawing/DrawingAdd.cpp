// New objects in a sheet drawing: the basic tree a drawing needs before its first object, and
// pictures added over a cell anchor (turned upright when their JPEG orientation asks).
#include <cmath>
#include <utility>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

namespace {

// Builds a picture's shape container, option table and OBJ data side by side, then hands all three
// to the drawing in one step. The two AddImage forms treat input differently: one takes bytes with
// a one-based place and throws on a picture that cannot be kept, the other takes a picture read
// from a file and leaves a bad one out with a trace. Both end in AddPicture, which does its checks
// before it adds a shape. Image bytes pass through TryStorablePicture, which can swap bytes and
// type together, so the adding code must go on with the values it gives back.
constexpr int32_t PictureFrame = 75;

} // namespace

void TDrawing::CreateBasicDrawingInfo() {
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  if (!group || !group->Dgg) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // The old tree goes before its cache, because records are handed a raw pointer to the cache when
  // they are made.
  DgContainer.reset();
  ResetDwgCache();

  // Taken after the reset, so that the new records get the cache the drawing now holds.
  TEscherDwgCache* cache = DwgCache.get();
  DgContainer = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader(0x000F, 0xF002, 0), group, cache, nullptr);
  DrawingGroup->AddDwg();
  int64_t dgId = 0, firstShapeId = 0;
  group->Dgg->GetNewDgIdAndCluster(dgId, firstShapeId);
  DgContainer->ContainedRecords->Add(
      std::make_unique<TEscherDgRecord>(dgId, 0, firstShapeId, group, cache, DgContainer.get()));
  auto patriarch = std::make_unique<TEscherSpgrContainerRecord>(TEscherRecordHeader(0x000F, 0xF003, 0), group, cache,
                                                                DgContainer.get());
  // The raw pointer is kept because the unique_ptr is emptied by the next line, while the
  // patriarch's own shape still needs its parent.
  TEscherSpgrContainerRecord* top = patriarch.get();
  DgContainer->ContainedRecords->Add(std::move(patriarch));
  // The patriarch's own shape: a group record of zeros and a shape with the group flags.
  auto own = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), group, cache, top);
  own->ContainedRecords->Add(std::make_unique<TEscherSpgrRecord>(group, cache, own.get(), 0, 0, 0, 0));
  // Nothing in this method assigns Dg; it has to be in the cache from the adding of the drawing
  // record above, and the shape id below is drawn from it.
  if (!DwgCache->Dg) XlsMessages::ThrowException(XlsErr::ErrInternal);
  own->ContainedRecords->Add(std::make_unique<TEscherSpRecord>(0x0002, DwgCache->Dg->IncMaxShapeId(), group, cache,
                                                               own.get(), true, false, true, false, false));
  top->ContainedRecords->Add(std::move(own));
}

TEscherSpContainerRecord* TDrawing::AddNewObject(std::unique_ptr<TEscherSpContainerRecord> container,
                                                 int32_t shapeType, std::unique_ptr<TEscherOPTRecord> opt,
                                                 const TClientAnchor& anchor, std::unique_ptr<RUrObj> obj) {
  // Taken before the move, since container is empty once the longer overload has it. This form
  // adds at the top level, with no parent group and a zero child offset and extent.
  TEscherSpContainerRecord* shape = container.get();
  AddNewObject(nullptr, nullptr, std::move(container), shapeType, anchor, std::move(opt), std::move(obj), {}, {},
               false);
  return shape;
}

void TDrawing::AddImage(std::span<const uint8_t> data, TXlsImgType type, const TImageProperties& properties,
                        int32_t orientation, TExcelFile& workbook) {
  // A null anchor is refused here, before Dec() turns the one-based place of the caller into the
  // zero-based one the drawing works with.
  if (properties.Anchor.IsNull()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  AddPicture(data, type, *properties.Dec(), orientation, workbook, nullptr, workbook.Get_ActiveSheet(), false);
}

void TDrawing::AddImage(TExcelFile& workbook, int32_t formulaSheet, const TObjectProperties& properties,
                        TEscherContainerRecord* parentGroup, bool xlsx, std::unique_ptr<TParsedTokenList> cameraSource) {
  const TBlip* blip = properties.BlipFill ? properties.BlipFill->Get_Blip().get() : nullptr;
  if (!blip || blip->Get_PictureData().empty()) {
    // A web extension whose file gave no picture to show in its place shows a blank one.
    if (properties.Get_IsWebAddin())
      AddPicture({}, TXlsImgType::Bmp, properties, 0, workbook, parentGroup, formulaSheet, xlsx, nullptr);
    return;
  }
  // The caller's properties are const, so the file name and crop that come from the blip go into a
  // copy.
  std::unique_ptr<TObjectProperties> picture = properties.Clone();
  picture->FileName = blip->Get_ImageFileName();
  picture->Set_CropArea(GetCropArea(properties.BlipFill->Get_SourceRect()));
  // A picture of the file that does not decode is left out; the rest of the sheet stays.
  std::span<const uint8_t> data = blip->Get_PictureData();
  // The declared content type counts just where the bytes themselves are not recognised.
  TXlsImgType type = GetImageType(data, blip->Get_ContentType());
  // Declared out here because data may come back as a view into this buffer, which must then live
  // until AddPicture returns.
  std::vector<uint8_t> png;
  if (!TryStorablePicture(data, type, png)) {
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryDrawingObject, u"The picture \"" + properties.ShapeName + u"\" does not decode and is left out."));
    return;
  }
  AddPicture(data, type, *picture, 0, workbook, parentGroup, formulaSheet, xlsx, std::move(cameraSource));
}

void TDrawing::AddPicture(std::span<const uint8_t> data, TXlsImgType type, const TImageProperties& properties,
                          int32_t orientation, TExcelFile& workbook, TEscherContainerRecord* parentGroup,
                          int32_t formulaSheet, bool xlsx, std::unique_ptr<TParsedTokenList> cameraSource) {
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (Get_HeaderImage()) ThrowUnsupportedMember(u"header and footer pictures");
  std::span<const uint8_t> bytes = data;
  // Empty data stands for the blank picture, and the type given by the caller is replaced to match
  // it.
  if (bytes.empty()) {
    bytes = BlankPicture;
    type = TXlsImgType::Bmp;
  }
  // Checked before anything changes: a picture the file cannot hold, one without a place, what
  // the picture's object cannot keep yet, a macro that is no formula.
  std::vector<uint8_t> png;
  // Throws for a picture that cannot be stored, whereas the AddImage for files has already tested
  // its picture and returned quietly.
  bytes = StorablePicture(bytes, type, png);
  CheckPlaced(parentGroup, properties.Anchor);
  // Null for plain image properties. Camera, web extension, shape border and fallback box exist
  // just on object properties, so each use below tests this pointer.
  const auto* object = dynamic_cast<const TObjectProperties*>(&properties);
  std::unique_ptr<TParsedTokenList> macro = GetMacroTokens(workbook, formulaSheet, &properties, xlsx);

  std::unique_ptr<TEscherSpContainerRecord> container = CreateSPContainer(parentGroup);
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  std::unique_ptr<TEscherOPTRecord> opt = TOptionTemplates::CreateFromDataImg(
      bytes, type, properties, properties.ShapeName, group, DwgCache.get(), container.get());
  // A camera object needs both the flag and its source formula; with either missing the shape
  // becomes an ordinary picture.
  std::unique_ptr<RUrObj> obj = object && object->Camera && cameraSource
                                    ? RUrObj::CreateEmptyCamera(DwgCache->MaxObjId, &properties, std::move(cameraSource))
                                    : RUrObj::CreateEmptyImg(DwgCache->MaxObjId, &properties);
  if (macro) obj->SetObjFormulaMacro(std::move(macro));
  if (object) ProcessWebExtension(*object, *obj);
  // References to the table and the container are taken before both are moved into the drawing,
  // because their properties are filled in after the adding.
  TEscherOPTRecord& table = *opt;
  TEscherSpContainerRecord& shape = *container;
  AddNewObject(parentGroup, parentGroup, std::move(container), PictureFrame, properties.Anchor, std::move(opt),
               std::move(obj), object ? object->FallbackOffset : TDrawingPoint{},
               object ? object->FallbackExtent : TDrawingSize{}, false);
  SetShapeProps(properties.ShapeProperties.get(), table, shape);
  SetExtendedProps(&workbook, &properties, object && object->Get_ShapeBorder(), TSystemColor::infoBk,
                   TSystemColor::None, table);
  // A JPEG whose camera was turned shows upright: the picture is rotated and mirrored back.
  const TJpegOrientation jpeg = TImageUtils::JpegOrientationFromInt(orientation);
  if (jpeg != TJpegOrientation::Normal) {
    // The angle is stored in 16.16 fixed point: a picture turned by 90 degrees gets 90 * 65536 =
    // 5898240.
    table.SetIntProperty(0x0004, GetJpegAngle(jpeg) * 65536);
    Mirror(GetJpegFlipH(jpeg), GetJpegFlipV(jpeg), shape);
  }
}

// Asked about the type after conversion, so a GIF or TIFF passes only if ToStorable has turned it
// into one of these types.
bool TDrawing::CanStore(TXlsImgType type) {
  switch (type) {
  case TXlsImgType::Emf:
  case TXlsImgType::Wmf:
  case TXlsImgType::Jpeg:
  case TXlsImgType::Png:
  case TXlsImgType::Bmp:
  case TXlsImgType::Pict: return true;
  default: return false;
  }
}

std::span<const uint8_t> TDrawing::StorablePicture(std::span<const uint8_t> data, TXlsImgType& type,
                                                   std::vector<uint8_t>& png) {
  // The throwing form of TryStorablePicture. data is a copy of the caller's span, so the new bytes
  // go back as the result, while type and png change through their references.
  if (!TryStorablePicture(data, type, png)) ThrowUnsupportedMember(u"pictures of this type");
  return data;
}

bool TDrawing::TryStorablePicture(std::span<const uint8_t>& data, TXlsImgType& type, std::vector<uint8_t>& png) {
  // Works on a copy of the type, so that a failure leaves the caller's data and type as they were.
  // The png buffer has no such guarantee.
  TXlsImgType stored = type;
  const std::span<const uint8_t> bytes = TImageUtils::ToStorable(data, stored, true, png);
  if (!CanStore(stored)) return false;
  data = bytes;
  type = stored;
  return true;
}

// Goes through the nested objects first, so a group's members are cleaned even when the group
// itself has no picture fill and returns early.
void TDrawing::LeaveOutBrokenPictureFills(TExcelFile& workbook, TObjectProperties& properties) {
  for (const IObjectPropertiesPtr& member : properties.NestedObjects)
    if (member) LeaveOutBrokenPictureFills(workbook, *member);
  const IShapeFillPtr& fill = properties.Get_ShapeFill();
  // Held in a local for the whole method, since the blip and its bytes are reached through raw
  // pointers and spans from it.
  const IFillStylePtr style = fill ? fill->GetFill(workbook) : nullptr;
  if (!style || style->Get_FillStyleType() != TFillStyleType::BlipFill) return;
  const TBlip* blip = static_cast<const TBlipFill&>(*style).Get_Blip().get();
  // A fill without picture bytes is left alone; just one with bytes that cannot be stored is
  // replaced.
  if (!blip || blip->Get_PictureData().empty()) return;
  std::span<const uint8_t> data = blip->Get_PictureData();
  TXlsImgType type = TImageUtils::GetImageType(data);
  std::vector<uint8_t> png;
  if (TryStorablePicture(data, type, png)) return;
  // The shape stays and gets an explicit "no fill" in place of the picture.
  properties.Set_ShapeFill(TShapeFill_Create(false, TNoFill_Create()));
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryDrawingObject,
        u"The picture fill of \"" + properties.ShapeName + u"\" does not decode and is left out."));
}

TXlsImgType TDrawing::GetImageType(std::span<const uint8_t> data, std::u16string_view name) {
  // The bytes win over the content type: PNG data labelled image/jpeg is handled as PNG when the
  // signature is recognised.
  const TXlsImgType detected = TImageUtils::GetImageType(data);
  if (detected != TXlsImgType::Unknown) return detected;
  static constexpr std::pair<std::u16string_view, TXlsImgType> ContentTypes[] = {
      {u"image/x-emf", TXlsImgType::Emf},   {u"image/x-wmf", TXlsImgType::Wmf}, {u"image/jpeg", TXlsImgType::Jpeg},
      {u"image/png", TXlsImgType::Png},     {u"image/bmp", TXlsImgType::Bmp},   {u"image/pict", TXlsImgType::Pict},
      {u"image/tiff", TXlsImgType::Tiff},   {u"image/gif", TXlsImgType::Gif}};
  // An exact, case-sensitive comparison, so image/jpg or IMAGE/PNG match nothing and give Unknown.
  for (const auto& [contentType, type] : ContentTypes)
    if (contentType == name) return type;
  return TXlsImgType::Unknown;
}

TCropArea TDrawing::GetCropArea(const Nullable<TDrawingRelativeRect>& rect) {
  if (!rect.GetHasValue()) return TCropArea::Create();
  const TDrawingRelativeRect& r = rect.GetValue();
  // Turns a fraction of the picture into 16.16 fixed point, rounded to nearest: 0.25 becomes
  // 16384, and a negative edge of -0.1 becomes -6554.
  const auto fixed = [](double edge) { return static_cast<int32_t>(std::lround(edge * 65536)); };
  // Create takes the edges as top, bottom, left, right; all four are int32_t, so the compiler
  // would not notice a swap.
  return TCropArea::Create(fixed(r.Top), fixed(r.Bottom), fixed(r.Left), fixed(r.Right));
}

// The turn is one half of the correction and the flips below are the other. Transpose and
// Rotate270 share 270 degrees and differ in the vertical flip, as Transverse and Rotate90 do at
// 90. The plain flips and Normal need no turn.
int32_t TDrawing::GetJpegAngle(TJpegOrientation orientation) {
  switch (orientation) {
  case TJpegOrientation::Rotate180: return 180;
  case TJpegOrientation::Transpose:
  case TJpegOrientation::Rotate270: return 270;
  case TJpegOrientation::Rotate90:
  case TJpegOrientation::Transverse: return 90;
  default: return 0;
  }
}

bool TDrawing::GetJpegFlipH(TJpegOrientation orientation) { return orientation == TJpegOrientation::FlipHorizontal; }

// Transpose and Transverse are a quarter turn plus a mirror; the mirror is expressed here as a
// vertical flip, so GetJpegFlipH must stay false for them.
bool TDrawing::GetJpegFlipV(TJpegOrientation orientation) {
  return orientation == TJpegOrientation::FlipVertical || orientation == TJpegOrientation::Transpose ||
         orientation == TJpegOrientation::Transverse;
}

} // namespace sarvex
