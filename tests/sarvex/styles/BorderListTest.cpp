/*
 * Checks how the border and fill tables share equal entries, how XF record fields are unpacked,
 * and how a few small style values compare. Add returns the index of an equal entry or appends a
 * new one, and usage counts decide whether a replacement may change an entry in place. The table
 * tests run as one sequence on a single list, so each expected index depends on the calls before
 * it.
 */
#include "sarvex/styles/BorderList.h"

#include <gtest/gtest.h>

#include <set>

#include "sarvex/core/SarvexException.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/styles/UsedColorDictionary.h"
#include "sarvex/styles/VevCellAlignment.h"
#include "sarvex/styles/XFDat.h"

using namespace sarvex;

namespace {

// Two calls with the same arguments give equal borders, which the sharing checks rely on.
TVevBorders Borders(TVevBorderStyle style, int32_t colorIndex = 8) {
  TVevBorders b = TVevBorders::Create();
  b.SetAllBorders(style, TExcelColor::FromIndex(colorIndex));
  return b;
}

TVevFillPattern Fill(TVevPatternStyle style, int32_t colorIndex = 8) {
  TVevFillPattern f = TVevFillPattern::Create();
  f.Pattern = style;
  f.FgColor = TExcelColor::FromIndex(colorIndex);
  return f;
}

} // namespace

TEST(BorderListTest, SharingAndReplacing) {
  TBorderList list;
  EXPECT_EQ(list.Add(Borders(TVevBorderStyle::None)), 0);
  EXPECT_EQ(list.Add(Borders(TVevBorderStyle::Thin)), 1);
  // An equal value finds entry 1 again and raises its usage count to 2, which makes the next
  // replacement branch off to a new entry.
  EXPECT_EQ(list.Add(Borders(TVevBorderStyle::Thin)), 1);
  EXPECT_EQ(list.UsageCount(1), 2u);
  // Shared entry: the change goes to a new entry and the old one loses a user.
  EXPECT_EQ(list.AddOrReplaceBorder(1, Borders(TVevBorderStyle::Thick)), 2);
  EXPECT_EQ(list.UsageCount(1), 1u);
  // Sole user: changed in place, index 0 included.
  EXPECT_EQ(list.AddOrReplaceBorder(2, Borders(TVevBorderStyle::Double)), 2);
  EXPECT_EQ(list.Get_Item(2), Borders(TVevBorderStyle::Double));
  // Entry 0 has one user from the first Add, so Hair overwrites None there and the following Add
  // finds Hair at 0.
  EXPECT_EQ(list.AddOrReplaceBorder(0, Borders(TVevBorderStyle::Hair)), 0);
  EXPECT_EQ(list.Add(Borders(TVevBorderStyle::Hair)), 0);
  // The old value of a changed entry is no longer found there.
  EXPECT_EQ(list.Add(Borders(TVevBorderStyle::Thick)), 3);
  // The list now holds Hair, Thin, Double and Thick at indexes 0 to 3.
  EXPECT_EQ(list.Get_Count(), 4);
}

TEST(BorderListTest, ForcedEntriesAndMakeUnique) {
  TBorderList list;
  // AddForced appends even when an equal entry exists, so three equal borders take three indexes.
  EXPECT_EQ(list.AddForced(Borders(TVevBorderStyle::Thin)), 0);
  EXPECT_EQ(list.AddForced(Borders(TVevBorderStyle::Thin)), 1);
  EXPECT_EQ(list.AddForced(Borders(TVevBorderStyle::Thin)), 2);
  // The lookup points at the entry forced in last. This Add gives entry 2 a second user, and
  // folding entry 1 onto it below adds the third.
  EXPECT_EQ(list.Add(Borders(TVevBorderStyle::Thin)), 2);
  // Entry 1 folds onto the entry the lookup knows; index 0 never folds.
  EXPECT_EQ(list.MakeUnique(1), 2);
  EXPECT_EQ(list.UsageCount(1), 0u);
  EXPECT_EQ(list.UsageCount(2), 3u);
  EXPECT_EQ(list.MakeUnique(1), 2);
  EXPECT_EQ(list.UsageCount(1), 0u); // never below 0
  EXPECT_EQ(list.MakeUnique(0), 0);
  EXPECT_EQ(list.MakeUnique(2), 2);
}

TEST(PatternListTest, FixedFillsAndGradients) {
  TPatternList list;
  list.EnsureRequiredFills();
  ASSERT_EQ(list.Get_Count(), 2);
  EXPECT_EQ(list.Get_Item(0).Pattern, TVevPatternStyle::None);
  EXPECT_EQ(list.Get_Item(1).Pattern, TVevPatternStyle::Gray125);
  // A second call must add nothing, since both fixed fills are already in place.
  list.EnsureRequiredFills();
  EXPECT_EQ(list.Get_Count(), 2);
  // The forced fill already takes index 0, so the count rises by one and Gray125 must land at
  // index 1.
  TPatternList one;
  one.AddForced(Fill(TVevPatternStyle::Solid));
  one.EnsureRequiredFills();
  EXPECT_EQ(one.Get_Count(), 2);
  EXPECT_EQ(one.Get_Item(1).Pattern, TVevPatternStyle::Gray125);

  // Fill 1 is never changed in place, even with a single user.
  EXPECT_EQ(list.AddOrReplacePattern(1, Fill(TVevPatternStyle::Solid, 10)), 2);
  EXPECT_EQ(list.Get_Item(1).Pattern, TVevPatternStyle::Gray125);
  EXPECT_EQ(list.AddOrReplacePattern(2, Fill(TVevPatternStyle::Solid, 12)), 2);
  EXPECT_EQ(list.MakeUnique(1), 1);

  TVevFillPattern bad = TVevFillPattern::Create();
  bad.Pattern = TVevPatternStyle::Gradient;
  try {
    list.Add(bad);
    // FAIL ends the test here if Add accepts the fill. The count check after the catch shows that
    // the rejected fill was not stored.
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(),
              u"If you specify a Gradient pattern style, then you need to ensure Pattern.Gradient property is not null.");
  }
  EXPECT_EQ(list.Get_Count(), 3);
}

TEST(XFDatTest, FieldsOfAnXFBody) {
  // The default outline XF body, with a pattern and colours added.
  std::vector<uint8_t> body = {0x01, 0x00, 0xA4, 0x00, 0xF5, 0xFF, 0x21, 0x00, 0x00, 0xF4,
                               0x11, 0x00, 0x40, 0xC0, 0x00, 0x00, 0x00, 0x04, 0xC0, 0x20};
  // xf works on the caller's vector and not on a copy: Set_Font shows up in body[0] below. The
  // vector must therefore outlive xf.
  TXFDat xf(body);
  EXPECT_EQ(xf.Get_Font(), 1);
  EXPECT_EQ(xf.Get_Format(), 164);
  // Bytes 4 and 5 read as 0xFFF5. The low digit 5 has bit 2 set, the style flag, and the upper
  // twelve bits give the parent 0xFFF.
  EXPECT_TRUE(xf.Get_IsStyle());
  EXPECT_EQ(xf.Get_Parent(), 0xFFF);
  // Byte 6 is 0x21: the low bits give horizontal alignment 1, the next digit vertical alignment 2.
  EXPECT_EQ(xf.Get_HAlign(), 1);
  EXPECT_EQ(xf.Get_VAlign(), 2);
  EXPECT_EQ(xf.GetBorderStyle(10, 0), 1);
  EXPECT_EQ(xf.GetBorderStyle(10, 4), 1);
  EXPECT_EQ(xf.GetBorderColorIndex(12, 0), 0x40);
  // The word at offset 12 is 0xC040. Its low seven bits are the colour index 0x40 and its top two
  // bits the diagonal style 3.
  EXPECT_EQ(xf.Get_DiagonalStyle(), 3);
  EXPECT_EQ(xf.Get_CellPattern(), 1);
  EXPECT_EQ(xf.Get_CellFgColorIndex(), 0x40);
  // The word at offset 18 is 0x20C0: the low seven bits give 0x40 for the foreground, the next
  // seven give 0x41 for the background.
  EXPECT_EQ(xf.Get_CellBgColorIndex(), 0x41);
  xf.Set_Font(7);
  // The pattern sits in the top six bits, so 0xFC000000 reads back as 0x3F, the largest value the
  // field can hold.
  xf.Set_Options14(0xFC000000u);
  EXPECT_EQ(body[0], 7);
  EXPECT_EQ(xf.Get_CellPattern(), 0x3F);
  std::vector<uint8_t> shortBody(10);
  EXPECT_THROW(TXFDat(shortBody).Get_Options18(), ERangeError);
}

TEST(StyleValuesTest, AlignmentProtectionAndUsedColours) {
  TVevCellAlignment a = TVevCellAlignment::Create(), b = TVevCellAlignment::Create();
  EXPECT_TRUE(a == b);
  b.RelativeIndent = -1;
  EXPECT_FALSE(a == b);
  // Unequal values may share a hash in general; the check is there to show that RelativeIndent
  // takes part in it.
  EXPECT_NE(a.GetHashCode(), b.GetHashCode());
  TVevProtection p = TVevProtection::Create();
  EXPECT_FALSE(p.Locked || p.Hidden);
  EXPECT_FALSE((p == TVevProtection{true, false}));

  TUsedColorDictionary colors;
  // A colour's flag stays true once any call has set it, in either order: colour 1 gets true then
  // false, colour 2 false then true.
  colors.AddColor(1, true);
  colors.AddColor(1, false);
  colors.AddColor(2, false);
  colors.AddColor(2, true);
  colors.AddColor(3, false);
  EXPECT_TRUE(colors.GetFlag(1));
  EXPECT_TRUE(colors.GetFlag(2));
  EXPECT_FALSE(colors.GetFlag(3));
  // Collecting into a set keeps the check free of the dictionary's iteration order.
  std::set<uint32_t> keys;
  for (uint32_t c : colors) keys.insert(c);
  EXPECT_EQ(keys, (std::set<uint32_t>{1, 2, 3}));
}
