/*
 * Checks the table of paper sizes, looked up by number. Create returns a name with width and
 * height in hundredths of an inch, and falls back to Undefined with 0 by 0. PaperSizeName returns
 * only the name, and an empty one for a number that has none.
 */
#include "sarvex/core/PaperDimensions.h"

#include <gtest/gtest.h>

namespace sarvex {
namespace {

TEST(PaperDimensionsTest, SizesInInchesAndMillimetres) {
  struct Case {
    int32_t Value;
    std::u16string_view Name;
    double Width, Height;
  };
  // Letter is 8.5 by 11 inches, hence 850 by 1100. Metric sizes are converted from millimetres:
  // 210 * 100 / 25.4 is about 826.77 for the width of A4.
  const Case cases[] = {
      {1, u"Letter", 850, 1100},
      {4, u"Ledger", 1700, 1100},
      {9, u"A4", 210 * 100 / 25.4, 297 * 100 / 25.4},
      {14, u"Folio", 850, 1300},
      {38, u"s63_4Envelope", 362.5, 650},
      {42, u"B4_ISO_2", 250 * 100 / 25.4, 353 * 100 / 25.4},
      {56, u"LetterExtraTransv", 950, 1200},
      {69, u"DblJapanesePostcard", 200 * 100 / 25.4, 148 * 100 / 25.4},
      {75, u"LetterRotated", 1100, 850},
      {90, u"s12x11", 1200, 1100},
      // Named values without dimensions and values without a name.
      {0, u"Undefined", 0, 0},
      {48, u"Undefined", 0, 0},
      {74, u"Undefined", 0, 0},
      {87, u"Undefined", 0, 0},
      {91, u"Undefined", 0, 0},
      {-1, u"Undefined", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    const auto d = TPaperDimensions::Create(static_cast<TPaperSize>(c.Value));
    EXPECT_EQ(d.PaperName, c.Name);
    EXPECT_DOUBLE_EQ(d.Width, c.Width);
    EXPECT_DOUBLE_EQ(d.Height, c.Height);
  }
  EXPECT_NEAR(TPaperDimensions::Create(TPaperSize::A4).Width, 826.77, 0.01);
  EXPECT_NEAR(TPaperDimensions::Create(TPaperSize::A4).Height, 1169.29, 0.01);
}

TEST(PaperDimensionsTest, NamesFollowTheValues) {
  EXPECT_EQ(PaperSizeName(TPaperSize::Undefined), u"Undefined");
  EXPECT_EQ(PaperSizeName(TPaperSize::B6_JIS_Rotated), u"B6_JIS_Rotated");
  // An unnamed value gives an empty text here, not the Undefined that Create reports.
  EXPECT_EQ(PaperSizeName(static_cast<TPaperSize>(49)), u"");
  EXPECT_EQ(PaperSizeName(static_cast<TPaperSize>(84)), u"");
  int named = 0;
  for (int v = 0; v <= 100; ++v) named += PaperSizeName(static_cast<TPaperSize>(v)).empty() ? 0 : 1;
  // Counts the values from 0 to 100 that have a name, Undefined included; adding or removing a
  // name in that range changes the number.
  EXPECT_EQ(named, 81);
}

} // namespace
} // namespace sarvex
