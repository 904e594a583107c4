/*
 * Builds, resolves, compares and hashes drawing colours. The From methods fill the field of one
 * kind and leave the others neutral; ToColor reads that field, using the tables here for presets
 * and system colours and the workbook for theme colours, and passes the result through Transform.
 * Transform lists are const and shared between copies, so changing one means making a new colour
 * with AddTransform. The tables are indexed directly by enum value, which ties their order to the
 * enums.
 */
#include "sarvex/core/DrawingColor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// The index is the TPresetColor value, so a moved entry would give wrong colours: blue is 10 and
// entry 10 is 0x0000FF. Entries carry no alpha; GetPresetColor adds it. Two names may share a
// value, as aqua (3) and cyan (21) do with 0x00FFFF.
constexpr std::array<uint32_t, 141> PresetValues = {
    0, // None
    0xF0F8FF, 0xFAEBD7, 0x00FFFF, 0x7FFFD4, 0xF0FFFF, 0xF5F5DC, 0xFFE4C4, 0x000000, 0xFFEBCD, 0x0000FF,
    0x8A2BE2, 0xA52A2A, 0xDEB887, 0x5F9EA0, 0x7FFF00, 0xD2691E, 0xFF7F50, 0x6495ED, 0xFFF8DC, 0xDC143C,
    0x00FFFF, 0xFF1493, 0x00BFFF, 0x696969, 0x00008B, 0x008B8B, 0xB8860B, 0xA9A9A9, 0x006400, 0xBDB76B,
    0x8B008B, 0x556B2F, 0xFF8C00, 0x9932CC, 0x8B0000, 0xE9967A, 0x8FBC8B, 0x483D8B, 0x2F4F4F, 0x00CED1,
    0x9400D3, 0x1E90FF, 0xB22222, 0xFFFAF0, 0x228B22, 0xFF00FF, 0xDCDCDC, 0xF8F8FF, 0xFFD700, 0xDAA520,
    0x808080, 0x008000, 0xADFF2F, 0xF0FFF0, 0xFF69B4, 0xCD5C5C, 0x4B0082, 0xFFFFF0, 0xF0E68C, 0xE6E6FA,
    0xFFF0F5, 0x7CFC00, 0xFFFACD, 0x00FF00, 0x32CD32, 0xFAF0E6, 0xADD8E6, 0xF08080, 0xE0FFFF, 0xFAFAD2,
    0xD3D3D3, 0x90EE90, 0xFFB6C1, 0xFFA07A, 0x20B2AA, 0x87CEFA, 0x778899, 0xB0C4DE, 0xFFFFE0, 0xFF00FF,
    0x800000, 0x66CDAA, 0x0000CD, 0xBA55D3, 0x9370DB, 0x3CB371, 0x7B68EE, 0x00FA9A, 0x48D1CC, 0xC71585,
    0x191970, 0xF5FFFA, 0xFFE4E1, 0xFFE4B5, 0xFFDEAD, 0x000080, 0xFDF5E6, 0x808000, 0x6B8E23, 0xFFA500,
    0xFF4500, 0xDA70D6, 0xEEE8AA, 0x98FB98, 0xAFEEEE, 0xDB7093, 0xFFEFD5, 0xFFDAB9, 0xCD853F, 0xFFC0CB,
    0xDDA0DD, 0xB0E0E6, 0x800080, 0xFF0000, 0xBC8F8F, 0x4169E1, 0x8B4513, 0xFA8072, 0xF4A460, 0x2E8B57,
    0xFFF5EE, 0xA0522D, 0xC0C0C0, 0x87CEEB, 0x6A5ACD, 0x708090, 0xFFFAFA, 0x00FF7F, 0x4682B4, 0xD2B48C,
    0x008080, 0xD8BFD8, 0xFF6347, 0x40E0D0, 0xEE82EE, 0xF5DEB3, 0xFFFFFF, 0xF5F5F5, 0xFFFF00, 0x9ACD32};

struct TSystemEntry {
  const char16_t* LegacyName;
  uint32_t Rgb;
};

// Indexed by TSystemColor, entry 0 standing for None: btnFace is 7 and entry 7 is buttonFace with
// 0xF0F0F0. The values are fixed here, not asked from the running system.
constexpr std::array<TSystemEntry, 31> SystemEntries = {{
    {u"", 0},
    {u"threeDDarkShadow", 0xA0A0A0},
    {u"threeDFace", 0xE3E3E3},
    {u"activeBorder", 0xB4B4B4},
    {u"activeCaption", 0x99B4D1},
    {u"appWorkspace", 0xABABAB},
    {u"background", 0xF0F0F0},
    {u"buttonFace", 0xF0F0F0},
    {u"buttonHighlight", 0xFFFFFF},
    {u"buttonShadow", 0xA0A0A0},
    {u"buttonText", 0x000000},
    {u"captionText", 0x000000},
    {u"", 0xB9D1EA},
    {u"", 0xD7E4F2},
    {u"grayText", 0x6D6D6D},
    {u"highlight", 0x3399FF},
    {u"highlightText", 0xFFFFFF},
    {u"threeDHighlight", 0xE3E3E3},
    {u"inactiveBorder", 0xF4F7FC},
    {u"inactiveCaption", 0xBFCDDB},
    {u"inactiveCaptionText", 0x434E54},
    {u"infoBackground", 0xFFFFE1},
    {u"infoText", 0x000000},
    {u"menu", 0xF0F0F0},
    {u"", 0xF0F0F0},
    {u"", 0x3399FF},
    {u"menuText", 0x000000},
    {u"scrollbar", 0xC8C8C8},
    {u"window", 0xFFFFFF},
    {u"windowFrame", 0x646464},
    {u"windowText", 0x000000},
}};

constexpr const char16_t* KindNames[] = {u"HSL", u"Preset", u"RGB", u"scRGB", u"System", u"Theme"};

// The range test keeps a kind cast from an arbitrary number from reading past KindNames while an
// error message is built.
std::u16string KindName(TDrawingColorType kind) {
  const auto i = static_cast<int32_t>(kind);
  return i >= 0 && i < 6 ? KindNames[i] : std::u16string();
}

// 0 is None and does not count as a member; the upper bounds match the last indexes of
// PresetValues and SystemEntries.
bool IsPreset(TPresetColor p) { return static_cast<int32_t>(p) >= 1 && static_cast<int32_t>(p) <= 140; }
bool IsSystem(TSystemColor s) { return static_cast<int32_t>(s) >= 1 && static_cast<int32_t>(s) <= 30; }

// Clamps before the cast, because converting a double far outside 0..255 to uint8_t is undefined.
// Written as !(a > 0), the first test also catches NaN, which a <= 0 would let through.
uint8_t AlphaByte(double a) {
  if (!(a > 0)) return 0;
  if (a > 255) return 255;
  return static_cast<uint8_t>(VevMath::Round(a));
}

// A transform working on the three channels in linear light.
template <class F>
TUIColor Linear(TUIColor c, F f) {
  // The conversion names are easy to misread: here RGBtoSRGB leads from the stored channels into
  // the space f works in, and SRGBtoRGB leads back. f changes the channels in place, and its
  // results are not clamped here.
  double r = TScRGBColor::RGBtoSRGB(c.Rd()), g = TScRGBColor::RGBtoSRGB(c.Gd()), b = TScRGBColor::RGBtoSRGB(c.Bd());
  f(r, g, b);
  return TUIColor::FromArgb(c.A(), TScRGBColor::To255(TScRGBColor::SRGBtoRGB(r)),
                            TScRGBColor::To255(TScRGBColor::SRGBtoRGB(g)),
                            TScRGBColor::To255(TScRGBColor::SRGBtoRGB(b)));
}

// A transform working on hue, saturation and lightness.
template <class F>
TUIColor Hsl(TUIColor c, F f) {
  const THSLColor hsl = THSLColor::Create(c);
  double h = hsl.Hue, s = hsl.Saturation, l = hsl.Lightness;
  f(h, s, l);
  return TUIColor::FromArgb(c.A(), THSLColor::Create(h, s, l));
}

} // namespace

// Types without a suffix, such as red or lum, replace a channel by v, Off types add v and Mod
// types multiply by it, so satMod 0.5 halves the saturation. Linear and Hsl keep the alpha of c.
TUIColor TColorTransform::Transform(TUIColor c) const {
  const double v = Value;
  using T = TColorTransformType;
  switch (TransformType) {
  // Mixes with white, v being the share of the colour that stays: a channel of 0.5 with v 0.4
  // becomes 0.2 + 0.6 = 0.8, while v 0 gives white.
  case T::tint: return Linear(c, [v](double& r, double& g, double& b) { r = v * r + 1 - v; g = v * g + 1 - v; b = v * b + 1 - v; });
  case T::shade: return Linear(c, [v](double& r, double& g, double& b) { r *= v; g *= v; b *= v; });
  case T::comp: return Hsl(c, [](double& h, double&, double&) { h += 180; });
  case T::inv: return Linear(c, [](double& r, double& g, double& b) { r = 1 - r; g = 1 - g; b = 1 - b; });
  case T::gray: return Hsl(c, [](double&, double& s, double&) { s = 0; });
  // Ignores the old alpha: v 0.2 gives 51 whatever c had. alphaOff adds on the 0..1 scale, so 51
  // with v 0.2 becomes 0.4 * 255 = 102.
  case T::alpha: return TUIColor::FromArgb(AlphaByte(v * 255), c);
  case T::alphaOff: return TUIColor::FromArgb(AlphaByte((c.A() / 255.0 + v) * 255), c);
  case T::alphaMod: return TUIColor::FromArgb(AlphaByte(c.A() * v), c);
  case T::hue: return Hsl(c, [v](double& h, double&, double&) { h = v; });
  // The sum is held within 0..360 rather than wrapped round: 300 plus 90 ends at 360, not at 30.
  case T::hueOff: return Hsl(c, [v](double& h, double&, double&) { h = std::clamp(h + v, 0.0, 360.0); });
  case T::hueMod: return Hsl(c, [v](double& h, double&, double&) { h *= v; });
  case T::sat: return Hsl(c, [v](double&, double& s, double&) { s = v; });
  case T::satOff: return Hsl(c, [v](double&, double& s, double&) { s += v; });
  case T::satMod: return Hsl(c, [v](double&, double& s, double&) { s *= v; });
  case T::lum: return Hsl(c, [v](double&, double&, double& l) { l = v; });
  case T::lumOff: return Hsl(c, [v](double&, double&, double& l) { l += v; });
  case T::lumMod: return Hsl(c, [v](double&, double&, double& l) { l *= v; });
  case T::red: return Linear(c, [v](double& r, double&, double&) { r = v; });
  case T::redOff: return Linear(c, [v](double& r, double&, double&) { r += v; });
  case T::redMod: return Linear(c, [v](double& r, double&, double&) { r *= v; });
  case T::green: return Linear(c, [v](double&, double& g, double&) { g = v; });
  case T::greenOff: return Linear(c, [v](double&, double& g, double&) { g += v; });
  case T::greenMod: return Linear(c, [v](double&, double& g, double&) { g *= v; });
  case T::blue: return Linear(c, [v](double&, double&, double& b) { b = v; });
  case T::blueOff: return Linear(c, [v](double&, double&, double& b) { b += v; });
  case T::blueMod: return Linear(c, [v](double&, double&, double& b) { b *= v; });
  // Converts the stored channels once, without first taking them into linear light as Linear does;
  // invGamma applies the opposite conversion.
  case T::gamma:
    return TUIColor::FromArgb(c.A(), TScRGBColor::To255(TScRGBColor::SRGBtoRGB(c.Rd())),
                              TScRGBColor::To255(TScRGBColor::SRGBtoRGB(c.Gd())),
                              TScRGBColor::To255(TScRGBColor::SRGBtoRGB(c.Bd())));
  case T::invGamma:
    return TUIColor::FromArgb(c.A(), TScRGBColor::To255(TScRGBColor::RGBtoSRGB(c.Rd())),
                              TScRGBColor::To255(TScRGBColor::RGBtoSRGB(c.Gd())),
                              TScRGBColor::To255(TScRGBColor::RGBtoSRGB(c.Bd())));
  }
  // Reached only for a TransformType outside the enum, since each member has a case.
  return c;
}

// ---- TDrawingColor ----

TDrawingColor TDrawingColor::Create(TDrawingColorType colorType, const THSLColor& hsl, const TScRGBColor& scRgb,
                                    uint32_t rgb, TPresetColor preset, TSystemColor system, TThemeColor theme,
                                    std::span<const TColorTransform> transforms) {
  // Only the member of the chosen kind is checked, and None fails too. The other arguments are
  // stored as given, because conversion, comparison and hashing read the active kind's field
  // alone.
  if (colorType == TDrawingColorType::Preset && !IsPreset(preset))
    TVevMessages::ThrowException(VevErr::ColorNotEnumMember, {u"Preset"});
  if (colorType == TDrawingColorType::System && !IsSystem(system))
    TVevMessages::ThrowException(VevErr::ColorNotEnumMember, {u"System"});
  TDrawingColor c;
  c.FColorType = colorType;
  c.FHSL = hsl;
  c.FScRGB = scRgb;
  c.FRGB = rgb;
  c.FPreset = preset;
  c.FSystem = system;
  c.FTheme = theme;
  // An empty list stays a null pointer, so FTransforms must be tested before it is dereferenced.
  if (!transforms.empty())
    c.FTransforms = std::make_shared<const std::vector<TColorTransform>>(transforms.begin(), transforms.end());
  return c;
}

TDrawingColor TDrawingColor::FromHSL(const THSLColor& hsl) {
  TDrawingColor c;
  c.FColorType = TDrawingColorType::HSL;
  c.FHSL = hsl;
  return c;
}

TDrawingColor TDrawingColor::FromRgb(uint8_t r, uint8_t g, uint8_t b) {
  TDrawingColor c;
  c.FRGB = TUIColor::FromArgb(r, g, b).ToArgb();
  return c;
}

TDrawingColor TDrawingColor::FromScRgb(const TScRGBColor& scRgb) {
  TDrawingColor c;
  c.FColorType = TDrawingColorType::scRGB;
  c.FScRGB = scRgb;
  return c;
}

// Goes through Create for its member check, so None or a number outside 1..140 raises.
TDrawingColor TDrawingColor::FromPreset(TPresetColor preset) {
  return Create(TDrawingColorType::Preset, TDrawingColor().FHSL, TDrawingColor().FScRGB, 0xFFFFFFFFu, preset,
                TSystemColor::None, TThemeColor::None, {});
}

TDrawingColor TDrawingColor::FromSystem(TSystemColor system) {
  return Create(TDrawingColorType::System, TDrawingColor().FHSL, TDrawingColor().FScRGB, 0xFFFFFFFFu,
                TPresetColor::None, system, TThemeColor::None, {});
}

// Nothing is checked here; TThemeColor::None yields the placeholder that ReplacePhClr fills in.
TDrawingColor TDrawingColor::FromTheme(TThemeColor theme) {
  TDrawingColor c;
  c.FColorType = TDrawingColorType::Theme;
  c.FTheme = theme;
  return c;
}

// The input's alpha is lost: 0x80112233 is stored as 0xFF112233. Keeping transparency takes an
// alpha transform as well.
TDrawingColor TDrawingColor::FromColor(TUIColor color) {
  TDrawingColor c;
  c.FRGB = color.ToArgb() | 0xFF000000u;
  return c;
}

TDrawingColor TDrawingColor::Transparent() {
  const TColorTransform t = TColorTransform::Create(TColorTransformType::alpha, 0);
  return FromRgb(0, 0, 0).AddTransform(std::span<const TColorTransform>(&t, 1));
}

// Replaces the list instead of extending it; to append, join the old and new transforms first, as
// ReplacePhClr does. An empty span leaves the copy without transforms.
TDrawingColor TDrawingColor::AddTransform(std::span<const TColorTransform> transforms) const {
  TDrawingColor c = *this;
  c.FTransforms.reset();
  if (!transforms.empty())
    c.FTransforms = std::make_shared<const std::vector<TColorTransform>>(transforms.begin(), transforms.end());
  return c;
}

TDrawingColor TDrawingColor::ReplacePhClr(const TDrawingColor& replacement) const {
  // FTheme alone is not enough to go by: a colour of another kind also holds None there by
  // default.
  if (FColorType != TDrawingColorType::Theme || FTheme != TThemeColor::None) return *this;
  if (!HasTransforms()) return replacement;
  // Transform runs the list front to back, so the replacement's transforms come first and the
  // placeholder's act on its finished colour. A replacement with shade 0.5 and a placeholder with
  // alpha 0.2 give shade, then alpha.
  std::vector<TColorTransform> all = replacement.GetColorTransform();
  all.insert(all.end(), FTransforms->begin(), FTransforms->end());
  return replacement.AddTransform(all);
}

void TDrawingColor::RaiseWrongKind(const char16_t* property, TDrawingColorType required) const {
  TVevMessages::ThrowException(VevErr::ColorPropertyOfOtherKind,
                               {std::u16string(u"TDrawingColor.") + property, KindName(FColorType), KindName(required)});
}

// Raises instead of returning a field that, for another kind, usually holds just the neutral
// default and would pass for a real colour. The getters below do the same, so check ColorType()
// first.
THSLColor TDrawingColor::HSL() const {
  if (FColorType != TDrawingColorType::HSL) RaiseWrongKind(u"HSL", TDrawingColorType::HSL);
  return FHSL;
}
uint32_t TDrawingColor::RGB() const {
  if (FColorType != TDrawingColorType::RGB) RaiseWrongKind(u"RGB", TDrawingColorType::RGB);
  return FRGB;
}
TScRGBColor TDrawingColor::ScRGB() const {
  if (FColorType != TDrawingColorType::scRGB) RaiseWrongKind(u"ScRGB", TDrawingColorType::scRGB);
  return FScRGB;
}
TPresetColor TDrawingColor::Preset() const {
  if (FColorType != TDrawingColorType::Preset) RaiseWrongKind(u"Preset", TDrawingColorType::Preset);
  return FPreset;
}
TSystemColor TDrawingColor::System() const {
  if (FColorType != TDrawingColorType::System) RaiseWrongKind(u"System", TDrawingColorType::System);
  return FSystem;
}
TThemeColor TDrawingColor::Theme() const {
  if (FColorType != TDrawingColorType::Theme) RaiseWrongKind(u"Theme", TDrawingColorType::Theme);
  return FTheme;
}

// The result is a copy, so a caller can edit it without touching the list other colours share.
std::vector<TColorTransform> TDrawingColor::GetColorTransform() const {
  return FTransforms ? *FTransforms : std::vector<TColorTransform>();
}

TUIColor TDrawingColor::ToColor(TExcelFile* workbook) const {
  TUIColor base;
  switch (FColorType) {
  case TDrawingColorType::HSL: base = TUIColor::FromArgb(FHSL.Red, FHSL.Green, FHSL.Blue); break;
  case TDrawingColorType::Preset: base = GetPresetColor(FPreset); break;
  // An alpha byte in FRGB is overridden, so transparency comes from the transforms alone.
  case TDrawingColorType::RGB: base = TUIColor::FromArgb(FRGB | 0xFF000000u); break;
  case TDrawingColorType::scRGB: base = FScRGB; break;
  case TDrawingColorType::System: base = GetSystemColor(FSystem); break;
  case TDrawingColorType::Theme: {
    if (!workbook) return TUIColor::Empty();
    const TDrawingColor definition = workbook->GetColorTheme(FTheme);
    // A theme defined through itself would never end.
    if (definition.FColorType == TDrawingColorType::Theme) TVevMessages::ThrowException(VevErr::InternalError);
    // Goes one level deep at most, since a definition of kind Theme has just been ruled out. The
    // definition's own transforms are applied inside this call; this colour's follow on the
    // result.
    base = definition.ToColor(workbook);
    break;
  }
  default: return TUIColor::Empty();
  }
  // An empty base (preset or system colour 0) stays no colour.
  if (base.IsEmpty()) return base;
  return Transform(base);
}

// Order matters: before rounding, lightness 0.6 with lumMod 0.5 and then lumOff 0.2 gives 0.5, the
// other way round 0.4.
TUIColor TDrawingColor::Transform(TUIColor color) const {
  if (!FTransforms) return color;
  for (const TColorTransform& t : *FTransforms) color = t.Transform(color);
  return color;
}

void TDrawingColor::GetComponents(TExcelFile* workbook, uint8_t& r, uint8_t& g, uint8_t& b) const {
  const TUIColor c = ToColor(workbook);
  r = c.R();
  g = c.G();
  b = c.B();
}

// The range check guards the table index, then opaque alpha is added: blue (10) reads 0x0000FF and
// gives 0xFF0000FF.
TUIColor TDrawingColor::GetPresetColor(TPresetColor preset) {
  if (!IsPreset(preset)) return TUIColor::Empty();
  return TUIColor::FromArgb(0xFF000000u | PresetValues[static_cast<size_t>(preset)]);
}

TUIColor TDrawingColor::GetSystemColor(TSystemColor system) {
  if (!IsSystem(system)) return TUIColor::Empty();
  return TUIColor::FromArgb(0xFF000000u | SystemEntries[static_cast<size_t>(system)].Rgb);
}

// These names differ from the enum's: btnFace gives buttonFace and infoBk gives infoBackground.
std::u16string TDrawingColor::GetSystemColorName(TSystemColor system) {
  if (!IsSystem(system)) return {};
  return SystemEntries[static_cast<size_t>(system)].LegacyName;
}

// Several indexes fold into one colour, so the mapping cannot be reversed exactly: 0x48 becomes
// windowText, which SysColorToBiff8 turns into 0x40. An unlisted index gives Transparent() instead
// of an error.
TDrawingColor TDrawingColor::SysColorFromBiff8(int32_t index) {
  using S = TSystemColor;
  switch (index) {
  case 0x40: case 0x48: case 0x4D: return FromSystem(S::windowText);
  case 0x41: case 0x4B: case 0x4E: return FromSystem(S::window);
  case 0x42: case 0x4C: return FromSystem(S::windowFrame);
  case 0x43: return FromSystem(S::btnFace);
  case 0x44: return FromSystem(S::btnText);
  case 0x45: return FromSystem(S::btnHighlight);
  case 0x46: return FromSystem(S::btnShadow);
  case 0x47: return FromSystem(S::highlight);
  case 0x49: return FromSystem(S::scrollBar);
  case 0x50: return FromSystem(S::infoBk);
  default: return Transparent();
  }
}

// Gives the lowest of the indexes SysColorFromBiff8 accepts for a colour, or -1 when it has none,
// which callers must test before using the result as an index.
int32_t TDrawingColor::SysColorToBiff8(TSystemColor system) {
  using S = TSystemColor;
  switch (system) {
  case S::windowText: return 0x40;
  case S::window: return 0x41;
  case S::windowFrame: return 0x42;
  case S::btnFace: return 0x43;
  case S::btnText: return 0x44;
  case S::btnHighlight: return 0x45;
  case S::btnShadow: return 0x46;
  case S::highlight: return 0x47;
  case S::scrollBar: return 0x49;
  case S::infoBk: return 0x50;
  default: return -1;
  }
}

// Orders by kind, then number of transforms, then the transforms pair by pair, and last by base
// colour. Only the active kind's field counts, so equality is not visual: presets aqua and cyan
// differ though both are 0x00FFFF.
int32_t TDrawingColor::CompareTo(const TDrawingColor& other) const {
  if (int32_t r = CompareToValues(static_cast<int32_t>(FColorType), static_cast<int32_t>(other.FColorType))) return r;
  const size_t n1 = FTransforms ? FTransforms->size() : 0, n2 = other.FTransforms ? other.FTransforms->size() : 0;
  if (n1 != n2) return n1 < n2 ? -1 : 1;
  // Pairs are matched by position, since the order of transforms changes the colour. With n1 0 the
  // possibly null pointers are not touched.
  for (size_t i = 0; i < n1; ++i) {
    const TColorTransform& a = (*FTransforms)[i];
    const TColorTransform& b = (*other.FTransforms)[i];
    if (int32_t r = CompareToValues(static_cast<int32_t>(a.TransformType), static_cast<int32_t>(b.TransformType)))
      return r;
    if (int32_t r = CompareToValues(a.Value, b.Value)) return r;
  }
  switch (FColorType) {
  case TDrawingColorType::HSL: return FHSL.CompareTo(other.FHSL);
  case TDrawingColorType::Preset:
    return CompareToValues(static_cast<int32_t>(FPreset), static_cast<int32_t>(other.FPreset));
  // Compared unsigned; as int32_t, 0xFF000000 would be negative and sort below 0x00FFFFFF.
  case TDrawingColorType::RGB: return FRGB < other.FRGB ? -1 : FRGB > other.FRGB ? 1 : 0;
  case TDrawingColorType::scRGB: return FScRGB.CompareTo(other.FScRGB);
  case TDrawingColorType::System:
    return CompareToValues(static_cast<int32_t>(FSystem), static_cast<int32_t>(other.FSystem));
  case TDrawingColorType::Theme:
    return CompareToValues(static_cast<int32_t>(FTheme), static_cast<int32_t>(other.FTheme));
  }
  return 0;
}

// Reads the same active field as CompareTo, so equal colours hash alike. Transforms are left out:
// colours that differ only in them collide, which a hash table settles through operator==.
int32_t TDrawingColor::GetHashCode() const {
  const int32_t kind = static_cast<int32_t>(FColorType);
  switch (FColorType) {
  case TDrawingColorType::HSL: return HashCoder::GetHashObj({kind, FHSL.GetHashCode()});
  case TDrawingColorType::Preset: return HashCoder::GetHashObj({kind, static_cast<int32_t>(FPreset)});
  case TDrawingColorType::RGB: return HashCoder::GetHashObj({kind, static_cast<int64_t>(FRGB)});
  case TDrawingColorType::scRGB: return HashCoder::GetHashObj({kind, FScRGB.GetHashCode()});
  case TDrawingColorType::System: return HashCoder::GetHashObj({kind, static_cast<int32_t>(FSystem)});
  case TDrawingColorType::Theme: return HashCoder::GetHashObj({kind, static_cast<int32_t>(FTheme)});
  }
  return HashCoder::GetHashObj({static_cast<int64_t>(kind)});
}

} // namespace sarvex
