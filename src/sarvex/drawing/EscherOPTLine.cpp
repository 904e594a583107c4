// Lines, arrow shapes, anchors, geometry and the named properties of a shape's option table.
#include <algorithm>
#include <cmath>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/IRowColSize.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherColor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecordCache.h"
#include "sarvex/drawing/ShapePresets.h"
#include "sarvex/drawing/Txo.h"

namespace sarvex {

namespace {

constexpr int32_t LineColor = 0x1C0;
constexpr int32_t LineWidth = 0x1CB;
constexpr int32_t LineCompound = 0x1CD;
constexpr int32_t LineDashing = 0x1CE;
constexpr int32_t LineStartArrowhead = 0x1D0;
constexpr int32_t LineEndArrowhead = 0x1D1;
constexpr int32_t LineStartArrowWidth = 0x1D2;
constexpr int32_t LineStartArrowLength = 0x1D3;
constexpr int32_t LineEndArrowWidth = 0x1D4;
constexpr int32_t LineEndArrowLength = 0x1D5;
constexpr int32_t LineJoinStyle = 0x1D6;
constexpr int32_t LineEndCapStyle = 0x1D7;
// One 32-bit word holds several flags. The low half carries their values and the same bit 16
// places higher marks a value as set, which is how the 16-bit GetBool reads it.
constexpr int32_t LineGroup = 0x1FF;
constexpr int32_t ShadowColor = 0x201;
constexpr int32_t ShadowHighlight = 0x202;
constexpr int32_t ShadowOpacity = 0x204;
constexpr int32_t AdjustValue = 327;
constexpr int32_t Adjust2Value = 328;

// A stored code outside its enumeration reads as the default.
template <class E>
E Code(int32_t value, int32_t last, E defaultValue) {
  // With last = 5, a stored 7 gives the default, and so does 0xFFFFFFFF, which arrives here as -1.
  return value >= 0 && value <= last ? static_cast<E>(value) : defaultValue;
}

int32_t Or(const Nullable<int32_t>& value, int32_t defaultValue) {
  return value.GetHasValue() ? value.GetValue() : defaultValue;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double v) { return std::nearbyint(v); }

// The clamp has to come before the cast, because converting a double outside the int32 range is
// undefined behaviour.
int32_t ToInt32(double v) { return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX))); }

} // namespace

// ---- lines

void TEscherOPTRecord::SetLineStyle(TExcelFile* workbook, const IShapeLinePtr& line, TSystemColor fallback) {
  // Kept as given, so GetLine answers with a clone of this line from now on and no longer reads
  // the options written below. A null line clears it and GetLine goes back to the table.
  RawShapeLine = line;
  IFillStylePtr style;
  // With a workbook the line resolves its own fill. Without one only a fill set directly on the
  // line's style counts, and a line with no style leaves this null.
  if (line) style = workbook ? line->GetLineFill(*workbook) : line->Get_LineStyle() ? line->Get_LineStyle()->Get_Fill() : nullptr;
  // Only a solid fill writes a colour; for other fills the LineColor entry stays as it was.
  if (style && style->Get_FillStyleType() == TFillStyleType::SolidFill)
    SetBiff8Fill(workbook, LineColor, fallback, static_cast<const TSolidFill&>(*style).Get_Color());
  // An explicit NoFill hides the line even if the line says it is present, while a missing fill
  // leaves the decision to Get_HasLine.
  const bool hasLine = line && !(style && style->Get_FillStyleType() == TFillStyleType::NoFill) && line->Get_HasLine();
  SetBoolFillProp(hasLine, LineGroup, 3);
  // Width, dashing and arrows can only be resolved against a workbook, so without one their
  // entries keep their earlier values.
  if (!line || !workbook) return;
  // The last argument is the value that absence stands for: SetUIntProperty drops an entry equal
  // to it. These defaults must match the ones GetLine passes when it reads, or a dropped entry
  // would come back as something else.
  SetIntProperty(LineWidth, line->GetWidth(*workbook, TLineStyle_DefaultWidth()), TLineStyle_DefaultWidth());
  SetIntProperty(LineDashing, static_cast<int32_t>(line->GetDashing(*workbook, TLineDashing::Solid)), 0);
  const auto arrow = [&](const TLineArrow& a, int32_t head, int32_t length, int32_t width) {
    SetIntProperty(head, static_cast<int32_t>(a.Style), 0);
    SetIntProperty(length, static_cast<int32_t>(a.Len), 1);
    SetIntProperty(width, static_cast<int32_t>(a.Width), 1);
  };
  arrow(line->GetHeadArrow(*workbook), LineStartArrowhead, LineStartArrowLength, LineStartArrowWidth);
  arrow(line->GetTailArrow(*workbook), LineEndArrowhead, LineEndArrowLength, LineEndArrowWidth);
}

IShapeLinePtr TEscherOPTRecord::GetLine(TExcelFile* workbook, bool alwaysLine, bool lineDefault, bool asShadow,
                                        int32_t shadowIndex) const {
  // A line kept by SetLineStyle wins over the table and over all the arguments, including the
  // shadow ones. The clone keeps a caller's edits away from this record.
  if (RawShapeLine) return RawShapeLine->Clone();
  const uint32_t value = GetUInt(LineColor, 0);
  // If the high half does not mark bit 0x08 as set, lineDefault decides. For example 0x00080000
  // means no line whatever the default, and a missing entry means lineDefault.
  const bool hasLine = GetBool(LineGroup, uint16_t{0x08}, lineDefault);
  if (!alwaysLine && !hasLine) return nullptr;
  const int32_t width = GetInt(LineWidth, TLineStyle_DefaultWidth());
  TDrawingColor color;
  const bool visible = ColorFromLong(value, workbook, color, 0, false, 1.0);
  if (!alwaysLine && !visible) return nullptr;
  // For a shadow the line keeps its width and style but takes the shadow's colour: indexes up to 1
  // use ShadowColor, higher ones ShadowHighlight. The opacity is a 16.16 number, so 0x8000 is one
  // half. This step can return null even when alwaysLine is set.
  if (asShadow) {
    const int32_t id = shadowIndex <= 1 ? ShadowColor : ShadowHighlight;
    if (!ColorFromLong(id, 0x808080, color, 0, true, workbook, Get1616(ShadowOpacity, 1.0))) return nullptr;
  }
  // Bit 0x40 must be marked and on, while bit 0x20 counts as on unless it is marked off.
  const bool inset = GetBool(LineGroup, uint16_t{0x40}, false) && GetBool(LineGroup, uint16_t{0x20}, true);
  const auto arrow = [&](int32_t head, int32_t length, int32_t arrowWidth) {
    return TLineArrow::Create(Code(GetInt(head, 0), 5, TArrowStyle::None),
                              Code(GetInt(length, 1), 2, TArrowLen::Medium),
                              Code(GetInt(arrowWidth, 1), 2, TArrowWidth::Medium));
  };
  // Each stored code is checked against the last value of its enumeration, so a damaged entry
  // falls back to a plain style instead of becoming an invalid enum value.
  ILineStylePtr style = TLineStyle_Create(
      TSolidFill_Create(color), width, inset ? TPenAlignment::Inset : TPenAlignment::Center,
      Code(GetInt(LineEndCapStyle, 2), 2, TLineCap::Flat), Code(GetInt(LineCompound, 0), 4, TCompoundLineType::Single),
      Code(GetInt(LineDashing, 0), 10, TLineDashing::Solid), Code(GetInt(LineJoinStyle, 1), 2, TLineJoin::Miter),
      arrow(LineStartArrowhead, LineStartArrowLength, LineStartArrowWidth),
      arrow(LineEndArrowhead, LineEndArrowLength, LineEndArrowWidth));
  // With alwaysLine a shape whose line is switched off still gets a style; hasLine then carries
  // the real state.
  return TShapeLine_Create(hasLine, std::move(style));
}

// ---- arrows

bool TEscherOPTRecord::IsArrow(int32_t shapeType) { return TShapePresets::IsArrow(static_cast<TShapeType>(shapeType)); }

// These types measure their length along the height of the anchor in CalcArrowDimensions; the
// others use the width.
bool TEscherOPTRecord::IsVertArrow() const {
  switch (Get_ShapeType()) {
  case 67: case 68: case 70: case 79: case 80: case 82: return true;
  default: return false;
  }
}

// For these types the length adjustment is used as it stands. For the others it is mirrored as
// 21600 minus the value, in both directions of the conversion, so the two places must agree on
// this list.
bool TEscherOPTRecord::IsReverseArrow() const {
  switch (Get_ShapeType()) {
  case 66: case 68: case 69: case 70: case 77: case 79: return true;
  default: return false;
  }
}

// Type 70 swaps the two option ids. GetArrowAdj2 makes the opposite choice, so the two always name
// different ids.
int32_t TEscherOPTRecord::GetArrowAdj1() const { return Get_ShapeType() == 70 ? Adjust2Value : AdjustValue; }

int32_t TEscherOPTRecord::GetArrowAdj2() const { return Get_ShapeType() == 70 ? AdjustValue : Adjust2Value; }

// Both results stay 0 when the shape has no anchor record or no sizes are given, and callers must
// check for that before dividing. With h = 40 and w = 100 the thickness is 40, and the length is
// 100, or 40 for a vertical type.
void TEscherOPTRecord::CalcArrowDimensions(const IRowColSize* sizes, double& length, double& thickness) const {
  double h = 0, w = 0;
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  const auto* anchorRecord = container ? container->FindRec<TEscherImageAnchorRecord>() : nullptr;
  if (anchorRecord && sizes) anchorRecord->GetAnchor().Inc().CalcImageCoords(*sizes, h, w);
  length = IsVertArrow() ? h : w;
  thickness = std::min(h, w);
}

// Turns the adjust values held in the table into the ones written for an arrow of this size on the
// sheet. The table itself is not changed; GetBiff8Data swaps the results in while it encodes.
std::map<int32_t, TEscherSubRecordValue> TEscherOPTRecord::GetArrowExtra(const IRowColSize* sizes) const {
  double length = 0, thickness = 0;
  CalcArrowDimensions(sizes, length, thickness);
  std::map<int32_t, TEscherSubRecordValue> extra;
  int32_t first = 0;
  if (length != 0) {
    // With a stored 10800, length 200 and thickness 100 this gives 10800 / 200 * 100 = 5400, which
    // is written as 5400 for a reversed type and as 16200 for the others. The clamp keeps very
    // short arrows within 0 to 21600.
    const double x = std::clamp(GetInt(Adjust2Value, 10800) / length * thickness, 0.0, 21600.0);
    const int32_t r = static_cast<int32_t>(RoundEven(x));
    first = IsReverseArrow() ? r : 21600 - r;
  }
  extra[GetArrowAdj1()] = TEscherSubRecordValue(static_cast<uint32_t>(first));
  // A stored 0 gives 10800 and a stored 5400 gives 10800 - 2700 = 8100.
  extra[GetArrowAdj2()] = TEscherSubRecordValue(static_cast<uint32_t>(10800 - GetInt(AdjustValue, 0) / 2));
  return extra;
}

int32_t TEscherOPTRecord::ConvertAdjustFromBiff8(const IRowColSize* sizes, int32_t id, std::u16string_view presetName,
                                                 int64_t value) const {
  // For arrows the value argument is not used: each result is computed from the other adjust entry
  // of the table, because the two values trade places between the formats.
  if (IsArrow()) {
    if (id == GetArrowAdj2()) return GetArrowAdjust1FromBiff8(GetInt(AdjustValue, 0), sizes);
    // A missing entry counts as 5400, giving (10800 - 5400) / 10800 * 100000 = 50000.
    if (id == GetArrowAdj1()) return ToInt32(RoundEven((10800.0 - GetInt(Adjust2Value, 5400)) / 10800.0 * 100000.0));
  }
  return TShapePresets::ConvertAdjustFromBiff8(value);
}

int32_t TEscherOPTRecord::GetArrowAdjust1FromBiff8(int64_t value, const IRowColSize* sizes) const {
  double length = 0, thickness = 0;
  CalcArrowDimensions(sizes, length, thickness);
  // Without a known size the proportion cannot be worked out, and the division below would fail,
  // so the adjustment becomes 0.
  if (length == 0 || thickness == 0) return 0;
  const double v = static_cast<double>(IsReverseArrow() ? value : 21600 - value);
  // For a type that is not reversed, 16200 gives v = 5400, a quarter of 21600. With length 200 and
  // thickness 100 the result is 25000 * 2 = 50000.
  return ToInt32(RoundEven(v / 21600.0 * 100000.0 * length / thickness));
}

// ---- anchors

void TEscherOPTRecord::GetAnchor(std::vector<int64_t>& bounds, TClientAnchor& anchor) const {
  // The anchor is reset first, so each early return below leaves either an empty anchor or the
  // sheet anchor. On entry bounds holds the coordinate space of the enclosing group.
  anchor = TClientAnchor();
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  if (!DwgCache || !container) return;
  if (const auto* anchorRecord = container->FindRec<TEscherImageAnchorRecord>()) anchor = anchorRecord->GetAnchor();
  const auto* group = dynamic_cast<const TEscherSpgrContainerRecord*>(container->Parent);
  if (!group || group->ContainedRecords->Get_Count() == 0) return;
  // The first record of a group is the group's own shape. Its child anchor is measured in the
  // outer bounds, so it has to be computed before bounds is replaced by the group's own space,
  // which the following members need.
  if (group->ContainedRecords->Get_Item(0) == container) {
    const auto* spgr = container->FindRec<TEscherSpgrRecord>();
    if (!spgr) return;
    if (container->ChildAnchor) CalcChildCoords(bounds, container->ChildAnchor, anchor);
    bounds = spgr->Get_Bounds64();
  } else if (container->ChildAnchor) {
    CalcChildCoords(bounds, container->ChildAnchor, anchor);
  }
}

// Expresses a child's rectangle as fractions of its group's space. Bounds 0, 0, 200, 100 and a
// child at 50, 25, 150, 75 give 0.25, 0.25, 0.75, 0.75. The anchor is overwritten even when
// nothing can be computed.
void TEscherOPTRecord::CalcChildCoords(const std::vector<int64_t>& bounds, const TEscherChildAnchorRecord* child,
                                       TClientAnchor& anchor) {
  anchor = TClientAnchor();
  if (bounds.size() < 4 || !child) return;
  const double w = static_cast<double>(bounds[2] - bounds[0]);
  const double h = static_cast<double>(bounds[3] - bounds[1]);
  // An empty or inverted space would divide by zero or flip the shape, so the anchor stays empty.
  if (!(w > 0 && h > 0)) return;
  const std::vector<int64_t> c = child->Get_Bounds64();
  anchor.ChildAnchor = TChildAnchor::Create((c[0] - bounds[0]) / w, (c[1] - bounds[1]) / h, (c[2] - bounds[0]) / w,
                                            (c[3] - bounds[1]) / h);
}

THeaderOrFooterAnchor TEscherOPTRecord::GetHeaderAnchor() const {
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  const auto* record = container ? container->FindRec<TEscherHeaderAnchorRecord>() : nullptr;
  if (!record) return THeaderOrFooterAnchor::Create(0, 0);
  return THeaderOrFooterAnchor::Create(record->HFValue1, record->HFValue2);
}

void TEscherOPTRecord::SetAnchor(const TClientAnchor& anchor, const IRowColSize*) {
  auto* container = dynamic_cast<TEscherSpContainerRecord*>(Parent);
  if (!DwgCache || !container) return;
  // Only an anchor record that already exists is updated; none is created, and a shape outside a
  // drawing is left alone.
  if (auto* record = container->FindRec<TEscherImageAnchorRecord>()) record->SetAnchor(anchor);
}

void TEscherOPTRecord::SetAnchor(const THeaderOrFooterAnchor& anchor) {
  auto* container = dynamic_cast<TEscherSpContainerRecord*>(Parent);
  if (!DwgCache || !container) return;
  if (auto* record = container->FindRec<TEscherHeaderAnchorRecord>()) {
    record->HFValue1 = static_cast<uint32_t>(anchor.Width);
    record->HFValue2 = static_cast<uint32_t>(anchor.Height);
  }
}

int32_t TEscherOPTRecord::Get_Row() const {
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  const auto* record = DwgCache && container ? container->FindRec<TEscherImageAnchorRecord>() : nullptr;
  return record ? record->Row1 : 0;
}

// ---- client data

const RUrObj* TEscherOPTRecord::GetObj() const {
  if (const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent)) {
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i) {
      const auto* data = dynamic_cast<const TEscherClientDataRecord*>(container->ContainedRecords->Get_Item(i));
      // A text box record also passes the cast to client data, so it is excluded here to keep the
      // search on the shape's object.
      if (data && !dynamic_cast<const TEscherClientTextBoxRecord*>(data))
        if (const auto* obj = dynamic_cast<const RUrObj*>(data->ClientData.get())) return obj;
    }
  }
  // A table built from an anchor and an object has no container and carries the object itself.
  // Either way the pointer remains owned by the record it came from.
  return FObj.get();
}

TTXO* TEscherOPTRecord::GetTXO() const {
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  const auto* box = container ? container->FindRec<TEscherClientTextBoxRecord>() : nullptr;
  return box ? box->Txo() : nullptr;
}

void TEscherOPTRecord::AddShapeId() {
  if (DwgCache && DwgCache->OptByName) DwgCache->OptByName->AddShapeId(this);
}

// Like the similar queries below, this answers false for a shape that has no object.
bool TEscherOPTRecord::Get_IsActiveXWithData() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsActiveXWithData();
}

bool TEscherOPTRecord::Get_IsFormControl() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsFormControl();
}

bool TEscherOPTRecord::Get_IsOleObject() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsOleObject();
}

bool TEscherOPTRecord::GetRelatedParts() const {
  const RUrObj* obj = GetObj();
  return RelatedParts || (obj && obj->GetRelatedParts());
}

bool TEscherOPTRecord::Get_IsOleIcon() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsOleIcon();
}

bool TEscherOPTRecord::Get_IsOleDDE() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsOleDDE();
}

bool TEscherOPTRecord::Get_IsOleAutoload() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsOleAutoLoad();
}

bool TEscherOPTRecord::Get_IsActiveXOrFormControl() const {
  const RUrObj* obj = GetObj();
  return obj && obj->Get_IsActiveXOrFormControl();
}

TCellAddressRange TEscherOPTRecord::GetImageLink(TExcelFile& workbook) const {
  const RUrObj* obj = GetObj();
  // Only a camera object has a linked range; everything else gives the null range.
  if (!obj || !obj->Get_IsCamera()) return TCellAddressRange::Null();
  return obj->GetObjectInputRange(workbook, TObjFt::PictFmla);
}

// ---- geometry

void TEscherOPTRecord::SetShapeGeom(TExcelFile*, const IShapeGeomPtr& geom) { ShapeGeom = geom; }

IShapeGeomPtr TEscherOPTRecord::GetGeom(const IRowColSize* context) const {
  // The stored geometry itself is handed out, not a clone, so changes made through it reach this
  // record.
  if (ShapeGeom) return ShapeGeom;
  const auto name = TDrawingPresetGeom::ShapeTypeToString(static_cast<TShapeType>(Get_ShapeType()));
  return name ? CreateGeom(*name, context) : nullptr;
}

IShapeGeomPtr TEscherOPTRecord::CreateGeom(std::u16string_view presetName, const IRowColSize* context) const {
  IShapeGeomPtr geom = TShapeGeom_Create(std::u16string(presetName));
  const TShapePresets::TShapeList& presets = TShapePresets::ShapeList();
  const auto preset = presets.find(std::u16string(presetName));
  // A name without a preset still gives a geometry, only with no adjust values.
  if (preset == presets.end()) return geom;
  const TShapeGuideList& guides = preset->second->AvList();
  for (int32_t i = 0; i < guides.Get_Count(); ++i) {
    const IShapeGuidePtr& guide = guides.Get_Item(i);
    int32_t option = 0;
    // Guides with no counterpart among the options are skipped and do not appear in the result.
    if (!TShapePresets::GetBiff8Adjust(guide->Name(), option)) continue;
    int64_t value = 0;
    if (Has(option)) {
      value = GetInt(option, 0);
    } else {
      TEvalId evalId(TDrawingRelativeRect::Create());
      // The factor 0.216 is 21600 / 100000, so a preset default of 50000 becomes 10800, the scale
      // in which a stored option would be.
      value = static_cast<int64_t>(RoundEven(guide->Value(0, evalId) * 0.216));
    }
    const int32_t converted = ConvertAdjustFromBiff8(context, option, presetName, value);
    geom->AvList().Add(std::make_shared<TShapeGuide>(guide->Name(), std::make_unique<TShapeVal>(converted)));
  }
  return geom;
}

IShapeGeomPtr TEscherOPTRecord::GetFinalShapeGeom() const {
  if (!ShapeGeom) return nullptr;
  if (const auto name = TDrawingPresetGeom::ShapeTypeToString(static_cast<TShapeType>(Get_ShapeType()))) {
    const TShapePresets::TShapeList& presets = TShapePresets::ShapeList();
    const auto preset = presets.find(std::u16string(*name));
    // The preset's definition is cloned with the adjust values of the stored geometry. Only a
    // shape type with no known preset falls through to a plain clone.
    if (preset != presets.end()) return preset->second->Clone(ShapeGeom->AvList());
  }
  return ShapeGeom->Clone();
}

// ---- text body

void TEscherOPTRecord::SetBodyPr(std::shared_ptr<TBodyPr> bodyPr) {
  BodyPr = std::move(bodyPr);
  if (!BodyPr) return;
  // An inset that is missing or equal to its default leaves no entry in the table.
  SetIntProperty(0x81, Or(BodyPr->LIns, 91440), 91440);
  SetIntProperty(0x82, Or(BodyPr->TIns, 45720), 45720);
  SetIntProperty(0x83, Or(BodyPr->RIns, 91440), 91440);
  SetIntProperty(0x84, Or(BodyPr->BIns, 45720), 45720);
  SetIntProperty(0x87, BodyPr->Get_AnchorText(), 0);
  // Clears the flag together with its mark in the high half, leaving the other flags of the word
  // alone.
  SetBoolProperty(191, ~uint32_t{0x00080008}, true, false);
  if (BodyPr->AutoFit != 0)
    SetBoolProperty(191, 0x00020002, false, true);
  else
    SetBoolProperty(191, ~uint32_t{0x00020002}, true, false);
  if (!BodyPr->WrapText) SetIntProperty(0x85, 2, 0);
}

// ---- named properties

int32_t TEscherOPTRecord::Get_ShapeType() const {
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  // 0xFFF stands for a table that is not attached to a shape.
  return container && container->Sp ? container->Sp->Get_ShapeType() : 0xFFF;
}

// The 32-bit mask picks the other GetBool overload, which needs both the flag and its mark: a
// shape is hidden only when both bits are on.
bool TEscherOPTRecord::Get_Visible() const { return !GetBool(959, uint32_t{0x00020002}); }

void TEscherOPTRecord::Set_Visible(bool value) {
  if (value)
    SetBoolProperty(959, ~uint32_t{0x2}, true, false);
  else
    SetBoolProperty(959, 0x00020002, false, true);
}

bool TEscherOPTRecord::Get_PreferRelativeSize() const {
  return GetBool(831, uint16_t{0x10}, IsPicture.value_or(false));
}

void TEscherOPTRecord::Set_PreferRelativeSize(bool value) {
  if (value) {
    SetBoolProperty(831, 0x00100010, false, true);
  } else {
    // Turning it off takes two steps: clear both bits, then set the mark alone, so 0x00100010 ends
    // as 0x00100000. Without the mark the getter would fall back to IsPicture and answer true for
    // a picture.
    SetBoolProperty(831, ~uint32_t{0x00100010}, true, false);
    SetBoolProperty(831, 0x00100000, false, true);
  }
}

bool TEscherOPTRecord::Get_LockAspectRatio() const { return GetBool(127, uint16_t{0x80}, IsPicture.value_or(false)); }

void TEscherOPTRecord::Set_LockAspectRatio(bool value) {
  if (value) {
    SetBoolProperty(127, 0x00800080, false, true);
  } else {
    SetBoolProperty(127, ~uint32_t{0x00800080}, true, false);
    // The mark makes this an explicit false, which a picture needs because its default is true.
    SetBoolProperty(127, 0x00800000, false, true);
  }
}

void TEscherOPTRecord::Set_Grayscale(bool value) {
  if (value)
    SetBoolProperty(319, 0x00040004, false, true);
  else
    SetBoolProperty(319, ~uint32_t{0x00040004}, true, false);
}

void TEscherOPTRecord::Set_BiLevel(bool value) {
  if (value)
    SetBoolProperty(319, 0x00020002, false, true);
  else
    SetBoolProperty(319, ~uint32_t{0x00020002}, true, false);
}

std::u16string TEscherOPTRecord::Get_AltText() const {
  std::u16string text = GetString(0x381);
  // A shape with no text of its own answers with its file name.
  return text.empty() ? Get_FileName() : text;
}

TCropArea TEscherOPTRecord::Get_CropArea() const {
  return TCropArea::Create(GetInt(0x100, 0), GetInt(0x101, 0), GetInt(0x102, 0), GetInt(0x103, 0));
}

void TEscherOPTRecord::Set_CropArea(const TCropArea& value) {
  // A null area removes all four entries, the last id included; otherwise each side equal to 0 is
  // dropped on its own.
  if (value.IsNull()) {
    RemoveProperties(0x100, 0x103);
    return;
  }
  SetIntProperty(0x100, value.CropFromTop, 0);
  SetIntProperty(0x101, value.CropFromBottom, 0);
  SetIntProperty(0x102, value.CropFromLeft, 0);
  SetIntProperty(0x103, value.CropFromRight, 0);
}

int64_t TEscherOPTRecord::Get_TransparentColor() const {
  const uint32_t v = GetUInt(0x107, 0xFFFFFFFF);
  // 0xFFFFFFFF means no transparent colour and is reported as -1. Setting -1 casts back to
  // 0xFFFFFFFF, which equals the default and so removes the entry.
  return v == 0xFFFFFFFF ? -1 : static_cast<int64_t>(v);
}

void TEscherOPTRecord::Set_TransparentColor(int64_t value) {
  SetUIntProperty(0x107, static_cast<uint32_t>(value), 0xFFFFFFFF);
}

} // namespace sarvex
