#pragma once
// Helpers of document encryption: engines made from cipher parameters, arrays padded or cut to a
// length, stream copies and random bytes, all through the given factory.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/xls/EncryptionFactory.h"
#include "sarvex/xls/EncryptionKey.h"

namespace sarvex {

class TOle2File;

class TEncryptionUtils {
public:
  // Key size, padding mode and chaining mode set in that order.
  static std::unique_ptr<TAesEngine> CreateEngine(TEncryptionFactory* factory, const TEncryptionParameters& parameters);
  // 128, 192 or 256; another key size raises XlsErr 54.
  static int32_t CalcKeySizeInBits(const TEncryptionParameters& parameters);
  // Exactly length bytes: cut, or filled with padByte.
  static std::vector<uint8_t> PadArray(std::span<const uint8_t> data, int32_t length, uint8_t padByte);
  // Copies in pieces of 8192 bytes until the source ends; a positive maximum stops the
  // destination at that many bytes.
  static void CopyStream(TStream& source, TStream& destination, int64_t maximum);
  // The same, without a maximum, into the selected stream of a compound file being written.
  static void CopyStream(TStream& source, TOle2File& destination);
  static std::vector<uint8_t> GetRandom(TEncryptionFactory* factory, int32_t count);
};

} // namespace sarvex
