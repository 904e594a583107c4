/*
 * Covers equality, hashing, copying and null handling of the parts a cell format is made of:
 * border sides, border sets, fills, style links and the format itself. Small helpers build the
 * inputs, and tables of pairs are compared in both directions. For sides and fills, colours that
 * are not drawn stay out of equality, and then must stay out of the hash code as well. A fill
 * holds its gradient through a pointer, so several tests make sure that copies get their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <vector>

#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/VevFormat.h"

using namespace sarvex;

namespace {

const TExcelColor VevFormatRed = TExcelColor::FromArgb(255, 0, 0);
const TExcelColor VevFormatBlue = TExcelColor::FromArgb(0, 0, 255);

TVevOneBorder Side(TVevBorderStyle s, const TExcelColor& c) { return TVevOneBorder::Create(s, c); }

TVevFillPattern Fill(TVevPatternStyle p, const TExcelColor& fg, const TExcelColor& bg) {
  TVevFillPattern f = TVevFillPattern::Create();
  f.Pattern = p;
  f.FgColor = fg;
  f.BgColor = bg;
  return f;
}

// Runs from red at 0 to blue at 1, so gradients built here differ by their angle alone.
std::shared_ptr<IExcelGradient> Gradient(double angle) {
  const TGradientStop stops[] = {TGradientStop::Create(VevFormatRed, 0), TGradientStop::Create(VevFormatBlue, 1)};
  return TExcelLinearGradient_Create(stops, angle);
}

TVevFillPattern GradientFill(double angle) {
  TVevFillPattern f = TVevFillPattern::Create();
  // The shared_ptr is a temporary that dies at the end of this statement, so the fill must take a
  // copy and not keep the pointer.
  f.Set_Gradient(Gradient(angle).get());
  return f;
}

} // namespace

TEST(VevFormatTest, SideEqualityAndHash) {
  // Without a line the colour does not count, so None in red equals None in blue. Within a side
  // that has a line, Automatic and FromAutomatic(Font) count as the same colour.
  const struct {
    TVevOneBorder A, B;
    bool Equal;
  } cases[] = {
      {Side(TVevBorderStyle::None, VevFormatRed), Side(TVevBorderStyle::None, VevFormatBlue), true},
      {Side(TVevBorderStyle::Thin, TExcelColor::Automatic()),
       Side(TVevBorderStyle::Thin, TExcelColor::FromAutomatic(TAutomaticColor::Font)), true},
      {Side(TVevBorderStyle::Thin, VevFormatRed), Side(TVevBorderStyle::Thin, VevFormatBlue), false},
      {Side(TVevBorderStyle::Thin, VevFormatRed), Side(TVevBorderStyle::Medium, VevFormatRed), false},
      {Side(TVevBorderStyle::Thin, VevFormatRed), Side(TVevBorderStyle::None, VevFormatRed), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.A == c.B, c.Equal) << &c - cases;
    EXPECT_EQ(c.B == c.A, c.Equal) << &c - cases;
    // Equal sides must share a hash code; unequal ones may collide, so nothing is asked of them.
    if (c.Equal) {
      EXPECT_EQ(c.A.GetHashCode(), c.B.GetHashCode()) << &c - cases;
    }
  }
}

TEST(VevFormatTest, BorderSets) {
  TVevBorders four = TVevBorders::Create();
  EXPECT_TRUE(four.HasValue());
  EXPECT_TRUE(TVevBorders().IsNull());
  EXPECT_TRUE(four.Left.Color == TExcelColor::Automatic());
  EXPECT_TRUE(four.Diagonal.Color == TExcelColor());
  // The diagonal is not among the borders this call sets.
  four.SetAllBorders(TVevBorderStyle::Thin, VevFormatRed);
  EXPECT_EQ(four.Diagonal.Style, TVevBorderStyle::None);
  TVevBorders withDiagonal = four;
  withDiagonal.Diagonal = Side(TVevBorderStyle::Thin, VevFormatRed);
  EXPECT_FALSE(four == withDiagonal); // neither draws a diagonal, yet the sides differ
  TVevBorders recoloured = four.Clone();
  recoloured.Diagonal.Color = VevFormatBlue; // a side without a line
  EXPECT_TRUE(four == recoloured);
  EXPECT_EQ(four.GetHashCode(), recoloured.GetHashCode());
  // The direction of the diagonal counts on its own, even though the diagonal side has no line.
  recoloured.DiagonalStyle = TVevDiagonalBorder::Both;
  EXPECT_FALSE(four == recoloured);
  // Null and real sets with equal sides are equal: presence is no part of equality.
  EXPECT_TRUE(TVevBorders() == TVevBorders::Create());

  // One comparer type supplies both the hash and the equality, so the set depends on the two
  // agreeing.
  std::unordered_set<TVevBorders, TBorderEqualityComparer, TBorderEqualityComparer> set;
  set.insert(four);
  set.insert(recoloured);
  set.insert(four.Clone());
  EXPECT_EQ(set.size(), 2u);
}

TEST(VevFormatTest, FillEqualityAndHashAgree) {
  // Which fields count depends on the pattern: Solid ignores BgColor, None ignores both colours,
  // MediumGray compares both, and Gradient compares the gradient alone. Solid red on blue
  // therefore equals solid red on red, while the same pair in MediumGray differs.
  const struct {
    TVevFillPattern A, B;
    bool Equal;
  } cases[] = {
      {Fill(TVevPatternStyle::Solid, VevFormatRed, VevFormatBlue), Fill(TVevPatternStyle::Solid, VevFormatRed, VevFormatRed), true},
      {Fill(TVevPatternStyle::MediumGray, VevFormatRed, VevFormatBlue), Fill(TVevPatternStyle::MediumGray, VevFormatRed, VevFormatRed), false},
      {Fill(TVevPatternStyle::MediumGray, VevFormatRed, VevFormatBlue), Fill(TVevPatternStyle::MediumGray, VevFormatRed, VevFormatBlue), true},
      {Fill(TVevPatternStyle::None, VevFormatRed, VevFormatBlue), TVevFillPattern::Create(), true},
      {Fill(TVevPatternStyle::Solid, VevFormatRed, VevFormatBlue), Fill(TVevPatternStyle::Solid, VevFormatBlue, VevFormatBlue), false},
      {Fill(TVevPatternStyle::Solid, VevFormatRed, VevFormatBlue), Fill(TVevPatternStyle::DarkGray, VevFormatRed, VevFormatBlue), false},
      {Fill(TVevPatternStyle::None, VevFormatRed, VevFormatRed), Fill(TVevPatternStyle::Solid, VevFormatRed, VevFormatRed), false},
      {GradientFill(45), GradientFill(45), true},
      {GradientFill(45), GradientFill(90), false},
      // A gradient fill compares its gradient alone, so its colours stay out of the hash too.
      {GradientFill(45), [] { auto f = GradientFill(45); f.FgColor = VevFormatRed; return f; }(), true},
      {Fill(TVevPatternStyle::Gradient, VevFormatRed, VevFormatRed), Fill(TVevPatternStyle::Gradient, VevFormatBlue, VevFormatBlue), true},
      {Fill(TVevPatternStyle::Gradient, VevFormatRed, VevFormatRed), GradientFill(45), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.A == c.B, c.Equal) << &c - cases;
    EXPECT_EQ(c.B == c.A, c.Equal) << &c - cases;
    if (c.Equal) {
      EXPECT_EQ(c.A.GetHashCode(), c.B.GetHashCode()) << &c - cases;
    }
  }
}

TEST(VevFormatTest, FillGradientIsCopiedNotShared) {
  const auto g = Gradient(45);
  TVevFillPattern fill = TVevFillPattern::Create();
  fill.Set_Gradient(g.get());
  EXPECT_EQ(fill.Pattern, TVevPatternStyle::Gradient);
  // The stops are reachable for writing, which is why sharing the object would let an outside
  // change alter the fill and its hash.
  g->Stops()[0].Color = VevFormatBlue; // changing G does not change the fill
  EXPECT_FALSE(GradientEquals(fill.Get_Gradient(), g.get()));
  EXPECT_TRUE(GradientEquals(fill.Get_Gradient(), Gradient(45).get()));

  const TVevFillPattern clone = fill.Clone();
  EXPECT_NE(clone.Get_Gradient(), fill.Get_Gradient());
  EXPECT_TRUE(clone == fill);

  fill.Set_Gradient(nullptr);
  // Clearing the gradient leaves the pattern as it was; a caller that wants another pattern has to
  // set it.
  EXPECT_EQ(fill.Pattern, TVevPatternStyle::Gradient);
  EXPECT_EQ(fill.Get_Gradient(), nullptr);

  TVevFillPattern solid = clone;
  // With another pattern the getter returns null although a gradient was set before, and Clone
  // does not carry it over, which Get_GradientRef shows.
  solid.Pattern = TVevPatternStyle::Solid;
  EXPECT_EQ(solid.Get_Gradient(), nullptr);
  EXPECT_EQ(solid.Clone().Get_GradientRef(), nullptr);
}

TEST(VevFormatTest, LinkedStyle) {
  TLinkedStyle a = TLinkedStyle::Create();
  TLinkedStyle b;
  b.AutoLinks = false;
  b.FontFromStyle = false;
  // Assign carries over FontFromStyle but leaves AutoLinks of the target alone. SameData ignores
  // AutoLinks in the same way, while == and the hash include it, so a matches b by the first and
  // not by the second.
  a.Assign(b);
  EXPECT_TRUE(a.AutoLinks);
  EXPECT_FALSE(a.FontFromStyle);
  EXPECT_TRUE(a.SameData(b));
  EXPECT_FALSE(a == b);
  EXPECT_NE(a.GetHashCode(), b.GetHashCode());
  EXPECT_EQ(a.Clone(), a);
}

TEST(VevFormatTest, FormatsAndTheirDefaults) {
  // Create gives a format that has a value while its font and borders are still null, unlike the
  // 2007 standard below.
  const TVevFormat bare = TVevFormat::Create();
  EXPECT_TRUE(bare.HasValue());
  EXPECT_TRUE(bare.Font.IsNull());
  EXPECT_TRUE(bare.Borders.IsNull());
  EXPECT_EQ(bare.LinkedStyle, TLinkedStyle::Create());
  EXPECT_TRUE(TVevFormat::Null().IsNull());
  EXPECT_TRUE(TVevFormat::Null().Font.IsNull());

  const TVevFormat std2007 = TVevFormat::CreateStandard2007();
  EXPECT_TRUE(std2007.HasValue());
  EXPECT_EQ(std2007.Font, TVevFont::Create(u"Calibri", 220, TExcelColor::FromTheme(TThemeColor::dk1),
                                           TVevFontStyles::None, TVevUnderline::None, 2, 0, TFontScheme::Minor));
  EXPECT_EQ(std2007.FillPattern.Pattern, TVevPatternStyle::None);
  EXPECT_TRUE(std2007.Borders.HasValue());
  EXPECT_EQ(std2007.VAlignment, TVVevAlignment::Bottom);
  EXPECT_TRUE(std2007.Locked);
  EXPECT_FALSE(std2007.Hidden);
  EXPECT_EQ(std2007.Get_NotNullParentStyle(), u"Normal");
  TVevFormat styled = std2007;
  styled.Parent = u"Heading 1";
  EXPECT_EQ(styled.Get_NotNullParentStyle(), u"Heading 1");

  TVevFormat withGradient = std2007;
  withGradient.FillPattern.Set_Gradient(Gradient(10).get());
  TVevFormat copy;
  withGradient.CloneTo(copy);
  EXPECT_NE(copy.FillPattern.Get_Gradient(), withGradient.FillPattern.Get_Gradient());
  EXPECT_TRUE(copy.FillPattern == withGradient.FillPattern);
}

TEST(VevFormatTest, FixColorsReplacesIndexedColoursThatDiffer) {
  sarvex::test::TFakeWorkbook source, destination;
  // Makes index 10 mean different colours in the two workbooks; index 11 is left the same in both.
  destination.SetPaletteEntry(10, TUIColor::FromArgb(1, 2, 3));
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.Font.Color = TExcelColor::FromIndex(10);
  f.FillPattern.FgColor = TExcelColor::FromIndex(11);
  f.Borders.Diagonal.Color = TExcelColor::FromIndex(10);
  f.Borders.Top.Color = VevFormatRed;
  // Index 10 is replaced by the source colour 00 80 00, so the look survives the move. Index 11
  // agrees in both palettes and stays an index, and the RGB colour of Top needs no change.
  f.FixColors(&source, &destination);
  EXPECT_EQ(f.Font.Color, TExcelColor::FromArgb(0x00, 0x80, 0x00));
  EXPECT_EQ(f.Borders.Diagonal.Color, TExcelColor::FromArgb(0x00, 0x80, 0x00));
  EXPECT_EQ(f.FillPattern.FgColor, TExcelColor::FromIndex(11));
  EXPECT_EQ(f.Borders.Top.Color, VevFormatRed);
}
