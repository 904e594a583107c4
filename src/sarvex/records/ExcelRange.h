#pragma once
// A rectangle of cells as records and area lists hold it: first and last row, first and last
// column (0-based, inclusive) and a transient mark used while an area list moves cells.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelRange : public TSarvexObject {
public:
  TExcelRange() = default;
  // Note the order: first row, first column, last row, last column.
  TExcelRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol)
      : FirstRow(firstRow), LastRow(lastRow), FirstCol(firstCol), LastCol(lastCol) {}

  virtual std::unique_ptr<TExcelRange> MemberwiseClone() const { return std::make_unique<TExcelRange>(*this); }
  virtual std::unique_ptr<TExcelRange> Clone() const { return MemberwiseClone(); }

  // Reads a BIFF8 Ref8 (first row, last row, first column, last column as 16-bit words); with
  // expand, a rectangle reaching the BIFF8 grid's last row or column reaches the model's.
  // The 8 bytes must be there.
  void LoadFromBiff8(std::span<const uint8_t> ref8, bool expand);
  static constexpr int32_t Get_Length() noexcept { return 8; }
  // The Ref8 of the rectangle; with clamp, rows past 65535 and columns past 255 are written as
  // those. Without clamp such a rectangle raises the format's row or column error.
  void CopyData(bool clamp, std::span<uint8_t> data, int32_t offset) const;
  std::array<uint8_t, 8> Data(bool clamp) const;

  TXlsCellRange ToXlsCellRange(bool oneBased) const {
    const int32_t k = oneBased ? 1 : 0;
    return TXlsCellRange(FirstRow + k, FirstCol + k, LastRow + k, LastCol + k);
  }
  void FromXlsCellRange(const TXlsCellRange& range, bool oneBased) {
    const int32_t k = oneBased ? 1 : 0;
    FirstRow = range.Top - k;
    FirstCol = range.Left - k;
    LastRow = range.Bottom - k;
    LastCol = range.Right - k;
  }

  bool Contains(int32_t row, int32_t col) const noexcept {
    return FirstRow <= row && row <= LastRow && FirstCol <= col && col <= LastCol;
  }
  bool Intersects(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) const noexcept {
    return FirstRow <= lastRow && firstRow <= LastRow && FirstCol <= lastCol && firstCol <= LastCol;
  }
  bool Intersects(const TExcelRange& other) const noexcept {
    return Intersects(other.FirstRow, other.FirstCol, other.LastRow, other.LastCol);
  }
  bool ContainedIn(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) const noexcept {
    return FirstRow >= firstRow && LastRow <= lastRow && FirstCol >= firstCol && LastCol <= lastCol;
  }
  bool IntersectsOrContainedIn(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol,
                               bool containedOnly) const noexcept {
    return containedOnly ? ContainedIn(firstRow, firstCol, lastRow, lastCol)
                         : Intersects(firstRow, firstCol, lastRow, lastCol);
  }
  bool Get_IsOneCell() const noexcept { return FirstRow >= LastRow && FirstCol >= LastCol; }

  int32_t FirstRow = 0;
  int32_t LastRow = 0;
  int32_t FirstCol = 0;
  int32_t LastCol = 0;
  bool Marked = false;
};

} // namespace sarvex
