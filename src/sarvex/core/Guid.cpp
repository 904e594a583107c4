/*
 * Builds random GUIDs and writes them as text. NewGuid fills the fields from two 64-bit draws;
 * GuidToStringD prints those fields through AppendHex, and GuidToStringB wraps its result.
 */
#include "sarvex/core/Guid.h"

#include <random>

namespace sarvex {

namespace {

void AppendHex(std::u16string& out, uint64_t value, int digits) {
  static constexpr char16_t hex[] = u"0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

} // namespace

bool SameGuid(const TGuid& a, const TGuid& b) {
  return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && a.D4 == b.D4;
}

TGuid NewGuid() {
  std::random_device device;
  std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
  const uint64_t high = generator(), low = generator();
  TGuid guid;
  guid.D1 = static_cast<uint32_t>(high >> 32);
  guid.D2 = static_cast<uint16_t>(high >> 16);
  // Twelve random bits stay and the top digit becomes 4, the version: low bits 0xABC give 0x4ABC.
  guid.D3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (size_t i = 0; i < 8; ++i) guid.D4[i] = static_cast<uint8_t>(low >> (8 * i));
  // The top two bits become binary 10, the variant, so the fourth text group starts with 8, 9, a
  // or b.
  guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
  return guid;
}

std::u16string GuidToStringD(const TGuid& guid) {
  std::u16string s;
  s.reserve(36);
  AppendHex(s, guid.D1, 8);
  s += u'-';
  AppendHex(s, guid.D2, 4);
  s += u'-';
  AppendHex(s, guid.D3, 4);
  s += u'-';
  for (size_t i = 0; i < 8; ++i) {
    if (i == 2) s += u'-';
    AppendHex(s, guid.D4[i], 2);
  }
  return s;
}

std::u16string GuidToStringB(const TGuid& guid) { return u"{" + GuidToStringD(guid) + u"}"; }

} // namespace sarvex
