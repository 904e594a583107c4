#pragma once
// The stream an XLSX save with an open password writes its package into. It collects the whole
// package in memory; FinishEncryption then enciphers it with agile encryption (AES-CBC, SHA-1,
// an HMAC over the enciphered stream) and writes the compound file that holds it to the target.
// Nothing reaches the target before FinishEncryption.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/xls/EncryptionFactory.h"
#include "sarvex/xls/EncryptionKey.h"

namespace sarvex {

class TXlsxCryptoStreamWriter : public TStream {
public:
  // The package begins after the 8-byte size header of the "EncryptedPackage" stream.
  static constexpr int64_t DataStart = 8;
  // The "EncryptionInfo" stream is padded with spaces to this length.
  static constexpr int32_t InfoStreamSize = 4106;
  static constexpr int32_t SpinCount = 100000;

  // target stays the caller's and must outlive the stream. encryptionAlgorithm: 0, 1 or 2 for
  // 128-, 192- or 256-bit AES keys.
  TXlsxCryptoStreamWriter(TStream& target, std::u16string password, int32_t encryptionAlgorithm = 0,
                          TEncryptionFactory* factory = &BuiltInEncryptionFactory());
  ~TXlsxCryptoStreamWriter() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Positions as the package sees them: the size header is out of reach.
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override;
  int64_t Size() const override { return FBuffer.Size() - DataStart; }

  // Enciphers the collected package and writes the compound file to the target; call once.
  void FinishEncryption();

  // Key size from the encryption algorithm, zero padding, CBC chaining; an algorithm other than
  // 0, 1 or 2 raises XlsErr 54.
  static TEncryptionParameters GetEncryptionParams(int32_t encryptionAlgorithm);
  // The template container: the data-space storage and empty encryption streams.
  static std::unique_ptr<TStream> GetEmptyEncryptedFile();

private:
  void EncryptStream(TAesEngine& engine, TAgileEncryptionKey& packageKey);
  std::vector<uint8_t> GetInfoStreamXml(TAesEngine& engine, TAgileEncryptionKey& packageKey,
                                        TAgileEncryptionKey& passwordKey, const TEncryptionParameters& parameters);
  std::vector<uint8_t> CreateInfoStream(TAesEngine& engine, TAgileEncryptionKey& packageKey,
                                        TAgileEncryptionKey& passwordKey, const TEncryptionParameters& parameters);

  morvaine::runtime::TMemoryStream FBuffer;
  TStream& FTarget;
  std::u16string FPassword;
  int32_t FEncryptionAlgorithm;
  TEncryptionFactory* FFactory;
  bool FFinished = false;
};

} // namespace sarvex
