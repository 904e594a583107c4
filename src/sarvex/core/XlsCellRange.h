#pragma once
// Rectangles of cells: TXlsCellRange (one sheet), TXls3DRange (a span of sheets), the sheet span
// of a 3-D reference and the insert modes. Plain values; the numbering base is the holder's.
#include <cstdint>
#include <span>
#include <string_view>

#include "sarvex/core/CellAddress.h"

namespace sarvex {

enum class TVevInsertMode : int32_t {
  RepeatDown = 0,
  RepeatRight = 1,
  InsertWholeRows = 2,
  InsertWholeColumns = 3,
  InsertShiftDown = 4,
  InsertShiftRight = 5,
};

// What a range copy carries into the inserted space. The workbook API and the model pass it on as
// its 32-bit value; IsCopyMode tells one mode.
enum class TRangeCopyMode : int32_t {
  Everything = 0,                 // values, formulas, formats and the objects that move with cells
  FormulasOnly = 1,               // formula cells (and comments) only
  Nothing = 2,                    // empty space only
  FormulasWithoutObjects = 3,     // as FormulasOnly, and no drawing objects
  EverythingWithFixedObjects = 4, // as Everything, and the objects that neither move nor size with cells
  FormatsOnly = 5,                // blank cells with the source formats; values already there stay
};

constexpr bool IsCopyMode(int32_t copyMode, TRangeCopyMode mode) noexcept {
  return copyMode == static_cast<int32_t>(mode);
}

struct TXlsCellRange {
  bool HasValue = true;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  // A set range with all bounds 0.
  TXlsCellRange() = default;
  // Note the order: top row, left column, bottom row, right column.
  TXlsCellRange(int32_t aTop, int32_t aLeft, int32_t aBottom, int32_t aRight)
      : Left(aLeft), Top(aTop), Right(aRight), Bottom(aBottom) {}
  explicit TXlsCellRange(std::u16string_view aCellRef) { Set_CellRef(aCellRef); }

  static TXlsCellRange Null() {
    TXlsCellRange r(-1, -1, -1, -1);
    r.HasValue = false;
    return r;
  }
  bool IsNull() const noexcept { return !HasValue; }
  // Row 1, column 1 to the largest row and column numbers of the current limits.
  static TXlsCellRange FullRange();

  int32_t RowCount() const noexcept { return Bottom - Top + 1; }
  int32_t ColCount() const noexcept { return Right - Left + 1; }
  bool HasRow(int32_t aRow) const noexcept { return Top <= aRow && aRow <= Bottom; }
  bool HasCol(int32_t aCol) const noexcept { return Left <= aCol && aCol <= Right; }
  bool Contains(int32_t aRow, int32_t aCol) const noexcept { return HasRow(aRow) && HasCol(aCol); }
  // The same size with the first corner at the new position (not a displacement).
  TXlsCellRange Offset(int32_t aNewTop, int32_t aNewLeft) const;
  TXlsCellRange OffsetForIns(int32_t aNewTop, int32_t aNewLeft, TVevInsertMode aInsertMode) const;
  TXlsCellRange Transpose() const { return TXlsCellRange(Left, Top, Right, Bottom); }
  TXlsCellRange Dec() const;
  TXlsCellRange Inc() const;

  bool Equals(const TXlsCellRange& other) const noexcept {
    return HasValue == other.HasValue && Left == other.Left && Top == other.Top && Right == other.Right &&
           Bottom == other.Bottom;
  }
  static bool Equals(const TXlsCellRange& a, const TXlsCellRange& b) noexcept { return a.Equals(b); }
  bool operator==(const TXlsCellRange& other) const noexcept { return Equals(other); }
  int32_t GetHashCode() const;

  // Top-left corner of the ranges, plus one in both directions when aAddOne.
  static TCellAddress CalcTopCell(std::span<const TXlsCellRange> aRanges, bool aAddOne);

  // Reads the bounds from range text ("A1:B2", "A:C", "3:5"); HasValue is left as it is.
  void Set_CellRef(std::u16string_view value);
};

struct TXls3DRange {
  bool HasValue = false;
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Bottom = 0;
  int32_t Right = 0;
  int32_t Sheet1 = 0;
  int32_t Sheet2 = 0;

  // Note the sheets come first.
  static TXls3DRange Create(int32_t aSheet1, int32_t aSheet2, int32_t aTop, int32_t aLeft, int32_t aBottom,
                            int32_t aRight) {
    return TXls3DRange{true, aTop, aLeft, aBottom, aRight, aSheet1, aSheet2};
  }
  static TXls3DRange Null() { return TXls3DRange{}; }
  bool Get_IsOneCell() const noexcept { return HasValue && Top == Bottom && Left == Right && Sheet1 == Sheet2; }
  bool IsOneCell() const noexcept { return Get_IsOneCell(); }
  bool operator==(const TXls3DRange&) const = default;
};

struct TSheetRange {
  int32_t FirstSheet = 0;
  int32_t LastSheet = 0;
  static TSheetRange Create(int32_t aFirstSheet, int32_t aLastSheet) { return TSheetRange{aFirstSheet, aLastSheet}; }
  bool operator==(const TSheetRange&) const = default;
};

} // namespace sarvex
