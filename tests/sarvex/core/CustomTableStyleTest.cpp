/*
 * Checks custom table styles, which hold a name, two usage flags and up to 28 optional sections,
 * each with a stripe size and a format. A format pairs its settings with masks that say which of
 * them apply, and much of the testing concerns how those masks steer equality. The tests change
 * one thing at a time and then bring both sides back into line, so each later check relies on the
 * state left by the earlier ones.
 */
#include <gtest/gtest.h>

#include "sarvex/core/CustomTableStyle.h"
#include "sarvex/core/VevMessages.h"

using namespace sarvex;

namespace {

const TExcelColor Red = TExcelColor::FromArgb(255, 0, 0);
const TExcelColor Blue = TExcelColor::FromArgb(0, 0, 255);

// Also checks that Equals gives the same answer both ways and that equal formats share a hash, so
// every comparison below tests all three.
bool Same(const TTableFormat& a, const TTableFormat& b) {
  const bool equal = a.Equals(&b);
  EXPECT_EQ(equal, b.Equals(&a));
  if (equal) {
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  }
  return equal;
}

} // namespace

TEST(CustomTableStyleTest, ElementsInOrder) {
  EXPECT_EQ(TableStyleElementNames.size(), 28u);
  // The names are indexed by the enum's values, so the two must keep the same order.
  EXPECT_EQ(TableStyleElementNames[static_cast<int>(TTableStyleType::WholeTable)], u"wholeTable");
  EXPECT_EQ(TableStyleElementNames[static_cast<int>(TTableStyleType::SecondColumnStripe)], u"secondColumnStripe");
  EXPECT_EQ(TableStyleElementNames[static_cast<int>(TTableStyleType::BlankRow)], u"blankRow");
  EXPECT_EQ(TableStyleElementNames[static_cast<int>(TTableStyleType::PageFieldValues)], u"pageFieldValues");
  EXPECT_EQ(static_cast<int>(TTableStyleType::PageFieldValues), 27);
}

TEST(CustomTableStyleTest, ElementFormatsCompareOnlyWhatTheirMasksSelect) {
  TTableFormat a, b;
  a.Font.Color = Red;
  b.Font.Color = Blue;
  // The colours differ, but no mask selects them, so they don't count.
  EXPECT_TRUE(Same(a, b));
  a.ApplyFont.ApplyColor = b.ApplyFont.ApplyColor = true;
  EXPECT_FALSE(Same(a, b));
  b.Font.Color = Red;
  EXPECT_TRUE(Same(a, b));

  // Only a is bold. The colour mask is set and the style masks are not, so the formats still
  // match.
  a.Font.Style = TVevFontStyles::Bold;
  EXPECT_TRUE(Same(a, b));
  a.ApplyFont.ApplyStrikeout = b.ApplyFont.ApplyStrikeout = true; // either flag compares the whole set
  EXPECT_FALSE(Same(a, b));
  b.Font.Style = TVevFontStyles::Bold;
  a.Font.Underline = TVevUnderline::Double;
  EXPECT_TRUE(Same(a, b));
  a.ApplyFont.ApplyUnderline = true;
  EXPECT_FALSE(Same(a, b)); // the masks differ now
  b.ApplyFont.ApplyUnderline = true;
  EXPECT_FALSE(Same(a, b));
  b.Font.Underline = TVevUnderline::Double;
  EXPECT_TRUE(Same(a, b));

  // The fill always counts, whatever its mask says.
  a.Fill = TVevFillPattern::Create();
  a.Fill.Pattern = TVevPatternStyle::Solid;
  a.Fill.FgColor = Red;
  EXPECT_FALSE(Same(a, b));
  b.Fill = a.Fill;
  b.Fill.BgColor = Blue; // ignored for a solid fill
  EXPECT_TRUE(Same(a, b));
  b.ApplyFill = TTableApplyFill::Create(true, true, false);
  // The fills are equal here; the difference in their masks is enough.
  EXPECT_FALSE(Same(a, b));
  a.ApplyFill = TTableApplyFill::Create(true, true, false);

  // Sides count only when selected.
  a.Borders.Vertical = TVevOneBorder::Create(TVevBorderStyle::Thin, Red);
  EXPECT_TRUE(Same(a, b));
  a.ApplyBorders.ApplyVertical = b.ApplyBorders.ApplyVertical = true;
  EXPECT_FALSE(Same(a, b));
  b.Borders.Vertical = TVevOneBorder::Create(TVevBorderStyle::Thin, Red);
  EXPECT_TRUE(Same(a, b));
  EXPECT_TRUE(a.Get_HasBorderBlock());
  EXPECT_TRUE(a.Get_HasFontBlock());
  EXPECT_FALSE(TTableFormat::Create()->Get_HasFontBlock());
  EXPECT_FALSE(a.Equals(nullptr));

  const auto clone = a.Clone();
  EXPECT_TRUE(Same(*clone, a));
}

TEST(CustomTableStyleTest, SectionsAndRangeChecks) {
  const auto style = TCustomTableStyle_Create();
  EXPECT_EQ(style->Get_SectionCount(), 28);
  // A valid index without a section gives null, unlike an index out of range, which throws.
  EXPECT_EQ(style->Get_Item(27), nullptr);
  for (int32_t bad : {28, -1}) {
    try {
      style->Get_Item(bad);
      ADD_FAILURE() << bad;
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(e.Code(), VevErr::ParameterNotInRange);
      // The message carries the parameter name, the rejected value and the permitted range, 0 to
      // 27.
      EXPECT_EQ(e.Message(), TVevMessages::GetString(VevErr::ParameterNotInRange, {u"section", bad, 0, 27}));
    }
  }
  EXPECT_THROW(style->CreateSection(28), ESarvexCoreException);
  EXPECT_THROW(style->DeleteSection(-1), ESarvexCoreException);

  TCustomTableStyleSection* header = style->CreateSection(1);
  header->StripeSize = 2;
  header->Format->ApplyFont.ApplyColor = true;
  EXPECT_EQ(style->Get_Item(TTableStyleType::HeaderRow), header);
  // Creating a section where one exists replaces it with a blank one, so header must not be used
  // after this call.
  TCustomTableStyleSection* fresh = style->CreateSection(1);
  EXPECT_EQ(fresh->StripeSize, 0);
  EXPECT_TRUE(fresh->Format->ApplyFont.Get_IsEmpty());
  style->DeleteSection(1);
  EXPECT_EQ(style->Get_Item(1), nullptr);
}

TEST(CustomTableStyleTest, StyleEqualityHashAndClone) {
  const auto a = TCustomTableStyle_Create(), b = TCustomTableStyle_Create();
  a->Set_Name(u"TableStyle1");
  // The names differ only in case, and the styles must still be equal and share a hash.
  b->Set_Name(u"tablestyle1");
  for (const auto& s : {a, b}) {
    s->Set_CanBeUsedAsTable(true);
    s->CreateSection(5)->StripeSize = 2;
  }
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  EXPECT_FALSE(a->Equals(nullptr));

  b->Get_Item(5)->StripeSize = 3;
  EXPECT_FALSE(a->Equals(b.get()));
  b->Get_Item(5)->StripeSize = 2;
  // Even a section left at its defaults makes the styles differ from one that lacks it.
  b->CreateSection(6);
  EXPECT_FALSE(a->Equals(b.get()));
  b->DeleteSection(6);
  b->Set_CanBeUsedAsPivotTable(true);
  EXPECT_FALSE(a->Equals(b.get()));
  b->Set_CanBeUsedAsPivotTable(false);
  // Everything else is back in line by now, so the name alone must make the difference.
  b->Set_Name(u"TableStyle2");
  EXPECT_FALSE(a->Equals(b.get()));

  const auto clone = a->Clone();
  EXPECT_TRUE(clone->Equals(a.get()));
  EXPECT_EQ(clone->Get_Name(), u"TableStyle1");
  // The clone must own its sections and formats; if they were shared, this change would show up in
  // a.
  clone->Get_Item(5)->Format->ApplyBorders.ApplyTop = true;
  EXPECT_FALSE(a->Get_Item(5)->Format->ApplyBorders.ApplyTop);
  EXPECT_FALSE(clone->Equals(a.get()));
}
