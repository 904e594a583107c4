#pragma once
// Record output into a plain stream (memory by default): the record output interface without a
// compound file, used where records are written to memory. Never enciphers.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/xls/EncryptionData.h"

namespace sarvex {

class MemOle2 : public TSarvexObject, public IDataStream {
public:
  MemOle2();
  // Over the caller's stream, which it does not own.
  explicit MemOle2(morvaine::runtime::TStream& stream);

  void WriteHeader(uint16_t id, uint16_t size) override;
  void WriteRow(int32_t row) override;
  void WriteCol(int32_t col) override;
  void WriteColByte(int32_t col) override;
  void Write16(uint16_t value) override;
  void Write32(uint32_t value) override;
  void Write32(int32_t value) override;
  void WriteMem(const void* source, int32_t count) override;
  void Write(std::span<const uint8_t> bytes, int32_t count) override;
  void Write(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override;
  void WriteRaw(std::span<const uint8_t> bytes, int32_t count) override { Write(bytes, 0, count); }
  void WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override { Write(bytes, offset, count); }
  void WriteRecords(std::span<const uint8_t> records) override { Put(records.data(), static_cast<int32_t>(records.size())); }
  int64_t Position() override { return FStream->Position(); }
  std::u16string FileName() override { return {}; }
  TEncryptionData* Encryption() override { return &FEncryption; }
  std::vector<uint8_t> FilePassRecord() override { return FEncryption.FilePassRecord(); }

  int64_t Size() const { return FStream->Size(); }
  // The whole content; only for a memory stream.
  std::vector<uint8_t> GetBytes() const;
  // Reads the whole content into buffer from offset on.
  void SaveBytes(std::span<uint8_t> buffer, int32_t offset);

private:
  void Put(const void* data, int32_t count);
  std::unique_ptr<morvaine::runtime::TStream> FOwned;
  morvaine::runtime::TStream* FStream;
  TEncryptionData FEncryption;
};

} // namespace sarvex
