#pragma once
// Password-protected OOXML packages: a compound file whose "EncryptionInfo" stream describes the
// encryption (standard: binary, AES in ECB mode; agile: XML, AES in CBC or CFB mode) and whose
// "EncryptedPackage" stream holds the enciphered zip package in 4096-byte segments. The reader
// checks the password and gives the plain package as a read-only, seekable stream.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/Stream.h"
#include "sarvex/xls/EncryptionData.h"
#include "sarvex/xls/EncryptionFactory.h"
#include "sarvex/xls/EncryptionKey.h"
#include "sarvex/xls/EncryptionVerifier.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex {

class TXmlReader;

// The plain package, deciphered one segment at a time as it is read.
class TXlsxCryptoStreamReader : public TStream {
public:
  static constexpr int32_t SegmentSize = 4096;
  // Takes the compound file (with "EncryptedPackage" selected), the key and the engine; a
  // standard package shares one decryptor, an agile one makes a decryptor per segment.
  TXlsxCryptoStreamReader(std::unique_ptr<TOle2File> compoundFile, std::unique_ptr<TEncryptionKey> key,
                          TCryptoTransformRef decryptor, std::unique_ptr<TAesEngine> engine, int64_t size);
  ~TXlsxCryptoStreamReader() override;

  int32_t Read(void* buffer, int32_t count) override;
  // Raises XlsErr 0: the package is read-only.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }
  int64_t GetSize() const { return FSize; }
  // Before the start: plain exception with the XlsErr 4 text; past the end: with the XlsErr 13
  // text and the distance.
  void SetPosition(int64_t position);

private:
  void ReadSegment(int64_t segment);

  int64_t FSize;
  int64_t FPosition = 0;
  std::array<uint8_t, SegmentSize> FBuffer{};
  int64_t FCurrentSegment = -1;
  std::unique_ptr<TOle2File> FCompoundFile;
  TCryptoTransformRef FDecryptor;
  std::unique_ptr<TAesEngine> FEngine;
  std::unique_ptr<TEncryptionKey> FKey;
};

class EncryptedDocReader {
public:
  // A compound file holding both "EncryptionInfo" and "EncryptedPackage"; the stream position
  // is left where it was.
  static bool IsValidFile(TStream& stream);
  // The plain package; the caller owns it and keeps stream alive while it lives. The password
  // comes from the encryption data: its default password first, then its password or what its
  // password event gives.
  static std::unique_ptr<TXlsxCryptoStreamReader> Decrypt(TStream& stream, TEncryptionData& encryption);

  static std::unique_ptr<TXlsxCryptoStreamReader> ReadStandardEncryptionInfo(std::unique_ptr<TOle2File>& compoundFile,
                                                                             std::span<const uint8_t> info,
                                                                             TEncryptionData& encryption);
  static std::unique_ptr<TXlsxCryptoStreamReader> ReadAgileEncryptionInfo(std::unique_ptr<TOle2File>& compoundFile,
                                                                          std::span<const uint8_t> info,
                                                                          TEncryptionData& encryption);
  // Key size enumeration of an AlgID; another AlgID raises XlsErr 63.
  static int32_t GetStandardEncAlg(uint32_t algId);
  static std::vector<uint8_t> ReadStandardSalt(std::span<const uint8_t> verifier);
  static std::unique_ptr<TStandardEncryptionVerifier> ReadStandardVerifier(std::span<const uint8_t> verifier);
  // The cipher attributes of the current element; a value outside the supported ones raises
  // XlsErr 54.
  static void ReadAgileCipherParams(TXmlReader& reader, TEncryptionFactory* factory, TEncryptionParameters& parameters,
                                    TEncryptionKey& key);
  // Deciphers the package's HMAC key and value with the data key and compares the value with
  // the HMAC of the whole "EncryptedPackage" stream; a mismatch raises XlsErr 4.
  static void CheckIntegrity(TOle2File& compoundFile, const TEncryptionParameters& dataParameters,
                             TEncryptionKey& dataKey, std::span<const uint8_t> encryptedHmacKey,
                             std::span<const uint8_t> encryptedHmacValue);
  // Default password, then the password or the event's; a wrong one raises XlsErr 52.
  static void CheckPassword(TEncryptionData& encryption, TEncryptionVerifier& verifier,
                            const TEncryptionParameters& parameters, int32_t dataKeySize, TEncryptionKey& key);
  static std::unique_ptr<TXlsxCryptoStreamReader> DecryptStream(std::unique_ptr<TOle2File>& compoundFile,
                                                                const TEncryptionParameters& parameters,
                                                                std::unique_ptr<TEncryptionKey>& key,
                                                                TEncryptionFactory* factory);
};

// Most hash rounds an encryption description may ask for; more would stall a load on a crafted
// file.
inline constexpr int32_t MaxEncryptionSpinCount = 10000000;

} // namespace sarvex
