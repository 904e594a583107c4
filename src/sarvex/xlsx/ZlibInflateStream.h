#pragma once
// A stream that inflates the library's own compressed resources as they are read.
#include <cstdint>

#include <zlib.h>

#include "sarvex/core/StreamAux.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

// Inflates a zlib-format stream (with its header) as it is read. It reads forward only and does
// not own the compressed stream; a broken or short compressed stream is an internal error, since
// only the library's own resource is read this way.
class TZlibInflateStream : public TStream {
public:
  explicit TZlibInflateStream(TStream& source) : FSource(source) {
    if (inflateInit(&FZ) != Z_OK) TVevMessages::ThrowException(VevErr::InternalError);
  }
  ~TZlibInflateStream() override { inflateEnd(&FZ); }
  TZlibInflateStream(const TZlibInflateStream&) = delete;
  TZlibInflateStream& operator=(const TZlibInflateStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override {
    if (count <= 0 || FEnded) return 0;
    FZ.next_out = static_cast<Bytef*>(buffer);
    FZ.avail_out = static_cast<uInt>(count);
    while (FZ.avail_out > 0 && !FEnded) {
      if (FZ.avail_in == 0) {
        const int32_t n = FSource.Read(FIn, sizeof FIn);
        if (n <= 0) TVevMessages::ThrowException(VevErr::InternalError); // the compressed data ends before its end mark
        FZ.next_in = FIn;
        FZ.avail_in = static_cast<uInt>(n);
      }
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) FEnded = true;
      else if (rc != Z_OK) TVevMessages::ThrowException(VevErr::InternalError);
    }
    const int32_t produced = count - static_cast<int32_t>(FZ.avail_out);
    FPosition += produced;
    return produced;
  }
  int32_t Write(const void*, int32_t) override { TVevMessages::ThrowException(VevErr::InternalError); }
  // Only the position can be asked for.
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override {
    if (offset != 0 || origin != morvaine::runtime::TSeekOrigin::Current)
      TVevMessages::ThrowException(VevErr::InternalError);
    return FPosition;
  }
  int64_t Size() const override { return -1; }

private:
  TStream& FSource;
  z_stream FZ{};
  Bytef FIn[16384];
  bool FEnded = false;
  int64_t FPosition = 0;
};

} // namespace sarvex
