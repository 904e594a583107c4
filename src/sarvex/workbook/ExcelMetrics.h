#pragma once
// Sheet metrics of the default font: the width of its digit "0" (measured with fontconfig and
// FreeType, except for the two standard default fonts, which are 7 pixels wide), the default
// column width in characters and in 1/256 of that width, the factors that turn column widths and
// row heights into pixels, and the height of a row for a font.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sarvex/core/IRowColSize.h"

namespace sarvex {

// A font of the platform's font service, ready to measure text.
class TPlatformFont {
public:
  virtual ~TPlatformFont() = default;
  // The advance width of the text in pixels at the resolution, unhinted.
  virtual double TextWidth(std::u16string_view text, double dpi) const = 0;
  // The width the text takes on screen at the resolution: each glyph's advance hinted to whole
  // pixels, at small sizes several percent more than the design widths.
  virtual double ScreenTextWidth(std::u16string_view text, double dpi) const = 0;
  // The height of a line of the text (ascent plus descent) in pixels at the resolution.
  virtual double TextHeight(std::u16string_view text, double dpi) const = 0;
};

struct TExcelFont {
  // The named font, or the most similar one the platform has; null without any font at all.
  static std::unique_ptr<TPlatformFont> CreateFont(std::u16string_view name, TVevFontStyles style,
                                                   double sizeInPoints);
  // Bold and italic; other style bits are dropped.
  static TVevFontStyles ConvertFontStyle(const TVevFont& font);
  // Whether any font can be found.
  static bool HasGraphics();
};

struct TExcelMetrics {
  // 8 characters give 2340, 10 give 2925, any other n gives round((n + 0.43) × 256 × 1.09).
  static int32_t DefColWidthAdapt(int32_t width);
  // 2340 gives 8, 2925 gives 10, any other w gives round(w / 256 / 1.09 − 0.43).
  static int32_t InverseDefColWidthAdapt(int32_t width);

  // The width of "0" of the sheet's default font in pixels, at the sheet's screen scaling when
  // scaled. Arial 10 and Calibri 11 are 7 pixels; other fonts are measured once and cached in
  // the sheet's sizes (a memo, so the sizes are taken const).
  static double GetFont0Width(const IRowColSize& sizes, bool scaled = false);
  // 0.5 when the sheet shows formulas (its columns are twice as wide), else 1.
  static double FmlaMult(const IRowColSize& sizes);
  // Column-width units (1/256 of a character) per pixel.
  static double ColMult(const IRowColSize& sizes);
  // The factors the sheet uses for automatic row heights and column widths.
  static double ColMultDisplay(const IRowColSize& sizes);
  static double RowMultDisplay(const IRowColSize& sizes);
  // The height of a row holding text in the font, in twentieths of a point.
  static int32_t GetRowHeightInPixels(const TVevFont& font);
};

} // namespace sarvex
