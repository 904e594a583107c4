/*
 * Computes the 16-bit password hash and, separately, the XOR key and 16-byte sequence for
 * passwords of at most 15 code units. CalcKeySeq takes its key as a parameter, normally the result
 * of CalcKey for the same password. Each calculation calls CheckLength first, because that limit
 * bounds the table indexes and shifts below. No state is kept between calls.
 */
#include "sarvex/records/PasswordHash.h"

#include "runtime/SharedLibrary.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {

constexpr std::array<uint16_t, 15> InitialCode = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                                  0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

// 15 rows of 7: each entry is the one before it doubled in the CRC-CCITT field.
constexpr std::array<uint16_t, 105> XorMatrix = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

constexpr bool RowsDouble() {
  for (size_t i = 0; i < XorMatrix.size(); ++i) {
    if (i % 7 == 0) continue;
    uint32_t d = static_cast<uint32_t>(XorMatrix[i - 1]) << 1;
    // A carry out of bit 15 is folded back with 0x1021: 0xAEFC doubles to 0x15DF8, and 0x5DF8 ^
    // 0x1021 gives 0x4DD9, the second entry.
    if (d & 0x10000) d = (d & 0xFFFF) ^ 0x1021;
    if (d != XorMatrix[i]) return false;
  }
  return true;
}
static_assert(RowsDouble(), "XOR key matrix rows must be successive doublings");

constexpr std::array<uint8_t, 15> PadArray = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                              0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

uint8_t XorRor(uint8_t a, uint8_t b) {
  const uint8_t x = static_cast<uint8_t>(a ^ b);
  return static_cast<uint8_t>((x >> 1) | (x << 7));
}

} // namespace

void TPasswordHash::CheckLength(std::u16string_view password) {
  if (password.size() > static_cast<size_t>(MaxPasswordLength)) XlsMessages::ThrowException(XlsErr{53});
}

uint16_t TPasswordHash::CalcHash(std::u16string_view password) {
  CheckLength(password);
  uint32_t h = 0;
  for (size_t i = 0; i < password.size(); ++i) {
    // Rotates the unit left by its one-based position within 15 bits. "a" (0x61) gives 0xC2, and
    // the final step makes it 0xC2 ^ 1 ^ 0xCE4B = 0xCE88.
    const uint32_t x = static_cast<uint32_t>(password[i]) << (i + 1);
    h ^= (x & 0x7FFF) | (x >> 15);
  }
  h ^= static_cast<uint32_t>(password.size()) ^ 0xCE4B;
  return static_cast<uint16_t>(h);
}

uint16_t TPasswordHash::CalcKey(std::u16string_view password) {
  CheckLength(password);
  // Must precede the table lookup, where size() - 1 would wrap around.
  if (password.empty()) return 0;
  uint16_t key = InitialCode[password.size() - 1];
  // Index 104 is the last matrix entry, so the last character always uses the last row, whatever
  // the length. For "a", bits 6, 5 and 0 pick entries 104, 103 and 98: 0xE1F0 ^ 0x48C4 ^ 0x2462 ^
  // 0x1021 = 0x9D77.
  int32_t element = 0x68;
  for (size_t i = password.size(); i-- > 0;) {
    uint32_t c = password[i] & 0x7F;
    for (int bit = 0; bit < 7; ++bit) {
      if (c & 0x40) key ^= XorMatrix[element];
      c <<= 1;
      --element;
    }
  }
  return key;
}

std::array<uint8_t, 16> TPasswordHash::CalcKeySeq(uint16_t key, std::u16string_view password) {
  CheckLength(password);
  std::array<uint8_t, 16> seq{};
  if (password.empty()) return seq;
  const auto hi = static_cast<uint8_t>(key >> 8);
  const auto lo = static_cast<uint8_t>(key);
  const auto pw = [&](int32_t i) { return static_cast<uint8_t>(password[i]); };
  int32_t index = static_cast<int32_t>(password.size());
  // Odd positions take the high key byte and even ones the low byte. An odd length leaves half a
  // pair, completed here with the first pad byte.
  if (index % 2 == 1) {
    seq[index] = XorRor(PadArray[0], hi);
    --index;
    seq[index] = XorRor(pw(static_cast<int32_t>(password.size()) - 1), lo);
  }
  while (index > 0) {
    --index;
    seq[index] = XorRor(pw(index), hi);
    --index;
    seq[index] = XorRor(pw(index), lo);
  }
  index = 15;
  // Fills backwards from 15 down to the password. Length 3 uses pads 12 to 1 for positions 15 to
  // 4; length 2 uses pads 13 to 0 for positions 15 to 2.
  int32_t pad = 15 - static_cast<int32_t>(password.size());
  while (pad > 0) {
    seq[index] = XorRor(PadArray[pad], hi);
    --index;
    --pad;
    seq[index] = XorRor(PadArray[pad], lo);
    --index;
    --pad;
  }
  return seq;
}

void WipeSecret(std::u16string& text) noexcept {
  // Must run before clear(), after which size() is 0.
  if (!text.empty()) morvaine::runtime::SecureZero(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

} // namespace sarvex
