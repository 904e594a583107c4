/*
 * Decodes and patches fields of 128-byte compound file directory entries at fixed little-endian
 * offsets. The static accessors take a buffer and the byte offset where an entry starts, so they
 * work on a lone entry as well as on a whole directory held in one block. An object owns a copy of
 * one entry and keeps its current size beside the bytes; Save puts that size into the copy before
 * writing it.
 */
#include "sarvex/xls/Ole2Directory.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
// The top byte is cast to unsigned before the shift, because a byte of 0x80 or more moved up 24
// bits would not fit a signed int.
uint32_t U32(std::span<const uint8_t> d, int32_t pos) {
  return d[pos] | (d[pos + 1] << 8) | (d[pos + 2] << 16) | (static_cast<uint32_t>(d[pos + 3]) << 24);
}
void PutU32(std::span<uint8_t> d, int32_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

TOle2Directory::TOle2Directory(std::span<const uint8_t> entry) {
  std::copy_n(entry.begin(), EntrySize, FData.begin());
  FCurrentSize = GetSize(FData, 0);
}

void TOle2Directory::Save(TStream& stream) {
  SetSize(FData, 0, FCurrentSize);
  if (stream.Write(FData.data(), EntrySize) != EntrySize) XlsMessages::ThrowException(XlsErr::ErrInvalidOleStream, {u""});
}

int32_t TOle2Directory::GetNameSize(std::span<const uint8_t> data, int32_t offset) { return data[offset + 64]; }

std::u16string TOle2Directory::GetName(std::span<const uint8_t> data, int32_t offset) {
  const int32_t size = GetNameSize(data, offset);
  // The size counts bytes and includes the terminating zero: 10 gives (10 - 2) / 2 = 4 characters,
  // and 64 gives the longest name, 31. A size outside 2 to 64 yields an empty name.
  if (size < 2 || size > 64) return {};
  std::u16string name((size - 2) / 2, u'\0');
  for (size_t i = 0; i < name.size(); ++i)
    name[i] = static_cast<char16_t>(data[offset + 2 * i] | (data[offset + 2 * i + 1] << 8));
  return name;
}

STGTY TOle2Directory::GetType(std::span<const uint8_t> data, int32_t offset) {
  return static_cast<STGTY>(data[offset + 66]);
}
// The cast through int32_t keeps the sign, so a stored 0xFFFFFFFE comes out as -2 and can be
// compared with marks such as ENDOFCHAIN.
int64_t TOle2Directory::GetSectStart(std::span<const uint8_t> data, int32_t offset) {
  return static_cast<int32_t>(U32(data, offset + 116));
}
void TOle2Directory::SetSectStart(std::span<uint8_t> data, int32_t offset, int64_t value) {
  PutU32(data, offset + 116, static_cast<uint32_t>(value));
}
int64_t TOle2Directory::GetSize(std::span<const uint8_t> data, int32_t offset) { return U32(data, offset + 120); }
void TOle2Directory::SetSize(std::span<uint8_t> data, int32_t offset, int64_t value) {
  PutU32(data, offset + 120, static_cast<uint32_t>(value));
}
int32_t TOle2Directory::GetLeftSid(std::span<const uint8_t> data, int32_t offset) {
  return static_cast<int32_t>(U32(data, offset + 68));
}
void TOle2Directory::SetLeftSid(std::span<uint8_t> data, int32_t offset, int32_t value) {
  PutU32(data, offset + 68, static_cast<uint32_t>(value));
}
int32_t TOle2Directory::GetRightSid(std::span<const uint8_t> data, int32_t offset) {
  return static_cast<int32_t>(U32(data, offset + 72));
}
void TOle2Directory::SetRightSid(std::span<uint8_t> data, int32_t offset, int32_t value) {
  PutU32(data, offset + 72, static_cast<uint32_t>(value));
}
int32_t TOle2Directory::GetChildSid(std::span<const uint8_t> data, int32_t offset) {
  return static_cast<int32_t>(U32(data, offset + 76));
}
void TOle2Directory::SetChildSid(std::span<uint8_t> data, int32_t offset, int32_t value) {
  PutU32(data, offset + 76, static_cast<uint32_t>(value));
}
uint8_t TOle2Directory::GetColor(std::span<const uint8_t> data, int32_t offset) { return data[offset + 67]; }
void TOle2Directory::SetColor(std::span<uint8_t> data, int32_t offset, uint8_t value) { data[offset + 67] = value; }

// The links become -1 and not 0, since 0 is the number of the root entry. The two fills and the
// three links cover 68 + 12 + 48 = 128 bytes.
void TOle2Directory::Clear(std::span<uint8_t> data, int32_t offset) {
  std::fill_n(data.begin() + offset, 68, uint8_t{0});
  SetLeftSid(data, offset, -1);
  SetRightSid(data, offset, -1);
  SetChildSid(data, offset, -1);
  std::fill_n(data.begin() + offset + 80, 48, uint8_t{0});
}

} // namespace sarvex
