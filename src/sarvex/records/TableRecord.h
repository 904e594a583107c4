#pragma once
// The TABLE record of a what-if data table: the rectangle of result cells and the one or two
// input cells. The formula cell at the rectangle's first cell owns it and writes it right after
// itself; the other result cells point at that cell through a table token.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TTableRecord : public TBaseRecord {
public:
  static constexpr int32_t Option_CellInputIsRow = 0x04;
  static constexpr int32_t Option_Has2Entries = 0x08;
  static constexpr int32_t Option_Deleted1 = 0x10;
  static constexpr int32_t Option_Deleted2 = 0x20;

  // The values as given, without checks.
  TTableRecord(int32_t id, int32_t optionFlags, int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol,
               int32_t firstInputRow, int32_t firstInputCol, int32_t secondInputRow, int32_t secondInputCol);
  // From the 16 bytes of a TABLE record; a shorter body makes the file invalid. Input cells past
  // column 255 or marked deleted read as deleted.
  static std::unique_ptr<TTableRecord> CreateFromBiff8(int32_t id, std::span<const uint8_t> data);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return MemberwiseClone(); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TTableRecord>(*this); }
  int32_t Get_GetId() const override { return Id; }
  // Input cells outside the BIFF8 grid are written as deleted; the record itself is unchanged.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  void SaveToStream(IDataStream& dataStream) const;
  int32_t TotalSize() const override { return 20; }
  int32_t TotalSizeNoHeaders() const override { return 16; }

  bool Get_CellInputIsRow() const { return (OptionFlags & Option_CellInputIsRow) != 0; }
  bool Get_Has2Entries() const { return (OptionFlags & Option_Has2Entries) != 0; }
  bool Get_IsDeleted1() const { return FirstInputCol < 0; }
  bool Get_IsDeleted2() const { return SecondInputCol < 0; }
  int32_t Get_RowCount() const { return LastRow - FirstRow + 1; }
  int32_t Get_ColCount() const { return LastCol - FirstCol + 1; }

  // The rectangle and the inputs follow cells copied by the offsets.
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset);
  // Cells inserted at range, rowCount or colCount times its height or width (negative:
  // deleted). The rectangle moves by the same amount as the formula cell that owns it. Every
  // bound is checked before any moves: a bound leaving the sheet raises "too many rows" or
  // "too many columns" and leaves the record unchanged.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount);
  // The cells of range move so that its first cell lands at (newRow, newCol). A range that holds
  // only part of the table is refused with "Cannot change part of a table.".
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol);

  int32_t Id;
  int32_t OptionFlags;
  int32_t FirstRow;
  int32_t LastRow;
  int32_t FirstCol;
  int32_t LastCol;
  int32_t FirstInputRow;
  int32_t FirstInputCol;
  int32_t SecondInputRow;
  int32_t SecondInputCol;

private:
  // An input cell moved by the deltas becomes deleted when it leaves the sheet.
  void ShiftInput(int32_t& row, int32_t& col, int32_t deletedBit, int32_t rowDelta, int32_t colDelta);
  // Checks the four bounds moved by the deltas, then moves them.
  void ShiftBounds(int32_t firstRowDelta, int32_t lastRowDelta, int32_t firstColDelta, int32_t lastColDelta);
};

} // namespace sarvex
