#include "sarvex/xlsx/ZipStreams.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StreamAux.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xlsx/Crc32.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <sched.h>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace sarvex {

namespace {
// Refuses the data of the zip entry named entry (unnamed: an entry of the package).
[[noreturn]] void EntryInvalid(const std::u16string& entry, std::u16string_view what) {
  throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid), std::u16string(what),
                      entry.empty() ? u"An entry of the package" : u"Zip entry " + entry);
}

uint32_t UpdateCrc(uint32_t crc, const void* data, int32_t count) {
  return Crc32Update(crc, static_cast<const uint8_t*>(data), static_cast<size_t>(count));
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
  if (FInOrder && FPosition == FSize && FCrc != FExpectedCrc)
    EntryInvalid(FEntryName, u"its data does not match its CRC-32");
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

namespace {
// A block is primed with this much of the bytes before it: the whole window.
constexpr int32_t PrimeSize = int32_t{1} << TXCompressStream::WindowBits;

struct TDeflater {
  explicit TDeflater(int level) {
    if (deflateInit2(&Z, level, Z_DEFLATED, -TXCompressStream::WindowBits, TXCompressStream::MemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
      throw ESarvexException(u"Internal error");
  }
  ~TDeflater() { deflateEnd(&Z); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  z_stream Z{};
};
} // namespace

// One block of an entry: its bytes and, once deflated, the deflate data and CRC-32 they gave.
struct TXCompressStream::TBlock {
  std::vector<uint8_t> In;
  std::vector<uint8_t> Dict; // the bytes just before the block; empty for the first
  bool Last = false;
  std::unique_ptr<uint8_t[]> Out; // not cleared between uses: only what deflate writes is touched
  size_t OutCapacity = 0;
  size_t OutSize = 0;
  uint32_t Crc = 0;
  bool Done = false; // under TShared::Lock
  std::exception_ptr Error;

  void Deflate(z_stream& z) {
    deflateReset(&z);
    if (!Dict.empty()) deflateSetDictionary(&z, Dict.data(), static_cast<uInt>(Dict.size()));
    // The bound covers Z_FINISH; a sync flush's empty stored block needs a few bytes more.
    Reserve(deflateBound(&z, static_cast<uLong>(In.size())) + 16);
    z.next_in = In.data();
    z.avail_in = static_cast<uInt>(In.size());
    const int flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
    OutSize = 0;
    for (;;) {
      z.next_out = Out.get() + OutSize;
      z.avail_out = static_cast<uInt>(OutCapacity - OutSize);
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw ESarvexException(u"Internal error");
      OutSize = OutCapacity - z.avail_out;
      if (Last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
      if (z.avail_out == 0) Reserve(OutCapacity * 2);
    }
    Crc = Crc32Update(0, In.data(), In.size());
  }

  void Reserve(size_t capacity) {
    if (capacity <= OutCapacity) return;
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (OutSize > 0) std::memcpy(grown.get(), Out.get(), OutSize);
    Out = std::move(grown);
    OutCapacity = capacity;
  }
};

// The blocks handed on and the helpers deflating them.
struct TXCompressStream::TShared {
  std::mutex Lock;
  std::condition_variable Queued;   // a block waits, or the helpers stop
  std::condition_variable Finished; // a block is deflated
  std::deque<TBlock*> Queue;
  bool Stopping = false;
  std::vector<std::thread> Helpers;

  // The caller's side only.
  std::deque<std::unique_ptr<TBlock>> HandedOn; // in the entry's order
  std::vector<std::unique_ptr<TBlock>> Spare;
  std::optional<TDeflater> Own; // the caller's own, for the blocks it deflates

  ~TShared() {
    {
      std::lock_guard<std::mutex> hold(Lock);
      Stopping = true;
    }
    Queued.notify_all();
    for (auto& t : Helpers) t.join();
  }

  void Help(int level) {
    std::optional<TDeflater> deflater;
    for (;;) {
      TBlock* block;
      {
        std::unique_lock<std::mutex> hold(Lock);
        Queued.wait(hold, [&] { return Stopping || !Queue.empty(); });
        if (Stopping) return;
        block = Queue.front();
        Queue.pop_front();
      }
      Deflate(*block, deflater, level);
      Finished.notify_one();
    }
  }

  // A failure stays with the block, for the caller to raise when it writes the block out.
  void Deflate(TBlock& block, std::optional<TDeflater>& deflater, int level) {
    try {
      if (!deflater) deflater.emplace(level);
      block.Deflate(deflater->Z);
    } catch (...) {
      block.Error = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(Lock);
    block.Done = true;
  }
};

// The processors this process may run on, up to three: the caller deflates blocks too when it is
// ahead of its helpers, and a fourth thread costs more processor time than it saves in waiting.
int TXCompressStream::DefaultHelpers() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? CPU_COUNT(&allowed)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, 2);
}

TXCompressStream::TXCompressStream(TStream& archive, int level)
    : TXCompressStream(archive, level, DefaultHelpers()) {}

TXCompressStream::TXCompressStream(TStream& archive, int level, int helpers)
    : FArchive(archive), FLevel(level), FHelpers(std::max(helpers, 0)), FShared(std::make_unique<TShared>()),
      FFilling(std::make_unique<TBlock>()), FStart(archive.Position()) {}

TXCompressStream::~TXCompressStream() = default;

int32_t TXCompressStream::Read(void*, int32_t) { throw ESarvexException(u"Can't read from a compression stream."); }

int64_t TXCompressStream::Seek(int64_t offset, TSeekOrigin origin) {
  if ((origin == TSeekOrigin::Current && offset == 0) ||
      (origin == TSeekOrigin::Beginning && offset == FUncompressed))
    return FUncompressed;
  throw ESarvexException(u"Can't seek in a compression stream.");
}

int32_t TXCompressStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // No block being filled: handing one on failed (the archive refused bytes, say).
  if (FFinished || !FFilling) throw ESarvexException(u"Internal error");
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (int32_t left = count; left > 0;) {
    auto& in = FFilling->In;
    // A full block is handed on only once more follows, so the entry's last block ends the stream.
    if (in.size() == static_cast<size_t>(BlockSize)) {
      Submit(false);
      continue;
    }
    const int32_t n = std::min<int32_t>(left, BlockSize - static_cast<int32_t>(in.size()));
    in.insert(in.end(), bytes, bytes + n);
    bytes += n;
    left -= n;
  }
  FUncompressed += count;
  return count;
}

void TXCompressStream::Submit(bool last) {
  TShared& s = *FShared;
  TBlock& block = *FFilling;
  const bool alone = last && FTail.empty();
  block.Last = last;
  block.Dict.swap(FTail);
  if (!last) {
    const size_t keep = std::min<size_t>(PrimeSize, block.In.size());
    FTail.assign(block.In.end() - static_cast<ptrdiff_t>(keep), block.In.end());
  }
  s.HandedOn.push_back(std::move(FFilling));
  if (!alone && FHelpers > 0 && s.Helpers.empty()) StartHelpers();
  if (alone || FHelpers == 0) {
    // An entry of one block needs no helpers.
    s.Deflate(block, s.Own, FLevel);
  } else {
    {
      std::lock_guard<std::mutex> hold(s.Lock);
      s.Queue.push_back(&block);
    }
    s.Queued.notify_one();
  }
  WriteOutFinished(false);
  if (last) return;
  if (s.Spare.empty()) {
    FFilling = std::make_unique<TBlock>();
    FFilling->In.reserve(BlockSize);
  } else {
    FFilling = std::move(s.Spare.back());
    s.Spare.pop_back();
  }
}

void TXCompressStream::StartHelpers() {
  TShared& s = *FShared;
  try {
    for (int i = 0; i < FHelpers; ++i) s.Helpers.emplace_back([&s, level = FLevel] { s.Help(level); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the bytes are the same with any number of helpers.
  }
  FHelpers = static_cast<int>(s.Helpers.size());
}

// Writes the deflated blocks at the front in order. When every block is to be written, or the
// caller has handed on a block more than there are helpers, it deflates a waiting block itself,
// or else waits for the front one: a block more in flight would only hold memory, as the caller
// deflating catches up as fast.
void TXCompressStream::WriteOutFinished(bool waitForAll) {
  TShared& s = *FShared;
  while (!s.HandedOn.empty()) {
    TBlock& block = *s.HandedOn.front();
    TBlock* waiting = nullptr;
    {
      std::unique_lock<std::mutex> hold(s.Lock);
      if (!block.Done) {
        if (!waitForAll && s.HandedOn.size() <= static_cast<size_t>(FHelpers)) return;
        if (s.Queue.empty()) {
          s.Finished.wait(hold, [&] { return block.Done; });
        } else {
          waiting = s.Queue.front();
          s.Queue.pop_front();
        }
      }
    }
    if (waiting) {
      s.Deflate(*waiting, s.Own, FLevel);
      continue;
    }
    WriteOut(block);
    block.In.clear();
    block.Dict.clear();
    block.Done = false;
    s.Spare.push_back(std::move(s.HandedOn.front()));
    s.HandedOn.pop_front();
  }
}

void TXCompressStream::WriteOut(TBlock& block) {
  if (block.Error) std::rethrow_exception(block.Error);
  if (block.OutSize > 0) StreamWriteAll(FArchive, block.Out.get(), static_cast<int32_t>(block.OutSize));
  FCrc = static_cast<uint32_t>(crc32_combine(FCrc, block.Crc, static_cast<z_off_t>(block.In.size())));
}

void TXCompressStream::Finish() {
  if (FFinished) return;
  FFinished = true;
  if (!FFilling) throw ESarvexException(u"Internal error");
  Submit(true);
  WriteOutFinished(true);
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
    if (z.avail_out == 0) EntryInvalid(FEntryName, u"it inflates past its declared size");
    if (rc == Z_STREAM_END) FStreamEnded = true;
    else if (rc != Z_OK && rc != Z_BUF_ERROR) EntryInvalid(FEntryName, u"its compressed data is broken");
    else if (!hadInput && z.avail_in == 0) break; // the trailer is missing; the CRC decides
  }
  if (FCrc != FExpectedCrc) EntryInvalid(FEntryName, u"its data does not match its CRC-32");
}

int32_t TXDecompressStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  auto& z = FState->Z;
  const int64_t limit = std::min(FSize, std::max<int64_t>(FCompressedSize * 100, BombFloor));
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count && FPosition < FSize) {
    if (FPosition >= limit) // declares more than its compressed data can honestly give
      EntryInvalid(FEntryName, u"it declares more data than its compressed size can give");
    if (FStreamEnded) EntryInvalid(FEntryName, u"its compressed data ends before its declared size");
    const bool hadInput = FeedInput();
    const int32_t room = static_cast<int32_t>(std::min<int64_t>(count - done, limit - FPosition));
    z.next_out = out + done;
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const int32_t produced = room - static_cast<int32_t>(z.avail_out);
    if (produced > 0) {
      if (FBudget && (*FBudget -= produced) < 0)
        EntryInvalid(FEntryName, u"with the entries read before it, it inflates past the limit for one package");
      FCrc = UpdateCrc(FCrc, out + done, produced);
      done += produced;
      FPosition += produced;
    }
    if (rc == Z_STREAM_END) {
      FStreamEnded = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      EntryInvalid(FEntryName, u"its compressed data is broken");
    } else if (produced == 0 && !hadInput && z.avail_in == 0) {
      EntryInvalid(FEntryName, u"its compressed data ends before its declared size");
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
