#pragma once
// The font reference of a shape's style: which theme font collection its text uses (none, minor,
// major) and in which colour.
#include <memory>

#include "sarvex/styles/IShapeFont.h"

namespace sarvex {

class TShapeFont : public IShapeFont {
public:
  TShapeFont(TFontScheme scheme, const TDrawingColor& color) {
    Set_ThemeScheme(scheme);
    Set_ThemeColor(color);
  }
  IShapeFontPtr Clone() const override;
  TFontScheme Get_ThemeScheme() const override { return FThemeScheme; }
  void Set_ThemeScheme(TFontScheme scheme) override { FThemeScheme = scheme; }
  TDrawingColor Get_ThemeColor() const override { return FThemeColor; }
  void Set_ThemeColor(const TDrawingColor& color) override { FThemeColor = color; }

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  TFontScheme FThemeScheme = TFontScheme::None;
  TDrawingColor FThemeColor;
};

IShapeFontPtr TShapeFont_Create(TFontScheme scheme, const TDrawingColor& color);

} // namespace sarvex
