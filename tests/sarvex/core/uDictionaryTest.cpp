/*
 * Exercises the hash dictionary through its bucket sizes, slot order, error behaviour, ownership
 * of values and key comparers, then the sorted list and hash set. Each test builds its own
 * containers, so no state passes between tests. Ownership is observed through TTracked, which logs
 * its value when destroyed, so a test can read which objects were freed and in what order.
 * TOneBucket forces collisions for the random comparison with std::map, and KeysOf turns iteration
 * order into a vector that can be compared.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sarvex/core/HashSet.h"
#include "sarvex/core/uDictionary.h"
#include "sarvex/core/VevStringComparer.h"

using namespace sarvex;

namespace {

// The log is borrowed, so the vector has to be declared before the tracked objects and outlive
// them; their destructors still write to it.
struct TTracked : TSarvexObject {
  TTracked(int value, std::vector<int>* log) : Value(value), Log(log) {}
  ~TTracked() override { Log->push_back(Value); }
  int Value;
  std::vector<int>* Log;
};

// Every key lands in one chain, so chain links and unlinking are exercised on every call.
struct TOneBucket : IEqualityComparer<int> {
  // Equality must stay exact, because the constant hash below tells no two keys apart.
  bool Equals(const int& a, const int& b) const override { return a == b; }
  // The negative value also tests the bucket index: in C++ -5 % 17 is -5, which could not be used
  // as an index directly.
  int32_t GetHashCode(const int&) const override { return -5; }
};

template <class D>
std::vector<std::u16string> KeysOf(const D& d) {
  return d.Keys().ToArray();
}

} // namespace

TEST(uDictionaryTest, BucketsGrowByHalfRoundedToEven) {
  // The results fit n * 1.5 + 1, with halves rounded to the even number and 17 as the minimum. For
  // 17 that is 26.5, giving 26; for 139 it is 209.5, giving 210; for 10 it is 16, raised to 17.
  const std::pair<int32_t, int32_t> sizing[] = {{0, 17}, {10, 17}, {17, 26}, {26, 40}, {40, 61}, {61, 92},
                                                {92, 139}, {139, 210}, {475, 714}, {1609, 2414}};
  for (auto [n, buckets] : sizing) EXPECT_EQ(DictionaryBucketCount(n), buckets) << n;
  EXPECT_THROW(DictionaryBucketCount(INT32_MAX), std::overflow_error);

  TuDictionary<int, int> d;
  EXPECT_EQ(d.BucketCount(), 17);
  std::vector<int32_t> seen{17};
  // The table grows when a key would exceed the bucket count, so 211 keys are just enough to force
  // the last step from 210 to 316.
  for (int i = 0; i < 211; ++i) {
    d.Add(i, i * 2);
    if (d.BucketCount() != seen.back()) seen.push_back(d.BucketCount());
    if (i == 16) {
      EXPECT_EQ(d.BucketCount(), 17);
    }
    if (i == 17) { // the 18th key
      EXPECT_EQ(d.BucketCount(), 26);
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{17, 26, 40, 61, 92, 139, 210, 316}));
  // Reading the keys back shows that none was lost in the seven growths.
  for (int i = 0; i < 211; ++i) ASSERT_EQ(d.GetItem(i), i * 2);
  EXPECT_EQ((TuDictionary<int, int>(100, nullptr).BucketCount()), 151);
  // Clear also drops the grown table and returns to the starting size.
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.BucketCount(), 17);
  EXPECT_FALSE(d.ContainsKey(3));
}

TEST(uDictionaryTest, IterationFollowsSlotsAndReusesFreedSlotsLastFirst) {
  TuDictionary<std::u16string, int> d;
  for (auto k : {u"A", u"B", u"C"}) d.Add(k, 0);
  d.Remove(u"B");
  d.Add(u"D", 0);
  EXPECT_EQ(KeysOf(d), (std::vector<std::u16string>{u"A", u"D", u"C"}));

  TuDictionary<std::u16string, int> e;
  int v = 0;
  // The values number the keys in order of insertion, so the value list further down shows which
  // slot each later key took.
  for (auto k : {u"A", u"B", u"C", u"D"}) e.Add(k, ++v);
  e.Remove(u"B");
  e.Remove(u"C");
  e.Remove(u"missing"); // silent
  e.Add(u"E", 5);       // takes C's slot (freed last)
  e.Add(u"F", 6);       // then B's
  EXPECT_EQ(KeysOf(e), (std::vector<std::u16string>{u"A", u"F", u"E", u"D"}));
  std::vector<int> values = e.Values().ToArray();
  EXPECT_EQ(values, (std::vector<int>{1, 6, 5, 4}));
  std::vector<std::pair<std::u16string, int>> pairs;
  for (const auto& p : e) pairs.emplace_back(p.Key, p.Value);
  EXPECT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[1], (std::pair<std::u16string, int>{u"F", 6}));
  EXPECT_EQ(e.Count(), 4);
}

TEST(uDictionaryTest, MisuseRaisesAndLeavesTheDictionaryUnchanged) {
  TuDictionary<std::u16string, int> d;
  d.Add(u"a", 1);
  try {
    d.Add(u"a", 2);
    // ADD_FAILURE records the failure but lets the test go on, so the later checks still run.
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicated key in uDictionary");
  }
  try {
    d.GetItem(u"b");
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Key not found in uDictionary");
  }
  EXPECT_EQ(d.GetItem(u"a"), 1);
  EXPECT_EQ(d.Count(), 1);
  // Starting from 7 makes it visible that a failed lookup resets the output to 0.
  int v = 7;
  EXPECT_FALSE(d.TryGetValue(u"b", v));
  EXPECT_EQ(v, 0);
  d.SetItem(u"a", 3); // replaces
  d.SetItem(u"b", 4); // adds
  EXPECT_TRUE(d.TryGetValue(u"a", v));
  EXPECT_EQ(v, 3);
  EXPECT_EQ(d.Count(), 2);
  EXPECT_THROW((TuDictionary<int, int>(-1, nullptr)), std::out_of_range);
}

TEST(uDictionaryTest, OwningDictionaryFreesValuesPlainOneDoesNot) {
  std::vector<int> freed;
  {
    TFVDictionary<int, TTracked> d;
    EXPECT_TRUE(d.OwnsObjects());
    for (int i = 1; i <= 4; ++i) d.Add(i, new TTracked(i, &freed));
    // Replacing a value frees the old object, so 1 is logged while its key stays.
    d.SetItem(1, new TTracked(10, &freed));
    EXPECT_EQ(freed, (std::vector<int>{1}));
    // The key 10 / 10 is 1, which now holds the object with value 10.
    TTracked* same = d.GetItem(10 / 10);
    d.SetItem(1, same); // the very object again: kept, not freed
    EXPECT_EQ(freed, (std::vector<int>{1}));
    EXPECT_EQ(d.GetItem(1)->Value, 10);
    d.Remove(2);
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
    // Removing an absent key is silent and frees nothing, as the log after Clear confirms.
    d.Remove(2);
    d.Clear();
    // Clear frees in slot order: key 1 holds object 10, then come 3 and 4.
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 10, 3, 4}));
    d.Add(5, new TTracked(5, &freed));
  }
  EXPECT_EQ(freed.back(), 5); // destruction frees

  freed.clear();
  // These objects live on the stack, so a dictionary that freed them would be deleting memory that
  // was never allocated with new. Their own destructors log only after the final check.
  TTracked a(1, &freed), b(2, &freed);
  {
    TuDictionary<int, TTracked*> plain;
    EXPECT_FALSE(plain.OwnsObjects());
    plain.Add(1, &a);
    plain.SetItem(1, &b);
    plain.Remove(1);
    plain.Add(2, &a);
    plain.Clear();
    plain.Add(3, &b);
  }
  EXPECT_TRUE(freed.empty());
}

TEST(uDictionaryTest, CaseInsensitiveKeys) {
  TuDictionary<std::u16string, int> d(TVevIStringComparer::Ordinal());
  d.Add(u"Sheet1", 1);
  EXPECT_TRUE(d.ContainsKey(u"SHEET1"));
  EXPECT_THROW(d.Add(u"sheet1", 2), std::invalid_argument);
  d.SetItem(u"SHEET1", 3); // replaces key and value
  EXPECT_EQ(KeysOf(d), (std::vector<std::u16string>{u"SHEET1"}));
  EXPECT_EQ(d.GetItem(u"sheet1"), 3);
}

// Random adds, sets and removes against std::map, with every key in one chain and with the
// default hash; growth and slot reuse must never lose or duplicate a key.
TEST(uDictionaryTest, MatchesAReferenceMapUnderRandomEdits) {
  for (bool oneChain : {true, false}) {
    TuDictionary<int, int> d(oneChain ? std::make_shared<TOneBucket>() : nullptr);
    std::map<int, int> model;
    // The fixed seed makes a failure repeatable, and 300 keys over 4000 steps make duplicates,
    // replacements and removals of absent keys frequent.
    std::mt19937 rng(11);
    for (int step = 0; step < 4000; ++step) {
      const int key = static_cast<int>(rng() % 300);
      switch (rng() % 3) {
      case 0:
        if (model.count(key))
          EXPECT_THROW(d.Add(key, step), std::invalid_argument);
        else
          d.Add(key, step), model[key] = step;
        break;
      case 1: d.SetItem(key, step), model[key] = step; break;
      case 2: d.Remove(key), model.erase(key); break;
      }
    }
    // The count is compared first because the map built below would silently merge a key that the
    // dictionary held twice.
    ASSERT_EQ(d.Count(), static_cast<int32_t>(model.size()));
    std::map<int, int> back;
    for (const auto& p : d) back[p.Key] = p.Value;
    EXPECT_EQ(back, model);
    // Iteration walks the slots, while GetItem goes through the hash chains; both views have to
    // agree with the model.
    for (auto [k, v] : model) EXPECT_EQ(d.GetItem(k), v);
  }
}

TEST(uDictionaryTest, SortedEntriesAndHashSet) {
  TSortedList<std::u16string, int> s;
  for (auto k : {u"b", u"c", u"a"}) s.Add(k, 0);
  // SortedEntries returns a sorted result without reordering the list, whose own keys still come
  // out in the order they were added.
  EXPECT_EQ(s.SortedEntries(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(KeysOf(s), (std::vector<std::u16string>{u"b", u"c", u"a"}));

  HashSet<std::u16string> set;
  set.Add(u"x");
  set.Add(u"x"); // no error, no change
  set.Add(u"y");
  EXPECT_EQ(set.Count(), 2);
  EXPECT_TRUE(set.Contains(u"x"));
  set.Remove(u"x");
  set.Remove(u"absent");
  EXPECT_FALSE(set.Contains(u"x"));
  EXPECT_EQ(set.Count(), 1);
}
