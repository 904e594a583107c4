#pragma once
// Room for one large array that is filled once and lives as long as its owner, such as the
// strings of a file being loaded. Room of a megabyte or more is mapped from the system at a 2 MB
// boundary, and the system is asked to back it with large pages: filling a whole 2 MB of it then
// costs one page fault instead of one per 4 KB page, and page faults are much of what reading a
// large file costs. By default the room is whole large pages when they add at most an eighth to
// it, else whole 4 KB pages (its last part then fills a small page at a time), so that no block
// wastes more than an eighth of what it holds; room sized by a file's own counts, whose reader has
// memory to spare for it, may ask for whole large pages always. Smaller room comes from the heap.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace morvaine::runtime {

// How mapped room is rounded.
enum class TLargePages {
  // Whole large pages when they add at most an eighth to the room, else whole small pages.
  Fitting,
  // Whole large pages always, for room from a quarter of a large page on: the room's last part
  // costs one page fault too, for up to 2 MB more.
  Whole,
};

class TLargeBlock {
public:
  // Room of at least this many bytes is mapped; in whole large pages from WholeMappedFrom on.
  static constexpr size_t MappedFrom = size_t{1} << 20;
  static constexpr size_t LargePage = size_t{2} << 20;
  static constexpr size_t SmallPage = size_t{4} << 10;
  static constexpr size_t WholeMappedFrom = LargePage / 4;
  // Whether room of size bytes is mapped rather than taken from the heap.
  static constexpr bool MapsRoom(size_t size, TLargePages pages) noexcept {
    return size >= (pages == TLargePages::Whole ? WholeMappedFrom : MappedFrom);
  }

  TLargeBlock() = default;
  // Room for at least size bytes, all zero; Size() tells how many. Raises std::bad_alloc when the
  // system has no room.
  explicit TLargeBlock(size_t size, TLargePages pages = TLargePages::Fitting);
  TLargeBlock(TLargeBlock&& other) noexcept
      : FHeap(std::move(other.FHeap)), FMapping(std::move(other.FMapping)), FSize(std::exchange(other.FSize, 0)) {}
  TLargeBlock& operator=(TLargeBlock&& other) noexcept {
    if (this != &other) {
      FHeap = std::move(other.FHeap);
      FMapping = std::move(other.FMapping);
      FSize = std::exchange(other.FSize, 0);
    }
    return *this;
  }
  TLargeBlock(const TLargeBlock&) = delete;
  TLargeBlock& operator=(const TLargeBlock&) = delete;
  ~TLargeBlock() = default;

  // Aligned for any type new would align.
  std::byte* Data() const noexcept { return FMapping ? FMapping.get() : FHeap.get(); }
  uint8_t* Bytes() const noexcept { return reinterpret_cast<uint8_t*>(Data()); }
  size_t Size() const noexcept { return FSize; }
  // Whether the room is mapped from the system rather than taken from the heap.
  bool Mapped() const noexcept { return FMapping != nullptr; }

  // The mapping itself, for an allocator's arrays of size bytes (MapsRoom): Map gives
  // zeroed room sized as a block's, marked for large pages; Unmap gives it back, told the same
  // size and pages. Both count the bytes in MappedBytes. Map raises std::bad_alloc when the system
  // has no room.
  static std::byte* Map(size_t size, TLargePages pages = TLargePages::Fitting);
  static void Unmap(void* data, size_t size, TLargePages pages = TLargePages::Fitting) noexcept;

  // The bytes of every block mapped now in the process. The heap's own count does not see them,
  // so memory measurements that count the heap add them.
  static size_t MappedBytes() noexcept { return FMappedBytes.load(std::memory_order_relaxed); }

private:
  // The size mapped for room of size bytes: whole large pages, or whole small ones.
  static size_t Rounded(size_t size, TLargePages pages) noexcept;
  // Gives back a mapping of exactly this many bytes (rounding a mapped size again could give more).
  static void UnmapRounded(void* data, size_t rounded) noexcept;
  struct TUnmap {
    size_t Bytes;
    void operator()(std::byte* data) const noexcept { UnmapRounded(data, Bytes); }
  };

  std::unique_ptr<std::byte[]> FHeap;
  std::unique_ptr<std::byte, TUnmap> FMapping;
  size_t FSize = 0;
  static std::atomic<size_t> FMappedBytes;
};

// Has the system back the pages of size bytes at data with memory now, in one call, rather than
// at the first write to each page (a page fault each): for room about to be filled whole. Only a
// hint; nothing happens where the system cannot do it.
void PrefaultForWriting(const void* data, size_t size) noexcept;

// The C library's allocator takes the room of small blocks from the end of the process's heap,
// moving the end (the program break) up about 128 KB past what it hands out each time it runs
// short; each of those pages is then faulted in at its first write, one page fault each (10-20 us
// on a virtual machine). Called where many small blocks are made one after another (a statement's
// transactions and their texts, the rows of a sheet), this backs the pages the end gained since
// the last call in one call. Only a hint: nothing is written, and an allocator that does not move
// the break (other threads' heaps, the sanitizers' allocator) makes it do nothing.
void PrefaultHeapEnd() noexcept;

// An allocator whose arrays come from the system as a block's room does when they are that large
// (TLargeBlock::MapsRoom, rounded as its pages say), else from the heap; one made without pages
// takes every array from the heap, as std::allocator does. A container keeps the allocator it was
// made with, and with it how its arrays are mapped.
template <class T>
struct TLargeArrayAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  TLargeArrayAllocator() = default;
  explicit TLargeArrayAllocator(TLargePages pages) noexcept : Pages(pages), Maps(true) {}
  template <class U>
  TLargeArrayAllocator(const TLargeArrayAllocator<U>& other) noexcept : Pages(other.Pages), Maps(other.Maps) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (Mapped(n)) return reinterpret_cast<T*>(TLargeBlock::Map(n * sizeof(T), Pages));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (Mapped(n))
      TLargeBlock::Unmap(p, n * sizeof(T), Pages);
    else
      std::allocator<T>().deallocate(p, n);
  }
  // Arrays are given back by an allocator that maps them alike.
  template <class U>
  bool operator==(const TLargeArrayAllocator<U>& other) const noexcept {
    return Maps == other.Maps && (!Maps || Pages == other.Pages);
  }

  TLargePages Pages = TLargePages::Fitting;
  bool Maps = false;

private:
  bool Mapped(size_t n) const noexcept { return Maps && TLargeBlock::MapsRoom(n * sizeof(T), Pages); }
};

} // namespace morvaine::runtime
