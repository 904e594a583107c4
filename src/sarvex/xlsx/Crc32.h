#pragma once
// CRC-32 of zip entries (the polynomial of zlib's crc32, with the same running value: start at 0,
// feed the bytes in order in pieces of any size).
#include <cstddef>
#include <cstdint>

namespace sarvex {

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);

} // namespace sarvex
