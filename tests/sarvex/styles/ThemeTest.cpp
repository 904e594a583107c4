/*
 * Pins down the built-in Office theme and the rules that decide whether a theme, or a part of it,
 * still counts as standard. Many checks build a default object, make one change and ask for the
 * standard flag again, since that answer can depend on names, colours, fonts and fills. Others
 * cover copying, where a clone must not share parts with its source, the bounds of style lists and
 * colour slots, and font names such as +mn-lt, which are looked up through a workbook's theme
 * fonts. Errors that carry a code are read through CodeOf, while style list bounds throw
 * std::out_of_range.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sarvex/core/VevMessages.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/core/FakeWorkbook.h"

using namespace sarvex;

namespace {

// A plain colour without transforms, used as a value that differs from the built-in defaults.
const TDrawingColor ThemeRed = TDrawingColor::FromRgb(255, 0, 0);

// Runs f and returns the code of the ESarvexCoreException it throws. An exception of an unrelated
// type is not caught here and fails the test in GoogleTest. If nothing is thrown, a failure is
// recorded and InternalError is returned just to have a value.
VevErr CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexCoreException& e) {
    return e.Code();
  }
  ADD_FAILURE() << "no exception";
  return VevErr::InternalError;
}

// Charset 1 is what DefaultFonts finds in the built-in minor font, so a font made with the default
// argument passes IsStandard when its typeface matches.
TThemeTextFont Text(std::u16string typeface, int32_t charSet = 1) {
  return TThemeTextFont::Create(std::move(typeface), u"", TPitchFamily{0}, TFontCharSet{charSet});
}

} // namespace

TEST(ThemeTest, DefaultTheme) {
  const IThemePtr theme = TTheme_Create();
  EXPECT_EQ(theme->Get_Name(), u"Office Theme");
  EXPECT_EQ(theme->Get_ThemeVersion(), 124226);
  EXPECT_TRUE(theme->Get_IsStandard());
  const auto& elements = *theme->Get_Elements();
  EXPECT_TRUE(elements.Get_ColorScheme()->Get_IsStandard());
  EXPECT_TRUE(elements.Get_FontScheme()->Get_IsStandard());
  EXPECT_TRUE(elements.Get_FormatScheme()->Get_IsStandard());
  EXPECT_EQ(elements.Get_FormatScheme()->Get_Name(), u"Office");
  // The default lists are empty and the scheme is standard all the same: an empty list counts as
  // unchanged and needs no stored entries.
  EXPECT_EQ(elements.Get_FormatScheme()->Get_FillStyleList().Get_Count(), 0);
  EXPECT_EQ(elements.Get_FormatScheme()->Get_LineStyleList().Get_Count(), 0);
  EXPECT_EQ(elements.Get_FormatScheme()->Get_BkFillStyleList().Get_Count(), 0);
  EXPECT_TRUE(elements.Get_FormatScheme()->Get_EffectStyleList().Xml.empty());
}

TEST(ThemeTest, StandardByVersionOrByContent) {
  const IThemePtr theme = TTheme_Create();
  theme->Set_Name(u"Mine");
  theme->Get_Elements()->Get_ColorScheme()->Set_Name(u"Mine");
  EXPECT_TRUE(theme->Get_IsStandard());  // the built-in version wins
  // With version 0 the answer comes from the content, and both the theme name and the elements
  // must match. The theme and its colour scheme are both named Mine by now, so restoring one name
  // is not enough; the answer turns true when both are back.
  theme->Set_ThemeVersion(0);
  EXPECT_FALSE(theme->Get_IsStandard());
  theme->Set_Name(u"Office Theme");
  EXPECT_FALSE(theme->Get_IsStandard());
  theme->Get_Elements()->Get_ColorScheme()->Set_Name(u"Office");
  EXPECT_TRUE(theme->Get_IsStandard());

  // A copy keeps only the elements.
  const IThemePtr copy = TTheme_Create()->Clone();
  // The clone has neither the built-in version nor the standard name, so it fails both ways of
  // being standard although its elements pass.
  EXPECT_EQ(copy->Get_Name(), u"");
  EXPECT_EQ(copy->Get_ThemeVersion(), 0);
  EXPECT_FALSE(copy->Get_IsStandard());
  EXPECT_TRUE(copy->Get_Elements()->Get_IsStandard());
}

TEST(ThemeTest, ElementsCloneDeeply) {
  const auto elements = TThemeElements_Create();
  const auto copy = elements->Clone();
  // Pointers are compared, so a scheme or font shared by the two would fail here even with equal
  // content.
  EXPECT_NE(copy->Get_ColorScheme(), elements->Get_ColorScheme());
  EXPECT_NE(copy->Get_FontScheme()->Get_MajorFont(), elements->Get_FontScheme()->Get_MajorFont());
  // If the two format schemes shared one list, this fill would show up in the source as well.
  copy->Get_FormatScheme()->Get_FillStyleList().Add(TSolidFill_Create(ThemeRed));
  EXPECT_EQ(elements->Get_FormatScheme()->Get_FillStyleList().Get_Count(), 0);
  // Schemes given to the constructor are kept themselves.
  const auto colors = TThemeColorScheme_Create();
  const TThemeElements given(colors, TThemeFontScheme_Create(), TThemeFormatScheme_Create());
  EXPECT_EQ(given.Get_ColorScheme(), colors);
}

TEST(ThemeTest, FillStyleListStandardTest) {
  struct Case {
    const char* name;
    std::vector<IFillStylePtr> items;
    bool background;
    bool standard;
  };
  using L = TFillStyleList;
  // IsStandard compares entries by position with the fill defaults or, given true, with the
  // background defaults. An empty list and a null entry pass. Four entries fail, even though the
  // fourth is just what GetDefaultFillStyle(3) returns.
  const Case cases[] = {
      {"empty", {}, false, true},
      {"defaults 0 and 1", {L::GetDefaultFillStyle(0), L::GetDefaultFillStyle(1)}, false, true},
      {"null then default", {nullptr, L::GetDefaultFillStyle(1)}, false, true},
      {"four entries",
       {L::GetDefaultFillStyle(0), L::GetDefaultFillStyle(1), L::GetDefaultFillStyle(2), L::GetDefaultFillStyle(3)},
       false, false},
      {"background defaults tested as fills", {nullptr, L::GetDefaultBkFillStyle(1)}, false, false},
      {"fill defaults tested as background", {nullptr, L::GetDefaultFillStyle(1)}, true, false},
      {"background defaults", {L::GetDefaultBkFillStyle(0), L::GetDefaultBkFillStyle(1), L::GetDefaultBkFillStyle(2)},
       true, true},
      {"changed colour", {TSolidFill_Create(ThemeRed)}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFillStyleList list;
    // A null is stored like any other entry, so in the cases that start with one the next item
    // lands at index 1 and is compared with default 1.
    for (const auto& item : c.items) list.Add(item);
    EXPECT_EQ(list.IsStandard(c.background), c.standard);
  }
}

TEST(ThemeTest, DefaultStyles) {
  using L = TFillStyleList;
  // Indexes on either side of 0 to 2 give a NoFill style instead of throwing.
  for (int32_t i : {3, -1}) EXPECT_EQ(L::GetDefaultFillStyle(i)->Get_FillStyleType(), TFillStyleType::NoFill);
  const IFillStylePtr fill1 = L::GetDefaultFillStyle(1), bk1 = L::GetDefaultBkFillStyle(1);
  // The cast checks the kind of fill and gives access to its stops; the assertion ends the test
  // before a null pointer could be used.
  const auto* gradient = dynamic_cast<const TGradientFill*>(fill1.get());
  ASSERT_NE(gradient, nullptr);
  EXPECT_TRUE(gradient->Get_RotateWithShape());
  ASSERT_EQ(gradient->Get_GradientStops().size(), 3u);
  EXPECT_DOUBLE_EQ(gradient->Get_GradientStops()[1].Get_Position(), 0.35);
  const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(gradient->Get_GradientDef());
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(linear->Get_Angle(), 270.0);
  EXPECT_TRUE(linear->Get_Scaled());
  const auto* path = dynamic_cast<const TGradientFill*>(bk1.get());
  // Background default 1 is a gradient too, but one that follows a path, where fill default 1 is
  // linear.
  const auto* pathDef = dynamic_cast<const TDrawingPathGradient*>(path->Get_GradientDef());
  ASSERT_NE(pathDef, nullptr);
  // The values -0.8 and 1.8 lie outside 0 to 1 and must come through without being clamped.
  EXPECT_EQ(pathDef->Get_FillToRect().GetValue(), TDrawingRelativeRect::Create(0.5, -0.8, 0.5, 1.8));
  EXPECT_EQ(path->Get_GradientStops()[1].Get_Color().GetColorTransform().size(), 3u);

  const auto line0 = TLineStyleList::GetDefaultLineStyle(0);
  EXPECT_EQ(line0->Get_Width().GetValue(), 9525);
  EXPECT_EQ(line0->Get_LineCap().GetValue(), TLineCap::Flat);
  // A join that was not set reads as null, which is not the same as holding some default join.
  EXPECT_TRUE(line0->Get_Join().GetIsNull());
  EXPECT_EQ(dynamic_cast<const TSolidFill*>(line0->Get_Fill().get())->Get_Color().GetColorTransform().size(), 2u);
  EXPECT_EQ(TLineStyleList::GetDefaultLineStyle(2)->Get_Width().GetValue(), 38100);
  // Index 3 is past the default lines and still gives an object, with width 0 and no fill, so a
  // caller can read it without a null check.
  const auto line3 = TLineStyleList::GetDefaultLineStyle(3);
  EXPECT_EQ(line3->Get_Width().GetValue(), 0);
  EXPECT_EQ(line3->Get_Fill()->Get_FillStyleType(), TFillStyleType::NoFill);
  EXPECT_TRUE(line3->Get_PenAlign().GetIsNull());
}

TEST(ThemeTest, StyleListsGetRealFillStyleAndBounds) {
  TFillStyleList list;
  list.Add(nullptr);
  list.Add(TFillStyleList::GetDefaultFillStyle(1));
  // The real style is the stored gradient with its colours replaced by ThemeRed plus the
  // transforms of the stored stop. The loop builds the same colours by hand from the source, so a
  // lost or reordered transform would show.
  const auto real = list.GetRealFillStyle(1, ThemeRed);
  const auto* gradient = dynamic_cast<const TGradientFill*>(real.get());
  ASSERT_NE(gradient, nullptr);
  const auto* source = dynamic_cast<const TGradientFill*>(list.Get_Item(1).get());
  for (size_t i = 0; i < 3; ++i) {
    const auto transforms = source->Get_GradientStops()[i].Get_Color().GetColorTransform();
    EXPECT_EQ(gradient->Get_GradientStops()[i].Get_Color(), ThemeRed.AddTransform(transforms));
  }
  // Two entries make 0 and 1 the valid indexes, so 2 is the first one past the end.
  EXPECT_THROW(list.Get_Item(2), std::out_of_range);
  EXPECT_THROW(list.Get_Item(-1), std::out_of_range);
  const auto copy = list.Clone();
  // A null entry is cloned as null and keeps its place, while a real one becomes a new object that
  // still compares equal.
  EXPECT_EQ(copy->Get_Item(0), nullptr);
  EXPECT_NE(copy->Get_Item(1).get(), list.Get_Item(1).get());
  EXPECT_TRUE(copy->Get_Item(1)->Equals(list.Get_Item(1).get()));
}

TEST(ThemeTest, FormatSchemeIgnoresLinesAndEffects) {
  const auto scheme = TThemeFormatScheme_Create();
  // The line and the effect XML both differ from the empty defaults but do not enter the scheme's
  // test. The background fills do, so a single red fill there changes the answer.
  scheme->Get_LineStyleList().Add(TLineStyle_Create(TSolidFill_Create(ThemeRed), 1));
  scheme->Get_EffectStyleList().Xml = u"<a:effectStyleLst/>";
  EXPECT_TRUE(scheme->Get_IsStandard());
  scheme->Get_BkFillStyleList().Add(TSolidFill_Create(ThemeRed));
  EXPECT_FALSE(scheme->Get_IsStandard());
}

TEST(ThemeColorSchemeTest, StandardColors) {
  const auto scheme = TThemeColorScheme_Create();
  EXPECT_EQ(scheme->Get_Name(), u"Office");
  ASSERT_EQ(scheme->Get_Colors().size(), 12u);
  // These two slots hold references to system colours, not fixed RGB values, so they must be
  // compared with FromSystem.
  EXPECT_EQ(scheme->Get_Item(TThemeColor::lt1), TDrawingColor::FromSystem(TSystemColor::window));
  EXPECT_EQ(scheme->Get_Item(TThemeColor::dk1), TDrawingColor::FromSystem(TSystemColor::windowText));
  EXPECT_EQ(scheme->Get_Item(TThemeColor::accent1), TDrawingColor::FromRgb(0x4F, 0x81, 0xBD));
  EXPECT_EQ(scheme->Get_Item(TThemeColor::folHlink), TDrawingColor::FromRgb(0x80, 0x00, 0x80));
  // Slots run from 0 to 11, so 12 is the first invalid value. The static lookup answers it with
  // Transparent, while Get_Item on a scheme throws for the same value.
  EXPECT_EQ(TThemeColorScheme::StandardColors(static_cast<TThemeColor>(12)), TDrawingColor::Transparent());
  EXPECT_TRUE(scheme->Get_IsStandard());

  // One step in blue, 0xBE for 0xBD, is enough to lose the flag: colours are compared exactly.
  scheme->Set_Item(TThemeColor::accent1, TDrawingColor::FromRgb(0x4F, 0x81, 0xBE));
  EXPECT_FALSE(scheme->Get_IsStandard());
  scheme->Set_Name(u"Other");
  // Reset has to undo both the changed colour and the changed name for the flag to return.
  scheme->Reset();
  EXPECT_TRUE(scheme->Get_IsStandard());
  EXPECT_EQ(scheme->Get_Name(), u"Office");
  // The scheme name is compared with case, so the lower-case spelling is a different name.
  scheme->Set_Name(u"office");
  EXPECT_FALSE(scheme->Get_IsStandard());
}

TEST(ThemeColorSchemeTest, InvalidSlotsAndThemedColours) {
  const auto scheme = TThemeColorScheme_Create();
  EXPECT_EQ(CodeOf([&] { scheme->Get_Item(TThemeColor::None); }), VevErr::ColorNotEnumMember);
  EXPECT_EQ(CodeOf([&] { scheme->Get_Item(static_cast<TThemeColor>(12)); }), VevErr::ColorNotEnumMember);
  // Themed colours are resolved through these slots, so a slot cannot hold one itself. The refused
  // call must leave the old colour in place, which the check after it confirms.
  EXPECT_EQ(CodeOf([&] { scheme->Set_Item(TThemeColor::lt2, TDrawingColor::FromTheme(TThemeColor::accent2)); }),
            VevErr::ThemedColorInTheme);
  EXPECT_EQ(scheme->Get_Item(TThemeColor::lt2), TThemeColorScheme::StandardColors(TThemeColor::lt2));

  // A list shorter than twelve is accepted. Indexes 0 to 10 are then filled, and folHlink, the
  // last slot at index 11, has no colour and throws like an invalid slot.
  std::vector<TDrawingColor> eleven(11, ThemeRed);
  scheme->Set_Colors(eleven);
  EXPECT_FALSE(scheme->Get_IsStandard());
  EXPECT_EQ(CodeOf([&] { scheme->Get_Item(TThemeColor::folHlink); }), VevErr::ColorNotEnumMember);
}

TEST(ThemeColorSchemeTest, CloneIsIndependentAndColorsAreShared) {
  const auto scheme = TThemeColorScheme_Create();
  scheme->Set_Name(u"Mine");
  const auto copy = scheme->Clone();
  EXPECT_EQ(copy->Get_Name(), u"Mine");
  copy->Set_Item(TThemeColor::accent2, ThemeRed);
  EXPECT_NE(scheme->Get_Item(TThemeColor::accent2), ThemeRed);
  // Get_Colors exposes the scheme's own list and not a copy, so writing to index 5 changes accent2
  // directly.
  scheme->Get_Colors()[5] = ThemeRed;
  EXPECT_EQ(scheme->Get_Item(TThemeColor::accent2), ThemeRed);
}

TEST(ThemeFontSchemeTest, DefaultFonts) {
  const auto scheme = TThemeFontScheme_Create();
  EXPECT_EQ(scheme->Get_Name(), u"Office");
  const TThemeFont& major = *scheme->Get_MajorFont();
  const TThemeFont& minor = *scheme->Get_MinorFont();
  EXPECT_EQ(major.Latin.Typeface, u"Cambria");
  EXPECT_EQ(minor.Latin.Typeface, u"Calibri");
  EXPECT_EQ(minor.EastAsian.Typeface, u"");
  EXPECT_EQ(static_cast<int32_t>(minor.ComplexScript.CharSet), 1);
  const auto scripts = minor.GetFontScripts();
  ASSERT_EQ(scripts.size(), 30u);
  EXPECT_EQ(scripts.front(), u"Jpan");
  EXPECT_EQ(scripts[10], u"Khmr");
  EXPECT_EQ(scripts.back(), u"Geor");
  // Both fonts list the same scripts in the same order and differ in the typefaces, as the two
  // Khmr entries show.
  EXPECT_EQ(major.GetFontScripts(), scripts);
  EXPECT_EQ(major.GetFont(u"Khmr"), u"MoolBoran");
  EXPECT_EQ(minor.GetFont(u"Khmr"), u"DaunPenh");
  EXPECT_EQ(major.GetFont(u"Arab"), u"Times New Roman");
  EXPECT_EQ(minor.GetFont(u"Jpan"), u"\uFF2D\uFF33\u3000\uFF30\u30B4\u30B7\u30C3\u30AF");
  EXPECT_TRUE(scheme->Get_IsStandard());
}

TEST(ThemeFontSchemeTest, StandardTest) {
  struct Case {
    const char* name;
    std::function<void(TThemeFontScheme&)> change;
    bool standard;
  };
  // An empty typeface removes a script, and a missing script leaves the scheme standard. A script
  // the defaults do not have, or a different typeface for one they do, does not. Panose and the
  // case of the name count as well.
  const Case cases[] = {
      {"script removed", [](TThemeFontScheme& s) { s.Get_MinorFont()->AddFont(u"Thai", u""); }, true},
      {"unknown script", [](TThemeFontScheme& s) { s.Get_MinorFont()->AddFont(u"Zzzz", u"Arial"); }, false},
      {"major Arab as minor", [](TThemeFontScheme& s) { s.Get_MajorFont()->AddFont(u"Arab", u"Arial"); }, false},
      {"panose", [](TThemeFontScheme& s) { s.Get_MajorFont()->Latin.Panose = u"020F0502020204030204"; }, false},
      {"renamed", [](TThemeFontScheme& s) { s.Set_Name(u"office"); }, false},
      {"minor restored",
       [](TThemeFontScheme& s) {
         s.Get_MinorFont()->AddFont(u"Zzzz", u"Arial");
         // Setting null puts the default minor font back, which also discards the Zzzz entry added
         // just before.
         s.Set_MinorFont(nullptr);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scheme = TThemeFontScheme_Create();
    c.change(*scheme);
    EXPECT_EQ(scheme->Get_IsStandard(), c.standard);
  }
}

TEST(ThemeFontSchemeTest, CloneCopiesFonts) {
  const auto scheme = TThemeFontScheme_Create();
  scheme->Set_Name(u"Mine");
  const auto copy = scheme->Clone();
  EXPECT_EQ(copy->Get_Name(), u"Mine");
  EXPECT_NE(copy->Get_MajorFont(), scheme->Get_MajorFont());
  EXPECT_TRUE(copy->Get_MajorFont()->Equals(scheme->Get_MajorFont()));
  EXPECT_TRUE(copy->Get_MinorFont()->Equals(scheme->Get_MinorFont()));
  // Equals ignores the order of the scripts, so the ordered lists are compared separately.
  EXPECT_EQ(copy->Get_MinorFont()->GetFontScripts(), scheme->Get_MinorFont()->GetFontScripts());
}

TEST(ThemeFontTest, ScriptsKeepOrderAndCompareAsSets) {
  TThemeFont font;
  font.AddFont(u"Jpan", u"A");
  font.AddFont(u"Hang", u"B");
  // Setting Jpan again replaces its typeface, A by C, but keeps its place ahead of Hang.
  font.AddFont(u"Jpan", u"C");
  EXPECT_EQ(font.GetFontScripts(), (std::vector<std::u16string>{u"Jpan", u"Hang"}));
  EXPECT_EQ(font.GetFont(u"Jpan"), u"C");
  // Scripts are looked up with case, and one that is not found gives an empty string.
  EXPECT_EQ(font.GetFont(u"jpan"), u"");
  font.AddFont(u"Hang", u"");
  EXPECT_EQ(font.GetFontScripts(), std::vector<std::u16string>{u"Jpan"});
  // Removing a script that was never added must not leave an empty entry behind.
  font.AddFont(u"Nope", u"");
  EXPECT_EQ(font.GetFontScripts().size(), 1u);

  TThemeFont a(Text(u"Calibri"), Text(u""), Text(u"")), b(Text(u"Calibri"), Text(u""), Text(u""));
  a.AddFont(u"Jpan", u"X");
  a.AddFont(u"Hang", u"Y");
  // The second font gets the same scripts in the opposite order. With Hang alone it is unequal;
  // once Jpan follows it is equal, and the hashes must then agree, so the hash cannot depend on
  // the order either.
  b.AddFont(u"Hang", u"Y");
  EXPECT_FALSE(a.Equals(&b));
  b.AddFont(u"Jpan", u"X");
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  b.AddFont(u"Jpan", u"Z");
  EXPECT_FALSE(a.Equals(&b));
  const auto copy = a.Clone();
  EXPECT_TRUE(copy->Equals(&a));
  EXPECT_EQ(copy->GetFontScripts(), a.GetFontScripts());
}

TEST(ThemeFontTest, TextFontStandardAndScheme) {
  EXPECT_TRUE(Text(u"Calibri").IsStandard(u"Calibri"));
  EXPECT_FALSE(Text(u"Calibri").IsStandard(u"calibri"));
  EXPECT_FALSE(TThemeTextFont{}.IsStandard(u""));
  EXPECT_EQ(Text(u"+mj-lt").Get_Scheme(), TFontScheme::Major);
  EXPECT_EQ(Text(u"+mn-ea").Get_Scheme(), TFontScheme::Minor);
  // The prefix is matched with case, so +MN is an ordinary typeface name and belongs to no scheme.
  EXPECT_EQ(Text(u"+MN-lt").Get_Scheme(), TFontScheme::None);
  EXPECT_EQ(Text(u"A").CompareTo(Text(u"B")), -1);
  // With equal typefaces the charset decides, so 2 against 1 gives 1.
  EXPECT_EQ(Text(u"A", 2).CompareTo(Text(u"A", 1)), 1);
  EXPECT_EQ(Text(u"A").GetHashCode(), Text(u"A").GetHashCode());
}

TEST(ThemeFontTest, TypefaceResolvesThroughTheWorkbook) {
  const auto scheme = TThemeFontScheme_Create();
  // A distinct name shows that +mj-ea picks the East Asian font and not the Latin one, which is
  // Cambria.
  scheme->Get_MajorFont()->EastAsian = Text(u"MajorEA");
  test::TFakeWorkbook wb;
  // The fake workbook hands out theme fonts by index: 1 is the minor font and 2 the major one.
  wb.ThemeFonts[1] = scheme->Get_MinorFont();
  wb.ThemeFonts[2] = scheme->Get_MajorFont();
  struct Case {
    std::u16string typeface;
    TExcelFile* workbook;
    std::u16string expected;
  };
  // A name resolves when it has a known prefix, a known suffix and a workbook to ask. Thus +mn-lt
  // gives Calibri, while +mn-xy, or +mn-lt without a workbook, comes back unchanged. An empty
  // theme font gives an empty name, not the placeholder.
  const Case cases[] = {
      {u"+mn-lt", &wb, u"Calibri"},  {u"+mj-ea", &wb, u"MajorEA"}, {u"+mj-cs", &wb, u""},
      {u"+mn-", &wb, u"+mn-"},       {u"+mn-xy", &wb, u"+mn-xy"},  {u"Calibri", &wb, u"Calibri"},
      {u"+mn-lt", nullptr, u"+mn-lt"}, {u"", &wb, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.typeface).TypefaceName(c.workbook), c.expected);
  EXPECT_TRUE(Text(u"+mn-lt").GetThemeFontFromTypeFace(nullptr).GetIsNull());
}
