#include "sarvex/model/ExcelMetrics.h"

#include <cmath>

#include "sarvex/core/SarvexException.h"

namespace sarvex {

namespace {
// Nearest integer, ties to even; a result outside 32 bits is an error.
int32_t RoundToInt(double value) {
  const double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(r);
}
} // namespace

int32_t TExcelMetrics::DefColWidthAdapt(int32_t width) {
  if (width == 8) return 2340;
  if (width == 10) return 2925;
  return RoundToInt((width + 0.43) * 256 * 1.09);
}

int32_t TExcelMetrics::InverseDefColWidthAdapt(int32_t width) {
  if (width == 2340) return 8;
  if (width == 2925) return 10;
  return RoundToInt(width / 256.0 / 1.09 - 0.43);
}

double TExcelMetrics::GetFont0Width(const IRowColSize& sizes, bool scaled) {
  // Without a font service there is nothing to measure: the standard width holds for all fonts.
  return 7.0 * (scaled ? sizes.Get_ScreenScaling() / 100.0 : 1.0);
}

double TExcelMetrics::FmlaMult(const IRowColSize& sizes) { return sizes.Get_ShowFormulaText() ? 0.5 : 1.0; }

double TExcelMetrics::ColMult(const IRowColSize& sizes) { return 256.0 * FmlaMult(sizes) / GetFont0Width(sizes); }

} // namespace sarvex
