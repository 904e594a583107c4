#pragma once
// Reading the bodies of older XLS records and writing their BIFF8 forms: checked field access,
// 8-bit texts in a code page, and BIFF8 strings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex::oldrecords {

using Body = std::vector<uint8_t>;

[[noreturn]] inline void Invalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// A body shorter than a field it must hold makes the file invalid.
inline void Need(const Body& body, size_t size) {
  if (body.size() < size) Invalid();
}

inline uint16_t Word(const Body& body, size_t pos) {
  Need(body, pos + 2);
  return static_cast<uint16_t>(body[pos] | (body[pos + 1] << 8));
}

inline void PutWord(Body& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void SetWord(Body& out, size_t pos, uint32_t value) {
  out[pos] = static_cast<uint8_t>(value);
  out[pos + 1] = static_cast<uint8_t>(value >> 8);
}

// length bytes at pos decoded; a length past the body makes the record invalid.
inline std::u16string OldText(const Body& body, size_t pos, size_t length, const TEncoding& encoding) {
  Need(body, pos + length);
  return encoding.GetString(std::span<const uint8_t>(body).subspan(pos, length));
}

// The option byte and the characters of a BIFF8 string, compressed when no character needs two bytes.
inline void PutChars(Body& out, std::u16string_view text) {
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  out.push_back(wide ? 1 : 0);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    if (wide) out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// prefix, then the text as a BIFF8 string with a 2-byte count.
inline Body Biff8String(Body prefix, std::u16string text) {
  if (text.size() > 0xFFFF) text.resize(0xFFFF);
  PutWord(prefix, static_cast<uint32_t>(text.size()));
  PutChars(prefix, text);
  return prefix;
}

} // namespace sarvex::oldrecords
