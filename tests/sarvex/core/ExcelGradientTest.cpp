/*
 * Checks the stops and gradients used for cell fills: range checks on positions and rectangle
 * edges, equality with matching hash codes, and the two ways of copying. The gradients come from
 * the linear and rectangular create functions and are handled through IExcelGradient. Stops are
 * reached by reference through Stops(), so a change made there shows whether two gradients share
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sarvex/core/ExcelGradient.h"
#include "sarvex/core/VevMessages.h"

using namespace sarvex;

namespace {

const TExcelColor Red = TExcelColor::FromArgb(255, 0, 0);
const TExcelColor Blue = TExcelColor::FromArgb(0, 0, 255);

// Red at 0 and blue at the given position, so that a test can shift the last stop alone and keep
// the rest equal.
std::vector<TGradientStop> TwoStops(double second = 1) {
  return {TGradientStop::Create(Red, 0), TGradientStop::Create(Blue, second)};
}

// Also checks the error code, and reports a failure if f raises nothing. The empty string returned
// then keeps the caller running.
std::u16string RangeMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Code(), VevErr::ParameterNotInRange);
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

} // namespace

TEST(ExcelGradientTest, PositionsAndRectanglesAreChecked) {
  EXPECT_EQ(TGradientStop::Create(Red, 1).Position(), 1);
  // Compares only up to the first digit, 41 characters, which leaves open how the rest of
  // 1.0000001 is printed.
  EXPECT_EQ(RangeMessage([] { TGradientStop::Create(Red, 1.0000001); }).substr(0, 41),
            u"Invalid value for parameter \"Position\": 1");
  RangeMessage([] { TGradientStop::Create(Red, -0.1); });
  // Every ordered comparison with NaN is false, so a check that only asks whether the value is
  // below 0 or above 1 would let it through.
  RangeMessage([] { TGradientStop::Create(Red, std::nan("")); });
  TGradientStop s = TGradientStop::Create(Red, 0.25);
  RangeMessage([&] { s.Set_Position(2); });
  EXPECT_EQ(s.Position(), 0.25); // not stored

  std::shared_ptr<IExcelGradient> g;
  // The assignment happens only if creation succeeds, so g stays null when the edge 1.5 is
  // refused.
  const std::u16string m = RangeMessage([&] { g = TExcelRectangularGradient_Create(TwoStops(), 0.5, 0.5, 1.5, 0.5); });
  EXPECT_EQ(m.substr(0, 37), u"Invalid value for parameter \"Bottom\":");
  EXPECT_NE(m.find(u"is not on the range 0 - 1"), std::u16string::npos);
  EXPECT_EQ(g, nullptr);
}

TEST(ExcelGradientTest, Equality) {
  const auto stops = TwoStops();
  const auto linear45 = TExcelLinearGradient_Create(stops, 45);
  const struct {
    std::shared_ptr<IExcelGradient> A, B;
    bool Equal;
  } cases[] = {
      {linear45, TExcelLinearGradient_Create(stops, 45), true},
      {linear45, TExcelLinearGradient_Create(stops, 45.0000000001), false}, // angles compare exactly
      {linear45, TExcelLinearGradient_Create(TwoStops(1 - 1e-14), 45), true}, // positions with a tolerance
      {linear45, TExcelLinearGradient_Create(TwoStops(0.9), 45), false},
      {linear45, TExcelRectangularGradient_Create(stops, 0, 0, 0, 0), false},
      {TExcelLinearGradient_Create(), TExcelLinearGradient_Create({}, 0), true},
      {TExcelLinearGradient_Create(), linear45, false},
      {linear45, TExcelLinearGradient_Create(std::span(stops).first(1), 45), false},
      {TExcelRectangularGradient_Create(), TExcelRectangularGradient_Create({}, 0, 0, 0, 0), true},
      {TExcelRectangularGradient_Create(stops, 0.5, 0.5, 0.5, 0.5),
       TExcelRectangularGradient_Create(stops, 0.5, 0.5, 0.5, 0.25), false},
  };
  for (const auto& c : cases) {
    // Compared in both directions, as equality must be symmetric. The pointer difference prints
    // the index of the failing case.
    EXPECT_EQ(GradientEquals(c.A.get(), c.B.get()), c.Equal) << &c - cases;
    EXPECT_EQ(GradientEquals(c.B.get(), c.A.get()), c.Equal) << &c - cases;
    // Unequal gradients may share a hash code, so only equal ones are compared. Stops at 1 and 1 -
    // 1e-14 count as equal and must therefore hash alike.
    if (c.Equal) {
      EXPECT_EQ(c.A->GetHashCode(), c.B->GetHashCode()) << &c - cases;
    }
  }
  EXPECT_TRUE(GradientEquals(nullptr, nullptr));
  EXPECT_FALSE(GradientEquals(linear45.get(), nullptr));
  // Stops order by position, then colour.
  EXPECT_LT(TGradientStop::Create(Blue, 0.2).CompareTo(TGradientStop::Create(Red, 0.3)), 0);
  // Positions tie, so colour decides. Only a nonzero result is required, not its sign.
  EXPECT_NE(TGradientStop::Create(Blue, 0.2).CompareTo(TGradientStop::Create(Red, 0.2)), 0);
}

TEST(ExcelGradientTest, CloneCopiesStopsMemberwiseCloneSharesThem) {
  const auto g = TExcelLinearGradient_Create(TwoStops(), 30);
  const auto clone = g->Clone();
  clone->Stops()[0].Color = Blue;
  EXPECT_EQ(g->Stops()[0].Color, Red);
  EXPECT_EQ(static_cast<const TExcelLinearGradient&>(*clone).RotationAngle, 30);

  // The stops are shared here, so the change below also turns the first stop of g from red to
  // blue.
  const auto shared = dynamic_cast<TExcelGradient&>(*g).MemberwiseClone();
  shared->Stops()[0].Color = Blue;
  EXPECT_EQ(g->Stops()[0].Color, Blue);

  // Readers fill a gradient in place.
  const auto r = TExcelRectangularGradient_Create();
  r->CreateStops(3);
  ASSERT_EQ(r->Stops().size(), 3u);
  EXPECT_TRUE(r->Stops()[2].Color.Get_IsAutomatic());
  r->Stops()[2].Set_Position(0.5);
  EXPECT_EQ(r->Stops()[2].Position(), 0.5);
  // A negative count gives no stops and discards the three made before.
  r->CreateStops(-1);
  EXPECT_TRUE(r->Stops().empty());
  EXPECT_EQ(r->GradientType(), TGradientType::Rectangular);
}
