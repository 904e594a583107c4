/*
 * Checks the bookkeeping for names that are removed from a list: positions are marked as
 * referenced or deleted, and the offsets then tell how far each later name moves down.
 */
#include "sarvex/workbook/DeletedRanges.h"

#include <gtest/gtest.h>

#include "sarvex/core/SarvexException.h"

using namespace sarvex;

TEST(DeletedRangesTest, RemovalsShiftLaterNames) {
  TDeletedRanges ranges(5, nullptr, nullptr);
  EXPECT_FALSE(ranges.Update);
  ranges.Reference(4);
  EXPECT_TRUE(ranges.Referenced(4));
  EXPECT_FALSE(ranges.Referenced(3));
  EXPECT_FALSE(ranges.Get_NeedsUpdate());  // unreferenced names alone change nothing
  ranges.AddNameForDelete(3);
  ranges.AddNameForDelete(1);
  // Each entry counts the deletions at or before its position, whatever their order: with 1 and 3
  // gone, position 4 becomes 4 - 2 = 2.
  EXPECT_EQ(ranges.Offsets, (std::vector<int32_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(4 - ranges.Offset(4), 2);
  EXPECT_TRUE(ranges.Get_NeedsUpdate());
}

TEST(DeletedRangesTest, EdgesOfTheRegister) {
  EXPECT_FALSE(TDeletedRanges(0, nullptr, nullptr).Get_NeedsUpdate());
  TDeletedRanges last(3, nullptr, nullptr);
  last.AddNameForDelete(2);
  EXPECT_TRUE(last.Get_NeedsUpdate());
  EXPECT_EQ(last.Offset(1), 0);
  // A position outside the register is refused, not written past the arrays.
  EXPECT_THROW(last.AddNameForDelete(3), ERangeError);
  EXPECT_THROW(last.Reference(-1), ERangeError);
}
