// The anchor of a drawing object: its checked corners, clamped offsets, 0- and 1-based forms and
// its place in pixels.
#include <gtest/gtest.h>

#include "FakeSizes.h"
#include "../core/ErrorOf.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/workbook/ExcelMetrics.h"

using namespace sarvex;
using namespace sarvex::test;

TEST(ClientAnchorTest, CornersCheckedAndOffsetsClamped) {
  const int32_t lastRow = TVevConsts::Get_Max_Rows() + 1;
  EXPECT_EQ(ErrorOf([] { TClientAnchor(TVevAnchorType::MoveAndResize, -1, 0, 0, 0, 1, 0, 1, 0); }),
            u"Invalid row index: \"-1\"");
  EXPECT_EQ(ErrorOf([&] { TClientAnchor(TVevAnchorType::MoveAndResize, 0, 0, 0, 0, lastRow + 1, 0, 1, 0); }),
            u"Invalid row index: \"" + std::u16string(u"1048577") + u"\"");
  EXPECT_EQ(ErrorOf([] { TClientAnchor(TVevAnchorType::MoveAndResize, 0, 0, 0, 0, 0, 0, 20000, 0); }),
            u"Invalid column index: \"20000\"");
  EXPECT_EQ(ErrorOf([] { TClientAnchor(true, TVevAnchorType::MoveAndResize, -5, 0, -5, 0, 70000, 0, 20000, 0); }),
            u"(no error)");

  TClientAnchor a(TVevAnchorType::MoveNoResize, 0, 300, 0, 2000, 1, -3, 1, -5);
  EXPECT_EQ(a.Get_Dy1(), 255);
  EXPECT_EQ(a.Get_Dx1(), 1024);
  EXPECT_EQ(a.Get_Dy2(), 0);
  EXPECT_EQ(a.Get_Dx2(), 0);
  EXPECT_EQ(a.CellAnchorType, TCellAnchorType::TwoCell);

  // Inc and Dec move the cells only; the XLSX kind is no part of equality; Null has no value.
  const TClientAnchor b = a.Inc();
  EXPECT_EQ(b.Row1, 1);
  EXPECT_EQ(b.Col2, 2);
  EXPECT_EQ(b.Get_Dx1(), 1024);
  EXPECT_EQ(b.Dec(), a);
  TClientAnchor c = a;
  c.CellAnchorType = TCellAnchorType::Absolute;
  EXPECT_EQ(c, a);
  EXPECT_FALSE(TClientAnchor::Null() == TClientAnchor());
  EXPECT_TRUE(TClientAnchor::Null().IsNull());
  EXPECT_EQ(TClientAnchor::Null().Row1, -1);
  TClientAnchor high = TClientAnchor::Null();
  high.Row1 = 2147483647;
  EXPECT_THROW(high.Inc(), EIntOverflow);
}

TEST(ClientAnchorTest, PixelsFromRowAndColumnSizes) {
  TFakeSizes sizes;
  // 7 pixels per digit without a font service: 2048 units are 56 pixels.
  EXPECT_EQ(TExcelMetrics::GetFont0Width(sizes), 7.0);
  EXPECT_DOUBLE_EQ(TClientAnchor::Cw(sizes, 2), 56);
  EXPECT_DOUBLE_EQ(TClientAnchor::Rh(sizes, 2), 20);
  const TClientAnchor a = TClientAnchor(TVevAnchorType::MoveAndResize, 0, 127, 1, 512, 2, 255, 3, 0).Inc();
  EXPECT_EQ(a.Dx1Pix(sizes), 28);
  EXPECT_EQ(a.Dy1Pix(sizes), 10); // 127 x 20 / 255 = 9.96
  EXPECT_EQ(a.Dy2Pix(sizes), 20);
  EXPECT_EQ(a.Dx2Pix(sizes), 0);
  sizes.RowHeights[1] = 0; // a hidden row counts 0 pixels
  double top, left, height, width;
  a.CalcImageCoords(sizes, top, left, height, width);
  EXPECT_DOUBLE_EQ(top, 0);
  EXPECT_DOUBLE_EQ(left, 56 + 28);
  EXPECT_DOUBLE_EQ(height, 20 + 20);
  EXPECT_DOUBLE_EQ(width, 28 + 56);
  // Shown formulas make columns twice as wide.
  sizes.ShowFormulas = true;
  EXPECT_EQ(a.Dx1Pix(sizes), 56);
  // A second corner before the first gives no size; one inside a single cell its difference.
  TClientAnchor(TVevAnchorType::MoveAndResize, 5, 0, 5, 0, 2, 0, 2, 0).Inc().CalcImageCoords(sizes, height, width);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(width, 0);
  TClientAnchor(TVevAnchorType::MoveAndResize, 4, 51, 4, 256, 4, 204, 4, 768).Inc().CalcImageCoords(sizes, height, width);
  EXPECT_DOUBLE_EQ(height, 12);
  EXPECT_DOUBLE_EQ(width, 56);
}
