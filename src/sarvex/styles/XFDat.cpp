/*
 * Assembles and splits little-endian values byte by byte, after one shared bounds check that
 * throws before anything is touched.
 */
#include "sarvex/styles/XFDat.h"

#include "sarvex/core/SarvexException.h"

namespace sarvex {

void TXFDat::Need(int32_t pos, int32_t width) const {
  // The negative test comes first because the cast would turn -1 into a huge size.
  if (pos < 0 || static_cast<size_t>(pos) + static_cast<size_t>(width) > FData.size())
    throw ERangeError(u"Range check error");
}

int32_t TXFDat::Byte(int32_t pos) const {
  Need(pos, 1);
  return FData[pos];
}

int32_t TXFDat::Word(int32_t pos) const {
  Need(pos, 2);
  return FData[pos] | (FData[pos + 1] << 8);
}

uint32_t TXFDat::Cardinal(int32_t pos) const {
  Need(pos, 4);
  // Bytes are widened to unsigned first, so a top byte of 0x80 or more does not shift into a sign
  // bit.
  return static_cast<uint32_t>(FData[pos]) | (static_cast<uint32_t>(FData[pos + 1]) << 8) |
         (static_cast<uint32_t>(FData[pos + 2]) << 16) | (static_cast<uint32_t>(FData[pos + 3]) << 24);
}

void TXFDat::SetWord(int32_t pos, int32_t value) {
  Need(pos, 2);
  FData[pos] = static_cast<uint8_t>(value);
  FData[pos + 1] = static_cast<uint8_t>(value >> 8);
}

void TXFDat::Set_Options14(uint32_t value) {
  Need(14, 4);
  for (int i = 0; i < 4; ++i) FData[14 + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace sarvex
