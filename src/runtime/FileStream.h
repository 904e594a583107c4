#pragma once
// A regular file read through a buffer, so that a reader can move about in a large file while
// holding only a block of it.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace morvaine::runtime {

// Reads the file in aligned blocks of BufferSize bytes; a seek is only a new position, and reads
// inside the block last loaded are copies from memory. The size is the one the file had when it
// was opened: a file that grows meanwhile is read up to that size, one that shrinks up to its end.
// It writes nothing. Opening applies the checks of ReadFileBytes (a regular file of at most
// MaxTextFileSize bytes) and throws EFileError; a failed read raises EReadError.
class TFileReadStream : public TStream {
public:
  static constexpr int32_t BufferSize = 65536;

  explicit TFileReadStream(const std::string& path);
  ~TFileReadStream() override;
  TFileReadStream(const TFileReadStream&) = delete;
  TFileReadStream& operator=(const TFileReadStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }

private:
  // Reads from the file at offset; fewer bytes than count only at the file's end.
  int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t count);

  std::string FPath;
  int FFile = -1;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  std::vector<uint8_t> FBuffer;
  int64_t FBufferStart = 0; // file offset of FBuffer[0]
  int64_t FBufferLength = 0; // bytes of FBuffer that hold the file
};

} // namespace morvaine::runtime
