// Fills of a shape's option table: DrawingML fills written as options and read back, blend
// arrays, and the picture references of the table.
#include <algorithm>
#include <cmath>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherColor.h"
#include "sarvex/drawing/EscherGraphToBSE.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecordCache.h"

namespace sarvex {

namespace {

constexpr int32_t FillType = 0x180;
constexpr int32_t FillColor = 0x181;
constexpr int32_t FillOpacity = 0x182;
constexpr int32_t FillBackColor = 0x183;
constexpr int32_t FillBackOpacity = 0x184;
constexpr int32_t FillBlip = 0x186;
// Degrees, stored as a 16.16 fixed-point number.
constexpr int32_t FillAngle = 0x18B;
// A percentage; GetGradientBrush limits it to -100 to 100.
constexpr int32_t FillFocus = 0x18C;
constexpr int32_t FillShadeColors = 0x197;
// Holds flags, not one number: each flag has a value bit and, 16 bits higher, a bit that says the
// value is given.
constexpr int32_t FillGroup = 0x1BF;

IFillStylePtr StyleOf(TExcelFile* workbook, const IShapeFill& fill) {
  if (workbook) return fill.GetFill(*workbook);
  return fill.Get_FillStyle();
}

// The enum value is the index into the table, so the table must keep the order of TXlsImgType. A
// value past the end gives an empty string.
std::u16string ContentTypeOf(TXlsImgType type) {
  static constexpr std::u16string_view types[] = {u"image/x-emf", u"image/x-wmf", u"image/jpeg", u"image/png",
                                                  u"image/bmp",   u"image/pict",  u"image/tiff", u"image/gif"};
  const auto i = static_cast<size_t>(type);
  return i < std::size(types) ? std::u16string(types[i]) : std::u16string();
}

// Positions are held within 0 to 1, so small rounding errors in computed ones cannot leave the
// range: 1.02 becomes 1.
TDrawingGradientStop Stop(const TDrawingColor& color, double position) {
  return TDrawingGradientStop::Create(color, std::clamp(position, 0.0, 1.0));
}

} // namespace

// ---- writing fills

void TEscherOPTRecord::SetFillColor(TExcelFile* workbook, const IShapeFillPtr& fill, bool filledDefault,
                                    TSystemColor fallback) {
  RawShapeFill = fill;
  // A null fill leaves style null too. Then only the filled flag is written, from filledDefault,
  // and the colour options stay as they are.
  const IFillStylePtr style = fill ? StyleOf(workbook, *fill) : nullptr;
  const bool filled = fill ? fill->Get_HasFill() : filledDefault;
  SetBoolFillProp(filled, FillGroup, 4);
  if (!style) return;
  switch (style->Get_FillStyleType()) {
  case TFillStyleType::SolidFill: {
    const auto& solid = static_cast<const TSolidFill&>(*style);
    SetBiff8Fill(workbook, FillColor, fallback, solid.Get_Color());
    SetBiff8Transform(solid.Get_Color().GetColorTransform(), false);
    break;
  }
  case TFillStyleType::GradientFill:
    SetGradient(static_cast<const TGradientFill&>(*style), workbook, fallback);
    break;
  case TFillStyleType::BlipFill: {
    const auto& blipFill = static_cast<const TBlipFill&>(*style);
    // There is nothing to put in the picture store without picture bytes, and SetBlipFill relies
    // on this check when it uses the blip.
    if (!blipFill.Get_Blip() || blipFill.Get_Blip()->Get_PictureData().empty()) return;
    SetBlipFill(blipFill);
    break;
  }
  default:
    return;
  }
  // Writing the fill colour dropped the kept fill.
  RawShapeFill = fill;
}

// Gives one of two forms. A system colour becomes 0x08000000 plus its index; other colours are
// resolved through the workbook and packed with red in the low byte, so red 255, green 128, blue 0
// gives 0x000080FF.
uint32_t TEscherOPTRecord::GetBiff8Fill(TExcelFile* workbook, TSystemColor fallback, const TDrawingColor& color) {
  if (color.ColorType() == TDrawingColorType::System) {
    int32_t index = TDrawingColor::SysColorToBiff8(color.System());
    // A system colour without an index borrows that of the fallback; if that has none either, the
    // line below settles on index 0.
    if (index < 0) index = TDrawingColor::SysColorToBiff8(fallback);
    return 0x08000000u | static_cast<uint32_t>(std::max(index, 0));
  }
  const TUIColor c = color.ToColor(workbook);
  return static_cast<uint32_t>(c.R()) | static_cast<uint32_t>(c.G()) << 8 | static_cast<uint32_t>(c.B()) << 16;
}

void TEscherOPTRecord::SetBiff8Fill(TExcelFile* workbook, int32_t id, TSystemColor fallback,
                                    const TDrawingColor& color) {
  SetLongProperty(id, GetBiff8Fill(workbook, fallback, color));
}

// Only alpha transforms matter here, since opacity has an option of its own. If there are several,
// the last one stays.
void TEscherOPTRecord::SetBiff8Transform(std::span<const TColorTransform> transforms, bool isBack) {
  for (const TColorTransform& t : transforms)
    if (t.TransformType == TColorTransformType::alpha)
      SetInt1616Property(isBack ? FillBackOpacity : FillOpacity, 1.0, t.Value);
}

// With bit 4, m is 0x10 and the pair of bits is 0x00100010. True sets both bits. False must set
// the upper one alone, because a flag with neither bit reads as true.
void TEscherOPTRecord::SetBoolFillProp(bool value, int32_t groupId, int32_t bit) {
  // Unspecified reads as true, as the option bag reads it.
  const uint32_t m = 1u << bit;
  // Nothing is written if the flag already reads as wanted, so an unspecified flag stays
  // unspecified when true is asked for.
  if (GetBool(groupId, static_cast<uint16_t>(m), true) == value) return;
  if (value) {
    SetBoolProperty(groupId, m | m << 16, false, true);
  } else {
    // Both bits are cleared first, since setting the upper bit alone would leave an old value bit
    // standing.
    SetBoolProperty(groupId, ~(m | m << 16), true, false);
    SetBoolProperty(groupId, m << 16, false, true);
  }
}

// The two end stops go into the two colour options, and further stops need the blend array. Path
// gradients keep the stop order. The others are written reversed: the first stop becomes the back
// colour and the array is built with invert set, so colours and array agree.
void TEscherOPTRecord::SetGradient(const TGradientFill& gradient, TExcelFile* workbook, TSystemColor fallback) {
  const std::vector<TDrawingGradientStop>& stops = gradient.Get_GradientStops();
  const TDrawingGradientDef* def = gradient.Get_GradientDef();
  const auto color = [&](int32_t colorId, bool isBack, const TDrawingGradientStop& stop) {
    SetBiff8Fill(workbook, colorId, fallback, stop.Get_Color());
    SetBiff8Transform(stop.Get_Color().GetColorTransform(), isBack);
  };
  if (dynamic_cast<const TDrawingPathGradient*>(def)) {
    if (!stops.empty()) {
      color(FillColor, false, stops.front());
      color(FillBackColor, true, stops.back());
    }
    // Two stops fit in the two colour options, so the array is written only from three stops on.
    if (stops.size() > 2) SetByteArrayProperty(FillShadeColors, GetBiff8Blending(stops, workbook, false, fallback));
    SetIntProperty(FillType, 5);
    return;
  }
  SetIntProperty(FillType, 7);
  if (!stops.empty()) {
    color(FillBackColor, true, stops.front());
    color(FillColor, false, stops.back());
  }
  if (stops.size() > 2) SetByteArrayProperty(FillShadeColors, GetBiff8Blending(stops, workbook, true, fallback));
  if (const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(def)) {
    // The option counts its angle differently from DrawingML: 0 becomes 90, and 135 becomes -45.
    // fmod keeps the minus sign, so the next line turns -45 into 315.
    double angle = std::fmod(90 - linear->Get_Angle(), 360.0);
    if (angle < 0) angle += 360;
    SetInt1616Property(FillAngle, 0.0, angle);
  }
}

// The layout is a six-byte header, with the count twice and the element size 8, followed by a
// colour and a 16.16 position for each stop. Three stops take 30 bytes.
std::vector<uint8_t> TEscherOPTRecord::GetBiff8Blending(std::span<const TDrawingGradientStop> stops,
                                                        TExcelFile* workbook, bool invert, TSystemColor fallback) {
  // The array's counts are 16-bit: more stops than that are not written.
  const size_t n = std::min<size_t>(stops.size(), 0xFFFF);
  std::vector<uint8_t> out(6 + 8 * n, 0);
  BitOps::SetWord(out, 0, static_cast<int32_t>(n));
  BitOps::SetWord(out, 2, static_cast<int32_t>(n));
  BitOps::SetWord(out, 4, 8);
  for (size_t k = 0; k < n; ++k) {
    // Inverting reads the stops backwards and also mirrors their positions, which keeps them
    // ascending: 0, 0.3, 1 is written as 0, 0.7, 1.
    const TDrawingGradientStop& stop = stops[invert ? n - 1 - k : k];
    const int32_t at = static_cast<int32_t>(6 + 8 * k);
    BitOps::SetCardinal(out, at, GetBiff8Fill(workbook, fallback, stop.Get_Color()));
    BitOps::SetCardinal(out, at + 4, To1616(invert ? 1 - stop.Get_Position() : stop.Get_Position()));
  }
  return out;
}

void TEscherOPTRecord::SetBlipFill(const TBlipFill& blipFill) {
  // Type 3 is a stretched picture and 2 stands for other fill modes; GetFillColor reads both as
  // pictures.
  SetIntProperty(FillType, dynamic_cast<const TBlipFillStretch*>(blipFill.Get_FillMode()) ? 3 : 2);
  AddBlip(FillBlip, blipFill.Get_Blip()->Get_PictureData());
}

void TEscherOPTRecord::AddBlip(int32_t id, std::span<const uint8_t> pictureBytes) {
  // A picture fill is stored as the drawing stores pictures.
  TXlsImgType type = TImageUtils::GetImageType(pictureBytes);
  // Declared out here because stored is only a view, which may point into this buffer until AddImg
  // has used it.
  std::vector<uint8_t> png;
  const std::span<const uint8_t> stored = TDrawing::StorablePicture(pictureBytes, type, png);
  // The new reference is taken before the old one is given back. If the option already shows the
  // same picture, the entry's count goes from 1 to 2 and back to 1, and never reaches zero.
  const int32_t position = AddImg(stored, type);
  // From here the entry is held by pointer, since an insert into the store can shift positions.
  auto* entry = static_cast<TEscherBSERecord*>(DwgGroupCache->BStore->ContainedRecords->Get_Item(position));
  // A reference the option already held is given back.
  if (const TEscherSubRecordValue* old = Get(id); old && old->Get_IsBSE() && old->BSE) {
    const auto at = std::find(BlipIds.begin(), BlipIds.end(), id);
    if (at != BlipIds.end()) BlipIds.erase(at);
    // Copied out first, because old points into Options and is no longer valid after the erase.
    TEscherBSERecord* previous = old->BSE;
    Options.erase(id);
    previous->Release();
  }
  BlipIds.push_back(id);
  IsPicture = true;
  SetValue(id, TEscherSubRecordValue(entry));
  if (BlipIds.size() == 1 && DwgCache && DwgCache->Blip) DwgCache->Blip->Add(this);
}

int32_t TEscherOPTRecord::AddImg(std::span<const uint8_t> data, TXlsImgType imageType) {
  return AddImg(DwgGroupCache, DwgCache, data, imageType);
}

// Equal pictures share one entry in the store. The caller gets a position and owes one Release,
// because a reference is counted here whether the entry was found or added.
int32_t TEscherOPTRecord::AddImg(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                 std::span<const uint8_t> data, TXlsImgType imageType) {
  if (!dwgGroupCache || !dwgGroupCache->BStore) XlsMessages::ThrowException(XlsErr::ErrInternal);
  std::unique_ptr<TEscherBSERecord> entry = EscherGraphToBSE::Convert(data, imageType, dwgGroupCache, dwgCache);
  TEscherRecordList& list = *dwgGroupCache->BStore->ContainedRecords;
  int32_t position = 0;
  // A plain pointer survives the move below, as the entry itself stays where it is in memory when
  // the list takes it over.
  TEscherBSERecord* stored = entry.get();
  // Find also sets position when nothing matches; the new entry is inserted there. When there is a
  // match, the converted entry is dropped on return.
  if (list.Find(entry.get(), position))
    stored = static_cast<TEscherBSERecord*>(list.Get_Item(position));
  else
    list.Insert(position, std::move(entry));
  stored->AddRef();
  return position;
}

// ---- reading fills

IShapeFillPtr TEscherOPTRecord::GetFillColor(TExcelFile* workbook, bool filledDefault) const {
  // The fill as it was set tells more than the options can, so it comes first. A clone is returned
  // to keep callers from changing the kept one.
  if (RawShapeFill) return RawShapeFill->Clone();
  const uint32_t t = GetUInt(FillType, 0);
  if (t == 1) return GetPatternBrush(workbook, filledDefault);
  if (t == 2 || t == 3) return GetTextureBrush(workbook, filledDefault);
  if (t >= 4 && t <= 8) return GetGradientBrush(workbook, t, filledDefault);
  return GetSolidBrush(workbook, filledDefault);
}

IShapeFillPtr TEscherOPTRecord::GetSolidBrush(TExcelFile* workbook, bool filledDefault) const {
  TDrawingColor color;
  // A missing colour option reads as white and a missing opacity as 1.0.
  ColorFromLong(FillColor, 0xFFFFFF, color, 0, true, workbook, Get1616(FillOpacity, 1.0));
  return TShapeFill_Create(HasFill(filledDefault), TSolidFill_Create(color));
}

IShapeFillPtr TEscherOPTRecord::GetPatternBrush(TExcelFile* workbook, bool filledDefault) const {
  TDrawingColor fore, back;
  ColorFromLong(FillColor, 0xFFFFFF, fore, 0, true, workbook, Get1616(FillOpacity, 1.0));
  ColorFromLong(FillBackColor, 0xFFFFFF, back, 0, true, workbook, Get1616(FillBackOpacity, 1.0));
  return TShapeFill_Create(HasFill(filledDefault), TPatternFill_Create(fore, back, static_cast<TDrawingPattern>(1)));
}

IShapeFillPtr TEscherOPTRecord::GetTextureBrush(TExcelFile* workbook, bool filledDefault) const {
  // BStorePos raises an error if there are several pictures, so the count is tested first. With no
  // single picture in the store the result is an unfilled shape.
  const int32_t position = BlipIds.size() == 1 ? BStorePos() : -1;
  if (position < 0) return TShapeFill_Create(false, TNoFill_Create());
  // The blip carries no picture bytes, only the position of the entry in the store.
  const IBlipPtr blip = TBlip_Create(TBlipCompression::NoCompression, {}, u"", ContentTypeOf(ImageType()), {}, position);
  return TShapeFill_Create(HasFill(filledDefault),
                           TBlipFill_Create(0, true, blip, Nullable<TDrawingRelativeRect>(),
                                            TBlipFillStretch::Create(TDrawingRelativeRect::Create())));
}

// The options hold two colours, an angle, a focus and perhaps a blend array. This method turns
// angle and focus into the ranges that the helpers expect, and GetBlending then makes the stops.
IShapeFillPtr TEscherOPTRecord::GetGradientBrush(TExcelFile* workbook, uint32_t fillType, bool filledDefault) const {
  double opacity1 = Get1616(FillOpacity, 1.0);
  double opacity2 = Get1616(FillBackOpacity, 1.0);
  TDrawingColor color1, color2;
  ColorFromLong(FillColor, 0xFFFFFF, color1, 0, true, workbook, opacity1);
  ColorFromLong(FillBackColor, 0xFFFFFF, color2, 0, true, workbook, opacity2);
  // Whole turns are taken off below, so 765 becomes 45; a negative angle keeps its sign for the
  // test further down.
  double angle = Get1616(FillAngle, 0);
  while (angle <= -360) angle += 360;
  while (angle >= 360) angle -= 360;
  double focus = std::clamp(GetInt(FillFocus, 0), -100, 100);
  bool swap = false;
  if (focus < 0) {
    focus += 100;
    swap = true;
  }
  // The helpers want a fraction counted the other way: a stored 0 gives 1 and 100 gives 0. A
  // stored -50 was first moved to 50 with swap set, and gives 0.5.
  focus = 1 - focus / 100;
  if (angle < 0) {
    angle += 180;
    if (focus > 0 && focus < 1) swap = !swap;
  }
  if (swap) SwapColors(opacity1, color1, opacity2, color2);
  std::unique_ptr<TDrawingGradientDef> def;
  if (fillType == 5 || fillType == 6)
    def = TDrawingPathGradient::Create(Nullable<TDrawingRelativeRect>(), TPathShadeType::Rect);
  else
    def = TDrawingLinearGradient::Create(angle, false);
  // Needs a variable of its own, because GetBlending receives only a view of the bytes.
  const std::vector<uint8_t> blend = GetByteArrayProp(FillShadeColors);
  std::vector<TDrawingGradientStop> stops =
      GetBlending(workbook, blend, color1, color2, swap, focus, opacity2, opacity1);
  return TShapeFill_Create(HasFill(filledDefault), TGradientFill_Create(Nullable<TDrawingRelativeRect>(), true,
                                                                        TFlipMode::FlipXY, std::move(stops),
                                                                        std::move(def)));
}

// Reads the array from its last element to its first and mirrors each position, so an ascending
// array gives ascending stops. The ends are then filled in, and inversion and focus are applied
// last because both expect a list that runs from 0 to 1.
std::vector<TDrawingGradientStop> TEscherOPTRecord::GetBlending(TExcelFile* workbook, std::span<const uint8_t> blend,
                                                                const TDrawingColor& color1,
                                                                const TDrawingColor& color2, bool invert,
                                                                double focus, double opacity2,
                                                                double opacity1) const {
  // Only whole elements that are there are read, whatever the array header says.
  const size_t n = blend.size() >= 6 ? (blend.size() - 6) / 8 : 0;
  std::vector<TDrawingGradientStop> stops;
  stops.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t at = static_cast<int32_t>(6 + 8 * (n - 1 - i));
    // A single element would make the divisor n - 1 zero, hence the separate case.
    const double opacity = n > 1 ? opacity2 + (opacity1 - opacity2) * static_cast<double>(n - 1 - i) / (n - 1) : opacity2;
    TDrawingColor color;
    ColorFromLong(static_cast<uint32_t>(BitOps::GetCardinal(blend, at)), workbook, color, 0, true, opacity);
    // The word one byte into the 16.16 position is the position times 256. For 0.25, stored as
    // 0x00004000, it is 64, and the stop lands at 1 - 64 / 256 = 0.75.
    const double w = BitOps::GetWord(blend, at + 5);
    stops.push_back(Stop(color, 1 - w / 256));
  }
  // With no blend array this alone makes the gradient: color2 at 0 and color1 at 1.
  EnsureMinimumAndMaximum(color2, color1, stops);
  if (invert) InvertColorBlend(stops);
  if (focus > 0) stops = ChangeFocus(stops, focus);
  return stops;
}

// Stops at 0.25 and 0.75 become 0, 0.25, 0.75 and 1. The order matters: the first line fills an
// empty list, so back() in the second has an element to read.
void TEscherOPTRecord::EnsureMinimumAndMaximum(const TDrawingColor& c0, const TDrawingColor& c1,
                                               std::vector<TDrawingGradientStop>& stops) {
  if (stops.empty() || stops.front().Get_Position() != 0) stops.insert(stops.begin(), Stop(c0, 0));
  if (stops.back().Get_Position() != 1) stops.push_back(Stop(c1, 1));
}

// Both steps are needed to keep the positions ascending: 0, 0.25, 1 becomes 0, 0.75, 1 with the
// colours in reverse order.
void TEscherOPTRecord::InvertColorBlend(std::vector<TDrawingGradientStop>& stops) {
  std::reverse(stops.begin(), stops.end());
  for (TDrawingGradientStop& s : stops) s.Set_Position(1 - s.Get_Position());
}

// Makes a gradient that runs to the first stop's colour at focus and back out again. Two stops at
// 0 and 1 with focus 0.5 give positions 0, 0.5 and 1, coloured last, first, last. The n stops give
// 2n - 1, as the middle one is shared.
std::vector<TDrawingGradientStop> TEscherOPTRecord::ChangeFocus(const std::vector<TDrawingGradientStop>& stops,
                                                                double focus) {
  const size_t n = stops.size();
  if (n == 0) return {};
  std::vector<TDrawingGradientStop> result(2 * n - 1);
  for (size_t i = 0; i < n; ++i) {
    const TDrawingGradientStop& s = stops[n - 1 - i];
    result[i] = Stop(s.Get_Color(), (1 - s.Get_Position()) * focus);
    // On the last pass both writes hit the middle element. They agree if the first stop is at 0,
    // since each then gives focus.
    result[2 * n - 2 - i] = Stop(s.Get_Color(), (1 - focus) * s.Get_Position() + focus);
  }
  return result;
}

void TEscherOPTRecord::SwapColors(double& opacity1, TDrawingColor& color1, double& opacity2, TDrawingColor& color2) {
  std::swap(opacity1, opacity2);
  std::swap(color1, color2);
}

// ---- picture references

namespace {

// The picture calls below work on one picture only: none gives null, and more than one raises an
// error. An option that holds no store entry also gives null.
TEscherBSERecord* SingleEntry(const TEscherOPTRecord& opt) {
  if (opt.BlipIds.empty()) return nullptr;
  if (opt.BlipIds.size() > 1) XlsMessages::ThrowException(XlsErr{25});
  const TEscherSubRecordValue* value = opt.Get(opt.BlipIds.front());
  return value && value->Get_IsBSE() ? value->BSE : nullptr;
}

} // namespace

// The position is looked up on each call and not kept, because inserting another picture can move
// the entry. Without an entry or a store the result is -1.
int32_t TEscherOPTRecord::BStorePos() const {
  const TEscherBSERecord* entry = SingleEntry(*this);
  if (!entry) return -1;
  const TEscherBStoreRecord* store = entry->DwgGroupCache ? entry->DwgGroupCache->BStore : nullptr;
  return store ? store->ContainedRecords->IndexOf(entry) : -1;
}

TXlsImgType TEscherOPTRecord::ImageType() const {
  const TEscherBSERecord* entry = SingleEntry(*this);
  return entry ? entry->ImageType() : TXlsImgType::Unknown;
}

void TEscherOPTRecord::GetImageFromStream(std::vector<uint8_t>& stream, TXlsImgType& imageType) const {
  // Without an entry, both outputs keep what the caller had in them.
  if (const TEscherBSERecord* entry = SingleEntry(*this)) entry->SaveGraphicToStream(stream, imageType);
}

// The checks come before the conversion, so a record without a picture adds nothing to the store.
// Unlike AddImg, this counts no reference itself; ChangeRef does so for each option it changes.
void TEscherOPTRecord::ReplaceImg(std::span<const uint8_t> pictureBytes, TXlsImgType imageType) {
  if (BlipIds.empty()) XlsMessages::ThrowException(XlsErr{25});
  if (!DwgGroupCache || !DwgGroupCache->BStore) XlsMessages::ThrowException(XlsErr::ErrInternal);
  std::unique_ptr<TEscherBSERecord> entry = EscherGraphToBSE::Convert(pictureBytes, imageType, DwgGroupCache, DwgCache);
  TEscherRecordList& list = *DwgGroupCache->BStore->ContainedRecords;
  int32_t position = 0;
  if (!list.Find(entry.get(), position)) list.Insert(position, std::move(entry));
  // The record is fetched by position because entry has been moved away if it was inserted.
  ChangeRef(static_cast<TEscherBSERecord*>(list.Get_Item(position)));
}

// Points all picture options of this record at one entry, which must already be in the store.
void TEscherOPTRecord::ChangeRef(TEscherBSERecord* entry) {
  if (BlipIds.empty()) XlsMessages::ThrowException(XlsErr{25});
  for (int32_t id : BlipIds) {
    const TEscherSubRecordValue* value = Get(id);
    TEscherBSERecord* old = value && value->Get_IsBSE() ? value->BSE : nullptr;
    // An option that already shows this entry keeps the reference it has.
    if (old == entry) continue;
    entry->AddRef();
    Options[id] = TEscherSubRecordValue(entry);
    // Released last, when the option no longer points at the old entry and the new one is already
    // counted.
    if (old) old->Release();
  }
  Sync();
}

} // namespace sarvex
