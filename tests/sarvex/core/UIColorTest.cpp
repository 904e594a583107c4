#include <gtest/gtest.h>

#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/LocaleNames.h"
#include "sarvex/core/UIColor.h"

using namespace sarvex;

namespace {

uint32_t Argb(TUIColor c) { return c.ToArgb(); }

} // namespace

TEST(UIColorTest, LegacyIntegerColours) {
  const struct {
    uint32_t Value;
    uint32_t Argb;
  } cases[] = {
      {0xFF000005, 0xFFFFFFFF}, // window
      {0xFF000019, 0xFFFFFFFF}, // 25, no named role
      {0xFF00001F, 0xFFFFFFFF}, // beyond the table
      {0xFF000006, 0xFF646464}, // window frame
      {0xFF00001A, 0xFF0066CC}, // hot light
      {0x000000FF, 0xFFFF0000}, // BGR red
      {0x00563412, 0xFF123456},
  };
  for (const auto& c : cases) EXPECT_EQ(Argb(TUIColor::FromLegacy(static_cast<int32_t>(c.Value))), c.Argb) << std::hex << c.Value;
  EXPECT_TRUE(TUIColor::FromLegacy(0x1FFFFFFF).IsEmpty());
}

TEST(UIColorTest, EmptyColourIsDistinctFromEveryArgb) {
  const TUIColor e = TUIColor::Empty();
  EXPECT_EQ(e.ToArgb(), 0x00FFFFFFu);
  EXPECT_EQ(e.A(), 0);
  EXPECT_EQ(e.R(), 255);
  EXPECT_FALSE(e == TUIColor::FromArgb(0x00FFFFFFu));
  EXPECT_FALSE(e == TUIColor::FromArgb(0xFFFFFFFFu));
  EXPECT_TRUE(e == TUIColor::Empty());
  EXPECT_EQ(static_cast<int64_t>(TUIColor::FromArgb(0xFF000000u)), -16777216);
  EXPECT_EQ(TUIColor::BgrToRgb(0x7F112233), 0x332211);
  EXPECT_EQ(Argb(TUIColor::FromArgb(0x80, TUIColor::FromArgb(1, 2, 3))), 0x80010203u);
}

TEST(UIColorTest, HslFromBytes) {
  const struct {
    uint32_t Rgb;
    double Hue, Saturation, Lightness;
  } cases[] = {
      {0x808080, 0, 0, 128 / 255.0}, {0xFF0000, 0, 1, 0.5},   {0x00FF00, 120, 1, 0.5},
      {0x0000FF, 240, 1, 0.5},       {0xFF00FF, 300, 1, 0.5}, {0xFF0080, 360 - 30.117647058823529, 1, 0.5},
  };
  for (const auto& c : cases) {
    const THSLColor h = THSLColor::Create(TUIColor::FromArgb(0xFF000000u | c.Rgb));
    EXPECT_NEAR(h.Hue, c.Hue, 1e-9) << std::hex << c.Rgb;
    EXPECT_NEAR(h.Saturation, c.Saturation, 1e-12) << std::hex << c.Rgb;
    EXPECT_NEAR(h.Lightness, c.Lightness, 1e-12) << std::hex << c.Rgb;
    // The round trip gives the bytes back.
    EXPECT_EQ(Argb(THSLColor::Create(h.Hue, h.Saturation, h.Lightness)), 0xFF000000u | c.Rgb);
  }
}

TEST(UIColorTest, HslBuildsBytesWithHalvesToEvenAndNormalisesItsInput) {
  EXPECT_EQ(Argb(THSLColor::Create(0, 0, 0.5)), 0xFF808080u); // 127.5 -> 128
  const THSLColor h = THSLColor::Create(-30, 1.5, 0.5);
  EXPECT_DOUBLE_EQ(h.Hue, 330);
  EXPECT_EQ(h.Saturation, 1);
  EXPECT_NEAR(THSLColor::Create(725, 0, 0).Hue, 5, 1e-12);
  // A huge negative hue from a file ends at once instead of adding 360 forever.
  const double hue = THSLColor::CheckBoundsHue(-1e300);
  EXPECT_GE(hue, 0);
  EXPECT_LT(hue, 360);
}

TEST(UIColorTest, TintArithmetic) {
  EXPECT_DOUBLE_EQ(THSLColor::ApplyTint(0.5, -0.25), 0.375);
  EXPECT_DOUBLE_EQ(THSLColor::ApplyTint(0.5, 0.25), 0.625);
  EXPECT_DOUBLE_EQ(THSLColor::ApplyTint(0.5, 2), 1);
  EXPECT_DOUBLE_EQ(THSLColor::GetTint(0.5, 0.625), 0.25);
  EXPECT_DOUBLE_EQ(THSLColor::GetTint(0.5, 0.375), -0.25);
  EXPECT_EQ(THSLColor::GetTint(1, 1), 0);
  EXPECT_EQ(THSLColor::GetTint(1, 1.5), 0);
  EXPECT_EQ(THSLColor::GetTint(0, -1), 0);
}

TEST(UIColorTest, HueSaturationDistance) {
  EXPECT_EQ(THSLColor::DistanceSquared(200, 0.5, 200, 0.5), 0);
  EXPECT_NEAR(THSLColor::DistanceSquared(10, 0, 250, 0), 0, 1e-12);
  // Opposite hues at full saturation: 100 sin^2(pi) + 32 (1 + 1)^2.
  EXPECT_NEAR(THSLColor::DistanceSquared(0, 1, 180, 1), 128, 1e-9);
  EXPECT_NEAR(THSLColor::DistanceSquared(0, 1, 90, 1), 132, 1e-9);
}

TEST(UIColorTest, LinearLight) {
  EXPECT_NEAR(TScRGBColor::RGBtoSRGB(0.5), 0.2140, 1e-4);
  EXPECT_NEAR(TScRGBColor::SRGBtoRGB(0.5), 0.7354, 1e-4);
  EXPECT_EQ(TScRGBColor::To255(TScRGBColor::SRGBtoRGB(0.5)), 188);
  EXPECT_EQ(TScRGBColor::RGBtoSRGB(0.04), 0.04 / 12.92);
  EXPECT_NEAR(TScRGBColor::SRGBtoRGB(1.7), 1.0, 1e-12);
  const TScRGBColor sc = TScRGBColor::Create(TUIColor::FromArgb(0x80, 0x40, 0xC0));
  EXPECT_EQ(Argb(sc), 0xFF8040C0u);
  EXPECT_EQ(Argb(TScRGBColor::Create(-2, 0.5, 7)), 0xFF00BCFFu); // out-of-range values clamp on the way out
}

TEST(UIColorTest, LabOfWhiteSitsSlightlyOffTheNeutralAxis) {
  const TLabColor white = TLabColor::Create(TUIColor::FromArgb(255, 255, 255));
  EXPECT_NEAR(white.L, 100, 1e-3);
  EXPECT_NEAR(white.A, -0.008, 0.002);
  EXPECT_NEAR(white.B, 0.015, 0.003);
  EXPECT_LT(TLabColor(TUIColor::FromArgb(0x80, 0x80, 0x80)).A, 0);
  EXPECT_GT(TLabColor(TUIColor::FromArgb(0x80, 0x80, 0x80)).B, 0);
}

TEST(UIColorTest, NearestDefaultPaletteEntry) {
  std::vector<TLabColor> palette;
  for (uint32_t rgb : DefaultColorPalette) palette.push_back(TUIColor::FromArgb(0xFF000000u | rgb));
  const struct {
    uint32_t Rgb;
    int32_t Entry;
  } cases[] = {
      {0x7F7F7F, 16}, // 808080
      {0x808081, 47}, // 666699: across the sign boundary of a* and b* from every gray
      {0x4472C4, 23}, // 0066CC
      {0xA5A5A5, 48}, // 969696
      {0x000080, 11}, // exact match, the first of two equal entries
      {0x993366, 18},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearestLabIndex(palette, TLabColor(TUIColor::FromArgb(0xFF000000u | c.Rgb))), c.Entry) << std::hex << c.Rgb;
  EXPECT_NEAR(TLabColor(TUIColor::FromArgb(0x7F, 0x7F, 0x7F)).DistanceSquared(palette[15]), 0.15, 0.05);
  EXPECT_EQ(NearestLabIndex({}, TLabColor()), 1);
}

TEST(LocaleNamesTest, FixedTableByWholeIdentifier) {
  const struct {
    int32_t Lcid;
    std::u16string_view Name;
  } cases[] = {
      {0x0409, u"en-US"}, {0x0809, u"en-GB"},      {0x0C0A, u"es-ES"},       {0x040A, u"es-ES"},
      {0x2409, u"en-029"}, {0x540A, u"es-US"},     {0x081A, u"sr-Latn-CS"}, {0x0401, u"ar-SA"},
      {0x0009, u""},      {0x0000, u""},           {0x007F, u""},            {0x10407, u""},
      {-1, u""},          {0x7C04, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLocaleNameFromLCID(c.Lcid), c.Name) << std::hex << c.Lcid;
}
