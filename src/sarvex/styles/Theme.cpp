/*
 * Holds the built-in fill, line and background fill styles as constant tables and turns them into
 * style objects on request. The style lists store entries by position and may hold null. A stored
 * style carries a placeholder colour, and GetRealFillStyle exchanges it for the caller's colour
 * when the style is used. A theme owns elements, the elements hold the colour, font and format
 * schemes, and the format scheme owns the four lists; cloning and the test for being standard both
 * walk down this chain.
 */
#include "sarvex/styles/Theme.h"

#include <array>
#include <span>

#include "sarvex/core/uList.h"
#include "sarvex/styles/DefaultTheme.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

namespace {

// One stop of a built-in gradient: the placeholder colour with up to three transforms.
struct TDefaultStop {
  // Place along the gradient as a fraction: 0.0 is the start and 1.0 the end.
  double Position;
  // Number of leading entries in Transforms that count. The array has a fixed size of three, so a
  // stop with two transforms leaves a value-initialised third entry that must not be applied.
  int32_t TransformCount;
  std::array<TColorTransform, 3> Transforms;
};

using T = TColorTransformType;
constexpr TColorTransform Tint(double v) { return {T::tint, v}; }
constexpr TColorTransform Shade(double v) { return {T::shade, v}; }
constexpr TColorTransform SatMod(double v) { return {T::satMod, v}; }

// Transforms are listed in the order they are added to the placeholder colour, so keep that order
// when editing. The first stop, for example, adds tint 0.5 and then satMod 3.0.
constexpr TDefaultStop FillStops1[] = {{0.0, 2, {Tint(0.5), SatMod(3.0)}},
                                       {0.35, 2, {Tint(0.37), SatMod(3.0)}},
                                       {1.0, 2, {Tint(0.15), SatMod(3.5)}}};
constexpr TDefaultStop FillStops2[] = {{0.0, 2, {Shade(0.51), SatMod(1.3)}},
                                       {0.8, 2, {Shade(0.93), SatMod(1.3)}},
                                       {1.0, 2, {Shade(0.94), SatMod(1.35)}}};
// The middle stop is the one that uses all three transforms; its count must be 3 or the satMod
// would be dropped.
constexpr TDefaultStop BkStops1[] = {{0.0, 2, {Tint(0.4), SatMod(3.5)}},
                                     {0.4, 3, {Tint(0.45), Shade(0.99), SatMod(3.5)}},
                                     {1.0, 2, {Shade(0.2), SatMod(2.55)}}};
constexpr TDefaultStop BkStops2[] = {{0.0, 2, {Tint(0.8), SatMod(3.0)}}, {1.0, 2, {Shade(0.3), SatMod(2.0)}}};
constexpr TColorTransform Line0Transforms[] = {Shade(0.95), SatMod(1.05)};
// Widths in EMU, 12700 to the point: 9525 is 0.75 pt, 25400 is 2 pt and 38100 is 3 pt. The index
// is the position in the line style list.
constexpr int32_t LineWidths[] = {9525, 25400, 38100};

// Stands for a colour that is not known yet; ReplacePhClr puts the real one in its place.
TDrawingColor Placeholder() { return TDrawingColor::FromTheme(TThemeColor::None); }

TDrawingColor Placeholder(std::span<const TColorTransform> transforms) {
  return Placeholder().AddTransform(transforms);
}

std::vector<TDrawingGradientStop> Stops(std::span<const TDefaultStop> defs) {
  std::vector<TDrawingGradientStop> stops;
  // Each span is cut to TransformCount, so unused array entries never reach AddTransform.
  // FillStops1[0] has count 2 and passes tint and satMod only.
  for (const auto& d : defs)
    stops.push_back(TDrawingGradientStop::Create(
        Placeholder(std::span(d.Transforms.data(), static_cast<size_t>(d.TransformCount))), d.Position));
  return stops;
}

IFillStylePtr Gradient(std::span<const TDefaultStop> stops, std::unique_ptr<TDrawingGradientDef> def) {
  return TGradientFill_Create({}, true, TFlipMode::NoFlip, Stops(stops), std::move(def));
}

// Keeps null entries null, so a cloned list has the same length and every style stays at its
// position.
template <class Ptr>
Ptr CloneEntry(const Ptr& p) {
  return p ? p->Clone() : nullptr;
}

} // namespace

// ---- Style lists ----

const IFillStylePtr& TFillStyleList::Get_Item(int32_t index) const {
  // The sign test comes first and must stay, because the cast to size_t below would turn -1 into a
  // huge index.
  if (index < 0 || index >= Get_Count()) RaiseArgEx();
  return FItems[static_cast<size_t>(index)];
}

std::unique_ptr<TFillStyleList> TFillStyleList::Clone() const {
  auto copy = std::make_unique<TFillStyleList>();
  for (const auto& item : FItems) copy->Add(CloneEntry(item));
  return copy;
}

IFillStylePtr TFillStyleList::GetRealFillStyle(int32_t index, const TDrawingColor& placeholder) const {
  const IFillStylePtr& item = Get_Item(index);
  // A null entry gives null here, not the built-in style; a caller that wants the default has to
  // ask for it by position.
  return item ? item->ReplacePhClr(placeholder) : nullptr;
}

// Walks only the entries present, so an empty list is standard, and so is a list holding null
// followed by a style equal to default 1. A fourth entry fails at once, even if it is null.
bool TFillStyleList::IsStandard(bool background) const {
  if (FItems.size() > 3) return false;
  for (int32_t i = 0; i < Get_Count(); ++i) {
    const IFillStylePtr& item = FItems[static_cast<size_t>(i)];
    if (!item) continue;
    // The flag picks the table, since fills and background fills have different defaults at
    // positions 1 and 2. The default is built anew for each entry and compared by Equals, not by
    // address.
    const IFillStylePtr def = background ? GetDefaultBkFillStyle(i) : GetDefaultFillStyle(i);
    if (!item->Equals(def.get())) return false;
  }
  return true;
}

// Builds a new object on each call, so the caller may change the result without affecting later
// defaults. Position 0 is the plain placeholder colour; 1 and 2 are linear gradients over the stop
// tables.
IFillStylePtr TFillStyleList::GetDefaultFillStyle(int32_t index) {
  switch (index) {
  case 0: return TSolidFill_Create(Placeholder());
  case 1: return Gradient(FillStops1, TDrawingLinearGradient::Create(270.0, true));
  case 2: return Gradient(FillStops2, TDrawingLinearGradient::Create(270.0, false));
  default: return TNoFill_Create();
  }
}

// Position 0 matches the ordinary fill default; 1 and 2 are circular path gradients with their own
// stops and rectangles.
IFillStylePtr TFillStyleList::GetDefaultBkFillStyle(int32_t index) {
  switch (index) {
  case 0: return TSolidFill_Create(Placeholder());
  case 1:
    return Gradient(BkStops1, TDrawingPathGradient::Create(TDrawingRelativeRect::Create(0.5, -0.8, 0.5, 1.8),
                                                           TPathShadeType::Circle));
  case 2:
    return Gradient(BkStops2, TDrawingPathGradient::Create(TDrawingRelativeRect::Create(0.5, 0.5, 0.5, 0.5),
                                                           TPathShadeType::Circle));
  default: return TNoFill_Create();
  }
}

const ILineStylePtr& TLineStyleList::Get_Item(int32_t index) const {
  if (index < 0 || index >= Get_Count()) RaiseArgEx();
  return FItems[static_cast<size_t>(index)];
}

std::unique_ptr<TLineStyleList> TLineStyleList::Clone() const {
  auto copy = std::make_unique<TLineStyleList>();
  for (const auto& item : FItems) copy->Add(CloneEntry(item));
  return copy;
}

// Yields a fill and not a line, so width, dashing and the other line attributes have to be read
// from the entry itself. Raises for a bad index, as Get_Item does.
IFillStylePtr TLineStyleList::GetRealFillStyle(int32_t index, const TDrawingColor& placeholder) const {
  const ILineStylePtr& item = Get_Item(index);
  return item ? item->ReplacePhClr(placeholder) : nullptr;
}

ILineStylePtr TLineStyleList::GetDefaultLineStyle(int32_t index) {
  // This guard also protects the LineWidths lookup below, which has just three elements.
  if (index < 0 || index > 2) return TLineStyle_Create(TNoFill_Create(), 0);
  // Only the first line changes the placeholder, with shade 0.95 and satMod 1.05; the other two
  // use it as it is and differ from each other in width alone.
  const TDrawingColor colour = index == 0 ? Placeholder(Line0Transforms) : Placeholder();
  return TLineStyle_Create(TSolidFill_Create(colour), LineWidths[index], TPenAlignment::Center, TLineCap::Flat,
                           TCompoundLineType::Single, TLineDashing::Solid, {}, {}, {});
}

std::unique_ptr<TEffectStyleList> TEffectStyleList::Clone() const {
  auto copy = std::make_unique<TEffectStyleList>();
  copy->Xml = Xml;
  return copy;
}

// ---- Format scheme, elements, theme ----

TThemeFormatScheme::TThemeFormatScheme()
    : TThemeFormatScheme(DefaultTheme.SchemeName, std::make_unique<TFillStyleList>(),
                         std::make_unique<TLineStyleList>(), std::make_unique<TEffectStyleList>(),
                         std::make_unique<TFillStyleList>()) {}

// Takes over the given lists. The getters, Clone and Get_IsStandard dereference the list pointers
// without a check, so a null list has to be replaced before the constructor ends.
TThemeFormatScheme::TThemeFormatScheme(std::u16string name, std::unique_ptr<TFillStyleList> fillStyleList,
                                       std::unique_ptr<TLineStyleList> lineStyleList,
                                       std::unique_ptr<TEffectStyleList> effectStyleList,
                                       std::unique_ptr<TFillStyleList> bkFillStyleList)
    : FName(std::move(name)), FFillStyleList(std::move(fillStyleList)), FLineStyleList(std::move(lineStyleList)),
      FEffectStyleList(std::move(effectStyleList)), FBkFillStyleList(std::move(bkFillStyleList)) {
  // Every scheme owns four lists, even when built from missing ones.
  if (!FFillStyleList) FFillStyleList = std::make_unique<TFillStyleList>();
  if (!FLineStyleList) FLineStyleList = std::make_unique<TLineStyleList>();
  if (!FEffectStyleList) FEffectStyleList = std::make_unique<TEffectStyleList>();
  if (!FBkFillStyleList) FBkFillStyleList = std::make_unique<TFillStyleList>();
}

// Each list clones its entries, so adding to a list of the copy does not touch this scheme.
IThemeFormatSchemePtr TThemeFormatScheme::Clone() const {
  return std::make_shared<TThemeFormatScheme>(FName, FFillStyleList->Clone(), FLineStyleList->Clone(),
                                              FEffectStyleList->Clone(), FBkFillStyleList->Clone());
}

// The arguments false and true select the ordinary and the background defaults for the comparison.
bool TThemeFormatScheme::Get_IsStandard() const {
  return FName == DefaultTheme.SchemeName && FFillStyleList->IsStandard(false) && FBkFillStyleList->IsStandard(true);
}

IThemeFormatSchemePtr TThemeFormatScheme_Create() { return std::make_shared<TThemeFormatScheme>(); }

TThemeElements::TThemeElements()
    : TThemeElements(TThemeColorScheme_Create(), TThemeFontScheme_Create(), TThemeFormatScheme_Create()) {}

// The schemes are shared with whoever else holds the pointers. None may be null, because Clone and
// Get_IsStandard dereference them unchecked.
TThemeElements::TThemeElements(IThemeColorSchemePtr colorScheme, IThemeFontSchemePtr fontScheme,
                               IThemeFormatSchemePtr formatScheme)
    : FColorScheme(std::move(colorScheme)), FFontScheme(std::move(fontScheme)), FFormatScheme(std::move(formatScheme)) {}

IThemeElementsPtr TThemeElements::Clone() const {
  auto fontScheme = FFontScheme->Clone();
  auto formatScheme = FFormatScheme->Clone();
  return std::make_shared<TThemeElements>(FColorScheme->Clone(), std::move(fontScheme), std::move(formatScheme));
}

bool TThemeElements::Get_IsStandard() const {
  return FColorScheme->Get_IsStandard() && FFontScheme->Get_IsStandard() && FFormatScheme->Get_IsStandard();
}

IThemeElementsPtr TThemeElements_Create() { return std::make_shared<TThemeElements>(); }

TTheme::TTheme() : FName(DefaultTheme.ThemeName), FThemeVersion(DefaultTheme.ThemeVersion), FElements(TThemeElements_Create()) {}

TTheme::TTheme(IThemeElementsPtr elements) : FElements(std::move(elements)) {}

IThemePtr TTheme::Clone() const { return std::make_shared<TTheme>(FElements->Clone()); }

bool TTheme::Get_IsStandard() const {
  // A matching version decides alone, before the elements are looked at. Changing a scheme in
  // place does not touch FThemeVersion, so such a theme keeps counting as standard until
  // Set_ThemeVersion gives it another number.
  if (FThemeVersion == DefaultTheme.ThemeVersion) return true;
  return FName == DefaultTheme.ThemeName && FElements->Get_IsStandard();
}

IThemePtr TTheme_Create() { return std::make_shared<TTheme>(); }

} // namespace sarvex
