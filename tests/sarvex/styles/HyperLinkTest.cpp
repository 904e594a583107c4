/*
 * Checks how link addresses are joined, split and classified, and how the two link types convert
 * into each other. A drawing link keeps its target in one Url, with the place after '#', while
 * THyperLink holds text, mark and type apart. Converting one way therefore joins the parts, and
 * converting back splits them and works out the type from the address.
 */
#include <gtest/gtest.h>

#include "sarvex/styles/HyperLink.h"

using namespace sarvex;

TEST(HyperLinkTest, JoinAndParse) {
  EXPECT_EQ(TDrawingHyperlink::JoinTextAndMark(u"", u"Sheet1!A1"), u"#Sheet1!A1");
  EXPECT_EQ(TDrawingHyperlink::JoinTextAndMark(u"http://x.org", u""), u"http://x.org");
  EXPECT_EQ(TDrawingHyperlink::JoinTextAndMark(u"a.xls", u"B2"), u"a.xls#B2");

  struct Case {
    std::u16string url, text, mark;
  };
  // The first '#' splits, so a later one stays in the mark, as in "a#b".
  const Case cases[] = {
      {u"", u"", u""},
      {u"#Sheet1!A1", u"", u"Sheet1!A1"},
      {u"http://x.org/p#a#b", u"http://x.org/p", u"a#b"},
      {u"http://x.org", u"http://x.org", u""},
  };
  for (const auto& c : cases) {
    // Both outputs start as "old" so that one left unwritten shows; an empty part must clear its
    // output.
    std::u16string text = u"old", mark = u"old";
    TDrawingHyperlink::ParseUrl(c.url, text, mark);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(mark, c.mark);
  }
}

TEST(HyperLinkTest, LinkTypeFromUrl) {
  struct Case {
    std::u16string url;
    THyperLinkType type;
  };
  const Case cases[] = {
      {u"", THyperLinkType::CurrentWorkbook},
      {u"#A1", THyperLinkType::CurrentWorkbook},
      {u"file:///\\\\server\\share\\a.xls", THyperLinkType::UNC},
      {u"file:///C:/data/a.xls", THyperLinkType::LocalFile},
      {u"FILE:///C:/data/a.xls", THyperLinkType::URL},
      {u"mailto:a@b.org", THyperLinkType::URL},
  };
  for (const auto& c : cases) EXPECT_EQ(TDrawingHyperlink::GetLinkType(c.url), c.type) << std::string(c.url.begin(), c.url.end());
}

TEST(HyperLinkTest, Conversions) {
  // A URL link with only a hint is null and converts to the null drawing link.
  const THyperLink hintOnly = THyperLink::Create(THyperLinkType::URL, u"", u"", u"", u"", u"tip");
  EXPECT_TRUE(hintOnly.IsNull());
  EXPECT_TRUE(static_cast<TDrawingHyperlink>(hintOnly).IsNull());
  EXPECT_TRUE(static_cast<THyperLink>(TDrawingHyperlink::Null()).IsNull());

  const THyperLink local = THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"Go there", u"_blank", u"Data!B2", u"tip");
  const TDrawingHyperlink drawing = local;
  EXPECT_EQ(drawing.Url, u"#Data!B2");
  EXPECT_EQ(drawing.TargetFrame, u"_blank");
  EXPECT_EQ(drawing.Tooltip, u"tip");
  EXPECT_TRUE(drawing.History);
  EXPECT_FALSE(drawing.HighlightClick);
  // The display text "Go there" has no place in the drawing link, so the way back yields an empty
  // text.
  const THyperLink back = drawing;
  EXPECT_EQ(back, THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"", u"_blank", u"Data!B2", u"tip"));

  const THyperLink web = TDrawingHyperlink::Create(u"file:///C:/a.xls#S!A1", u"", u"", u"", false, true, false);
  EXPECT_EQ(web.LinkType, THyperLinkType::LocalFile);
  EXPECT_EQ(web.Text, u"file:///C:/a.xls");
  EXPECT_EQ(web.TextMark, u"S!A1");
}

TEST(HyperLinkTest, DrawingLinkOrder) {
  const auto a = TDrawingHyperlink::Create(u"http://x", u"", u"", u"", false, false, false);
  auto b = a;
  b.History = true;
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.CompareTo(b), -1);
  EXPECT_EQ(a.CompareTo(a.Clone()), 0);
  // The address is compared first: "A" sorts before "a", although History alone would order the
  // two the other way.
  EXPECT_EQ(TDrawingHyperlink::Create(u"A", u"", u"", u"", true, true, true)
                .CompareTo(TDrawingHyperlink::Create(u"a", u"", u"", u"", false, false, false)),
            -1);
  EXPECT_TRUE(TDrawingHyperlink::CloneLink(TDrawingHyperlink::Null()).IsNull());
}
