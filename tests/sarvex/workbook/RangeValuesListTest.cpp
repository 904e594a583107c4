// Area lists of sheet objects: joining, following inserted, deleted, moved and copied cells,
// clearing, and BIFF8 range lists spread over records.
#include <gtest/gtest.h>

#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/RangeValuesList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using R = TXlsCellRange; // top, left, bottom, right (0-based)

namespace {
struct TSettings {
  bool KeepSingleCells = false, FitToBiff8 = false, MergeAdjacent = false, CollectCopies = false;
};

std::unique_ptr<TRangeValuesList> Make(std::vector<R> areas, TSettings s = {}, int32_t perRecord = 513) {
  return TRangeValuesList::FromXlsCellRange(perRecord, s.KeepSingleCells, s.FitToBiff8, s.MergeAdjacent,
                                            s.CollectCopies, areas, false);
}

std::vector<R> Areas(const TRangeValuesList& list) { return list.GetXlsCellRanges(false); }

struct TInfo {
  TWorkbookGlobals Globals;
  TSheetInfo Same{0, 0, 0, &Globals, &Globals, nullptr, nullptr, false};
  TSheetInfo Other{1, 0, 0, &Globals, &Globals, nullptr, nullptr, false};
};

const int MaxRow = TVevConsts::Get_Max_Rows();
const int MaxCol = TVevConsts::Get_Max_Columns();
} // namespace

TEST(RangeValuesListTest, AddAndMergeJoinsOnlyTouchingAreasOfTheSameSpan) {
  struct Case {
    const char* name;
    bool mergeAdjacent;
    R added;
    std::vector<R> expected;
  } cases[] = {
      {"rows below touch", true, R(5, 2, 9, 3), {R(0, 2, 9, 3)}},
      {"gap row", true, R(6, 2, 9, 3), {R(0, 2, 4, 3), R(6, 2, 9, 3)}},
      {"columns beside touch", true, R(0, 4, 4, 6), {R(0, 2, 4, 6)}},
      {"other columns", true, R(5, 2, 9, 4), {R(0, 2, 4, 3), R(5, 2, 9, 4)}},
      {"joining off", false, R(5, 2, 9, 3), {R(0, 2, 4, 3), R(5, 2, 9, 3)}},
  };
  for (const Case& c : cases) {
    auto list = Make({R(0, 2, 4, 3)}, {.MergeAdjacent = c.mergeAdjacent});
    list->AddAndMerge(std::make_unique<TExcelRange>(c.added.Top, c.added.Left, c.added.Bottom, c.added.Right));
    EXPECT_EQ(Areas(*list), c.expected) << c.name;
  }
}

TEST(RangeValuesListTest, DeletedAndInsertedRowsShiftCutAndDropAreas) {
  TInfo info;
  // Rows 4-10 deleted across the sheet.
  auto list = Make({R(2, 0, 5, 0), R(5, 1, 9, 1), R(8, 2, 20, 2)}, {.KeepSingleCells = true});
  list->ArrangeInsertRange(R(4, 0, 10, MaxCol), -1, 0, info.Same);
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(2, 0, 3, 0), R(4, 2, 13, 2)}));

  struct Case {
    const char* name;
    R block;
    int rows, cols;
    bool keepSingleCells;
    std::vector<R> expected;
  } cases[] = {
      // B1:E1 with cells inserted at B1 shifting down: B moves to B2 and, alone, is dropped.
      {"split, single piece dropped", R(0, 1, 0, 1), 1, 0, false, {R(0, 2, 0, 4)}},
      {"split, single piece kept", R(0, 1, 0, 1), 1, 0, true, {R(1, 1, 1, 1), R(0, 2, 0, 4)}},
      {"whole column inserted inside", R(0, 2, MaxRow, 2), 0, 1, false, {R(0, 1, 0, 5)}},
      {"cells inserted beside, other rows", R(1, 2, 4, 2), 0, 1, false, {R(0, 1, 0, 4)}},
      // Rows inserted in C..D only: B and E stay, C1:D1 moves down two rows.
      {"three pieces", R(0, 2, 1, 3), 1, 0, true, {R(0, 1, 0, 1), R(0, 4, 0, 4), R(2, 2, 2, 3)}},
      {"deleted whole", R(0, 0, 2, MaxCol), -1, 0, false, {}},
  };
  for (const Case& c : cases) {
    auto l = Make({R(0, 1, 0, 4)}, {.KeepSingleCells = c.keepSingleCells});
    l->ArrangeInsertRange(c.block, c.rows, c.cols, info.Same);
    EXPECT_EQ(Areas(*l), c.expected) << c.name;
  }
}

TEST(RangeValuesListTest, ShiftsStopAtTheGridEdge) {
  TExcelRange r(MaxRow - 2, 0, MaxRow, 0);
  EXPECT_TRUE(TRangeValuesList::AddRows(r, R(MaxRow - 3, 0, MaxRow - 3, MaxCol), 5));
  EXPECT_EQ(r.FirstRow, MaxRow);
  EXPECT_EQ(r.LastRow, MaxRow);
}

TEST(RangeValuesListTest, MovingCarriesTheInsideAndReplacesWhatTheDestinationHeld) {
  TInfo info;
  // A1:C2 moved to row 4: A1:B2 goes along; the parts of C3:C4 and A5:B6 the moved cells land
  // on go, the rest stays.
  auto list = Make({R(0, 0, 1, 1), R(2, 2, 3, 2), R(4, 0, 5, 1)}, {.KeepSingleCells = true});
  list->ArrangeMoveRange(R(0, 0, 1, 2), 3, 0, info.Same);
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(3, 0, 4, 1), R(5, 0, 5, 1), R(2, 2, 2, 2)}));
  // The notification for another sheet of the workbook changes nothing.
  auto other = Make({R(0, 0, 1, 1)});
  other->ArrangeMoveRange(R(0, 0, 1, 1), 5, 5, info.Other);
  EXPECT_EQ(Areas(*other), (std::vector<R>{R(0, 0, 1, 1)}));
}

TEST(RangeValuesListTest, ClearingRemovesOnlyThePartInside) {
  auto list = Make({R(0, 0, 4, 4), R(10, 10, 11, 11)}, {.KeepSingleCells = true});
  EXPECT_FALSE(list->ClearRange(R(20, 20, 21, 21)));
  EXPECT_TRUE(list->ClearRange(R(1, 1, 3, 3)));
  // The frame around the hole, as pieces: right, below, left, above.
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(10, 10, 11, 11), R(0, 4, 4, 4), R(4, 0, 4, 3), R(0, 0, 3, 0),
                                          R(0, 1, 0, 3)}));
}

TEST(RangeValuesListTest, CopiesAfterAnInsertionAndTheirGridCheck) {
  // Rows 2-3 repeated twice at row 10 (the source above), then rows 10-11 twice at row 2
  // (the source below: it stands at 14-15 after the insertion).
  auto list = Make({R(2, 0, 3, 1), R(1, 5, 3, 6)});
  list->CopyRangeExclusive(R(2, 0, 3, MaxCol), 10, 0, 2, 0);
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(2, 0, 3, 1), R(1, 5, 3, 6), R(10, 0, 11, 1), R(12, 0, 13, 1)}));
  auto below = Make({R(14, 0, 15, 1)});
  below->CopyRangeExclusive(R(10, 0, 11, MaxCol), 2, 0, 2, 0);
  EXPECT_EQ(Areas(*below), (std::vector<R>{R(14, 0, 15, 1), R(4, 0, 5, 1), R(2, 0, 3, 1)}));
  // A copy past the last row raises before anything is added.
  auto edge = Make({R(0, 0, 1, 0), R(2, 0, 3, 0)});
  EXPECT_THROW(edge->CopyRangeExclusive(R(0, 0, 3, MaxCol), MaxRow - 5, 0, 2, 0), ESarvexException);
  EXPECT_EQ(edge->Get_Count(), 2);
}

TEST(RangeValuesListTest, InclusiveCopiesCutStretchAndWiden) {
  // A3:A6 meets the source rows 2-3 partly; copied twice at row 10 it gives A11 and A13.
  auto list = Make({R(3, 0, 6, 0)}, {.KeepSingleCells = true, .FitToBiff8 = true, .MergeAdjacent = true,
                                      .CollectCopies = true});
  int minRow = 100, maxRow = -1, minCol = 100, maxCol = -1;
  list->CopyRangeInclusive(R(2, 0, 3, 3), 10, 5, 2, 0, true, minRow, maxRow, minCol, maxCol);
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(3, 0, 6, 0), R(11, 5, 11, 5), R(13, 5, 13, 5)}));
  EXPECT_EQ((std::vector<int>{minRow, maxRow, minCol, maxCol}), (std::vector<int>{11, 13, 5, 5}));
  // An area ending right above the inserted rows, in the source's columns, is stretched over them.
  auto stretch = Make({R(0, 0, 4, 0)}, {.KeepSingleCells = true, .MergeAdjacent = true});
  minRow = 100, maxRow = -1, minCol = 100, maxCol = -1;
  stretch->CopyRangeInclusive(R(4, 0, 4, 0), 5, 0, 3, 0, true, minRow, maxRow, minCol, maxCol);
  EXPECT_EQ(Areas(*stretch), (std::vector<R>{R(0, 0, 7, 0)}));
  EXPECT_EQ(maxRow, 7);
  // Without joining the list becomes the copies alone.
  auto copies = Make({R(0, 0, 4, 0)}, {.KeepSingleCells = true});
  copies->CopyRangeInclusiveWithoutMerge(R(4, 0, 4, 0), 5, 0, 3, 0, true, minRow, maxRow, minCol, maxCol);
  EXPECT_EQ(Areas(*copies), (std::vector<R>{R(5, 0, 7, 0)}));
  // A repeat onto rows or columns before the source moves nothing: the source is read where it
  // stands, and an area starting right after the copy is stretched over it.
  for (const bool down : {true, false}) {
    SCOPED_TRACE(down);
    const auto along = [&](int first, int last) { return down ? R(first, 0, last, 1) : R(0, first, 1, last); };
    const int rows = down ? 1 : 0, cols = down ? 0 : 1;
    for (const bool merge : {true, false}) {
      auto apart = Make({along(10, 11)}, {.KeepSingleCells = true, .MergeAdjacent = merge});
      apart->CopyRangeInclusive(along(10, 11), 0, 0, rows, cols, false, minRow, maxRow, minCol, maxCol);
      EXPECT_EQ(Areas(*apart), (std::vector<R>{along(10, 11), along(0, 1)}));
    }
    auto beside = Make({along(10, 11)}, {.KeepSingleCells = true, .MergeAdjacent = true});
    beside->CopyRangeInclusive(along(10, 11), down ? 8 : 0, down ? 0 : 8, rows, cols, false, minRow, maxRow, minCol,
                               maxCol);
    EXPECT_EQ(Areas(*beside), (std::vector<R>{along(8, 11)}));
    auto alone = Make({along(10, 11)}, {.KeepSingleCells = true});
    alone->CopyRangeInclusiveWithoutMerge(along(10, 11), 0, 0, rows, cols, false, minRow, maxRow, minCol, maxCol);
    EXPECT_EQ(Areas(*alone), (std::vector<R>{along(0, 1)}));
  }
}

TEST(RangeValuesListTest, MergingGrowsOverOverlappedAreas) {
  auto list = Make({R(0, 0, 1, 1), R(5, 5, 6, 6), R(20, 20, 21, 21)});
  int r1 = 1, c1 = 1, r2 = 5, c2 = 5;
  list->PreAddNewRange(r1, c1, r2, c2);
  EXPECT_EQ(R(r1, c1, r2, c2), R(0, 0, 6, 6));
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(20, 20, 21, 21)}));
  // A single cell and a reversed area change nothing, and are not added.
  for (R bad : {R(20, 20, 20, 20), R(21, 20, 20, 21), R(0, 0, MaxRow + 1, 0)}) {
    R b = bad;
    list->PreAddNewRange(b.Top, b.Left, b.Bottom, b.Right);
    list->AddNewRange(b.Top, b.Left, b.Bottom, b.Right);
    EXPECT_EQ(b, bad);
    EXPECT_EQ(list->Get_Count(), 1);
  }
}

TEST(RangeValuesListTest, AccessAndCopying) {
  auto list = TRangeValuesList::FromXlsCellRange(432, true, true, true, true,
                                                  std::vector<R>{R(3, 4, 5, 6), R(2, 8, 2, 8)}, true);
  EXPECT_EQ(Areas(*list), (std::vector<R>{R(2, 3, 4, 5), R(1, 7, 1, 7)}));
  EXPECT_EQ(list->GetXlsCellRanges(true)[0], R(3, 4, 5, 6));
  // The base cell follows the first area above or left of it.
  const TAddress base = list->MinCellBase0();
  EXPECT_EQ(base.Row, 1);
  EXPECT_EQ(base.Col, 7);
  EXPECT_TRUE(Make({})->MinCellBase0().IsNull());
  EXPECT_THROW(list->Get_Item(2), EArgumentOutOfRangeException);
  EXPECT_THROW(list->CopyFrom(list.get()), ESarvexException);
  auto copy = list->CreateEmpty();
  copy->CopyFrom(list.get());
  copy->CopyFrom(nullptr);
  list->Get_Item(0)->FirstRow = 0;
  EXPECT_EQ(copy->Get_Item(0)->FirstRow, 2);
  EXPECT_EQ(copy->Get_MaxRangesPerRecord(), 432);
}

TEST(RangeValuesListTest, RecordCountsAndSizes) {
  const auto list = Make({});
  struct Case {
    int count, records, lastSize;
  } cases[] = {{0, 1, 2}, {1, 1, 10}, {513, 1, 2 + 8 * 513}, {1026, 2, 2 + 8 * 513}, {1027, 3, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(list->RepeatCountR(c.count), c.records) << c.count;
    EXPECT_EQ(list->RecordSizeR(c.records - 1, c.count, 0), c.lastSize) << c.count;
    EXPECT_EQ(list->TotalSizeR(c.count, 0), 6LL * c.records + 8LL * c.count) << c.count;
  }
  EXPECT_EQ(list->RecordSizeR(0, 600, 12), 12 + 2 + 8 * 513);
}

TEST(RangeValuesListTest, Biff8ListsReadAndWrite) {
  std::vector<R> areas;
  for (int i = 0; i < 5; ++i) areas.push_back(R(i * 2, 1, i * 2 + 1, 2));
  const auto list = Make(areas, {}, 2); // two rectangles per record
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  for (int r = 0; r < list->RepeatCountR(5); ++r) list->SaveToStreamR(out, save, r);
  ASSERT_EQ(out.Bytes.size(), 3u * 2 + 5u * 8);
  EXPECT_EQ(out.Bytes[0], 2);
  EXPECT_EQ(out.Bytes[2 + 16], 2);
  EXPECT_EQ(out.Bytes[2 * 18], 1);
  // Rectangles inside a part of the sheet: rows 2-7 hold three, saved as 2 + 1.
  const R part(2, 0, 7, 5);
  EXPECT_EQ(list->CountRangeRecords(part), 3);
  EXPECT_EQ(list->NextInRange(part, 1), 2);
  EXPECT_EQ(list->NextInRange(part, 3), -1);
  test::TRecordingStream partOut;
  list->SaveRangeToStreamR(partOut, save, part, 3, 1);
  EXPECT_EQ(partOut.Bytes, (std::vector<uint8_t>{1, 0, 6, 0, 7, 0, 1, 0, 2, 0}));

  // The first record's body read back, its list continued in a continuation piece.
  // The third rectangle is cut by the end of the record.
  const std::vector<uint8_t> body{3, 0, 1, 0, 2, 0, 3, 0, 4, 0, 9, 0, 9, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF};
  std::unique_ptr<TContinueRecord> chain = std::make_unique<TContinueRecord>(0x3C, std::vector<uint8_t>{0, 0, 0xFF, 0});
  TxBaseRecord record(0x00E5, body, chain);
  auto read = Make({}, {.FitToBiff8 = true});
  read->LoadFromBiff8(record, 0);
  EXPECT_EQ(Areas(*read), (std::vector<R>{R(1, 3, 2, 4), R(9, 0, 9, 0), R(1, 0, MaxRow, MaxCol)}));
}

TEST(RangeValuesListTest, RangeListsPastTheirRecordRaise) {
  for (const std::vector<uint8_t>& body : {std::vector<uint8_t>{2, 0, 1, 0, 2, 0, 3, 0, 4, 0},
                                           std::vector<uint8_t>{0xFF, 0xFF}, std::vector<uint8_t>{1}}) {
    TxBaseRecord record(0x00E5, body);
    auto list = Make({});
    EXPECT_THROW(list->LoadFromBiff8(record, 0), ESarvexException) << body.size();
  }
}

TEST(RangeValuesListTest, WritingChecksTheXlsGridUnlessFitting) {
  test::TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  EXPECT_THROW(Make({R(70000, 0, 70001, 1)})->SaveToStreamR(out, save, 0), ESarvexException);
  EXPECT_THROW(Make({R(0, 300, 1, 301)})->SaveToStreamR(out, save, 0), ESarvexException);
  out.Bytes.clear();
  Make({R(0, 0, 70000, 300)}, {.FitToBiff8 = true})->SaveToStreamR(out, save, 0);
  EXPECT_EQ(out.Bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0}));
}
