#pragma once
// The record output stream of a save: every record class writes itself through it. The
// compound-file writer and the in-memory stream of the file-format layer implement it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sarvex {

class TEncryptionData;

class IDataStream {
public:
  virtual ~IDataStream() = default;

  // The 4-byte record header; tells the encryption the size of the record that follows.
  virtual void WriteHeader(uint16_t id, uint16_t size) = 0;
  // A row or column checked against the BIFF8 grid, as 16 bits (WriteColByte: 8 bits).
  virtual void WriteRow(int32_t row) = 0;
  virtual void WriteCol(int32_t col) = 0;
  virtual void WriteColByte(int32_t col) = 0;
  virtual void Write16(uint16_t value) = 0;
  virtual void Write32(uint32_t value) = 0;
  virtual void Write32(int32_t value) = 0;
  virtual void WriteMem(const void* source, int32_t count) = 0;
  virtual void Write(std::span<const uint8_t> bytes, int32_t count) = 0;
  virtual void Write(std::span<const uint8_t> bytes, int32_t offset, int32_t count) = 0;
  // Never enciphered.
  virtual void WriteRaw(std::span<const uint8_t> bytes, int32_t count) = 0;
  virtual void WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) = 0;
  // Whole records, each with its 4-byte header, in one call: writers of many small records (the
  // rows and cells of a sheet) gather them in a buffer and hand it over at once. The bytes
  // written are those of a WriteHeader and a Write of the body for each record, which is what
  // this default does; a stream that need not know where records start takes the block whole.
  virtual void WriteRecords(std::span<const uint8_t> records) {
    size_t pos = 0;
    while (pos + 4 <= records.size()) {
      const auto id = static_cast<uint16_t>(records[pos] | (records[pos + 1] << 8));
      const auto size = static_cast<uint16_t>(records[pos + 2] | (records[pos + 3] << 8));
      WriteHeader(id, size);
      Write(records, static_cast<int32_t>(pos + 4), size);
      pos += 4 + size;
    }
  }
  // Whether bytes written earlier can be replaced through OverwriteRaw.
  virtual bool CanOverwrite() { return false; }
  // Replaces, never enciphered, bytes written earlier at the stream position.
  virtual void OverwriteRaw(int64_t position, std::span<const uint8_t> bytes) {}
  // Bytes written to the stream so far.
  virtual int64_t Position() = 0;
  virtual std::u16string FileName() = 0;
  virtual TEncryptionData* Encryption() = 0;
  // The FILEPASS record, header included, of the engine that enciphers this stream; empty when
  // nothing is enciphered. The workbook globals write it in the clear after their BOF.
  virtual std::vector<uint8_t> FilePassRecord() { return {}; }
};

} // namespace sarvex
