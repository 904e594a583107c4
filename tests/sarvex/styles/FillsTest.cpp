/*
 * Checks fills, pictures and line styles as values: equality, order, hash, cloning and replacement
 * of the placeholder colour. Small helpers build the samples, and the tests compare separately
 * built objects, so that equal content and not a shared pointer decides. Equals and CompareTo take
 * raw pointers, for which a temporary's get() is enough, as the temporary lives until the call has
 * returned.
 */
#include <gtest/gtest.h>

#include "sarvex/core/VevMessages.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/LineStyle.h"

using namespace sarvex;

namespace {

const TDrawingColor Red = TDrawingColor::FromRgb(255, 0, 0);
const TDrawingColor Blue = TDrawingColor::FromRgb(0, 0, 255);
// The theme colour None plays the placeholder that ReplacePhClr swaps for a real colour.
const TDrawingColor Ph = TDrawingColor::FromTheme(TThemeColor::None);

// The span points into the list's own array, which lives until the caller's full expression ends,
// long enough for the AddTransform call.
TDrawingColor PhWith(std::initializer_list<TColorTransform> t) { return Ph.AddTransform(std::span(t.begin(), t.size())); }

// Stops alternate red and blue, so Gradient(3) is red at 0, blue at 0.5 and red at 1. At most
// three stops can be asked for, since positions holds three values. Without withDef the fill gets
// a null definition.
IFillStylePtr Gradient(int stops, bool withDef = true, double angle = 90.0) {
  std::vector<TDrawingGradientStop> s;
  const double positions[] = {0.0, 0.5, 1.0};
  for (int i = 0; i < stops; ++i) s.push_back(TDrawingGradientStop::Create(i % 2 ? Blue : Red, positions[i]));
  return TGradientFill_Create(TDrawingRelativeRect::Create(0, 0, 1, 1), true, TFlipMode::FlipX, s,
                              withDef ? TDrawingLinearGradient::Create(angle, true) : nullptr);
}

// Blips that differ only in bStorePos are equal; the tests below rely on that with 7 against -1
// and 3 against 9.
IBlipPtr Blip(std::vector<uint8_t> data, std::u16string contentType = u"image/png", int32_t bStorePos = -1) {
  return TBlip_Create(TBlipCompression::Print, std::move(data), u"image1.png", std::move(contentType), {}, bStorePos);
}

} // namespace

// Equal values are equal, compare as 0 and hash alike; different kinds never compare as 0.
TEST(FillsTest, EqualValuesCompareAndHashAlike) {
  struct Case {
    const char* name;
    IFillStylePtr a, b;
  };
  const Case cases[] = {
      {"solid", TSolidFill_Create(Red), TSolidFill_Create(TDrawingColor::FromRgb(255, 0, 0))},
      {"no fill", TNoFill_Create(), TNoFill_Create()},
      {"group", TGroupFill_Create(), TGroupFill_Create()},
      {"pattern", TPatternFill_Create(Red, Blue, TDrawingPattern::wave),
       TPatternFill_Create(Red, Blue, TDrawingPattern::wave)},
      {"gradient", Gradient(3), Gradient(3)},
      {"gradient without stops", Gradient(0), Gradient(0)},
      {"path gradient",
       TGradientFill_Create({}, true, TFlipMode::NoFlip, {},
                            TDrawingPathGradient::Create(TDrawingRelativeRect::Create(0.5, 0.5, 0.5, 0.5),
                                                         TPathShadeType::Circle)),
       TGradientFill_Create({}, true, TFlipMode::NoFlip, {},
                            TDrawingPathGradient::Create(TDrawingRelativeRect::Create(0.5, 0.5, 0.5, 0.5),
                                                         TPathShadeType::Circle))},
      {"picture", TBlipFill_Create(96, true, Blip({1, 2}), {}, TBlipFillStretch::Create({0, 0, 1, 1})),
       TBlipFill_Create(96, true, Blip({1, 2}, u"image/png", 7), {}, TBlipFillStretch::Create({0, 0, 1, 1}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.a->Equals(c.b.get()));
    EXPECT_EQ(c.a->CompareTo(c.b.get()), 0);
    // Equal objects must hash alike or a hash table would miss them. In the picture row the blips
    // differ in store position, so that position must stay out of the hash too.
    EXPECT_EQ(c.a->GetHashCode(), c.b->GetHashCode());
    const IFillStylePtr copy = c.a->Clone();
    EXPECT_NE(copy.get(), c.a.get());
    EXPECT_TRUE(copy->Equals(c.a.get()));
  }
}

TEST(FillsTest, DifferentKindsAndValues) {
  const IFillStylePtr solid = TSolidFill_Create(Red);
  const IFillStylePtr pattern = TPatternFill_Create(Red, Blue, TDrawingPattern::pct5);
  // Between kinds the answer is -1 from both sides, so it says only that they differ, not which
  // comes first. A null argument gives -1 as well.
  EXPECT_EQ(solid->CompareTo(pattern.get()), -1);
  EXPECT_EQ(pattern->CompareTo(solid.get()), -1);
  EXPECT_FALSE(solid->Equals(pattern.get()));
  EXPECT_FALSE(TNoFill_Create()->Equals(TGroupFill_Create().get()));
  EXPECT_EQ(solid->CompareTo(nullptr), -1);
  EXPECT_FALSE(solid->Equals(TSolidFill_Create(Blue).get()));

  // More stops is greater; no definition comes first.
  EXPECT_EQ(Gradient(3)->CompareTo(Gradient(2).get()), 1);
  EXPECT_EQ(Gradient(2)->CompareTo(Gradient(3).get()), -1);
  EXPECT_EQ(Gradient(2, false)->CompareTo(Gradient(2, true).get()), -1);
  EXPECT_FALSE(Gradient(2, false)->Equals(Gradient(2, true).get()));

  // Angles that differ only by rounding compare as 0 but are not equal.
  const double angle = 0.1 + 0.2;
  const IFillStylePtr a = Gradient(2, true, angle), b = Gradient(2, true, 0.3);
  // Guards the test itself: 0.1 + 0.2 is 0.30000000000000004 in binary doubles, and if the two
  // angles were the same the checks below would prove nothing.
  ASSERT_NE(angle, 0.3);
  EXPECT_EQ(a->CompareTo(b.get()), 0);
  EXPECT_FALSE(a->Equals(b.get()));
}

TEST(FillsTest, GradientStopPositionIsChecked) {
  for (double ok : {0.0, 1.0}) EXPECT_NO_THROW(TDrawingGradientStop::Create(Red, ok));
  for (double bad : {1.5, -0.1}) {
    // The exception is caught by hand because its code and message are examined; ADD_FAILURE
    // reports the case in which nothing was thrown.
    try {
      TDrawingGradientStop::Create(Red, bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(e.Code(), VevErr::ParameterNotInRange);
      EXPECT_NE(e.Message().find(u"\"Position\""), std::u16string::npos);
    }
  }
}

TEST(FillsTest, ReplacePhClrKeepsTransformsAndLeavesSourceUnchanged) {
  const TDrawingColor withTint = PhWith({{TColorTransformType::tint, 0.5}, {TColorTransformType::satMod, 3.0}});
  // The first stop carries a tint and a saturation change on the placeholder, the second the bare
  // placeholder. Replacing must put the same transforms on red in the first and give plain red in
  // the second.
  const IFillStylePtr source = TGradientFill_Create({}, true, TFlipMode::NoFlip,
                                                    {TDrawingGradientStop::Create(withTint, 0.0),
                                                     TDrawingGradientStop::Create(Ph, 1.0)},
                                                    TDrawingLinearGradient::Create(270, true));
  const IFillStylePtr result = source->ReplacePhClr(Red);
  const auto* replaced = dynamic_cast<const TGradientFill*>(result.get());
  ASSERT_NE(replaced, nullptr);
  const auto& stops = replaced->Get_GradientStops();
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].Get_Color(), Red.AddTransform(withTint.GetColorTransform()));
  EXPECT_EQ(stops[0].Get_Position(), 0.0);
  EXPECT_EQ(stops[1].Get_Color(), Red);
  ASSERT_NE(replaced->Get_GradientDef(), nullptr);
  EXPECT_TRUE(replaced->Get_GradientDef()->Equals(TDrawingLinearGradient::Create(270, true).get()));
  const auto* original = dynamic_cast<const TGradientFill*>(source.get());
  // The source still shows its transformed placeholder, so ReplacePhClr works on a new fill and
  // one source can be resolved against several colours.
  EXPECT_EQ(original->Get_GradientStops()[0].Get_Color(), withTint);

  const auto pattern = TPatternFill_Create(Ph, Blue, TDrawingPattern::cross)->ReplacePhClr(Red);
  EXPECT_TRUE(pattern->Equals(TPatternFill_Create(Red, Blue, TDrawingPattern::cross).get()));
  EXPECT_TRUE(TNoFill_Create()->ReplacePhClr(Red)->Equals(TNoFill_Create().get()));
}

TEST(FillsTest, BlipsAndPictureFills) {
  EXPECT_TRUE(Blip({1}, u"image/png", 3)->Equals(Blip({1}, u"image/png", 9).get()));
  EXPECT_EQ(Blip({})->CompareTo(Blip({0}).get()), -1);
  // Length goes before content: two bytes beat one, though 9 is larger than 1.
  EXPECT_EQ(Blip({1, 2})->CompareTo(Blip({9}).get()), 1);
  EXPECT_FALSE(Blip({1}, u"image/png")->Equals(Blip({1}, u"image/PNG").get()));
  EXPECT_EQ(Blip({1})->CompareTo(nullptr), -1);

  // A fill without picture sorts after one with a picture.
  const auto withBlip = TBlipFill_Create(96, false, Blip({1}), {}, nullptr);
  const auto noBlip = TBlipFill_Create(96, false, nullptr, {}, nullptr);
  EXPECT_EQ(noBlip->CompareTo(withBlip.get()), 1);
  EXPECT_EQ(withBlip->CompareTo(noBlip.get()), -1);

  // The copy owns its own mode and outlives the source.
  auto source = TBlipFill_Create(96, true, Blip({1}), TDrawingRelativeRect::Create(0, 0, 1, 1),
                                 TBlipFillTile::Create(TDrawingRectAlign::Center, TFlipMode::FlipY,
                                                       TDrawingCoordinate::Create(5), TDrawingCoordinate::Create(6), 1.0, 1.0));
  IFillStylePtr copy = source->Clone();
  EXPECT_TRUE(copy->Equals(source.get()));
  EXPECT_NE(dynamic_cast<const TBlipFill*>(copy.get())->Get_FillMode(), source->Get_FillMode());
  // Ownership of the mode passes to the caller, so a second release yields null and the source no
  // longer equals its copy. The copy's mode is checked again after the source is destroyed.
  auto mode = source->ReleaseFillMode();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(source->ReleaseFillMode(), nullptr);
  EXPECT_FALSE(copy->Equals(source.get()));
  source.reset();
  EXPECT_TRUE(dynamic_cast<const TBlipFill*>(copy.get())->Get_FillMode()->Equals(mode.get()));
}

TEST(FillsTest, RelativeRect) {
  // The order is left, top, right, bottom: the width is 0.75 - 0.25 and the height 0.9 - 0.1.
  const auto r = TDrawingRelativeRect::Create(0.25, 0.1, 0.75, 0.9);
  EXPECT_DOUBLE_EQ(r.Get_Width(), 0.5);
  EXPECT_DOUBLE_EQ(r.Get_Height(), 0.8);
  EXPECT_EQ(TDrawingRelativeRect::Create(), TDrawingRelativeRect::Create(0, 0, 0, 0));
}

TEST(LineStyleTest, ConstructionAndDefaults) {
  const auto line = TLineStyle_Create(TSolidFill_Create(Red));
  // An unset width stays null instead of being filled with the default of 9525 EMU, which is one
  // pixel at 96 to the inch.
  EXPECT_TRUE(line->Get_Width().GetIsNull());
  EXPECT_EQ(TLineStyle_DefaultWidth(), 9525);
  const TLineArrow none = TLineArrow::GetNone();
  EXPECT_EQ(none.Style, TArrowStyle::None);
  EXPECT_EQ(none.Len, TArrowLen::Medium);
  EXPECT_EQ(none.Width, TArrowWidth::Medium);
  // The result is the line's fill after replacement, not a line, and null when the line has no
  // fill.
  EXPECT_EQ(TLineStyle_Create(nullptr)->ReplacePhClr(Red), nullptr);
  EXPECT_TRUE(TLineStyle_Create(TSolidFill_Create(Ph))->ReplacePhClr(Red)->Equals(TSolidFill_Create(Red).get()));
}

TEST(LineStyleTest, EqualityOrderAndHash) {
  auto make = [](IFillStylePtr fill, std::vector<std::u16string> extra = {}) {
    return TLineStyle_Create(std::move(fill), 12700, TPenAlignment::Inset, TLineCap::Round, TCompoundLineType::Double,
                             TLineDashing::DashGEL, TLineJoin::Miter, TLineArrow::GetNone(),
                             TLineArrow::Create(TArrowStyle::Oval, TArrowLen::Long, TArrowWidth::Wide), std::move(extra));
  };
  const auto a = make(TSolidFill_Create(Red)), b = make(TSolidFill_Create(Red));
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_EQ(a->CompareTo(b.get()), 0);
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  EXPECT_TRUE(a->Clone()->Equals(a.get()));

  // Extra XML counts for equality and order but not for the hash.
  const auto extra = make(TSolidFill_Create(Red), {u"<a:round/>"});
  EXPECT_FALSE(a->Equals(extra.get()));
  EXPECT_NE(a->CompareTo(extra.get()), 0);
  // Unequal objects may share a hash, so leaving the extra XML out costs a collision but breaks no
  // lookup.
  EXPECT_EQ(a->GetHashCode(), extra->GetHashCode());
  EXPECT_EQ(TLineStyle_FExtra(extra), std::vector<std::u16string>{u"<a:round/>"});

  // A line without fill sorts after one with a fill.
  const auto noFill = make(nullptr);
  EXPECT_EQ(noFill->CompareTo(a.get()), 1);
  EXPECT_EQ(a->CompareTo(noFill.get()), -1);
  EXPECT_FALSE(noFill->Equals(a.get()));

  // Null width before any width.
  EXPECT_EQ(TLineStyle_Create(nullptr)->CompareTo(TLineStyle_Create(nullptr, 1).get()), -1);
  EXPECT_EQ(a->CompareTo(TSolidFill_Create(Red).get()), -1);
  EXPECT_EQ(TSolidFill_Create(Red)->CompareTo(a.get()), -1);
}

TEST(LineStyleTest, EffectProperties) {
  EXPECT_TRUE(TEffectProperties::Create(u"").IsNull());
  EXPECT_TRUE(TEffectProperties::Create(u"<a:effectLst/>").HasValue());
  EXPECT_EQ(TEffectProperties::Create(u"<a:effectLst/>"), TEffectProperties::Create(u"<a:effectLst/>"));
  // Case matters: "A" is 0x41 and sorts before "a", 0x61.
  EXPECT_LT(TEffectProperties::Create(u"A").CompareTo(TEffectProperties::Create(u"a")), 0);
}
