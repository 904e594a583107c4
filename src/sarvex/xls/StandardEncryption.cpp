/*
 * Encrypts and decrypts workbook bytes with RC4, using a fresh key for each 1024-byte block of
 * stream position. A password and the salt give a digest, LoadBlock turns digest and block number
 * into a cipher state, and Crypt XORs data with the keystream for its position. An object built
 * from a file's salt and verifiers needs CheckHash before Decode or Encode, because that call
 * derives the digest; the password constructor derives it itself. Crypt changes the shared state,
 * so even Encode and Decode move the keystream.
 */
#include "sarvex/xls/StandardEncryption.h"

#include "runtime/SharedLibrary.h"
#include "sarvex/core/LibCrypto.h"
#include "sarvex/core/Md5Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/PasswordHash.h"

namespace sarvex {

TStandardEncryption::TBlock TStandardEncryption::Md5(std::span<const uint8_t> bytes) {
  return TMd5Stream::Compute(bytes);
}

TStandardEncryption::TStandardEncryption(const TBlock& salt, const TBlock& encryptedVerifier,
                                         const TBlock& encryptedVerifierHash, std::u16string_view defaultPassword)
    : FSalt(salt), FEncryptedVerifier(encryptedVerifier), FEncryptedVerifierHash(encryptedVerifierHash),
      FDefaultPassword(defaultPassword) {}

TStandardEncryption::TStandardEncryption(std::u16string_view password) : FDefaultPassword(DefaultEncryptionPassword) {
  TPasswordHash::CheckLength(password);
  const TLibCrypto& crypto = LibCrypto();
  // The random bytes serve directly as the encrypted verifier. RC4 is its own inverse, so running
  // Crypt over them below yields the plain verifier to hash.
  if (crypto.RAND_bytes(FSalt.data(), 16) != 1 || crypto.RAND_bytes(FEncryptedVerifier.data(), 16) != 1)
    throw ESarvexException(u"No random bytes available for encryption");
  DeriveDigest(password);
  LoadBlock(0);
  TBlock verifier = FEncryptedVerifier;
  Crypt(verifier.data(), 16, 0);
  FEncryptedVerifierHash = Md5(verifier);
  // The hash takes keystream bytes 16 to 31, right after the verifier's 0 to 15; CheckHash has to
  // use the same positions.
  Crypt(FEncryptedVerifierHash.data(), 16, 16);
  morvaine::runtime::SecureZero(verifier.data(), verifier.size());
  // Block -1 matches no real position, so the next Crypt loads its block afresh.
  FBlock = -1;
  FLastPosition = 0;
}

TStandardEncryption::~TStandardEncryption() {
  // The digest or the cipher state is enough to produce keystream, so both are wiped before the
  // memory is released.
  morvaine::runtime::SecureZero(FDigest.data(), FDigest.size());
  morvaine::runtime::SecureZero(FState.data(), FState.size());
}

void TStandardEncryption::DeriveDigest(std::u16string_view password) {
  TPasswordHash::CheckLength(password);
  std::vector<uint8_t> bytes;
  // The password is hashed as UTF-16 with the low byte first, whatever the byte order of the
  // machine.
  for (char16_t c : password) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  TBlock h0 = Md5(bytes);
  morvaine::runtime::SecureZero(bytes.data(), bytes.size());
  std::vector<uint8_t> buffer;
  // Sixteen rounds of 5 hash bytes and 16 salt bytes make 336, so the vector never reallocates and
  // leaves no stray copy behind for SecureZero to miss.
  buffer.reserve(336);
  for (int i = 0; i < 16; ++i) {
    buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
    buffer.insert(buffer.end(), FSalt.begin(), FSalt.end());
  }
  FDigest = Md5(buffer);
  morvaine::runtime::SecureZero(buffer.data(), buffer.size());
  morvaine::runtime::SecureZero(h0.data(), h0.size());
}

// Hashes the first 5 digest bytes with the block number, low byte first (block 1 adds 01 00 00
// 00), then runs the RC4 key setup with all 16 bytes of the result. The state is left at the start
// of the block, so callers Skip to the offset they need.
void TStandardEncryption::LoadBlock(int64_t block) {
  uint8_t keyData[9];
  std::copy(FDigest.begin(), FDigest.begin() + 5, keyData);
  for (int i = 0; i < 4; ++i) keyData[5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(block) >> (8 * i));
  TBlock key = Md5(keyData);
  for (int i = 0; i < 256; ++i) FState[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + FState[i] + key[i % 16]);
    std::swap(FState[i], FState[j]);
  }
  FI = FJ = 0;
  FBlock = block;
  morvaine::runtime::SecureZero(key.data(), key.size());
  morvaine::runtime::SecureZero(keyData, sizeof keyData);
}

// Advances the state as Crypt does but drops the output, so the keystream stays in step with the
// position.
void TStandardEncryption::Skip(int64_t count) {
  for (int64_t k = 0; k < count; ++k) {
    FI = static_cast<uint8_t>(FI + 1);
    FJ = static_cast<uint8_t>(FJ + FState[FI]);
    std::swap(FState[FI], FState[FJ]);
  }
}

// Works for any position, though moving forward is cheapest. After ending at 100, a call at 110
// skips 10 bytes, while one at 50 reloads the block and skips 50. Position 2050 loads block 2 and
// skips 2.
void TStandardEncryption::Crypt(uint8_t* data, int32_t count, int64_t position) {
  if (count <= 0) return;
  const int64_t block = position / 1024;
  if (block != FBlock) {
    LoadBlock(block);
    Skip(position % 1024);
  } else if (position > FLastPosition) {
    Skip(position - FLastPosition);
  } else if (position < FLastPosition) {
    // Going back within a block: start the block again.
    LoadBlock(block);
    Skip(position % 1024);
  }
  int64_t pos = position;
  for (int32_t i = 0; i < count; ++i, ++pos) {
    // Data may cross a block: 10 bytes at position 1020 use block 0 for 4 bytes and block 1 for
    // the other 6.
    if (pos / 1024 != FBlock) LoadBlock(pos / 1024);
    FI = static_cast<uint8_t>(FI + 1);
    FJ = static_cast<uint8_t>(FJ + FState[FI]);
    std::swap(FState[FI], FState[FJ]);
    data[i] ^= FState[static_cast<uint8_t>(FState[FI] + FState[FJ])];
  }
  FLastPosition = pos;
}

bool TStandardEncryption::CheckHash(std::u16string_view password) {
  if (password.empty()) password = FDefaultPassword;
  DeriveDigest(password);
  // The digest has just changed, so block 0 must be rebuilt even if it was already loaded; Crypt
  // alone would keep the old state.
  LoadBlock(0);
  TBlock verifier = FEncryptedVerifier;
  TBlock hash = FEncryptedVerifierHash;
  Crypt(verifier.data(), 16, 0);
  Crypt(hash.data(), 16, 16);
  const TBlock expected = Md5(verifier);
  const bool ok = LibCrypto().CRYPTO_memcmp(expected.data(), hash.data(), 16) == 0;
  morvaine::runtime::SecureZero(verifier.data(), verifier.size());
  // Drops the block used for checking; the digest stays, and later Decode and Encode calls build
  // their keys from it.
  FBlock = -1;
  FLastPosition = 0;
  return ok;
}

std::vector<uint8_t> TStandardEncryption::Decode(std::span<const uint8_t> data, int32_t start, int64_t position,
                                                 int32_t count, int32_t) {
  // The result is as long as data, with zeros outside the decoded range; start + count must not
  // exceed data.size().
  std::vector<uint8_t> result(data.size(), 0);
  std::copy(data.begin() + start, data.begin() + start + count, result.begin() + start);
  Crypt(result.data() + start, count, position);
  return result;
}

uint16_t TStandardEncryption::Encode(uint16_t value, int32_t, int64_t position) {
  // Split low byte first, so the result matches encrypting the value's little-endian bytes in
  // place.
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Crypt(b, 2, position);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TStandardEncryption::Encode(uint32_t value, int32_t, int64_t position) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  Crypt(b, 4, position);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void TStandardEncryption::EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t) {
  Crypt(data, count, position);
}

std::vector<uint8_t> TStandardEncryption::GetFilePassRecord() const {
  // The header holds id 0x002F and size 0x0036, or 54: the 6 fixed bytes that follow plus three
  // 16-byte blocks. The blocks go in the order salt, verifier, verifier hash.
  std::vector<uint8_t> r = {0x2F, 0x00, 0x36, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
  r.insert(r.end(), FSalt.begin(), FSalt.end());
  r.insert(r.end(), FEncryptedVerifier.begin(), FEncryptedVerifier.end());
  r.insert(r.end(), FEncryptedVerifierHash.begin(), FEncryptedVerifierHash.end());
  return r;
}

} // namespace sarvex
