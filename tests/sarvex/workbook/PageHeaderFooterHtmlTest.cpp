// Header and footer texts as HTML: the codes' styles and values, font names from files that try
// to leave the style attribute, and hostile texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/HtmlFontEventArgs.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/PageHeaderFooterState.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;

namespace {

// 9 December 2025, 18:00.
constexpr double Now = 46000.75;

// Text is the raw header or footer string with its & codes. Expected is the whole HTML output,
// except in HostileTextsGiveSaneOutput, where a value ending in # is only the start of it.
struct THtmlCase {
  std::u16string Text;
  std::u16string Expected;
};

class PageHeaderFooterHtml : public ::testing::Test {
protected:
  // The sheet, file and path codes need a workbook with a sheet and a file name. Changing this
  // path changes what &F and &Z are expected to give.
  void SetUp() override {
    xls.NewFile(1);
    xls.Set_ActiveFileName(u"/home/ann/books/march.xls");
  }
  // Calls the converter as page 2 of 5 at the fixed time Now with invariant settings, so &P, &N,
  // &D and &T give the same text on every machine. For example, the .75 in 46000.75 is three
  // quarters of a day and comes out as 18:00.
  std::u16string Html(std::u16string_view text, THtmlVersion version = THtmlVersion::Html_5,
                      const THtmlFontEvent& fontEvent = nullptr, std::u16string_view imageTag = u"",
                      const TEncoding* encoding = nullptr) {
    return TPageHeaderFooterRecord::AsHtml(&xls, text, imageTag, 2, 5, version, encoding, fontEvent, Now,
                                           TSarvexFormatSettings::Invariant());
  }
  TXlsFile xls;
};

// The markup of the output is only spans with a style, their ends and line breaks, and no style
// holds a character that could end its attribute or open a tag.
void ExpectOnlyOwnMarkup(const std::u16string& html) {
  // Number of spans open at this point. A closing tag is accepted only when it is exactly 1, so
  // nested spans and a stray end tag both fail.
  int open = 0;
  for (size_t i = 0; i < html.size(); ++i) {
    // The branches below skip past each tag they recognise, so a quote or > met here is in the
    // text, where it should have been written as a reference. FAIL returns at once, which is
    // possible only because this helper returns void.
    if (html[i] == u'\'' || html[i] == u'>') FAIL() << "stray markup at " << i << " in " << Utf16ToUtf8(html);
    if (html[i] != u'<') continue;
    const std::u16string_view rest = std::u16string_view(html).substr(i);
    if (rest.starts_with(u"<span style = '")) {
      // 15 is the length of the opening text up to and including its single quote, so the search
      // starts at the first character of the style.
      const size_t close = html.find(u"'>", i + 15);
      ASSERT_NE(close, std::u16string::npos) << Utf16ToUtf8(html);
      const std::u16string_view style = std::u16string_view(html).substr(i + 15, close - i - 15);
      EXPECT_EQ(style.find_first_of(u"'<>"), std::u16string_view::npos) << Utf16ToUtf8(html);
      ++open;
      // Stops on the > of the tag, and the loop's own ++i then steps past it. The 6 and 3 added
      // below likewise are one less than the lengths of the end tag and the line break.
      i = close + 1;
    } else if (rest.starts_with(u"</span>")) {
      EXPECT_EQ(open, 1) << Utf16ToUtf8(html);
      --open;
      i += 6;
    } else if (rest.starts_with(u"<br>")) {
      // Only the HTML 5 form of the break is known here. Output made for XHTML, with its space and
      // slash, would end in the failure below.
      i += 3;
    } else {
      FAIL() << "unexpected tag in " << Utf16ToUtf8(html);
    }
  }
  // Catches a span that is still open when the text ends.
  EXPECT_EQ(open, 0) << Utf16ToUtf8(html);
}

TEST_F(PageHeaderFooterHtml, CodesBecomeStylesAndValues) {
  // Some rows show how codes combine. Size 10 is the default and needs no span, a double underline
  // together with strikeout falls back to a plain underline, and &X replaces the subscript set by
  // &Y. In a font code, "-" keeps the current family and Regular clears an earlier &B. The unknown
  // &Q disappears without taking the x after it.
  const std::vector<THtmlCase> cases = {
      {u"&LAbc&RPage &P of &N", u"AbcPage 2 of 5"},
      {u"&BBold&B plain", u"<span style = 'font-weight:bold;'>Bold</span> plain"},
      {u"&12Big", u"<span style = 'font-size:12pt;'>Big</span>"},
      {u"&10Normal", u"Normal"},
      {u"&U&Eu", u"<span style = 'text-decoration:underline;text-decoration-line:underline;"
                 u"text-decoration-style:double;'>u</span>"},
      {u"&Sx", u"<span style = 'text-decoration: line-through;'>x</span>"},
      {u"&U&Sx", u"<span style = 'text-decoration:underline line-through;'>x</span>"},
      {u"&E&Sx", u"<span style = 'text-decoration:underline line-through;'>x</span>"},
      {u"&Ya&Xb&ic", u"<span style = 'vertical-align:sub;'>a</span><span style = 'vertical-align:super;'>b</span>"
                     u"<span style = 'font-style: italic;vertical-align:super;'>c</span>"},
      {u"&KFF0000red&K000000", u"<span style = 'color:#FF0000;'>red</span>"},
      {u"a&&b", u"a&amp;b"},
      {u"a<b>", u"a&lt;b&gt;"},
      {u"&A / &F / &Z", u"Sheet1 / march.xls / /home/ann/books/march.xls"},
      {u"&D &T", u"12/09/2025 18:00"},
      {u"&Qx&L&C&R", u"x"},
      {u"&\"Times New Roman,Bold Italic\"x",
       u"<span style = 'font-weight:bold;font-style: italic;font-family:\"Times New Roman\";'>x</span>"},
      {u"&\"Arial\"a&\"-,Bold\"b",
       u"<span style = 'font-family:Arial;'>a</span><span style = 'font-weight:bold;font-family:Arial;'>b</span>"},
      {u"&B&\"Arial,Regular\"x", u"<span style = 'font-family:Arial;'>x</span>"},
  };
  for (const THtmlCase& c : cases) EXPECT_EQ(Utf16ToUtf8(Html(c.Text)), Utf16ToUtf8(c.Expected)) << Utf16ToUtf8(c.Text);
}

TEST_F(PageHeaderFooterHtml, LineBreaksPicturesAndEncodingFollowTheOptions) {
  // The same newline is written differently for the two versions, and &G puts the caller's image
  // tag in unescaped, or nothing when the tag is empty.
  EXPECT_EQ(Html(u"first line\nsecond line", THtmlVersion::XHTML_10), u"first line<br />second line");
  EXPECT_EQ(Html(u"first line\nsecond line", THtmlVersion::Html_5), u"first line<br>second line");
  EXPECT_EQ(Html(u"a&Gb", THtmlVersion::Html_5, nullptr, u"<img src='logo.png'>"), u"a<img src='logo.png'>b");
  EXPECT_EQ(Html(u"a&Gb"), u"ab");
  // A page in Windows-1252 gets characters it lacks as references, in text and in the style.
  const TEncoding latin(1252);
  EXPECT_EQ(Html(u"&\"\u6977\u4F53\"\u00E9\u20AC\u4E2D", THtmlVersion::Html_5, nullptr, u"", &latin),
            u"<span style = 'font-family:&#26999;&#20307;;'>\u00E9\u20AC&#20013;</span>");
}

TEST_F(PageHeaderFooterHtml, TheFontEventSeesAndChangesTheFamily) {
  std::vector<std::u16string> seen;
  const THtmlFontEvent event = [&](TSarvexObject*, THtmlFontEventArgs& e) {
    // FontFamily arrives as a finished CSS value, so a name with spaces already has its double
    // quotes. Font() reports Arial in both calls, whatever family the code names.
    seen.push_back(e.FontFamily);
    EXPECT_EQ(e.Workbook(), &xls);
    EXPECT_EQ(e.Font().Name, u"Arial");
    if (e.FontFamily == u"Courier") e.FontFamily = u"'Courier New', monospace";
  };
  // The handler's replacement is used as a family list without new CSS quoting, but it is still
  // escaped for the attribute, so its single quotes become &#39;.
  EXPECT_EQ(Html(u"&\"Courier\"a&\"Times New Roman\"b", THtmlVersion::Html_5, event),
            u"<span style = 'font-family:&#39;Courier New&#39;, monospace;'>a</span>"
            u"<span style = 'font-family:\"Times New Roman\";'>b</span>");
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Courier", u"\"Times New Roman\""}));
}

// A font name from a file is a CSS value inside a single-quoted attribute: quotes, angle
// brackets, semicolons and backslashes must neither end the attribute nor add declarations.
TEST_F(PageHeaderFooterHtml, FontNamesCannotInjectMarkupOrStyles) {
  // Names that are not plain CSS identifiers are put in double quotes, which turns semicolons and
  // braces into string content. Backslashes and control characters become hex escapes ending in a
  // space. Without that space, the b in a\b would be read as another hex digit after 5C.
  const std::vector<THtmlCase> cases = {
      {u"&\"x'><script>alert(1)</script>\"t",
       u"<span style = 'font-family:\"x&#39;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\";'>t</span>"},
      {u"&\"Arial;color:red\"t", u"<span style = 'font-family:\"Arial;color:red\";'>t</span>"},
      {u"&\"Arial}body{x:y\"t", u"<span style = 'font-family:\"Arial}body{x:y\";'>t</span>"},
      {u"&\"a\\b\"t", u"<span style = 'font-family:\"a\\5C b\";'>t</span>"},
      {u"&\"a\x01\x1F\"t", u"<span style = 'font-family:\"a\\1 \\1F \";'>t</span>"},
      {u"&\"3of9\"t", u"<span style = 'font-family:\"3of9\";'>t</span>"},
      {u"&\"a&amp;b\"t", u"<span style = 'font-family:\"a&amp;amp;b\";'>t</span>"},
  };
  // The exact comparison pins each result, and the scan afterwards checks the general rule on the
  // same output, so a wrongly edited expectation would still be caught.
  for (const THtmlCase& c : cases) {
    const std::u16string html = Html(c.Text);
    EXPECT_EQ(Utf16ToUtf8(html), Utf16ToUtf8(c.Expected)) << Utf16ToUtf8(c.Text);
    ExpectOnlyOwnMarkup(html);
  }
}

TEST_F(PageHeaderFooterHtml, HostileTextsGiveSaneOutput) {
  // A colour code cut off by the end of the text is swallowed with its digits, while an unclosed
  // font name is kept as text and the codes inside it still work. The surrogate pair after & is
  // dropped as one character, leaving no half of it behind.
  const std::vector<THtmlCase> cases = {
      {u"&\"Arial x", u"&quot;Arial x"}, // no closing quote: literal text
      {u"&\"Arial&By", u"&quot;Arial<span style = 'font-weight:bold;'>y</span>"},
      {u"ab&K", u"ab"},
      {u"ab&K12", u"ab"},
      {u"&KZZZZZZx", u"x"},   // not a colour: automatic
      {u"&K99+000x", u"x"},   // no such theme colour
      {u"&K05-025x", u"<span style = 'color:#"}, // a theme colour with a tint (prefix checked)
      {u"&", u"&amp;"}, // a lone ampersand at the end stays text
      {u"&&", u"&amp;"},
      {u"\xD83D", u"\xD83D"},
      {u"&\xD83D\xDE00x", u"x"},
  };
  for (const THtmlCase& c : cases) {
    const std::u16string html = Html(c.Text);
    if (c.Expected.ends_with(u"#")) EXPECT_TRUE(html.starts_with(c.Expected)) << Utf16ToUtf8(html);
    else EXPECT_EQ(Utf16ToUtf8(html), Utf16ToUtf8(c.Expected)) << Utf16ToUtf8(c.Text);
  }

  // 10,000 codes: toggles cancel out, spans stay balanced.
  std::u16string toggles;
  // An even number of toggles leaves bold off, so the x needs no span.
  for (int i = 0; i < 10000; ++i) toggles += u"&B";
  EXPECT_EQ(Html(toggles + u"x"), u"x");
  std::u16string pieces;
  // Here every toggle is followed by text, so bold switches on and off 5,000 times and each of
  // those spans has to be closed.
  for (int i = 0; i < 10000; ++i) pieces += u"&Bx";
  ExpectOnlyOwnMarkup(Html(pieces));
  // A size of 10,000 digits stays the largest size; a very long font name is cut.
  EXPECT_EQ(Html(u"&" + std::u16string(10000, u'9') + u"x"), u"<span style = 'font-size:2147483647pt;'>x</span>");
  // The name is cut to 255 characters, and the text after its closing quote must still come
  // through.
  const std::u16string longName = Html(u"&\"" + std::u16string(10000, u'A') + u"\"x");
  EXPECT_EQ(longName, u"<span style = 'font-family:" + std::u16string(255, u'A') + u";'>x</span>");
}

// The fields are first given values other than the defaults, so Init has to reset them for the
// checks to pass. The size of 10 is the one that &10 in the code table produces without a span.
TEST(PageHeaderFooterState, InitGivesTheDefaults) {
  TPageHeaderFooterState state;
  state.Bold = true;
  state.FontSize = 20;
  state.FontName = u"Arial";
  state.FontColor = TExcelColor::FromArgb(1, 2, 3, 0);
  state.Init();
  EXPECT_FALSE(state.Bold || state.Italic || state.Underline || state.DoubleUnderline || state.StrikeOut ||
               state.Subscript || state.Superscript);
  EXPECT_EQ(state.FontSize, 10);
  EXPECT_TRUE(state.FontColor.Get_IsAutomatic());
  EXPECT_TRUE(state.FontName.empty());
}

} // namespace
