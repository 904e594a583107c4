#pragma once
// A write-only stream that computes the MD5 digest (RFC 1321) of everything written to it: the
// key derivation of encrypted XLS files and the checksums of stored pictures.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/Stream.h"

struct evp_md_ctx_st;

namespace sarvex {

class TMd5Stream : public morvaine::runtime::TStream {
public:
  using TDigest = std::array<uint8_t, 16>;

  // Raises ESarvexException naming libcrypto when it cannot be loaded.
  TMd5Stream();
  ~TMd5Stream() override;
  TMd5Stream(const TMd5Stream&) = delete;
  TMd5Stream& operator=(const TMd5Stream&) = delete;

  // Nothing can be read back.
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override;
  // Only the position at the end (the bytes written since the last digest) can be asked for.
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override;
  int64_t Size() const override { return FCount; }

  // The digest of the bytes written; the stream then starts over empty.
  TDigest GetDigest();
  // The digest of bytes in one go.
  static TDigest Compute(std::span<const uint8_t> bytes);

private:
  void Initialize();

  struct TFree {
    void operator()(evp_md_ctx_st* context) const noexcept;
  };
  std::unique_ptr<evp_md_ctx_st, TFree> FContext;
  int64_t FCount = 0;
};

} // namespace sarvex
