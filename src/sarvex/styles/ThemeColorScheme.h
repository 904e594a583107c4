#pragma once
// The colour scheme of a theme: twelve named colours that cells, fonts and drawings refer to by
// theme colour number.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TThemeColorScheme;
using IThemeColorScheme = TThemeColorScheme;
using IThemeColorSchemePtr = std::shared_ptr<IThemeColorScheme>;

class TThemeColorScheme : public TRefCountObject {
public:
  // "Office" with the standard colours.
  TThemeColorScheme();

  // The built-in colour of a theme colour number; the transparent colour outside 0..11.
  static TDrawingColor StandardColors(TThemeColor theme);
  static void FillStandardColors(std::vector<TDrawingColor>& colors);

  void Reset();
  IThemeColorSchemePtr Clone() const;
  const std::u16string& Get_Name() const { return FName; }
  void Set_Name(std::u16string name) { FName = std::move(name); }
  // Named "Office" and holding exactly the twelve standard colours.
  bool Get_IsStandard() const;
  // The scheme's own array: changes to it change the scheme.
  std::vector<TDrawingColor>& Get_Colors() { return FColors; }
  void Set_Colors(std::vector<TDrawingColor> colors) { FColors = std::move(colors); }
  // Raise message 163 for a number that is no scheme slot; Set_Item raises 166 for a colour that
  // is itself a theme colour.
  TDrawingColor Get_Item(TThemeColor theme) const;
  void Set_Item(TThemeColor theme, const TDrawingColor& color);

private:
  void CheckSlot(TThemeColor theme) const;

  std::u16string FName;
  std::vector<TDrawingColor> FColors;
};

IThemeColorSchemePtr TThemeColorScheme_Create();

} // namespace sarvex
