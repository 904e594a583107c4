// The hyperlinks of a sheet: the order they are written in, and how they follow inserted,
// copied, deleted, moved and cleared cells; an insertion that would push one off the sheet
// changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../records/RecordingStream.h"
#include "../core/ErrorOf.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/SheetInfo.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

TSheetInfo Context(int32_t insSheet, int32_t formulaSheet) {
  return TSheetInfo(insSheet, formulaSheet, formulaSheet, nullptr, nullptr, nullptr, nullptr, false);
}

// Rows are 1-based here, as the cases are told; every link spans columns B to C.
void AddRows(THLinkList& list, int32_t first, int32_t last, std::u16string text = u"http://x") {
  list.Add(THLinkRecord::CreateNew(TXlsCellRange(first - 1, 1, last - 1, 2),
                                   THyperLink::Create(THyperLinkType::URL, std::move(text), u"", u"", u"")));
}

// Each link's 1-based rows, in list order.
std::vector<std::pair<int32_t, int32_t>> Rows(const THLinkList& list) {
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (int32_t i = 0; i < list.Get_Count(); ++i)
    rows.emplace_back(list.Get_Item(i)->FirstRow + 1, list.Get_Item(i)->LastRow + 1);
  return rows;
}

using R = std::vector<std::pair<int32_t, int32_t>>;

TXlsCellRange WholeRows(int32_t first, int32_t last) {
  return TXlsCellRange(first - 1, 0, last - 1, TVevConsts::Get_Max_Columns());
}

} // namespace

TEST(HLinkList, WritesItsLinksByPositionAndLeavesThemSorted) {
  THLinkList list;
  TRecordingStream empty;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  list.SaveToStream(empty, saveData, nullptr);
  EXPECT_TRUE(empty.Bytes.empty());
  EXPECT_EQ(list.TotalSize(nullptr), 0);

  AddRows(list, 8, 8);
  AddRows(list, 2, 2);
  AddRows(list, 5, 5);
  TRecordingStream out;
  list.SaveToStream(out, saveData, nullptr);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), list.TotalSize(nullptr));
  EXPECT_EQ(Rows(list), (R{{2, 2}, {5, 5}, {8, 8}}));
  EXPECT_EQ(out.Bytes[4], 1); // the first HLINK written is the one at row 2

  // Part of the sheet: only the links touching it.
  const TXlsCellRange part(3, 0, 5, 5);
  TRecordingStream some;
  list.SaveToStream(some, saveData, &part);
  EXPECT_EQ(static_cast<int64_t>(some.Bytes.size()), list.TotalSize(&part));
  EXPECT_EQ(list.TotalSize(&part), list.TotalSize(nullptr) / 3);
}

TEST(HLinkList, InsertedRowsMoveGrowAndCopyLinks) {
  TSheetInfo self = Context(0, 0);
  {
    THLinkList list;
    AddRows(list, 1, 2);
    AddRows(list, 4, 4);
    AddRows(list, 2, 5);
    // Two empty rows at row 3.
    list.InsertAndCopyRange(WholeRows(3, 3), TVevInsertMode::InsertWholeRows, 2, 0, 2, 0, 2, self);
    EXPECT_EQ(Rows(list), (R{{1, 2}, {6, 6}, {2, 7}}));
  }
  struct TCase {
    int32_t SourceTop, SourceBottom, DestRow, Count, CopyMode;
    R Before, After;
  };
  const TCase cases[] = {
      // Two copies of rows 1-3 at row 10: a clone at rows 10-12 and one at 13-15.
      {1, 3, 10, 2, 0, {{1, 3}}, {{1, 3}, {10, 12}, {13, 15}}},
      {1, 3, 10, 2, 2, {{1, 3}}, {{1, 3}}},
      // One copy of rows 10-12 at row 5: the source was pushed to rows 13-15, the clone is at 5-7.
      {10, 12, 5, 1, 0, {{10, 12}}, {{13, 15}, {5, 7}}},
  };
  for (const TCase& c : cases) {
    THLinkList list;
    for (const auto& [a, b] : c.Before) AddRows(list, a, b);
    list.InsertAndCopyRange(WholeRows(c.SourceTop, c.SourceBottom), TVevInsertMode::InsertWholeRows, c.DestRow - 1, 0,
                            c.Count, 0, c.CopyMode, self);
    EXPECT_EQ(Rows(list), c.After) << c.SourceTop << " " << c.CopyMode;
  }
}

TEST(HLinkList, AnInsertionThatWouldPushALinkOffTheSheetChangesNothing) {
  TSheetInfo self = Context(0, 0);
  const int32_t last = TVevConsts::Get_Max_Rows() + 1;
  THLinkList list;
  AddRows(list, 10, 10);
  AddRows(list, last - 1, last - 1);
  AddRows(list, 20, 20);
  // The link at row 10 comes first in the list: it must not have moved when the one near the
  // end refuses.
  EXPECT_EQ(XlsErrorOf([&] {
              list.InsertAndCopyRange(WholeRows(5, 5), TVevInsertMode::InsertWholeRows, 4, 0, 3, 0, 2, self);
            }),
            XlsErr{49});
  EXPECT_EQ(Rows(list), (R{{10, 10}, {last - 1, last - 1}, {20, 20}}));
  EXPECT_EQ(XlsErrorOf([&] {
              list.CheckInsertRange(WholeRows(5, 5), 4, 0, 3, 0, TVevInsertMode::InsertWholeRows, self);
            }),
            XlsErr{49});
  // The same columns to the right.
  THLinkList cols;
  cols.Add(THLinkRecord::CreateNew(TXlsCellRange(0, TVevConsts::Get_Max_Columns(), 0, TVevConsts::Get_Max_Columns()),
                                   THyperLink::Null()));
  EXPECT_EQ(XlsErrorOf([&] {
              cols.InsertAndCopyRange(TXlsCellRange(0, 3, TVevConsts::Get_Max_Rows(), 3),
                                      TVevInsertMode::InsertWholeColumns, 0, 3, 0, 1, 2, self);
            }),
            XlsErr{50});
}

TEST(HLinkList, DeletedMovedAndClearedCellsTakeTheirLinks) {
  TSheetInfo self = Context(0, 0);
  THLinkList list;
  AddRows(list, 3, 4);
  AddRows(list, 6, 7);
  AddRows(list, 2, 5);
  list.DeleteRange(WholeRows(3, 4), 1, 0, self);
  EXPECT_EQ(Rows(list), (R{{4, 5}, {2, 3}}));

  // Moving rows 1-2 to row 10: the links there go, the moved ones arrive.
  THLinkList moved;
  AddRows(moved, 1, 2);
  AddRows(moved, 10, 10);
  AddRows(moved, 30, 30);
  moved.MoveRange(WholeRows(1, 2), 9, 0, Context(1, 0));
  EXPECT_EQ(Rows(moved), (R{{1, 2}, {10, 10}, {30, 30}}));
  moved.MoveRange(WholeRows(1, 2), 9, 0, self);
  EXPECT_EQ(Rows(moved), (R{{10, 11}, {30, 30}}));

  THLinkList cleared;
  AddRows(cleared, 2, 3);
  AddRows(cleared, 4, 9);
  cleared.ClearRange(WholeRows(1, 5));
  EXPECT_EQ(Rows(cleared), (R{{4, 9}}));
}

TEST(HLinkList, CopiesLinksOfARangeAndRefusesToCopyItself) {
  THLinkList source, dest;
  AddRows(source, 2, 3, u"http://a");
  AddRows(source, 3, 9, u"http://b"); // reaches out of the range: not copied
  dest.CopyObjectsFrom(nullptr, WholeRows(1, 5), 0, 0, nullptr);
  EXPECT_EQ(dest.Get_Count(), 0);
  dest.CopyObjectsFrom(&source, WholeRows(1, 5), 10, 1, nullptr);
  ASSERT_EQ(dest.Get_Count(), 1);
  EXPECT_EQ(dest.Get_Item(0)->GetCellRange(), TXlsCellRange(11, 2, 12, 3));
  EXPECT_EQ(dest.Get_Item(0)->Text, u"http://a");
  // A copy onto its own list finds the links there before the first copy is added.
  source.CopyObjectsFrom(&source, WholeRows(1, 9), 20, 0, nullptr);
  EXPECT_EQ(Rows(source), (R{{2, 3}, {3, 9}, {22, 23}, {23, 29}}));

  EXPECT_EQ(XlsErrorOf([&] { source.CopyFrom(source, nullptr); }), XlsErr::ErrInternal);
  EXPECT_EQ(source.Get_Count(), 4);
  const auto copy = source.Clone(nullptr);
  EXPECT_EQ(Rows(*copy), Rows(source));

  // Loop meets the links there when it starts, even when the action adds some.
  int met = 0;
  source.Loop(WholeRows(1, 100), false, [&](THLinkRecord& link) {
    ++met;
    source.Add(link.CloneLink());
  });
  EXPECT_EQ(met, 4);
  EXPECT_EQ(source.Get_Count(), 8);
}
