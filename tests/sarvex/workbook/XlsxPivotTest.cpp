// Edge arithmetic of pivot ranges when cells are inserted, deleted and moved, and the records'
// rules for which sheet they follow.
#include <gtest/gtest.h>

#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/XlsxPivot.h"

using namespace sarvex;

namespace {
// Used as the highest 0-based index, not as a count: a range ending at MaxRow reaches the last row
// of the sheet.
const int32_t MaxRow = TVevConsts::Get_Max_Rows();
const int32_t MaxCol = TVevConsts::Get_Max_Columns();

// A block of whole rows; Cols makes one of whole columns. Ranges move only if the block spans
// their full width or height, which these always do.
TXlsCellRange Rows(int32_t top, int32_t bottom) { return TXlsCellRange(top, 0, bottom, MaxCol); }
TXlsCellRange Cols(int32_t left, int32_t right) { return TXlsCellRange(0, left, MaxRow, right); }
} // namespace

// Ranges are 0-based (top, left, bottom, right); negative counts delete the block.
TEST(RangeManipulator, InsertAndDeleteMoveTheEdgesTheyReach) {
  // Rows and Cols count repeats of the block, not single rows: Rows(25, 27) once is 3 rows.
  // Deleting rows 8 to 11 from 9 to 19 drops the top to 8 and the bottom by 4 to 15. MinExtra is
  // how far the bottom must stay below the top: deleting 5 and 6 from 4 to 6 would leave row 4
  // alone, but with 1 it ends at 5.
  const struct {
    const char* What;
    TXlsCellRange Range, Block;
    int32_t Rows, MinExtra, Cols;
    TXlsCellRange Expected;
  } cases[] = {
      {"3 rows inserted above", TXlsCellRange(4, 0, 19, 3), Rows(1, 1), 3, 0, 0, TXlsCellRange(7, 0, 22, 3)},
      {"rows inserted below", TXlsCellRange(4, 0, 19, 3), Rows(25, 27), 1, 0, 0, TXlsCellRange(4, 0, 19, 3)},
      {"rows inserted inside grow it", TXlsCellRange(4, 0, 19, 3), Rows(10, 12), 1, 0, 0, TXlsCellRange(4, 0, 22, 3)},
      {"block starting at the last row", TXlsCellRange(4, 0, 10, 3), Rows(10, 12), 1, 0, 0, TXlsCellRange(4, 0, 13, 3)},
      {"partial columns leave rows", TXlsCellRange(4, 0, 19, 3), TXlsCellRange(1, 1, 1, 5), 3, 0, 0,
       TXlsCellRange(4, 0, 19, 3)},
      {"rows deleted above", TXlsCellRange(9, 0, 19, 2), Rows(2, 4), -1, 1, 0, TXlsCellRange(6, 0, 16, 2)},
      {"rows deleted across the top", TXlsCellRange(9, 0, 19, 2), Rows(8, 11), -1, 1, 0, TXlsCellRange(8, 0, 15, 2)},
      {"rows deleted across the bottom", TXlsCellRange(4, 0, 9, 2), Rows(7, 10), -1, 0, 0, TXlsCellRange(4, 0, 6, 2)},
      {"a location keeps two rows", TXlsCellRange(4, 0, 6, 2), Rows(5, 6), -1, 1, 0, TXlsCellRange(4, 0, 5, 2)},
      {"last row of the sheet stays", TXlsCellRange(4, 0, MaxRow, 2), Rows(0, 1), -1, 0, 0,
       TXlsCellRange(2, 0, MaxRow, 2)},
      {"bottom cut to the sheet", TXlsCellRange(4, 0, MaxRow - 1, 2), Rows(0, 1), 1, 0, 0,
       TXlsCellRange(6, 0, MaxRow, 2)},
      {"columns inserted left", TXlsCellRange(2, 1, 6, 3), Cols(0, 0), 0, 1, 2, TXlsCellRange(2, 3, 6, 5)},
      {"columns deleted inside", TXlsCellRange(2, 1, 6, 5), Cols(2, 3), 0, 1, -1, TXlsCellRange(2, 1, 6, 3)},
  };
  for (const auto& c : cases) {
    // The range is changed in place, so each case works on a copy.
    TXlsCellRange r = c.Range;
    TRangeManipulator::ArrangeInsertRange(r, c.Block, c.Rows, c.MinExtra, c.Cols);
    EXPECT_EQ(r, c.Expected) << c.What;
  }
}

TEST(RangeManipulator, EdgesPushedOffTheSheetRaiseAndDeletionsThatEmptyAreFound) {
  // Five rows inserted at the top would push even the top edge off the sheet, which raises. A
  // bottom edge that alone passes the end is only cut, as in the cases above.
  TXlsCellRange low(MaxRow - 1, 0, MaxRow, 2);
  try {
    TRangeManipulator::ArrangeInsertRange(low, Rows(0, 0), 5, 1, 0);
    ADD_FAILURE();
  } catch (const ESarvexException& e) {
    EXPECT_NE(std::string(e.what()).find("Too many rows"), std::string::npos) << e.what();
  }
  TXlsCellRange right(0, MaxCol, 3, MaxCol);
  // The last two arguments are the block's new top left corner. The block moves one column right,
  // which takes a range in the last column off the sheet.
  EXPECT_THROW(TRangeManipulator::ArrangeMoveRange(right, TXlsCellRange(0, MaxCol - 1, 5, MaxCol), 0, MaxCol), ESarvexException);
  TXlsCellRange moved(2, 2, 3, 3);
  TRangeManipulator::ArrangeMoveRange(moved, TXlsCellRange(1, 1, 5, 5), 10, 0);
  // The block goes from (1, 1) to (10, 0), so the range shifts by 9 rows and -1 columns: row 2
  // becomes 11, column 2 becomes 1.
  EXPECT_EQ(moved, TXlsCellRange(11, 1, 12, 2));
  // Rows 6 to 8 lie outside the moved block, and a range only partly inside it stays where it is.
  TXlsCellRange outside(2, 2, 8, 3);
  TRangeManipulator::ArrangeMoveRange(outside, TXlsCellRange(1, 1, 5, 5), 10, 0);
  EXPECT_EQ(outside, TXlsCellRange(2, 2, 8, 3));

  // A range is emptied only when the deleted block covers all of it: 9 to 11 lies within 8 to 11,
  // but 9 to 12 keeps a row. A positive count is an insertion and empties nothing.
  EXPECT_TRUE(TRangeManipulator::IsEmptiedBy(TXlsCellRange(9, 0, 11, 2), Rows(8, 11), -1, 0));
  EXPECT_FALSE(TRangeManipulator::IsEmptiedBy(TXlsCellRange(9, 0, 12, 2), Rows(8, 11), -1, 0));
  EXPECT_FALSE(TRangeManipulator::IsEmptiedBy(TXlsCellRange(9, 0, 11, 2), Rows(8, 11), 1, 0));
  EXPECT_TRUE(TRangeManipulator::IsEmptiedBy(TXlsCellRange(9, 2, 11, 3), Cols(1, 4), 0, -1));
}

// A cache source follows the sheet its text names in any letter case; a location only changes on
// its own sheet.
TEST(XlsxPivotRecords, SourcesFollowTheirSheetAndLocationsTheirOwn) {
  TCacheSourceRecord source;
  source.WorksheetSource = TWorksheetSource{TXlsCellRange(4, 0, 19, 3), u"", u"Données"};
  // The sheet is matched by name, accented letters included, and the -1 does not keep the source
  // from moving.
  source.ArrangeInsertRange(Rows(1, 1), 3, 0, TPivotRangeChange{0, u"DONNÉES", -1});
  EXPECT_EQ(source.WorksheetSource->Range, TXlsCellRange(7, 0, 22, 3));
  source.ArrangeInsertRange(Rows(1, 1), 3, 0, TPivotRangeChange{1, u"Other", -1});
  EXPECT_EQ(source.WorksheetSource->Range, TXlsCellRange(7, 0, 22, 3));

  TXlsxPivotLocationRecord location;
  location.Ref = TXlsCellRange(2, 0, 6, 3);
  // The change with numbers 0 and 1 leaves the location alone; the one with 1 and 1 moves it down
  // a row.
  location.ArrangeInsertRange(Rows(0, 0), 1, 0, TPivotRangeChange{0, u"Data", 1});
  EXPECT_EQ(location.Ref, TXlsCellRange(2, 0, 6, 3));
  location.ArrangeInsertRange(Rows(0, 0), 1, 0, TPivotRangeChange{1, u"Report", 1});
  EXPECT_EQ(location.Ref, TXlsCellRange(3, 0, 7, 3));
  auto copy = location.ClonePivotRecord();
  // The cast to a reference throws if the clone is of another type, so this checks the type as
  // well as the copied range.
  EXPECT_EQ(dynamic_cast<TXlsxPivotLocationRecord&>(*copy).Ref, TXlsCellRange(3, 0, 7, 3));
}
