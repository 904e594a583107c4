#pragma once
// Room a large workbook takes its many small blocks from (the string table's blocks, the cells of
// rows set one by one): pieces of 2 MB blocks marked for large pages, so that filling them costs a
// page fault per 2 MB instead of one per 4 KB, which is much of what building a large workbook
// costs. A piece stays where it is until the room goes; its user holds it without owning it.
// Small workbooks never get there: the first PiecesFrom bytes asked for are refused (the caller
// takes them from the heap, as it would without a room), so only a workbook that already holds a
// megabyte in such blocks maps a large block, and the room leaves at most one partly unused.
// Users that let go of pieces before the room goes (a sheet's cells) give their bytes back; the
// room refuses pieces while the bytes given back outweigh those in use, so that letting go and
// taking again cannot grow it without end.
#include <cstddef>
#include <vector>

#include "runtime/LargeBlock.h"

namespace sarvex {

class TBulkRoom {
public:
  static constexpr size_t PiecesFrom = size_t{1} << 20;
  // The largest piece: bigger blocks are taken from the heap, each on its own.
  static constexpr size_t PieceMax = size_t{64} << 10;

  TBulkRoom() = default;
  TBulkRoom(const TBulkRoom&) = delete;
  TBulkRoom& operator=(const TBulkRoom&) = delete;

  // Room for size bytes, at an address aligned as new aligns; null when the block is to come from
  // the heap. Raises std::bad_alloc when the system has no room.
  std::byte* Take(size_t size) {
    if (size == 0 || size > PieceMax) return nullptr;
    if (FAsked < PiecesFrom) {
      FAsked += size;
      return nullptr;
    }
    if (FGivenBack > FTaken - FGivenBack + PiecesFrom) return nullptr;
    const size_t rounded = (size + Align - 1) & ~(Align - 1);
    if (rounded > FLeft) NewBlock();
    std::byte* const piece = FNext;
    FNext += rounded;
    FLeft -= rounded;
    FTaken += size;
    return piece;
  }
  // A user lets go of pieces of these many bytes, as it asked for them; they stay unused.
  void GiveBack(size_t bytes) { FGivenBack += bytes; }

  // The bytes of the large blocks mapped.
  size_t MappedBytes() const { return FBlocks.size() * morvaine::runtime::TLargeBlock::LargePage; }

private:
  static constexpr size_t Align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static_assert(morvaine::runtime::TLargeBlock::LargePage % PieceMax == 0 && PieceMax % Align == 0);

  void NewBlock() {
    FBlocks.emplace_back(morvaine::runtime::TLargeBlock::LargePage);
    FNext = FBlocks.back().Data();
    FLeft = FBlocks.back().Size();
  }

  std::vector<morvaine::runtime::TLargeBlock> FBlocks;
  std::byte* FNext = nullptr;
  size_t FLeft = 0;
  // Bytes asked for before the first piece; bytes of the pieces taken, and of those given back.
  size_t FAsked = 0, FTaken = 0, FGivenBack = 0;
};

} // namespace sarvex
