/*
 * Checks the HTML written for formatted text: the font colour tags of both styles, and the span
 * that ToHtml opens where a run's font differs from the cell's. The font names go all the way from
 * a run to the finished markup, so CSS quoting and HTML escaping are checked together.
 */
#include "sarvex/core/HtmlTagCreator.h"

#include <gtest/gtest.h>

#include <string>

#include "sarvex/core/RichString.h"

using namespace sarvex;

TEST(HtmlTagCreatorTest, FontColourTagsOfBothStyles) {
  const TUIColor red = TUIColor::FromArgb(255, 0, 0);
  const std::u16string css = THtmlTagCreator::StartFontColor(red, THtmlStyle::Css);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test that
  // leaves the colour's own notation open.
  EXPECT_EQ(css.rfind(u"<span style='color:", 0), 0u);
  EXPECT_EQ(THtmlTagCreator::EndFontColor(THtmlStyle::Css), u"</span>");
  const std::u16string simple = THtmlTagCreator::StartFontColor(red, THtmlStyle::Simple);
  EXPECT_EQ(simple.rfind(u"<font color=\"", 0), 0u);
  EXPECT_EQ(THtmlTagCreator::EndFontColor(THtmlStyle::Simple), u"</font>");
}

// A font name from a file can neither end the CSS declaration nor the attribute holding it.
TEST(HtmlTagCreatorTest, RichTextFontNamesCannotInjectStylesOrMarkup) {
  struct TCase {
    std::u16string Name;
    std::u16string Span;
  };
  // A name with anything but plain letters is put in double quotes. Inside them a quote becomes
  // \22 and a backslash \5C, each followed by a space that ends the CSS escape. The attribute is
  // in single quotes, so an apostrophe has to become &#39;.
  const TCase cases[] = {
      {u"Arial", u"<span style='font-family:Arial;'>"},
      {u"Times New Roman", u"<span style='font-family:\"Times New Roman\";'>"},
      {u"Arial;color:red", u"<span style='font-family:\"Arial;color:red\";'>"},
      {u"x'><script>", u"<span style='font-family:\"x&#39;&gt;&lt;script&gt;\";'>"},
      {u"a\"b\\c", u"<span style='font-family:\"a\\22 b\\5C c\";'>"},
  };
  TVevFormat cell;
  cell.Font = TVevFont::Create();
  cell.Font.Name = u"Calibri";
  for (const TCase& c : cases) {
    TVevFont font = cell.Font;
    font.Name = c.Name;
    // The run starts at index 1, so the a keeps the cell's font and gets no tag. Only the name
    // differs from the cell's font, hence a span with font-family alone.
    const TRichString text(u"ab", std::vector<TRTFRun>{{1, font}});
    const std::u16string html = text.ToHtml(nullptr, cell, THtmlVersion::Html_5, THtmlStyle::Css, TEnterStyle::Br);
    EXPECT_EQ(html, u"a" + c.Span + u"b</span>") << std::string(html.begin(), html.end());
  }
}
