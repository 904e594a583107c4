#include "sarvex/xlsx/ZipStreams.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StreamAux.h"
#include "sarvex/core/XlsMessages.h"

#include <algorithm>
#include <zlib.h>

namespace sarvex {

namespace {
[[noreturn]] void FileInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

uint32_t UpdateCrc(uint32_t crc, const void* data, int32_t count) {
  return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(count)));
}

constexpr int64_t BombFloor = int64_t{1} << 30; // 1 GB
constexpr int32_t ChunkSize = 16384;
} // namespace

// ---- stored ----

TStoredStream::TStoredStream(TStream& archive, int64_t start, int64_t size, bool writeMode, uint32_t expectedCrc)
    : FArchive(archive), FStart(start), FSize(size), FWriteMode(writeMode), FExpectedCrc(expectedCrc) {}

std::unique_ptr<TStoredStream> TStoredStream::ForWriting(TStream& archive, int64_t start) {
  return std::unique_ptr<TStoredStream>(new TStoredStream(archive, start, 0, true, 0));
}

std::unique_ptr<TStoredStream> TStoredStream::ForReading(TStream& archive, int64_t start, int64_t size,
                                                         uint32_t expectedCrc) {
  return std::unique_ptr<TStoredStream>(new TStoredStream(archive, start, size, false, expectedCrc));
}

void TStoredStream::Reposition() {
  const int64_t want = FStart + FPosition;
  if (FArchive.Position() != want) FArchive.SetPosition(want);
}

int32_t TStoredStream::Read(void* buffer, int32_t count) {
  if (FWriteMode) throw ESarvexException(u"Can't read from a compression stream.");
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), FSize - FPosition));
  if (n <= 0) return 0;
  Reposition();
  StreamReadAll(FArchive, buffer, n);
  if (FInOrder) FCrc = UpdateCrc(FCrc, buffer, n);
  FPosition += n;
  if (FInOrder && FPosition == FSize && FCrc != FExpectedCrc) FileInvalid();
  return n;
}

int32_t TStoredStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  Reposition();
  StreamWriteAll(FArchive, buffer, count);
  FCrc = UpdateCrc(FCrc, buffer, count);
  FPosition += count;
  FSize = std::max(FSize, FPosition);
  return count;
}

int64_t TStoredStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::Current) target = FPosition + offset;
  else if (origin == TSeekOrigin::End) target = FSize + offset;
  if (target < 0 || target > FSize) throw ESarvexException(u"Trying to read after the end of the stream.");
  if (target == FPosition) return FPosition;
  if (FWriteMode) throw ESarvexException(u"Can't seek in a compression stream.");
  // Bytes skipped or read twice cannot be checked against the CRC.
  FInOrder = false;
  FPosition = target;
  return FPosition;
}

// ---- deflate ----

struct TXCompressStream::TState {
  z_stream Z{};
};

TXCompressStream::TXCompressStream(TStream& archive, int level)
    : FArchive(archive), FState(std::make_unique<TState>()), FStart(archive.Position()), FOut(ChunkSize) {
  if (deflateInit2(&FState->Z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ESarvexException(u"Internal error");
}

TXCompressStream::~TXCompressStream() { deflateEnd(&FState->Z); }

int32_t TXCompressStream::Read(void*, int32_t) { throw ESarvexException(u"Can't read from a compression stream."); }

int64_t TXCompressStream::Seek(int64_t offset, TSeekOrigin origin) {
  if ((origin == TSeekOrigin::Current && offset == 0) ||
      (origin == TSeekOrigin::Beginning && offset == FUncompressed))
    return FUncompressed;
  throw ESarvexException(u"Can't seek in a compression stream.");
}

void TXCompressStream::Pump(int flush) {
  auto& z = FState->Z;
  for (;;) {
    z.next_out = FOut.data();
    z.avail_out = static_cast<uInt>(FOut.size());
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw ESarvexException(u"Internal error");
    const int32_t produced = static_cast<int32_t>(FOut.size() - z.avail_out);
    if (produced > 0) StreamWriteAll(FArchive, FOut.data(), produced);
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return;
  }
}

int32_t TXCompressStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (FFinished) throw ESarvexException(u"Internal error");
  auto& z = FState->Z;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
  z.avail_in = static_cast<uInt>(count);
  Pump(Z_NO_FLUSH);
  FCrc = UpdateCrc(FCrc, buffer, count);
  FUncompressed += count;
  return count;
}

void TXCompressStream::Finish() {
  if (FFinished) return;
  FFinished = true;
  FState->Z.next_in = nullptr;
  FState->Z.avail_in = 0;
  Pump(Z_FINISH);
}

// ---- inflate ----

struct TXDecompressStream::TState {
  z_stream Z{};
  bool Initialised = false;
};

TXDecompressStream::TXDecompressStream(TStream& archive, int64_t start, int64_t compressedSize,
                                       int64_t uncompressedSize, uint32_t expectedCrc)
    : FArchive(archive), FState(std::make_unique<TState>()), FStart(start), FCompressedSize(compressedSize),
      FSize(uncompressedSize), FExpectedCrc(expectedCrc), FIn(ChunkSize) {
  Reset();
}

TXDecompressStream::~TXDecompressStream() {
  if (FState->Initialised) inflateEnd(&FState->Z);
}

void TXDecompressStream::Reset() {
  if (FState->Initialised) inflateEnd(&FState->Z);
  FState->Z = z_stream{};
  FState->Initialised = false;
  if (inflateInit2(&FState->Z, -15) != Z_OK) throw ESarvexException(u"Internal error");
  FState->Initialised = true;
  FInputRead = 0;
  FPosition = 0;
  FCrc = 0;
  FStreamEnded = false;
  FChecked = false;
}

bool TXDecompressStream::FeedInput() {
  auto& z = FState->Z;
  if (z.avail_in > 0) return true;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(ChunkSize, FCompressedSize - FInputRead));
  if (n <= 0) return false;
  const int64_t want = FStart + FInputRead;
  if (FArchive.Position() != want) FArchive.SetPosition(want);
  StreamReadAll(FArchive, FIn.data(), n);
  FInputRead += n;
  z.next_in = FIn.data();
  z.avail_in = static_cast<uInt>(n);
  return true;
}

void TXDecompressStream::CheckEnd() {
  if (FChecked) return;
  FChecked = true;
  auto& z = FState->Z;
  // Whatever the data still holds must be nothing: an entry may not inflate past its size.
  while (!FStreamEnded) {
    uint8_t probe;
    z.next_out = &probe;
    z.avail_out = 1;
    const bool hadInput = FeedInput();
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (z.avail_out == 0) FileInvalid();
    if (rc == Z_STREAM_END) FStreamEnded = true;
    else if (rc != Z_OK && rc != Z_BUF_ERROR) FileInvalid();
    else if (!hadInput && z.avail_in == 0) break; // the trailer is missing; the CRC decides
  }
  if (FCrc != FExpectedCrc) FileInvalid();
}

int32_t TXDecompressStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  auto& z = FState->Z;
  const int64_t limit = std::min(FSize, std::max<int64_t>(FCompressedSize * 100, BombFloor));
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count && FPosition < FSize) {
    if (FPosition >= limit) FileInvalid(); // declares more than its compressed data can honestly give
    if (FStreamEnded) FileInvalid();       // ended before its declared size
    const bool hadInput = FeedInput();
    const int32_t room = static_cast<int32_t>(std::min<int64_t>(count - done, limit - FPosition));
    z.next_out = out + done;
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const int32_t produced = room - static_cast<int32_t>(z.avail_out);
    if (produced > 0) {
      if (FBudget && (*FBudget -= produced) < 0) FileInvalid();
      FCrc = UpdateCrc(FCrc, out + done, produced);
      done += produced;
      FPosition += produced;
    }
    if (rc == Z_STREAM_END) {
      FStreamEnded = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      FileInvalid();
    } else if (produced == 0 && !hadInput && z.avail_in == 0) {
      FileInvalid(); // compressed data ran out
    }
  }
  if (FPosition == FSize) CheckEnd();
  return done;
}

int32_t TXDecompressStream::Write(const void*, int32_t) {
  throw ESarvexException(u"Can't write to a decompression stream.");
}

int64_t TXDecompressStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::Current) target = FPosition + offset;
  else if (origin == TSeekOrigin::End) target = FSize + offset;
  if (target < 0 || target > FSize) throw ESarvexException(u"Trying to read after the end of the stream.");
  if (target < FPosition) Reset();
  uint8_t skip[4096];
  while (FPosition < target) {
    const int32_t n = Read(skip, static_cast<int32_t>(std::min<int64_t>(sizeof(skip), target - FPosition)));
    if (n <= 0) break;
  }
  return FPosition;
}

} // namespace sarvex
