#pragma once
// Stream helpers the file formats share: a read wrapper that answers position and size from
// memory, a write buffer in front of a stream, and byte-array read/write/copy operations (Sh).
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/Stream.h"

namespace sarvex {

using morvaine::runtime::TSeekOrigin;
using morvaine::runtime::TStream;

// Reads through another stream (not owned), keeping its size and position so that position
// questions never reach it.
class TBufferedReadStream : public TStream {
public:
  explicit TBufferedReadStream(TStream& stream);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }

private:
  TStream& FStream;
  int64_t FSize;
  int64_t FPosition;
};

// Collects small writes into 32 KB blocks before they reach the stream (not owned); large blocks
// go straight through. Destruction flushes; call Flush first to see a write failure.
class TBufferedWriteStream : public TStream {
public:
  static constexpr int32_t BufferSize = 32768;

  explicit TBufferedWriteStream(TStream& stream);
  ~TBufferedWriteStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }
  void Flush();

private:
  void AppendToBuffer(const uint8_t* data, int32_t count);

  TStream& FStream;
  int64_t FSize;
  int64_t FPosition;
  std::vector<uint8_t> FBuffer;
  int32_t FWaiting = 0;
};

struct Sh {
  // count bytes into bytes[offset]. With readAll a short read raises the runtime's read error;
  // without it one read is made and 0 bytes raise "End of stream reached with {0} bytes left to
  // read". Nothing happens for count 0.
  static void Read(TStream& stream, std::span<uint8_t> bytes, int32_t offset, int32_t count, bool readAll = true);
  static void Write(TStream& stream, std::span<const uint8_t> bytes, int32_t offset, int32_t count);
  // From the source's position to its end, in 4095-byte chunks.
  static void CopyStream(TStream& source, TStream& destination);
  static void Write32(TStream& stream, uint32_t value);
  static void WriteByte(TStream& stream, uint8_t value);
};

} // namespace sarvex
