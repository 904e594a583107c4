#pragma once
// The pieces of the 32-bit colour values of drawing shapes that need no option table: the eight
// fixed palette colours, system colours by index, and the colour functions of system-index
// values applied to components.
#include <cstdint>

#include "sarvex/core/DrawingColor.h"

namespace sarvex {

class TExcelFile;

struct TEscherColor {
  // Bits of a system-index value (flag 0x10 in byte 3).
  static constexpr uint32_t FunctionMask = 0x0F00;
  static constexpr uint32_t Invert = 0x2000;
  static constexpr uint32_t FlipTopBit = 0x4000;
  static constexpr uint32_t GrayDefault = 0x8000;

  // Palette indexes 0-7: black, white, red, lime, blue, yellow, fuchsia, aqua.
  static TDrawingColor SolidPalette(int32_t n);
  // System indexes 0-19 as DrawingML system colours, 20 transparent; false for larger ones.
  static bool GetSystemColor(int32_t index, TDrawingColor& color);
  // c + delta, clamped to 0..255.
  static uint8_t ChangeComponent(int32_t c, int32_t delta);
  static TDrawingColor ChangeColor(TExcelFile* workbook, const TDrawingColor& color, int32_t delta);
  static TDrawingColor ChangeColor(TExcelFile* workbook, const TDrawingColor& color, int32_t dR, int32_t dG,
                                   int32_t dB);
  // 255 - trunc((255 - c) * factor / 255).
  static uint8_t Light(int32_t c, int32_t factor);
  static TDrawingColor DarkColor(TExcelFile* workbook, const TDrawingColor& color, int32_t factor);
  static TDrawingColor LightColor(TExcelFile* workbook, const TDrawingColor& color, int32_t factor);
  // The colour function (bits 8-11) with parameter (bits 16-23), then the flip and invert flags,
  // applied to each component; the colour's transforms are kept.
  static TDrawingColor ApplyFunction(TExcelFile* workbook, const TDrawingColor& color, uint32_t value);
  // The colour is exactly the transparent colour.
  static bool IsTransparent(const TDrawingColor& color) { return color == TDrawingColor::Transparent(); }
  // Appends an alpha transform when the opacity is below 1.
  static TDrawingColor WithOpacity(const TDrawingColor& color, double opacity);
};

} // namespace sarvex
