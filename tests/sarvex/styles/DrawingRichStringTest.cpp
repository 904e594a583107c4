/*
 * Checks the conversion between cell rich text, with font runs at character positions, and drawing
 * text, with paragraphs made of runs. FromRichString splits at line breaks and ToRichString joins
 * the paragraphs again, while GetTextProps and GetRTFRun translate the attributes of a single font
 * in each direction. Many tests go both ways, because some details, such as accounting underlines,
 * do not survive the trip. A workbook is passed where theme fonts or its default font matter; a
 * null one exercises the fallbacks.
 */
#include <gtest/gtest.h>

#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/styles/DrawingRichString.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/ThemeFontScheme.h"

using namespace sarvex;

namespace {

// A minimal shape font that holds just a theme scheme and a colour, so tests can pass one to
// ToRichString and GetRTFRun without building a shape. Clone copies both fields, so a changed
// clone leaves its source alone.
class TTestShapeFont : public IShapeFont {
public:
  TTestShapeFont(TFontScheme scheme, TDrawingColor color) : FScheme(scheme), FColor(color) {}
  std::shared_ptr<IShapeFont> Clone() const override { return std::make_shared<TTestShapeFont>(*this); }
  TFontScheme Get_ThemeScheme() const override { return FScheme; }
  void Set_ThemeScheme(TFontScheme scheme) override { FScheme = scheme; }
  TDrawingColor Get_ThemeColor() const override { return FColor; }
  void Set_ThemeColor(const TDrawingColor& color) override { FColor = color; }

private:
  TFontScheme FScheme;
  TDrawingColor FColor;
};

// The defaults describe Arial at 11 points, since 220 counts twentieths of a point. The fixed 2 is
// the font family that later tests read back.
TVevFont Font(TFontScheme scheme = TFontScheme::None, TVevFontStyles style = TVevFontStyles::None,
              TVevUnderline underline = TVevUnderline::None, int32_t size20 = 220) {
  return TVevFont::Create(u"Arial", size20, TExcelColor::FromArgb(0x12, 0x34, 0x56), style, underline, 2, 0, scheme);
}

std::vector<std::u16string> RunTexts(const TDrawingTextParagraph& p) {
  std::vector<std::u16string> texts;
  for (const auto& run : p.Get_Runs()) texts.push_back(run.Text);
  return texts;
}

// A workbook whose theme fonts are the default scheme's.
struct ThemedWorkbook {
  ThemedWorkbook() {
    // Slot 1 must hold the minor font and slot 2 the major one. Swapped, the theme test would get
    // Cambria where it expects Calibri.
    wb.ThemeFonts[1] = scheme->Get_MinorFont();
    wb.ThemeFonts[2] = scheme->Get_MajorFont();
  }
  // Both members are initialised before the constructor body runs, so scheme is ready when the
  // body reads its fonts.
  IThemeFontSchemePtr scheme = TThemeFontScheme_Create();
  test::TFakeWorkbook wb;
};

} // namespace

TEST(DrawingRichStringTest, ValueParagraphsAndOrder) {
  EXPECT_TRUE(TDrawingRichString::Null().IsNull());
  EXPECT_EQ(TDrawingRichString::Null().Get_Value(), u"");
  // The constructor keeps a line break inside its single paragraph. Splitting into paragraphs is
  // left to FromRichString.
  const TDrawingRichString s(u"a\nb");
  EXPECT_EQ(s.Get_ParagraphCount(), 1);
  EXPECT_EQ(s.Get_Value(), u"a\nb");
  EXPECT_THROW(s.Paragraph(1), ERangeError);
  EXPECT_EQ(TDrawingRichString(u"x", TDrawingAlignment::Right).Paragraph(0).Get_ParagraphProperties().Algn,
            TDrawingAlignment::Right);
  EXPECT_TRUE(TDrawingRichString(u"abc") == TDrawingRichString(u"abc"));
  EXPECT_FALSE(TDrawingRichString(u"abc") == TDrawingRichString(u"abd"));
  // Null and an empty string both have the value "", yet they are different, and null sorts first.
  EXPECT_EQ(TDrawingRichString::Null().CompareTo(TDrawingRichString(u"")), -1);
  EXPECT_FALSE(TDrawingRichString(u"abc").HasUnknownXml());
  EXPECT_TRUE(TDrawingRichString({TDrawingTextParagraph::Create({}, {}, {}, u"<a:fld/>")}).HasUnknownXml());
}

TEST(DrawingRichStringTest, AlignmentFromCellAlignment) {
  using H = THVevAlignment;
  using D = TDrawingAlignment;
  // Drawing text has fewer alignments than cells: Fill becomes Distributed and
  // CenterAcrossSelection becomes Center. General and the cast value 9 both end up as Left.
  const std::pair<H, D> cases[] = {{H::General, D::Left},       {H::Left, D::Left},    {H::Center, D::Center},
                                   {H::Right, D::Right},        {H::Fill, D::Distributed}, {H::Justify, D::Justified},
                                   {H::CenterAcrossSelection, D::Center}, {H::Distributed, D::Distributed},
                                   {static_cast<H>(9), D::Left}};
  for (const auto& [h, d] : cases) EXPECT_EQ(TDrawingRichString::DrawingHAlignFromAlign(h), d);
}

TEST(DrawingRichStringTest, FromRichStringSplitsLines) {
  // Empty text with left alignment carries no information, so the result is null. With any other
  // alignment, as in the centred case, a paragraph without runs is kept to hold it.
  EXPECT_TRUE(TDrawingRichString::FromRichString(TRichString(u""), nullptr, TDrawingAlignment::Left).IsNull());
  const auto centred = TDrawingRichString::FromRichString(TRichString(u""), nullptr, TDrawingAlignment::Center);
  ASSERT_EQ(centred.Get_ParagraphCount(), 1);
  EXPECT_EQ(centred.Paragraph(0).Get_TextRunCount(), 0);
  EXPECT_EQ(centred.Paragraph(0).Get_ParagraphProperties().Algn, TDrawingAlignment::Center);

  // The breaks sit in the middle, at the end, at the start and after a carriage return. The text
  // must come back unchanged, so the \r may not be dropped.
  for (const std::u16string text : {u"ab\ncd", u"ab\n", u"\n\nx", u"a\r\nb"}) {
    const auto s = TDrawingRichString::FromRichString(TRichString(text), nullptr, TDrawingAlignment::Left);
    EXPECT_EQ(s.Get_Value(), text);
    EXPECT_EQ(s.ToRichString(nullptr, nullptr).Value(), text);
  }
  const auto two = TDrawingRichString::FromRichString(TRichString(u"ab\ncd"), nullptr, TDrawingAlignment::Left);
  ASSERT_EQ(two.Get_ParagraphCount(), 2);
  EXPECT_EQ(two.Paragraph(1).Get_Text(), u"cd");
  const auto trailing = TDrawingRichString::FromRichString(TRichString(u"ab\n"), nullptr, TDrawingAlignment::Left);
  ASSERT_EQ(trailing.Get_ParagraphCount(), 2);
  // The paragraph after a trailing break is empty but must exist, as joining the paragraphs is
  // what puts the final break back.
  EXPECT_EQ(trailing.Paragraph(1).Get_TextRunCount(), 0);
}

TEST(DrawingRichStringTest, FontRunsAcrossLineBreaks) {
  // The font starts at character 1 and stays in force to the end: "a" is plain, while "b" and,
  // past the break, "cd" carry it.
  const TRTFRun runs[] = {TRTFRun::Create(1, Font())};
  const auto s = TDrawingRichString::FromRichString(TRichString(u"ab\ncd", runs), nullptr, TDrawingAlignment::Left);
  ASSERT_EQ(s.Get_ParagraphCount(), 2);
  const auto p0 = s.Paragraph(0), p1 = s.Paragraph(1);
  EXPECT_EQ(RunTexts(p0), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_TRUE(p0.TextRun(0).TextProperties.Get_IsEmpty());
  EXPECT_FALSE(p0.TextRun(1).TextProperties.Get_IsEmpty());
  EXPECT_EQ(RunTexts(p1), std::vector<std::u16string>{u"cd"});
  // The second paragraph starts with the font still active from the first, so its run must have
  // the same properties.
  EXPECT_EQ(p1.TextRun(0).TextProperties.CompareTo(p0.TextRun(1).TextProperties), 0);

  // Back: the run starts at character 1 and carries the font's attributes.
  const TRichString back = s.ToRichString(nullptr, nullptr);
  EXPECT_EQ(back.Value(), u"ab\ncd");
  // Each drawing run with properties starts its own font run, even when the font repeats: "b" at
  // character 1 and "cd" at 3, with the break at 2 between them.
  ASSERT_EQ(back.Get_RTFRunCount(), 2);
  EXPECT_EQ(back.RTFRun(0).FirstChar, 1);
  EXPECT_EQ(back.RTFRun(1).FirstChar, 3);
  EXPECT_EQ(back.RTFRun(0).Font.Name, u"Arial");
  EXPECT_EQ(back.RTFRun(0).Font.Size20, 220);
  EXPECT_EQ(back.RTFRun(0).Font.Color, TExcelColor::FromArgb(0x12, 0x34, 0x56));
  EXPECT_EQ(back.RTFRun(0).Font.Family, 2);
}

TEST(DrawingRichStringTest, TemplateSuppliesProperties) {
  TDrawingTextProperties templateRun;
  // Bold belongs to the attributes and Rtl lies outside them, so the last check can tell which of
  // the two a font run replaces.
  templateRun.Attributes.Bold = true;
  templateRun.Rtl = true;
  const auto templ = TDrawingRichString({TDrawingTextParagraph::Create(
      {TDrawingTextRun::Create(u"old", templateRun)}, TDrawingParagraphProperties::FromAlign(TDrawingAlignment::Right),
      TDrawingTextProperties::GetEmpty())});
  // Center is passed, but the template's paragraph is aligned Right, and the template wins.
  const auto s = TDrawingRichString::FromRichString(TRichString(u"new"), nullptr, templ, TDrawingAlignment::Center);
  const auto p = s.Paragraph(0);
  EXPECT_EQ(p.Get_ParagraphProperties().Algn, TDrawingAlignment::Right);
  EXPECT_TRUE(p.TextRun(0).TextProperties.Attributes.Bold);
  // ReplaceText uses the string itself as the template, so the new text keeps the old run's
  // properties.
  const auto replaced = templ.ReplaceText(TRichString(u"x"), nullptr);
  EXPECT_EQ(replaced.Get_Value(), u"x");
  EXPECT_TRUE(replaced.Paragraph(0).TextRun(0).TextProperties.Rtl);

  // A font run keeps the template's other properties but not its attributes.
  const TRTFRun runs[] = {TRTFRun::Create(0, Font())};
  const auto withFont = TDrawingRichString::FromRichString(TRichString(u"y", runs), nullptr, templ, TDrawingAlignment::Left);
  const auto props = withFont.Paragraph(0).TextRun(0).TextProperties;
  EXPECT_TRUE(props.Rtl);
  EXPECT_FALSE(props.Attributes.Bold);
}

TEST(DrawingRichStringTest, FontAttributesBothWays) {
  struct Case {
    const char* name;
    TVevFont font;
    // Drawing sizes count hundredths of a point and cell fonts twentieths, so the factor is 5: 220
    // becomes 1100 and 210 becomes 1050.
    int32_t size;
    double baseline;
    TDrawingUnderlineStyle underline;
    TDrawingTextStrike strike;
  };
  using S = TVevFontStyles;
  // With both superscript and subscript set, superscript wins and the baseline is 0.3, not -0.25.
  // Accounting underlines turn into plain single or double ones.
  const Case cases[] = {
      {"plain 11pt", Font(), 1100, 0, TDrawingUnderlineStyle::None, TDrawingTextStrike::NoStrike},
      {"super and sub", Font(TFontScheme::None, S::Superscript | S::Subscript), 1100, 0.3,
       TDrawingUnderlineStyle::None, TDrawingTextStrike::NoStrike},
      {"sub", Font(TFontScheme::None, S::Subscript), 1100, -0.25, TDrawingUnderlineStyle::None,
       TDrawingTextStrike::NoStrike},
      {"single accounting", Font(TFontScheme::None, S::StrikeOut, TVevUnderline::SingleAccounting), 1100, 0,
       TDrawingUnderlineStyle::Single, TDrawingTextStrike::SingleStrike},
      {"double accounting", Font(TFontScheme::None, S::Bold | S::Italic, TVevUnderline::DoubleAccounting, 210), 1050, 0,
       TDrawingUnderlineStyle::Double, TDrawingTextStrike::NoStrike},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto props = TDrawingRichString::GetTextProps(c.font, {}, nullptr);
    EXPECT_EQ(props.Attributes.Size, c.size);
    EXPECT_EQ(props.Attributes.Baseline, c.baseline);
    EXPECT_EQ(props.Attributes.Underline, c.underline);
    EXPECT_EQ(props.Attributes.Strike, c.strike);
    const TVevFont back = TDrawingRichString::GetRTFRun(0, props, nullptr, nullptr).Font;
    EXPECT_EQ(back.Size20, c.font.Size20);
    // Superscript and subscript are left out of the comparison, because a font that has both
    // cannot get both back from one baseline.
    const auto keep = S::Bold | S::Italic | S::StrikeOut;
    EXPECT_EQ(back.Style & keep, c.font.Style & keep);
    // The expected underline is taken from the drawing style and not from the original font, since
    // the accounting variants return as plain ones.
    EXPECT_EQ(back.Underline, c.underline == TDrawingUnderlineStyle::Double ? TVevUnderline::Double
                              : c.underline == TDrawingUnderlineStyle::Single ? TVevUnderline::Single
                                                                              : TVevUnderline::None);
  }
  // The baseline thresholds.
  const std::pair<double, TVevFontStyles> baselines[] = {
      {0.3, S::Superscript}, {-0.25, S::Subscript}, {0.01, S::None}, {-0.05, S::None}};
  // Offsets as small as 0.01 and -0.05 count as normal text, so a slight shift must not set a
  // style.
  for (const auto& [baseline, style] : baselines) {
    TDrawingTextProperties p;
    p.Attributes.Baseline = baseline;
    EXPECT_EQ(TDrawingRichString::GetRTFRun(0, p, nullptr, nullptr).Font.Style, style) << baseline;
  }
  // Underline styles other than none, single and double become single.
  TDrawingTextProperties wavy;
  wavy.Attributes.Underline = TDrawingUnderlineStyle::Wavy;
  EXPECT_EQ(TDrawingRichString::GetRTFRun(0, wavy, nullptr, nullptr).Font.Underline, TVevUnderline::Single);
}

TEST(DrawingRichStringTest, DefaultFontWithoutWorkbook) {
  TDrawingTextProperties p;
  p.Attributes.Bold = true;
  // The properties name no typeface, size or fill, so the fallback applies: Tahoma, 160 twentieths
  // or 8 points, opaque black. Bold still comes from the properties.
  const TVevFont f = TDrawingRichString::GetRTFRun(4, p, nullptr, nullptr).Font;
  EXPECT_EQ(f.Name, u"Tahoma");
  EXPECT_EQ(f.Size20, 160);
  EXPECT_EQ(f.Color.ToColor(nullptr), TUIColor::FromArgb(0xFF000000u));
  EXPECT_EQ(f.Style, TVevFontStyles::Bold);
  test::TFakeWorkbook wb;
  EXPECT_EQ(TDrawingRichString::GetRTFRun(0, p, nullptr, &wb).Font.Name, u"Calibri");
}

TEST(DrawingRichStringTest, SchemeFontsResolveThroughTheTheme) {
  ThemedWorkbook t;
  const TRTFRun runs[] = {TRTFRun::Create(0, Font(TFontScheme::Minor))};
  const auto s = TDrawingRichString::FromRichString(TRichString(u"x", runs), &t.wb, TDrawingAlignment::Left);
  const auto props = s.Paragraph(0).TextRun(0).TextProperties;
  ASSERT_TRUE(props.Latin.GetHasValue());
  // The font's scheme decides the typeface, not its name Arial: +mn-lt is DrawingML's reference to
  // the theme's minor Latin font.
  EXPECT_EQ(props.Latin.GetValue().Typeface, u"+mn-lt");
  // Family 2 sits in the high digit of the pitch and family byte, which gives 0x20.
  EXPECT_EQ(static_cast<int32_t>(props.Latin.GetValue().PitchFamily), 0x20);
  const TVevFont back = s.FirstRun(&t.wb, nullptr).Font;
  // The reference resolves to the theme's real font name on the way back, while the scheme stays
  // Minor so that the link to the theme is kept.
  EXPECT_EQ(back.Name, u"Calibri");
  EXPECT_EQ(back.Scheme, TFontScheme::Minor);
  EXPECT_EQ(back.Family, 2);
  EXPECT_EQ(TDrawingRichString::GetFontName(Font(TFontScheme::Major)), u"+mj-lt");
  EXPECT_EQ(TDrawingRichString::GetFontName(Font()), u"Arial");

  // A shape font picks the theme font and its colour; a run fill colour still wins.
  const TTestShapeFont shapeFont(TFontScheme::Major, TDrawingColor::FromRgb(0x10, 0x20, 0x30));
  // The text run has empty properties, yet a font run is expected, because the shape font alone
  // changes how the text looks.
  const TRichString plain = TDrawingRichString(u"ab").ToRichString(&t.wb, &shapeFont);
  ASSERT_EQ(plain.Get_RTFRunCount(), 1);
  EXPECT_EQ(plain.RTFRun(0).Font.Name, u"Cambria");
  EXPECT_EQ(plain.RTFRun(0).Font.Color.ToColor(&t.wb), TUIColor::FromArgb(0x10, 0x20, 0x30));
  TDrawingTextProperties red;
  red.Fill = TSolidFill_Create(TDrawingColor::FromRgb(255, 0, 0));
  EXPECT_EQ(TDrawingRichString::GetRTFRun(0, red, &shapeFont, &t.wb).Font.Color.ToColor(&t.wb),
            TUIColor::FromArgb(255, 0, 0));
  // Without a shape font, runs with empty properties add no font run.
  EXPECT_EQ(TDrawingRichString(u"ab").ToRichString(&t.wb, nullptr).Get_RTFRunCount(), 0);
}

TEST(DrawingRichStringTest, LineBreakRunsAndFirstRun) {
  // A run that is just "\n" is a line break inside the first paragraph. Joining adds another break
  // between the paragraphs, which gives "ab\nc\nd".
  const auto s = TDrawingRichString({TDrawingTextParagraph::Create(
                                         {TDrawingTextRun::Create(u"ab", {}), TDrawingTextRun::Create(u"\n", {}),
                                          TDrawingTextRun::Create(u"c", {})},
                                         {}, {}),
                                     TDrawingTextParagraph::Create(u"d", {}, {})});
  const TRichString text = s.ToRichString(nullptr, nullptr);
  EXPECT_EQ(text.Value(), u"ab\nc\nd");
  // Rich text does not tell a break inside a paragraph from one between paragraphs, so two
  // paragraphs come back as three.
  EXPECT_EQ(TDrawingRichString::FromRichString(text, nullptr, TDrawingAlignment::Left).Get_ParagraphCount(), 3);

  EXPECT_EQ(TDrawingRichString::Null().FirstRun(nullptr, nullptr).FirstChar, -1);
  EXPECT_TRUE(TDrawingRichString::Null().FirstRun(nullptr, nullptr).Font.IsNull());
  // A first character of -1 means that no font run applies. There is text here, but its first run
  // has empty properties.
  EXPECT_EQ(s.FirstRun(nullptr, nullptr).FirstChar, -1);
  // With no runs in the paragraph, the font must come from its end properties, and the run then
  // starts at 0.
  TDrawingTextProperties endProps;
  endProps.Attributes.Italic = true;
  // The vector type is spelled out because Create also accepts a text as its first argument, and
  // bare braces could stand for either.
  const auto empty = TDrawingRichString({TDrawingTextParagraph::Create(std::vector<TDrawingTextRun>{}, {}, endProps)});
  const TRTFRun first = empty.FirstRun(nullptr, nullptr);
  EXPECT_EQ(first.FirstChar, 0);
  EXPECT_EQ(first.Font.Style, TVevFontStyles::Italic);
}

TEST(DrawingRichStringTest, FamilyHelpers) {
  // The high digit is the family, 1 to 5, and the low digit the pitch. 0x13 fails on its pitch and
  // 0x60 on its family, while 0x120 must not be cut down to 0x20 and read as family 2.
  const std::pair<int32_t, uint8_t> families[] = {{0x10, 1}, {0x12, 1}, {0x22, 2}, {0x50, 5}, {0x52, 5},
                                                  {0x13, 0}, {0x60, 0}, {0x00, 0}, {0x120, 0}};
  for (const auto& [pf, family] : families)
    EXPECT_EQ(TDrawingRichString::GetFontFamily(static_cast<TPitchFamily>(pf)), family) << pf;
  for (uint8_t f = 0; f <= 6; ++f) {
    TVevFont font = Font();
    font.Family = f;
    // The opposite direction moves the family into the high digit with pitch 0: family 3 gives
    // 0x30, while 0 and 6 lie outside the range and give 0.
    EXPECT_EQ(static_cast<int32_t>(TDrawingRichString::GetPitchAndFamily(font)), f >= 1 && f <= 5 ? f << 4 : 0);
  }
}
