#pragma once
// Password verifiers of document encryption: a password is right when the stored verifier,
// deciphered with the key the password gives, matches its stored hash.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/xls/EncryptionFactory.h"
#include "sarvex/xls/EncryptionKey.h"

namespace sarvex {

class TEncryptionVerifier : public TSarvexObject {
public:
  // The step every verifier begins with: an empty password raises XlsErr 52, one over 255
  // characters XlsErr 53; the key takes the password and computes its iterated hash.
  virtual bool VerifyPass(std::u16string_view password, const TEncryptionParameters& parameters, int32_t dataKeySize,
                          TEncryptionKey& key);

  // At most count deciphered bytes of data (count -1: all of them).
  static std::vector<uint8_t> DecryptBytes(TEncryptionFactory* factory, TCryptoTransformRef transform,
                                           std::span<const uint8_t> data, int32_t count);
  static std::vector<uint8_t> EncryptBytes(TEncryptionFactory* factory, std::span<const uint8_t> data,
                                           TCryptoTransformRef transform);
  static std::vector<uint8_t> GetBytesFromCryptoStream(TStream& cryptoStream, int32_t count);
};

class TStandardEncryptionVerifier : public TEncryptionVerifier {
public:
  bool VerifyPass(std::u16string_view password, const TEncryptionParameters& parameters, int32_t dataKeySize,
                  TEncryptionKey& key) override;

  std::array<uint8_t, 16> EncryptedVerifier{};
  // Significant bytes of the verifier hash.
  int32_t VerifierHashSize = 0;
  std::array<uint8_t, 32> EncryptedVerifierHash{};
};

class TAgileEncryptionVerifier : public TEncryptionVerifier {
public:
  // On success the key holds the deciphered data key.
  bool VerifyPass(std::u16string_view password, const TEncryptionParameters& parameters, int32_t dataKeySize,
                  TEncryptionKey& key) override;

  std::vector<uint8_t> EncryptedVerifierHashValue;
  std::vector<uint8_t> EncryptedVerifierHashInput;
  std::vector<uint8_t> EncryptedKeyValue;

  // Block keys for the verifier hash input, the verifier hash value and the key value.
  static const std::vector<uint8_t>& VerifierHashInputBlockKey();
  static const std::vector<uint8_t>& VerifierHashValueBlockKey();
  static const std::vector<uint8_t>& KeyValueBlockKey();
  // Block keys of the IVs that encipher the package's HMAC key and HMAC value.
  static const std::vector<uint8_t>& HmacKeyBlockKey();
  static const std::vector<uint8_t>& HmacValueBlockKey();
};

} // namespace sarvex
