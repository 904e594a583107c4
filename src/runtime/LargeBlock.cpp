#include "runtime/LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace morvaine::runtime {

std::atomic<size_t> TLargeBlock::FMappedBytes{0};

TLargeBlock::TLargeBlock(size_t size, TLargePages pages) {
  if (!MapsRoom(size, pages)) {
    FHeap = std::make_unique<std::byte[]>(size == 0 ? 1 : size);
    FSize = size;
    return;
  }
  FSize = Rounded(size, pages);
  FMapping = std::unique_ptr<std::byte, TUnmap>(Map(size, pages), TUnmap{FSize});
}

size_t TLargeBlock::Rounded(size_t size, TLargePages pages) noexcept {
  // Whole large pages when asked or when they add at most an eighth to the room; else whole small
  // pages, which waste nothing (the whole large pages the room spans still take large pages).
  const size_t large = (size + LargePage - 1) / LargePage * LargePage;
  if (pages == TLargePages::Whole || large - size <= size / 8) return large;
  return (size + SmallPage - 1) / SmallPage * SmallPage;
}

std::byte* TLargeBlock::Map(size_t size, TLargePages pages) {
  if (size > SIZE_MAX - 2 * LargePage) throw std::bad_alloc();
  // At an address a large page starts at: mapped with one large page more, whose parts before and
  // after the aligned room go back at once. Mapped room comes zeroed.
  const size_t rounded = Rounded(size, pages);
  void* const mapped = ::mmap(nullptr, rounded + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t first = (at + LargePage - 1) & ~uintptr_t{LargePage - 1};
  if (first > at) ::munmap(mapped, first - at);
  if (const size_t after = at + rounded + LargePage - (first + rounded); after > 0)
    ::munmap(reinterpret_cast<void*>(first + rounded), after);
  // Only a hint: without large pages the room fills a page at a time, as heap room does.
  ::madvise(reinterpret_cast<void*>(first), rounded, MADV_HUGEPAGE);
  FMappedBytes.fetch_add(rounded, std::memory_order_relaxed);
  return reinterpret_cast<std::byte*>(first);
}

void TLargeBlock::Unmap(void* data, size_t size, TLargePages pages) noexcept {
  UnmapRounded(data, Rounded(size, pages));
}

void TLargeBlock::UnmapRounded(void* data, size_t rounded) noexcept {
  ::munmap(data, rounded);
  FMappedBytes.fetch_sub(rounded, std::memory_order_relaxed);
}

void PrefaultForWriting(const void* data, size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  // The whole pages the room spans; the pages it shares at its ends are the process's own too.
  const auto first = reinterpret_cast<uintptr_t>(data) & ~uintptr_t{TLargeBlock::SmallPage - 1};
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + size;
  if (size > 0) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

void PrefaultHeapEnd() noexcept {
#ifdef MADV_POPULATE_WRITE
  // The end as the last call saw it: the first call only takes note of it.
  static std::atomic<uintptr_t> seen{0};
  // sbrk(0) reads the break the C library keeps; no system call.
  const auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
  const uintptr_t was = seen.exchange(end, std::memory_order_relaxed);
  if (end == was || end == ~uintptr_t{0} || was == 0 || end < was) return;
  // At most the allocator's margin: a jump larger than that is a block asked for whole, whose
  // owner writes what it needs.
  constexpr uintptr_t Margin = 256 * 1024;
  const uintptr_t from = std::max(was, end - std::min(end, Margin)) & ~uintptr_t{TLargeBlock::SmallPage - 1};
  ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
#endif
}

} // namespace morvaine::runtime
