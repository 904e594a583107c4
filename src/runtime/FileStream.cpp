/*
 * Serves reads of a file from one aligned block in memory, or straight from the file when the
 * caller still wants at least a block. A read first uses up what the block holds at the current
 * position and then chooses between the two for the rest. Seeking changes the position alone,
 * because file reads name their offset and do not depend on the descriptor's own. The size taken
 * at opening bounds what is asked for.
 */
#include "runtime/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "runtime/LargeBlock.h"
#include "runtime/TextFile.h"

namespace morvaine::runtime {

TFileReadStream::TFileReadStream(const std::string& path) : FPath(path) {
  uint64_t size = 0;
  FFile = OpenReadableFile(path, size);
  FSize = static_cast<int64_t>(size);
}

TFileReadStream::~TFileReadStream() {
  if (FFile >= 0) ::close(FFile);
}

int64_t TFileReadStream::ReadAt(int64_t offset, uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(FFile, buffer + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
    if (n < 0) {
      // An interrupted read has delivered nothing, so the same range is asked for again.
      if (errno == EINTR || errno == EAGAIN) continue;
      throw EReadError(FPath + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int32_t TFileReadStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || FPosition >= FSize) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t wanted = std::min<int64_t>(count, FSize - FPosition);
  int64_t done = 0;
  while (done < wanted) {
    if (FPosition >= FBufferStart && FPosition < FBufferStart + FBufferLength) {
      const int64_t n = std::min(wanted - done, FBufferStart + FBufferLength - FPosition);
      std::memcpy(out + done, FBuffer.data() + (FPosition - FBufferStart), static_cast<size_t>(n));
      done += n;
      FPosition += n;
      continue;
    }
    // A read of a whole block or more goes straight to the caller's memory.
    if (wanted - done >= BufferSize) {
      const int64_t n = ReadAt(FPosition, out + done, wanted - done);
      done += n;
      FPosition += n;
      break;
    }
    if (FBuffer.empty()) {
      // Each read of the file fills the buffer whole: its pages are backed at once.
      FBuffer.reserve(BufferSize);
      PrefaultForWriting(FBuffer.data(), BufferSize);
      FBuffer.resize(BufferSize);
    }
    // The mask rounds down to a multiple of BufferSize, which must stay a power of two for it:
    // position 70000 loads the block at 65536.
    FBufferStart = FPosition & ~static_cast<int64_t>(BufferSize - 1);
    // Emptied first, so that a throwing read leaves no half-overwritten block that a later read
    // would take for file data.
    FBufferLength = 0;
    FBufferLength = ReadAt(FBufferStart, FBuffer.data(), std::min<int64_t>(BufferSize, FSize - FBufferStart));
    // The file ended early (it shrank since it was opened).
    if (FPosition >= FBufferStart + FBufferLength) break;
  }
  return static_cast<int32_t>(done);
}

int32_t TFileReadStream::Write(const void*, int32_t) { return 0; }

int64_t TFileReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? FPosition : FSize;
  int64_t result = 0;
  if (__builtin_add_overflow(base, offset, &result) || result < 0) throw EStreamError("Invalid stream position");
  return FPosition = result;
}

} // namespace morvaine::runtime
