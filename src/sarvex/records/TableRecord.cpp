/*
 * Keeps a data table's result rectangle and input cells in step with changes to the sheet, and
 * converts them from and to the 16-byte BIFF8 body. The Arrange methods turn a copy, insert or
 * move into deltas for ShiftBounds and ShiftInput. These two treat the sheet's edge differently: a
 * bound that would cross it raises, while an input cell that crosses it becomes -1, -1 with its
 * deleted bit set in OptionFlags. Bounds are moved first, so a raise leaves the inputs untouched
 * as well.
 */
#include "sarvex/records/TableRecord.h"

#include <array>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
constexpr XlsErr ErrTooManyRows{49};
constexpr XlsErr ErrTooManyColumns{50};
constexpr XlsErr ErrPartOfTable{68};

// Low byte first: 0x34, 0x12 gives 0x1234. The caller must make sure that pos + 1 lies inside
// data.
uint16_t TableRecordWord(std::span<const uint8_t> data, size_t pos) {
  return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
}

// Both value and max are zero-based and max itself is allowed; the message gets them plus one. A
// bound moved to -1 is reported as 0.
void CheckShift(int64_t value, int32_t max, XlsErr error) {
  if (value < 0 || value > max) XlsMessages::ThrowException(error, {value + 1, static_cast<int64_t>(max) + 1});
}
} // namespace

TTableRecord::TTableRecord(int32_t id, int32_t optionFlags, int32_t firstRow, int32_t firstCol, int32_t lastRow,
                           int32_t lastCol, int32_t firstInputRow, int32_t firstInputCol, int32_t secondInputRow,
                           int32_t secondInputCol)
    : Id(id), OptionFlags(optionFlags), FirstRow(firstRow), LastRow(lastRow), FirstCol(firstCol), LastCol(lastCol),
      FirstInputRow(firstInputRow), FirstInputCol(firstInputCol), SecondInputRow(secondInputRow),
      SecondInputCol(secondInputCol) {}

std::unique_ptr<TTableRecord> TTableRecord::CreateFromBiff8(int32_t id, std::span<const uint8_t> data) {
  // The last word read below is at offset 14, so 16 bytes cover every access.
  if (data.size() < 16) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // The body stores both rows and then both columns, while the constructor takes first row, first
  // column, last row, last column; hence the offsets 0, 4, 2, 5. Option bit 0x02 is dropped on
  // reading.
  auto result = std::make_unique<TTableRecord>(id, TableRecordWord(data, 6) & ~0x02, TableRecordWord(data, 0), data[4], TableRecordWord(data, 2),
                                               data[5], TableRecordWord(data, 8), TableRecordWord(data, 10), TableRecordWord(data, 12), TableRecordWord(data, 14));
  TTableRecord& r = *result;
  auto check = [&r](int32_t& row, int32_t& col, int32_t bit) {
    // Either sign of deletion brings the other, so the -1 column and the option bit agree
    // afterwards. A stored column of 0xFFFF reads as 65535, is above 255 and ends as -1.
    if (col > 255 || col < 0 || (r.OptionFlags & bit) != 0) {
      row = -1;
      col = -1;
      r.OptionFlags |= bit;
    }
  };
  check(r.FirstInputRow, r.FirstInputCol, Option_Deleted1);
  check(r.SecondInputRow, r.SecondInputCol, Option_Deleted2);
  return result;
}

void TTableRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const { SaveToStream(dataStream); }

void TTableRecord::SaveToStream(IDataStream& dataStream) const {
  // Works on copies, so the record in memory stays as it is whatever happens while writing.
  int32_t options = OptionFlags;
  std::array<int32_t, 4> inputs = {FirstInputRow, FirstInputCol, SecondInputRow, SecondInputCol};
  // Row 70000 with column 3 becomes -1, -1 and sets the bit. Both are then written as 0xFFFF,
  // which CreateFromBiff8 reads back as deleted.
  auto fit = [&options](int32_t& row, int32_t& col, int32_t bit) {
    if (row > 65535 || row < 0 || (options & bit) != 0) {
      row = -1;
      col = -1;
      options |= bit;
    }
    if (col > 255 || col < 0 || (options & bit) != 0) {
      row = -1;
      col = -1;
      options |= bit;
    }
  };
  fit(inputs[0], inputs[1], Option_Deleted1);
  fit(inputs[2], inputs[3], Option_Deleted2);
  dataStream.WriteHeader(static_cast<uint16_t>(Id), 16);
  dataStream.WriteRow(FirstRow);
  dataStream.WriteRow(LastRow);
  dataStream.WriteColByte(FirstCol);
  dataStream.WriteColByte(LastCol);
  // Must come after both fit calls, since they may add deleted bits to the options.
  dataStream.Write16(static_cast<uint16_t>(options));
  for (int32_t v : inputs) dataStream.Write16(static_cast<uint16_t>(v));
}

void TTableRecord::ShiftInput(int32_t& row, int32_t& col, int32_t deletedBit, int32_t rowDelta, int32_t colDelta) {
  // A deleted input stays deleted; otherwise -1 plus a positive delta could land on a real cell.
  if (col < 0) return;
  // Summed in 64 bits, so that a large delta cannot wrap round to a valid index.
  const int64_t newRow = static_cast<int64_t>(row) + rowDelta;
  const int64_t newCol = static_cast<int64_t>(col) + colDelta;
  if (newRow < 0 || newRow > TVevConsts::Get_Max_Rows() || newCol < 0 || newCol > TVevConsts::Get_Max_Columns()) {
    row = -1;
    col = -1;
    OptionFlags |= deletedBit;
    return;
  }
  row = static_cast<int32_t>(newRow);
  col = static_cast<int32_t>(newCol);
}

void TTableRecord::ShiftBounds(int32_t firstRowDelta, int32_t lastRowDelta, int32_t firstColDelta,
                               int32_t lastColDelta) {
  const int32_t maxRow = TVevConsts::Get_Max_Rows();
  const int32_t maxCol = TVevConsts::Get_Max_Columns();
  CheckShift(static_cast<int64_t>(FirstRow) + firstRowDelta, maxRow, ErrTooManyRows);
  CheckShift(static_cast<int64_t>(LastRow) + lastRowDelta, maxRow, ErrTooManyRows);
  CheckShift(static_cast<int64_t>(FirstCol) + firstColDelta, maxCol, ErrTooManyColumns);
  CheckShift(static_cast<int64_t>(LastCol) + lastColDelta, maxCol, ErrTooManyColumns);
  FirstRow += firstRowDelta;
  LastRow += lastRowDelta;
  FirstCol += firstColDelta;
  LastCol += lastColDelta;
}

void TTableRecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset) {
  ShiftBounds(rowOffset, rowOffset, colOffset, colOffset);
  // Rows and columns move in two steps. If the row step deletes the input, col is -1 and the
  // column step returns at once.
  ShiftInput(FirstInputRow, FirstInputCol, Option_Deleted1, rowOffset, 0);
  ShiftInput(FirstInputRow, FirstInputCol, Option_Deleted1, 0, colOffset);
  ShiftInput(SecondInputRow, SecondInputCol, Option_Deleted2, rowOffset, 0);
  ShiftInput(SecondInputRow, SecondInputCol, Option_Deleted2, 0, colOffset);
}

void TTableRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount) {
  // A range 2 rows high with a rowCount of 3 shifts by 6; a negative count gives a negative shift.
  const int32_t rowShift = range.RowCount() * rowCount;
  const int32_t colShift = range.ColCount() * colCount;
  int32_t firstRowDelta = 0, lastRowDelta = 0, firstColDelta = 0, lastColDelta = 0;
  // Rows shift only if the range covers both edge columns of the table. Each bound is tested
  // alone: with Top 4 and a shift of 2, rows 5 to 8 become 7 to 10, but rows 1 to 8 become 1 to
  // 10, so the table grows.
  if (rowShift != 0 && range.HasCol(FirstCol) && range.HasCol(LastCol)) {
    if (FirstRow >= range.Top) firstRowDelta = rowShift;
    if (LastRow >= range.Top) lastRowDelta = rowShift;
  }
  if (colShift != 0 && range.HasRow(FirstRow) && range.HasRow(LastRow)) {
    if (FirstCol >= range.Left) firstColDelta = colShift;
    if (LastCol >= range.Left) lastColDelta = colShift;
  }
  ShiftBounds(firstRowDelta, lastRowDelta, firstColDelta, lastColDelta);
  // An input is judged by its own cell, not by the rectangle, so it can move while the table
  // stays.
  auto shiftInput = [&](int32_t& row, int32_t& col, int32_t bit) {
    if (col < 0) return;
    if (rowShift != 0 && range.HasCol(col) && row >= range.Top) ShiftInput(row, col, bit, rowShift, 0);
    // The row shift may just have deleted the input, and its row of -1 must not be tested against
    // the range.
    if (col < 0) return;
    if (colShift != 0 && range.HasRow(row) && col >= range.Left) ShiftInput(row, col, bit, 0, colShift);
  };
  shiftInput(FirstInputRow, FirstInputCol, Option_Deleted1);
  shiftInput(SecondInputRow, SecondInputCol, Option_Deleted2);
}

void TTableRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol) {
  const int32_t rowDelta = newRow - range.Top;
  const int32_t colDelta = newCol - range.Left;
  const bool inside = range.HasCol(FirstCol) && range.HasCol(LastCol) && range.HasRow(FirstRow) && range.HasRow(LastRow);
  if (inside) {
    ShiftBounds(rowDelta, rowDelta, colDelta, colDelta);
  } else if (range.HasCol(FirstCol) || range.HasCol(LastCol) || range.HasRow(FirstRow) || range.HasRow(LastRow)) {
    XlsMessages::ThrowException(ErrPartOfTable);
  }
  // An input inside the range follows it even when the table itself does not move.
  if (range.Contains(FirstInputRow, FirstInputCol))
    ShiftInput(FirstInputRow, FirstInputCol, Option_Deleted1, rowDelta, colDelta);
  if (range.Contains(SecondInputRow, SecondInputCol))
    ShiftInput(SecondInputRow, SecondInputCol, Option_Deleted2, rowDelta, colDelta);
}

} // namespace sarvex
