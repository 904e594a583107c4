/*
 * Gives the concrete fills and their parts (gradient stops and shapes, pictures, stretch and tile
 * modes) the behaviour of values: comparison, equality, hashing, copying and replacement of the
 * placeholder colour. Comparisons between polymorphic objects first demand the same class, then go
 * through the fields, and fills end with the base fill's test of the kind. Equality and hash have
 * to agree on the fields they use, or equal fills could land in different hash buckets. The
 * factory functions at the end build shared objects, and replacing a colour goes through them to a
 * new fill, leaving the original as it was.
 */
#include "sarvex/styles/Fills.h"

#include <typeinfo>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// The declared numbers of the enum give the order.
template <class E>
int32_t FillsCompareEnum(E a, E b) {
  return CompareToValues(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

int32_t FillsCompareBool(bool a, bool b) { return CompareToValues(a ? 1 : 0, b ? 1 : 0); }

// std::u16string::compare promises only a sign, so its result is brought to -1, 0 or 1 here.
int32_t FillsSign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Absent before present.
int32_t CompareRect(const Nullable<TDrawingRelativeRect>& a, const Nullable<TDrawingRelativeRect>& b) {
  if (a.GetIsNull()) return b.GetIsNull() ? 0 : -1;
  if (b.GetIsNull()) return 1;
  return a.GetValue().CompareTo(b.GetValue());
}

// An absent rectangle hashes to 0, so two fills without one still hash alike.
int32_t RectHash(const Nullable<TDrawingRelativeRect>& r) { return r.GetHasValue() ? r.GetValue().GetHashCode() : 0; }

// The object is of exactly this class.
template <class T>
const T* SameClass(const T* self, const TSarvexObject* other) {
  // The null test must come first, since typeid on a dereferenced null pointer throws. Matching
  // the dynamic types exactly is what makes the static_cast below valid; an object of a derived
  // class does not match its base.
  if (!other || typeid(*other) != typeid(*self)) return nullptr;
  return static_cast<const T*>(other);
}

// An empty array first, then the shorter one, then item by item.
template <class T, class Cmp>
int32_t CompareArrays(const std::vector<T>& a, const std::vector<T>& b, Cmp cmp) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // The sizes are equal from here on, so the index is valid in both arrays.
  for (size_t i = 0; i < a.size(); ++i)
    if (int32_t c = cmp(a[i], b[i])) return c;
  return 0;
}

// Compares the content of the two gradient shapes, not their addresses, so a cloned shape can
// equal its source.
bool SameDef(const TDrawingGradientDef* a, const TDrawingGradientDef* b) { return TSarvexObject::EqualsObj(a, b); }

// A missing gradient shape sorts before a present one, and two missing ones are equal.
int32_t CompareDef(const TDrawingGradientDef* a, const TDrawingGradientDef* b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  return a->CompareTo(b);
}

} // namespace

// ---- Relative rectangle, stops, gradient shapes ----

int32_t TDrawingRelativeRect::CompareTo(const TDrawingRelativeRect& other) const {
  // The edges count in the order left, top, right, bottom; a later edge matters only when the
  // earlier ones are equal.
  if (int32_t c = CompareToValues(Left, other.Left)) return c;
  if (int32_t c = CompareToValues(Top, other.Top)) return c;
  if (int32_t c = CompareToValues(Right, other.Right)) return c;
  return CompareToValues(Bottom, other.Bottom);
}

int32_t TDrawingRelativeRect::GetHashCode() const { return HashCoder::GetHashObj({Left, Top, Right, Bottom}); }

// The position goes through the setter, so a stop built here meets the same range check as one
// changed later.
TDrawingGradientStop TDrawingGradientStop::Create(const TDrawingColor& color, double position) {
  TDrawingGradientStop stop;
  stop.FColor = color;
  stop.Set_Position(position);
  return stop;
}

void TDrawingGradientStop::Set_Position(double value) {
  // Both ends are allowed: 0 and 1 pass, 1.5 is refused. Writing the test as a negated range also
  // refuses NaN, for which every comparison is false; testing value < 0 || value > 1 would let it
  // through.
  if (!(value >= 0 && value <= 1))
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"Position", value, 0, 1});
  FPosition = value;
}

// Position comes first, so stops are ordered along the gradient and the colour only separates
// stops at the same place.
int32_t TDrawingGradientStop::CompareTo(const TDrawingGradientStop& other) const {
  if (int32_t c = CompareToValues(FPosition, other.FPosition)) return c;
  return FColor.CompareTo(other.FColor);
}

// Stops equal within rounding of their positions must hash alike, so only the colour counts.
int32_t TDrawingGradientStop::GetHashCode() const { return FColor.GetHashCode(); }

// A gradient shape of another class, such as a path gradient, or null gives -1. Otherwise the
// angle decides before the scaling flag.
int32_t TDrawingLinearGradient::CompareTo(const TDrawingGradientDef* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = CompareToValues(FAngle, o->FAngle)) return c;
  if (int32_t c = FillsCompareBool(FScaled, o->FScaled)) return c;
  return TDrawingGradientDef::CompareTo(other);
}

bool TDrawingLinearGradient::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && FAngle == o->FAngle && FScaled == o->FScaled;
}

// Uses the same two fields as Equals, so equal gradients hash alike.
int32_t TDrawingLinearGradient::GetHashCode() const { return HashCoder::GetHashObj({FAngle, FScaled}); }

// The fill-to rectangle decides before the path kind, and a shape without a rectangle comes first.
int32_t TDrawingPathGradient::CompareTo(const TDrawingGradientDef* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = CompareRect(FFillToRect, o->FFillToRect)) return c;
  if (int32_t c = FillsCompareEnum(FPath, o->FPath)) return c;
  return TDrawingGradientDef::CompareTo(other);
}

bool TDrawingPathGradient::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && FFillToRect == o->FFillToRect && FPath == o->FPath;
}

// The rectangle may be absent, so it is hashed through RectHash instead of being read directly.
int32_t TDrawingPathGradient::GetHashCode() const {
  return HashCoder::GetHash({RectHash(FFillToRect), static_cast<int32_t>(FPath)});
}

// ---- Blip and fill modes ----

TBlip::TBlip(TBlipCompression compressionState, std::vector<uint8_t> pictureData, std::u16string imageFileName,
             std::u16string contentType, std::vector<std::u16string> transforms, int32_t bStorePos,
             std::u16string link)
    : FCompressionState(compressionState), FPictureData(std::move(pictureData)),
      FImageFileName(std::move(imageFileName)), FContentType(std::move(contentType)),
      FTransforms(std::move(transforms)), FBStorePos(bStorePos), FLink(std::move(link)) {}

// Copies the whole object, picture bytes included, so cloning a large picture costs its full size
// in memory.
IBlipPtr TBlip::Clone() const { return std::make_shared<TBlip>(*this); }

// FBStorePos takes no part here, in Equals or in GetHashCode: two pictures that differ only in
// that position are the same picture. A change to the compared fields belongs in all three
// methods.
int32_t TBlip::CompareTo(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = FillsCompareEnum(FCompressionState, o->FCompressionState)) return c;
  // The array lengths are compared before the bytes, so a picture of 200 bytes sorts before one of
  // 300 whatever they contain, and pictures of different size are told apart without reading their
  // data.
  if (int32_t c = CompareArrays(FPictureData, o->FPictureData,
                                [](uint8_t a, uint8_t b) { return CompareToValues(a, b); }))
    return c;
  if (int32_t c = FillsSign(FImageFileName.compare(o->FImageFileName))) return c;
  if (int32_t c = FillsSign(FContentType.compare(o->FContentType))) return c;
  if (int32_t c = FillsSign(FLink.compare(o->FLink))) return c;
  // Transforms count in sequence: the same texts in another order make a different picture.
  return CompareArrays(FTransforms, o->FTransforms,
                       [](const std::u16string& a, const std::u16string& b) { return FillsSign(a.compare(b)); });
}

bool TBlip::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && FCompressionState == o->FCompressionState && FPictureData == o->FPictureData &&
         FImageFileName == o->FImageFileName && FContentType == o->FContentType && FTransforms == o->FTransforms &&
         FLink == o->FLink;
}

// The two arrays are first reduced to hashes of their own, then mixed with the scalar and text
// fields that Equals tests.
int32_t TBlip::GetHashCode() const {
  return HashCoder::GetHashObj({static_cast<int32_t>(FCompressionState), HashCoder::Hash(FPictureData),
                                FImageFileName, FContentType, HashCoder::Hash(FTransforms), FLink});
}

// The shortest form passes no transforms and a store position of -1 on to the fuller overload.
IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType) {
  return TBlip_Create(compressionState, std::move(pictureData), std::move(imageFileName), std::move(contentType), {},
                      -1);
}

IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType,
                      std::vector<std::u16string> transforms) {
  // Keeps the given transforms and fills in -1 for the store position.
  return TBlip_Create(compressionState, std::move(pictureData), std::move(imageFileName), std::move(contentType),
                      std::move(transforms), -1);
}

IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType, std::vector<std::u16string> transforms,
                      int32_t bStorePos) {
  // The link is left to the constructor's default; the overload below takes it explicitly.
  // Arguments taken by value are moved on, so a caller that moves its picture bytes in avoids a
  // copy of them.
  return std::make_shared<TBlip>(compressionState, std::move(pictureData), std::move(imageFileName),
                                 std::move(contentType), std::move(transforms), bStorePos);
}

IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType, std::vector<std::u16string> transforms,
                      int32_t bStorePos, std::u16string link) {
  return std::make_shared<TBlip>(compressionState, std::move(pictureData), std::move(imageFileName),
                                 std::move(contentType), std::move(transforms), bStorePos, std::move(link));
}

// The fill rectangle is the only field that counts; a tile mode or null gives -1.
int32_t TBlipFillStretch::CompareTo(const TBlipFillMode* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  return FFillRect.CompareTo(o->FFillRect);
}

bool TBlipFillStretch::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && FFillRect == o->FFillRect;
}

int32_t TBlipFillStretch::GetHashCode() const { return FFillRect.GetHashCode(); }

// Alignment and flip decide first, then the two offsets, then the two scales.
int32_t TBlipFillTile::CompareTo(const TBlipFillMode* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = FillsCompareEnum(FAlign, o->FAlign)) return c;
  if (int32_t c = FillsCompareEnum(FFlip, o->FFlip)) return c;
  if (int32_t c = FTx.CompareTo(o->FTx)) return c;
  if (int32_t c = FTy.CompareTo(o->FTy)) return c;
  if (int32_t c = CompareToValues(FSx, o->FSx)) return c;
  return CompareToValues(FSy, o->FSy);
}

bool TBlipFillTile::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && FAlign == o->FAlign && FFlip == o->FFlip && FTx == o->FTx && FTy == o->FTy && FSx == o->FSx &&
         FSy == o->FSy;
}

// The offsets enter the hash through their Emu numbers; the set of fields is the one Equals tests.
int32_t TBlipFillTile::GetHashCode() const {
  return HashCoder::GetHashObj({static_cast<int32_t>(FAlign), static_cast<int32_t>(FFlip), FTx.Emu, FTy.Emu, FSx, FSy});
}

// ---- Fills ----

int32_t TNoFill::CompareTo(const TSarvexObject* other) const {
  // This fill adds no field to compare, so within the class the base's test of the kind is the
  // whole answer.
  return SameClass(this, other) ? TFillStyle::CompareTo(other) : -1;
}
bool TNoFill::Equals(const TSarvexObject* other) const { return SameClass(this, other) && TFillStyle::Equals(other); }

// Works as for TNoFill: the class check comes first, then the kind alone.
int32_t TGroupFill::CompareTo(const TSarvexObject* other) const {
  return SameClass(this, other) ? TFillStyle::CompareTo(other) : -1;
}
bool TGroupFill::Equals(const TSarvexObject* other) const {
  return SameClass(this, other) && TFillStyle::Equals(other);
}

// The colour decides; the kind is tested last.
int32_t TSolidFill::CompareTo(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = FColor.CompareTo(o->FColor)) return c;
  return TFillStyle::CompareTo(other);
}

// Builds a new fill around the replaced colour, because fills are shared read-only and other
// holders of this one must not see a change.
IFillStylePtr TSolidFill::ReplacePhClr(const TDrawingColor& color) const {
  return TSolidFill_Create(FColor.ReplacePhClr(color));
}

bool TSolidFill::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && TFillStyle::Equals(other) && FColor == o->FColor;
}

// Mixing in the kind's hash keeps the colour from being the only input, and both parts are also
// tested by Equals.
int32_t TSolidFill::GetHashCode() const { return HashCoder::GetHash({TFillStyle::GetHashCode(), FColor.GetHashCode()}); }

// Takes over the stops and the gradient shape; the shape belongs to this fill alone from here on.
TGradientFill::TGradientFill(Nullable<TDrawingRelativeRect> tileRect, bool rotateWithShape, TFlipMode flip,
                             std::vector<TDrawingGradientStop> gradientStops,
                             std::unique_ptr<TDrawingGradientDef> gradientDef)
    : TFillStyle(TFillStyleType::GradientFill), FTileRect(tileRect), FRotateWithShape(rotateWithShape), FFlip(flip),
      FGradientStops(std::move(gradientStops)), FGradientDef(std::move(gradientDef)) {}

// Written by hand because the gradient shape sits in a unique_ptr, which cannot be copied. It is
// cloned so that each fill owns its own, and a missing shape stays missing.
TGradientFill::TGradientFill(const TGradientFill& other)
    : TFillStyle(other), FTileRect(other.FTileRect), FRotateWithShape(other.FRotateWithShape), FFlip(other.FFlip),
      FGradientStops(other.FGradientStops), FGradientDef(other.FGradientDef ? other.FGradientDef->Clone() : nullptr) {}

// The stops are reached only when tile rectangle, rotation flag and flip agree; then a gradient
// with two stops sorts before one with three, and with equal counts the stops are compared in
// sequence.
int32_t TGradientFill::CompareTo(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = CompareRect(FTileRect, o->FTileRect)) return c;
  if (int32_t c = FillsCompareBool(FRotateWithShape, o->FRotateWithShape)) return c;
  if (int32_t c = FillsCompareEnum(FFlip, o->FFlip)) return c;
  if (int32_t c = CompareArrays(FGradientStops, o->FGradientStops,
                                [](const TDrawingGradientStop& a, const TDrawingGradientStop& b) { return a.CompareTo(b); }))
    return c;
  if (int32_t c = CompareDef(FGradientDef.get(), o->FGradientDef.get())) return c;
  return TFillStyle::CompareTo(other);
}

// Each stop is rebuilt with its replaced colour at its old position, so the number and order of
// stops stay the same. Everything else is carried over unchanged.
IFillStylePtr TGradientFill::ReplacePhClr(const TDrawingColor& color) const {
  std::vector<TDrawingGradientStop> stops;
  stops.reserve(FGradientStops.size());
  for (const auto& stop : FGradientStops)
    stops.push_back(TDrawingGradientStop::Create(stop.Get_Color().ReplacePhClr(color), stop.Get_Position()));
  // The factory takes ownership of the gradient shape, so it gets a clone and this fill keeps its
  // own.
  return TGradientFill_Create(FTileRect, FRotateWithShape, FFlip, std::move(stops),
                              FGradientDef ? FGradientDef->Clone() : nullptr);
}

// The order of the stops matters here: the same stops in another sequence make an unequal fill.
bool TGradientFill::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && TFillStyle::Equals(other) && FTileRect == o->FTileRect && FRotateWithShape == o->FRotateWithShape &&
         FFlip == o->FFlip && FGradientStops == o->FGradientStops && SameDef(FGradientDef.get(), o->FGradientDef.get());
}

int32_t TGradientFill::GetHashCode() const {
  int32_t stopHash = 0;
  // XOR ignores order, and two stops with the same hash cancel out to 0. Gradients that differ
  // only in such ways or in stop positions share a hash and are separated by Equals.
  for (const auto& stop : FGradientStops) stopHash ^= stop.GetHashCode();
  return HashCoder::GetHash({TFillStyle::GetHashCode(), RectHash(FTileRect), FRotateWithShape ? 1 : 0,
                             static_cast<int32_t>(FFlip), stopHash, FGradientDef ? FGradientDef->GetHashCode() : 0});
}

// Stores the picture pointer as given, without cloning; TBlipFill_Create makes the clone. The fill
// mode becomes this fill's own.
TBlipFill::TBlipFill(int32_t dpi, bool rotateWithShape, IBlipPtr blip, Nullable<TDrawingRelativeRect> sourceRect,
                     std::unique_ptr<TBlipFillMode> fillMode)
    : TFillStyle(TFillStyleType::BlipFill), FDpi(dpi), FRotateWithShape(rotateWithShape), FBlip(std::move(blip)),
      FSourceRect(sourceRect), FFillMode(std::move(fillMode)) {}

// The copy shares the picture with its source, which saves duplicating the bytes, but gets its own
// fill mode, since a unique_ptr cannot be shared.
TBlipFill::TBlipFill(const TBlipFill& other)
    : TFillStyle(other), FDpi(other.FDpi), FRotateWithShape(other.FRotateWithShape), FBlip(other.FBlip),
      FSourceRect(other.FSourceRect), FFillMode(other.FFillMode ? other.FFillMode->Copy() : nullptr) {}

// Resolution and rotation flag are tested before the picture, so the costly comparison of picture
// bytes runs only when those agree.
int32_t TBlipFill::CompareTo(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = CompareToValues(FDpi, o->FDpi)) return c;
  if (int32_t c = FillsCompareBool(FRotateWithShape, o->FRotateWithShape)) return c;
  // A fill without a picture sorts after one with a picture.
  if (!FBlip) {
    // When both pictures are missing, nothing is returned here and the source rectangles decide
    // next.
    if (o->FBlip) return 1;
  } else if (!o->FBlip) {
    return -1;
  } else if (int32_t c = FBlip->CompareTo(o->FBlip.get())) {
    return c;
  }
  if (int32_t c = CompareRect(FSourceRect, o->FSourceRect)) return c;
  // The order is the reverse of the picture's: a missing fill mode sorts before a present one. The
  // branches also ensure that neither pointer is null when the modes are compared.
  if (!FFillMode) {
    if (o->FFillMode) return -1;
  } else if (!o->FFillMode) {
    return 1;
  } else if (int32_t c = FFillMode->CompareTo(o->FFillMode.get())) {
    return c;
  }
  return TFillStyle::CompareTo(other);
}

// Picture and fill mode are compared by content, so a fill holding a clone of the same picture can
// still be equal.
bool TBlipFill::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && TFillStyle::Equals(other) && FDpi == o->FDpi && FRotateWithShape == o->FRotateWithShape &&
         EqualsObj(FBlip.get(), o->FBlip.get()) && FSourceRect == o->FSourceRect &&
         EqualsObj(FFillMode.get(), o->FFillMode.get());
}

// A missing picture, source rectangle or fill mode adds 0, which also keeps null pointers from
// being followed.
int32_t TBlipFill::GetHashCode() const {
  return HashCoder::GetHash({TFillStyle::GetHashCode(), FDpi, FRotateWithShape ? 1 : 0,
                             FBlip ? FBlip->GetHashCode() : 0, RectHash(FSourceRect),
                             FFillMode ? FFillMode->GetHashCode() : 0});
}

// The foreground colour decides first, then the background colour, and the pattern only between
// fills of the same colours.
int32_t TPatternFill::CompareTo(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  if (!o) return -1;
  if (int32_t c = FFgColor.CompareTo(o->FFgColor)) return c;
  if (int32_t c = FBgColor.CompareTo(o->FBgColor)) return c;
  if (int32_t c = FillsCompareEnum(FPattern, o->FPattern)) return c;
  return TFillStyle::CompareTo(other);
}

// Both colours are replaced independently, and the pattern is carried over to the new fill.
IFillStylePtr TPatternFill::ReplacePhClr(const TDrawingColor& color) const {
  return TPatternFill_Create(FFgColor.ReplacePhClr(color), FBgColor.ReplacePhClr(color), FPattern);
}

bool TPatternFill::Equals(const TSarvexObject* other) const {
  const auto* o = SameClass(this, other);
  return o && TFillStyle::Equals(other) && FFgColor == o->FFgColor && FBgColor == o->FBgColor &&
         FPattern == o->FPattern;
}

// Foreground and background enter as separate items, in the order in which Equals tests them.
int32_t TPatternFill::GetHashCode() const {
  return HashCoder::GetHash(
      {TFillStyle::GetHashCode(), FFgColor.GetHashCode(), FBgColor.GetHashCode(), static_cast<int32_t>(FPattern)});
}

// Each call makes a new object, so compare such fills with Equals and not by pointer.
std::shared_ptr<const TNoFill> TNoFill_Create() { return std::make_shared<TNoFill>(); }
std::shared_ptr<const TGroupFill> TGroupFill_Create() { return std::make_shared<TGroupFill>(); }
std::shared_ptr<const TSolidFill> TSolidFill_Create(const TDrawingColor& color) {
  return std::make_shared<TSolidFill>(color);
}

// Stops and gradient shape are moved into the fill, leaving the caller's unique_ptr empty. A null
// shape is accepted, as TGradientFill::ReplacePhClr may pass one.
std::shared_ptr<const TGradientFill> TGradientFill_Create(Nullable<TDrawingRelativeRect> tileRect, bool rotateWithShape,
                                                          TFlipMode flip, std::vector<TDrawingGradientStop> stops,
                                                          std::unique_ptr<TDrawingGradientDef> gradientDef) {
  return std::make_shared<TGradientFill>(tileRect, rotateWithShape, flip, std::move(stops), std::move(gradientDef));
}

// The picture is cloned, so the new fill does not share the caller's object; a null picture stays
// null. Unlike the other fill factories here, this one returns a pointer to a non-const fill.
std::shared_ptr<TBlipFill> TBlipFill_Create(int32_t dpi, bool rotateWithShape, const IBlipPtr& blip,
                                            Nullable<TDrawingRelativeRect> sourceRect,
                                            std::unique_ptr<TBlipFillMode> fillMode) {
  return std::make_shared<TBlipFill>(dpi, rotateWithShape, blip ? blip->Clone() : nullptr, sourceRect,
                                     std::move(fillMode));
}

// Foreground comes before background; both have the same type, so swapped arguments would compile
// unnoticed.
std::shared_ptr<const TPatternFill> TPatternFill_Create(const TDrawingColor& fgColor, const TDrawingColor& bgColor,
                                                        TDrawingPattern pattern) {
  return std::make_shared<TPatternFill>(fgColor, bgColor, pattern);
}

} // namespace sarvex
