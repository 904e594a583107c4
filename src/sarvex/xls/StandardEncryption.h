#pragma once
// RC4 encryption of BIFF8 files with MD5 key derivation: a 16-byte salt and a password verifier
// in FILEPASS, and a new RC4 key for every 1024 bytes of the workbook stream.
#include <array>
#include <cstdint>
#include <string>

#include "sarvex/xls/EncryptionData.h"

namespace sarvex {

class TStandardEncryption : public TEncryptionEngine {
public:
  using TBlock = std::array<uint8_t, 16>;
  // A file being read, from the values of FILEPASS; CheckHash makes it ready to decipher.
  TStandardEncryption(const TBlock& salt, const TBlock& encryptedVerifier, const TBlock& encryptedVerifierHash,
                      std::u16string_view defaultPassword = DefaultEncryptionPassword);
  // A file being written: random salt and verifier.
  explicit TStandardEncryption(std::u16string_view password);
  ~TStandardEncryption() override;

  bool CheckHash(std::u16string_view password) override;
  std::vector<uint8_t> Decode(std::span<const uint8_t> data, int32_t start, int64_t position, int32_t count,
                              int32_t recordSize) override;
  std::vector<uint8_t> Encode(std::span<const uint8_t> data, int32_t start, int64_t position, int32_t count,
                              int32_t recordSize) override {
    return Decode(data, start, position, count, recordSize);
  }
  uint16_t Encode(uint16_t value, int32_t recordSize, int64_t position) override;
  uint32_t Encode(uint32_t value, int32_t recordSize, int64_t position) override;
  void EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t recordSize) override;
  std::vector<uint8_t> GetFilePassRecord() const override;
  int32_t GetFilePassRecordLen() const override { return 58; }

  static TBlock Md5(std::span<const uint8_t> bytes);

private:
  void DeriveDigest(std::u16string_view password);
  void LoadBlock(int64_t block);
  void Crypt(uint8_t* data, int32_t count, int64_t position);
  void Skip(int64_t count);

  TBlock FSalt{};
  TBlock FEncryptedVerifier{};
  TBlock FEncryptedVerifierHash{};
  TBlock FDigest{};
  std::array<uint8_t, 256> FState{};
  uint8_t FI = 0, FJ = 0;
  int64_t FBlock = -1;
  int64_t FLastPosition = 0;
  std::u16string FDefaultPassword;
};

} // namespace sarvex
