// The numbers behind conditional formats: statistics, top N and average limits, colour-scale
// positions and colours, equal-limit data bars and icon numbers, with thresholds that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "sarvex/condfmt/CondFmtMath.h"

using namespace sarvex;

namespace {

// Checks the arithmetic of TCondFmtMath on plain numbers, without a workbook or rules. Sequence
// supplies the values 1 to n in ascending order for the top N cases, and n must not be negative.
// At wraps a number as a usable threshold for the colour-scale and icon tests. Results come back
// through output parameters, which the tests preset to values that reveal a missing write, while
// the return value tells whether the calculation could be done.
std::vector<double> Sequence(int32_t n) {
  std::vector<double> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 1.0);
  return v;
}

// The first field marks the threshold as usable; failed ones are written out with false instead.
TCondFmtThresholdValue At(double v, bool greaterOrEqual = true) { return {true, v, greaterOrEqual}; }

} // namespace

TEST(CondFmtMath, StdDevIsThePopulationDeviation) {
  EXPECT_EQ(TCondFmtMath::CalcStdDev({}, 5), 0);
  // The mean is 5 and the squared deviations add up to 32; 32 / 8 = 4, whose root is 2. Dividing
  // by 7, as for a sample, would not give 2.
  const std::vector<double> v{2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_DOUBLE_EQ(TCondFmtMath::CalcStdDev(v, 5), 2);
}

TEST(CondFmtMath, TopNThresholdClampsTheIndex) {
  // The last two rows hold the smallest and largest int32_t ranks, which must end at a valid index
  // instead of overflowing.
  struct TCase {
    int32_t Count, Rank;
    bool Percent, Bottom;
    double Threshold;
  };
  // Values are 1..Count.
  const TCase cases[] = {
      {25, 10, true, false, 24}, // Trunc(2.5) = 2: the two largest
      {5, 10, true, false, 5},   // index raised to 0: the largest
      {2, 3, false, true, 2},    // index lowered to 1: both
      {10, 3, false, false, 8},  // top 3
      {10, 3, false, true, 3},   // bottom 3
      {10, 0, false, false, 10}, // rank 0 counts as 1
      {10, -2147483647 - 1, true, true, 1},
      {10, 2147483647, false, false, 1},
  };
  for (const TCase& c : cases) {
    const std::vector<double> v = Sequence(c.Count);
    // No value is -1, so a threshold left unset cannot pass.
    double t = -1;
    ASSERT_TRUE(TCondFmtMath::TopNThreshold(v, c.Rank, c.Percent, c.Bottom, t)) << c.Count << " " << c.Rank;
    EXPECT_EQ(t, c.Threshold) << c.Count << " " << c.Rank;
  }
  double t = 7;
  EXPECT_FALSE(TCondFmtMath::TopNThreshold({}, 10, false, false, t));
  // Without values the call fails and leaves the output alone.
  EXPECT_EQ(t, 7);
  // Values equal to the threshold all qualify.
  EXPECT_TRUE(TCondFmtMath::TopNHolds(8, 8, false));
  EXPECT_TRUE(TCondFmtMath::TopNHolds(3, 3, true));
}

TEST(CondFmtMath, AboveAndBelowAverage) {
  // Average 10, sigma 2.
  EXPECT_FALSE(TCondFmtMath::AboveAverageHolds(10, 10, 2, 0, false, false));
  EXPECT_TRUE(TCondFmtMath::AboveAverageHolds(10, 10, 2, 0, false, true));
  // With a deviation count the limit itself qualifies even without the equal flag: 10 + 1 * 2 =
  // 12. With count 0, as above, the average qualifies only when the flag is set.
  EXPECT_TRUE(TCondFmtMath::AboveAverageHolds(12, 10, 2, 1, false, false));
  EXPECT_FALSE(TCondFmtMath::AboveAverageHolds(11.9, 10, 2, 1, false, false));
  EXPECT_TRUE(TCondFmtMath::AboveAverageHolds(9.9, 10, 2, 0, true, false));
  EXPECT_FALSE(TCondFmtMath::AboveAverageHolds(10, 10, 2, 0, true, false));
  EXPECT_TRUE(TCondFmtMath::AboveAverageHolds(6, 10, 2, 2, true, false));
  EXPECT_FALSE(TCondFmtMath::AboveAverageHolds(6.1, 10, 2, 2, true, false));
}

TEST(CondFmtMath, ColorScaleRangeAndColors) {
  const TCondFmtThresholdValue stops[] = {At(0), At(50), At(100)};
  struct TCase {
    double Value;
    int32_t Low, High;
    double Fraction;
  };
  // A value on an inner stop opens the pair above it, so 50 gives stops 1 and 2 with fraction 0.
  // Outside the scale both indexes name the same end stop.
  const TCase cases[] = {{25, 0, 1, 0.5}, {-5, 0, 0, 0}, {120, 2, 2, 0}, {50, 1, 2, 0}, {75, 1, 2, 0.5}};
  for (const TCase& c : cases) {
    double f = -1;
    int32_t lo = -1, hi = -1;
    ASSERT_EQ(TCondFmtMath::CalcColorScaleRange(c.Value, stops, f, lo, hi), 1) << c.Value;
    EXPECT_EQ(lo, c.Low) << c.Value;
    EXPECT_EQ(hi, c.High) << c.Value;
    EXPECT_DOUBLE_EQ(f, c.Fraction) << c.Value;
  }
  double f = 0;
  int32_t lo = 0, hi = 0;
  // The result has three states: 1 for a position found, 0 for an unusable threshold and -1 for no
  // stops.
  EXPECT_EQ(TCondFmtMath::CalcColorScaleRange(5, {}, f, lo, hi), -1);
  // A failed or NaN threshold stops the scale; so does an infinite one.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const TCondFmtThresholdValue bad : {TCondFmtThresholdValue{false, 50, true}, At(nan), At(inf)}) {
    const TCondFmtThresholdValue broken[] = {At(0), bad, At(100)};
    EXPECT_EQ(TCondFmtMath::CalcColorScaleRange(75, broken, f, lo, hi), 0);
  }
  // Equal stops mix nothing; stops far apart do not overflow into the colour.
  const TCondFmtThresholdValue equal[] = {At(5), At(5), At(9)};
  // 7 falls between the second 5 and 9, so the pair without width is never the one divided by.
  EXPECT_EQ(TCondFmtMath::CalcColorScaleRange(7, equal, f, lo, hi), 1);
  EXPECT_EQ(lo, 1);
  // The distance, 3.4e308, is beyond the largest double and would become infinite if subtracted
  // directly.
  const TCondFmtThresholdValue far[] = {At(-1.7e308), At(1.7e308)};
  EXPECT_EQ(TCondFmtMath::CalcColorScaleRange(0, far, f, lo, hi), 1);
  EXPECT_TRUE(std::isfinite(f));

  const TUIColor red = TUIColor::FromArgb(255, 0, 0), yellow = TUIColor::FromArgb(255, 255, 0);
  // Green is 255 * 0.5 = 127.5, cut to 127.
  EXPECT_EQ(TCondFmtMath::InterpolateColors(red, yellow, 0.5).ToArgb(), TUIColor::FromArgb(255, 127, 0).ToArgb());
  // Fractions outside 0 to 1 are clamped to the nearer colour, and NaN gives the first.
  EXPECT_EQ(TCondFmtMath::InterpolateColors(red, yellow, -1).ToArgb(), red.ToArgb());
  EXPECT_EQ(TCondFmtMath::InterpolateColors(red, yellow, 2).ToArgb(), yellow.ToArgb());
  EXPECT_EQ(TCondFmtMath::InterpolateColors(red, yellow, nan).ToArgb(), red.ToArgb());
}

TEST(CondFmtMath, DataBarWithEqualLimits) {
  struct TCase {
    double Value, Min, Left, Right;
  };
  // On a positive limit the bar fills the first half, on a negative one the second. Past the
  // limit, away from zero, it is full; short of it, it is empty. With limit 0 a value of 1 draws
  // nothing.
  const TCase cases[] = {{5, 5, 0, 0.5}, {-5, -5, 0.5, 1}, {4, 5, 0, 0}, {-6, -5, 0, 1},
                         {6, 5, 0, 1},   {1, 0, 0, 0},     {-4, -5, 0, 0}};
  for (const TCase& c : cases) {
    double left = -1, right = -1;
    TCondFmtMath::CalcDataBarWhenMinEqualsMax(c.Value, c.Min, left, right);
    EXPECT_EQ(left, c.Left) << c.Value << " " << c.Min;
    EXPECT_EQ(right, c.Right) << c.Value << " " << c.Min;
  }
}

TEST(CondFmtMath, IconNumbers) {
  // Percent thresholds 0, 33, 67 over 0..100 have already become these values.
  const TCondFmtThresholdValue t[] = {At(0), At(33), At(67)};
  struct TCase {
    double Value;
    int32_t Icon;
  };
  // -10 still gets icon 0, because the lowest icon takes everything the higher thresholds reject.
  for (const TCase c : {TCase{67, 2}, TCase{66, 1}, TCase{0, 0}, TCase{-10, 0}, TCase{100, 2}}) {
    int32_t icon = -1;
    ASSERT_TRUE(TCondFmtMath::CalcDrawingIconNumber(c.Value, t, icon));
    EXPECT_EQ(icon, c.Icon) << c.Value;
  }
  const TCondFmtThresholdValue strict[] = {At(0), At(33, false), At(67, false)};
  int32_t icon = -1;
  ASSERT_TRUE(TCondFmtMath::CalcDrawingIconNumber(67, strict, icon));
  // 67 is not greater than 67 but is greater than 33, which leaves icon 1.
  EXPECT_EQ(icon, 1);
  // The first threshold is never compared, so its failure does not matter; another's does.
  const TCondFmtThresholdValue firstBad[] = {{false, 0, true}, At(33), At(67)};
  EXPECT_TRUE(TCondFmtMath::CalcDrawingIconNumber(10, firstBad, icon));
  const TCondFmtThresholdValue nanTop[] = {At(0), At(33), At(std::numeric_limits<double>::quiet_NaN())};
  // 50 would suit the middle icon, yet the NaN above it makes the whole call fail.
  EXPECT_FALSE(TCondFmtMath::CalcDrawingIconNumber(50, nanTop, icon));
}
