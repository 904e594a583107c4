#pragma once
// Little-endian stores into a record body that grows, zero-filled, to hold what is stored.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarvex::RecordBody {

inline void PutWord(std::vector<uint8_t>& data, size_t pos, uint32_t value) {
  if (data.size() < pos + 2) data.resize(pos + 2, 0);
  data[pos] = static_cast<uint8_t>(value);
  data[pos + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutCardinal(std::vector<uint8_t>& data, size_t pos, uint32_t value) {
  if (data.size() < pos + 4) data.resize(pos + 4, 0);
  for (int i = 0; i < 4; ++i) data[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace sarvex::RecordBody
