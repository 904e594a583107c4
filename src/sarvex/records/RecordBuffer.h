#pragma once
// Whole records gathered in one block on their way to the record stream. The writers of the many
// small records of a sheet (rows and cells) put each record's bytes here with plain stores, and
// the stream receives a block of records at a time instead of one virtual call per field.
#include <cstdint>
#include <span>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

class TRecordBuffer {
public:
  // The longest record a writer puts here: a MULRK of every column of a BIFF8 row.
  static constexpr int32_t MaxRecord = 4 + 6 + 6 * 256;

  explicit TRecordBuffer(IDataStream& stream) : FStream(stream) {}
  TRecordBuffer(const TRecordBuffer&) = delete;
  TRecordBuffer& operator=(const TRecordBuffer&) = delete;

  IDataStream& Stream() { return FStream; }

  // Starts a record with its header and returns where its body of bodySize bytes goes; the caller
  // fills exactly that many bytes.
  uint8_t* Record(uint16_t id, int32_t bodySize) {
    if (bodySize < 0 || bodySize > MaxRecord - 4) XlsMessages::ThrowException(XlsErr::ErrInternal);
    if (FUsed + 4 + bodySize > Capacity) Flush();
    uint8_t* p = FBytes + FUsed;
    FUsed += 4 + bodySize;
    p = Put16(p, id);
    return Put16(p, static_cast<uint16_t>(bodySize));
  }

  // Room for size bytes of whole records (at most Capacity), flushing first when they would not
  // fit: a writer of many records asks once for room for all of them, writes them at the position
  // returned and hands back where they end through Commit.
  uint8_t* Room(int32_t size) {
    if (size < 0 || size > Capacity) XlsMessages::ThrowException(XlsErr::ErrInternal);
    if (FUsed + size > Capacity) Flush();
    return FBytes + FUsed;
  }
  void Commit(const uint8_t* end) { FUsed = static_cast<int32_t>(end - FBytes); }

  // Hands the records gathered so far to the stream: before anything else writes to the stream
  // directly, and at the end.
  void Flush() {
    if (FUsed == 0) return;
    const int32_t used = FUsed;
    FUsed = 0;
    FStream.WriteRecords(std::span<const uint8_t>(FBytes, static_cast<size_t>(used)));
  }

  // Little-endian stores returning the position after the value.
  static uint8_t* Put16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    return p + 2;
  }
  static uint8_t* Put32(uint8_t* p, uint32_t value) { return Put16(Put16(p, value & 0xFFFF), value >> 16); }

private:
  static constexpr int32_t Capacity = 16 * 1024;
  static_assert(MaxRecord <= Capacity);

  IDataStream& FStream;
  int32_t FUsed = 0;
  uint8_t FBytes[Capacity];
};

} // namespace sarvex
