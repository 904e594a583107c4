/*
 * Enciphers and deciphers record bytes with a 16-byte sequence that the constructors derive from
 * key and password. The sequence byte is picked by position + recordSize + i, modulo 16, so data
 * can be processed in pieces, but reading must use the same values as writing did. The integer
 * overloads of Encode go through EncodeInPlace and so follow the same rule.
 */
#include "sarvex/xls/XorEncryption.h"

#include "sarvex/records/PasswordHash.h"

namespace sarvex {

namespace {
// Valid for n from 1 to 7; 0x81 turned by 3 gives 0x0C.
uint8_t RotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }
} // namespace

uint16_t TXorEncryption::CalcHash(std::u16string_view password) { return TPasswordHash::CalcHash(password); }
uint16_t TXorEncryption::CalcKey(std::u16string_view password) { return TPasswordHash::CalcKey(password); }
std::array<uint8_t, 16> TXorEncryption::CalcKeySeq(uint16_t key, std::u16string_view password) {
  return TPasswordHash::CalcKeySeq(key, password);
}

TXorEncryption::TXorEncryption(uint16_t key, uint16_t verifier, std::u16string_view password,
                               std::u16string_view defaultPassword)
    : FKey(key), FVerifier(verifier), FDefaultPassword(defaultPassword) {
  // Assigned in the body because FDefaultPassword is declared after FKeySeq and would not yet
  // exist when FKeySeq is initialized.
  FKeySeq = CalcKeySeq(key, password.empty() ? std::u16string_view(FDefaultPassword) : password);
}

TXorEncryption::TXorEncryption(std::u16string_view password)
    : FKey(CalcKey(password)), FVerifier(CalcHash(password)), FDefaultPassword(DefaultEncryptionPassword) {
  FKeySeq = CalcKeySeq(FKey, password);
}

bool TXorEncryption::CheckHash(std::u16string_view password) {
  if (password.empty()) password = FDefaultPassword;
  return CalcHash(password) == FVerifier && CalcKey(password) == FKey;
}

// With the published obfuscation array a byte is deciphered by XOR with the array byte, then a
// rotation left by 3 bits; enciphering is the inverse.
uint8_t TXorEncryption::EncodeByte(uint8_t b, int64_t index) const {
  // Rotating by 5 here and by 3 in DecodeByte makes a full 8. With sequence byte 0x0F, 0x01
  // becomes 0x20, then 0x2F; decoding gives 0x20, then 0x01 again.
  return static_cast<uint8_t>(RotateLeft(b, 5) ^ FKeySeq[static_cast<size_t>(index & 15)]);
}

uint8_t TXorEncryption::DecodeByte(uint8_t b, int64_t index) const {
  return RotateLeft(static_cast<uint8_t>(b ^ FKeySeq[static_cast<size_t>(index & 15)]), 3);
}

std::vector<uint8_t> TXorEncryption::Decode(std::span<const uint8_t> data, int32_t start, int64_t position,
                                            int32_t count, int32_t recordSize) {
  // Bytes outside the count bytes from start come back as zero, not as copies. position belongs to
  // data[start]: with start 4, position 100 and recordSize 20, data[4] uses index 120, sequence
  // byte 8.
  std::vector<uint8_t> result(data.size(), 0);
  for (int32_t i = 0; i < count; ++i) result[start + i] = DecodeByte(data[start + i], position + recordSize + i);
  return result;
}

std::vector<uint8_t> TXorEncryption::Encode(std::span<const uint8_t> data, int32_t start, int64_t position,
                                            int32_t count, int32_t recordSize) {
  std::vector<uint8_t> result(data.size(), 0);
  for (int32_t i = 0; i < count; ++i) result[start + i] = EncodeByte(data[start + i], position + recordSize + i);
  return result;
}

uint16_t TXorEncryption::Encode(uint16_t value, int32_t recordSize, int64_t position) {
  // Low byte first, so it takes the sequence byte of the lower position.
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  EncodeInPlace(b, 2, position, recordSize);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TXorEncryption::Encode(uint32_t value, int32_t recordSize, int64_t position) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  EncodeInPlace(b, 4, position, recordSize);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void TXorEncryption::EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t recordSize) {
  for (int32_t i = 0; i < count; ++i) data[i] = EncodeByte(data[i], position + recordSize + i);
}

std::vector<uint8_t> TXorEncryption::GetFilePassRecord() const {
  // The 6 is the length of what follows the four header bytes, giving the 10 of
  // GetFilePassRecordLen. A key of 0x1234 is stored as 34 12.
  return {0x2F, 0x00, 0x06, 0x00, 0x00, 0x00, static_cast<uint8_t>(FKey), static_cast<uint8_t>(FKey >> 8),
          static_cast<uint8_t>(FVerifier), static_cast<uint8_t>(FVerifier >> 8)};
}

} // namespace sarvex
