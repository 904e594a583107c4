#pragma once
// Room for one large array that is filled once and lives as long as its owner, such as the
// strings of a file being loaded. Room of a megabyte or more is mapped from the system at a 2 MB
// boundary, and the system is asked to back it with large pages: filling a whole 2 MB of it then
// costs one page fault instead of one per 4 KB page, and page faults are much of what reading a
// large file costs. The room is whole large pages when they add at most an eighth to it, else
// whole 4 KB pages (its last part then fills a small page at a time), so that no block wastes
// more than an eighth of what it holds. Smaller room comes from the heap.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace morvaine::runtime {

class TLargeBlock {
public:
  // Room of at least this many bytes is mapped.
  static constexpr size_t MappedFrom = size_t{1} << 20;
  static constexpr size_t LargePage = size_t{2} << 20;
  static constexpr size_t SmallPage = size_t{4} << 10;

  TLargeBlock() = default;
  // Room for at least size bytes, all zero; Size() tells how many. Raises std::bad_alloc when the
  // system has no room.
  explicit TLargeBlock(size_t size);
  TLargeBlock(TLargeBlock&& other) noexcept
      : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
        FMapped(std::exchange(other.FMapped, false)) {}
  TLargeBlock& operator=(TLargeBlock&& other) noexcept {
    if (this != &other) {
      Release();
      FData = std::exchange(other.FData, nullptr);
      FSize = std::exchange(other.FSize, 0);
      FMapped = std::exchange(other.FMapped, false);
    }
    return *this;
  }
  TLargeBlock(const TLargeBlock&) = delete;
  TLargeBlock& operator=(const TLargeBlock&) = delete;
  ~TLargeBlock() { Release(); }

  // Aligned for any type new would align.
  std::byte* Data() const noexcept { return FData; }
  uint8_t* Bytes() const noexcept { return reinterpret_cast<uint8_t*>(FData); }
  size_t Size() const noexcept { return FSize; }
  // Whether the room is mapped from the system rather than taken from the heap.
  bool Mapped() const noexcept { return FMapped; }

  // The mapping itself, for an allocator's arrays of size bytes (at least MappedFrom): Map gives
  // zeroed room sized as a block's, marked for large pages; Unmap gives it back, told the same
  // size. Both count the bytes in MappedBytes. Map raises std::bad_alloc when the system has no room.
  static std::byte* Map(size_t size);
  static void Unmap(void* data, size_t size) noexcept;

  // The bytes of every block mapped now in the process. The heap's own count does not see them,
  // so memory measurements that count the heap add them.
  static size_t MappedBytes() noexcept { return FMappedBytes.load(std::memory_order_relaxed); }

private:
  void Release() noexcept;
  // The size mapped for room of size bytes: whole large pages, or whole small ones.
  static size_t Rounded(size_t size) noexcept;

  std::byte* FData = nullptr;
  size_t FSize = 0;
  bool FMapped = false;
  static std::atomic<size_t> FMappedBytes;
};

} // namespace morvaine::runtime
