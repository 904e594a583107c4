#pragma once
// The streams of one zip entry: stored bytes (either direction), deflate while writing and
// inflate while reading. Each repositions the archive stream before it touches it, so several
// can share one archive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace sarvex {

using morvaine::runtime::TSeekOrigin;
using morvaine::runtime::TStream;

class TStoredStream : public TStream {
public:
  // Write mode: the entry grows from start. Read mode: size bytes from start whose CRC-32 must
  // be expectedCrc once all are read in order.
  static std::unique_ptr<TStoredStream> ForWriting(TStream& archive, int64_t start);
  static std::unique_ptr<TStoredStream> ForReading(TStream& archive, int64_t start, int64_t size,
                                                   uint32_t expectedCrc);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }
  uint32_t Crc32() const { return FCrc; }
  // The entry's name in the archive, which a refusal of its data names.
  void SetEntryName(std::u16string name) { FEntryName = std::move(name); }

private:
  TStoredStream(TStream& archive, int64_t start, int64_t size, bool writeMode, uint32_t expectedCrc);
  void Reposition();

  TStream& FArchive;
  int64_t FStart;
  int64_t FPosition = 0;
  int64_t FSize;
  bool FWriteMode;
  uint32_t FCrc = 0;
  uint32_t FExpectedCrc;
  bool FInOrder = true; // CRC covers every byte read so far, in order
  std::u16string FEntryName;
};

// Raw deflate (no zlib header) into the archive from its current position.
// An entry longer than one block is deflated a block at a time: each block is primed with the
// bytes just before it and ends in a sync flush, so that helper threads deflate several blocks at
// once while the caller goes on writing. The bytes written do not depend on the number of
// helpers; an entry of one block is one plain deflate stream.
class TXCompressStream : public TStream {
public:
  // The bytes of a block; every block in flight holds this many.
  static constexpr int32_t BlockSize = 64 * 1024;
  // zlib's window (2^WindowBits bytes) and memory level. Matches in XML lie close, so an 8 KB
  // window, the priming's size, finds them as well as the largest one does, in less time and with
  // a deflater of 96 KB instead of 256 KB, which each thread deflating holds.
  static constexpr int WindowBits = 13;
  static constexpr int MemLevel = 7;

  // helpers: threads that deflate blocks beside the caller, which deflates waiting blocks itself
  // when it is ahead (0: the caller deflates every block); DefaultHelpers() by default.
  TXCompressStream(TStream& archive, int level);
  TXCompressStream(TStream& archive, int level, int helpers);
  ~TXCompressStream() override;

  static int DefaultHelpers();

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Only the position can be asked.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FUncompressed; }
  // Writes the end of the deflate data.
  void Finish();

  // Complete once Finish has run.
  uint32_t Crc32() const { return FCrc; }
  int64_t UncompressedCount() const { return FUncompressed; }
  int64_t StartPosition() const { return FStart; }

private:
  struct TBlock;
  struct TShared;
  void Submit(bool last);
  void StartHelpers();
  void WriteOut(TBlock& block);
  void WriteOutFinished(bool waitForAll);

  TStream& FArchive;
  int FLevel;
  int FHelpers;
  std::unique_ptr<TShared> FShared;
  std::unique_ptr<TBlock> FFilling;
  std::vector<uint8_t> FTail; // the end of the block handed on before FFilling, its priming
  int64_t FStart;
  int64_t FUncompressed = 0;
  uint32_t FCrc = 0;
  bool FFinished = false;
};

// Raw inflate of compressedSize bytes at start, giving exactly the declared size. Output past
// the declared size, past max(100 x compressed size, 1 GB), a short or broken stream and a wrong
// CRC-32 raise the library's "file invalid" error, naming the entry and what is wrong.
class TXDecompressStream : public TStream {
public:
  TXDecompressStream(TStream& archive, int64_t start, int64_t compressedSize, int64_t uncompressedSize,
                     uint32_t expectedCrc);
  ~TXDecompressStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Forward seeks read ahead; backward ones start again from the entry's beginning.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }
  // Bytes that every entry of the archive together may still inflate; shared by the entries, so
  // that many entries cannot add up to a bomb that no single one is.
  void SetBudget(std::shared_ptr<int64_t> budget) { FBudget = std::move(budget); }
  // The entry's name in the archive, which a refusal of its data names.
  void SetEntryName(std::u16string name) { FEntryName = std::move(name); }

private:
  void Reset();
  bool FeedInput();
  void CheckEnd();

  struct TState;
  TStream& FArchive;
  std::unique_ptr<TState> FState;
  int64_t FStart;
  int64_t FCompressedSize;
  int64_t FSize;
  uint32_t FExpectedCrc;
  int64_t FInputRead = 0;
  int64_t FPosition = 0;
  std::shared_ptr<int64_t> FBudget;
  uint32_t FCrc = 0;
  bool FStreamEnded = false;
  bool FChecked = false;
  std::vector<uint8_t> FIn;
  std::u16string FEntryName;
};

} // namespace sarvex
