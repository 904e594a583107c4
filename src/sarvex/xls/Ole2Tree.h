#pragma once
// A compound file held whole in memory: its storages and streams as a tree, each entry with its
// directory bytes (name, class id, state bits, times) and each stream with its data. It serves the
// changes the copying writer cannot make, such as putting the contents of another compound file
// into a storage (a macro project moving between a package part and a workbook's container), and
// writes the result as a new file of 512-byte sectors.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/xls/Ole2Directory.h"

namespace sarvex {

class TOle2Tree {
public:
  // Reads every entry and stream of the compound file. Bytes that are no compound file, or whose
  // directory or chains are corrupt, raise the reader's errors.
  static TOle2Tree Load(std::span<const uint8_t> bytes);

  // Puts the root's contents of the other tree into a storage of that name below the root,
  // replacing an entry of that name (compared without case).
  void SetStorage(std::u16string_view name, const TOle2Tree& contents);

  std::vector<uint8_t> Save() const;

private:
  struct TNode {
    std::array<uint8_t, TOle2Directory::EntrySize> Entry{};
    std::vector<uint8_t> Data;
    std::vector<int32_t> Children;
  };
  // Copies the node of other and everything below it; returns its index here.
  int32_t CopyFrom(const TOle2Tree& other, int32_t node);
  std::vector<TNode> FNodes; // the root first
};

} // namespace sarvex
