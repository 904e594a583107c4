#pragma once
// The 16-bit password hash and the XOR key of the weak BIFF8 password schemes. Neither protects
// anything: a hash of 16 bits is found by trying passwords, and XOR obfuscation is undone without
// the password. They exist so that files of other programs read and written files open there.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

class TPasswordHash {
public:
  static constexpr int32_t MaxPasswordLength = 15;

  // The published 16-bit password hash over the UTF-16 code units. Longer than 15 characters
  // raises XlsErr 53.
  static uint16_t CalcHash(std::u16string_view password);
  // The XOR key over the low 7 bits of each code unit (0 for the empty password).
  static uint16_t CalcKey(std::u16string_view password);
  // The 16-byte obfuscation array from a key and the low byte of each code unit.
  static std::array<uint8_t, 16> CalcKeySeq(uint16_t key, std::u16string_view password);
  // Raises XlsErr 53 for more than 15 characters.
  static void CheckLength(std::u16string_view password);
};

// Overwrites a text that held a password so that it does not stay in memory, then empties it.
void WipeSecret(std::u16string& text) noexcept;

} // namespace sarvex
