/*
 * Works out the fill and outline of a drawing object when they are asked for, and compares fills,
 * lines and effects by value. A getter tries the explicit style stored in the object, then the
 * theme entry at FThemeStyle, then a built-in style, putting FThemeColor in the placeholder's
 * place for the fills it takes from the last two. Results are not stored, so a later call sees a
 * changed theme or setter. FHasFill and FHasLine play no part in this: a fill or width comes back
 * even when they are false.
 */
#include "sarvex/drawing/ShapeFill.h"

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/Theme.h"

namespace sarvex {

namespace {

// The workbook theme's format scheme; null when the workbook has none (built-in styles apply).
const TThemeFormatScheme* FormatScheme(TExcelFile& workbook) {
  // The result is a bare pointer that owns nothing, so the getters use it at once and do not keep
  // it.
  const std::shared_ptr<TTheme> theme = workbook.GetThemeNoClone();
  if (!theme || !theme->Get_Elements()) return nullptr;
  return theme->Get_Elements()->Get_FormatScheme().get();
}

// A missing colour counts as 0, so the nullable is not read when it is empty.
int32_t ColorHash(const Nullable<TDrawingColor>& color) {
  return color.GetHasValue() ? color.GetValue().GetHashCode() : 0;
}

} // namespace

// Leaves the theme colour null, so with a null fillStyle GetFill ends in a no-fill object. Mind
// the argument order: the other overload takes the style first.
IShapeFillPtr TShapeFill_Create(bool hasFill, IFillStylePtr fillStyle) {
  return std::make_shared<TShapeFill>(std::move(fillStyle), hasFill, 0, Nullable<TDrawingColor>(), false);
}

IShapeFillPtr TShapeFill_Create(IFillStylePtr fillStyle, bool hasFill, int32_t themeStyle,
                                const TDrawingColor& themeColor, bool useThemeBk) {
  return std::make_shared<TShapeFill>(std::move(fillStyle), hasFill, themeStyle, themeColor, useThemeBk);
}

IFillStylePtr TShapeFill::GetFill(TExcelFile& workbook) const {
  if (FFillStyle) return FFillStyle;
  const TThemeFormatScheme* scheme = FormatScheme(workbook);
  // An empty list sends GetThemeFill straight to the built-in styles, so the colour handling stays
  // in one place.
  if (!scheme) return GetThemeFill(TFillStyleList());
  return GetThemeFill(FUseThemeBk ? scheme->Get_BkFillStyleList() : scheme->Get_FillStyleList());
}

IFillStylePtr TShapeFill::GetThemeFill(const TFillStyleList& list) const {
  // Gives a no-fill object, not null; TShapeLine::GetFill returns null in the same case.
  if (FThemeColor.GetIsNull()) return TNoFill_Create();
  // FThemeStyle counts from 0. With three entries, styles 0 to 2 are read from the list, while 3
  // or -1 go to the built-in style.
  if (FThemeStyle >= 0 && list.Get_Count() > FThemeStyle) {
    // A null result here is not final: the built-in style below takes over.
    if (IFillStylePtr real = list.GetRealFillStyle(FThemeStyle, FThemeColor.GetValue())) return real;
  }
  const IFillStylePtr def = FUseThemeBk ? TFillStyleList::GetDefaultBkFillStyle(FThemeStyle)
                                        : TFillStyleList::GetDefaultFillStyle(FThemeStyle);
  return def->ReplacePhClr(FThemeColor.GetValue());
}

bool TShapeFill::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeFill*>(other);
  // Compares the stored reference, not the resolved fill, so an explicit fill and a theme
  // reference that look alike are different.
  return o && o->FHasFill == FHasFill && TFillStyle::SameFill(o->FFillStyle, FFillStyle) &&
         o->FThemeColor == FThemeColor && o->FThemeStyle == FThemeStyle && o->FUseThemeBk == FUseThemeBk;
}

int32_t TShapeFill::GetHashCode() const {
  return HashCoder::GetHashObj({FHasFill, FFillStyle ? FFillStyle->GetHashCode() : 0, ColorHash(FThemeColor),
                                FThemeStyle, FUseThemeBk});
}

IShapeLinePtr TShapeLine_Create() {
  return TShapeLine_Create(true, TLineStyle_Create(TSolidFill_Create(TDrawingColor::FromRgb(0, 0, 0))));
}

IShapeLinePtr TShapeLine_Create(bool hasLine, ILineStylePtr lineStyle) {
  return TShapeLine_Create(hasLine, std::move(lineStyle), Nullable<TDrawingColor>(), 0);
}

IShapeLinePtr TShapeLine_Create(bool hasLine, ILineStylePtr lineStyle, Nullable<TDrawingColor> themeColor,
                                int32_t themeStyle) {
  return std::make_shared<TShapeLine>(hasLine, std::move(lineStyle), std::move(themeColor), themeStyle);
}

IShapeLinePtr TShapeLine::Clone() const {
  // Copies the line style too, so a change to the clone's style leaves this one alone.
  // TShapeFill::Clone shares its style pointer instead.
  return TShapeLine_Create(FHasLine, FLineStyle ? FLineStyle->Clone() : nullptr, FThemeColor, FThemeStyle);
}

IFillStylePtr TShapeLine::GetLineFill(TExcelFile& workbook) const {
  // An explicit line that sets a width but no fill still takes its fill from the theme.
  if (FLineStyle && FLineStyle->Get_Fill()) return FLineStyle->Get_Fill();
  const TThemeFormatScheme* scheme = FormatScheme(workbook);
  return scheme ? GetFill(scheme->Get_LineStyleList()) : GetFill(TLineStyleList());
}

IFillStylePtr TShapeLine::GetFill(const TLineStyleList& list) const {
  if (FThemeColor.GetIsNull()) return nullptr;
  // The entry itself can be null even when the index is in range; the built-in line is used then.
  if (FThemeStyle >= 0 && list.Get_Count() > FThemeStyle && list.Get_Item(FThemeStyle))
    return list.GetRealFillStyle(FThemeStyle, FThemeColor.GetValue());
  return TLineStyleList::GetDefaultLineStyle(FThemeStyle)->ReplacePhClr(FThemeColor.GetValue());
}

// Picks the line that supplies one attribute; test tells whether a line sets it. With an explicit
// width but no dashing, GetWidth reads the explicit line and GetDashing the theme's. Null means
// that the caller's default applies.
template <class TTest>
ILineStylePtr TShapeLine::GetLineStyle(TExcelFile& workbook, TTest test) const {
  if (FLineStyle && test(*FLineStyle)) return FLineStyle;
  const TThemeFormatScheme* scheme = FormatScheme(workbook);
  ILineStylePtr theme;
  // The theme's style is only read here: shared, not copied for each value asked.
  if (scheme && FThemeStyle >= 0 && scheme->Get_LineStyleList().Get_Count() > FThemeStyle)
    theme = scheme->Get_LineStyleList().Get_Item(FThemeStyle);
  // The built-in line replaces a missing theme entry only. A theme line that exists but leaves the
  // attribute unset does not lead here, so the caller gets null.
  if (!theme) theme = TLineStyleList::GetDefaultLineStyle(FThemeStyle);
  return test(*theme) ? theme : nullptr;
}

int32_t TShapeLine::GetWidth(TExcelFile& workbook, int32_t defaultWidth) const {
  const ILineStylePtr style = GetLineStyle(workbook, [](const TLineStyle& s) { return s.Get_Width().GetHasValue(); });
  // A non-null style has passed the test, so its value is present and GetValue can be called
  // without another check.
  return style ? style->Get_Width().GetValue() : defaultWidth;
}

TLineDashing TShapeLine::GetDashing(TExcelFile& workbook, TLineDashing defaultDashing) const {
  const ILineStylePtr style = GetLineStyle(workbook, [](const TLineStyle& s) { return s.Get_Dashing().GetHasValue(); });
  return style ? style->Get_Dashing().GetValue() : defaultDashing;
}

TLineJoin TShapeLine::GetJoin(TExcelFile& workbook, TLineJoin defaultJoin) const {
  const ILineStylePtr style = GetLineStyle(workbook, [](const TLineStyle& s) { return s.Get_Join().GetHasValue(); });
  return style ? style->Get_Join().GetValue() : defaultJoin;
}

TLineArrow TShapeLine::GetHeadArrow(TExcelFile& workbook) const {
  const ILineStylePtr style =
      GetLineStyle(workbook, [](const TLineStyle& s) { return s.Get_HeadArrow().GetHasValue(); });
  return style ? style->Get_HeadArrow().GetValue() : TLineArrow::GetNone();
}

TLineArrow TShapeLine::GetTailArrow(TExcelFile& workbook) const {
  const ILineStylePtr style =
      GetLineStyle(workbook, [](const TLineStyle& s) { return s.Get_TailArrow().GetHasValue(); });
  return style ? style->Get_TailArrow().GetValue() : TLineArrow::GetNone();
}

bool TShapeLine::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeLine*>(other);
  return o && o->FHasLine == FHasLine && EqualsObj(o->FLineStyle.get(), FLineStyle.get()) &&
         o->FThemeColor == FThemeColor && o->FThemeStyle == FThemeStyle;
}

int32_t TShapeLine::GetHashCode() const {
  // Takes the same fields as Equals; a field added to one belongs in the other, or equal lines
  // could hash differently.
  return HashCoder::GetHashObj(
      {FHasLine, FLineStyle ? FLineStyle->GetHashCode() : 0, ColorHash(FThemeColor), FThemeStyle});
}

IShapeEffectsPtr TShapeEffects_Create(int32_t themeStyle, const TDrawingColor& themeColor) {
  return std::make_shared<TShapeEffects>(themeStyle, themeColor);
}

bool TShapeEffects::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeEffects*>(other);
  return o && o->FThemeStyle == FThemeStyle && o->FThemeColor == FThemeColor;
}

int32_t TShapeEffects::GetHashCode() const { return HashCoder::GetHashObj({FThemeStyle, FThemeColor.GetHashCode()}); }

} // namespace sarvex
