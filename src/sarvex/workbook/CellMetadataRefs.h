#pragma once
// The cell and value metadata indexes ("cm" and "vm") of the cells of an XLSX sheet: they point
// into the workbook's metadata part (dynamic arrays, pictures in cells) and are written back on
// the same cells. Cells are added in reading order, so the list stays sorted by row and column.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sarvex {

struct TCellMetadataRef {
  uint64_t Key = 0; // (row << 32) | column, both 0-based
  uint32_t CellMeta = 0;  // 0: none
  uint32_t ValueMeta = 0; // 0: none
};

// The indexes of one cell, placed relative to the first cell of a copied rectangle.
struct TCellMetadataAt {
  int32_t Row = 0, Col = 0;
  uint32_t CellMeta = 0, ValueMeta = 0;
};

// The further XML of one XLSX cell, placed relative to the first cell of a copied rectangle.
struct TCellXmlAt {
  int32_t Row = 0, Col = 0;
  std::u16string Xml;
};

class TCellMetadataRefs {
public:
  static uint64_t KeyOf(int32_t row, int32_t col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }
  // A cell read again replaces its earlier indexes.
  void Add(int32_t row, int32_t col, uint32_t cellMeta, uint32_t valueMeta) {
    const uint64_t key = KeyOf(row, col);
    if (FItems.empty() || FItems.back().Key < key) {
      FItems.push_back({key, cellMeta, valueMeta});
      return;
    }
    auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                               [](const TCellMetadataRef& a, uint64_t k) { return a.Key < k; });
    if (it != FItems.end() && it->Key == key)
      *it = {key, cellMeta, valueMeta};
    else
      FItems.insert(it, {key, cellMeta, valueMeta});
  }
  // Null when the cell has none.
  const TCellMetadataRef* Find(int32_t row, int32_t col) const {
    const uint64_t key = KeyOf(row, col);
    auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                               [](const TCellMetadataRef& a, uint64_t k) { return a.Key < k; });
    return it != FItems.end() && it->Key == key ? &*it : nullptr;
  }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The cells of the rectangle (0-based bounds) with indexes, relative to its first cell.
  std::vector<TCellMetadataAt> Within(int32_t top, int32_t left, int32_t bottom, int32_t right) const {
    std::vector<TCellMetadataAt> found;
    for (const TCellMetadataRef& item : FItems) {
      const auto row = static_cast<int32_t>(item.Key >> 32), col = static_cast<int32_t>(item.Key & 0xFFFFFFFFu);
      if (row >= top && row <= bottom && col >= left && col <= right)
        found.push_back({row - top, col - left, item.CellMeta, item.ValueMeta});
    }
    return found;
  }
  // Inserted, deleted, moved or cleared cells: move(row, col) gives each cell its new place, or
  // returns false when the cell is gone with its indexes.
  template <class F>
  void Arrange(F&& move) {
    std::vector<TCellMetadataRef> kept;
    kept.reserve(FItems.size());
    for (const TCellMetadataRef& item : FItems) {
      int32_t row = static_cast<int32_t>(item.Key >> 32), col = static_cast<int32_t>(item.Key & 0xFFFFFFFFu);
      if (move(row, col)) kept.push_back({KeyOf(row, col), item.CellMeta, item.ValueMeta});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TCellMetadataRef& a, const TCellMetadataRef& b) { return a.Key < b.Key; });
    FItems = std::move(kept);
  }

private:
  std::vector<TCellMetadataRef> FItems;
};

} // namespace sarvex
