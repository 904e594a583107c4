#pragma once
// XOR obfuscation of BIFF8 files. It protects nothing: the 16-bit key and verifier in FILEPASS
// give the content away without the password. It exists so that such files can be read and
// written for other programs.
#include <array>
#include <cstdint>
#include <string>

#include "sarvex/xls/EncryptionData.h"

namespace sarvex {

class TXorEncryption : public TEncryptionEngine {
public:
  // A file being read: key and verifier from FILEPASS. An empty password stands for the default.
  TXorEncryption(uint16_t key, uint16_t verifier, std::u16string_view password,
                 std::u16string_view defaultPassword = DefaultEncryptionPassword);
  // A file being written, from a non-empty password.
  explicit TXorEncryption(std::u16string_view password);

  bool CheckHash(std::u16string_view password) override;
  std::vector<uint8_t> Decode(std::span<const uint8_t> data, int32_t start, int64_t position, int32_t count,
                              int32_t recordSize) override;
  std::vector<uint8_t> Encode(std::span<const uint8_t> data, int32_t start, int64_t position, int32_t count,
                              int32_t recordSize) override;
  uint16_t Encode(uint16_t value, int32_t recordSize, int64_t position) override;
  uint32_t Encode(uint32_t value, int32_t recordSize, int64_t position) override;
  void EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t recordSize) override;
  std::vector<uint8_t> GetFilePassRecord() const override;
  int32_t GetFilePassRecordLen() const override { return 10; }

  static uint16_t CalcHash(std::u16string_view password);
  static uint16_t CalcKey(std::u16string_view password);
  static std::array<uint8_t, 16> CalcKeySeq(uint16_t key, std::u16string_view password);

  uint16_t Key() const { return FKey; }
  uint16_t Verifier() const { return FVerifier; }

private:
  uint8_t EncodeByte(uint8_t b, int64_t index) const;
  uint8_t DecodeByte(uint8_t b, int64_t index) const;
  uint16_t FKey;
  uint16_t FVerifier;
  std::array<uint8_t, 16> FKeySeq{};
  std::u16string FDefaultPassword;
};

} // namespace sarvex
