/*
 * Checks a list of column runs in two ways. Each editing case starts from the same three runs,
 * applies one operation and compares the whole list as text, so a lost, overlapping or unjoined
 * run shows up wherever it lies. The lookups then check what is reported for columns inside a run,
 * between runs, before the first one and past the list's end.
 */
#include "sarvex/workbook/RleList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace sarvex;

namespace {

// Runs as "first-last=level".
std::string Dump(const TRleList& list) {
  std::string r;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto* k = static_cast<const TKeepTogetherInfo*>(list.AtPos(i));
    r += (r.empty() ? "" : " ") + std::to_string(k->FirstCol) + "-" + std::to_string(k->LastCol) + "=" +
         std::to_string(k->Level);
  }
  return r;
}

void Put(TRleList& list, int first, int last, int level) {
  list.Add(std::make_unique<TKeepTogetherInfo>(first, last, level));
}

} // namespace

TEST(RleListTest, OperationsKeepRunsSortedDisjointAndJoined) {
  struct Case {
    const char* name;
    std::function<void(TRleList&)> change;
    const char* runs;
  };
  // Every case starts from 2-4=1 6-8=2 10-20=1 in a list of columns 0..30.
  const Case cases[] = {
      {"add inside splits", [](TRleList& l) { Put(l, 12, 13, 5); }, "2-4=1 6-8=2 10-11=1 12-13=5 14-20=1"},
      {"add equal next to a run joins", [](TRleList& l) { Put(l, 5, 5, 1); }, "2-5=1 6-8=2 10-20=1"},
      {"add equal bridging joins both", [](TRleList& l) { Put(l, 9, 9, 2); }, "2-4=1 6-9=2 10-20=1"},
      {"add over several replaces", [](TRleList& l) { Put(l, 3, 15, 7); }, "2-2=1 3-15=7 16-20=1"},
      {"add equal over a gap joins", [](TRleList& l) { Put(l, 5, 12, 1); }, "2-20=1"},
      {"add clamps to the list", [](TRleList& l) { Put(l, 25, 99, 3); }, "2-4=1 6-8=2 10-20=1 25-30=3"},
      {"set null cuts", [](TRleList& l) { l.SetNull(3, 11); }, "2-2=1 12-20=1"},
      {"insert splits and shifts", [](TRleList& l) { l.InsertRange(7, 3); }, "2-4=1 6-6=2 10-11=2 13-23=1"},
      {"insert pushes runs off the end", [](TRleList& l) { l.InsertRange(0, 15); }, "17-19=1 21-23=2 25-30=1"},
      {"delete joins equal neighbours", [](TRleList& l) { l.DeleteRange(5, 5); }, "2-15=1"},
      {"delete inside a run", [](TRleList& l) { l.DeleteRange(12, 3); }, "2-4=1 6-8=2 10-17=1"},
      {"move a column", [](TRleList& l) { l.MoveCol(6, 0); }, "0-0=2 2-4=1 7-8=2 10-20=1"},
      {"move onto itself keeps it", [](TRleList& l) { l.MoveCol(6, 6); }, "2-4=1 6-8=2 10-20=1"},
      {"copy an empty column clears", [](TRleList& l) { l.CopyCol(0, 7); }, "2-4=1 6-6=2 8-8=2 10-20=1"},
      {"copy outside is ignored", [](TRleList& l) { l.CopyCol(2, 31); }, "2-4=1 6-8=2 10-20=1"},
      {"set a property over runs and gaps",
       [](TRleList& l) {
         // The range cuts runs at its edges and has gaps in it. Runs inside get the change as they
         // are (1 becomes 11), while a gap is first filled by the second callback at level 0 and
         // then changed, so column 5 ends at 10.
         l.SetProp(
             3, 11, [](TRleItem& r) { static_cast<TKeepTogetherInfo&>(r).Level += 10; },
             [](int32_t f, int32_t t) { return std::make_unique<TKeepTogetherInfo>(f, t, 0); });
       },
       "2-2=1 3-4=11 5-5=10 6-8=12 9-9=10 10-11=11 12-20=1"},
  };
  for (const Case& c : cases) {
    TRleList list(30);
    Put(list, 2, 4, 1);
    Put(list, 6, 8, 2);
    Put(list, 10, 20, 1);
    c.change(list);
    EXPECT_EQ(Dump(list), c.runs) << c.name;
  }
}

TEST(RleListTest, LookUps) {
  TRleList list(30);
  Put(list, 2, 4, 1);
  Put(list, 10, 20, 1);
  int32_t index = 7;
  EXPECT_EQ(list.GetItem(3, index), list.AtPos(0));
  EXPECT_EQ(index, 0);
  // On a miss inside the list the index names the run before the column: 7 lies after run 0, and
  // column 1 has none before it, hence -1.
  EXPECT_EQ(list.GetItem(7, index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.GetItem(1, index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.GetItem(31, index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.ColBinarySearch(10), 1);
  // Not found is the complement of the place where a run for column 5 would go, position 1 between
  // the two.
  EXPECT_EQ(list.ColBinarySearch(5), ~1);
  EXPECT_THROW(list.AtPos(2), std::exception);
}
