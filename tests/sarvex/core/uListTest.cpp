/*
 * Checks the growable list, the ListHelper operations on it, the merge sort and the stack. Most
 * tests fill a list, edit it through ListHelper and compare its items with an expected vector.
 * Capacity is checked beside the contents, since growth steps, trimming and clearing are part of
 * the expected behaviour. The list and the stack report a bad index with the same exception and
 * text, which ExpectIndexError verifies for both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sarvex/core/MergeSort.h"
#include "sarvex/core/uList.h"
#include "sarvex/core/uStack.h"

using namespace sarvex;

namespace {

// Both the type and the text must match. An exception of another type is not caught here and
// leaves the helper.
template <class F>
void ExpectIndexError(F f) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Index out of bounds");
  }
}

std::vector<int> Items(const TuList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

void Fill(TuList<int>& list, std::initializer_list<int> values) {
  for (int v : values) list.Add(v);
}

} // namespace

TEST(uListTest, GrowthDoublesThenAddsAThousand) {
  // Capacity doubles up to 1000 and grows by 1000 beyond that: 999 gives 1998, while 2024 gives
  // 3024. At 1000 both rules give 2000.
  const std::pair<int32_t, int32_t> next[] = {{0, 4}, {1, 2}, {4, 8}, {512, 1024}, {999, 1998}, {1000, 2000}, {2024, 3024}};
  for (auto [n, expected] : next) EXPECT_EQ(GetNextCapacity(n), expected) << n;
  // This is the smallest input that overflows: adding 1000 to it gives INT32_MAX + 1.
  EXPECT_THROW(GetNextCapacity(INT32_MAX - 999), std::overflow_error);

  TuList<int> list;
  EXPECT_EQ(list.Capacity(), 0);
  // Capacity right after adding the item with this 1-based number.
  const std::pair<int, int32_t> after[] = {{1, 4}, {5, 8}, {512, 512}, {513, 1024}, {1024, 1024},
                                           {1025, 2024}, {2025, 3024}, {3025, 4024}};
  int added = 0;
  for (auto [nth, capacity] : after) {
    // The counter carries over between rows, so one list grows through all the sizes. Add returns
    // the index of the new item, which here equals the value added.
    for (; added < nth; ++added) ASSERT_EQ(list.Add(added), added);
    EXPECT_EQ(list.Capacity(), capacity) << nth;
  }
  EXPECT_EQ(list.Count(), 3025);
  EXPECT_EQ(list[3024], 3024);

  // The request for 10 is raised to the 3025 items held, which still trims the previous capacity
  // of 4024.
  list.SetCapacity(10); // never below the count
  EXPECT_EQ(list.Capacity(), 3025);
  EXPECT_EQ(list.ToArray().size(), 3025u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  // A requested capacity is taken exactly, not rounded up to a growth step.
  EXPECT_EQ(ListCreator<int>::Create(7)->Capacity(), 7);
}

TEST(uListTest, BoundsChecksRaiseIndexOutOfBounds) {
  TuList<int> list;
  Fill(list, {1, 2, 3});
  ExpectIndexError([&] { list.GetItem(-1); });
  ExpectIndexError([&] { list.GetItem(3); });
  ExpectIndexError([&] { list.SetItem(3, 0); });
  // Insert accepts an index equal to the count, so with three items 4 is the first index too high.
  ExpectIndexError([&] { ListHelper::Insert(list, 4, 9); });
  ExpectIndexError([&] { ListHelper::Insert(list, -1, 9); });
  ExpectIndexError([&] { ListHelper::Delete(list, 3); });
  ExpectIndexError([&] { ListHelper::DeleteRange(list, 0, 4); });
  ExpectIndexError([&] { ListHelper::DeleteRange(list, -1, 1); });
  ExpectIndexError([&] { ListHelper::DeleteRange(list, 4, 0 + 1); });
  ExpectIndexError([&] { ListHelper::DeleteRange(list, 1, -1); });
  ExpectIndexError([&] { ListHelper::InsertRange(list, 4, std::span<const int>(std::vector<int>{1})); });
  const int one[] = {1};
  // The limit here is the source, not the list: two items are asked of a span that holds one.
  ExpectIndexError([&] { ListHelper::AddArrayByte(list, std::span<const int>(one), 2); });
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3})); // failed calls change nothing

  ListHelper::DeleteRange(list, 3, 0); // (count, 0) does nothing
  ListHelper::Insert(list, 3, 4);      // index = count appends
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3, 4}));
}

TEST(uListTest, EditingKeepsOrderAndReleasesVacatedSlots) {
  struct Case {
    const char* name;
    void (*edit)(TuList<int>&);
    std::vector<int> expected;
  };
  // The two partial range deletions differ in how many items must move down: three after removing
  // two, then one after removing three. Inserting an empty range does nothing even at index 9,
  // past the end, so the index is not checked in that case. Remove takes out only the first match,
  // so the 3 appended at the end survives. AddManyInts with a negative count adds nothing.
  const Case cases[] = {
      {"insert front", [](TuList<int>& l) { ListHelper::Insert(l, 0, 9); }, {9, 1, 2, 3, 4, 5}},
      {"insert middle", [](TuList<int>& l) { ListHelper::Insert(l, 2, 9); }, {1, 2, 9, 3, 4, 5}},
      {"delete first", [](TuList<int>& l) { ListHelper::Delete(l, 0); }, {2, 3, 4, 5}},
      {"delete last", [](TuList<int>& l) { ListHelper::Delete(l, 4); }, {1, 2, 3, 4}},
      {"range, long tail", [](TuList<int>& l) { ListHelper::DeleteRange(l, 0, 2); }, {3, 4, 5}},
      {"range, short tail", [](TuList<int>& l) { ListHelper::DeleteRange(l, 1, 3); }, {1, 5}},
      {"range, all", [](TuList<int>& l) { ListHelper::DeleteRange(l, 0, 5); }, {}},
      {"insert range", [](TuList<int>& l) { ListHelper::InsertRange<int>(l, 1, std::vector<int>{7, 8}); }, {1, 7, 8, 2, 3, 4, 5}},
      {"insert empty range", [](TuList<int>& l) { ListHelper::InsertRange<int>(l, 9, {}); }, {1, 2, 3, 4, 5}},
      {"remove first equal", [](TuList<int>& l) { l.Add(3); ListHelper::Remove(l, 3); }, {1, 2, 4, 5, 3}},
      {"remove absent", [](TuList<int>& l) { ListHelper::Remove(l, 42); }, {1, 2, 3, 4, 5}},
      {"reverse", [](TuList<int>& l) { ListHelper::Reverse(l); }, {5, 4, 3, 2, 1}},
      {"add many", [](TuList<int>& l) { ListHelper::AddManyInts(l, 7, 2); ListHelper::AddManyInts(l, 7, -1); }, {1, 2, 3, 4, 5, 7, 7}},
      {"add block", [](TuList<int>& l) { const int s[] = {8, 9, 10}; ListHelper::AddArrayByte<int>(l, s, 2); }, {1, 2, 3, 4, 5, 8, 9}},
  };
  for (const auto& c : cases) {
    // Each edit gets a fresh list, so the cases do not depend on their order.
    TuList<int> list;
    Fill(list, {1, 2, 3, 4, 5});
    c.edit(list);
    EXPECT_EQ(Items(list), c.expected) << c.name;
  }

  // Removed items are released, not kept alive in slots past the count.
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(3);
  TuList<std::shared_ptr<int>> shared;
  for (auto& p : {a, b, c, a, b}) shared.Add(p);
  // The last b moves from slot 4 to slot 1, and slots 2 to 4 must be reset. Otherwise c would
  // still be held in slot 2 and its use count would be 2. The count of 2 for a is the local
  // variable plus slot 0.
  ListHelper::DeleteRange(shared, 1, 3); // a b
  EXPECT_EQ(c.use_count(), 1);
  EXPECT_EQ(a.use_count(), 2);
  ListHelper::Delete(shared, 0);
  EXPECT_EQ(a.use_count(), 1);
  TuStack<std::shared_ptr<int>> stack;
  stack.Push(c);
  EXPECT_EQ(stack.Pop(), c);
  // The popped copy is gone by now, so a count of 1 shows that the stack's slot was emptied too.
  EXPECT_EQ(c.use_count(), 1);
}

TEST(uListTest, InsertRangeGrowsOnceAndAcceptsItsOwnItems) {
  TuList<int> list;
  Fill(list, {1, 2, 3});
  ListHelper::InsertRange<int>(list, 1, std::vector<int>(10, 0));
  // Growth is worked out once from the 13 items needed, giving 26; doubling step by step from 4
  // would have stopped at 16.
  EXPECT_EQ(list.Capacity(), GetNextCapacity(13));
  ListHelper::DeleteRange(list, 1, 10);
  // Trimming removes the spare room, so the next insertion has to replace the storage its source
  // span points into.
  list.TrimExcess();
  // The source is the list's own storage, which growing replaces.
  ListHelper::InsertRange<int>(list, 3, std::span<const int>(list.begin(), list.end()));
  // The list is 1 2 3 1 2 3 at this point, and its own first two items are appended.
  ListHelper::AddArrayByte<int>(list, std::span<const int>(list.begin(), list.end()), 2);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2}));
}

TEST(uListTest, SortSearchAndStableSort) {
  TuList<int> list;
  Fill(list, {30, 10, 20, 10});
  ListHelper::Sort(list);
  EXPECT_EQ(Items(list), (std::vector<int>{10, 10, 20, 30}));
  EXPECT_EQ(ListHelper::BinarySearch(list, 10), 0); // leftmost equal item
  EXPECT_EQ(ListHelper::BinarySearch(list, 30), 3);
  // A miss returns the complement of the insertion point: 25 belongs at index 3, so the result is
  // ~3, or -4. Being negative, it can't be mistaken for a found index, even at 0, as the empty
  // list shows with ~0 = -1.
  EXPECT_EQ(ListHelper::BinarySearch(list, 25), ~3);
  EXPECT_EQ(ListHelper::BinarySearch(list, 99), ~4);
  TuList<int> empty;
  EXPECT_EQ(ListHelper::BinarySearch(empty, 1), -1);

  // Stable: sort by tens only; equal keys keep their input order.
  const auto byTens = MakeComparer<int>([](const int& a, const int& b) { return a / 10 - b / 10; });
  TuList<int> pairs;
  // By tens there are two groups, 31 32 33 and 10 11 12, each already in the order that must
  // survive the sort.
  Fill(pairs, {31, 10, 32, 11, 12, 33});
  ListHelper::StableSort(pairs, byTens.get());
  EXPECT_EQ(Items(pairs), (std::vector<int>{10, 11, 12, 31, 32, 33}));
  // The sort leaves storage of exactly the item count; six items added one by one would have a
  // capacity of 8.
  EXPECT_EQ(pairs.Capacity(), pairs.Count());
}

TEST(MergeSortTest, StableForEveryLength) {
  std::mt19937 rng(7);
  for (int n : {0, 1, 2, 3, 7, 64, 1001}) {
    std::vector<std::pair<int, int>> items;
    // Five possible keys make ties common. The second field records the original position, which
    // the comparers ignore but the final comparison sees, so a swap of equal items is detected.
    for (int i = 0; i < n; ++i) items.emplace_back(static_cast<int>(rng() % 5), i);
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    MergeSort::Sort(std::span<std::pair<int, int>>(items), [](auto& a, auto& b) { return a.first - b.first; });
    EXPECT_EQ(items, expected) << n;
  }
}

TEST(uStackTest, PushPopPeek) {
  TuStack<std::u16string> stack;
  ExpectIndexError([&] { stack.Pop(); });
  ExpectIndexError([&] { stack.Peek(); });
  for (int i = 0; i < 5; ++i) stack.Push(std::u16string(1, char16_t(u'a' + i)));
  // The fifth push grows the capacity from 4 to 8.
  EXPECT_EQ(stack.Capacity(), 8); // grows like a list
  EXPECT_EQ(stack.Peek(), u"e");
  EXPECT_EQ(stack.Pop(), u"e");
  EXPECT_EQ(stack.Pop(), u"d");
  EXPECT_EQ(stack.Count(), 3);
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0);
  EXPECT_EQ(stack.Capacity(), 0);
}
