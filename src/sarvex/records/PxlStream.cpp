/*
 * Turns bytes, 16-bit values and texts into little-endian output, passing each piece to
 * StreamWriteAll at once. The string writers cut the text first and take the count from the cut
 * text, so count and content agree.
 */
#include "sarvex/records/PxlStream.h"

#include <vector>

#include "sarvex/core/SarvexException.h"

namespace sarvex {

namespace {

// At most maxUnits code units, never ending between the halves of a surrogate pair.
std::u16string_view Cut(std::u16string_view text, size_t maxUnits) {
  if (text.size() <= maxUnits) return text;
  size_t n = maxUnits;
  // A high surrogate in the last kept place would lose its other half, so it is dropped too: a
  // 300-unit text with one at index 254 is cut to 254 units.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

} // namespace

void TPxlStream::WriteByte(uint8_t value) { StreamWriteAll(FOutStream, &value, 1); }

void TPxlStream::Write16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  StreamWriteAll(FOutStream, bytes, 2);
}

void TPxlStream::Write(std::span<const uint8_t> data, int32_t start, int32_t count) {
  if (count == 0) return;
  // start is checked before the subtraction, which therefore cannot wrap below zero.
  if (start < 0 || count < 0 || static_cast<size_t>(start) > data.size() ||
      static_cast<size_t>(count) > data.size() - static_cast<size_t>(start))
    throw ERangeError(u"Range check error");
  StreamWriteAll(FOutStream, data.data() + start, count);
}

void TPxlStream::WriteUtf16(std::u16string_view text) {
  if (text.empty()) return;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  StreamWriteAll(FOutStream, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TPxlStream::WriteString8(std::u16string_view text) {
  const std::u16string_view cut = Cut(text, 0xFF);
  WriteByte(static_cast<uint8_t>(cut.size()));
  WriteUtf16(cut);
}

void TPxlStream::WriteString16(std::u16string_view text) {
  const std::u16string_view cut = Cut(text, 0xFFFF);
  Write16(static_cast<uint16_t>(cut.size()));
  WriteUtf16(cut);
}

} // namespace sarvex
