#pragma once
// Sheet metrics of the default font: the default column width in characters and in 1/256 of
// the width of "0" (the 7-pixel digit of the default font).
#include <cstdint>

namespace sarvex {

struct TExcelMetrics {
  // 8 characters give 2340, 10 give 2925, any other n gives round((n + 0.43) × 256 × 1.09).
  static int32_t DefColWidthAdapt(int32_t width);
  // 2340 gives 8, 2925 gives 10, any other w gives round(w / 256 / 1.09 − 0.43).
  static int32_t InverseDefColWidthAdapt(int32_t width);
};

} // namespace sarvex
