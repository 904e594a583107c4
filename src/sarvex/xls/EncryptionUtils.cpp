/*
 * Small helpers shared by the key derivation and the password check: they set up AES engines, fit
 * byte arrays to a length, copy streams and fetch random bytes. They keep no state between calls.
 */
#include "sarvex/xls/EncryptionUtils.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex {

std::unique_ptr<TAesEngine> TEncryptionUtils::CreateEngine(TEncryptionFactory* factory,
                                                           const TEncryptionParameters& parameters) {
  auto engine = EncryptionFactory(factory).CreateAesEngine();
  engine->SetKeySize(CalcKeySizeInBits(parameters));
  engine->SetPaddingMode(parameters.PaddingMode);
  engine->SetChainingMode(parameters.ChainingMode);
  return engine;
}

int32_t TEncryptionUtils::CalcKeySizeInBits(const TEncryptionParameters& parameters) {
  // The parameter is a code, unlike KeySize of a key, which counts bytes.
  switch (parameters.KeySize) {
  case 0: return 128;
  case 1: return 192;
  case 2: return 256;
  default: XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported);
  }
}

std::vector<uint8_t> TEncryptionUtils::PadArray(std::span<const uint8_t> data, int32_t length, uint8_t padByte) {
  // A negative length counts as zero and gives an empty array.
  const size_t n = static_cast<size_t>(std::max(length, 0));
  std::vector<uint8_t> result(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.size())));
  result.resize(n, padByte);
  return result;
}

void TEncryptionUtils::CopyStream(TStream& source, TStream& destination, int64_t maximum) {
  uint8_t piece[8192];
  int64_t written = 0;
  for (int32_t n; (n = source.Read(piece, sizeof piece)) > 0;) {
    // A maximum of zero or less means no limit. With 10000 and full reads, the first piece writes
    // 8192 bytes and the second only 1808. The source has then been read past the maximum, so its
    // position doesn't mark where the copy stopped.
    if (maximum > 0 && written + n > maximum) {
      const auto rest = static_cast<int32_t>(maximum - written);
      if (rest > 0) destination.Write(piece, rest);
      return;
    }
    destination.Write(piece, n);
    written += n;
  }
}

void TEncryptionUtils::CopyStream(TStream& source, TOle2File& destination) {
  uint8_t piece[8192];
  // Read may return less than a full piece, so only the n bytes it delivered are passed on.
  for (int32_t n; (n = source.Read(piece, sizeof piece)) > 0;) destination.WriteRaw(std::span<const uint8_t>(piece, static_cast<size_t>(n)), n);
}

std::vector<uint8_t> TEncryptionUtils::GetRandom(TEncryptionFactory* factory, int32_t count) {
  return EncryptionFactory(factory).GetRandomBytes(count);
}

} // namespace sarvex
