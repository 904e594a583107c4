/*
 * Checks who frees the objects held in pointer lists, then sorting, searching and enumeration, and
 * finally a list sorted by key. Tracked objects append their value to a vector owned by the test
 * when they are destroyed, so that vector shows what was freed and in which order. Lists that own
 * their items are given objects made with new, while lists that don't are given stack objects,
 * which must never be deleted by the list. Searches return the index found or the complement of
 * the insertion point.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sarvex/core/uObjectList.h"
#include "sarvex/core/uSortedList.h"

using namespace sarvex;

namespace {

// Records its destruction in a log shared by the test.
struct TUObjectListTracked : TSarvexObject {
  TUObjectListTracked(int value, std::vector<int>* log) : Value(value), Log(log) {}
  ~TUObjectListTracked() override { Log->push_back(Value); }
  // Only the tens count, so 31 and 32 compare as equal and a probe of 30 matches either.
  int32_t CompareTo(const TUObjectListTracked& other) const { return Value / 10 - other.Value / 10; }
  int Value;
  std::vector<int>* Log;
};

// A null item is shown as -1, so empty slots can be compared along with the values.
template <class List>
std::vector<int> Values(const List& list) {
  std::vector<int> r;
  for (TUObjectListTracked* t : list) r.push_back(t ? t->Value : -1);
  return r;
}

} // namespace

TEST(uObjectListTest, OwningListFreesWhatItRemoves) {
  std::vector<int> freed;
  {
    TuVList<TUObjectListTracked> list(0, true);
    EXPECT_TRUE(list.OwnsObjects());
    for (int i = 1; i <= 7; ++i) list.Add(new TUObjectListTracked(i, &freed));
    list.Delete(0);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    // After the first deletion the list is 2 to 7, so index 1 holds 3.
    list.RemoveRange(1, 2); // 3, 4
    EXPECT_EQ(freed, (std::vector<int>{1, 3, 4}));
    // Only four items are left, so the range is refused before any object in it is destroyed.
    EXPECT_THROW(list.RemoveRange(2, 5), std::out_of_range);
    EXPECT_EQ(freed.size(), 3u); // a bad range frees nothing
    TUObjectListTracked* five = list.GetItemTyped(1);
    // The item is found by its address; the list is 2, 6, 7 afterwards.
    list.RemovePointer(five);
    EXPECT_EQ(freed.back(), 5);
    list.SetItemTyped(0, new TUObjectListTracked(20, &freed)); // replaces 2
    EXPECT_EQ(freed.back(), 2);
    TUObjectListTracked* same = list.GetItemTyped(0);
    list.SetItemTyped(0, same); // storing the same object again must not free it
    EXPECT_EQ(freed.back(), 2);
    EXPECT_EQ(list.GetItemTyped(0)->Value, 20);
    TUObjectListTracked* six = list.GetItemTyped(1);
    // Ownership passes back to the caller here, which is why the test deletes the object itself.
    list.DeleteAndNotFree(1);
    EXPECT_EQ(freed.back(), 2);
    delete six;
    EXPECT_EQ(Values(list), (std::vector<int>{20, 7}));
    // Emptying the log leaves only what the list's own destructor frees.
    freed.clear();
  }
  EXPECT_EQ(freed, (std::vector<int>{20, 7})); // destruction frees from index 0 upward

  freed.clear();
  TuObjectList<TUObjectListTracked> owning; // default-constructed lists own
  EXPECT_TRUE(owning.OwnsObjects());
  owning.Add(new TUObjectListTracked(1, &freed));
  owning.Add(new TUObjectListTracked(2, &freed));
  owning.Clear();
  EXPECT_EQ(freed, (std::vector<int>{1, 2}));
  EXPECT_EQ(owning.Count(), 0);
}

TEST(uObjectListTest, NonOwningListNeverFrees) {
  std::vector<int> freed;
  TUObjectListTracked a(1, &freed), b(2, &freed), c(3, &freed);
  {
    TFOList<TUObjectListTracked> list;
    EXPECT_FALSE(list.OwnsObjects());
    EXPECT_EQ(list.Capacity(), 4);
    list.Add(&a);
    list.Add(&b);
    // The steps give c a b, then c b b after the set, b b after the deletion and b after the
    // range. Adding c and storing a at index 0 leaves a c, so b is no longer found.
    list.Insert(0, &c);
    list.SetItemTyped(1, &b);
    list.Delete(0);
    list.RemoveRange(0, 1);
    list.Add(&c);
    list.SetButDontDestroy(0, &a);
    EXPECT_EQ(list.IndexOfPointer(&a), 0);
    EXPECT_EQ(list.IndexOfPointer(&b), -1);
    list.RemovePointer(&b); // absent: ignored
    // Raising the count fills the new slots with null; lowering it below cuts items off without
    // freeing them.
    list.SetCount(4);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, -1, -1}));
    EXPECT_EQ(list.Capacity(), 4);
    list.SetCount(1);
    EXPECT_EQ(Values(list), (std::vector<int>{1}));
    list.Clear();
  }
  EXPECT_TRUE(freed.empty());
  std::vector<TUObjectListTracked*> owned{new TUObjectListTracked(1, &freed), nullptr, new TUObjectListTracked(3, &freed)};
  // The array is destroyed from its end backwards, the reverse of the owning list above. Null
  // entries are skipped and each slot is set to null, so no dangling pointer stays behind.
  ArrUtilsObj<TUObjectListTracked>::DestroyItems(owned);
  EXPECT_EQ(freed, (std::vector<int>{3, 1}));
  EXPECT_EQ(owned, (std::vector<TUObjectListTracked*>{nullptr, nullptr, nullptr}));
}

TEST(uObjectListTest, TypedListSortsSearchesAndEnumerates) {
  std::vector<int> freed;
  TuVList<TUObjectListTracked> list(std::make_shared<TComparableComparer<TUObjectListTracked>>());
  EXPECT_TRUE(list.OwnsObjects());
  EXPECT_EQ(list.Capacity(), 4);
  for (int v : {31, 10, 32, 11, 20}) list.Add(new TUObjectListTracked(v, &freed));
  list.Add(nullptr);
  // Items with equal tens keep the order they were added in: 10 before 11, and 31 before 32.
  list.StableSort(list.Comparer().get());
  EXPECT_EQ(Values(list), (std::vector<int>{10, 11, 20, 31, 32, -1})); // null sorts last
  TUObjectListTracked probe(30, &freed);
  // The probe is not in the list; it matches 31 and 32 by tens, and the leftmost of them is at
  // index 3.
  EXPECT_EQ(list.BinarySearch(&probe), 3);
  TUObjectListTracked missing(40, &freed);
  // An object in the forties belongs after 32 but before the null, hence index 5.
  EXPECT_EQ(list.BinarySearch(&missing), ~5);
  list.Sort();
  // Only the place of the null is checked, since nothing here fixes the order of equal items after
  // Sort.
  EXPECT_EQ(list.GetItemTyped(5), nullptr);

  auto e = list.GetEnumerator();
  int seen = 0;
  while (e.MoveNext()) ++seen;
  EXPECT_EQ(seen, 6);
  // Calling MoveNext again past the end stays false, and Current then raises.
  EXPECT_FALSE(e.MoveNext());
  EXPECT_THROW(e.Current(), std::out_of_range);
  EXPECT_EQ(list.ToArray().size(), 6u);

  EXPECT_EQ(TComparableComparer<TUObjectListTracked>::CompareObjects(nullptr, nullptr), 0);
  EXPECT_EQ(TComparableComparer<TUObjectListTracked>::CompareObjects(nullptr, &probe), 1);
  EXPECT_EQ(TComparableComparer<TUObjectListTracked>::CompareObjects(&probe, nullptr), -1);

  auto shared = std::make_shared<TFOIList<TUObjectListTracked>>();
  // The probe lives on the stack, so this list must not free it on Delete.
  shared->Add(&probe);
  EXPECT_EQ(shared->GetItem(0), &probe);
  shared->Delete(0);
  EXPECT_EQ(shared->Count(), 0);
}

TEST(uSortedListTest, KeepsKeysInOrder) {
  TuSortedList<int, std::u16string> list;
  EXPECT_EQ(list.IndexOfKey(10), -1);
  list.Add(30, u"c");
  list.Add(10, u"a");
  list.Add(20, u"b");
  EXPECT_EQ(list.IndexOfKey(20), 1);
  // The key 25 would go between 20 at index 1 and 30 at index 2. On the empty list above, -1 is ~0
  // in the same way.
  EXPECT_EQ(list.IndexOfKey(25), ~2);
  EXPECT_EQ(list.IndexOfKey(5), ~0);
  EXPECT_EQ(list.IndexOfKey(35), ~3);
  EXPECT_EQ(list.Keys(0), 10);
  EXPECT_EQ(list.Keys(2), 30);
  std::u16string v = u"x";
  EXPECT_TRUE(list.TryGetValue(20, v));
  EXPECT_EQ(v, u"b");
  EXPECT_FALSE(list.TryGetValue(25, v));
  // A failed lookup clears the output instead of leaving the earlier value.
  EXPECT_EQ(v, u"");
  // A duplicate key raises out_of_range here, whereas the dictionary raises invalid_argument.
  EXPECT_THROW(list.Add(20, u"again"), std::out_of_range);
  EXPECT_THROW(list.Remove(25), std::out_of_range); // unlike the dictionary
  EXPECT_THROW(list.Keys(3), std::out_of_range);
  list.Remove(10);
  EXPECT_FALSE(list.ContainsKey(10));
  EXPECT_EQ(list.Count(), 2);

  // With a comparer: case-insensitive keys are one key.
  TuSortedList<std::u16string, int> names(MakeComparer<std::u16string>(
      [](const std::u16string& a, const std::u16string& b) { return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1; }));
  // The comparer looks at length alone, so any three-letter key counts as this one, and xyz is
  // found.
  names.Add(u"abc", 1);
  EXPECT_TRUE(names.ContainsKey(u"xyz"));
}
