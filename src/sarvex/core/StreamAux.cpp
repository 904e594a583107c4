/*
 * Copies byte ranges between arrays, raw blocks and memory streams, and moves exact byte counts
 * through a TStream. The span copies pass their offsets and counts through CheckSpan before
 * memmove runs, so a bad range raises with the destination untouched. StreamReadAll and
 * StreamWriteAll repeat partial transfers until the count is used up; Stream_WriteByte goes
 * through the latter.
 */
#include "sarvex/core/StreamAux.h"

#include <cstring>

#include "sarvex/core/uList.h"

namespace sarvex {

namespace {

// The sum is formed in 64 bits because two large int32_t values would overflow. With size 10,
// offset 8 and count 2 pass, while offset 8 and count 3 raise.
void CheckSpan(size_t size, int32_t offset, int32_t count) {
  if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > size) RaiseArgEx();
}

} // namespace

void ValueArray_Copy(std::span<const uint8_t> source, int32_t sourceOffset, std::span<uint8_t> dest,
                     int32_t destOffset, int32_t count) {
  // A zero count returns before the checks, so an empty span or an offset past the end is accepted
  // when nothing is to be copied.
  if (count == 0) return;
  CheckSpan(source.size(), sourceOffset, count);
  CheckSpan(dest.size(), destOffset, count);
  // memmove, unlike memcpy, allows source and dest to overlap, as when bytes shift within one
  // array.
  std::memmove(dest.data() + destOffset, source.data() + sourceOffset, static_cast<size_t>(count));
}

void ValueArray_Copy(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t count) {
  ValueArray_Copy(source, 0, dest, 0, count);
}

void ValueArray_Copy(std::span<const uint8_t> source, std::span<uint8_t> dest, int32_t destOffset, int32_t count) {
  ValueArray_Copy(source, 0, dest, destOffset, count);
}

void ValueArray_Copy(const void* source, int32_t sourceOffset, std::span<uint8_t> dest, int32_t destOffset,
                     int32_t count) {
  if (count == 0) return;
  // Only null and a negative offset can be detected here, since a raw pointer carries no length.
  if (source == nullptr || sourceOffset < 0) RaiseArgEx();
  CheckSpan(dest.size(), destOffset, count);
  std::memmove(dest.data() + destOffset, static_cast<const uint8_t*>(source) + sourceOffset,
               static_cast<size_t>(count));
}

void ValueArray_Copy(int64_t value, std::span<uint8_t> dest, int32_t destOffset) {
  CheckSpan(dest.size(), destOffset, 8);
  // The cast to unsigned makes the shift well defined for negative values: -2 is stored as FE
  // followed by seven FF bytes.
  for (int i = 0; i < 8; ++i) dest[destOffset + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // The empty test keeps memcmp from receiving the null pointer an empty span may hold.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

std::vector<uint8_t> MakeDynArray(std::initializer_list<uint8_t> bytes) { return std::vector<uint8_t>(bytes); }

std::vector<uint8_t> MakeDynArray(const void* data, int32_t count) {
  // Null is accepted together with a zero count, which gives an empty array.
  if (count < 0 || (count > 0 && data == nullptr)) RaiseArgEx();
  const auto* p = static_cast<const uint8_t*>(data);
  return count == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + count);
}

std::vector<std::u16string> MakeDynArray(std::initializer_list<std::u16string> strings) {
  return std::vector<std::u16string>(strings);
}

std::unique_ptr<TMemoryStream> TMemoryStream_Create(std::span<const uint8_t> bytes) {
  return std::make_unique<TMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::unique_ptr<TMemoryStream> TMemoryStream_Create(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  // Must come before subspan, whose behaviour is undefined for a range outside the span.
  CheckSpan(bytes.size(), offset, count);
  return TMemoryStream_Create(bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

std::vector<uint8_t> TMemoryStream_ToArray(const TMemoryStream& stream) {
  const auto m = stream.Memory();
  return std::vector<uint8_t>(m.begin(), m.end());
}

void Stream_WriteByte(TStream& stream, uint8_t value) { StreamWriteAll(stream, &value, 1); }

void StreamReadAll(TStream& stream, void* buffer, int32_t count) {
  if (count < 0) RaiseArgEx();
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int32_t n = stream.Read(p, count);
    // An answer above count is refused too, as it would move p past the buffer and turn count
    // negative. Bytes from earlier rounds stay in the buffer when this raises.
    if (n <= 0 || n > count) throw morvaine::runtime::EReadError("Stream read error");
    p += n;
    count -= n;
  }
}

void StreamWriteAll(TStream& stream, const void* buffer, int32_t count) {
  if (count < 0) RaiseArgEx();
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int32_t n = stream.Write(p, count);
    // Chunks accepted in earlier rounds stay written when this raises; nothing is rolled back.
    if (n <= 0 || n > count) throw morvaine::runtime::EWriteError("Stream write Error");
    p += n;
    count -= n;
  }
}

} // namespace sarvex
