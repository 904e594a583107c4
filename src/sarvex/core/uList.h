#pragma once
// The library's growable list. Storage is one array whose length is the capacity; slots past
// the count always hold the empty value of T, because every removal clears what it vacates.
// Growth doubles below 1000 items and then adds 1000 at a time (GetNextCapacity), so table
// layouts and slack are the same everywhere. Indexes and counts are signed 32-bit and checked.
// T needs a default value (the empty value that cleared slots hold) and move assignment.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sarvex/core/Comparer.h"
#include "sarvex/core/MergeSort.h"

namespace sarvex {

// std::out_of_range with "Index out of bounds".
[[noreturn]] void RaiseArgEx();
// std::overflow_error for count and capacity arithmetic that would leave 32 bits.
[[noreturn]] void RaiseIntOverflow();

inline int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) RaiseIntOverflow();
  return r;
}

// 4 for 0; 2n below 1000; n + 1000 from there on.
int32_t GetNextCapacity(int32_t n);

template <class K, class V>
struct TKeyValuePair {
  K Key{};
  V Value{};
};

struct ListHelper;

template <class T>
class TuList {
public:
  TuList() = default;
  // Storage of the given length, count 0.
  explicit TuList(int32_t capacity) {
    if (capacity < 0) RaiseArgEx();
    Reallocate(capacity);
  }
  TuList(const TuList&) = delete;
  TuList& operator=(const TuList&) = delete;
  virtual ~TuList() = default;

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  // Storage length becomes max(n, Count()).
  void SetCapacity(int32_t n) { Reallocate(std::max(n, FCount)); }

  // Appends and returns the new item's index.
  int32_t Add(T item) {
    if (FCapacity <= FCount) Reallocate(GetNextCapacity(FCount));
    FItems[FCount] = std::move(item);
    return FCount++;
  }

  const T& GetItem(int32_t index) const {
    CheckIndex(index);
    return FItems[index];
  }
  T& GetItem(int32_t index) {
    CheckIndex(index);
    return FItems[index];
  }
  void SetItem(int32_t index, T item) {
    CheckIndex(index);
    FItems[index] = std::move(item);
  }
  const T& operator[](int32_t index) const { return GetItem(index); }

  // Releases the storage.
  virtual void Clear() {
    FItems.reset();
    FCapacity = 0;
    FCount = 0;
  }

  void TrimExcess() { Reallocate(FCount); }

  // Trims the storage and hands out a copy of the Count() items.
  std::vector<T> ToArray() {
    TrimExcess();
    return std::vector<T>(begin(), end());
  }

  const T* begin() const { return FItems.get(); }
  const T* end() const { return FItems.get() + FCount; }

protected:
  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= FCount) RaiseArgEx();
  }

  void Reallocate(int32_t capacity) {
    if (capacity == FCapacity) return;
    std::unique_ptr<T[]> items = capacity > 0 ? std::make_unique<T[]>(static_cast<size_t>(capacity)) : nullptr;
    const int32_t keep = std::min(FCount, capacity);
    for (int32_t i = 0; i < keep; ++i) items[i] = std::move(FItems[i]);
    FItems = std::move(items);
    FCapacity = capacity;
  }

  std::unique_ptr<T[]> FItems;
  int32_t FCapacity = 0;
  int32_t FCount = 0;

  friend struct ListHelper;
};

template <class T>
using TFList = TuList<T>;

template <class T>
struct ListCreator {
  static std::unique_ptr<TFList<T>> Create(int32_t capacity) { return std::make_unique<TFList<T>>(capacity); }
};

// Editing, searching and sorting routines shared by every list.
struct ListHelper {
  // 0 <= index <= Count(); index = Count() appends.
  template <class T>
  static void Insert(TuList<T>& list, int32_t index, T item) {
    if (index < 0 || index > list.FCount) RaiseArgEx();
    if (list.FCapacity <= list.FCount) list.Reallocate(GetNextCapacity(list.FCount));
    std::move_backward(list.FItems.get() + index, list.FItems.get() + list.FCount,
                       list.FItems.get() + list.FCount + 1);
    list.FItems[index] = std::move(item);
    ++list.FCount;
  }

  template <class T>
  static void Delete(TuList<T>& list, int32_t index) {
    list.CheckIndex(index);
    T* items = list.FItems.get();
    items[index] = T{};
    std::move(items + index + 1, items + list.FCount, items + index);
    items[--list.FCount] = T{};
  }

  template <class T>
  static void DeleteRange(TuList<T>& list, int32_t index, int32_t n) {
    if (n == 0) return;
    CheckRange(list, index, n);
    T* items = list.FItems.get();
    std::fill(items + index, items + index + n, T{});
    const int32_t tail = list.FCount - index - n;
    std::move(items + index + n, items + list.FCount, items + index);
    std::fill(items + list.FCount - std::min(tail, n), items + list.FCount, T{});
    list.FCount -= n;
  }

  // The checks of DeleteRange: index in 0 .. Count(), n >= 0, index + n <= Count().
  template <class T>
  static void CheckRange(const TuList<T>& list, int32_t index, int32_t n) {
    if (index < 0 || index > list.FCount || n < 0 || int64_t{index} + n > list.FCount) RaiseArgEx();
  }

  template <class T>
  static void InsertRange(TuList<T>& list, int32_t index, std::span<const T> source) {
    if (source.empty()) return;
    if (index < 0 || index > list.FCount) RaiseArgEx();
    if (source.size() > static_cast<size_t>(INT32_MAX)) RaiseIntOverflow();
    const int32_t n = static_cast<int32_t>(source.size());
    const int32_t newCount = CheckedAdd(list.FCount, n);
    // The source may be this list's own storage, which growing would free.
    std::vector<T> copy;
    if (list.FItems && std::less_equal<const T*>()(list.FItems.get(), source.data()) &&
        std::less<const T*>()(source.data(), list.FItems.get() + list.FCapacity)) {
      copy.assign(source.begin(), source.end());
      source = copy;
    }
    if (newCount > list.FCapacity) list.Reallocate(GetNextCapacity(newCount));
    T* items = list.FItems.get();
    std::move_backward(items + index, items + list.FCount, items + newCount);
    std::fill(items + index, items + index + n, T{});
    std::copy(source.begin(), source.end(), items + index);
    list.FCount = newCount;
  }

  // Deletes the first item that compares equal (0) to item; an absent item is ignored.
  template <class T>
  static void Remove(TuList<T>& list, const T& item, const IComparer<T>* comparer = nullptr) {
    for (int32_t i = 0; i < list.FCount; ++i)
      if (CompareWith(comparer, list.FItems[i], item) == 0) {
        Delete(list, i);
        return;
      }
  }

  template <class T>
  static void Reverse(TuList<T>& list) {
    std::reverse(list.FItems.get(), list.FItems.get() + list.FCount);
  }

  template <class T>
  static std::vector<T> ToArray(const TuList<T>& list) {
    return std::vector<T>(list.begin(), list.end());
  }

  // In-place sort; not stable.
  template <class T>
  static void Sort(TuList<T>& list, const IComparer<T>* comparer = nullptr) {
    std::sort(list.FItems.get(), list.FItems.get() + list.FCount,
              [comparer](const T& a, const T& b) { return CompareWith(comparer, a, b) < 0; });
  }

  // Index of the leftmost item comparing equal, or the complement of the insertion point.
  template <class T>
  static int32_t BinarySearch(const TuList<T>& list, const T& item, const IComparer<T>* comparer = nullptr) {
    return BinarySearchBy(list.FCount, [&](int32_t i) { return CompareWith(comparer, list.FItems[i], item); });
  }

  // Trims the storage, then merge-sorts the items (equal items keep their order).
  template <class T>
  static void StableSort(TuList<T>& list, const IComparer<T>* comparer = nullptr) {
    list.TrimExcess();
    MergeSort::Sort(std::span<T>(list.FItems.get(), static_cast<size_t>(list.FCount)),
                    [comparer](const T& a, const T& b) { return CompareWith(comparer, a, b); });
  }

  // Appends n copies of value.
  template <class T>
  static void AddManyInts(TuList<T>& list, T value, int32_t n) {
    if (n <= 0) return;
    const int32_t newCount = CheckedAdd(list.FCount, n);
    if (newCount > list.FCapacity) list.Reallocate(GetNextCapacity(newCount));
    std::fill(list.FItems.get() + list.FCount, list.FItems.get() + newCount, value);
    list.FCount = newCount;
  }

  // Appends the first n items of source in one block copy; n may not exceed the source.
  template <class T>
  static void AddArrayByte(TuList<T>& list, std::span<const T> source, int32_t n) {
    if (n <= 0) return;
    if (static_cast<size_t>(n) > source.size()) RaiseArgEx();
    std::vector<T> copy(source.begin(), source.begin() + n); // the source may be the list's own storage
    const int32_t newCount = CheckedAdd(list.FCount, n);
    if (newCount > list.FCapacity) list.Reallocate(GetNextCapacity(newCount));
    std::copy(copy.begin(), copy.end(), list.FItems.get() + list.FCount);
    list.FCount = newCount;
  }

  // The comparer's answer, or the default order of T when there is no comparer.
  template <class T>
  static int32_t CompareWith(const IComparer<T>* comparer, const T& a, const T& b) {
    return comparer ? comparer->Compare(a, b) : DefaultCompare(a, b);
  }

  // Leftmost-hit binary search over count items; compareAt(i) compares item i with the target.
  template <class F>
  static int32_t BinarySearchBy(int32_t count, F compareAt) {
    int32_t low = 0, high = count - 1;
    bool found = false;
    while (low <= high) {
      const int32_t middle = low + static_cast<int32_t>(static_cast<uint32_t>(high - low) >> 1);
      const int32_t c = compareAt(middle);
      if (c < 0)
        low = middle + 1;
      else {
        high = middle - 1;
        if (c == 0) found = true;
      }
    }
    return found ? low : ~low;
  }
};

} // namespace sarvex
