#pragma once
// Small helpers for text made of ASCII characters, the usual content of statements and CSV files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvaine::runtime {

// '0' to '9'.
constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The value of a text of one to maxDigits decimal digits and nothing else (maxDigits at most 18),
// or -1 for any other text.
constexpr int64_t DigitsValue(std::u16string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return -1;
  int64_t value = 0;
  for (const char16_t c : text) {
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// s without the characters up to U+0020 at both ends, as Trim gives it, but without a copy.
constexpr std::u16string_view TrimView(std::u16string_view s) {
  const char16_t* const units = s.data();
  size_t b = 0, e = s.size();
  while (b < e && units[b] <= u' ') ++b;
  while (e > b && units[e - 1] <= u' ') --e;
  return {units + b, e - b}; // b <= e <= s.size(): no range to check
}

// True when no byte is 0x80 or above. Eight bytes at a time: every statement read is checked first,
// and byte by byte this alone would halve the speed of reading a file into lines.
inline bool IsAsciiText(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// ASCII bytes widened to UTF-16 units (n units written to dst); sixteen at a time where the processor
// allows, for the same reason.
inline void WidenAscii(const char* src, size_t n, char16_t* dst) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(v, zero));
  }
  // Then eight, which most short texts (names, payees) still hold.
  if (i + 8 <= n) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, zero));
    i += 8;
  }
#endif
  for (; i < n; ++i) dst[i] = static_cast<char16_t>(static_cast<unsigned char>(src[i]));
}

// UTF-16 units, every one below 256, narrowed to Latin-1 bytes (n bytes written to dst); eight at
// a time where the processor allows. A unit above 255 gives an unspecified byte: callers check
// first.
inline void NarrowLatin1(const char16_t* src, size_t n, uint8_t* dst) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
  }
#endif
  for (; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i]);
}

} // namespace morvaine::runtime
