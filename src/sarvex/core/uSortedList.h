#pragma once
// A list of key/value pairs kept in ascending key order, searched by binary search. It never
// frees keys or values.
#include <cstdint>

#include "sarvex/core/uList.h"

namespace sarvex {

template <class K, class V>
class TuSortedList {
public:
  // A null comparer means the default order of K.
  explicit TuSortedList(TComparerPtr<K> comparer = nullptr) : FComparer(std::move(comparer)) {}
  TuSortedList(const TuSortedList&) = delete;
  TuSortedList& operator=(const TuSortedList&) = delete;

  int32_t Count() const { return FList.Count(); }

  // Index of the leftmost equal key, or the complement of the insertion point.
  int32_t IndexOfKey(const K& key) const {
    return ListHelper::BinarySearchBy(FList.Count(), [&](int32_t i) {
      return ListHelper::CompareWith<K>(FComparer.get(), FList[i].Key, key);
    });
  }

  // A key already present fails with "Index out of bounds".
  void Add(const K& key, V value) {
    const int32_t i = IndexOfKey(key);
    if (i >= 0) RaiseArgEx();
    ListHelper::Insert(FList, ~i, TKeyValuePair<K, V>{key, std::move(value)});
  }

  // A key not present fails with "Index out of bounds".
  void Remove(const K& key) {
    const int32_t i = IndexOfKey(key);
    if (i < 0) RaiseArgEx();
    ListHelper::Delete(FList, i);
  }

  bool ContainsKey(const K& key) const { return IndexOfKey(key) >= 0; }

  bool TryGetValue(const K& key, V& value) const {
    const int32_t i = IndexOfKey(key);
    if (i < 0) {
      value = V{};
      return false;
    }
    value = FList[i].Value;
    return true;
  }

  // The key at a position.
  const K& Keys(int32_t index) const { return FList.GetItem(index).Key; }

private:
  TuList<TKeyValuePair<K, V>> FList;
  TComparerPtr<K> FComparer;
};

template <class K, class V>
using TSortedList2 = TuSortedList<K, V>;

} // namespace sarvex
