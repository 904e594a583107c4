/*
 * Checks a password against the verifier values stored with an encrypted document and leaves the
 * matching key in the TEncryptionKey it is given. The base VerifyPass stores the password and runs
 * the slow iterated hash; the standard and agile versions call it first, then derive keys with
 * CalcKey, decipher the stored values and compare hashes. After a successful standard check the
 * derived key is itself the result, while the agile check uses derived keys only to unlock a
 * separate data key. The byte helpers run a transform over memory through the factory's crypto
 * streams.
 */
#include "sarvex/xls/EncryptionVerifier.h"

#include <algorithm>

#include "runtime/Stream.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/EncryptionUtils.h"

namespace sarvex {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {
constexpr size_t MaxPasswordLength = 255;
}

// Only prepares the key and always returns true; the comparison is left to the overriding
// versions. An empty or overlong password raises before the key is touched.
bool TEncryptionVerifier::VerifyPass(std::u16string_view password, const TEncryptionParameters&, int32_t,
                                     TEncryptionKey& key) {
  if (password.empty()) XlsMessages::ThrowException(XlsErr::ErrInvalidPassword);
  if (password.size() > MaxPasswordLength) XlsMessages::ThrowException(XlsErr::ErrPasswordTooLong);
  // Clearing a vector leaves its bytes in the buffer, so the old password is overwritten first.
  // The reserve below keeps the new one from being copied between growing buffers.
  std::fill(key.Password.begin(), key.Password.end(), uint8_t(0));
  key.Password.clear();
  key.Password.reserve(password.size() * 2);
  for (char16_t c : password) {
    key.Password.push_back(static_cast<uint8_t>(c));
    key.Password.push_back(static_cast<uint8_t>(c >> 8));
  }
  key.PreCalcKey();
  return true;
}

std::vector<uint8_t> TEncryptionVerifier::DecryptBytes(TEncryptionFactory* factory, TCryptoTransformRef transform,
                                                       std::span<const uint8_t> data, int32_t count) {
  TReadOnlyMemoryStream source(data);
  auto crypto = EncryptionFactory(factory).CreateCryptoStream(source, std::move(transform), 0);
  // A negative count means everything: the limit is set 64 bytes above the input size, and the
  // read loop ends earlier, when the stream does.
  return GetBytesFromCryptoStream(*crypto, count < 0 ? static_cast<int32_t>(data.size()) + 64 : count);
}

std::vector<uint8_t> TEncryptionVerifier::EncryptBytes(TEncryptionFactory* factory, std::span<const uint8_t> data,
                                                       TCryptoTransformRef transform) {
  TMemoryStream target;
  {
    // The inner scope matters: the crypto stream sends its last padded block when destroyed, so
    // target is complete only after the closing brace.
    auto crypto = EncryptionFactory(factory).CreateCryptoStream(target, std::move(transform), 1);
    if (!data.empty()) crypto->Write(data.data(), static_cast<int32_t>(data.size()));
  }
  return std::vector<uint8_t>(target.Memory().begin(), target.Memory().end());
}

std::vector<uint8_t> TEncryptionVerifier::GetBytesFromCryptoStream(TStream& cryptoStream, int32_t count) {
  std::vector<uint8_t> result;
  uint8_t piece[8192];
  while (static_cast<int64_t>(result.size()) < count) {
    // A read may deliver less than asked, so the loop goes on until count is reached or the stream
    // ends. The result can be shorter than count.
    const auto want = static_cast<int32_t>(std::min<int64_t>(sizeof piece, count - static_cast<int64_t>(result.size())));
    const int32_t n = cryptoStream.Read(piece, want);
    if (n <= 0) break;
    result.insert(result.end(), piece, piece + n);
  }
  return result;
}

// ---- standard ----

bool TStandardEncryptionVerifier::VerifyPass(std::u16string_view password, const TEncryptionParameters& parameters,
                                             int32_t dataKeySize, TEncryptionKey& key) {
  TEncryptionVerifier::VerifyPass(password, parameters, dataKeySize, key);
  // Needs the hash that the base call has just computed. Key and IV stay in place afterwards for
  // deciphering the package.
  key.CalcKey(TStandardEncryptionKey::BlockKey(), nullptr);
  TEncryptionFactory* factory = key.Factory();
  auto engine = TEncryptionUtils::CreateEngine(factory, parameters);
  auto decryptor = engine->CreateDecryptor(key.Key, key.IV);
  const std::vector<uint8_t> verifier = DecryptBytes(factory, decryptor, EncryptedVerifier, -1);
  const std::vector<uint8_t> verifierHash = DecryptBytes(factory, decryptor, EncryptedVerifierHash, -1);
  const std::vector<uint8_t> hash = key.Hash(verifier);
  // A size of no bytes would let every password through and one beyond the hash cannot be
  // compared: both compare the whole hash instead.
  const size_t whole = std::min(hash.size(), verifierHash.size());
  // Deciphering keeps the zero padding, so the stored hash can be longer than the computed one: a
  // 20-byte SHA-1 hash fills 32 bytes of AES blocks, and only the first 20 are compared.
  const size_t n = VerifierHashSize > 0 && static_cast<size_t>(VerifierHashSize) <= whole
                       ? static_cast<size_t>(VerifierHashSize)
                       : whole;
  return std::equal(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(n), verifierHash.begin());
}

// ---- agile ----

const std::vector<uint8_t>& TAgileEncryptionVerifier::VerifierHashInputBlockKey() {
  // CalcKey hashes these bytes into the key, so a changed byte gives another key and the stored
  // value no longer deciphers. The different block keys let one iterated hash yield a separate key
  // for each purpose.
  static const std::vector<uint8_t> k{0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
  return k;
}
const std::vector<uint8_t>& TAgileEncryptionVerifier::VerifierHashValueBlockKey() {
  static const std::vector<uint8_t> k{0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
  return k;
}
const std::vector<uint8_t>& TAgileEncryptionVerifier::KeyValueBlockKey() {
  static const std::vector<uint8_t> k{0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
  return k;
}

const std::vector<uint8_t>& TAgileEncryptionVerifier::HmacKeyBlockKey() {
  static const std::vector<uint8_t> k{0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
  return k;
}
const std::vector<uint8_t>& TAgileEncryptionVerifier::HmacValueBlockKey() {
  static const std::vector<uint8_t> k{0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};
  return k;
}

bool TAgileEncryptionVerifier::VerifyPass(std::u16string_view password, const TEncryptionParameters& parameters,
                                          int32_t dataKeySize, TEncryptionKey& key) {
  TEncryptionVerifier::VerifyPass(password, parameters, dataKeySize, key);
  TEncryptionFactory* factory = key.Factory();
  auto engine = TEncryptionUtils::CreateEngine(factory, parameters);

  // The null argument makes the salt the IV for all three stored values; only the key changes
  // between them.
  key.CalcKey(VerifierHashInputBlockKey(), nullptr);
  // The count cuts the deciphered input to the salt's length, which drops padding that would
  // otherwise change the hash.
  std::vector<uint8_t> input = DecryptBytes(factory, engine->CreateDecryptor(key.Key, key.IV),
                                            EncryptedVerifierHashInput, static_cast<int32_t>(key.Salt.size()));
  input = key.Hash(input);

  key.CalcKey(VerifierHashValueBlockKey(), nullptr);
  // CalcKey has replaced Key, so a new decryptor is needed. The value is cut to the hash length,
  // as the comparison below also compares sizes: with SHA-1, 20 of 32 deciphered bytes remain.
  const std::vector<uint8_t> value = DecryptBytes(factory, engine->CreateDecryptor(key.Key, key.IV),
                                                  EncryptedVerifierHashValue, static_cast<int32_t>(input.size()));
  // On a wrong password Key still holds the key of this step, not a data key, so callers must not
  // decipher with it.
  if (value != input) return false;

  key.CalcKey(KeyValueBlockKey(), nullptr);
  std::vector<uint8_t> dataKey =
      DecryptBytes(factory, engine->CreateDecryptor(key.Key, key.IV), EncryptedKeyValue, dataKeySize);
  // The key that unlocked the data key is wiped and the data key takes its place. IV still comes
  // from the bare salt, so CalcDataIV must set it before a segment is deciphered.
  std::fill(key.Key.begin(), key.Key.end(), uint8_t(0));
  key.Key = std::move(dataKey);
  return true;
}

} // namespace sarvex
