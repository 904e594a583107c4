/*
 * Turns string bytes inside record bodies into UTF-16 text and back. The BIFF8 readers start from
 * one header parser, so the measured size and the characters agree on where the text begins. The
 * older byte strings are decoded through a code page, or take the BIFF8 path when none is given.
 * Nothing is kept between calls, and reads that fail their bounds checks end in ErrReadingRecord.
 */
#include "sarvex/xls/StrOps.h"

#include <algorithm>
#include <string_view>

#include "runtime/Unicode.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
// Runs and FarSize stay 0 unless their option bit is set and their bytes are present. CountOnly
// means the data ended before the option byte.
struct THeader {
  int64_t Count = 0;
  int32_t CharsAt = 0;  // first character byte
  uint8_t Options = 0;
  int64_t Runs = 0;
  int64_t FarSize = 0;
  bool CountOnly = false;
};

// Walks the optional fields in stored order, moving its own copy of pos, so CharsAt minus the
// caller's pos is the header length.
THeader ReadHeader(bool twoByteCount, std::span<const uint8_t> data, int32_t pos, bool useExternal, int64_t external) {
  THeader h;
  const auto size = static_cast<int64_t>(data.size());
  if (pos < 0) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  if (useExternal) h.Count = external;
  else {
    const int width = twoByteCount ? 2 : 1;
    if (pos + width > size) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
    h.Count = twoByteCount ? data[pos] | (data[pos + 1] << 8) : data[pos];
    pos += width;
  }
  // Data that ends right after the count is accepted as an empty string, not an error.
  if (pos >= size) {
    h.CountOnly = true;
    h.CharsAt = pos;
    return h;
  }
  h.Options = data[pos++];
  if (h.Options & 0x08) {
    // A cut-off run count leaves Runs at 0, yet pos still moves on, so CharsAt can lie past the
    // data; the character readers must check it.
    if (pos + 2 <= size) h.Runs = data[pos] | (data[pos + 1] << 8);
    pos += 2;
  }
  if (h.Options & 0x04) {
    if (pos + 4 <= size)
      h.FarSize = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) | (static_cast<int64_t>(data[pos + 3]) << 24);
    pos += 4;
  }
  h.CharsAt = pos;
  return h;
}
} // namespace

int64_t StrOps::GetStrLen(bool twoByteCount, std::span<const uint8_t> data, int32_t pos, bool useExternalCount,
                          int64_t externalCount) {
  const THeader h = ReadHeader(twoByteCount, data, pos, useExternalCount, externalCount);
  if (h.CountOnly) return h.CharsAt - pos;
  // Each run takes 4 bytes. With a 2-byte count of 3, options 0x09 and 2 runs, this is 5 + 6 + 8 =
  // 19. The sum comes from the header alone and may exceed the data.
  return (h.CharsAt - pos) + h.Count * ((h.Options & 1) ? 2 : 1) + 4 * h.Runs + h.FarSize;
}

std::u16string StrOps::GetSimpleString(bool twoByteCount, std::span<const uint8_t> data, int32_t pos,
                                       bool useExternalCount, int64_t externalCount, int64_t& size) {
  const THeader h = ReadHeader(twoByteCount, data, pos, useExternalCount, externalCount);
  if (h.CountOnly) {
    size = h.CharsAt - pos;
    return {};
  }
  size = (h.CharsAt - pos) + h.Count * ((h.Options & 1) ? 2 : 1) + 4 * h.Runs + h.FarSize;
  // Compressed text is cut to the available bytes, while wide text that does not fit throws; size
  // is the declared one in both cases.
  if (!(h.Options & 1)) return UnCompressUnicode(data, h.CharsAt, h.Count);
  if (h.CharsAt + 2 * h.Count > static_cast<int64_t>(data.size())) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  std::u16string text(static_cast<size_t>(h.Count), u'\0');
  for (int64_t i = 0; i < h.Count; ++i)
    text[i] = static_cast<char16_t>(data[h.CharsAt + 2 * i] | (data[h.CharsAt + 2 * i + 1] << 8));
  return text;
}

void StrOps::ReadStr(TxBaseRecord*& record, int32_t& pos, std::u16string& text, uint8_t& pieceOptions,
                     uint8_t& storedOptions, int64_t count) {
  TExcelString::ReadStr(record, pos, text, pieceOptions, storedOptions, count);
}

bool StrOps::CompressUnicode(std::u16string_view text, std::span<uint8_t> dest, int32_t pos) {
  return TExcelString::CompressUnicode(text, dest, pos);
}

// Writes one byte per UTF-16 unit, so dest needs text.size() bytes from pos, and a surrogate pair
// becomes two question marks.
bool StrOps::CompressBestUnicode(std::u16string_view text, std::span<uint8_t> dest, int32_t pos) {
  bool all = true;
  for (char16_t c : text) {
    if (c > 0xFF) all = false;
    dest[pos++] = c > 0xFF ? uint8_t{'?'} : static_cast<uint8_t>(c);
  }
  return all;
}

bool StrOps::IsWide(std::u16string_view text) { return TExcelString::IsWide(text); }

std::u16string StrOps::UnCompressUnicode(std::span<const uint8_t> data, int32_t pos, int64_t count) {
  // A pos beyond the data gives 0 here, hence an empty string.
  const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - pos);
  count = std::min(count, available);
  std::u16string text(static_cast<size_t>(std::max<int64_t>(count, 0)), u'\0');
  // Zero-extends each byte: 0xE9 becomes U+00E9.
  for (int64_t i = 0; i < count; ++i) text[i] = data[pos + i];
  return text;
}

std::u16string StrOps::GetBiff5String(bool twoByteLength, std::span<const uint8_t> data, int32_t pos,
                                      const char* codePage) {
  if (!codePage) {
    int64_t size = 0;
    return GetSimpleString(twoByteLength, data, pos, false, 0, size);
  }
  const int width = twoByteLength ? 2 : 1;
  if (pos < 0 || static_cast<size_t>(pos) + width > data.size()) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  const int64_t length = twoByteLength ? data[pos] | (data[pos + 1] << 8) : data[pos];
  // Passes the position after the length field, where the overload expects the first character.
  return GetBiff5String(twoByteLength, data, pos + width, length, codePage);
}

std::u16string StrOps::GetBiff5String(bool twoByteLength, std::span<const uint8_t> data, int32_t pos, int64_t length,
                                      const char* codePage) {
  if (!codePage) {
    int64_t size = 0;
    // Here pos must be at the option byte, since length replaces the stored count.
    return GetSimpleString(twoByteLength, data, pos, true, length, size);
  }
  if (pos < 0 || pos + length > static_cast<int64_t>(data.size())) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  return morvaine::runtime::DecodeCodePage(
      std::string_view(reinterpret_cast<const char*>(data.data()) + pos, static_cast<size_t>(length)), codePage);
}

// Bytes after the old string are not carried over. With keep 6 and the text AB, the result is 6 +
// 3 + 2 = 11 bytes.
std::vector<uint8_t> StrOps::GetBiff8StringFromBiff5(bool twoByteLength, std::span<const uint8_t> data, int32_t keep,
                                                     int32_t pos, const char* codePage) {
  if (data.empty()) return {};
  if (keep < 0 || static_cast<size_t>(keep) > data.size()) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  const std::u16string text = GetBiff5String(twoByteLength, data, pos, codePage);
  // One character above 0xFF makes the whole string two bytes per character, as the single option
  // byte covers all of it.
  const bool wide = IsWide(text);
  std::vector<uint8_t> out(data.begin(), data.begin() + keep);
  out.push_back(static_cast<uint8_t>(text.size()));
  out.push_back(static_cast<uint8_t>(text.size() >> 8));
  out.push_back(wide ? 1 : 0);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    if (wide) out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

} // namespace sarvex
