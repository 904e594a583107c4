// New objects in a sheet drawing: the basic tree a drawing needs before its first object, and
// pictures added over a cell anchor.
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

namespace {

constexpr int32_t PictureFrame = 75;

bool CanStore(TXlsImgType type) {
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

} // namespace

void TDrawing::CreateBasicDrawingInfo() {
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  if (!group || !group->Dgg) XlsMessages::ThrowException(XlsErr::ErrInternal);
  DgContainer.reset();
  ResetDwgCache();

  TEscherDwgCache* cache = DwgCache.get();
  DgContainer = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader(0x000F, 0xF002, 0), group, cache, nullptr);
  DrawingGroup->AddDwg();
  int64_t dgId = 0, firstShapeId = 0;
  group->Dgg->GetNewDgIdAndCluster(dgId, firstShapeId);
  DgContainer->ContainedRecords->Add(
      std::make_unique<TEscherDgRecord>(dgId, 0, firstShapeId, group, cache, DgContainer.get()));
  auto patriarch = std::make_unique<TEscherSpgrContainerRecord>(TEscherRecordHeader(0x000F, 0xF003, 0), group, cache,
                                                                DgContainer.get());
  TEscherSpgrContainerRecord* top = patriarch.get();
  DgContainer->ContainedRecords->Add(std::move(patriarch));
  // The patriarch's own shape: a group record of zeros and a shape with the group flags.
  auto own = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), group, cache, top);
  own->ContainedRecords->Add(std::make_unique<TEscherSpgrRecord>(group, cache, own.get(), 0, 0, 0, 0));
  if (!DwgCache->Dg) XlsMessages::ThrowException(XlsErr::ErrInternal);
  own->ContainedRecords->Add(std::make_unique<TEscherSpRecord>(0x0002, DwgCache->Dg->IncMaxShapeId(), group, cache,
                                                               own.get(), true, false, true, false, false));
  top->ContainedRecords->Add(std::move(own));
}

TEscherSpContainerRecord* TDrawing::AddNewObject(std::unique_ptr<TEscherSpContainerRecord> container,
                                                 int32_t shapeType, std::unique_ptr<TEscherOPTRecord> opt,
                                                 const TClientAnchor& anchor, std::unique_ptr<RUrObj> obj) {
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  TEscherDwgCache* cache = DwgCache.get();
  TEscherSpContainerRecord* shape = container.get();
  shape->ContainedRecords->Add(std::make_unique<TEscherSpRecord>((shapeType << 4) | 2, DwgCache->Dg->IncMaxShapeId(),
                                                                 group, cache, shape, false, false, false,
                                                                 shapeType != 0, true));
  TEscherOPTRecord* table = opt.get();
  shape->ContainedRecords->Add(std::move(opt));
  shape->ContainedRecords->Add(TEscherImageAnchorRecord::CreateFromData(anchor, group, cache, shape, false));
  if (obj) {
    auto client = std::make_unique<TEscherClientDataRecord>(TEscherRecordHeader(0x0000, 0xF011, 0), group, cache, shape);
    client->AssignClientData(std::move(obj), false);
    shape->ContainedRecords->Add(std::move(client));
  }
  if (DwgCache->OptByName) DwgCache->OptByName->AddShapeId(table);
  DwgCache->Patriarch->ContainedRecords->Add(std::move(container));
  return shape;
}

void TDrawing::AddImage(std::span<const uint8_t> data, TXlsImgType type, const TImageProperties& properties,
                        int32_t orientation, TExcelFile&) {
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (Get_HeaderImage()) ThrowUnsupportedMember(u"header and footer pictures");
  std::span<const uint8_t> bytes = data;
  if (bytes.empty()) {
    bytes = BlankPicture;
    type = TXlsImgType::Bmp;
  }
  // Checked before anything changes: a picture the file cannot hold, or one without a place.
  if (!CanStore(type)) ThrowUnsupportedMember(u"pictures of this type");
  if (properties.Anchor.IsNull()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const TClientAnchor anchor = properties.Anchor.Dec();

  DrawingGroup->EnsureDwgGroup();
  if (!DgContainer || !DwgCache->Anchor) CreateBasicDrawingInfo();
  CheckPatriarch();
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  auto container = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), group,
                                                              DwgCache.get(), DwgCache->Patriarch);
  std::unique_ptr<TEscherOPTRecord> opt = TOptionTemplates::CreateFromDataImg(
      bytes, type, properties, properties.ShapeName, group, DwgCache.get(), container.get());
  if (!properties.AltText.empty()) opt->SetStringProperty(0x381, properties.AltText);
  TEscherOPTRecord* table = opt.get();
  TEscherSpContainerRecord* shape = AddNewObject(std::move(container), PictureFrame, std::move(opt), anchor,
                                                 RUrObj::CreateEmptyImg(DwgCache->MaxObjId, &properties));
  // A JPEG stored turned or mirrored shows upright.
  if (type == TXlsImgType::Jpeg) ApplyJpegOrientation(*shape, *table, orientation);
}

} // namespace sarvex
