/*
 * Feeds written bytes into one OpenSSL digest context that lives as long as the stream. The
 * constructor prepares the context, Write adds to it and counts the bytes, and GetDigest finishes
 * it and prepares it again, so one object can hash several messages in turn.
 */
#include "sarvex/core/Md5Stream.h"

#include <algorithm>

#include "sarvex/core/LibCrypto.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

void TMd5Stream::TFree::operator()(evp_md_ctx_st* context) const noexcept { LibCrypto().EVP_MD_CTX_free(context); }

TMd5Stream::TMd5Stream() : FContext(LibCrypto().EVP_MD_CTX_new()) { Initialize(); }

TMd5Stream::~TMd5Stream() = default;

void TMd5Stream::Initialize() {
  const TLibCrypto& crypto = LibCrypto();
  if (!FContext || crypto.EVP_DigestInit_ex(FContext.get(), crypto.EVP_md5(), nullptr) != 1)
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  FCount = 0;
}

int32_t TMd5Stream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (LibCrypto().EVP_DigestUpdate(FContext.get(), buffer, static_cast<size_t>(count)) != 1)
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  FCount += count;
  return count;
}

int64_t TMd5Stream::Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) {
  // Offset 0 from an origin other than Beginning answers the byte count.
  if (offset != 0 || origin == morvaine::runtime::TSeekOrigin::Beginning)
    throw morvaine::runtime::EStreamError("An MD5 stream cannot seek");
  return FCount;
}

TMd5Stream::TDigest TMd5Stream::GetDigest() {
  TDigest digest{};
  unsigned int length = 0;
  if (LibCrypto().EVP_DigestFinal_ex(FContext.get(), digest.data(), &length) != 1 || length != digest.size())
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  // A finished context takes no more data until it is initialised again; this also sets FCount
  // back to 0.
  Initialize();
  return digest;
}

TMd5Stream::TDigest TMd5Stream::Compute(std::span<const uint8_t> bytes) {
  TMd5Stream stream;
  for (size_t done = 0; done < bytes.size();) {
    // Write counts in int32_t, so larger input goes in parts of at most 1u << 30 bytes, which
    // fits.
    const size_t part = std::min<size_t>(bytes.size() - done, 1u << 30);
    stream.Write(bytes.data() + done, static_cast<int32_t>(part));
    done += part;
  }
  return stream.GetDigest();
}

} // namespace sarvex
