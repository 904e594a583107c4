/*
 * Checks how THtmlColors turns text into colours and colours back into text: HTML colour texts,
 * colour names, and the &K codes of header text. The tests are mostly tables of cases run in a
 * loop, where a marker in the expected column stands for a text that gives no colour. The header
 * reader works at a position inside a longer text, so its cases check where reading stops as well
 * as which colour comes out.
 */
#include <gtest/gtest.h>

#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/SarvexException.h"

using namespace sarvex;

// Three hex digits are doubled, so #abc gives AABBCC. Other short texts are filled with zeros on
// the right, so #12 gives 120000, and digits after the sixth are ignored. One character that is
// not an ASCII hex digit makes the whole text give the empty colour.
TEST(HtmlColorsTest, ReadsHtmlColourTexts) {
  const struct {
    std::u16string_view Text;
    uint32_t Argb; // 0 for the empty colour
  } cases[] = {
      {u"#abc", 0xFFAABBCC},    {u"#ABCDEF", 0xFFABCDEF}, {u"#abcdef", 0xFFABCDEF}, {u"#12", 0xFF120000},
      {u"#1", 0xFF100000},      {u"#", 0xFF000000},       {u"#12345678", 0xFF123456}, {u"#12G456", 0},
      {u"#abG", 0},             {u"Red", 0xFFFF0000},     {u"RED", 0xFFFF0000},     {u"aqua", 0xFF00FFFF},
      {u"cyan", 0},             {u"grey", 0},             {u"", 0},                 {u"#\u0661\u0662\u0663", 0},
  };
  for (const auto& c : cases) {
    const TUIColor color = THtmlColors::GetColor(c.Text);
    // Zero can mark the empty colour because the colours read here carry alpha FF; even the black
    // of a bare "#" is 0xFF000000.
    if (c.Argb == 0)
      EXPECT_TRUE(color.IsEmpty()) << std::hex << color.ToArgb();
    else
      EXPECT_EQ(color.ToArgb(), c.Argb) << std::hex << c.Argb;
  }
}

// The colour keywords with their extended set, for colour names written in place of hex values.
TEST(HtmlColorsTest, FindsColourNamesOfTheExtendedSet) {
  const struct {
    std::u16string_view Name;
    // Signed and 64 bits wide, so that -1 cannot be mistaken for a 32-bit colour value.
    int64_t Rgb; // -1: no colour name
  } cases[] = {
      {u"yellow", 0xFFFF00},       {u"DarkRed", 0x8B0000}, {u"aliceblue", 0xF0F8FF},
      {u"yellowgreen", 0x9ACD32},  {u"grey", 0x808080},    {u"LIGHTGOLDENRODYELLOW", 0xFAFAD2},
      {u"rebeccapurple", 0x663399}, {u"sunshine", -1},      {u"", -1},
      {u"#FFFF00", -1},            {u"yellow ", -1},       {u"lightgoldenrodyellowish", -1},
  };
  for (const auto& c : cases) {
    uint32_t rgb = 0;
    const bool found = THtmlColors::FindColorName(c.Name, rgb);
    EXPECT_EQ(found, c.Rgb >= 0) << std::string(c.Name.begin(), c.Name.end());
    if (found) EXPECT_EQ(rgb, static_cast<uint32_t>(c.Rgb)) << std::string(c.Name.begin(), c.Name.end());
  }
}

// A name is written only for an opaque colour: 0xFFFF0000 gives red, but 0x80FF0000 gives #ff0000,
// with the alpha dropped.
TEST(HtmlColorsTest, WritesNamesFirstThenHex) {
  const struct {
    uint32_t Argb;
    std::u16string_view Text;
  } cases[] = {
      {0xFFFF0000, u"red"},     {0xFFFF00FF, u"fuchsia"}, {0xFF00FFFF, u"aqua"},
      {0xFF123456, u"#123456"}, {0x80FF0000, u"#ff0000"}, {0xFF808080, u"gray"},
  };
  for (const auto& c : cases) EXPECT_EQ(THtmlColors::GetColor(TUIColor::FromArgb(c.Argb)), c.Text);
}

TEST(HtmlColorsTest, HeaderColourCodes) {
  const struct {
    std::u16string_view Text;
    TExcelColor Color;
    int32_t End;
  } cases[] = {
      {u"&KFF0000x", TExcelColor::FromArgb(255, 0, 0), 8},
      {u"&Kabcdefx", TExcelColor::FromArgb(0xAB, 0xCD, 0xEF), 8},
      {u"&K05-025x", TExcelColor::FromTheme(TThemeColor::accent2, -0.25), 8},
      {u"&K01+000x", TExcelColor::FromTheme(TThemeColor::dk1, 0), 8},
      {u"&KFF0000", TExcelColor::Automatic(), 8}, // a code that ends the text
      {u"&K12", TExcelColor::Automatic(), 4},
  };
  for (const auto& c : cases) {
    // Index of the K. A full code is the K and six characters, so reading ends at 1 + 7 = 8, on
    // the x.
    int32_t pos = 1;
    // Starts as an unrelated colour, so the cases that expect Automatic show that the reader
    // assigned it.
    TExcelColor color = TExcelColor::FromIndex(5);
    THtmlColors::ReadHeaderColor(c.Text, pos, color);
    EXPECT_EQ(color, c.Color) << &c - cases;
    EXPECT_EQ(pos, c.End) << &c - cases;
  }
  int32_t pos = 1;
  TExcelColor color;
  EXPECT_THROW(THtmlColors::ReadHeaderColor(u"&KFG0000x", pos, color), EConvertError);
  // The position is passed by reference and may have moved before the exception, so it is set
  // again for each call.
  pos = 1;
  EXPECT_THROW(THtmlColors::ReadHeaderColor(u"&K1x+000x", pos, color), EConvertError);
  pos = 1;
  // Theme number 12 consists of valid digits but names no theme colour, so the exception differs
  // from that of a malformed digit.
  EXPECT_THROW(THtmlColors::ReadHeaderColor(u"&K12+000x", pos, color), ESarvexCoreException);
  pos = -7;
  EXPECT_THROW(THtmlColors::ReadHeaderColor(u"&KFF0000x", pos, color), EArgumentOutOfRangeException);
}

TEST(HtmlColorsTest, WritesHeaderColoursResolved) {
  sarvex::test::TFakeWorkbook wb;
  std::u16string text;
  // Each call replaces the text instead of appending to it. Theme and indexed colours come out as
  // plain RGB, in upper case hex here, unlike the lower case of GetColor.
  THtmlColors::WriteHeaderColor(TExcelColor::FromAutomatic(TAutomaticColor::Font), &wb, text);
  EXPECT_EQ(text, u"#000000");
  THtmlColors::WriteHeaderColor(TExcelColor::FromTheme(TThemeColor::accent1), &wb, text);
  EXPECT_EQ(text, u"#4472C4");
  THtmlColors::WriteHeaderColor(TExcelColor::FromIndex(23), &wb, text);
  EXPECT_EQ(text, u"#0066CC");
}
