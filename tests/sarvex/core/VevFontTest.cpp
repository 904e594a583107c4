/*
 * Fixes what counts as the default font, a null font and equal fonts, and that the style flags are
 * single bits. Each variant alters one field of the default, so a field dropped from the
 * comparison makes its row fail.
 */
#include <gtest/gtest.h>

#include "sarvex/core/VevFont.h"

using namespace sarvex;

TEST(VevFontTest, DefaultNullAndEquality) {
  const TVevFont def = TVevFont::Create();
  EXPECT_EQ(def, TVevFont::Create(u"Arial", 200, TExcelColor::FromAutomatic(TAutomaticColor::Font), TVevFontStyles::None,
                                  TVevUnderline::None, 0, 0, TFontScheme::None));
  EXPECT_TRUE(def.HasValue());

  const TVevFont null = TVevFont::Null();
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.Size20, -1);
  EXPECT_TRUE(null.Color == TExcelColor::Automatic());
  // Clearing the name is what makes this font null; its size of 240 does not rescue it.
  TVevFont empty240 = def;
  empty240.Name.clear();
  empty240.Size20 = 240;
  EXPECT_TRUE(empty240.IsNull());
  EXPECT_FALSE(empty240 == null); // both null, sizes differ

  // Every field takes part; the name compares case-sensitively.
  const auto changed = [&](auto change) {
    TVevFont f = def;
    change(f);
    return f;
  };
  const TVevFont variants[] = {
      changed([](TVevFont& f) { f.Name = u"arial"; }),
      changed([](TVevFont& f) { f.Size20 = 220; }),
      changed([](TVevFont& f) { f.Color = TExcelColor::Automatic(); }),
      changed([](TVevFont& f) { f.Style = TVevFontStyles::Italic; }),
      changed([](TVevFont& f) { f.Underline = TVevUnderline::DoubleAccounting; }),
      changed([](TVevFont& f) { f.Family = 2; }),
      changed([](TVevFont& f) { f.CharSet = 1; }),
      changed([](TVevFont& f) { f.Scheme = TFontScheme::Major; }),
  };
  // The printed pointer difference is the index of the failing variant.
  for (const TVevFont& v : variants) EXPECT_FALSE(v == def) << &v - variants;
  TVevFont copy;
  variants[3].CopyTo(copy);
  EXPECT_EQ(copy, variants[3]);

  EXPECT_EQ(static_cast<uint16_t>(TVevFontStyles::Bold | TVevFontStyles::Italic), 0x0003);
  TVevFontStyles all = TVevFontStyles::None;
  // Nine separate bits, 1 through 0x100, add up to 0x01FF, so All has no further bits.
  for (int bit = 0; bit < 9; ++bit) all |= static_cast<TVevFontStyles>(1 << bit);
  EXPECT_EQ(static_cast<uint16_t>(all), 0x01FF);
  EXPECT_EQ(all, TVevFontStyles::All);
}
