// Range operations of the cell store: insertions, deletions, copies and moves of ranges, rows and
// columns, the limits checked before anything moves, and clearing.
#include "sarvex/workbook/CellList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetInfo.h"
#include "CellStore.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_CellListRangeTest {

using namespace sarvex;

namespace {

struct TStore : test::TCellStore {
  TSheetInfo Info{0, 0, 0, &Globals, &Globals, nullptr, nullptr, false};

  // Rows 1-6, columns A-D, each cell holding (row * 10 + column) 1-based: A1 = 11, D6 = 64.
  void Fill(int rows = 6, int cols = 4) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) Cells.SetValue(r, c, TCellValue(double((r + 1) * 10 + c + 1)), -1);
  }

  // The first rows and columns as text: numbers, "b" for a blank, "." for no cell; rows end in
  // "|".
  std::string Picture(int rows = 8, int cols = 5) const {
    std::string out;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        TCell cell;
        Cells.GetCell(r, c, cell);
        if (c) out += ' ';
        if (cell.Get_IsEmpty())
          out += '.';
        else if (cell.Get_IsBlank())
          out += 'b';
        else
          out += std::to_string(static_cast<int>(cell.GetValue(nullptr).Value));
      }
      out += '|';
    }
    return out;
  }
  int XF(int row, int col) const { return Cells.GetXFFormat(row, col, -1); }
};

// The XLS message code an action raises, or -1.
int XlsCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int>(e.ErrorCode());
  }
  return -1;
}

const int MaxCol = TVevConsts::Get_Max_Columns();
const int MaxRow = TVevConsts::Get_Max_Rows();

} // namespace

TEST(CellListRangeTest, InsertingCopiesOfRangesRowsAndColumns) {
  struct TCase {
    const char* Name;
    TXlsCellRange Source;
    TVevInsertMode Mode;
    int DestRow, DestCol, RowCopies, ColCopies, CopyMode;
    const char* Expected;
  };
  const TCase cases[] = {
      // B2:C2 copied once below itself: only columns B and C move down.
      {"partial row", TXlsCellRange(1, 1, 1, 2), TVevInsertMode::InsertShiftDown, 2, 1, 1, 0, 0,
       "11 12 13 14 .|21 22 23 24 .|31 22 23 34 .|41 32 33 44 .|51 42 43 54 .|61 52 53 64 .|. 62 63 . .|. . . . .|"},
      // Two copies of row 5 inserted above row 3: the former row 5 is now row 7.
      {"whole rows", TXlsCellRange(4, 0, 4, MaxCol), TVevInsertMode::InsertWholeRows, 2, 0, 2, 0, 0,
       "11 12 13 14 .|21 22 23 24 .|51 52 53 54 .|51 52 53 54 .|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|"},
      // Copy mode 2 makes room and copies nothing.
      {"room only", TXlsCellRange(0, 0, 1, MaxCol), TVevInsertMode::InsertWholeRows, 1, 0, 1, 0, 2,
       "11 12 13 14 .|. . . . .|. . . . .|21 22 23 24 .|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|"},
      // Copy mode 5 copies formats only: blanks where the source has cells.
      {"formats only", TXlsCellRange(0, 0, 0, 1), TVevInsertMode::InsertShiftDown, 0, 0, 1, 0, 5,
       "b b 13 14 .|11 12 23 24 .|21 22 33 34 .|31 32 43 44 .|41 42 53 54 .|51 52 63 64 .|61 62 . . .|. . . . .|"},
      // Columns B:C copied twice to their right, in rows 1-2 only.
      {"partial columns", TXlsCellRange(0, 1, 1, 2), TVevInsertMode::InsertShiftRight, 0, 3, 0, 2, 0,
       "11 12 13 12 13|21 22 23 22 23|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
      // Column A inserted whole before itself.
      {"whole column", TXlsCellRange(0, 0, MaxRow, 0), TVevInsertMode::InsertWholeColumns, 0, 0, 0, 1, 0,
       "11 11 12 13 14|21 21 22 23 24|31 31 32 33 34|41 41 42 43 44|51 51 52 53 54|61 61 62 63 64|. . . . .|. . . . .|"},
      // A source past the stored rows inserted past them too leaves everything where it was.
      {"beyond the rows", TXlsCellRange(20, 0, 21, MaxCol), TVevInsertMode::InsertWholeRows, 30, 0, 1, 0, 0,
       "11 12 13 14 .|21 22 23 24 .|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
  };
  for (const TCase& c : cases) {
    TStore s;
    s.Fill();
    s.Cells.InsertAndCopyRange(c.Source, c.Mode, c.DestRow, c.DestCol, c.RowCopies, c.ColCopies, c.CopyMode, s.Info);
    EXPECT_EQ(s.Picture(), c.Expected) << c.Name;
  }
}

TEST(CellListRangeTest, CopiesKeepFormatsAndWholeRowsTheirHeights) {
  TStore s;
  s.Fill();
  s.Cells.SetFormat(4, 1, 9);
  s.Cells.SetRowHeight(4, 600);
  s.Cells.InsertAndCopyRange(TXlsCellRange(4, 0, 4, MaxCol), TVevInsertMode::InsertWholeRows, 1, 0, 1, 0, 0, s.Info);
  EXPECT_EQ(s.XF(1, 1), 9);
  EXPECT_EQ(s.Cells.RowHeight(1, false), 600);
  EXPECT_EQ(s.Cells.RowHeight(5, false), 600); // the source, moved down
  // A partial copy keeps the row heights where they were.
  s.Cells.InsertAndCopyRange(TXlsCellRange(5, 1, 5, 1), TVevInsertMode::InsertShiftDown, 2, 1, 1, 0, 0, s.Info);
  EXPECT_EQ(s.XF(2, 1), 9);
  EXPECT_NE(s.Cells.RowHeight(2, false), 600);
}

TEST(CellListRangeTest, DeletingRowsCellsAndColumns) {
  struct TCase {
    const char* Name;
    TXlsCellRange Range;
    int RowCount, ColCount;
    const char* Expected;
  };
  const TCase cases[] = {
      {"whole rows 3-4", TXlsCellRange(2, 0, 3, MaxCol), 1, 0,
       "11 12 13 14 .|21 22 23 24 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|. . . . .|. . . . .|"},
      {"B3:C4 shift up", TXlsCellRange(2, 1, 3, 2), 1, 0,
       "11 12 13 14 .|21 22 23 24 .|31 52 53 34 .|41 62 63 44 .|51 . . 54 .|61 . . 64 .|. . . . .|. . . . .|"},
      {"B1:B2 shift left", TXlsCellRange(0, 1, 1, 1), 0, 1,
       "11 13 14 . .|21 23 24 . .|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
      {"whole column A", TXlsCellRange(0, 0, MaxRow, 0), 0, 1,
       "12 13 14 . .|22 23 24 . .|32 33 34 . .|42 43 44 . .|52 53 54 . .|62 63 64 . .|. . . . .|. . . . .|"},
  };
  for (const TCase& c : cases) {
    TStore s;
    s.Fill();
    s.Cells.DeleteRange(c.Range, c.RowCount, c.ColCount, s.Info);
    EXPECT_EQ(s.Picture(), c.Expected) << c.Name;
  }
  // Whole rows take their row settings along.
  TStore s;
  s.Fill();
  s.Cells.SetRowHeight(5, 700);
  s.Cells.DeleteRange(TXlsCellRange(1, 0, 2, MaxCol), 1, 0, s.Info);
  EXPECT_EQ(s.Cells.RowHeight(3, false), 700);
  EXPECT_EQ(s.Cells.Get_Count(), 4);
}

TEST(CellListRangeTest, MovingRanges) {
  struct TCase {
    const char* Name;
    TXlsCellRange Range;
    int NewRow, NewCol;
    const char* Expected;
  };
  const TCase cases[] = {
      // One row down: row 2 moves before row 1 is written over it.
      {"A1:B2 to A2", TXlsCellRange(0, 0, 1, 1), 1, 0,
       ". . 13 14 .|11 12 23 24 .|21 22 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
      {"C5:D6 to A1", TXlsCellRange(4, 2, 5, 3), 0, 0,
       "53 54 13 14 .|63 64 23 24 .|31 32 33 34 .|41 42 43 44 .|51 52 . . .|61 62 . . .|. . . . .|. . . . .|"},
      {"whole rows 1-2 to 6", TXlsCellRange(0, 0, 1, MaxCol), 5, 0,
       ". . . . .|. . . . .|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|11 12 13 14 .|21 22 23 24 .|. . . . .|"},
  };
  for (const TCase& c : cases) {
    TStore s;
    s.Fill();
    s.Cells.MoveRange(c.Range, c.NewRow, c.NewCol, s.Info);
    EXPECT_EQ(s.Picture(), c.Expected) << c.Name;
  }
}

TEST(CellListRangeTest, ARefusedShiftLeavesTheStoreUnchanged) {
  TStore s;
  s.Fill();
  s.Cells.SetValue(MaxRow, 2, TCellValue(5.0), -1);
  s.Cells.SetValue(3, MaxCol, TCellValue(6.0), -1);
  const std::string before = s.Picture();
  // Row MaxRow holds a cell in column C: pushing column C down is refused, column A is not.
  EXPECT_EQ(XlsCode([&] {
              s.Cells.InsertAndCopyRange(TXlsCellRange(0, 2, 0, 2), TVevInsertMode::InsertShiftDown, 0, 2, 1, 0, 0, s.Info);
            }),
            49);
  EXPECT_EQ(XlsCode([&] {
              s.Cells.InsertAndCopyRange(TXlsCellRange(0, 0, MaxRow, 0), TVevInsertMode::InsertWholeColumns, 0, 0, 0, 1,
                                         0, s.Info);
            }),
            50);
  EXPECT_EQ(s.Picture(), before);
  TCell last;
  s.Cells.GetCell(MaxRow, 2, last);
  EXPECT_FALSE(last.Get_IsEmpty());
  s.Cells.GetCell(3, MaxCol, last);
  EXPECT_FALSE(last.Get_IsEmpty());
  s.Cells.InsertAndCopyRange(TXlsCellRange(0, 0, 0, 0), TVevInsertMode::InsertShiftDown, 0, 0, 1, 0, 2, s.Info);
  EXPECT_EQ(s.Picture(2, 2), ". 12|11 22|");
}

TEST(CellListRangeTest, ClearingValuesFormatsOrBoth) {
  TStore s;
  s.Cells.SetValue(0, 0, TCellValue(1.0), 7);
  s.Cells.SetFormat(0, 1, 8);
  s.Cells.SetValue(0, 2, TCellValue(3.0), -1);
  TStore values;
  values.Cells.SetValue(0, 0, TCellValue(1.0), 7);
  values.Cells.SetFormat(0, 1, 8);

  s.Cells.ClearFormats(TXlsCellRange(0, 0, 0, 1));
  EXPECT_EQ(s.Picture(1, 3), "1 . 3|");
  EXPECT_EQ(s.XF(0, 0), 0);

  values.Cells.ClearDataButNoFormats(TXlsCellRange(0, 0, 0, 1));
  EXPECT_EQ(values.Picture(1, 2), "b b|");
  EXPECT_EQ(values.XF(0, 0), 7);

  s.Cells.ClearRange(TXlsCellRange(0, 0, 0, MaxCol));
  EXPECT_EQ(s.Picture(1, 3), ". . .|");
}

} // namespace file_CellListRangeTest
