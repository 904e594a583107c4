#include "runtime/LargeBlock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace morvaine::runtime;

namespace {

bool AllZero(const TLargeBlock& block) {
  return std::all_of(block.Data(), block.Data() + block.Size(), [](std::byte b) { return b == std::byte{0}; });
}

} // namespace

// Room below a megabyte comes from the heap at the size asked; from a megabyte on it is mapped at
// an address a large page starts at, in whole large pages when they add at most an eighth, else in
// whole small pages. Room asked for in whole large pages is mapped so from a quarter of one on. Either way it is zero, can be written
// to its end and is counted as mapped only while a mapped block holds it.
TEST(LargeBlockTest, SmallRoomIsHeapLargeRoomIsMappedWastingAtMostAnEighth) {
  const size_t before = TLargeBlock::MappedBytes();
  struct TCase {
    size_t Asked;
    bool Mapped;
    size_t Size;
    TLargePages Pages = TLargePages::Fitting;
  };
  constexpr TLargePages Whole = TLargePages::Whole;
  const TCase cases[] = {
      {0, false, 0},
      {100, false, 100},
      {TLargeBlock::MappedFrom - 1, false, TLargeBlock::MappedFrom - 1},
      {TLargeBlock::MappedFrom, true, TLargeBlock::MappedFrom},
      {TLargeBlock::MappedFrom + 1, true, TLargeBlock::MappedFrom + TLargeBlock::SmallPage},
      {TLargeBlock::LargePage - TLargeBlock::LargePage / 10, true, TLargeBlock::LargePage},
      // Just too short for a whole large page: its small pages would take one if rounded again.
      {1864135, true, 1867776},
      {TLargeBlock::LargePage, true, TLargeBlock::LargePage},
      {TLargeBlock::LargePage + 1, true, TLargeBlock::LargePage + TLargeBlock::SmallPage},
      {4 * TLargeBlock::LargePage - TLargeBlock::LargePage / 4, true, 4 * TLargeBlock::LargePage},
      {4 * TLargeBlock::LargePage - TLargeBlock::LargePage / 2, true, 4 * TLargeBlock::LargePage - TLargeBlock::LargePage / 2},
      // Whole large pages asked for: mapped from a quarter of a large page on.
      {TLargeBlock::WholeMappedFrom - 1, false, TLargeBlock::WholeMappedFrom - 1, Whole},
      {TLargeBlock::WholeMappedFrom, true, TLargeBlock::LargePage, Whole},
      {TLargeBlock::MappedFrom - 1, true, TLargeBlock::LargePage, Whole},
      {1864135, true, TLargeBlock::LargePage, Whole},
      {TLargeBlock::LargePage, true, TLargeBlock::LargePage, Whole},
      {TLargeBlock::LargePage + 1, true, 2 * TLargeBlock::LargePage, Whole},
      {4 * TLargeBlock::LargePage - TLargeBlock::LargePage / 2, true, 4 * TLargeBlock::LargePage, Whole},
  };
  for (const TCase& c : cases) {
    {
      TLargeBlock block(c.Asked, c.Pages);
      EXPECT_EQ(block.Mapped(), c.Mapped) << c.Asked;
      EXPECT_EQ(block.Size(), c.Size) << c.Asked;
      ASSERT_NE(block.Data(), nullptr) << c.Asked;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % (c.Mapped ? TLargeBlock::LargePage : alignof(std::max_align_t)), 0u)
          << c.Asked;
      EXPECT_TRUE(AllZero(block)) << c.Asked;
      std::memset(block.Data(), 0x5A, block.Size());
      EXPECT_EQ(TLargeBlock::MappedBytes(), before + (c.Mapped ? c.Size : 0)) << c.Asked;
    }
    EXPECT_EQ(TLargeBlock::MappedBytes(), before) << c.Asked;
    // An allocator's array is mapped and given back at the block's size.
    if (!c.Mapped) continue;
    std::byte* const array = TLargeBlock::Map(c.Asked, c.Pages);
    EXPECT_EQ(TLargeBlock::MappedBytes(), before + c.Size) << c.Asked;
    TLargeBlock::Unmap(array, c.Asked, c.Pages);
    EXPECT_EQ(TLargeBlock::MappedBytes(), before) << c.Asked;
  }
}

// A block has one owner: moving hands the room over, and assigning over a block lets its own room
// go first.
TEST(LargeBlockTest, MovingHandsTheRoomOverAndAssigningLetsTheOldRoomGo) {
  const size_t before = TLargeBlock::MappedBytes();
  TLargeBlock a(TLargeBlock::LargePage);
  std::byte* const room = a.Data();
  room[7] = std::byte{42};
  TLargeBlock b(std::move(a));
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Size(), 0u);
  EXPECT_EQ(b.Data(), room);
  EXPECT_EQ(b.Data()[7], std::byte{42});
  EXPECT_EQ(TLargeBlock::MappedBytes(), before + TLargeBlock::LargePage);

  TLargeBlock c(3 * TLargeBlock::LargePage);
  EXPECT_EQ(TLargeBlock::MappedBytes(), before + 4 * TLargeBlock::LargePage);
  c = std::move(b);
  EXPECT_EQ(c.Data(), room);
  EXPECT_EQ(TLargeBlock::MappedBytes(), before + TLargeBlock::LargePage);
  TLargeBlock small(64);
  small = std::move(c);
  EXPECT_TRUE(small.Mapped());
  small = TLargeBlock(16);
  EXPECT_FALSE(small.Mapped());
  EXPECT_EQ(TLargeBlock::MappedBytes(), before);
}

// A container's arrays come and go as a block's room of their size and pages would (from the heap
// when made without pages); the pages go with the container when it is moved.
TEST(LargeBlockTest, AnAllocatorsArraysAreMappedAsBlocksOfTheirSize) {
  const size_t before = TLargeBlock::MappedBytes();
  using TArray = std::vector<uint64_t, TLargeArrayAllocator<uint64_t>>;
  constexpr size_t Quarter = TLargeBlock::WholeMappedFrom / sizeof(uint64_t);
  {
    TArray heap;
    heap.reserve(TLargeBlock::LargePage / sizeof(uint64_t));
    EXPECT_EQ(TLargeBlock::MappedBytes(), before);
    TArray fitting{TLargeArrayAllocator<uint64_t>(TLargePages::Fitting)};
    fitting.reserve(Quarter);
    EXPECT_EQ(TLargeBlock::MappedBytes(), before);
    TArray whole{TLargeArrayAllocator<uint64_t>(TLargePages::Whole)};
    whole.reserve(Quarter - 1);
    EXPECT_EQ(TLargeBlock::MappedBytes(), before);
    whole.assign(Quarter, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(whole.data()) % TLargeBlock::LargePage, 0u);
    EXPECT_EQ(TLargeBlock::MappedBytes(), before + TLargeBlock::LargePage);
    fitting = std::move(whole);
    EXPECT_EQ(fitting.get_allocator().Pages, TLargePages::Whole);
    fitting.push_back(8);  // grows into a new mapping; the old one goes back
    EXPECT_EQ(TLargeBlock::MappedBytes(), before + TLargeBlock::LargePage);
    EXPECT_EQ(fitting[Quarter - 1], 7u);
    EXPECT_EQ(fitting.back(), 8u);
  }
  EXPECT_EQ(TLargeBlock::MappedBytes(), before);
}

// Backing room ahead of its first writes keeps what it holds, whatever its alignment, and leaves
// its pages resident where the system can do it.
TEST(LargeBlockTest, PrefaultingRoomKeepsItsBytesAndBacksItsPages) {
  constexpr size_t Pages = 8;
  const size_t page = TLargeBlock::SmallPage;
  void* const mapped = ::mmap(nullptr, Pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* const bytes = static_cast<uint8_t*>(mapped);
  // The first page written, the rest never touched.
  for (size_t i = 0; i < page; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  // From inside the first page to inside the last one: both end pages are taken whole.
  PrefaultForWriting(bytes + 100, Pages * page - 200);
  PrefaultForWriting(bytes, 0);
  // Whether the system could back them (it cannot before Linux 5.14): the untouched pages are
  // resident now only then, and mincore tells, before anything reads them.
  unsigned char resident[Pages] = {};
  ASSERT_EQ(::mincore(mapped, Pages * page, resident), 0);
  if (::madvise(mapped, page, MADV_POPULATE_WRITE) == 0)
    for (size_t i = 0; i < Pages; ++i) EXPECT_TRUE(resident[i] & 1) << i;
  for (size_t i = 0; i < page; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 1)) << i;
  EXPECT_TRUE(std::all_of(bytes + page, bytes + Pages * page, [](uint8_t b) { return b == 0; }));
  ::munmap(mapped, Pages * page);
}

// The pages the heap's end gains between two calls are backed by the second, and the blocks
// below them keep their bytes. Where the allocator does not take its room from the heap's end
// (the sanitizers' allocator) the end never moves and there is nothing to check.
TEST(LargeBlockTest, TheHeapsEndIsBackedWhenItMoves) {
  const size_t page = TLargeBlock::SmallPage;
  PrefaultHeapEnd(); // notes the end
  const auto start = reinterpret_cast<uintptr_t>(::sbrk(0));
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 1 << 18 && reinterpret_cast<uintptr_t>(::sbrk(0)) == start; ++i) {
    blocks.push_back(std::make_unique<char[]>(200));
    std::memset(blocks.back().get(), i & 0x7F, 200);
  }
  const auto end = reinterpret_cast<uintptr_t>(::sbrk(0));
  if (end == start) return;
  // The last page below the end: the allocator's margin, which nothing has written.
  void* const last = reinterpret_cast<void*>((end - 1) & ~uintptr_t{page - 1});
  PrefaultHeapEnd();
  unsigned char resident = 0;
  ASSERT_EQ(::mincore(last, page, &resident), 0);
  if (::madvise(last, page, MADV_POPULATE_WRITE) == 0) EXPECT_TRUE(resident & 1);
  for (size_t i = 0; i < blocks.size(); ++i)
    ASSERT_TRUE(std::all_of(blocks[i].get(), blocks[i].get() + 200, [&](char c) { return c == char(i & 0x7F); })) << i;
}
