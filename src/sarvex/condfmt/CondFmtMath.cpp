/*
 * Does the arithmetic behind conditional formats, with no state and no access to cells: callers
 * pass in the values, averages and thresholds. Results feed one another, as the deviation from
 * CalcStdDev serves as sigma in AboveAverageHolds and the fraction from CalcColorScaleRange suits
 * InterpolateColors.
 */
#include "sarvex/condfmt/CondFmtMath.h"

#include <algorithm>
#include <cmath>

namespace sarvex {

bool TCondFmtThresholdValue::Usable() const { return Valid && std::isfinite(Value); }

// Population deviation: it divides by the count, not the count less one. For 2 and 4 with average
// 3 the result is 1.
double TCondFmtMath::CalcStdDev(std::span<const double> values, double average) {
  if (values.empty()) return 0;
  double squares = 0;
  for (const double v : values) squares += (v - average) * (v - average);
  return std::sqrt(squares / static_cast<double>(values.size()));
}

bool TCondFmtMath::TopNThreshold(std::span<const double> sorted, int32_t rank, bool isPercent, bool isBottom,
                                 double& threshold) {
  if (sorted.empty()) return false;
  const double n = static_cast<double>(sorted.size());
  // In doubles, so that no rank overflows; the clamp below brings it back into the list.
  double index = isPercent ? std::trunc(rank / 100.0 * n) - 1 : static_cast<double>(rank) - 1;
  index = std::clamp(index, 0.0, n - 1);
  size_t at = static_cast<size_t>(index);
  if (!isBottom) at = sorted.size() - 1 - at;
  threshold = sorted[at];
  return true;
}

bool TCondFmtMath::AboveAverageHolds(double value, double average, double sigma, int32_t stdDev, bool isBelow,
                                     bool includeAverage) {
  const bool inclusive = includeAverage || stdDev != 0;
  // With average 10, sigma 2 and one deviation below, the limit is 8, and 8 itself holds.
  const double limit = isBelow ? average - stdDev * sigma : average + stdDev * sigma;
  if (isBelow) return inclusive ? value <= limit : value < average;
  return inclusive ? value >= limit : value > average;
}

int32_t TCondFmtMath::CalcColorScaleRange(double value, std::span<const TCondFmtThresholdValue> thresholds,
                                          double& fraction, int32_t& lowIndex, int32_t& highIndex) {
  fraction = 0;
  lowIndex = highIndex = 0;
  if (thresholds.empty()) return -1;
  for (size_t i = 0; i < thresholds.size(); ++i) {
    // Only stops up to the deciding one are checked, so a bad later stop does no harm.
    if (!thresholds[i].Usable()) return 0;
    const double stop = thresholds[i].Value;
    if (!(value < stop)) continue;
    if (i == 0) return 1;
    const double previous = thresholds[i - 1].Value;
    lowIndex = static_cast<int32_t>(i - 1);
    highIndex = static_cast<int32_t>(i);
    // The earlier pass found value >= previous, so 15 between stops 10 and 20 gives 0.5.
    fraction = previous < stop ? (value - previous) / (stop - previous) : 0;
    // Stops far apart can overflow the division; the value then sits at one of the ends.
    if (!std::isfinite(fraction)) fraction = 0;
    return 1;
  }
  lowIndex = highIndex = static_cast<int32_t>(thresholds.size() - 1);
  return 1;
}

TUIColor TCondFmtMath::InterpolateColors(TUIColor low, TUIColor high, double fraction) {
  if (fraction >= 1) return high;
  // Negated so that a NaN fraction also gives the low colour.
  if (!(fraction > 0)) return low;
  const auto mix = [fraction](int32_t a, int32_t b) {
    return static_cast<int32_t>(std::trunc(a * (1 - fraction) + b * fraction));
  };
  return TUIColor::FromArgb(mix(low.R(), high.R()), mix(low.G(), high.G()), mix(low.B(), high.B()));
}

// With min 5, a value of 5 fills the left half, 7 the whole width and 3 nothing; a negative min
// mirrors this.
void TCondFmtMath::CalcDataBarWhenMinEqualsMax(double value, double min, double& left, double& right) {
  left = 0;
  if (value == min) {
    left = min >= 0 ? 0 : 0.5;
    right = min >= 0 ? 0.5 : 1;
  } else if (value < min) {
    right = min >= 0 ? 0 : 1;
  } else {
    right = min > 0 ? 1 : 0;
  }
}

bool TCondFmtMath::CalcDrawingIconNumber(double value, std::span<const TCondFmtThresholdValue> thresholds,
                                         int32_t& index) {
  index = 0;
  // Runs from the highest threshold down to index 1; the first is never tested, since index 0 is
  // the fallback. With inclusive thresholds 0, 33 and 67, 50 gives 1.
  for (size_t i = thresholds.size(); i-- > 1;) {
    const TCondFmtThresholdValue& t = thresholds[i];
    if (!t.Usable()) return false;
    if (t.GreaterOrEqual ? value >= t.Value : value > t.Value) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  return true;
}

} // namespace sarvex
