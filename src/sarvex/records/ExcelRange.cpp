/*
 * Converts a rectangle between its four integer fields and the 8-byte Ref8, which puts both rows
 * before both columns.
 */
#include "sarvex/records/ExcelRange.h"

#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/Biff8Utils.h"

namespace sarvex {

void TExcelRange::LoadFromBiff8(std::span<const uint8_t> ref8, bool expand) {
  FirstRow = BitOps::GetWord(ref8, 0);
  LastRow = BitOps::GetWord(ref8, 2);
  FirstCol = BitOps::GetWord(ref8, 4);
  LastCol = BitOps::GetWord(ref8, 6);
  if (expand) {
    // A rectangle that starts on the last BIFF8 row keeps its end: 65535..65535 stays one row,
    // while 0..65535 grows to the model's last row.
    if (FirstRow < Biff8Utils::MaxRow) LastRow = Biff8Utils::ExpandBiff8Row(LastRow);
    if (FirstCol < Biff8Utils::MaxCol) LastCol = Biff8Utils::ExpandBiff8Col(LastCol);
  }
}

void TExcelRange::CopyData(bool clamp, std::span<uint8_t> data, int32_t offset) const {
  int32_t rows[2] = {FirstRow, LastRow};
  int32_t cols[2] = {FirstCol, LastCol};
  for (int32_t i = 0; i < 2; ++i) {
    if (clamp) {
      if (rows[i] > Biff8Utils::MaxRow) rows[i] = Biff8Utils::MaxRow;
      if (cols[i] > Biff8Utils::MaxCol) cols[i] = Biff8Utils::MaxCol;
    }
    // Both corners are checked before the first byte is written, so a rejected rectangle leaves
    // data untouched.
    Biff8Utils::CheckRow(rows[i]);
    Biff8Utils::CheckCol(cols[i]);
  }
  BitOps::SetWord(data, offset, rows[0]);
  BitOps::SetWord(data, offset + 2, rows[1]);
  BitOps::SetWord(data, offset + 4, cols[0]);
  BitOps::SetWord(data, offset + 6, cols[1]);
}

std::array<uint8_t, 8> TExcelRange::Data(bool clamp) const {
  std::array<uint8_t, 8> result{};
  CopyData(clamp, result, 0);
  return result;
}

} // namespace sarvex
