/*
 * Turns a password into cipher keys. PreCalcKey hashes salt and password and iterates that hash
 * SpinCount times. CalcKey then mixes the stored result with a block key and hands the digest to
 * the virtual DeriveKey and DeriveIV, where the standard and agile schemes differ. PreCalcKey must
 * therefore run before CalcKey, and again after a change of salt, password, spin count or hash
 * name. Each CalcKey overwrites Key and IV, so a caller uses them before asking for the next block
 * key.
 */
#include "sarvex/xls/EncryptionKey.h"

#include <algorithm>

#include "sarvex/xls/EncryptionUtils.h"

namespace sarvex {

// PreCalculatedHash is wiped too, because CalcKey can derive keys from it without the password.
TEncryptionKey::~TEncryptionKey() {
  // Key material does not stay in freed memory.
  for (auto* bytes : {&PreCalculatedHash, &Password, &Key})
    std::fill(bytes->begin(), bytes->end(), uint8_t(0));
}

std::vector<uint8_t> TEncryptionKey::Concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  std::vector<uint8_t> result;
  result.reserve(a.size() + b.size());
  result.insert(result.end(), a.begin(), a.end());
  result.insert(result.end(), b.begin(), b.end());
  return result;
}

std::unique_ptr<THashAlgorithm> TEncryptionKey::CreateHasher() const {
  const int32_t bits = HashAlgorithm == u"SHA256" ? 256 : HashAlgorithm == u"SHA512" ? 512 : 160;
  return EncryptionFactory(FFactory).CreateHashAlgorithm(bits);
}

int64_t TEncryptionKey::HashSizeBytes() const { return CreateHasher()->HashSize() / 8; }

std::vector<uint8_t> TEncryptionKey::Hash(std::span<const uint8_t> data) const { return CreateHasher()->ComputeHash(data); }

void TEncryptionKey::PreCalcKey() {
  auto hasher = CreateHasher();
  std::vector<uint8_t> h = hasher->ComputeHash(Concat(Salt, Password));
  std::vector<uint8_t> round(4 + h.size());
  for (int32_t i = 0; i < SpinCount; ++i) {
    round.resize(4 + h.size());
    // The round number goes in front of the previous hash as four bytes, lowest first: round 258
    // gives 02 01 00 00.
    for (int b = 0; b < 4; ++b) round[static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint32_t>(i) >> (8 * b));
    std::copy(h.begin(), h.end(), round.begin() + 4);
    h = hasher->ComputeHash(round);
  }
  // The old hash is cleared first, since the move may free its buffer with the bytes still in it.
  std::fill(PreCalculatedHash.begin(), PreCalculatedHash.end(), uint8_t(0));
  PreCalculatedHash = std::move(h);
}

void TEncryptionKey::CalcKey(const std::vector<uint8_t>& blockKey, const std::vector<uint8_t>* ivBlockKey) {
  auto hasher = CreateHasher();
  std::vector<uint8_t> x = hasher->ComputeHash(Concat(PreCalculatedHash, blockKey));
  // Wiped before the assignment replaces the buffer; the digest x is wiped below for the same
  // reason, as the key comes straight from it.
  std::fill(Key.begin(), Key.end(), uint8_t(0));
  Key = DeriveKey(*hasher, x);
  IV = DeriveIV(*hasher, ivBlockKey);
  std::fill(x.begin(), x.end(), uint8_t(0));
}

// ---- standard ----

TStandardEncryptionKey::TStandardEncryptionKey(TEncryptionFactory* factory, std::vector<uint8_t> salt,
                                               int32_t keySizeBytes)
    : TEncryptionKey(factory, false) {
  SpinCount = 50000;
  BlockSize = 16;
  KeySize = keySizeBytes;
  Salt = std::move(salt);
}

const std::vector<uint8_t>& TStandardEncryptionKey::BlockKey() {
  static const std::vector<uint8_t> blockKey(4, 0);
  return blockKey;
}

std::vector<uint8_t> TStandardEncryptionKey::DeriveKey(THashAlgorithm& hasher, std::span<const uint8_t> digest) {
  const auto derive = [&](uint8_t pad) {
    std::vector<uint8_t> buffer(64, pad);
    // The digest is XORed over the start of 64 pad bytes, and the rest keep the pad value. With
    // SHA-1 each of the two hashes has 20 bytes, 40 together: a 16-byte key lies wholly in x1, a
    // 32-byte key takes all of x1 and 12 bytes of x2.
    for (size_t i = 0; i < digest.size() && i < buffer.size(); ++i) buffer[i] ^= digest[i];
    return hasher.ComputeHash(buffer);
  };
  std::vector<uint8_t> x1 = derive(0x36);
  std::vector<uint8_t> x2 = derive(0x5C);
  std::vector<uint8_t> both = Concat(x1, x2);
  // A key size beyond both hashes cannot be derived; the engine refuses the shorter key.
  both.resize(std::min(both.size(), static_cast<size_t>(std::max(KeySize, 0))));
  return both;
}

std::vector<uint8_t> TStandardEncryptionKey::DeriveIV(THashAlgorithm&, const std::vector<uint8_t>*) {
  return std::vector<uint8_t>(16, 0);
}

// ---- agile ----

std::unique_ptr<TAgileEncryptionKey> TAgileEncryptionKey::CreateForWriting(TEncryptionFactory* factory,
                                                                           std::u16string_view password,
                                                                           int32_t keySizeBytes) {
  auto key = std::make_unique<TAgileEncryptionKey>(factory);
  key->SpinCount = 100000;
  key->BlockSize = 16;
  key->KeySize = keySizeBytes;
  key->Salt = TEncryptionUtils::GetRandom(factory, 16);
  // The salt must be set by now, as PreCalcKey hashes it. HashAlgorithm is still empty here, so
  // these rounds run with SHA-1; a caller that names another hash has to run PreCalcKey again.
  // With an empty password PreCalculatedHash stays empty.
  if (!password.empty()) {
    key->Password.reserve(password.size() * 2);
    for (char16_t c : password) {
      key->Password.push_back(static_cast<uint8_t>(c));
      key->Password.push_back(static_cast<uint8_t>(c >> 8));
    }
    key->PreCalcKey();
  }
  return key;
}

std::vector<uint8_t> TAgileEncryptionKey::DeriveKey(THashAlgorithm&, std::span<const uint8_t> digest) {
  // A 64-byte digest is cut to a 32-byte key; a 20-byte digest gets 12 bytes of 0x36 behind it.
  return TEncryptionUtils::PadArray(digest, KeySize, 0x36);
}

std::vector<uint8_t> TAgileEncryptionKey::DeriveIV(THashAlgorithm& hasher, const std::vector<uint8_t>* blockKey) {
  // Without a block key the salt itself is the IV, cut or padded to the block size.
  if (!blockKey) return TEncryptionUtils::PadArray(Salt, BlockSize, 0x36);
  return TEncryptionUtils::PadArray(hasher.ComputeHash(Concat(Salt, *blockKey)), BlockSize, 0x36);
}

void TAgileEncryptionKey::CalcDataIV(int64_t segment) {
  std::vector<uint8_t> blockKey(4);
  // Only the low 32 bits of the segment number count, lowest byte first: segment 1 gives 01 00 00
  // 00.
  for (int b = 0; b < 4; ++b) blockKey[static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint64_t>(segment) >> (8 * b));
  CalcDataIV(blockKey);
}

// Replaces the IV alone and leaves Key as it is, so one data key can serve segment after segment.
void TAgileEncryptionKey::CalcDataIV(const std::vector<uint8_t>& blockKey) {
  auto hasher = CreateHasher();
  IV = DeriveIV(*hasher, &blockKey);
}

} // namespace sarvex
