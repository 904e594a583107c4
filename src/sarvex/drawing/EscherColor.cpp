/*
 * Turns the 32-bit colour values of drawing options into drawing colours. The top byte of a value
 * selects a palette index, a system index or plain red, green and blue; a system index may refer
 * to another option of the same table, which is decoded by the same path one level deeper. Opacity
 * is added as an alpha transform on the way back, and a system index can then change the
 * components through ApplyFunction. The boolean results tell whether there is a visible colour,
 * and a caller should test them before using the colour.
 */
#include "sarvex/drawing/EscherColor.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/drawing/EscherOPTRecord.h"

namespace sarvex {

namespace {

// Nested references deeper than this resolve to transparent, so options that refer to each
// other end.
constexpr int32_t MaxColorDepth = 20;

// Takes 64 bits so that sums and products of 32-bit arguments reach it without overflow.
uint8_t Clamp(int64_t c) { return static_cast<uint8_t>(std::clamp<int64_t>(c, 0, 255)); }

// Builds a colour from new components and puts the transforms of the old one back on it. Without
// this, the alpha that WithOpacity added to a referenced option's colour would be lost as soon as
// a function changed it.
TDrawingColor Rgb(uint8_t r, uint8_t g, uint8_t b, const TDrawingColor& transformsOf) {
  const TDrawingColor plain = TDrawingColor::FromRgb(r, g, b);
  if (!transformsOf.HasTransforms()) return plain;
  const std::vector<TColorTransform> t = transformsOf.GetColorTransform();
  return plain.AddTransform(t);
}

// Applies fn to red, green and blue separately; the transforms of the source colour are kept
// through Rgb.
template <class TFn>
TDrawingColor MapComponents(TExcelFile* workbook, const TDrawingColor& color, TFn fn) {
  uint8_t r = 0, g = 0, b = 0;
  color.GetComponents(workbook, r, g, b);
  return Rgb(fn(r), fn(g), fn(b), color);
}

} // namespace

TDrawingColor TEscherColor::SolidPalette(int32_t n) {
  static constexpr TPresetColor colors[] = {TPresetColor::black, TPresetColor::white,  TPresetColor::red,
                                            TPresetColor::lime,  TPresetColor::blue,   TPresetColor::yellow,
                                            TPresetColor::fuchsia, TPresetColor::aqua};
  if (n < 0 || n > 7) return TDrawingColor::FromPreset(TPresetColor::white);
  return TDrawingColor::FromPreset(colors[n]);
}

// Index 20 succeeds with a transparent colour, so a true result does not mean visible and the
// caller has to test for it. For an index outside 0 to 20 the colour is left untouched.
bool TEscherColor::GetSystemColor(int32_t index, TDrawingColor& color) {
  using S = TSystemColor;
  static constexpr S colors[] = {S::btnFace,       S::windowText,   S::menu,      S::highlight,   S::highlightText,
                                 S::captionText,   S::activeCaption, S::btnHighlight, S::btnShadow, S::btnText,
                                 S::grayText,      S::inactiveCaption, S::inactiveCaptionText, S::infoBk, S::infoText,
                                 S::menuText,      S::scrollBar,    S::window,    S::windowFrame, S::_3dLight};
  if (index >= 0 && index < 20) {
    color = TDrawingColor::FromSystem(colors[index]);
    return true;
  }
  if (index == 20) {
    color = TDrawingColor::Transparent();
    return true;
  }
  return false;
}

// Results stop at the ends of the range: 200 with a delta of 100 gives 255, and 50 with -100 gives
// 0.
uint8_t TEscherColor::ChangeComponent(int32_t c, int32_t delta) { return Clamp(int64_t{c} + delta); }

TDrawingColor TEscherColor::ChangeColor(TExcelFile* workbook, const TDrawingColor& color, int32_t delta) {
  return ChangeColor(workbook, color, delta, delta, delta);
}

TDrawingColor TEscherColor::ChangeColor(TExcelFile* workbook, const TDrawingColor& color, int32_t dR, int32_t dG,
                                        int32_t dB) {
  uint8_t r = 0, g = 0, b = 0;
  color.GetComponents(workbook, r, g, b);
  return Rgb(ChangeComponent(r, dR), ChangeComponent(g, dG), ChangeComponent(b, dB), color);
}

// Scales the distance to white, so 255 leaves the component alone and 0 gives white. For c = 100
// and factor 128, 155 * 128 / 255 is 77 and the result is 178.
uint8_t TEscherColor::Light(int32_t c, int32_t factor) { return Clamp(255 - (int64_t{255} - c) * factor / 255); }

TDrawingColor TEscherColor::DarkColor(TExcelFile* workbook, const TDrawingColor& color, int32_t factor) {
  // Scales the distance to black: 200 with factor 128 gives 100, and factor 0 gives black.
  return MapComponents(workbook, color, [&](uint8_t c) { return Clamp(int64_t{c} * factor / 255); });
}

TDrawingColor TEscherColor::LightColor(TExcelFile* workbook, const TDrawingColor& color, int32_t factor) {
  return MapComponents(workbook, color, [&](uint8_t c) { return Light(c, factor); });
}

TDrawingColor TEscherColor::ApplyFunction(TExcelFile* workbook, const TDrawingColor& color, uint32_t value) {
  // The parameter of the function is in bits 16 to 23, so it ranges from 0 to 255.
  const int32_t p = static_cast<int32_t>((value >> 16) & 0xFF);
  TDrawingColor result = color;
  switch (value & FunctionMask) {
  case 0x100: result = DarkColor(workbook, color, p); break;
  case 0x200: result = LightColor(workbook, color, p); break;
  case 0x300: case 0x500: result = ChangeColor(workbook, color, p); break;
  case 0x400: result = ChangeColor(workbook, color, -p); break;
  // A threshold for each component: with p = 128, 127 becomes 0 and 128 becomes 255.
  case 0x600: result = MapComponents(workbook, color, [&](uint8_t c) { return uint8_t(c < p ? 0 : 255); }); break;
  default: break;
  }
  // The flip and the inversion act on the result of the function above, and both may be set. The
  // flip turns 0x20 into 0xA0 and back.
  if (value & FlipTopBit) result = MapComponents(workbook, result, [](uint8_t c) { return uint8_t(c ^ 0x80); });
  if (value & Invert) result = MapComponents(workbook, result, [](uint8_t c) { return uint8_t(255 - c); });
  return result;
}

TDrawingColor TEscherColor::WithOpacity(const TDrawingColor& color, double opacity) {
  // Written as a negation so that NaN, like 1 and above, leaves the colour opaque. Negative values
  // are raised to 0 below.
  if (!(opacity < 1)) return color;
  std::vector<TColorTransform> t = color.GetColorTransform();
  t.push_back(TColorTransform::Create(TColorTransformType::alpha, std::max(opacity, 0.0)));
  return color.AddTransform(t);
}

// ---- decoding through an option table

bool TEscherOPTRecord::ColorFromLong(int32_t id, uint32_t defaultValue, TDrawingColor& color, int32_t depth,
                                     bool whiteDefault, TExcelFile* workbook, double opacity) const {
  return ColorFromLong(GetUInt(id, defaultValue), workbook, color, depth, whiteDefault, opacity);
}

bool TEscherOPTRecord::ColorFromLong(uint32_t value, TExcelFile* workbook, TDrawingColor& color, int32_t depth,
                                     bool whiteDefault, double opacity) const {
  const bool visible = InternalColorFromLong(value, workbook, color, depth, whiteDefault);
  // Each level of a reference chain adds its own alpha on top of what the option it refers to
  // already brought.
  if (visible) color = TEscherColor::WithOpacity(color, opacity);
  return visible;
}

bool TEscherOPTRecord::InternalColorFromLong(uint32_t value, TExcelFile* workbook, TDrawingColor& color,
                                             int32_t depth, bool whiteDefault) const {
  uint32_t flags = value >> 24;
  // A top byte of 0xFF would otherwise have each flag set; it is read as a plain colour instead.
  if (flags == 0xFF) flags = 0;
  // The index is in the low 16 bits. It is tested before the system index, so it wins when both
  // flags are set.
  if (!(flags & 0x01) && (flags & 0x08)) {
    const int32_t n = static_cast<int32_t>(value & 0xFFFF);
    if (n <= 7) {
      color = TEscherColor::SolidPalette(n);
    } else if (workbook && workbook->Get_ColorPaletteCount() >= n - 7) {
      // The workbook's palette counts from 1 and follows the eight fixed colours: n = 8 is entry 1
      // and n = 10 is entry 3. Without a workbook, or past the end of its palette, the cases below
      // apply.
      color = TDrawingColor(workbook->GetColorPalette(n - 7));
    } else if (n <= 80) {
      color = TDrawingColor::SysColorFromBiff8(n);
    } else {
      color = whiteDefault ? TDrawingColor::FromPreset(TPresetColor::white) : TDrawingColor::FromRgb(0, 0, 0);
    }
    return !TEscherColor::IsTransparent(color);
  }
  // The whole value is passed on, because its middle bytes hold the function and its parameter.
  if (!(flags & 0x01) && (flags & 0x10)) return GetSysIndexColor(value, workbook, color, depth);
  // Red is in the lowest byte, so 0x000000FF is pure red.
  color = TDrawingColor::FromRgb(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                 static_cast<uint8_t>(value >> 16));
  return true;
}

bool TEscherOPTRecord::GetSysIndexColor(uint32_t value, TExcelFile* workbook, TDrawingColor& color,
                                        int32_t depth) const {
  // An option whose colour refers to itself, such as 0x181 holding 0x100000F0, comes back here one
  // level deeper each time. Started at depth 0, it stops at 21, and the false result passes up
  // through all the levels.
  if (depth > MaxColorDepth) {
    color = TDrawingColor::Transparent();
    return false;
  }
  const int32_t index = static_cast<int32_t>(value & 0xFF);
  // Another option's colour, one level deeper.
  const auto option = [&](int32_t id, uint32_t defaultValue, int32_t opacityId) {
    // An opacity id of 0 means that the option has none, and its colour is taken as opaque.
    const double opacity = opacityId ? Get1616(opacityId, 1.0) : 1.0;
    return ColorFromLong(id, defaultValue, color, depth + 1, true, workbook, opacity);
  };
  bool visible = true;
  switch (index) {
  case 0xF0: case 0xF7: visible = option(0x181, 0, 0x182); break;
  // Without a line this index gives the same colour as 0xF0.
  case 0xF1: visible = Get_HasLine() ? option(0x1C0, 0x808080, 0x1C1) : option(0x181, 0, 0x182); break;
  case 0xF2: visible = option(0x1C0, 0, 0x1C1); break;
  case 0xF3: visible = option(0x201, 0, 0x204); break;
  case 0xF5: visible = option(0x183, 0, 0x184); break;
  case 0xF6: visible = option(0x1C2, 0, 0); break;
  case 0xFF:
    color = TDrawingColor::FromRgb(static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                                   static_cast<uint8_t>(value >> 24));
    break;
  default:
    // Indexes of the operating system's colours are taken from its table; anything else has no
    // colour of its own.
    if (!TEscherColor::GetSystemColor(index, color)) {
      // An unknown index is visible only if the value asks for grey as its default.
      if (!(value & TEscherColor::GrayDefault)) {
        color = TDrawingColor::Transparent();
        return false;
      }
      color = TDrawingColor::FromRgb(128, 128, 128);
    }
    // This catches index 20, which the table accepts but which has no visible colour.
    visible = !TEscherColor::IsTransparent(color);
    break;
  }
  // Leaving before the functions keeps an invisible colour invisible, since they build a new
  // colour from its components.
  if (!visible) return false;
  if (value & (TEscherColor::FunctionMask | TEscherColor::Invert | TEscherColor::FlipTopBit))
    color = TEscherColor::ApplyFunction(workbook, color, value);
  return true;
}

} // namespace sarvex
