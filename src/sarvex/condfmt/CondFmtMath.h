#pragma once
// The arithmetic of conditional formats, apart from the rules that use it: statistics of a
// format's numbers, the limits of top N and average rules, where a value falls on a colour scale,
// the extent of a data bar and the icon of an icon set. Thresholds arrive already evaluated; one
// that is not valid (or not a finite number) stops the scale, bar or icon it belongs to.
#include <cstdint>
#include <span>

#include "sarvex/core/UIColor.h"

namespace sarvex {

// One evaluated threshold of a colour scale, data bar or icon set.
struct TCondFmtThresholdValue {
  bool Valid = false;
  double Value = 0;
  bool GreaterOrEqual = true;
  // Valid and a finite number: a NaN or an infinity never reaches a colour or a bar.
  bool Usable() const;
};

class TCondFmtMath {
public:
  // Population standard deviation of the values around average; 0 for none.
  static double CalcStdDev(std::span<const double> values, double average);

  // The value a cell must reach (top) or not exceed (bottom) under a top N rule, from the format's
  // numbers sorted ascending; false when there are none.
  static bool TopNThreshold(std::span<const double> sorted, int32_t rank, bool isPercent, bool isBottom,
                            double& threshold);
  static bool TopNHolds(double value, double threshold, bool isBottom) {
    return isBottom ? value <= threshold : value >= threshold;
  }

  // Above or below the average, or stdDev standard deviations (sigma) away from it.
  static bool AboveAverageHolds(double value, double average, double sigma, int32_t stdDev, bool isBelow,
                                bool includeAverage);

  // Where value lies on a colour scale: 1 with the two stops to mix and the fraction between them;
  // 0 when a threshold is not usable; -1 for a scale without thresholds.
  static int32_t CalcColorScaleRange(double value, std::span<const TCondFmtThresholdValue> thresholds,
                                     double& fraction, int32_t& lowIndex, int32_t& highIndex);
  static TUIColor InterpolateColors(TUIColor low, TUIColor high, double fraction);

  // The bar of a data bar whose two limits are equal, as left and right fractions of the cell.
  static void CalcDataBarWhenMinEqualsMax(double value, double min, double& left, double& right);

  // The number of the icon a value reaches: the highest threshold from 1 up that it reaches, else
  // 0 (the first threshold is never compared); false when a compared threshold is not usable.
  static bool CalcDrawingIconNumber(double value, std::span<const TCondFmtThresholdValue> thresholds,
                                    int32_t& index);
};

} // namespace sarvex
