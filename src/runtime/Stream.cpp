#include "runtime/Stream.h"

#include <algorithm>
#include <cstring>

namespace morvaine::runtime {

namespace {

int64_t NewPosition(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position : size;
  int64_t result = 0;
  if (__builtin_add_overflow(base, offset, &result) || result < 0) throw EStreamError("Invalid stream position");
  return result;
}

int32_t ReadFrom(std::span<const uint8_t> data, int64_t& position, void* buffer, int32_t count) {
  if (count <= 0 || position >= static_cast<int64_t>(data.size())) return 0;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - position);
  std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
  position += n;
  return static_cast<int32_t>(n);
}

} // namespace

int32_t TMemoryStream::Read(void* buffer, int32_t count) { return ReadFrom(FData, FPosition, buffer, count); }

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count; // both below 2^62: no overflow
  if (end > static_cast<int64_t>(FData.size())) SetSize(end);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t p = NewPosition(FPosition, Size(), offset, origin);
  if (p > (int64_t{1} << 62)) throw EStreamError("Invalid stream position");
  return FPosition = p;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(size));
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

int32_t TReadOnlyMemoryStream::Read(void* buffer, int32_t count) { return ReadFrom(FData, FPosition, buffer, count); }

int32_t TReadOnlyMemoryStream::Write(const void*, int32_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return FPosition = NewPosition(FPosition, Size(), offset, origin);
}

} // namespace morvaine::runtime
