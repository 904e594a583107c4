/*
 * Puts two wrappers in front of a stream and adds range-checked transfers over byte arrays. The
 * read wrapper tracks the position as bytes arrive, while the write wrapper gathers small blocks
 * and passes them on when the buffer fills, on a seek or at destruction. The write wrapper's
 * position and size include bytes still waiting, so they run ahead of the underlying stream, which
 * nothing else may move or write in the meantime.
 */
#include "sarvex/core/BufferedStream.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StreamAux.h"
#include "sarvex/core/VevMessages.h"

#include <algorithm>
#include <cstring>

namespace sarvex {

TBufferedReadStream::TBufferedReadStream(TStream& stream)
    : FStream(stream), FSize(stream.Size()), FPosition(stream.Position()) {}

int32_t TBufferedReadStream::Read(void* buffer, int32_t count) {
  const int32_t n = FStream.Read(buffer, count);
  if (n > 0) FPosition += n;
  return n;
}

int32_t TBufferedReadStream::Write(const void* buffer, int32_t count) { return FStream.Write(buffer, count); }

int64_t TBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::Current) return FPosition;
  FPosition = FStream.Seek(offset, origin);
  return FPosition;
}

TBufferedWriteStream::TBufferedWriteStream(TStream& stream)
    : FStream(stream), FSize(stream.Size()), FPosition(stream.Position()), FBuffer(BufferSize) {}

TBufferedWriteStream::~TBufferedWriteStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; callers that care flush first.
  }
}

int32_t TBufferedWriteStream::Read(void*, int32_t) { throw ESarvexException(u"Internal error"); }

void TBufferedWriteStream::Flush() {
  if (FWaiting == 0) return;
  const int32_t n = FWaiting;
  // Cleared before the write, so that if the write raises, the destructor does not send the same
  // bytes again.
  FWaiting = 0;
  StreamWriteAll(FStream, FBuffer.data(), n);
}

void TBufferedWriteStream::AppendToBuffer(const uint8_t* data, int32_t count) {
  while (count > 0) {
    if (FWaiting == BufferSize) Flush();
    const int32_t n = std::min(count, BufferSize - FWaiting);
    std::memcpy(FBuffer.data() + FWaiting, data, static_cast<size_t>(n));
    FWaiting += n;
    data += n;
    count -= n;
    FPosition += n;
  }
}

int32_t TBufferedWriteStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const auto* data = static_cast<const uint8_t*>(buffer);
  // The buffer is emptied early when the block would bring it to 32767 bytes or more, as 30000
  // waiting plus 2767 new ones do; a small block then fits whole.
  if (static_cast<int64_t>(FWaiting) + count >= BufferSize - 1) Flush();
  if (count > 16384) {
    // Waiting bytes come earlier in the stream, so they must go out before the direct write.
    Flush();
    StreamWriteAll(FStream, data, count);
    FPosition += count;
    FSize = std::max(FSize, FPosition);
    return count;
  }
  int32_t rest = count;
  if (FPosition < FSize) {
    // Overwrite in place up to the old end; only waiting bytes extend the stream, so the buffer
    // is empty here (a seek flushed it).
    Flush();
    // With size 100 and position 90, a block of 25 bytes overwrites 10 here and leaves 15 for the
    // buffer, which makes the size 115.
    const int32_t inside = static_cast<int32_t>(std::min<int64_t>(rest, FSize - FPosition));
    StreamWriteAll(FStream, data, inside);
    FPosition += inside;
    data += inside;
    rest -= inside;
  }
  FSize += rest;
  AppendToBuffer(data, rest);
  return count;
}

int64_t TBufferedWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Waiting bytes belong at the old position and must leave before the stream moves.
  Flush();
  const int64_t result = FStream.Seek(offset, origin);
  switch (origin) {
  case TSeekOrigin::Beginning: FPosition = offset; break;
  case TSeekOrigin::Current: FPosition += offset; break;
  case TSeekOrigin::End: FPosition = FSize + offset; break;
  }
  return result;
}

namespace {
void CheckRange(size_t length, int32_t offset, int32_t count) {
  // The sign tests come first because a negative value would turn into a huge size_t; adding as
  // size_t keeps two large int32 values from overflowing.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > length)
    throw EArgumentOutOfRangeException(u"Index out of bounds");
}
} // namespace

void Sh::Read(TStream& stream, std::span<uint8_t> bytes, int32_t offset, int32_t count, bool readAll) {
  if (count == 0) return;
  CheckRange(bytes.size(), offset, count);
  if (readAll) {
    StreamReadAll(stream, bytes.data() + offset, count);
    return;
  }
  // A partial read passes as success here, and the caller is not told how many bytes came.
  if (stream.Read(bytes.data() + offset, count) <= 0)
    throw EReadError(TVevMessages::GetString(VevErr::EndOfStreamReached, {count}));
}

void Sh::Write(TStream& stream, std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  if (count == 0) return;
  CheckRange(bytes.size(), offset, count);
  StreamWriteAll(stream, bytes.data() + offset, count);
}

void Sh::CopyStream(TStream& source, TStream& destination) {
  uint8_t buffer[4095];
  for (;;) {
    const int32_t n = source.Read(buffer, sizeof(buffer));
    if (n <= 0) return;
    StreamWriteAll(destination, buffer, n);
  }
}

void Sh::Write32(TStream& stream, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  StreamWriteAll(stream, b, 4);
}

void Sh::WriteByte(TStream& stream, uint8_t value) { StreamWriteAll(stream, &value, 1); }

} // namespace sarvex
