/*
 * Checks that lengths in different units convert to whole EMU and that text properties, runs and
 * paragraphs compare by their content. A run pairs a text with character properties; a paragraph
 * takes a list of runs plus paragraph properties, text properties and optional XML. The tests
 * build these through the Create functions and order them with CompareTo. Each test makes its own
 * values, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sarvex/core/SarvexException.h"
#include "sarvex/styles/DrawingTextParagraph.h"
#include "sarvex/styles/Fills.h"

using namespace sarvex;

TEST(DrawingCoordinateTest, UnitsAndRounding) {
  struct Case {
    TDrawingCoordinate value;
    int64_t emu;
  };
  // An inch is 914400 EMU, so at 96 pixels to the inch a pixel is 9525; a point is 12700 and a
  // pica is 12 points, 152400. The last three rows fix how halves round: to the even neighbour, so
  // 2.5 gives 2 while 3.5 gives 4.
  const Case cases[] = {
      {TDrawingCoordinate::FromPixels(1), 9525},
      {TDrawingCoordinate::FromPixels(96), 914400},
      {TDrawingCoordinate::FromPoints(0.5), 6350},
      {TDrawingCoordinate::FromCm(2.54), 914400},
      {TDrawingCoordinate::FromMm(10), 360000},
      {TDrawingCoordinate::FromInches(1), 914400},
      {TDrawingCoordinate::FromPc(1), 152400},
      {TDrawingCoordinate::FromPi(1), 152400},
      {TDrawingCoordinate::Create(TDrawingUnit::EMU, 2.5), 2},
      {TDrawingCoordinate::Create(TDrawingUnit::EMU, 3.5), 4},
      {TDrawingCoordinate::Create(TDrawingUnit::EMU, -2.5), -2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.Emu, c.emu);
  EXPECT_DOUBLE_EQ(TDrawingCoordinate::Create(int64_t{9525}).Get_Pixels(), 1.0);
  // Reading back in pixels keeps the fraction: 10000 / 9525 is about 1.04987.
  EXPECT_NEAR(TDrawingCoordinate::Create(int64_t{10000}).Get_Pixels(), 1.0499, 1e-4);
  EXPECT_THROW(TDrawingCoordinate::Create(static_cast<TDrawingUnit>(7), 1.0), ESarvexCoreException);
  EXPECT_EQ(TDrawingCoordinate::Create(int64_t{1}).CompareTo(TDrawingCoordinate::Create(int64_t{2})), -1);
}

TEST(DrawingTextTest, EmptyValues) {
  // Empty does not mean zero here: the left margin is 347663 and the first line hangs back by
  // 342900, so it starts at 4763 EMU.
  const auto empty = TDrawingParagraphProperties::GetEmpty();
  EXPECT_EQ(empty.MarL, 347663);
  EXPECT_EQ(empty.Indent.Emu, -342900);
  EXPECT_EQ(empty.FontAlgn, TDrawingFontAlign::Baseline);
  EXPECT_EQ(empty.DefTabSz.Emu, 0);
  EXPECT_TRUE(empty.LatinLnBrk);
  EXPECT_EQ(TDrawingParagraphProperties::FromAlign(TDrawingAlignment::Center).CompareTo(empty), 1);

  EXPECT_TRUE(TDrawingTextProperties::GetEmpty().Get_IsEmpty());
  struct Case {
    const char* name;
    std::function<void(TDrawingTextProperties&)> change;
  };
  // Each row alters one member, so a member that Get_IsEmpty or CompareTo left out would fail its
  // row. The latin row assigns a default font: being set counts, whatever the content.
  const Case changes[] = {
      {"fill", [](auto& p) { p.Fill = TNoFill_Create(); }},
      {"highlight", [](auto& p) { p.Highlight = TDrawingColor::FromRgb(1, 2, 3); }},
      {"latin", [](auto& p) { p.Latin = TThemeTextFont{}; }},
      {"link", [](auto& p) { p.HyperlinkClick.Url = u"http://x"; }},
      {"underline xml", [](auto& p) { p.UnderlineFormat.FillXml = u"<a:uFillTx/>"; }},
      {"rtl", [](auto& p) { p.Rtl = true; }},
      {"size", [](auto& p) { p.Attributes.Size = 1100; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    TDrawingTextProperties p;
    c.change(p);
    EXPECT_FALSE(p.Get_IsEmpty());
    EXPECT_NE(p.CompareTo(TDrawingTextProperties::GetEmpty()), 0);
  }
}

TEST(DrawingTextTest, RunsAndParagraphText) {
  EXPECT_TRUE(TDrawingTextRun::Create(u"\n", {}).Get_IsBreak());
  EXPECT_FALSE(TDrawingTextRun::Create(u"a\n", {}).Get_IsBreak());
  const auto p = TDrawingTextParagraph::Create(
      {TDrawingTextRun::Create(u"ab", {}), TDrawingTextRun::Create(u"\n", {}), TDrawingTextRun::Create(u"c", {})},
      TDrawingParagraphProperties::GetEmpty(), TDrawingTextProperties::GetEmpty());
  EXPECT_EQ(p.Get_Text(), u"ab\nc");
  // The second call must return the same text, which it would not if each call appended to a kept
  // string.
  EXPECT_EQ(p.Get_Text(), u"ab\nc");
  EXPECT_EQ(p.Get_TextRunCount(), 3);
  EXPECT_EQ(p.TextRun(2).Text, u"c");
  // With three runs the valid indexes are 0 to 2, so 3 is the first one refused.
  EXPECT_THROW(p.TextRun(3), ERangeError);
  EXPECT_THROW(p.TextRun(-1), ERangeError);
  EXPECT_EQ(TDrawingTextParagraph::Create(u"xyz", {}, {}).Get_Runs().size(), 1u);
}

TEST(DrawingTextTest, ParagraphOrder) {
  const auto props = TDrawingParagraphProperties::GetEmpty();
  const std::vector<TDrawingTextRun> runs{TDrawingTextRun::Create(u"same", {})};
  const auto plain = TDrawingTextParagraph::Create(runs, props, {});
  const auto xmlA = TDrawingTextParagraph::Create(runs, props, {}, u"<a:fld a/>");
  const auto xmlB = TDrawingTextParagraph::Create(runs, props, {}, u"<a:fld b/>");
  EXPECT_EQ(xmlA.CompareTo(plain), 1);
  EXPECT_EQ(plain.CompareTo(xmlA), -1);
  EXPECT_LT(xmlA.CompareTo(xmlB), 0);
  EXPECT_EQ(plain.CompareTo(TDrawingTextParagraph::Create(runs, props, {})), 0);
  // Run count first, then the texts; an empty text sorts first.
  const auto two = TDrawingTextParagraph::Create({TDrawingTextRun::Create(u"a", {}), TDrawingTextRun::Create(u"b", {})},
                                                 props, {});
  // Two runs beat one before any text is looked at, though "a" would sort before "same".
  EXPECT_EQ(two.CompareTo(plain), 1);
  EXPECT_EQ(TDrawingTextRun::Create(u"", {}).CompareTo(TDrawingTextRun::Create(u"a", {})), -1);
  // Character properties take part.
  TDrawingTextProperties bold;
  bold.Attributes.Bold = true;
  EXPECT_NE(TDrawingTextRun::Create(u"a", bold).CompareTo(TDrawingTextRun::Create(u"a", {})), 0);
}
