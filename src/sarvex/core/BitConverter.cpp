/*
 * Turns runs of two, four or eight bytes into numbers and back through one shared pair of loops,
 * with signed and floating types passing through the unsigned integer of the same width, so the
 * result does not depend on the byte order of the machine.
 */
#include "sarvex/core/BitConverter.h"

#include <bit>
#include <cstring>

#include "sarvex/core/SarvexException.h"

namespace sarvex {

namespace {

uint64_t ReadLittleEndian(BitConverter::TBytes bytes, int64_t offset, size_t size) {
  // The order of the tests matters: once offset is known to be at most the array size, the
  // subtraction cannot wrap below zero. With 10 bytes, offset 8 admits a 2-byte value and refuses
  // a 4-byte one.
  if (offset < 0 || static_cast<uint64_t>(offset) > bytes.size() || bytes.size() - static_cast<size_t>(offset) < size)
    throw EArgumentOutOfRangeException(u"Index out of bounds");
  uint64_t v = 0;
  // Starting from the highest byte lets each shift make room for the next lower one: 34 12 in
  // memory becomes 0x1234.
  for (size_t i = size; i-- > 0;) v = (v << 8) | bytes[static_cast<size_t>(offset) + i];
  return v;
}

std::vector<uint8_t> WriteLittleEndian(uint64_t v, size_t size) {
  std::vector<uint8_t> r(size);
  for (size_t i = 0; i < size; ++i, v >>= 8) r[i] = static_cast<uint8_t>(v);
  return r;
}

} // namespace

uint16_t BitConverter::ToUInt16(TBytes b, int64_t o) { return static_cast<uint16_t>(ReadLittleEndian(b, o, 2)); }
int16_t BitConverter::ToInt16(TBytes b, int64_t o) { return static_cast<int16_t>(ToUInt16(b, o)); }
uint32_t BitConverter::ToUInt32(TBytes b, int64_t o) { return static_cast<uint32_t>(ReadLittleEndian(b, o, 4)); }
int32_t BitConverter::ToInt32(TBytes b, int64_t o) { return static_cast<int32_t>(ToUInt32(b, o)); }
int64_t BitConverter::ToInt64(TBytes b, int64_t o) { return static_cast<int64_t>(ReadLittleEndian(b, o, 8)); }
float BitConverter::ToSingle(TBytes b, int64_t o) { return std::bit_cast<float>(ToUInt32(b, o)); }
double BitConverter::ToDouble(TBytes b, int64_t o) { return std::bit_cast<double>(ReadLittleEndian(b, o, 8)); }

std::vector<uint8_t> BitConverter::GetBytes(int16_t v) { return WriteLittleEndian(static_cast<uint16_t>(v), 2); }
std::vector<uint8_t> BitConverter::GetBytes(uint16_t v) { return WriteLittleEndian(v, 2); }
std::vector<uint8_t> BitConverter::GetBytes(int32_t v) { return WriteLittleEndian(static_cast<uint32_t>(v), 4); }
std::vector<uint8_t> BitConverter::GetBytes(uint32_t v) { return WriteLittleEndian(v, 4); }
std::vector<uint8_t> BitConverter::GetBytes(int64_t v) { return WriteLittleEndian(static_cast<uint64_t>(v), 8); }
std::vector<uint8_t> BitConverter::GetBytes(uint64_t v) { return WriteLittleEndian(v, 8); }
std::vector<uint8_t> BitConverter::GetBytes(double v) { return WriteLittleEndian(std::bit_cast<uint64_t>(v), 8); }

} // namespace sarvex
