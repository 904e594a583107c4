#pragma once
// Counts the program's memory through its own allocation functions: liveBytes is what the heap
// holds now, LiveBytes() that and the large blocks mapped from the system (runtime/LargeBlock.h),
// peakBytes the most of LiveBytes() since it was last set. The functions replace the global ones,
// so this header goes into exactly one source file of a program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "runtime/LargeBlock.h"

namespace {

std::atomic<size_t> liveBytes{0}, peakBytes{0};

size_t LiveBytes() { return liveBytes.load() + morvaine::runtime::TLargeBlock::MappedBytes(); }

void notePeak(size_t live) {
  size_t peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
}

// A large block is mapped without a call here, so the peak takes it in at the next allocation
// or release of the heap, before that release: blocks are made and let go among many of those.
void* countedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  liveBytes += malloc_usable_size(p);
  notePeak(LiveBytes());
  return p;
}

void countedFree(void* p) {
  if (!p) return;
  notePeak(LiveBytes());
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}

// Runs open once per iteration of state as its manual time: the fastest run's seconds and the
// highest heap peak above what was live before the run.
template <class F>
void MeasureRuns(benchmark::State& state, F&& open, double& best, size_t& peak) {
  for (auto _ : state) {
    const size_t before = LiveBytes();
    peakBytes = before;
    const auto start = std::chrono::steady_clock::now();
    open(before);
    notePeak(LiveBytes());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best = best == 0 ? seconds : std::min(best, seconds);
    peak = std::max(peak, peakBytes.load() - before);
  }
}

} // namespace

void* operator new(size_t n) { return countedAlloc(n); }
void* operator new[](size_t n) { return countedAlloc(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }
