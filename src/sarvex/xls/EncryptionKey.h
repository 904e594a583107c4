#pragma once
// Keys of document encryption: a password turned into an iterated hash, and from it the key and
// IV for one block key. Standard keys derive with SHA-1 and serve the whole package with one IV;
// agile keys use the hash the package names and an IV per 4096-byte segment.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/xls/EncryptionFactory.h"

namespace sarvex {

struct TEncryptionParameters {
  // 0 = 128 bits, 1 = 192 bits, 2 = 256 bits.
  int32_t KeySize = 0;
  int32_t PaddingMode = 0;
  int32_t ChainingMode = 0;

  static TEncryptionParameters Create() {
    TEncryptionParameters p;
    p.PaddingMode = PaddingModeZeros;
    return p;
  }
  static TEncryptionParameters CreateStandard(int32_t keySize) {
    TEncryptionParameters p = Create();
    p.KeySize = keySize;
    p.ChainingMode = ChainingModeECB;
    return p;
  }
};

class TEncryptionKey : public TSarvexObject {
public:
  // factory may be null: operations that need it then raise the missing-factory error.
  TEncryptionKey(TEncryptionFactory* factory, bool perSegmentIV) : PerSegmentIV(perSegmentIV), FFactory(factory) {}
  ~TEncryptionKey() override;
  TEncryptionKey(const TEncryptionKey&) = delete;
  TEncryptionKey& operator=(const TEncryptionKey&) = delete;

  virtual std::vector<uint8_t> DeriveKey(THashAlgorithm& hasher, std::span<const uint8_t> digest) = 0;
  // blockKey null: the IV without a block key.
  virtual std::vector<uint8_t> DeriveIV(THashAlgorithm& hasher, const std::vector<uint8_t>* blockKey) = 0;
  virtual void CalcDataIV(int64_t segment) = 0;

  static std::vector<uint8_t> Concat(std::span<const uint8_t> a, std::span<const uint8_t> b);
  // SHA-256 for "SHA256", SHA-512 for "SHA512", SHA-1 for any other name.
  std::unique_ptr<THashAlgorithm> CreateHasher() const;
  int64_t HashSizeBytes() const;
  std::vector<uint8_t> Hash(std::span<const uint8_t> data) const;
  // The iterated hash of salt and password: SpinCount rounds over the first hash.
  void PreCalcKey();
  // Key and IV for a block key; ivBlockKey null derives the IV without one.
  void CalcKey(const std::vector<uint8_t>& blockKey, const std::vector<uint8_t>* ivBlockKey);
  TEncryptionFactory* Factory() const { return FFactory; }

  std::vector<uint8_t> PreCalculatedHash;
  int32_t SpinCount = 0;
  int32_t BlockSize = 0;
  // In bytes.
  int32_t KeySize = 0;
  std::vector<uint8_t> Salt;
  // UTF-16LE bytes; wiped when the key is freed.
  std::vector<uint8_t> Password;
  // As the package names it ("SHA1", "SHA-1", "SHA256", "SHA512"); empty for standard keys.
  std::u16string HashAlgorithm;
  std::vector<uint8_t> Key;
  std::vector<uint8_t> IV;
  bool PerSegmentIV;

private:
  TEncryptionFactory* FFactory;
};

class TStandardEncryptionKey : public TEncryptionKey {
public:
  // Spin count 50000, block size 16.
  TStandardEncryptionKey(TEncryptionFactory* factory, std::vector<uint8_t> salt, int32_t keySizeBytes);
  std::vector<uint8_t> DeriveKey(THashAlgorithm& hasher, std::span<const uint8_t> digest) override;
  std::vector<uint8_t> DeriveIV(THashAlgorithm& hasher, const std::vector<uint8_t>* blockKey) override;
  // One IV serves the whole package.
  void CalcDataIV(int64_t) override {}
  // The block key of standard encryption: four zero bytes.
  static const std::vector<uint8_t>& BlockKey();
};

class TAgileEncryptionKey : public TEncryptionKey {
public:
  // Spin count, block size, key size, salt and hash come from the package's description.
  explicit TAgileEncryptionKey(TEncryptionFactory* factory) : TEncryptionKey(factory, true) {}
  // A key for writing a package: spin count 100000, block size 16, 16 random salt bytes.
  static std::unique_ptr<TAgileEncryptionKey> CreateForWriting(TEncryptionFactory* factory,
                                                               std::u16string_view password, int32_t keySizeBytes);
  std::vector<uint8_t> DeriveKey(THashAlgorithm& hasher, std::span<const uint8_t> digest) override;
  std::vector<uint8_t> DeriveIV(THashAlgorithm& hasher, const std::vector<uint8_t>* blockKey) override;
  // The IV of one 4096-byte segment: the salt hashed with the segment number.
  void CalcDataIV(int64_t segment) override;
  void CalcDataIV(const std::vector<uint8_t>& blockKey);
};

} // namespace sarvex
