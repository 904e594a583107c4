/*
 * Checks how a drawing colour of any kind (RGB, preset, system, HSL, scRGB or theme) resolves to a
 * final ARGB value, and how its list of transforms changes that value on the way. Theme colours
 * are looked up in a fake workbook whose theme slots the tests rewrite; other kinds resolve
 * without one. Further tests cover system colour indexes, placeholder replacement, equality,
 * ordering and hashing. Reading a property that belongs to another kind of colour must raise an
 * error with a fixed code.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/FakeWorkbook.h"
#include "ErrorOf.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_DrawingColorTest {

using namespace sarvex;
using sarvex::test::TFakeWorkbook;
using T = TColorTransformType;

using sarvex::test::CoreMessage;

namespace {

// Takes 0xRRGGBB; each cast keeps the low byte, so 0x4472C4 splits into 0x44, 0x72 and 0xC4, and
// any bits above the 24 are dropped.
TDrawingColor Rgb(uint32_t rgb) {
  return TDrawingColor::FromRgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// The result carries exactly the list t: AddTransform replaces the transforms a colour already has
// instead of appending to them.
TDrawingColor With(TDrawingColor c, std::vector<TColorTransform> t) { return c.AddTransform(t); }

} // namespace

TEST(DrawingColorTest, Transforms) {
  // Transforms run in list order and each result is clamped before the next, so order matters.
  // White with lumMod 0.75 then lumOff 0.25 goes 1, 0.75, 1 and stays white; the other way round
  // 1.25 is cut to 1 and then scaled to 0.75, giving BF. Half intensity in linear light encodes to
  // BC, not 80, which explains the tint, shade and redOff rows. An unknown transform type leaves
  // the colour unchanged.
  const struct {
    uint32_t Base;
    std::vector<TColorTransform> Transforms;
    uint32_t Argb;
  } cases[] = {
      {0x000000, {{T::tint, 0.5}}, 0xFFBCBCBC}, // works in linear light
      {0xFFFFFF, {{T::shade, 0.5}}, 0xFFBCBCBC},
      {0x808080, {{T::inv, 0}}, 0xFFE5E5E5},
      {0x808080, {{T::gamma, 0}}, 0xFFBCBCBC},
      {0x808080, {{T::invGamma, 0}}, 0xFF373737},
      {0xFF0000, {{T::comp, 0}}, 0xFF00FFFF},
      {0xFF0000, {{T::gray, 0}}, 0xFF808080},
      {0xFFFFFF, {{T::lumMod, 0.75}, {T::lumOff, 0.25}}, 0xFFFFFFFF},
      {0xFFFFFF, {{T::lumOff, 0.25}, {T::lumMod, 0.75}}, 0xFFBFBFBF},
      {0x4472C4, {{T::lumMod, 0.6}, {T::lumOff, 0.4}}, 0xFF8FABDB}, // each step rounds to bytes
      {0x4472C4, {{T::lumMod, 0.75}}, 0xFF2F5597},
      {0xFF0000, {{T::redOff, 0.5}, {T::redMod, 0.5}}, 0xFFBC0000}, // clamped to 1 before the halving
      {0x000000, {{T::green, 1}, {T::blueOff, 0.5}}, 0xFF00FFBC},
      {0x00FF00, {{T::hue, 0}}, 0xFFFF0000},
      {0x00FF00, {{T::hueMod, 2}}, 0xFF0000FF},
      {0xFF0000, {{T::sat, 0}}, 0xFF808080},
      {0xBF4040, {{T::satMod, 0}}, 0xFF808080},
      {0xBF4040, {{T::satOff, -1}}, 0xFF808080},
      {0xFF0000, {{T::lum, 1}}, 0xFFFFFFFF},
      {0x112233, {{T::alpha, 0.5}}, 0x80112233},
      {0x112233, {{T::alphaOff, -1.5}}, 0x00112233},
      {0x112233, {{T::alpha, 200 / 255.0}, {T::alphaMod, 2}}, 0xFF112233},
      {0x112233, {{T::alpha, 0.25}, {T::lumMod, 1}}, 0x40112233}, // other transforms keep alpha
      {0x112233, {{static_cast<T>(99), 0.5}}, 0xFF112233},
  };
  // A null workbook is enough here because the base colours are plain RGB.
  for (const auto& c : cases)
    EXPECT_EQ(With(Rgb(c.Base), c.Transforms).ToColor(nullptr).ToArgb(), c.Argb) << std::hex << c.Argb;
}

TEST(DrawingColorTest, HueOffsetIsClampedNotWrapped) {
  const TUIColor hue350 = THSLColor::Create(350, 1, 0.5);
  const TUIColor hue10 = THSLColor::Create(10, 1, 0.5);
  const TUIColor hue0 = THSLColor::Create(0, 1, 0.5);
  // 350 + 20 = 370 is cut to 360, which is the same red as hue 0; wrapping would give hue 10. In
  // the second check 10 - 20 is cut to 0 where wrapping would give 350.
  EXPECT_EQ(TColorTransform::Create(T::hueOff, 20).Transform(hue350), hue0);
  EXPECT_EQ(TColorTransform::Create(T::hueOff, -20).Transform(hue10), hue0);
}

TEST(DrawingColorTest, BaseColours) {
  TFakeWorkbook wb;
  // The alpha of an RGB base is dropped, so 0x80112233 resolves as opaque; translucency has to
  // come from an alpha transform. An empty colour resolves to opaque white, not to transparent.
  // scRGB components are linear, so 0.2158 encodes to 0x80.
  const struct {
    TDrawingColor Color;
    uint32_t Argb;
  } cases[] = {
      {TDrawingColor::FromColor(TUIColor::FromArgb(0x80112233u)), 0xFF112233},
      {TDrawingColor::Create(TDrawingColorType::RGB, {}, {}, 0x80112233u, TPresetColor::None, TSystemColor::None,
                             TThemeColor::None, {}),
       0xFF112233},
      {TDrawingColor::FromColor(TUIColor::Empty()), 0xFFFFFFFF},
      {TDrawingColor::FromPreset(TPresetColor::cyan), 0xFF00FFFF},
      {TDrawingColor::FromPreset(TPresetColor::dkGray), 0xFFA9A9A9},
      {TDrawingColor::FromPreset(TPresetColor::yellowGreen), 0xFF9ACD32},
      {TDrawingColor::FromSystem(TSystemColor::_3dDkShadow), 0xFFA0A0A0},
      {TDrawingColor::FromSystem(TSystemColor::windowFrame), 0xFF646464},
      {TDrawingColor::FromSystem(TSystemColor::menuHighlight), 0xFF3399FF},
      {TDrawingColor::FromHSL(THSLColor::Create(240, 1, 0.5)), 0xFF0000FF},
      {TDrawingColor::FromScRgb(TScRGBColor::Create(0.2158, 1, 0)), 0xFF80FF00},
      {TDrawingColor::FromTheme(TThemeColor::accent1), 0xFF4472C4},
      {TDrawingColor::Transparent(), 0x00000000},
      {TDrawingColor::SysColorFromBiff8(0x4A), 0x00000000},
      {TDrawingColor::SysColorFromBiff8(0x50), 0xFFFFFFE1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Color.ToColor(&wb).ToArgb(), c.Argb) << std::hex << c.Argb;

  // A theme definition keeps its own transforms, and this colour's come after them.
  wb.Theme[4] = With(Rgb(0x4472C4), {{T::lumMod, 0.75}});
  // The slot's lumMod first turns 4472C4 into 2F5597, then this colour's alpha of 0.5 gives 0x80.
  EXPECT_EQ(With(TDrawingColor::FromTheme(TThemeColor::accent1), {{T::alpha, 0.5}}).ToColor(&wb).ToArgb(), 0x802F5597u);
  uint8_t r, g, b;
  TDrawingColor::FromTheme(TThemeColor::accent1).GetComponents(&wb, r, g, b);
  // The bytes are widened to int so that a failure prints numbers instead of characters.
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x2F, 0x55, 0x97}));
  // Without a workbook a theme colour gives the empty colour and does not raise.
  EXPECT_TRUE(TDrawingColor::FromTheme(TThemeColor::accent1).ToColor(nullptr).IsEmpty());
  // A theme slot defined through the theme again stops instead of resolving forever.
  wb.Theme[4] = TDrawingColor::FromTheme(TThemeColor::accent1);
  CoreMessage([&] { TDrawingColor::FromTheme(TThemeColor::accent1).ToColor(&wb); }, VevErr::InternalError);
  CoreMessage([&] { TDrawingColor::FromTheme(TThemeColor::None).ToColor(&wb); }, VevErr::ColorNotEnumMember);
}

TEST(DrawingColorTest, TablesAndBiff8SystemIndexes) {
  EXPECT_EQ(TDrawingColor::GetPresetColor(TPresetColor::aliceBlue).ToArgb(), 0xFFF0F8FFu);
  EXPECT_EQ(TDrawingColor::GetPresetColor(TPresetColor::magenta).ToArgb(), 0xFFFF00FFu);
  EXPECT_TRUE(TDrawingColor::GetPresetColor(TPresetColor::None).IsEmpty());
  EXPECT_TRUE(TDrawingColor::GetSystemColor(TSystemColor::None).IsEmpty());
  EXPECT_EQ(TDrawingColor::GetSystemColorName(TSystemColor::_3dLight), u"threeDFace");
  EXPECT_EQ(TDrawingColor::GetSystemColorName(TSystemColor::hotLight), u"threeDHighlight");
  EXPECT_EQ(TDrawingColor::GetSystemColorName(TSystemColor::menuBar), u"");
  // -1 means that the system colour has no BIFF8 index.
  EXPECT_EQ(TDrawingColor::SysColorToBiff8(TSystemColor::menu), -1);
  EXPECT_EQ(TDrawingColor::SysColorToBiff8(TSystemColor::infoBk), 0x50);
  EXPECT_EQ(TDrawingColor::SysColorFromBiff8(0x48), TDrawingColor::FromSystem(TSystemColor::windowText));
  EXPECT_EQ(TDrawingColor::SysColorFromBiff8(0x4C), TDrawingColor::FromSystem(TSystemColor::windowFrame));
  // An index that names no system colour gives Transparent rather than an error.
  EXPECT_EQ(TDrawingColor::SysColorFromBiff8(0x7FFF), TDrawingColor::Transparent());
  // Each system colour that has an index must come back from it unchanged. Two colours sharing one
  // index would fail here, since only one of them could be returned.
  for (int32_t i = 1; i <= 30; ++i) {
    const auto s = static_cast<TSystemColor>(i);
    const int32_t biff = TDrawingColor::SysColorToBiff8(s);
    if (biff >= 0) {
      EXPECT_EQ(TDrawingColor::SysColorFromBiff8(biff).System(), s);
    }
  }
}

TEST(DrawingColorTest, TransformListsAreReplacedAndJoined) {
  const TDrawingColor base = With(Rgb(0x102030), {{T::lumMod, 0.75}});
  // An empty list clears the transforms of the returned colour, while base itself keeps its one
  // entry, as the next check confirms.
  EXPECT_FALSE(base.AddTransform({}).HasTransforms());
  EXPECT_EQ(base.GetColorTransform().size(), 1u);
  const TDrawingColor accent = With(TDrawingColor::FromTheme(TThemeColor::accent1), {{T::tint, 0.5}});
  const TDrawingColor placeholder = With(TDrawingColor::FromTheme(TThemeColor::None), {{T::lumMod, 0.75}});
  // A theme colour of None is the placeholder. The replacement's own transforms come first and the
  // placeholder's follow, so lumMod works on the already tinted accent.
  EXPECT_EQ(placeholder.ReplacePhClr(accent), With(TDrawingColor::FromTheme(TThemeColor::accent1),
                                                   {{T::tint, 0.5}, {T::lumMod, 0.75}}));
  EXPECT_EQ(TDrawingColor::FromTheme(TThemeColor::None).ReplacePhClr(accent), accent);
  // A colour that is not a placeholder comes back unchanged, its transforms included.
  EXPECT_EQ(base.ReplacePhClr(accent), base);
}

TEST(DrawingColorTest, EqualityIgnoresTransformsInTheHashOnly) {
  const TDrawingColor aqua = TDrawingColor::FromPreset(TPresetColor::aqua);
  // Both names stand for the same shade, but presets compare by enumeration member and not by the
  // colour they resolve to.
  EXPECT_FALSE(aqua == TDrawingColor::FromPreset(TPresetColor::cyan));
  const TDrawingColor plain = Rgb(0x102030);
  const TDrawingColor modded = With(plain, {{T::lumMod, 0.75}});
  EXPECT_FALSE(plain == modded);
  // Equal colours must share a hash, but unequal ones may collide, so leaving the transforms out
  // of the hash is allowed.
  EXPECT_EQ(plain.GetHashCode(), modded.GetHashCode());
  EXPECT_LT(plain.CompareTo(modded), 0); // no transforms sort first
  // Transform values are compared with a small tolerance; a difference of 1e-14 does not count.
  EXPECT_TRUE(With(plain, {{T::lumMod, 0.75}}) == With(plain, {{T::lumMod, 0.75 + 1e-14}}));
  EXPECT_FALSE(With(plain, {{T::lumMod, 0.75}}) == With(plain, {{T::lumOff, 0.75}}));
  // The number of transforms is compared before their values: the one-entry list sorts first
  // although its 0.75 is larger than 0.5.
  EXPECT_LT(With(plain, {{T::lumMod, 0.75}}).CompareTo(With(plain, {{T::lumMod, 0.5}, {T::tint, 1}})), 0);
  // Fields outside the colour's kind take no part.
  const TDrawingColor theme = TDrawingColor::Create(TDrawingColorType::Theme, THSLColor::Create(1, 1, 1), {}, 5,
                                                    TPresetColor::None, TSystemColor::None, TThemeColor::dk2, {});
  EXPECT_EQ(theme, TDrawingColor::FromTheme(TThemeColor::dk2));
  EXPECT_EQ(theme.GetHashCode(), TDrawingColor::FromTheme(TThemeColor::dk2).GetHashCode());
  EXPECT_EQ(TDrawingColor::FromHSL(THSLColor::Create(10, 0.5, 0.5)).GetHashCode(),
            TDrawingColor::FromHSL(THSLColor::Create(10, 0.5, 0.5)).GetHashCode());
}

TEST(DrawingColorTest, KindChecks) {
  EXPECT_EQ(CoreMessage([] { TDrawingColor::FromPreset(TPresetColor::None); }, VevErr::ColorNotEnumMember),
            u"The value is invalid for TExcelColor.Preset. It must be a member of the enumeration, and not be \"None\".");
  // 141 lies outside the enumeration, so the range is checked as well as None.
  CoreMessage([] { TDrawingColor::FromPreset(static_cast<TPresetColor>(141)); }, VevErr::ColorNotEnumMember);
  EXPECT_NE(CoreMessage([] { TDrawingColor::FromSystem(TSystemColor::None); }, VevErr::ColorNotEnumMember).find(u".System."),
            std::u16string::npos);
  // The message names the property that was read, the kind the colour has and the kind it would
  // need.
  EXPECT_EQ(CoreMessage([] { Rgb(1).HSL(); }, VevErr::ColorPropertyOfOtherKind),
            u"Cannot read property \"TDrawingColor.HSL\". The class contains a color of type \"RGB\" and the property "
            u"\"TDrawingColor.HSL\" is only valid when ColorType is of kind \"HSL\".");
  EXPECT_NE(CoreMessage([] { TDrawingColor::FromTheme(TThemeColor::dk1).ScRGB(); }, VevErr::ColorPropertyOfOtherKind)
                .find(u"kind \"scRGB\""),
            std::u16string::npos);
  CoreMessage([] { Rgb(1).Theme(); }, VevErr::ColorPropertyOfOtherKind);
  CoreMessage([] { Rgb(1).Preset(); }, VevErr::ColorPropertyOfOtherKind);
  CoreMessage([] { Rgb(1).System(); }, VevErr::ColorPropertyOfOtherKind);
  EXPECT_EQ(Rgb(0x010203).RGB(), 0xFF010203u);
}

} // namespace file_DrawingColorTest
