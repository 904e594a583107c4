/*
 * Appends to one growing vector, which the caller reads from Bytes when writing is done. Numbers
 * pass through Write16 and Write32, low byte first, while blocks are copied unchanged;
 * OverwriteRaw alone alters bytes already held. Nothing is encrypted, so raw and plain writes give
 * the same bytes.
 */
#pragma once
// A record output stream that keeps every byte written in memory: the bytes of a record or an
// object that another record stores inside its own body.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

class TMemoryDataStream : public IDataStream {
public:
  std::vector<uint8_t> Bytes;

  // Id 0x0010 with size 8 becomes 10 00 08 00. The size isn't compared with what follows, so the
  // caller must write exactly that many body bytes.
  void WriteHeader(uint16_t id, uint16_t size) override {
    Write16(id);
    Write16(size);
  }
  // Keeps the low 16 bits: row 65535 fits, 65536 would be stored as 0.
  void WriteRow(int32_t row) override { Write16(static_cast<uint16_t>(row)); }
  void WriteCol(int32_t col) override { Write16(static_cast<uint16_t>(col)); }
  void WriteColByte(int32_t col) override { Bytes.push_back(static_cast<uint8_t>(col)); }
  void Write16(uint16_t v) override {
    Bytes.push_back(static_cast<uint8_t>(v));
    Bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Write32(uint32_t v) override {
    for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Write32(int32_t v) override { Write32(static_cast<uint32_t>(v)); }
  void WriteMem(const void* source, int32_t count) override {
    const auto* p = static_cast<const uint8_t*>(source);
    Bytes.insert(Bytes.end(), p, p + count);
  }
  void Write(std::span<const uint8_t> bytes, int32_t count) override { Write(bytes, 0, count); }
  // Offset and count must lie inside the span, as nothing checks them here.
  void Write(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override {
    Bytes.insert(Bytes.end(), bytes.begin() + offset, bytes.begin() + offset + count);
  }
  void WriteRaw(std::span<const uint8_t> bytes, int32_t count) override { Write(bytes, 0, count); }
  void WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override { Write(bytes, offset, count); }
  void WriteRecords(std::span<const uint8_t> records) override { Bytes.insert(Bytes.end(), records.begin(), records.end()); }
  bool CanOverwrite() override { return true; }
  void OverwriteRaw(int64_t position, std::span<const uint8_t> bytes) override {
    // The sign is tested first because a negative position would become huge as size_t. With 10
    // bytes held, 4 bytes fit at position 6 but throw at 7, so a patch can't lengthen the stream.
    if (position < 0 || static_cast<size_t>(position) + bytes.size() > Bytes.size())
      XlsMessages::ThrowException(XlsErr::ErrInternal);
    std::copy(bytes.begin(), bytes.end(), Bytes.begin() + position);
  }
  int64_t Position() override { return static_cast<int64_t>(Bytes.size()); }
  std::u16string FileName() override { return {}; }
  TEncryptionData* Encryption() override { return nullptr; }
};

} // namespace sarvex
