/*
 * Turns bytes into base64 text and hands each finished line to a callback, so that only one line
 * is held at a time. ToBase64String uses the same routine with a callback that appends to a
 * string.
 */
#include "sarvex/core/MimeWriter.h"

namespace sarvex {

namespace {
constexpr char16_t Alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t GroupsPerLine = 19; // 76 characters
} // namespace

void TMimeWriter_WriteBase64(const std::function<void(std::u16string_view)>& writer, std::span<const uint8_t> bytes) {
  std::u16string line;
  line.reserve(GroupsPerLine * 4 + 2);
  size_t groups = 0;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    line += Alphabet[v >> 18 & 63];
    line += Alphabet[v >> 12 & 63];
    line += Alphabet[v >> 6 & 63];
    line += Alphabet[v & 63];
    if (++groups == GroupsPerLine) {
      line += u"\r\n";
      // The piece is a view of line, which is cleared and refilled next, so a writer that keeps
      // the text must copy it.
      writer(line);
      line.clear();
      groups = 0;
    }
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    // One or two bytes remain. The missing ones count as zero bits and show as padding: the single
    // byte 0x4D gives TQ==.
    const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | (left == 2 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0);
    line += Alphabet[v >> 18 & 63];
    line += Alphabet[v >> 12 & 63];
    line += left == 2 ? Alphabet[v >> 6 & 63] : u'=';
    line += u'=';
  }
  if (!line.empty()) writer(line);
}

std::u16string ToBase64String(std::span<const uint8_t> bytes) {
  std::u16string out;
  TMimeWriter_WriteBase64([&out](std::u16string_view piece) { out += piece; }, bytes);
  return out;
}

} // namespace sarvex
