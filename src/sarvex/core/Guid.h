#pragma once
// GUIDs as the file formats store them, and their text forms.
#include <array>
#include <cstdint>
#include <string>

namespace sarvex {

struct TGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};
};

bool SameGuid(const TGuid& a, const TGuid& b);
// A new random (version 4) GUID.
TGuid NewGuid();
// 36 lower-case characters: 8-4-4-4-12 hexadecimal digits.
std::u16string GuidToStringD(const TGuid& guid);
// GuidToStringD in braces.
std::u16string GuidToStringB(const TGuid& guid);

} // namespace sarvex
