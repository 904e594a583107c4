#pragma once
// The cipher and hash factory through which document encryption reaches every cryptographic
// primitive: AES engines, SHA hashers, crypto streams over a transform, strong random bytes and
// Base64. The library has one built-in factory on OpenSSL; the encryption data of a load or
// save names the factory it uses, so a caller can give another one or none.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

using morvaine::runtime::TStream;

// Chaining modes and the padding mode of the AES engine.
inline constexpr int32_t ChainingModeCBC = 1;
inline constexpr int32_t ChainingModeECB = 2;
inline constexpr int32_t ChainingModeCFB = 4;
inline constexpr int32_t PaddingModeZeros = 3;

// The text of the exception raised when no factory is given.
inline constexpr std::u16string_view NoEncryptionFactoryMessage =
    u"No encryption factory is assigned. Without it, Sarvex can't read encrypted files.";

// Enciphers or deciphers bytes in order, keeping the chain between calls.
class ICryptoTransform {
public:
  virtual ~ICryptoTransform() = default;
  virtual int32_t BlockSize() const = 0;
  // Whole blocks only.
  virtual std::vector<uint8_t> TransformBlock(std::span<const uint8_t> data) = 0;
  // The rest, a short last block filled with zeros (zero padding: deciphering removes nothing);
  // the transform then starts its chain again from its IV.
  virtual std::vector<uint8_t> TransformFinalBlock(std::span<const uint8_t> data) = 0;
};
using TCryptoTransformRef = std::shared_ptr<ICryptoTransform>;

class TAesEngine : public TSarvexObject {
public:
  virtual void SetKeySize(int32_t bits) = 0;
  virtual void SetChainingMode(int32_t mode) = 0;
  virtual void SetPaddingMode(int32_t mode) = 0;
  // The key must have the engine's key size; the IV is not used in ECB mode.
  virtual TCryptoTransformRef CreateEncryptor(std::span<const uint8_t> key, std::span<const uint8_t> iv) = 0;
  virtual TCryptoTransformRef CreateDecryptor(std::span<const uint8_t> key, std::span<const uint8_t> iv) = 0;
};

class THashAlgorithm : public TSarvexObject {
public:
  // In bits.
  virtual int32_t HashSize() const = 0;
  virtual std::vector<uint8_t> ComputeHash(std::span<const uint8_t> data) = 0;
};

// A keyed hash (HMAC) over a whole stream.
class THmac : public TSarvexObject {
public:
  // Reads the stream from its position to its end, in pieces, and gives the keyed hash.
  virtual std::vector<uint8_t> ComputeHash(TStream& stream) = 0;
  // The keyed hash of bytes in memory.
  virtual std::vector<uint8_t> ComputeHash(std::span<const uint8_t> data) = 0;
};

class TEncryptionFactory : public TSarvexObject {
public:
  // Direction 0 reads the stream through the transform, 1 writes through it into the stream.
  // The result reads from or writes to the given stream, which must outlive it; a writing
  // stream sends its last, zero-padded block when it is destroyed.
  virtual std::unique_ptr<TStream> CreateCryptoStream(TStream& stream, TCryptoTransformRef transform,
                                                      int32_t direction) = 0;
  virtual std::unique_ptr<TAesEngine> CreateAesEngine() = 0;
  // 160, 256 or 512 bits: SHA-1, SHA-256 or SHA-512.
  virtual std::unique_ptr<THashAlgorithm> CreateHashAlgorithm(int32_t hashSizeBits) = 0;
  // An HMAC with SHA-1, SHA-256 or SHA-512 (160, 256 or 512 bits) and the given key.
  virtual std::unique_ptr<THmac> CreateHmac(int32_t hashSizeBits, std::span<const uint8_t> key) = 0;
  virtual std::vector<uint8_t> GetRandomBytes(int32_t count) = 0;
  // Standard Base64; white space is passed over, anything else outside the alphabet is an error.
  virtual std::vector<uint8_t> DecodeBase64(std::u16string_view text) = 0;
  // Standard Base64 with padding, on one line.
  virtual std::u16string EncodeBase64(std::span<const uint8_t> data) = 0;
};

// The given factory; none raises a plain exception with NoEncryptionFactoryMessage.
TEncryptionFactory& EncryptionFactory(TEncryptionFactory* factory);

// The library's factory on OpenSSL. It holds no state, so one object serves every caller.
TEncryptionFactory& BuiltInEncryptionFactory();

} // namespace sarvex
