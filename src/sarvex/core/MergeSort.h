#pragma once
// Stable top-down merge sort over a whole array, in place, with one scratch array.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace sarvex {

struct MergeSort {
  // cmp(a, b) answers negative, zero or positive; items that compare equal keep their order.
  template <class T, class Cmp>
  static void Sort(std::span<T> items, Cmp cmp) {
    if (items.size() < 2) return;
    std::unique_ptr<T[]> scratch = std::make_unique<T[]>(items.size());
    SortRange(items, scratch.get(), 0, items.size(), cmp);
  }

  // Merges the sorted runs [lo, mid) and [mid, hi) of items through the scratch array.
  template <class T, class Cmp>
  static void MergeResults(std::span<T> items, T* scratch, size_t lo, size_t mid, size_t hi, Cmp& cmp) {
    size_t left = lo, right = mid, out = lo;
    while (left < mid && right < hi) {
      if (cmp(items[left], items[right]) > 0)
        scratch[out++] = std::move(items[right++]);
      else
        scratch[out++] = std::move(items[left++]);
    }
    while (right < hi) scratch[out++] = std::move(items[right++]);
    while (left < mid) scratch[out++] = std::move(items[left++]);
    for (size_t i = lo; i < hi; ++i) items[i] = std::move(scratch[i]);
  }

private:
  template <class T, class Cmp>
  static void SortRange(std::span<T> items, T* scratch, size_t lo, size_t hi, Cmp& cmp) {
    if (hi - lo < 2) return;
    const size_t mid = lo + (hi - lo) / 2;
    SortRange(items, scratch, lo, mid, cmp);
    SortRange(items, scratch, mid, hi, cmp);
    MergeResults(items, scratch, lo, mid, hi, cmp);
  }
};

} // namespace sarvex
