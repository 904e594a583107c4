// Finding a sheet drawing's objects by index, path, name or shape id, and reading and changing
// their names, anchors, options, formulas and pictures for the workbook API.
#include <algorithm>

#include "runtime/StrUtils.h"
#include "runtime/Stream.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherNavigator.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/EscherXlsxShapeRecord.h"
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
constexpr XlsErr DrawingLookupErrEscherLoad{20};

// The shape container that stands for a container found by a path: a group's own shape.
TEscherContainerRecord* OwnShape(TEscherContainerRecord* container) {
  // The result is null for a group without a shape container of its own, and for a null container.
  // Anything that is not a group comes back unchanged.
  if (auto* group = dynamic_cast<TEscherSpgrContainerRecord*>(container))
    return group->FindRec<TEscherSpContainerRecord>();
  return container;
}

// Steps from a group to its own shape, as OwnShape does, but for const containers. Gives null when
// there is no anchor record, which the callers read as "no position".
TEscherImageAnchorRecord* AnchorOf(const TEscherContainerRecord* container) {
  if (!container) return nullptr;
  if (const auto* group = dynamic_cast<const TEscherSpgrContainerRecord*>(container))
    container = group->FindRec<TEscherSpContainerRecord>();
  return container ? container->FindRec<TEscherImageAnchorRecord>() : nullptr;
}

// A shape can have several client data records, one with its OBJ and another with its text, so
// each direct child is checked by the type of its data instead of taking the first client data
// record.
TTXO* TextOf(const TEscherContainerRecord* container) {
  for (int32_t i = 0; container && i < container->ContainedRecords->Get_Count(); ++i)
    if (auto* box = dynamic_cast<TEscherClientDataRecord*>(container->ContainedRecords->Get_Item(i)))
      if (auto* txo = dynamic_cast<TTXO*>(box->ClientData.get())) return txo;
  return nullptr;
}

} // namespace

// ---- records of an object

void TDrawing::CheckPatriarch() const {
  if (!DwgCache->Patriarch) XlsMessages::ThrowException(DrawingLookupErrEscherLoad);
}

// A bad index throws, but a root that is not a container gives null, so callers have to check the
// result.
TEscherContainerRecord* TDrawing::ObjectContainer(int32_t objectIndex) const {
  if (!DwgCache->Anchor || objectIndex < 0 || objectIndex >= DwgCache->Anchor->Count())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  return dynamic_cast<TEscherContainerRecord*>(DwgCache->Anchor->Item(objectIndex)->FindRoot());
}

// Both ways end in OwnShape, so for a group the option table, OBJ and anchor found through this
// method are those of the group's own shape, not of a member. GetObjectProperties needs the whole
// group and so navigates by itself.
TEscherContainerRecord* TDrawing::FindShape(int32_t objectIndex, std::u16string_view path) const {
  CheckPatriarch();
  if (path.empty()) return OwnShape(ObjectContainer(objectIndex));
  return OwnShape(TEscherNavigator::Navigate(*DwgCache, objectIndex, path));
}

// Null when the shape or its table is missing. The setters below rely on that and then do nothing,
// without an error.
TEscherOPTRecord* TDrawing::FindOpt(int32_t objectIndex, std::u16string_view path) const {
  TEscherContainerRecord* shape = FindShape(objectIndex, path);
  return shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
}

RUrObj* TDrawing::FindObj(int32_t objectIndex, std::u16string_view path) const {
  return RUrObj::OfShape(FindShape(objectIndex, path));
}

TSheet* TDrawing::GetChart(int32_t objectIndex, std::u16string_view path) const {
  const RUrObj* obj = FindObj(objectIndex, path);
  return obj ? obj->Chart() : nullptr;
}

TEscherClientDataRecord* TDrawing::GetDwg(int32_t objectIndex) const {
  TEscherContainerRecord* shape = OwnShape(ObjectContainer(objectIndex));
  return shape ? shape->FindRec<TEscherClientDataRecord>() : nullptr;
}

// Images have their own numbering, separate from that of objects; ObjectIndexToImageIndex and
// ImageIndexToObjectIndex convert between the two. A bad index throws here, while those two return
// -1.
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

// An object and its picture are matched by the top container they share. For a group with several
// pictures this gives the first one in the image list. Without anchors ObjectCount is 0, so every
// index is turned away before the anchor list is used.
int32_t TDrawing::ObjectIndexToImageIndex(int32_t objectIndex) const {
  if (!DwgCache->Blip || objectIndex < 0 || objectIndex >= ObjectCount()) return -1;
  const TEscherRecord* root = DwgCache->Anchor->Item(objectIndex)->FindRoot();
  for (int32_t i = 0; root && i < DwgCache->Blip->Count(); ++i)
    if (DwgCache->Blip->Item(i)->FindRoot() == root) return i;
  return -1;
}

// Not a strict inverse of ObjectIndexToImageIndex: all pictures inside one group lead to the same
// object, which leads back only to the first of them.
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

// Climbs from the record to the patriarch, putting each 0-based position in front of the path. A
// record that is child 2 of a container that is child 5 of the patriarch gives first "\2", then
// "\5\2". The patriarch adds nothing, so its own path is empty, as is that of a null record.
std::u16string TDrawing::CalcObjPathAbsolute(const TEscherRecord* record) const {
  std::u16string path;
  for (const TEscherRecord* r = record; r && r->Get_Parent() && r != DwgCache->Patriarch; r = r->Get_Parent()) {
    const int32_t pos = r->Get_Parent()->ContainedRecords->IndexOf(r);
    // A parent that does not list its child means a broken record tree, and a path built from it
    // would point at another shape.
    if (pos < 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
    path = u"\\" + morvaine::runtime::IntToStr(pos) + path;
  }
  return path;
}

// Searches depth first and tests the container before its children, so the first match in record
// order wins if an id occurs twice.
TEscherContainerRecord* TDrawing::FindShapeById(TEscherContainerRecord& container, int64_t shapeId) {
  const auto* sp = container.FindRec<TEscherSpRecord>();
  if (sp && sp->Get_ShapeId() == shapeId) return &container;
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i)
    if (auto* child = dynamic_cast<TEscherContainerRecord*>(container.ContainedRecords->Get_Item(i)))
      if (TEscherContainerRecord* found = FindShapeById(*child, shapeId)) return found;
  return nullptr;
}

// Returns the index of the top-level object that holds the shape, or -1. The path stays empty when
// the shape is that object itself, including a top-level group found by its own shape's id.
int32_t TDrawing::FindObjectByShapeId(int64_t shapeId, std::u16string& path) {
  path.clear();
  for (int32_t i = 0; i < ObjectCount(); ++i) {
    TEscherContainerRecord* root = ObjectContainer(i);
    TEscherContainerRecord* shape = root ? FindShapeById(*root, shapeId) : nullptr;
    if (!shape) continue;
    // Inside a group: the absolute path of the member (a group's own shape stands for it).
    if (shape != OwnShape(root)) {
      // The search ends at the own shape of a nested group. Moving up to the group makes the path
      // name the group, not the first container inside it.
      if (shape->Get_Parent() && OwnShape(shape->Get_Parent()) == shape) shape = shape->Get_Parent();
      path = CalcObjPathAbsolute(shape);
    }
    return i;
  }
  return -1;
}

// An object is listed only when AllowCopy both returns true and sets inside. The flag is reset for
// each object so that no result carries over from the one before.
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
  // Records count cells from 0 and callers from 1, hence Inc here and Dec in SetObjectAnchor. The
  // returned pointer is never null: a shape without an anchor record gives a null anchor inside
  // it.
  const TEscherImageAnchorRecord* anchor = AnchorOf(FindShape(objectIndex, path));
  if (!anchor) return std::make_unique<TClientAnchor>(TClientAnchor::Null());
  return std::make_unique<TClientAnchor>(anchor->GetAnchor().Inc());
}

// A shape without an anchor record is left as it is; no record is created for it.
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
  // For option 0x1BB the group's last option is 0x1BF and the bit is 4. Starting from 0, true
  // stores 0x100010 and false stores 0x100000: bit 20 says the value is given, bit 4 is the value.
  const int32_t bit = group - optionId;
  // The value bits fill only the lower half of the 32-bit number. A higher bit would run into the
  // "is set" half and shift past the end, so such an option is ignored.
  if (bit > 15) return;
  // Starts from the stored number so that the other options of the group keep their values.
  uint32_t flags = opt->GetUInt(group, 0) | (1u << (bit + 16));
  flags = value ? flags | (1u << bit) : flags & ~(1u << bit);
  opt->SetUIntProperty(group, flags);
}

void TDrawing::SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId,
                                 std::u16string_view value) {
  if (TEscherOPTRecord* opt = FindOpt(objectIndex, path)) opt->SetStringProperty(optionId, std::u16string(value));
}

// ---- properties

namespace {

// The TXO alignment code as the cell-format alignment DrawingML text is built with.
TDrawingAlignment TxoAlignment(const TTXO& txo) {
  // Codes other than these four fall back to left alignment.
  const int32_t h = txo.GetHAlignCode();
  return TDrawingRichString::DrawingHAlignFromAlign(h == 2   ? THVevAlignment::Center
                                                    : h == 3 ? THVevAlignment::Right
                                                    : h == 4 ? THVevAlignment::Justify
                                                    : h == 7 ? THVevAlignment::Distributed
                                                             : THVevAlignment::Left);
}

// The description of container; bounds carries a group's coordinates from its own shape to its
// members.
std::shared_ptr<TShapeProperties> Describe(TEscherContainerRecord& container, const std::u16string& absolutePath,
                                           TExcelFile* workbook, bool withOptions, std::vector<int64_t>& bounds) {
  // Walks the child records once, in stored order, and fills the description from each by its
  // type. Nested containers are described recursively and become children. Where two records give
  // the same field, the later one usually overwrites the earlier, so the record order matters.
  auto result = std::make_shared<TShapeProperties>();
  result->ObjectPathAbsolute = absolutePath;
  std::u16string hint;
  const TEscherOPTRecord* table = nullptr;
  // A copy, so that changes made while reading this container reach the caller only through the
  // assignment after the loop.
  std::vector<int64_t> memberBounds = bounds;
  // The index doubles as the child's step in its path. It is the position among all contained
  // records, as in CalcObjPathAbsolute, so paths from both can be compared and navigated.
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i) {
    TEscherRecord* child = container.ContainedRecords->Get_Item(i);
    if (const auto* opt = dynamic_cast<const TEscherOPTRecord*>(child)) {
      table = opt;
      TClientAnchor anchor;
      opt->GetAnchor(memberBounds, anchor);
      result->Anchor = anchor;
      result->ShapeName = opt->Get_ShapeName();
      result->Visible = opt->Get_Visible();
      if (withOptions) {
        result->ShapeGeom = opt->ShapeGeom ? opt->ShapeGeom : opt->GetFinalShapeGeom();
        result->ShapeOptions = opt->ShapeOptions();
      }
      result->ShapeThemeFont = opt->GetRawShapeFont();
      const std::shared_ptr<const TDrawingRichString>& text = opt->GetRawTextExt();
      // Assigned even when null, so the text of a TXO met later can fill the gap. A table stored
      // after the TXO would overwrite that text.
      result->Text = text ? *text : TDrawingRichString::Null();
      const std::shared_ptr<TBodyPr>& body = opt->GetRawBodyPr();
      result->RotateTextWithShape = !(body && body->Upright);
    } else if (auto* xlsx = dynamic_cast<TEscherXlsxShapeRecord*>(child)) {
      result->RotateTextWithShape = xlsx->RotateTextWithShape(workbook);
      // Kept until the loop ends, because the link it belongs to is in the options, which another
      // record delivers.
      hint = xlsx->HLinkHint();
      if (withOptions)
        if (IShapeGeomPtr geom = xlsx->ShapeGeom(workbook)) result->ShapeGeom = std::move(geom);
    } else if (const auto* sp = dynamic_cast<const TEscherSpRecord*>(child)) {
      result->ShapeId = sp->Get_ShapeId();
      result->ShapeType = static_cast<TShapeType>(sp->Get_ShapeType());
      result->FlipH = (sp->Get_Flags() & TSpFlags::FlipH) != 0;
      result->FlipV = (sp->Get_Flags() & TSpFlags::FlipV) != 0;
    } else if (const auto* client = dynamic_cast<const TEscherClientDataRecord*>(child)) {
      if (const auto* txo = dynamic_cast<const TTXO*>(client->ClientData.get())) {
        // Text from the option table has priority over the TXO's, unless the TXO's text is linked
        // to a cell. Flags and rotation below come from the TXO in either case.
        if (result->Text.IsNull() || txo->Get_IsLinkedText()) {
          // Without a workbook only the bare characters can be given, with no formatting.
          const TRichString rich = workbook ? TDrawing::GetTxoText(*txo, *workbook) : TRichString(txo->Text);
          result->Text = TDrawingRichString::FromRichString(rich, workbook, TxoAlignment(*txo));
        }
        result->TextFlags = txo->Options;
        result->TextRotation = txo->Get_TextRotation();
      } else if (const auto* obj = dynamic_cast<const RUrObj*>(client->ClientData.get())) {
        result->ObjectType = obj->Get_ObjType();
        // The OBJ of XLSX-only data (a web extension) stands for nothing shown.
        if (obj->Get_IsWebExtension()) result->Visible = false;
        result->Print = obj->Get_IsPrintable();
        result->IsActiveX = obj->Obj() && obj->Obj()->Get_IsActiveX();
        result->IsOleObject = obj->Get_IsOleObject();
        result->IsInternal = obj->Get_IsSpecialDropdown() || obj->Get_ObjType() == 25;
      }
    } else if (auto* nested = dynamic_cast<TEscherContainerRecord*>(child)) {
      // A group's own shape gives the coordinates its members are placed in.
      result->AddChild(Describe(*nested, absolutePath + u"\\" + morvaine::runtime::IntToStr(i), workbook,
                                withOptions, memberBounds));
    }
  }
  // Only a shape container hands its coordinates back. A group's own shape, stored first, thus
  // sets the space for the members after it, while those of a nested group end with that group and
  // don't shift its later siblings.
  if (dynamic_cast<const TEscherSpContainerRecord*>(&container)) bounds = memberBounds;
  // The tool tip of the shape's link lives beside its option table.
  if (withOptions && !hint.empty() && table && result->ShapeOptions) {
    TDrawingHyperlink link =
        result->ShapeOptions->AsHyperLink(TShapeOption::pihlShape, TDrawingHyperlink::Null());
    // A hint without a link is dropped; no link is made just to hold it.
    if (!link.IsNull()) {
      link.Tooltip = hint;
      result->ShapeOptions->SetValue(TShapeOption::pihlShape, link);
    }
  }
  return result;
}

// Anchors of a description and of its members counted from 1, as the workbook API counts.
void IncAnchors(TShapeProperties& shape) {
  // Changes the description in place, so it must run exactly once on each tree; a second run would
  // shift every cell by one more. Null anchors stay null.
  if (!shape.Anchor.IsNull()) shape.Anchor = shape.Anchor.Inc();
  for (int32_t k = 1; k <= shape.Get_ChildrenCount(); ++k)
    if (shape.Children(k)) IncAnchors(*shape.Children(k));
}

} // namespace

std::shared_ptr<TShapeProperties> TDrawing::FindProps(TEscherContainerRecord& container,
                                                     const std::u16string& absolutePath, TExcelFile* workbook,
                                                     bool withOptions) const {
  // The coordinates of the group around the container, when it is a member of one.
  std::vector<int64_t> bounds;
  // Describe learns a group's coordinates on its way down, so a start at a member has to fetch
  // them first. The patriarch is excluded because top-level shapes are placed on cells, and the
  // group's own shape because it defines the coordinates instead of being placed in them.
  if (auto* group = dynamic_cast<TEscherSpgrContainerRecord*>(container.Get_Parent());
      group && group != DwgCache->Patriarch)
    if (const auto* own = group->FindRec<TEscherSpContainerRecord>(); own && own != &container)
      if (const auto* spgr = own->FindRec<TEscherSpgrRecord>()) bounds = spgr->Get_Bounds64();
  return Describe(container, absolutePath, workbook, withOptions, bounds);
}

// Gives the position on the sheet, in cells counted from 0, of a shape at any depth of grouping.
// It collects the option tables from the shape outwards, takes the cell anchor of the outermost
// one, then goes back inwards and narrows a pixel rectangle by each member's share of its parent.
TClientAnchor TDrawing::GetObjectAnchorAbsolute(const TEscherOPTRecord* opt, const IRowColSize& sizes) {
  const TEscherRecord* shape = opt ? opt->Get_Parent() : nullptr;
  if (!shape) return TClientAnchor::Null();
  // The table, then outwards the table of the own shape of each group around the shape.
  std::vector<const TEscherOPTRecord*> levels{opt};
  const TEscherRecord* level = shape;
  // For a group's own shape the climb starts at the group. Otherwise the group's table, already
  // first in the list, would be added again and its share applied twice.
  if (const auto* group = dynamic_cast<const TEscherSpgrContainerRecord*>(level->Get_Parent());
      group && group->FindRec<TEscherSpContainerRecord>() == level)
    level = group;
  // Ends at the container that has no group around it. That one holds the top-level shapes and has
  // no position of its own, so it is not a level.
  for (const auto* group = dynamic_cast<const TEscherSpgrContainerRecord*>(level->Get_Parent());
       group && dynamic_cast<const TEscherSpgrContainerRecord*>(group->Get_Parent());
       group = dynamic_cast<const TEscherSpgrContainerRecord*>(group->Get_Parent())) {
    const auto* own = group->FindRec<TEscherSpContainerRecord>();
    if (const auto* ownOpt = own ? own->FindRec<TEscherOPTRecord>() : nullptr) levels.push_back(ownOpt);
  }
  std::vector<int64_t> bounds;
  TClientAnchor base;
  // The outermost table has to be read first: the same call fills bounds, which the member read
  // next needs.
  levels.back()->GetAnchor(bounds, base);
  const auto* outer = dynamic_cast<const TEscherContainerRecord*>(levels.back()->Get_Parent());
  // Without an anchor record on the outermost shape there are no cells to start from.
  if (!outer || !outer->FindRec<TEscherImageAnchorRecord>()) return TClientAnchor::Null();
  if (levels.size() == 1) return base;

  // Counted from 1 for the size calculations; the result is turned back by Dec at the end.
  const TClientAnchor cells = base.Inc();
  double height = 0, width = 0, x = 0, y = 0;
  cells.CalcImageCoords(sizes, height, width);
  // Starts one below the last entry, which already served as the base, and ends at 0, the shape
  // itself. With three levels k is 1, then 0.
  for (size_t k = levels.size() - 1; k-- > 0;) {
    TClientAnchor member;
    levels[k]->GetAnchor(bounds, member);
    const TChildAnchor& c = member.ChildAnchor;
    // A level without a child anchor takes the whole rectangle of the level around it.
    if (c.IsNull()) continue;
    // Child anchors are fractions of the parent, so the offset has to be added before width and
    // height shrink. In a parent 200 wide, 0.25 to 0.75 adds 50 to x and leaves a width of 100; a
    // member at 0.5 to 1 in that adds another 50 and leaves 50.
    x += width * c.X1;
    y += height * c.Y1;
    width = (c.X2 - c.X1) * width;
    height = (c.Y2 - c.Y1) * height;
  }
  // x and y count from the group's top left corner, so the offsets of that corner inside its first
  // cell are added. Fractions of a pixel are cut off.
  const TClientAnchor placed(cells.AnchorType, cells.Row1, static_cast<int32_t>(cells.Dy1Pix(sizes) + y), cells.Col1,
                             static_cast<int32_t>(cells.Dx1Pix(sizes) + x), static_cast<int32_t>(height),
                             static_cast<int32_t>(width), &sizes);
  return placed.Dec();
}

// Expects the container as found, not its own shape: given a group, it puts the tree with all
// members into ShapeProperties and fills the outer fields from the group's own shape.
std::unique_ptr<TObjectProperties> TDrawing::DescribeObject(TEscherContainerRecord& container, TExcelFile& workbook,
                                                            bool withOptions) const {
  std::shared_ptr<TShapeProperties> shape =
      FindProps(container, CalcObjPathAbsolute(&container), &workbook, withOptions);
  // Has to come before the anchor is copied below, so that the outer anchor and the one in the
  // tree both count from 1.
  IncAnchors(*shape);
  // A group is described by its own shape, the first container inside it.
  const TShapeProperties* own = shape.get();
  // Children count from 1, so Children(1) is the first container. A group without children falls
  // back to its own, mostly unfilled, description.
  if (dynamic_cast<const TEscherSpgrContainerRecord*>(&container) && shape->Get_ChildrenCount() > 0)
    own = shape->Children(1).get();
  auto result = std::make_unique<TObjectProperties>();
  result->Anchor = own->Anchor;
  result->ShapeName = own->ShapeName;
  result->ObjectType = own->ObjectType;
  result->Text = own->Text;
  result->Print = own->Print;
  result->Hidden = !own->Visible;
  // A shape without an OBJ keeps the default object id and lock.
  if (const RUrObj* obj = RUrObj::OfShape(OwnShape(&container))) {
    result->ObjectId = obj->GetId();
    result->Lock = obj->Get_IsLocked();
  }
  result->ShapeProperties = std::move(shape);
  return result;
}

// A path that leads nowhere throws an error naming the path, unlike the lookup by shape id, which
// returns null.
std::unique_ptr<TObjectProperties> TDrawing::GetObjectProperties(int32_t objectIndex, std::u16string_view path,
                                                                 TExcelFile& workbook, bool withOptions) {
  CheckPatriarch();
  TEscherContainerRecord* shape = path.empty() ? ObjectContainer(objectIndex)
                                               : TEscherNavigator::Navigate(*DwgCache, objectIndex, path);
  if (!shape) XlsMessages::ThrowException(XlsErr{56}, {std::u16string(path)});
  return DescribeObject(*shape, workbook, withOptions);
}

// Describes the whole top-level object even when the id belongs to a member of a group; the
// member's path is found but not used.
std::unique_ptr<TObjectProperties> TDrawing::GetObjectPropertiesByShapeId(int64_t shapeId, TExcelFile& workbook,
                                                                          bool withOptions) {
  // A drawing without objects holds no shape of any id.
  std::u16string path;
  const int32_t index = FindObjectByShapeId(shapeId, path);
  if (index < 0) return nullptr;
  TEscherContainerRecord* root = ObjectContainer(index);
  return root ? DescribeObject(*root, workbook, withOptions) : nullptr;
}

// ---- form controls

int32_t TDrawing::GetObjectType(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  return obj ? obj->Get_ObjType() : -1;
}

// A shape without an OBJ also reads as unchecked, so the result alone does not show whether there
// is a checkbox.
TCheckboxState TDrawing::GetStoredCheckboxState(int32_t objectIndex, std::u16string_view path) {
  const RUrObj* obj = FindObj(objectIndex, path);
  return obj ? obj->GetCheckbox() : TCheckboxState::Unchecked;
}

void TDrawing::SetStoredCheckboxState(int32_t objectIndex, std::u16string_view path, TCheckboxState state) {
  if (RUrObj* obj = FindObj(objectIndex, path)) obj->SetCheckbox(state);
}

// ---- pictures

std::u16string TDrawing::ImageName(int32_t imageIndex) const { return GetBlip(imageIndex)->Get_ShapeName(); }

// The index counts objects when byObject is true and images otherwise; the path matters only for
// objects.
TEscherOPTRecord* TDrawing::PictureOpt(int32_t index, std::u16string_view path, bool byObject) const {
  if (byObject) return FindOpt(index, path);
  return GetBlip(index);
}

// Without a picture the result is Unknown and the stream is left untouched. A picture with no
// bytes also writes nothing, but its type is still returned.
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
