#pragma once
// The fixed fields of a cell record (row, column, format, RK value, string index), gathered in
// order so that they reach the record stream in one write instead of one call per field. The
// stream enciphers such a short block exactly as it would the same fields one by one.
#include <cstdint>

#include "sarvex/records/DataStream.h"

namespace sarvex {

class TCellRecordBytes {
public:
  void Put16(uint32_t value) {
    FBytes[FSize++] = static_cast<uint8_t>(value);
    FBytes[FSize++] = static_cast<uint8_t>(value >> 8);
  }
  void Put32(uint32_t value) {
    Put16(value & 0xFFFF);
    Put16(value >> 16);
  }
  // Row and column as the first four bytes of a cell record.
  void PutRowCol(int32_t row, int32_t col) {
    Put16(static_cast<uint32_t>(row) & 0xFFFF);
    Put16(static_cast<uint32_t>(col) & 0xFFFF);
  }
  void WriteTo(IDataStream& dataStream) const { dataStream.WriteMem(FBytes, FSize); }

private:
  // The longest fixed part is a MULRK's first cell: row, column, format and RK value.
  uint8_t FBytes[16] = {};
  int32_t FSize = 0;
};

} // namespace sarvex
