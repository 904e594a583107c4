#pragma once
// The encryption settings of one read or save: the password and, when the file is enciphered,
// the engine that enciphers record bodies on their way out.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TEncryptionEngine : public TSarvexObject {
public:
  // An enciphered copy of count bytes from offset; position is the stream position of the first.
  virtual std::vector<uint8_t> Encode(std::span<const uint8_t> data, int32_t offset, int64_t position,
                                      int32_t count, int32_t recordSize) = 0;
  virtual uint16_t Encode(uint16_t value, int32_t recordSize, int64_t position) = 0;
  virtual uint32_t Encode(uint32_t value, int32_t recordSize, int64_t position) = 0;
  // Enciphers count bytes in place.
  virtual void EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t recordSize) = 0;
};

class TEncryptionData : public TSarvexObject {
public:
  std::u16string Password;
  std::unique_ptr<TEncryptionEngine> Engine;
  // Size of the record being written, for engines that depend on it.
  int32_t ActualRecordLen = 0;
};

} // namespace sarvex
