#pragma once
// The fill, outline and effects of a drawing object: an explicit DrawingML value, or a reference
// into the workbook theme's style lists (fillRef, lnRef, effectRef) with a placeholder colour,
// resolved against the theme when asked. Direct values win over the theme's; built-in styles
// stand in for positions past the theme's lists.
#include <cstdint>
#include <memory>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/Nullable.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/styles/FillStyle.h"
#include "sarvex/styles/LineStyle.h"

namespace sarvex {

class TExcelFile;
class TFillStyleList;
class TLineStyleList;

class TShapeFill;
class TShapeLine;
class TShapeEffects;
using IShapeFill = TShapeFill;
using IShapeLine = TShapeLine;
using IShapeEffects = TShapeEffects;
using IShapeFillPtr = std::shared_ptr<TShapeFill>;
using IShapeLinePtr = std::shared_ptr<TShapeLine>;
using IShapeEffectsPtr = std::shared_ptr<TShapeEffects>;

class TShapeFill : public TRefCountObject {
public:
  TShapeFill(IFillStylePtr fillStyle, bool hasFill, int32_t themeStyle, Nullable<TDrawingColor> themeColor,
             bool useThemeBk)
      : FHasFill(hasFill), FFillStyle(std::move(fillStyle)), FThemeColor(std::move(themeColor)),
        FThemeStyle(themeStyle), FUseThemeBk(useThemeBk) {}

  IShapeFillPtr Clone() const { return std::make_shared<TShapeFill>(*this); }
  // The explicit fill, else the theme's style the reference names (no fill without a colour).
  IFillStylePtr GetFill(TExcelFile& workbook) const;
  IFillStylePtr GetThemeFill(const TFillStyleList& list) const;
  // The "idx" of a fillRef: 0 without fill, else the style + 1; 1000 more for the background list.
  int32_t GetIdx() const { return (FHasFill ? FThemeStyle + 1 : 0) + (FUseThemeBk ? 1000 : 0); }

  bool Get_HasFill() const { return FHasFill; }
  void Set_HasFill(bool value) { FHasFill = value; }
  const IFillStylePtr& Get_FillStyle() const { return FFillStyle; }
  void Set_FillStyle(IFillStylePtr value) { FFillStyle = std::move(value); }
  const Nullable<TDrawingColor>& Get_ThemeColor() const { return FThemeColor; }
  void Set_ThemeColor(Nullable<TDrawingColor> value) { FThemeColor = std::move(value); }
  int32_t Get_ThemeStyle() const { return FThemeStyle; }
  void Set_ThemeStyle(int32_t value) { FThemeStyle = value; }
  bool Get_UseThemeBk() const { return FUseThemeBk; }
  void Set_UseThemeBk(bool value) { FUseThemeBk = value; }

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  bool FHasFill;
  IFillStylePtr FFillStyle;
  Nullable<TDrawingColor> FThemeColor;
  int32_t FThemeStyle;
  bool FUseThemeBk;
};

IShapeFillPtr TShapeFill_Create(bool hasFill, IFillStylePtr fillStyle);
IShapeFillPtr TShapeFill_Create(IFillStylePtr fillStyle, bool hasFill, int32_t themeStyle,
                                const TDrawingColor& themeColor, bool useThemeBk);

class TShapeLine : public TRefCountObject {
public:
  TShapeLine(bool hasLine, ILineStylePtr lineStyle, Nullable<TDrawingColor> themeColor, int32_t themeStyle)
      : FHasLine(hasLine), FLineStyle(std::move(lineStyle)), FThemeColor(std::move(themeColor)),
        FThemeStyle(themeStyle) {}

  IShapeLinePtr Clone() const;
  // The explicit line's fill, else the theme line's fill with the placeholder colour.
  IFillStylePtr GetLineFill(TExcelFile& workbook) const;
  IFillStylePtr GetFill(const TLineStyleList& list) const;
  // Each attribute from the explicit line when it sets it, then the theme's line, then the default.
  int32_t GetWidth(TExcelFile& workbook, int32_t defaultWidth) const;
  TLineDashing GetDashing(TExcelFile& workbook, TLineDashing defaultDashing) const;
  TLineJoin GetJoin(TExcelFile& workbook, TLineJoin defaultJoin) const;
  TLineArrow GetHeadArrow(TExcelFile& workbook) const;
  TLineArrow GetTailArrow(TExcelFile& workbook) const;
  // The "idx" of an lnRef.
  int32_t GetIdx() const { return FHasLine ? FThemeStyle + 1 : 0; }

  bool Get_HasLine() const { return FHasLine; }
  void Set_HasLine(bool value) { FHasLine = value; }
  const ILineStylePtr& Get_LineStyle() const { return FLineStyle; }
  void Set_LineStyle(ILineStylePtr value) { FLineStyle = std::move(value); }
  int32_t Get_ThemeStyle() const { return FThemeStyle; }
  void Set_ThemeStyle(int32_t value) { FThemeStyle = value; }
  const Nullable<TDrawingColor>& Get_ThemeColor() const { return FThemeColor; }
  void Set_ThemeColor(Nullable<TDrawingColor> value) { FThemeColor = std::move(value); }

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  template <class TTest>
  ILineStylePtr GetLineStyle(TExcelFile& workbook, TTest test) const;

  bool FHasLine;
  ILineStylePtr FLineStyle;
  Nullable<TDrawingColor> FThemeColor;
  int32_t FThemeStyle;
};

// A visible black line.
IShapeLinePtr TShapeLine_Create();
IShapeLinePtr TShapeLine_Create(bool hasLine, ILineStylePtr lineStyle);
IShapeLinePtr TShapeLine_Create(bool hasLine, ILineStylePtr lineStyle, Nullable<TDrawingColor> themeColor,
                                int32_t themeStyle);

class TShapeEffects : public TRefCountObject {
public:
  TShapeEffects(int32_t themeStyle, const TDrawingColor& themeColor) : FThemeStyle(themeStyle), FThemeColor(themeColor) {}
  IShapeEffectsPtr Clone() const { return std::make_shared<TShapeEffects>(*this); }
  int32_t Get_ThemeStyle() const { return FThemeStyle; }
  void Set_ThemeStyle(int32_t value) { FThemeStyle = value; }
  const TDrawingColor& Get_ThemeColor() const { return FThemeColor; }
  void Set_ThemeColor(const TDrawingColor& value) { FThemeColor = value; }
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  int32_t FThemeStyle;
  TDrawingColor FThemeColor;
};

IShapeEffectsPtr TShapeEffects_Create(int32_t themeStyle, const TDrawingColor& themeColor);

} // namespace sarvex
