// Finding a sheet drawing's objects by index, path, name or shape id, and reading and changing
// their names, anchors, options, formulas and pictures for the workbook API.
#include <algorithm>

#include "runtime/StrUtils.h"
#include "runtime/Stream.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherNavigator.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

namespace {

// "Error loading Escher record"
constexpr XlsErr ErrEscherLoad{20};

// The shape container that stands for a container found by a path: a group's own shape.
TEscherContainerRecord* OwnShape(TEscherContainerRecord* container) {
  if (auto* group = dynamic_cast<TEscherSpgrContainerRecord*>(container))
    return group->FindRec<TEscherSpContainerRecord>();
  return container;
}

TEscherImageAnchorRecord* AnchorOf(const TEscherContainerRecord* container) {
  if (!container) return nullptr;
  if (const auto* group = dynamic_cast<const TEscherSpgrContainerRecord*>(container))
    container = group->FindRec<TEscherSpContainerRecord>();
  return container ? container->FindRec<TEscherImageAnchorRecord>() : nullptr;
}

TTXO* TextOf(const TEscherContainerRecord* container) {
  for (int32_t i = 0; container && i < container->ContainedRecords->Get_Count(); ++i)
    if (auto* box = dynamic_cast<TEscherClientDataRecord*>(container->ContainedRecords->Get_Item(i)))
      if (auto* txo = dynamic_cast<TTXO*>(box->ClientData.get())) return txo;
  return nullptr;
}

} // namespace

// ---- records of an object

void TDrawing::CheckPatriarch() const {
  if (!DwgCache->Patriarch) XlsMessages::ThrowException(ErrEscherLoad);
}

TEscherContainerRecord* TDrawing::ObjectContainer(int32_t objectIndex) const {
  if (!DwgCache->Anchor || objectIndex < 0 || objectIndex >= DwgCache->Anchor->Count())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  return dynamic_cast<TEscherContainerRecord*>(DwgCache->Anchor->Item(objectIndex)->FindRoot());
}

TEscherContainerRecord* TDrawing::FindShape(int32_t objectIndex, std::u16string_view path) const {
  CheckPatriarch();
  if (path.empty()) return OwnShape(ObjectContainer(objectIndex));
  return OwnShape(TEscherNavigator::Navigate(*DwgCache, objectIndex, path));
}

TEscherOPTRecord* TDrawing::FindOpt(int32_t objectIndex, std::u16string_view path) const {
  TEscherContainerRecord* shape = FindShape(objectIndex, path);
  return shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
}

RUrObj* TDrawing::FindObj(int32_t objectIndex, std::u16string_view path) const {
  return RUrObj::OfShape(FindShape(objectIndex, path));
}

TEscherClientDataRecord* TDrawing::GetDwg(int32_t objectIndex) const {
  TEscherContainerRecord* shape = OwnShape(ObjectContainer(objectIndex));
  return shape ? shape->FindRec<TEscherClientDataRecord>() : nullptr;
}

TEscherOPTRecord* TDrawing::GetBlip(int32_t imageIndex) const {
  if (!DwgCache->Blip || imageIndex < 0 || imageIndex >= DwgCache->Blip->Count())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  return DwgCache->Blip->Item(imageIndex);
}

TTXO* TDrawing::GetObjectTextRecord(int32_t objectIndex, std::u16string_view path) const {
  return TextOf(FindShape(objectIndex, path));
}

// ---- lookup

int32_t TDrawing::ObjectCount() const { return DwgCache->Anchor ? DwgCache->Anchor->Count() : 0; }

int32_t TDrawing::ImageCount() const { return DwgCache->Blip ? DwgCache->Blip->Count() : 0; }

std::u16string TDrawing::ObjectName(int32_t objectIndex) const {
  const TEscherOPTRecord* opt = FindOpt(objectIndex, u"");
  return opt ? opt->Get_ShapeName() : std::u16string();
}

int64_t TDrawing::ObjectShapeId(int32_t objectIndex) const {
  const TEscherContainerRecord* shape = FindShape(objectIndex, u"");
  const auto* sp = shape ? shape->FindRec<TEscherSpRecord>() : nullptr;
  return sp ? sp->Get_ShapeId() : -1;
}

int32_t TDrawing::ObjectIndexToImageIndex(int32_t objectIndex) const {
  if (!DwgCache->Blip || objectIndex < 0 || objectIndex >= ObjectCount()) return -1;
  const TEscherRecord* root = DwgCache->Anchor->Item(objectIndex)->FindRoot();
  for (int32_t i = 0; root && i < DwgCache->Blip->Count(); ++i)
    if (DwgCache->Blip->Item(i)->FindRoot() == root) return i;
  return -1;
}

int32_t TDrawing::ImageIndexToObjectIndex(int32_t imageIndex) const {
  if (!DwgCache->Anchor || imageIndex < 0 || imageIndex >= ImageCount()) return -1;
  const TEscherRecord* root = DwgCache->Blip->Item(imageIndex)->FindRoot();
  for (int32_t i = 0; root && i < DwgCache->Anchor->Count(); ++i)
    if (DwgCache->Anchor->Item(i)->FindRoot() == root) return i;
  return -1;
}

std::u16string TDrawing::FindObjectPath(std::u16string_view name) {
  return DwgCache->OptByName ? DwgCache->OptByName->Find(name) : std::u16string();
}

std::u16string TDrawing::CalcObjPathAbsolute(const TEscherRecord* record) const {
  std::u16string path;
  for (const TEscherRecord* r = record; r && r->Get_Parent() && r != DwgCache->Patriarch; r = r->Get_Parent()) {
    const int32_t pos = r->Get_Parent()->ContainedRecords->IndexOf(r);
    if (pos < 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
    path = u"\\" + morvaine::runtime::IntToStr(pos) + path;
  }
  return path;
}

TEscherContainerRecord* TDrawing::FindShapeById(TEscherContainerRecord& container, int64_t shapeId) {
  const auto* sp = container.FindRec<TEscherSpRecord>();
  if (sp && sp->Get_ShapeId() == shapeId) return &container;
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i)
    if (auto* child = dynamic_cast<TEscherContainerRecord*>(container.ContainedRecords->Get_Item(i)))
      if (TEscherContainerRecord* found = FindShapeById(*child, shapeId)) return found;
  return nullptr;
}

int32_t TDrawing::FindObjectByShapeId(int64_t shapeId, std::u16string& path) {
  path.clear();
  for (int32_t i = 0; i < ObjectCount(); ++i) {
    TEscherContainerRecord* root = ObjectContainer(i);
    TEscherContainerRecord* shape = root ? FindShapeById(*root, shapeId) : nullptr;
    if (!shape) continue;
    // Inside a group: the absolute path of the member (a group's own shape stands for it).
    if (shape != OwnShape(root)) {
      if (shape->Get_Parent() && OwnShape(shape->Get_Parent()) == shape) shape = shape->Get_Parent();
      path = CalcObjPathAbsolute(shape);
    }
    return i;
  }
  return -1;
}

std::vector<int32_t> TDrawing::GetObjectsInRange(const TXlsCellRange& range) const {
  std::vector<int32_t> result;
  for (int32_t i = 0; i < ObjectCount(); ++i) {
    bool inside = false;
    if (DwgCache->Anchor->Item(i)->AllowCopy(false, range.Top, range.Bottom, range.Left, range.Right, inside) &&
        inside)
      result.push_back(i);
  }
  return result;
}

// ---- anchors, names, options

std::unique_ptr<TClientAnchor> TDrawing::GetObjectAnchor(int32_t objectIndex, std::u16string_view path) {
  const TEscherImageAnchorRecord* anchor = AnchorOf(FindShape(objectIndex, path));
  if (!anchor) return std::make_unique<TClientAnchor>(TClientAnchor::Null());
  return std::make_unique<TClientAnchor>(anchor->GetAnchor().Inc());
}

void TDrawing::SetObjectAnchor(int32_t objectIndex, std::u16string_view path, const TClientAnchor& anchor) {
  TEscherImageAnchorRecord* record = AnchorOf(FindShape(objectIndex, path));
  if (!record) return;
  record->SetAnchor(anchor.Dec());
}

void TDrawing::SetObjectName(int32_t objectIndex, std::u16string_view path, std::u16string_view name) {
  if (TEscherOPTRecord* opt = FindOpt(objectIndex, path)) opt->Set_ShapeName(std::u16string(name));
}

void TDrawing::SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, int32_t value) {
  if (TEscherOPTRecord* opt = FindOpt(objectIndex, path)) opt->SetLongProperty(optionId, value);
}

void TDrawing::SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, bool value) {
  TEscherOPTRecord* opt = FindOpt(objectIndex, path);
  if (!opt) return;
  // The Boolean options of a group share its last option: the value bit counted from the last
  // option downwards, and the bit 16 above it telling that the value is set.
  const int32_t group = optionId | 0x3F;
  const int32_t bit = group - optionId;
  if (bit > 15) return;
  uint32_t flags = opt->GetUInt(group, 0) | (1u << (bit + 16));
  flags = value ? flags | (1u << bit) : flags & ~(1u << bit);
  opt->SetUIntProperty(group, flags);
}

void TDrawing::SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId,
                                 std::u16string_view value) {
  if (TEscherOPTRecord* opt = FindOpt(objectIndex, path)) opt->SetStringProperty(optionId, std::u16string(value));
}

// ---- properties

std::shared_ptr<TShapeProperties> TDrawing::FindProps(TEscherContainerRecord& container,
                                                     const std::u16string& absolutePath) const {
  auto result = std::make_shared<TShapeProperties>();
  result->ObjectPathAbsolute = absolutePath;
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i) {
    TEscherRecord* child = container.ContainedRecords->Get_Item(i);
    if (const auto* opt = dynamic_cast<const TEscherOPTRecord*>(child)) {
      if (const TEscherImageAnchorRecord* anchor = container.FindRec<TEscherImageAnchorRecord>())
        result->Anchor = anchor->GetAnchor();
      result->ShapeName = opt->Get_ShapeName();
    } else if (const auto* sp = dynamic_cast<const TEscherSpRecord*>(child)) {
      result->ShapeId = sp->Get_ShapeId();
      result->ShapeType = static_cast<TShapeType>(sp->Get_ShapeType());
      result->FlipH = (sp->Get_Flags() & TSpFlags::FlipH) != 0;
      result->FlipV = (sp->Get_Flags() & TSpFlags::FlipV) != 0;
    } else if (const auto* client = dynamic_cast<const TEscherClientDataRecord*>(child)) {
      if (const auto* txo = dynamic_cast<const TTXO*>(client->ClientData.get())) {
        if (result->Text.IsNull() || txo->Get_IsLinkedText()) result->Text = TDrawingRichString(txo->Text);
        result->TextRotation = txo->Get_TextRotation();
      } else if (const auto* obj = dynamic_cast<const RUrObj*>(client->ClientData.get())) {
        result->ObjectType = obj->Get_ObjType();
        result->Print = obj->Get_IsPrintable();
        result->IsActiveX = obj->Obj() && obj->Obj()->Get_IsActiveX();
        result->IsOleObject = obj->Get_IsOleObject();
        result->IsInternal = obj->Get_IsSpecialDropdown() || obj->Get_ObjType() == 25;
      }
    } else if (auto* nested = dynamic_cast<TEscherContainerRecord*>(child)) {
      result->AddChild(FindProps(*nested, absolutePath + u"\\" + morvaine::runtime::IntToStr(i)));
    }
  }
  return result;
}

std::unique_ptr<TObjectProperties> TDrawing::DescribeObject(TEscherContainerRecord& container) const {
  std::shared_ptr<TShapeProperties> shape = FindProps(container, CalcObjPathAbsolute(&container));
  // A group is described by its own shape, the first container inside it.
  const TShapeProperties* own = shape.get();
  if (dynamic_cast<const TEscherSpgrContainerRecord*>(&container) && shape->Get_ChildrenCount() > 0)
    own = shape->Children(1).get();
  auto result = std::make_unique<TObjectProperties>();
  result->Anchor = own->Anchor.IsNull() ? own->Anchor : own->Anchor.Inc();
  result->ShapeName = own->ShapeName;
  result->ObjectType = own->ObjectType;
  result->Text = own->Text;
  result->Print = own->Print;
  if (const RUrObj* obj = RUrObj::OfShape(OwnShape(&container))) {
    result->ObjectId = obj->GetId();
    result->Lock = obj->Get_IsLocked();
  }
  result->ShapeProperties = std::move(shape);
  return result;
}

std::unique_ptr<TObjectProperties> TDrawing::GetObjectProperties(int32_t objectIndex, std::u16string_view path,
                                                                 TExcelFile&, bool) {
  CheckPatriarch();
  TEscherContainerRecord* shape = path.empty() ? ObjectContainer(objectIndex)
                                               : TEscherNavigator::Navigate(*DwgCache, objectIndex, path);
  if (!shape) XlsMessages::ThrowException(XlsErr{56}, {std::u16string(path)});
  return DescribeObject(*shape);
}

std::unique_ptr<TObjectProperties> TDrawing::GetObjectPropertiesByShapeId(int64_t shapeId, TExcelFile&, bool) {
  std::u16string path;
  const int32_t index = FindObjectByShapeId(shapeId, path);
  if (index < 0) return nullptr;
  TEscherContainerRecord* root = ObjectContainer(index);
  return root ? DescribeObject(*root) : nullptr;
}

// ---- form controls

int32_t TDrawing::GetObjectType(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  return obj ? obj->Get_ObjType() : -1;
}

TCheckboxState TDrawing::GetStoredCheckboxState(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  return obj ? obj->GetCheckbox() : TCheckboxState::Unchecked;
}

void TDrawing::SetStoredCheckboxState(int32_t objectIndex, std::u16string_view path, TCheckboxState state) {
  if (RUrObj* obj = FindObj(objectIndex, path)) obj->SetCheckbox(state);
}

// ---- pictures

std::u16string TDrawing::ImageName(int32_t imageIndex) const { return GetBlip(imageIndex)->Get_ShapeName(); }

TEscherOPTRecord* TDrawing::PictureOpt(int32_t index, std::u16string_view path, bool byObject) const {
  if (byObject) return FindOpt(index, path);
  return GetBlip(index);
}

TXlsImgType TDrawing::GetImage(int32_t index, std::u16string_view path, bool byObject, TStream& output) {
  const TEscherOPTRecord* opt = PictureOpt(index, path, byObject);
  const TEscherBSERecord* bse = opt ? opt->GetBlip(0x104) : nullptr;
  if (!bse) return TXlsImgType::Unknown;
  std::vector<uint8_t> bytes;
  TXlsImgType type = TXlsImgType::Unknown;
  bse->SaveGraphicToStream(bytes, type);
  if (!bytes.empty()) output.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  return type;
}

} // namespace sarvex
