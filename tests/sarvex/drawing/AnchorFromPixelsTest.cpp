// Anchors built from pixel sizes and offsets, containment, heights in twentieths of a point, and
// the sheet metrics of measured fonts.
#include <gtest/gtest.h>

#include "FakeSizes.h"
#include "../core/ErrorOf.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/workbook/ExcelMetrics.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// A sheet with a chosen default font that keeps the measured width.
class TFontSizes : public TFakeSizes {
public:
  explicit TFontSizes(std::u16string name, int32_t size20, TVevFontStyles style = TVevFontStyles::None) {
    Font.Name = std::move(name);
    Font.Size20 = size20;
    Font.Style = style;
  }
  TVevFont GetDefaultFont() const override { return Font; }
  TCachedFontWidth GetCachedFont0() const override { return Cache; }
  void SetCachedFont0(const TCachedFontWidth& value) override {
    Cache = value;
    ++Stores;
  }
  TVevFont Font;
  TCachedFontWidth Cache;
  int Stores = 0;
};

} // namespace

TEST(AnchorFromPixelsTest, SizeInPixelsSpansCellsAndStaysInTheSheet) {
  TFakeSizes sizes; // rows 20 px, columns 56 px
  // 30 px into a 20 px row: with spanning the object starts 10 px into the next row.
  const TClientAnchor a(TVevAnchorType::MoveAndResize, 3, 30, 2, 0, 40, 100, &sizes);
  EXPECT_EQ(a.Row1, 4);
  EXPECT_EQ(a.Dy1Pix(sizes), 10);
  EXPECT_EQ(a.Row2, 6);
  EXPECT_EQ(a.Get_Dy2(), 128); // 10 px into row 6
  EXPECT_EQ(a.Col2, 3);
  double height, width;
  a.CalcImageCoords(sizes, height, width);
  EXPECT_NEAR(height, 40, 0.1);
  EXPECT_NEAR(width, 100, 0.1);
  EXPECT_NEAR(a.CalcImageHeightInternal(sizes), 600, 2);

  // Both corners in pixels; without spanning an offset past the cell stops at its edge.
  const TClientAnchor capped(TVevAnchorType::MoveAndResize, 3, 30, 2, 0, 5, 0, 4, 0, &sizes, false);
  EXPECT_EQ(capped.Row1, 3);
  EXPECT_EQ(capped.Get_Dy1(), 255);
  const TClientAnchor spanned(TVevAnchorType::MoveAndResize, 3, 30, 2, 0, 5, 0, 4, 0, &sizes, true);
  EXPECT_EQ(spanned.Row1, 4);
  EXPECT_EQ(spanned.Dy1Pix(sizes), 10);

  // Too tall or too wide for what lies below or to the right: moved back into the sheet.
  const int32_t lastRow = TVevConsts::Get_Max_Rows() + 1, lastCol = TVevConsts::Get_Max_Columns() + 1;
  const TClientAnchor low(TVevAnchorType::MoveAndResize, lastRow - 1, 0, lastCol - 1, 0, 100, 200, &sizes);
  EXPECT_EQ(low.Row2, lastRow);
  EXPECT_EQ(low.Get_Dy2(), 254);
  EXPECT_EQ(low.Col2, lastCol);
  EXPECT_EQ(low.Get_Dx2(), 1023);
  EXPECT_EQ(low.Row1, lastRow - 4);
  EXPECT_EQ(low.Col1, lastCol - 3);
  EXPECT_EQ(low.Dx1Pix(sizes), 56 - 32); // 200 px = 3 columns of 56 less 32

  EXPECT_EQ(ErrorOf([] { TClientAnchor(TVevAnchorType::MoveAndResize, 1, 0, 1, 0, 10, 10, nullptr); }),
            u"There is no open file.");
  // Hidden (zero) rows never divide.
  sizes.RowHeights[2] = 0;
  const TClientAnchor hidden(TVevAnchorType::MoveAndResize, 2, 5, 1, 0, 2, 5, 1, 0, &sizes, false);
  EXPECT_EQ(hidden.Get_Dy1(), 0);
  // An offset into a zero-width (hidden) column counts in the default width: it is kept, and the
  // object still shows no width there.
  sizes.ColWidths[5] = 0;
  const TClientAnchor narrow(TVevAnchorType::MoveAndResize, 9, 0, 5, 0, 10, 12, 5, 32, &sizes, false);
  EXPECT_EQ(narrow.Col2, 5);
  EXPECT_EQ(narrow.Dx2Pix(sizes), 32);
  double narrowHeight = 0, narrowWidth = 0;
  narrow.CalcImageCoords(sizes, narrowHeight, narrowWidth);
  EXPECT_EQ(narrowWidth, 0);
}

TEST(AnchorFromPixelsTest, ContainsAndChildAnchors) {
  const TClientAnchor outer(TVevAnchorType::MoveAndResize, 2, 100, 2, 100, 10, 100, 10, 100);
  const TClientAnchor inside(TVevAnchorType::MoveAndResize, 2, 100, 3, 0, 10, 50, 9, 0);
  const TClientAnchor above(TVevAnchorType::MoveAndResize, 2, 99, 3, 0, 10, 50, 9, 0);
  const TClientAnchor right(TVevAnchorType::MoveAndResize, 3, 0, 3, 0, 9, 0, 10, 101);
  EXPECT_TRUE(TClientAnchor::Contains(outer, inside));
  EXPECT_TRUE(TClientAnchor::Contains(outer, outer));
  EXPECT_FALSE(TClientAnchor::Contains(outer, above));
  EXPECT_FALSE(TClientAnchor::Contains(outer, right));

  TClientAnchor child = inside;
  child.ChildAnchor = TChildAnchor::Create(0.1, 0.2, 0.5, 0.6);
  EXPECT_FALSE(child == inside);
  EXPECT_TRUE(child.Clone() == child);
  EXPECT_TRUE(TChildAnchor().IsNull());
  EXPECT_EQ(TClientAnchor::Get_Biff8Length(), 18);
}

TEST(AnchorFromPixelsTest, DigitWidthsOfMeasuredFonts) {
  struct Case {
    const char16_t* Name;
    int32_t Size20;
    double Width;
  };
  // Arial 10 and Calibri 11 are not measured; the others are, unhinted at 96 dpi.
  const Case cases[] = {{u"Arial", 200, 7},         {u"CALIBRI", 220, 7},  {u"DejaVu Sans", 200, 8},
                        {u"Liberation Sans", 200, 7}, {u"Carlito", 220, 7}, {u"DejaVu Sans", 400, 17}};
  for (const Case& c : cases) {
    TFontSizes sizes(c.Name, c.Size20);
    EXPECT_EQ(TExcelMetrics::GetFont0Width(sizes), c.Width) << c.Size20;
  }
  TFontSizes dejavu(u"DejaVu Sans", 200);
  TExcelMetrics::GetFont0Width(dejavu);
  TExcelMetrics::GetFont0Width(dejavu);
  EXPECT_EQ(dejavu.Stores, 1); // measured once, then cached
  EXPECT_EQ(dejavu.Cache.FontName, u"DejaVu Sans");
  EXPECT_NEAR(TExcelMetrics::ColMult(dejavu), 32, 1e-9);
  EXPECT_NEAR(TExcelMetrics::ColMultDisplay(dejavu), 33.358 * 7 / 8, 1e-9);
  dejavu.Font.Style = TVevFontStyles::Bold;
  TExcelMetrics::GetFont0Width(dejavu);
  EXPECT_EQ(dejavu.Stores, 2);
  // An unknown name takes the most similar font; it still has a width.
  TFontSizes unknown(u"No Such Font Anywhere", 200);
  EXPECT_GT(TExcelMetrics::GetFont0Width(unknown), 0);
  EXPECT_NEAR(TExcelMetrics::RowMultDisplay(unknown), 14.83, 1e-12);
}

TEST(AnchorFromPixelsTest, RowHeightsOfFonts) {
  TVevFont font;
  font.Size20 = 150;
  EXPECT_EQ(TExcelMetrics::GetRowHeightInPixels(font), 180);
  font.Size20 = 130;
  EXPECT_EQ(TExcelMetrics::GetRowHeightInPixels(font), 165);
  font.Size20 = 200;
  font.Name = u"times new roman";
  EXPECT_EQ(TExcelMetrics::GetRowHeightInPixels(font), 255);
  font.Name = u"DejaVu Sans";
  const int32_t measured = TExcelMetrics::GetRowHeightInPixels(font);
  EXPECT_GT(measured, 255);
  EXPECT_LT(measured, 400);
}
