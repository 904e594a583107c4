#pragma once
// Colours of the DrawingML side of a workbook: a base colour given in one of six ways plus an
// ordered list of transforms applied whenever the colour is turned into ARGB.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/UIColor.h"

namespace sarvex {

class TExcelFile;
// Slots of a theme's colour scheme; defined with the spreadsheet colours.
enum class TThemeColor : int32_t;

enum class TDrawingColorType : int32_t { HSL = 0, Preset = 1, RGB = 2, scRGB = 3, System = 4, Theme = 5 };

enum class TColorTransformType : int32_t {
  tint, shade, comp, inv, gray, alpha, alphaOff, alphaMod, hue, hueOff, hueMod, sat, satOff, satMod,
  lum, lumOff, lumMod, red, redOff, redMod, green, greenOff, greenMod, blue, blueOff, blueMod, gamma, invGamma
};

// The operating-system colours, 1-30 in alphabetical order of their DrawingML names.
enum class TSystemColor : int32_t {
  None, _3dDkShadow, _3dLight, activeBorder, activeCaption, appWorkspace, background, btnFace, btnHighlight,
  btnShadow, btnText, captionText, gradientActiveCaption, gradientInactiveCaption, grayText, highlight,
  highlightText, hotLight, inactiveBorder, inactiveCaption, inactiveCaptionText, infoBk, infoText, menu, menuBar,
  menuHighlight, menuText, scrollBar, window, windowFrame, windowText
};

// The preset colours, 1-140 in alphabetical order of their names.
enum class TPresetColor : int32_t {
  None,
  aliceBlue, antiqueWhite, aqua, aquamarine, azure, beige, bisque, black,
  blanchedAlmond, blue, blueViolet, brown, burlyWood, cadetBlue, chartreuse, chocolate,
  coral, cornflowerBlue, cornsilk, crimson, cyan, deepPink, deepSkyBlue, dimGray,
  dkBlue, dkCyan, dkGoldenrod, dkGray, dkGreen, dkKhaki, dkMagenta, dkOliveGreen,
  dkOrange, dkOrchid, dkRed, dkSalmon, dkSeaGreen, dkSlateBlue, dkSlateGray, dkTurquoise,
  dkViolet, dodgerBlue, firebrick, floralWhite, forestGreen, fuchsia, gainsboro, ghostWhite,
  gold, goldenrod, gray, green, greenYellow, honeydew, hotPink, indianRed,
  indigo, ivory, khaki, lavender, lavenderBlush, lawnGreen, lemonChiffon, lime,
  limeGreen, linen, ltBlue, ltCoral, ltCyan, ltGoldenrodYellow, ltGray, ltGreen,
  ltPink, ltSalmon, ltSeaGreen, ltSkyBlue, ltSlateGray, ltSteelBlue, ltYellow, magenta,
  maroon, medAquamarine, medBlue, medOrchid, medPurple, medSeaGreen, medSlateBlue, medSpringGreen,
  medTurquoise, medVioletRed, midnightBlue, mintCream, mistyRose, moccasin, navajoWhite, navy,
  oldLace, olive, oliveDrab, orange, orangeRed, orchid, paleGoldenrod, paleGreen,
  paleTurquoise, paleVioletRed, papayaWhip, peachPuff, peru, pink, plum, powderBlue,
  purple, red, rosyBrown, royalBlue, saddleBrown, salmon, sandyBrown, seaGreen,
  seaShell, sienna, silver, skyBlue, slateBlue, slateGray, snow, springGreen,
  steelBlue, tan, teal, thistle, tomato, turquoise, violet, wheat,
  white, whiteSmoke, yellow, yellowGreen
};

struct TColorTransform {
  TColorTransformType TransformType = TColorTransformType::tint;
  // A fraction (1.0 = 100 %) for the percentages, degrees for hue and hueOff.
  double Value = 0;

  static TColorTransform Create(TColorTransformType transformType, double value) { return {transformType, value}; }
  // This transform applied to an ARGB colour.
  TUIColor Transform(TUIColor color) const;
};

using TColorTransformList = std::shared_ptr<const std::vector<TColorTransform>>;

class TDrawingColor {
public:
  // White RGB with no transforms, the neutral value of every field.
  TDrawingColor() = default;
  // Kind RGB with the colour's value made opaque (the empty colour becomes opaque white).
  TDrawingColor(TUIColor color) { *this = FromColor(color); }

  static TDrawingColor Create(TDrawingColorType colorType, const THSLColor& hsl, const TScRGBColor& scRgb,
                              uint32_t rgb, TPresetColor preset, TSystemColor system, TThemeColor theme,
                              std::span<const TColorTransform> transforms);
  static TDrawingColor FromHSL(const THSLColor& hsl);
  static TDrawingColor FromRgb(uint8_t r, uint8_t g, uint8_t b);
  static TDrawingColor FromScRgb(const TScRGBColor& scRgb);
  static TDrawingColor FromPreset(TPresetColor preset);
  static TDrawingColor FromSystem(TSystemColor system);
  static TDrawingColor FromTheme(TThemeColor theme);
  static TDrawingColor FromColor(TUIColor color);
  // Black with the single transform alpha 0.
  static TDrawingColor Transparent();

  // A copy whose transform list is exactly the given one.
  TDrawingColor AddTransform(std::span<const TColorTransform> transforms) const;
  // The placeholder colour (theme -1) becomes the replacement followed by this colour's
  // transforms; any other colour is returned unchanged.
  TDrawingColor ReplacePhClr(const TDrawingColor& replacement) const;

  TDrawingColorType ColorType() const { return FColorType; }
  THSLColor HSL() const;
  uint32_t RGB() const;
  TScRGBColor ScRGB() const;
  TPresetColor Preset() const;
  TSystemColor System() const;
  TThemeColor Theme() const;
  std::vector<TColorTransform> GetColorTransform() const;
  bool HasTransforms() const { return FTransforms && !FTransforms->empty(); }

  // The ARGB colour; a theme colour resolves through the workbook's theme (none gives the
  // empty colour).
  TUIColor ToColor(TExcelFile* workbook) const;
  // The given colour with this colour's transforms applied in order.
  TUIColor Transform(TUIColor color) const;
  void GetComponents(TExcelFile* workbook, uint8_t& r, uint8_t& g, uint8_t& b) const;

  static TUIColor GetPresetColor(TPresetColor preset);
  static TUIColor GetSystemColor(TSystemColor system);
  static std::u16string GetSystemColorName(TSystemColor system);
  static TDrawingColor SysColorFromBiff8(int32_t index);
  static int32_t SysColorToBiff8(TSystemColor system);

  int32_t CompareTo(const TDrawingColor& other) const;
  bool Equals(const TDrawingColor& other) const { return CompareTo(other) == 0; }
  int32_t GetHashCode() const;
  friend bool operator==(const TDrawingColor& a, const TDrawingColor& b) { return a.Equals(b); }

private:
  [[noreturn]] void RaiseWrongKind(const char16_t* property, TDrawingColorType required) const;

  TDrawingColorType FColorType = TDrawingColorType::RGB;
  THSLColor FHSL = THSLColor::Create(TUIColor::FromArgb(255, 255, 255));
  uint32_t FRGB = 0xFFFFFFFFu;
  TScRGBColor FScRGB = TScRGBColor::Create(1, 1, 1);
  TPresetColor FPreset = TPresetColor::None;
  TSystemColor FSystem = TSystemColor::None;
  TThemeColor FTheme = static_cast<TThemeColor>(-1);
  TColorTransformList FTransforms;
};

} // namespace sarvex
