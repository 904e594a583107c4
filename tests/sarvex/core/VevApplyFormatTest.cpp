#include <gtest/gtest.h>

#include "sarvex/core/VevApplyFormat.h"

using namespace sarvex;

namespace {

const TExcelColor Red = TExcelColor::FromArgb(255, 0, 0);
const TExcelColor Blue = TExcelColor::FromArgb(0, 0, 255);

std::shared_ptr<IExcelGradient> Gradient() {
  const TGradientStop stops[] = {TGradientStop::Create(Red, 0), TGradientStop::Create(Blue, 1)};
  return TExcelLinearGradient_Create(stops, 90);
}

} // namespace

TEST(VevApplyFormatTest, FontMaskAppliesPartByPart) {
  TVevFont source = TVevFont::Create(u"Calibri", 240, Red, TVevFontStyles::Bold | TVevFontStyles::Subscript,
                                     TVevUnderline::Single, 2, 1, TFontScheme::Minor);
  TVevFont dest = TVevFont::Create();
  dest.Style = TVevFontStyles::Italic;

  TVevApplyFont mask = TVevApplyFont::Create();
  mask.StyleMask = TVevFontStyles::Bold;
  EXPECT_TRUE(TVevApplyFont::Apply(mask, dest, source));
  EXPECT_EQ(dest.Style, TVevFontStyles::Bold | TVevFontStyles::Italic); // italic stays, subscript not taken
  EXPECT_EQ(dest.Name, u"Arial");
  EXPECT_FALSE(TVevApplyFont::Apply(mask, dest, source)); // already equal: no change

  mask.StyleMask = TVevFontStyles::Italic; // the source clears it
  EXPECT_TRUE(TVevApplyFont::Apply(mask, dest, source));
  EXPECT_EQ(dest.Style, TVevFontStyles::Bold);

  TVevApplyFont all = TVevApplyFont::Create();
  all.ApplyName = all.ApplySize = all.ApplyColor = all.ApplyUnderline = all.ApplyFamily = all.ApplyCharSet =
      all.ApplyScheme = true;
  all.StyleMask = TVevFontStyles::All;
  EXPECT_TRUE(all.GetFullStyle());
  EXPECT_TRUE(TVevApplyFont::Apply(all, dest, source));
  EXPECT_EQ(dest, source);

  // Each selector alone copies only its own field.
  const struct {
    void (*Select)(TVevApplyFont&);
    bool (*Taken)(const TVevFont&);
  } parts[] = {
      {[](TVevApplyFont& m) { m.ApplyName = true; }, [](const TVevFont& f) { return f.Name == u"Calibri"; }},
      {[](TVevApplyFont& m) { m.ApplySize = true; }, [](const TVevFont& f) { return f.Size20 == 240; }},
      {[](TVevApplyFont& m) { m.ApplyColor = true; }, [](const TVevFont& f) { return f.Color == Red; }},
      {[](TVevApplyFont& m) { m.ApplyUnderline = true; }, [](const TVevFont& f) { return f.Underline == TVevUnderline::Single; }},
      {[](TVevApplyFont& m) { m.ApplyFamily = true; }, [](const TVevFont& f) { return f.Family == 2; }},
      {[](TVevApplyFont& m) { m.ApplyCharSet = true; }, [](const TVevFont& f) { return f.CharSet == 1; }},
      {[](TVevApplyFont& m) { m.ApplyScheme = true; }, [](const TVevFont& f) { return f.Scheme == TFontScheme::Minor; }},
  };
  for (const auto& p : parts) {
    TVevApplyFont m = TVevApplyFont::Create();
    p.Select(m);
    TVevFont d = TVevFont::Create();
    EXPECT_TRUE(TVevApplyFont::Apply(m, d, source)) << &p - parts;
    EXPECT_TRUE(p.Taken(d)) << &p - parts;
    int taken = 0;
    for (const auto& q : parts) taken += q.Taken(d);
    EXPECT_EQ(taken, 1) << &p - parts;
  }
}

TEST(VevApplyFormatTest, FontMaskQueriesAndEquality) {
  TVevApplyFont bold = TVevApplyFont::Create(), italic = TVevApplyFont::Create();
  bold.StyleMask = TVevFontStyles::Bold;
  italic.StyleMask = TVevFontStyles::Italic;
  EXPECT_FALSE(bold == italic);
  EXPECT_TRUE(bold.HasStyleBoldAndItalic());
  EXPECT_FALSE(bold.HasStyleStrikeout());
  EXPECT_FALSE(bold.Get_IsEmpty());
  TVevApplyFont nullBold = TVevApplyFont::Null();
  nullBold.StyleMask = TVevFontStyles::Bold;
  EXPECT_TRUE(nullBold.IsNull());
  EXPECT_TRUE(nullBold == bold); // presence is not compared
  EXPECT_EQ(nullBold.GetHashCode(), bold.GetHashCode());
  EXPECT_TRUE(TVevApplyFont::Null().Get_IsEmpty());
  TVevApplyFont sub = TVevApplyFont::Create();
  sub.StyleMask = TVevFontStyles::Superscript;
  EXPECT_TRUE(sub.HasStyleSubSuperscript());
}

TEST(VevApplyFormatTest, BorderMask) {
  TVevBorders source = TVevBorders::Create(), dest = TVevBorders::Create();
  source.Left.Color = Red; // a side without a line
  TVevApplyBorders left = TVevApplyBorders::Create();
  left.ApplyLeft = true;
  EXPECT_FALSE(TVevApplyBorders::Apply(left, dest, source));
  EXPECT_TRUE(dest.Left.Color == TExcelColor::Automatic());

  source.SetAllBorders(TVevBorderStyle::Thick, Blue);
  source.DiagonalStyle = TVevDiagonalBorder::DiagUp;
  EXPECT_TRUE(TVevApplyBorders::Apply(left, dest, source));
  EXPECT_EQ(dest.Left.Style, TVevBorderStyle::Thick);
  EXPECT_EQ(dest.Top.Style, TVevBorderStyle::None);
  EXPECT_TRUE(TVevApplyBorders::Apply(TVevApplyBorders::Create(true), dest, source));
  EXPECT_TRUE(dest == source);

  TVevApplyBorders a = TVevApplyBorders::Create(), b = TVevApplyBorders::Create();
  b.ApplyTop = true;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.Get_IsEmpty());
  EXPECT_TRUE(TVevApplyBorders::Null() == a);
  EXPECT_EQ(TVevApplyBorders::Null().GetHashCode(), a.GetHashCode());
  TVevApplyBorders n = TVevApplyBorders::Null();
  n.SetAllMembers(true);
  EXPECT_TRUE(n.IsNull());
  EXPECT_TRUE(n == TVevApplyBorders::Create(true));
}

TEST(VevApplyFormatTest, FillMaskAndGradients) {
  TVevFillPattern solid = TVevFillPattern::Create();
  solid.Pattern = TVevPatternStyle::Solid;
  solid.FgColor = Red;
  TVevFillPattern gradient = TVevFillPattern::Create();
  gradient.Set_Gradient(Gradient().get());

  TVevApplyFillPattern onlyGradient;
  onlyGradient.ApplyGradient = true;
  TVevFillPattern dest = gradient;
  EXPECT_TRUE(TVevApplyFillPattern::Apply(onlyGradient, dest, solid));
  EXPECT_EQ(dest.Pattern, TVevPatternStyle::Gradient);
  EXPECT_EQ(dest.Get_Gradient(), nullptr);

  TVevApplyFillPattern patternAndGradient = onlyGradient;
  patternAndGradient.ApplyPattern = true;
  dest = gradient;
  EXPECT_TRUE(TVevApplyFillPattern::Apply(patternAndGradient, dest, solid));
  EXPECT_EQ(dest.Pattern, TVevPatternStyle::Solid);
  EXPECT_EQ(dest.Get_Gradient(), nullptr);

  // A gradient source gives the destination its own copy.
  dest = solid;
  EXPECT_TRUE(TVevApplyFillPattern::Apply(onlyGradient, dest, gradient));
  EXPECT_EQ(dest.Pattern, TVevPatternStyle::Gradient);
  EXPECT_NE(dest.Get_Gradient(), gradient.Get_Gradient());
  EXPECT_TRUE(dest == gradient);
  EXPECT_FALSE(TVevApplyFillPattern::Apply(onlyGradient, dest, gradient));

  TVevApplyFillPattern colours;
  colours.ApplyFgColor = colours.ApplyBgColor = true;
  dest = TVevFillPattern::Create();
  EXPECT_TRUE(TVevApplyFillPattern::Apply(colours, dest, solid));
  EXPECT_EQ(dest.FgColor, Red);
  EXPECT_EQ(dest.Pattern, TVevPatternStyle::None);
  EXPECT_TRUE(TVevApplyFillPattern().Get_IsEmpty());
}

TEST(VevApplyFormatTest, FormatMask) {
  TVevFormat source = TVevFormat::CreateStandard2007();
  source.Format = u"0.00";
  source.HAlignment = THVevAlignment::Right;
  source.WrapText = true;
  source.Rotation = 90;
  source.IsStyle = true;
  source.LinkedStyle.AutoLinks = false;
  TVevFormat dest = TVevFormat::CreateStandard2007();

  TVevApplyFormat mask;
  EXPECT_FALSE(TVevApplyFormat::Apply(mask, dest, source));
  mask.ApplyFormat = mask.ApplyWrapText = true;
  EXPECT_TRUE(TVevApplyFormat::Apply(mask, dest, source));
  EXPECT_EQ(dest.Format, u"0.00");
  EXPECT_TRUE(dest.WrapText);
  EXPECT_EQ(dest.HAlignment, THVevAlignment::General);
  EXPECT_EQ(dest.Rotation, 0);

  mask = TVevApplyFormat();
  mask.ApplyHAlignment = mask.ApplyVAlignment = mask.ApplyLocked = mask.ApplyHidden = mask.ApplyWrapText =
      mask.ApplyShrinkToFit = mask.ApplyRotation = mask.ApplyIndent = mask.ApplyReadingOrder = mask.ApplyQuotePrefix =
          mask.ApplyFormat = mask.ApplyParentStyle = true;
  EXPECT_TRUE(TVevApplyFormat::Apply(mask, dest, source));
  EXPECT_EQ(dest.Rotation, 90);
  EXPECT_FALSE(dest.IsStyle);            // never applied
  EXPECT_TRUE(dest.LinkedStyle.AutoLinks); // never applied
}

TEST(VevApplyFormatTest, ParentStyleTakesNameAndGroupFlags) {
  TVevFormat source = TVevFormat::CreateStandard2007();
  TVevFormat dest = source;
  dest.Parent = u"Normal";
  TVevApplyFormat mask;
  mask.ApplyParentStyle = true;
  EXPECT_FALSE(TVevApplyFormat::Apply(mask, dest, source)); // empty counts as "Normal"
  EXPECT_EQ(dest.Parent, u"Normal");

  source.LinkedStyle.FontFromStyle = false;
  source.LinkedStyle.AutoLinks = false;
  EXPECT_TRUE(TVevApplyFormat::Apply(mask, dest, source));
  EXPECT_EQ(dest.Parent, u""); // the source's name as stored
  EXPECT_FALSE(dest.LinkedStyle.FontFromStyle);
  EXPECT_TRUE(dest.LinkedStyle.AutoLinks);

  source.Parent = u"Good";
  EXPECT_TRUE(TVevApplyFormat::Apply(mask, dest, source));
  EXPECT_EQ(dest.Parent, u"Good");
}

TEST(VevApplyFormatTest, EmptinessOfFormatMasks) {
  TVevApplyFormat leftOnly;
  leftOnly.Borders.ApplyLeft = true;
  EXPECT_TRUE(leftOnly.Get_HasOnlyBorders());
  EXPECT_TRUE(leftOnly.IsEmptyWithBorders(false));
  EXPECT_FALSE(leftOnly.IsEmptyWithBorders(true));
  EXPECT_TRUE(TVevApplyFormat().IsEmptyWithBorders(true));
  EXPECT_TRUE(TVevApplyFormat().Get_HasOnlyBorders());
  TVevApplyFormat indent;
  indent.ApplyIndent = true;
  EXPECT_FALSE(indent.Get_HasOnlyBorders());
  TVevApplyFormat fill;
  fill.FillPattern.ApplyBgColor = true;
  EXPECT_FALSE(fill.IsEmptyWithBorders(false));
  TVevApplyFormat font;
  font.Font.StyleMask = TVevFontStyles::Outline;
  EXPECT_FALSE(font.IsEmptyWithBorders(false));
  const TVevApplyFormat copy = font.Clone();
  EXPECT_TRUE(copy.Font == font.Font);
}
