// Range operations of a sheet: page breaks follow whole rows and columns only, and merged areas
// are merged, listed and looked up.
#include <gtest/gtest.h>

#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;

namespace {
struct TRangeNewSheet {
  TRangeNewSheet() : Sheet(&Globals, false, false, NewGuid()) { Sheet.EnsureRequiredRecords(); }
  TWorkbookGlobals Globals;
  TWorkSheet Sheet;
  TSheetInfo Info{0, 0, 0, &Globals, &Globals, &Sheet, &Sheet, false};
};
const int RangeMaxRow = TVevConsts::Get_Max_Rows();
const int RangeMaxCol = TVevConsts::Get_Max_Columns();
} // namespace

TEST(SheetRangeTest, PageBreaksFollowWholeRowsAndColumnsOnly) {
  TRangeNewSheet t;
  THPageBreakList& rows = t.Sheet.SheetGlobals->HPageBreaks;
  TVPageBreakList& cols = t.Sheet.SheetGlobals->VPageBreaks;
  rows.AddBreak(12, false);
  cols.AddBreak(8, false);
  // Two copies of rows 5-7 at row 10: six rows inserted there.
  t.Sheet.InsertAndCopyRange(TXlsCellRange(4, 0, 6, RangeMaxCol), 9, 0, 2, 0, 0, TVevInsertMode::InsertWholeRows, t.Info);
  EXPECT_TRUE(rows.HasPageBreak(18));
  // Cells that do not span all columns leave the breaks alone.
  t.Sheet.InsertAndCopyRange(TXlsCellRange(4, 0, 6, 3), 9, 0, 1, 0, 0, TVevInsertMode::InsertShiftDown, t.Info);
  EXPECT_TRUE(rows.HasPageBreak(18));
  // Three whole columns deleted once before the break pull it back by three.
  t.Sheet.DeleteRange(TXlsCellRange(0, 1, RangeMaxRow, 3), 0, 1, t.Info);
  EXPECT_TRUE(cols.HasPageBreak(5));
  t.Sheet.DeleteRange(TXlsCellRange(0, 1, 5, 3), 0, 1, t.Info);
  EXPECT_TRUE(cols.HasPageBreak(5));
  // A refused insertion leaves the breaks where they were.
  t.Sheet.Cells->SetValue(RangeMaxRow, 0, TCellValue(1.0), -1);
  EXPECT_ANY_THROW(
      t.Sheet.InsertAndCopyRange(TXlsCellRange(0, 0, 0, RangeMaxCol), 0, 0, 1, 0, 0, TVevInsertMode::InsertWholeRows, t.Info));
  EXPECT_TRUE(rows.HasPageBreak(18));
}

TEST(SheetRangeTest, MergedAreas) {
  TRangeNewSheet t;
  TSheet& s = t.Sheet;
  s.MergeCells(0, 0, 1, 1);
  s.MergeCells(2, 2, 1, 1); // corners swapped
  EXPECT_EQ(s.CellMergedListCount(), 1);
  EXPECT_EQ(s.CellMergedBounds(1, 1), TXlsCellRange(0, 0, 2, 2));
  EXPECT_EQ(s.CellMergedBounds(5, 5), TXlsCellRange(5, 5, 5, 5));
  EXPECT_EQ(s.CellMergedList(0), TXlsCellRange(1, 1, 3, 3));
  for (int index : {-1, 1}) EXPECT_EQ(s.CellMergedList(index), TXlsCellRange(1, 1, 1, 1));
  s.MergeCells(4, 0, 4, 3);
  s.UnMergeCells(0, 0, 2, 1); // no area has these bounds
  EXPECT_EQ(s.CellMergedListCount(), 2);
  s.UnMergeCells(2, 2, 0, 0);
  EXPECT_EQ(s.CellMergedListCount(), 1);
  // Moving a range takes the areas inside it along and cuts away the parts of those it lands on.
  s.MergeCells(8, 0, 9, 1);
  s.MoveRange(TXlsCellRange(4, 0, 4, 3), 8, 0, t.Info);
  EXPECT_EQ(s.CellMergedListCount(), 2);
  EXPECT_EQ(s.CellMergedBounds(8, 2), TXlsCellRange(8, 0, 8, 3));
  EXPECT_EQ(s.CellMergedBounds(9, 1), TXlsCellRange(9, 0, 9, 1));
}

TEST(SheetRangeTest, UnmergingEveryAreaInARange) {
  TRangeNewSheet t;
  TSheet& s = t.Sheet;
  s.MergeCells(0, 0, 1, 1);
  s.MergeCells(3, 0, 6, 1); // sticks out of rows 0-4
  s.UnMergeAllCellsInRange(4, 3, 0, 0, true); // corners given bottom-right first
  EXPECT_EQ(s.CellMergedListCount(), 1);
  EXPECT_EQ(s.CellMergedBounds(3, 0), TXlsCellRange(3, 0, 6, 1));
  s.UnMergeAllCellsInRange(0, 0, 4, 3, false);
  EXPECT_EQ(s.CellMergedListCount(), 0);
}
