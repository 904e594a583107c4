#pragma once
// Sheet metrics of the default font: the default column width in characters and in 1/256 of
// the width of "0" (the 7-pixel digit of the default font), and the factors that turn column
// widths into pixels.
#include <cstdint>

#include "sarvex/core/IRowColSize.h"

namespace sarvex {

struct TExcelMetrics {
  // 8 characters give 2340, 10 give 2925, any other n gives round((n + 0.43) × 256 × 1.09).
  static int32_t DefColWidthAdapt(int32_t width);
  // 2340 gives 8, 2925 gives 10, any other w gives round(w / 256 / 1.09 − 0.43).
  static int32_t InverseDefColWidthAdapt(int32_t width);

  // The width of "0" of the sheet's default font in pixels, at the sheet's screen scaling when
  // scaled. This build has no font service to measure with, so every font takes the width of the
  // two standard default fonts (Arial 10, Calibri 11): 7 pixels, times the scaling.
  static double GetFont0Width(const IRowColSize& sizes, bool scaled = false);
  // 0.5 when the sheet shows formulas (its columns are twice as wide), else 1.
  static double FmlaMult(const IRowColSize& sizes);
  // Column-width units (1/256 of a character) per pixel.
  static double ColMult(const IRowColSize& sizes);
};

} // namespace sarvex
