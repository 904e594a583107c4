/*
 * Checks how rich text, a string with formatting runs, behaves when it is cut, joined, searched,
 * compared, stored as raw bytes and turned to and from HTML. A run is a start position and a font,
 * and the font holds from there until the next run begins. Text before the first run has no font
 * of its own, so the HTML tests pass a base format for it. The tests usually compare the start
 * positions through Positions first and then the font of single runs, because a shifted run is the
 * typical failure.
 */
#include "sarvex/core/RichString.h"

#include <gtest/gtest.h>

#include "FakeWorkbook.h"

namespace sarvex {
namespace {

// Starts from the same default font as Plain and changes the style alone, so a failed comparison
// between Plain, Bold and Italic can only come from the style.
TVevFont Styled(TVevFontStyles style) {
  TVevFont f = TVevFont::Create();
  f.Style = style;
  return f;
}
const TVevFont Plain = TVevFont::Create();
const TVevFont Bold = Styled(TVevFontStyles::Bold);
const TVevFont Italic = Styled(TVevFontStyles::Italic);

// Reduces the runs to their start positions, in stored order, so that a whole layout can be
// compared in one line. Fonts are left out and need their own check.
std::vector<int32_t> Positions(const TRichString& s) {
  std::vector<int32_t> r;
  for (const TRTFRun& run : s.GetRuns()) r.push_back(run.FirstChar);
  return r;
}

TEST(RichStringTest, SubstringKeepsTheRunInEffectAndDropsRunsPastTheEnd) {
  // Characters 2 to 6 are bold and the text is plain again from 7. A piece taken from 3 starts
  // inside the bold part, so it needs a bold run at 0, and the run at 7 moves to 7 - 3 = 4.
  const TRichString src(u"Hello world", std::vector<TRTFRun>{{2, Bold}, {7, Plain}});
  const TRichString a = TRichString::Create(u"lo wo", src, 3);
  EXPECT_EQ(a.Value(), u"lo wo");
  ASSERT_EQ(Positions(a), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(a.RTFRun(0).Font, Bold);
  EXPECT_EQ(a.RTFRun(1).Font, Plain);
  // This piece covers characters 3 to 6. The run at 7 would land at 4, which is the length of the
  // piece, so it has no character to format and is dropped.
  EXPECT_EQ(Positions(TRichString::Create(u"lo w", src, 3)), (std::vector<int32_t>{0}));
  // Starting exactly at a run: that run at 0 and nothing extra.
  const TRichString b = TRichString::Create(u"llo", src, 2);
  EXPECT_EQ(Positions(b), (std::vector<int32_t>{0}));
  EXPECT_EQ(b.RTFRun(0).Font, Bold);
  // There is a single run, so index 1 is the first one out of range.
  EXPECT_THROW(b.RTFRun(1), EArgumentOutOfRangeException);
}

TEST(RichStringTest, ConcatenationMovesTheSecondRunsAndAddsNoRunWhereItBegins) {
  const TRichString ab(u"ab", std::vector<TRTFRun>{{1, Italic}});
  // The right side has no runs, so the italic that began at 1 simply goes on through "cd". No run
  // is put at 2 to end it.
  const TRichString r = ab + TRichString(u"cd");
  EXPECT_EQ(r.Value(), u"abcd");
  EXPECT_EQ(Positions(r), (std::vector<int32_t>{1}));
  const TRichString x(u"X", std::vector<TRTFRun>{{0, Bold}});
  // An empty left side moves the runs by 0 and adds none, so the result equals the right operand
  // in text and runs.
  EXPECT_EQ(TRichString() + x, x);
  EXPECT_EQ(Positions(TRichString(u"ab") + x), (std::vector<int32_t>{2}));
}

// Runs after a match move by the change in length, and a run at the start of a match stays there.
// For "aXbXc" with X replaced by YY, the run at 1 stays, the run at 2 moves by one to 3, and the
// run at 3 starts the second match, so it moves by one to 4.
TEST(RichStringTest, ReplaceKeepsRunsInStep) {
  struct Case {
    std::u16string text;
    std::vector<TRTFRun> runs;
    std::u16string oldText, newText;
    bool ignoreCase;
    std::u16string expected;
    std::vector<int32_t> positions;
  } cases[] = {
      {u"abc", {{1, Bold}, {2, Plain}}, u"b", u"xyz", false, u"axyzc", {1, 4}},
      {u"abcd", {{1, Bold}, {3, Plain}}, u"bc", u"", false, u"ad", {1}},
      {u"xaBy", {}, u"AB", u"-", true, u"x-y", {}},
      {u"xaBy", {}, u"AB", u"-", false, u"xaBy", {}},
      {u"aXbXc", {{1, Bold}, {2, Plain}, {3, Italic}}, u"X", u"YY", false, u"aYYbYYc", {1, 3, 4}},
      {u"abcabc", {{1, Bold}}, u"bc", u"Q", false, u"aQaQ", {1}},
      // Upper-casing that changes lengths (the sharp s) must not shift the positions found.
      {u"Stra\u00DFe x", {{6, Bold}}, u"E", u"-", true, u"Stra\u00DF- x", {6}},
  };
  for (const Case& c : cases) {
    const TRichString r = TRichString(c.text, c.runs).Replace(c.oldText, c.newText, c.ignoreCase);
    // The message narrows the UTF-16 text to bytes. That is good enough to tell which case failed,
    // but it is not a real conversion.
    EXPECT_EQ(r.Value(), c.expected) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(Positions(r), c.positions) << std::string(c.text.begin(), c.text.end());
  }
  // After the last case: a run that began inside the match is lost, the one after survives.
  const TRichString r = TRichString(u"abcd", std::vector<TRTFRun>{{1, Bold}, {3, Plain}}).Replace(u"bc", u"");
  // The match at 1 and 2 is removed, so the run at 3 moves to 1, where the bold run already
  // stands. Two runs can't share a position, and the later one wins.
  EXPECT_EQ(r.RTFRun(0).Font, Plain);
  // IsEmpty is false while a run is left, even without text, so this also shows that Replace on an
  // empty string leaves no run behind.
  EXPECT_TRUE(TRichString(u"", std::vector<TRTFRun>{{0, Bold}}).Replace(u"a", u"b").IsEmpty());
}

TEST(RichStringTest, EqualityComparesTextAndRuns) {
  const TRichString a(u"abc", std::vector<TRTFRun>{{1, Bold}});
  EXPECT_EQ(a, a.Clone());
  EXPECT_FALSE(a == TRichString(u"abc"));
  // The second bold run changes nothing a reader would see, yet the strings differ: runs are
  // compared as stored, not by their effect.
  EXPECT_FALSE(a == TRichString(u"abc", std::vector<TRTFRun>{{1, Bold}, {2, Bold}}));
  EXPECT_FALSE(TRichString(u"abc") == TRichString(u"ABC"));
  EXPECT_TRUE(TRichString().IsEmpty());
  EXPECT_FALSE(TRichString(u"", std::vector<TRTFRun>{{0, Bold}}).IsEmpty());
}

TEST(RichStringTest, RawRunsRoundTripThroughTheFontTable) {
  test::TFakeWorkbook wb;
  wb.Fonts = {Plain};
  // The runs are out of order and two of them share position 5. Writing has to sort them and keep
  // the last of the pair, which leaves two entries of four bytes.
  const std::vector<TRTFRun> runs{{5, Bold}, {0, Italic}, {5, Plain}};
  const std::vector<uint8_t> raw = TRTFRun::ToRawByteArray(wb, runs);
  ASSERT_EQ(raw.size(), 8u);
  EXPECT_EQ(raw[0], 0);
  // The second entry begins at byte 4 with the low byte of its position.
  EXPECT_EQ(raw[4], 5);
  std::vector<uint8_t> withTail = raw;
  withTail.push_back(9); // partial entry
  // The ninth byte doesn't fill an entry and is ignored. Italic wasn't in the font table at first,
  // so finding it here shows that writing the runs added it.
  const TRichString s = TRichString::Create(u"0123456789", withTail, wb);
  ASSERT_EQ(Positions(s), (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(s.RTFRun(0).Font, Italic);
  EXPECT_EQ(s.RTFRun(1).Font, Plain); // the last of the runs at 5
}

TEST(RichStringTest, HtmlReadingBuildsRunsFromTags) {
  TVevFormat fmt;
  fmt.Font = Plain;
  const TRichString a = TRichString::FromHtml(u"a<b>b</b>c", fmt, nullptr);
  EXPECT_EQ(a.Value(), u"abc");
  // There is no run at 0, because the text before the first tag already has the font of the base
  // format. The closing tag starts a run at 2 that goes back to that font.
  ASSERT_EQ(Positions(a), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(a.RTFRun(0).Font, Bold);
  EXPECT_EQ(a.RTFRun(1).Font, Plain);
  // The closing tag stands at the end of the text, so it would start a run with no characters and
  // adds none.
  EXPECT_EQ(Positions(TRichString::FromHtml(u"<b>abc</b>", fmt, nullptr)), (std::vector<int32_t>{0}));

  const TRichString f = TRichString::FromHtml(u"<font face=\"Arial, sans-serif\" size=\"+1\">x</font>", fmt, nullptr);
  ASSERT_EQ(f.Get_RTFRunCount(), 1);
  // The first name of the face list is taken and comes back in lower case.
  EXPECT_EQ(f.RTFRun(0).Font.Name, u"arial");
  EXPECT_EQ(f.RTFRun(0).Font.Size20, 240);

  TRichString t;
  // With the last argument true, the size is taken as it stands, so 160 gives a Size20 of 160. The
  // attribute has no quotes here, which is accepted too.
  t.SetFromHtml(u"<font size=160>x</font>y", fmt, nullptr, true);
  EXPECT_EQ(t.RTFRun(0).Font.Size20, 160);

  const TRichString e = TRichString::FromHtml(u"&lt;a&amp;b&#x263A;<font color='#FF0000'>r</font>", fmt, nullptr);
  EXPECT_EQ(e.Value(), u"<a&b\u263Ar");
  // The mask drops the top byte, so that red, green and blue are compared without the alpha value.
  EXPECT_EQ(e.RTFRun(0).Font.Color.RGB() & 0xFFFFFFu, 0xFF0000u);
  // Malformed input ends attribute lists and skips unknown tags without failing.
  const TRichString m = TRichString::FromHtml(u"<font size='3>x<blink>y</font", fmt, nullptr);
  // The quote after size is never closed, yet the tag still ends at the next >. The last tag has
  // no > at all, so it is kept as text.
  EXPECT_EQ(m.Value(), u"xy</font");
}

TEST(RichStringTest, HtmlWritingEscapesAndClosesEachRun) {
  TVevFormat fmt;
  fmt.Font = Plain;
  fmt.Font.Underline = TVevUnderline::Single;
  fmt.Font.Style = TVevFontStyles::Subscript;
  const TRichString s(u"a<bc", std::vector<TRTFRun>{{2, Bold}});
  const std::u16string html = s.ToHtml(nullptr, fmt, THtmlVersion::Html_5, THtmlStyle::Css, TEnterStyle::Br);
  // The first two characters come before the bold run, so they are written with the underline and
  // subscript of the base format. A search from the end limited to position 0 is a test for a
  // prefix.
  EXPECT_EQ(html.rfind(u"<span style = 'text-decoration: underline;'><sub>a&lt;</sub></span>", 0), 0u)
      << std::string(html.begin(), html.end());
  EXPECT_EQ(TRichString(u"x&\"y").ToHtml(nullptr, fmt, THtmlVersion::Html_5, THtmlStyle::Simple, TEnterStyle::Br),
            u"x&amp;&quot;y");

  TVevFormat plain;
  plain.Font = Plain;
  // The run at 0 has the base font, so it is written without tags. It can't be told from
  // unformatted text when read back, which is why the last comparison expects the bold run alone.
  const TRichString r(u"ab", std::vector<TRTFRun>{{0, Plain}, {1, Bold}});
  const std::u16string h2 = r.ToHtml(nullptr, plain, THtmlVersion::Html_5, THtmlStyle::Simple, TEnterStyle::Br);
  EXPECT_EQ(h2, u"a<b>b</b>");
  // What was written reads back to the same runs.
  EXPECT_EQ(TRichString::FromHtml(h2, plain, nullptr), TRichString(u"ab", std::vector<TRTFRun>{{1, Bold}}));
}

TEST(RichStringTest, HtmlRoundTripKeepsEveryFontDifference) {
  test::TFakeWorkbook wb;
  TVevFormat plain;
  plain.Font = Plain;
  TVevFont fancy = TVevFont::Create();
  // The name is in lower case because reading HTML lowers face names; "Courier New" would not
  // compare equal after the round trip.
  fancy.Name = u"courier new";
  fancy.Size20 = 240;
  fancy.Color = TExcelColor(TUIColor::FromArgb(0xFFFF0000u));
  fancy.Style = TVevFontStyles::Bold | TVevFontStyles::Italic | TVevFontStyles::StrikeOut | TVevFontStyles::Subscript;
  fancy.Underline = TVevUnderline::Single;
  // The fancy run covers positions 1 to 4, which include the escaped < and the line break. Both
  // take several characters in the HTML but count as one in the text, so a wrong count would move
  // the run expected at 5.
  const TRichString s(u"a<b\nc&d", std::vector<TRTFRun>{{1, fancy}, {5, Plain}});
  const std::u16string html = s.ToHtml(&wb, plain, THtmlVersion::Html_5, THtmlStyle::Simple, TEnterStyle::Br);
  const TRichString back = TRichString::FromHtml(html, plain, &wb);
  EXPECT_EQ(back.Value(), s.Value()) << std::string(html.begin(), html.end());
  ASSERT_EQ(back.Get_RTFRunCount(), 2) << std::string(html.begin(), html.end());
  EXPECT_EQ(back.RTFRun(0).FirstChar, 1);
  EXPECT_EQ(back.RTFRun(0).Font, fancy);
  EXPECT_EQ(back.RTFRun(1).FirstChar, 5);
  EXPECT_EQ(back.RTFRun(1).Font, Plain);
  // Style-sheet form: one span with the properties, closed before the next run.
  const std::u16string css = s.ToHtml(&wb, plain, THtmlVersion::Html_5, THtmlStyle::Css, TEnterStyle::Br);
  EXPECT_NE(css.find(u"font-weight:bold;"), std::u16string::npos);
  // The inner sub tag has to close before the span that holds it.
  EXPECT_NE(css.find(u"</sub></span>"), std::u16string::npos);
  EXPECT_NE(css.find(u"<br>"), std::u16string::npos);
}

} // namespace
} // namespace sarvex
