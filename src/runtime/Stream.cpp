/*
 * Byte streams held in memory: one that owns a growing buffer, a read-only one over existing
 * bytes, and one that serves a text as UTF-8. Reads and seeks share two helpers, which work on the
 * position each stream keeps. A position may lie beyond the end: reading there gives 0 bytes, and
 * writing to the growing stream fills the gap.
 */
#include "runtime/Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/Unicode.h"

namespace morvaine::runtime {

namespace {

// Throws before the caller assigns anything, so a refused seek leaves the position where it was.
int64_t NewPosition(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position : size;
  int64_t result = 0;
  if (__builtin_add_overflow(base, offset, &result) || result < 0) throw EStreamError("Invalid stream position");
  return result;
}

// Copies what is left when count asks for more: at position 8 of 10 bytes, a request for 5 returns
// 2.
int32_t ReadFrom(std::span<const uint8_t> data, int64_t& position, void* buffer, int32_t count) {
  if (count <= 0 || position >= static_cast<int64_t>(data.size())) return 0;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - position);
  std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
  position += n;
  return static_cast<int32_t>(n);
}

} // namespace

TMemoryStream::TMemoryStream(std::vector<uint8_t> bytes) {
  Grow(static_cast<int64_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(FData.get(), bytes.data(), bytes.size());
  FSize = static_cast<int64_t>(bytes.size());
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) { return ReadFrom(Memory(), FPosition, buffer, count); }

void TMemoryStream::TFree::operator()(uint8_t* p) const noexcept { std::free(p); }

void TMemoryStream::Grow(int64_t needed) {
  if (needed <= FCapacity) return;
  // Doubling keeps the copies of a stream written piece by piece linear in its final size.
  const int64_t capacity = std::max({needed, FCapacity * 2, int64_t{256}});
  void* grown = std::realloc(FData.get(), static_cast<size_t>(capacity));
  // On failure realloc leaves the old block alone and FData still owns it, so the stream keeps its
  // content.
  if (!grown) throw std::bad_alloc();
  (void)FData.release(); // realloc took the old block
  FData.reset(static_cast<uint8_t*>(grown));
  FCapacity = capacity;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count; // both below 2^62: no overflow
  if (end > FCapacity) Grow(end);
  // Bytes between the old end and the position were never written: they read as zeros.
  if (FPosition > FSize) std::memset(FData.get() + FSize, 0, static_cast<size_t>(FPosition - FSize));
  // With size 3 and position 5, writing 2 bytes has zeroed bytes 3 and 4 above and leaves the size
  // at 7.
  std::memcpy(FData.get() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  if (end > FSize) FSize = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t p = NewPosition(FPosition, Size(), offset, origin);
  // This bound on the position is what lets Write add count without an overflow check.
  if (p > (int64_t{1} << 62)) throw EStreamError("Invalid stream position");
  return FPosition = p;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  if (size > (int64_t{1} << 62)) throw EStreamError("Invalid stream size");
  // Shrinking keeps the buffer and its old bytes, so growing must zero the range again: cut from
  // 10 to 4 and set back to 10, bytes 4 to 9 read as zeros.
  if (size > FSize) {
    Grow(size);
    std::memset(FData.get() + FSize, 0, static_cast<size_t>(size - FSize));
  }
  FSize = size;
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  FData.reset();
  FSize = 0;
  FCapacity = 0;
  FPosition = 0;
}

int32_t TReadOnlyMemoryStream::Read(void* buffer, int32_t count) { return ReadFrom(FData, FPosition, buffer, count); }

int32_t TReadOnlyMemoryStream::Write(const void*, int32_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return FPosition = NewPosition(FPosition, Size(), offset, origin);
}

// FView points into the bytes FBytes holds, so FBytes must be built first and stay unchanged while
// FView is read.
TStringStream::TStringStream(std::u16string_view text)
    : FBytes(Utf16ToUtf8(text)),
      FView(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FBytes.data()), FBytes.size())) {}

} // namespace morvaine::runtime
