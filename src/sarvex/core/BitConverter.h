#pragma once
// Little-endian values in byte arrays, as binary records store them. Offsets are 0-based and
// checked: a value that would reach past the array raises EArgumentOutOfRangeException.
#include <cstdint>
#include <span>
#include <vector>

namespace sarvex {

class BitConverter {
public:
  using TBytes = std::span<const uint8_t>;
  static uint16_t ToUInt16(TBytes bytes, int64_t offset);
  static int16_t ToInt16(TBytes bytes, int64_t offset);
  static uint32_t ToUInt32(TBytes bytes, int64_t offset);
  static int32_t ToInt32(TBytes bytes, int64_t offset);
  static int64_t ToInt64(TBytes bytes, int64_t offset);
  static float ToSingle(TBytes bytes, int64_t offset);
  static double ToDouble(TBytes bytes, int64_t offset);

  static std::vector<uint8_t> GetBytes(int16_t value);
  static std::vector<uint8_t> GetBytes(uint16_t value);
  static std::vector<uint8_t> GetBytes(int32_t value);
  static std::vector<uint8_t> GetBytes(uint32_t value);
  static std::vector<uint8_t> GetBytes(int64_t value);
  static std::vector<uint8_t> GetBytes(uint64_t value);
  static std::vector<uint8_t> GetBytes(double value);
};

} // namespace sarvex
