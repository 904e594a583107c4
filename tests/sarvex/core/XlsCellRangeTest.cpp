/*
 * Checks cell ranges: their bounds and moves, reading them from text, the top cell of several
 * ranges, and ranges that span sheets. Bounds are inclusive, and a separate HasValue flag tells a
 * null range from a set one. Whole-column text and the full range depend on the grid limits in
 * force, which one test switches for its remaining lines.
 */
#include "sarvex/core/XlsCellRange.h"

#include <gtest/gtest.h>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {
namespace {

TEST(TXlsCellRange, BoundsSizesAndMoves) {
  const TXlsCellRange null = TXlsCellRange::Null();
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ((std::array{null.Top, null.Left, null.Bottom, null.Right}), (std::array{-1, -1, -1, -1}));
  // All bounds are -1, so the inclusive count is -1 - (-1) + 1 = 1 even for a null range.
  EXPECT_EQ(null.RowCount(), 1);
  EXPECT_EQ(null.ColCount(), 1);

  const TXlsCellRange r(1, 2, 3, 5);
  EXPECT_EQ((std::array{r.Top, r.Left, r.Bottom, r.Right}), (std::array{1, 2, 3, 5}));
  EXPECT_EQ(r.RowCount(), 3);
  EXPECT_EQ(r.ColCount(), 4);
  EXPECT_TRUE(r.Contains(3, 5));
  EXPECT_FALSE(r.Contains(4, 5));
  // The arguments are the new top left corner, not distances; three rows and four columns end at
  // 12 and 23.
  EXPECT_EQ(r.Offset(10, 20), TXlsCellRange(10, 20, 12, 23));
  // Inserting whole columns ignores the row given and starts at row 0; whole rows do the same to
  // the column.
  EXPECT_EQ(r.OffsetForIns(10, 20, TVevInsertMode::InsertWholeColumns), TXlsCellRange(0, 20, 2, 23));
  EXPECT_EQ(r.OffsetForIns(10, 20, TVevInsertMode::InsertWholeRows), TXlsCellRange(10, 0, 12, 3));
  EXPECT_EQ(r.Transpose(), TXlsCellRange(2, 1, 5, 3));
  EXPECT_EQ(r.Dec().Inc(), r);
  EXPECT_FALSE(null.Dec().HasValue);

  TXlsCellRange unset = r;
  // The flag takes part in equality, so identical bounds are not enough.
  unset.HasValue = false;
  EXPECT_NE(unset, r);
  EXPECT_EQ(r.GetHashCode(), TXlsCellRange(1, 2, 3, 5).GetHashCode());

  EXPECT_EQ(TXlsCellRange::FullRange(), TXlsCellRange(1, 1, 1048576, 16384));
  TVevConsts::TLimitsScope older(1);
  EXPECT_EQ(TXlsCellRange::FullRange(), TXlsCellRange(1, 1, 65536, 256));
}

TEST(TXlsCellRange, ReadsRangeText) {
  EXPECT_EQ(TXlsCellRange(u" A1:B3 "), TXlsCellRange(1, 1, 3, 2));
  // Corners stay in the order written, so Top may exceed Bottom.
  EXPECT_EQ(TXlsCellRange(u"B3:A1"), TXlsCellRange(3, 2, 1, 1));
  EXPECT_EQ(TXlsCellRange(u"B2"), TXlsCellRange(2, 2, 2, 2));
  EXPECT_EQ(TXlsCellRange(u"A:C"), TXlsCellRange(1, 1, 1048576, 3));
  try {
    TXlsCellRange bad(u"");
    FAIL();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Message(), u"Invalid range: \"\". A valid range is for example A1:A2");
  }
  for (std::u16string_view text : {u"Sheet1!A1", u"A1:"}) {
    try {
      TXlsCellRange bad(text);
      FAIL();
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(e.Message(), u"Invalid Cell: \"" + std::u16string(text) + u"\"");
    }
  }
  TXlsCellRange kept = TXlsCellRange::Null();
  kept.Set_CellRef(u"A1:B2");
  // Setting the text fills in the bounds but does not turn a null range into a set one.
  EXPECT_FALSE(kept.HasValue);
  EXPECT_EQ(kept.Bottom, 2);
  TXlsCellRange unchanged(1, 2, 3, 4);
  // Text that fails to parse must leave the old bounds whole, not half overwritten.
  EXPECT_THROW(unchanged.Set_CellRef(u"A1:"), ESarvexCoreException);
  EXPECT_EQ(unchanged, TXlsCellRange(1, 2, 3, 4));
}

TEST(TXlsCellRange, CalcTopCell) {
  const TXlsCellRange ranges[] = {TXlsCellRange(4, 2, 6, 3), TXlsCellRange(1, 5, 9, 7)};
  // The smallest top (1) and smallest left (2) come from different ranges; passing true gives one
  // more of each, 2 and 3.
  const TCellAddress top = TXlsCellRange::CalcTopCell(ranges, true);
  EXPECT_EQ(top.Row(), 2);
  EXPECT_EQ(top.Col(), 3);
  EXPECT_EQ(TXlsCellRange::CalcTopCell({}, true), TCellAddress(1, 1));
  const TXlsCellRange outside[] = {TXlsCellRange(-5, 0, 0, 0)};
  EXPECT_THROW(TXlsCellRange::CalcTopCell(outside, false), ESarvexCoreException);
}

TEST(TXls3DRange, OneCellAndEquality) {
  EXPECT_TRUE(TXls3DRange::Create(2, 2, 5, 3, 5, 3).IsOneCell());
  // One position on two sheets is two cells.
  EXPECT_FALSE(TXls3DRange::Create(1, 2, 5, 3, 5, 3).IsOneCell());
  EXPECT_FALSE(TXls3DRange::Null().IsOneCell());
  EXPECT_EQ(TXls3DRange::Create(1, 2, 3, 4, 5, 6), TXls3DRange::Create(1, 2, 3, 4, 5, 6));
  EXPECT_NE(TXls3DRange::Create(1, 2, 3, 4, 5, 6), TXls3DRange::Create(1, 3, 3, 4, 5, 6));
}

} // namespace
} // namespace sarvex
