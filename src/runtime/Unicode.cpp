/*
 * Converts text between UTF-16 and UTF-8, raw UTF-16 bytes and code pages. The lenient UTF-8
 * routines are written out here and replace bad input, while the strict ones hand non-ASCII text
 * to ICU and fail on it. Code page decoding and encoding first compare the name with AnsiCodePage:
 * that page goes through a table, another one through an ICU converter owned by ConverterPtr.
 * TCodePageDecoder keeps its converter between calls, so pieces must arrive in order with the last
 * one flagged; the free functions keep nothing between calls.
 */
#include "runtime/Unicode.h"

#include "runtime/AsciiText.h"
#include "runtime/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace morvaine::runtime {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const char* codePage) {
  UErrorCode status = U_ZERO_ERROR;
  // conv takes the handle before status is checked, so the throw below also closes whatever was
  // opened. A warning passes, since U_FAILURE is true for errors only.
  ConverterPtr conv(ucnv_open(codePage, &status));
  if (U_FAILURE(status) || !conv) {
    throw std::invalid_argument(std::string("Unknown code page: ") + codePage);
  }
  return conv;
}

// Windows-1252, the ANSI code page, as tables: it is used for every CSV written and every non-UTF-8
// statement read, and opening a converter for each text costs more than the conversion itself.
// The results are those of the converter, characters it lacks becoming '?'.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The comparison is exact, so "Windows-1252" or "cp1252" takes the ICU path.
bool isAnsiCodePage(const char* codePage) { return std::strcmp(codePage, AnsiCodePage) == 0; }

// Each byte gives exactly one unit, so out has its final size from the start. Only 0x80 to 0x9F
// need the table; the other bytes equal their code points. Byte 0x80 reads entry 0 and gives
// U+20AC, byte 0xE9 gives U+00E9.
std::u16string decodeAnsi(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

// The inverse of decodeAnsi for one unit. '?' is returned both for a real question mark and for a
// unit the page lacks, so callers must tell the two apart. U+2122 stands at entry 25 and gives
// 0x99; U+0080 stands at none and gives '?'.
char encodeAnsiUnit(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < 32; ++i)
    if (kAnsiHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// Characters the converter drops instead of substituting when the code page lacks them: they are
// invisible by nature (joiners, direction marks, variation selectors, ...).
bool isDefaultIgnorable(char32_t c) {
  return c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || (c >= 0x17B4 && c <= 0x17B5) ||
         (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

std::string encodeAnsi(std::u16string_view text) {
  // One byte per unit at most: the text is written into a buffer of its length, ASCII runs eight
  // units at a time.
  std::string out(text.size(), '\0');
  char* w = out.data();
  const char16_t* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Masking with 0xFF80 leaves zero only for units below 0x80, and the byte mask 0xFFFF means
    // that all eight passed. A block with any other unit is left to the scalar code, which takes
    // one character and then lets this loop try again from the new position.
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) != 0xFFFF)
        break;
      // Packing narrows the eight units to bytes, and the low half is stored. They fit, as w has
      // never moved further than i.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
      w += 8;
    }
    // The block loop may have consumed the text exactly, and p[n] must not be read.
    if (i >= n) break;
#endif
    const char16_t c = p[i];
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      ++i;
      continue;
    }
    // A surrogate pair is one character, which the code page lacks.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      i += 2;
      if (!isDefaultIgnorable(cp)) *w++ = '?';
      continue;
    }
    ++i;
    const char b = encodeAnsiUnit(c);
    // ASCII was handled above, so '?' here can only mean that the page lacks c. U+200B then writes
    // nothing, while an unpaired surrogate writes '?'.
    if (b != '?' || !isDefaultIgnorable(c)) *w++ = b;
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return out;
}

} // namespace

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // For U+1F600 the rest is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string DecodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  if (bytes.size() % 2 != 0) out.push_back(u'\uFFFD'); // a truncated last unit
  return out;
}

std::string EncodeUtf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char16_t c : text) {
    const auto lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

// A bad sequence costs one byte and one U+FFFD, and decoding resumes at the very next byte: E2 82
// 41 gives two U+FFFD and then 'A'. The units never outnumber the bytes, so the reserve is enough.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t minCp = 0;
    // minCp is the smallest value that needs this length, which exposes overlong forms: C0 80
    // decodes to 0, below 0x80, and is refused. A stray continuation byte, or F8 and above, leaves
    // len at 0 and fails too.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; minCp = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; minCp = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; minCp = 0x10000; }
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok || cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out(MaxUtf8Bytes(utf16.size()), '\0');
  out.resize(Utf16ToUtf8(utf16, out.data()));
  return out;
}

size_t Utf16ToUtf8(std::u16string_view utf16, char* out) {
  // Each unit takes at most three bytes: a surrogate pair (two units) takes four.
  char* const start = out;
  const size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = utf16[i];
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // Skips the low surrogate, which would otherwise be taken for a lone one on the next turn.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD; // lone surrogate
    }
    if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return static_cast<size_t>(out - start);
}

// out is empty after a failed decode. Text over INT32_MAX bytes is refused unless it is ASCII, as
// ICU takes 32-bit lengths.
bool TryDecodeUtf8(std::string_view bytes, std::u16string& out) {
  out.clear();
  if (bytes.empty()) return true;
  if (IsAsciiText(bytes)) {
    out.resize(bytes.size());
    WidenAscii(bytes.data(), bytes.size(), out.data());
    return true;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  out.resize(bytes.size());
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  // No substitution character: any invalid sequence fails the whole decode.
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &written,
                       bytes.data(), static_cast<int32_t>(bytes.size()), U_SENTINEL, nullptr, &status);
  if (U_FAILURE(status)) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(written));
  return true;
}

bool IsStrictUtf8(std::string_view bytes) {
  if (IsAsciiText(bytes)) return true;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Only measured: an invalid sequence fails as it does in TryDecodeUtf8.
  u_strFromUTF8WithSub(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), U_SENTINEL, nullptr,
                       &status);
  // With no buffer, ICU reports an overflow for valid text because the units do not fit, so that
  // status counts as success here.
  return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

struct TCodePageDecoder::TState {
  bool Ansi = false;
  ConverterPtr Converter;
  std::string Name;
};

TCodePageDecoder::TCodePageDecoder(const char* codePage) : FState(std::make_unique<TState>()) {
  FState->Ansi = isAnsiCodePage(codePage);
  if (!FState->Ansi) FState->Converter = OpenConverter(codePage);
  FState->Name = codePage;
}

TCodePageDecoder::~TCodePageDecoder() = default;

// In the ANSI page each byte stands alone, so last plays no part there. Otherwise the ICU
// converter holds the bytes of an unfinished sequence until the next call.
void TCodePageDecoder::Decode(std::string_view piece, bool last, std::u16string& out) {
  if (FState->Ansi) {
    out = decodeAnsi(piece);
    return;
  }
  if (piece.size() > static_cast<size_t>(INT32_MAX) / 2) throw std::length_error("Text too large to decode");
  // Every byte gives two units at most, and a sequence held back from the last piece as many again.
  out.resize(piece.size() * 2 + 16);
  UChar* target = reinterpret_cast<UChar*>(out.data());
  const char* source = piece.data();
  UErrorCode status = U_ZERO_ERROR;
  // ICU moves target past the last unit written, from which the final size follows. last is the
  // flush flag: it makes a sequence still open at the end count as truncated instead of waiting
  // for more.
  ucnv_toUnicode(FState->Converter.get(), &target, target + out.size(), &source, piece.data() + piece.size(), nullptr,
                 last, &status);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot decode text as " + FState->Name);
  out.resize(static_cast<size_t>(target - reinterpret_cast<UChar*>(out.data())));
}

std::u16string DecodeCodePage(std::string_view bytes, const char* codePage) {
  if (isAnsiCodePage(codePage)) return decodeAnsi(bytes);
  // Opened before the empty test, so an unknown name throws for an empty text too.
  auto conv = OpenConverter(codePage);
  std::u16string out;
  if (bytes.empty()) return out;
  if (bytes.size() > static_cast<size_t>(INT32_MAX) / 2) throw std::length_error("Text too large to decode");
  out.resize(bytes.size() * 2 + 2);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Cannot decode text as ") + codePage);
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string EncodeCodePage(std::u16string_view text, const char* codePage) {
  if (isAnsiCodePage(codePage)) return encodeAnsi(text);
  auto conv = OpenConverter(codePage);
  std::string out;
  if (text.empty()) return out;
  if (text.size() > static_cast<size_t>(INT32_MAX) / 4) throw std::length_error("Text too large to encode");
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(conv.get(), "?", 1, &status);
  // A converter may refuse '?' as its substitute; the error is cleared because ICU calls do
  // nothing when handed a failed status.
  status = U_ZERO_ERROR;
  out.resize(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(static_cast<int32_t>(text.size()),
                                                               ucnv_getMaxCharSize(conv.get()))));
  const int32_t len = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                      &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Cannot encode text as ") + codePage);
  out.resize(static_cast<size_t>(len));
  return out;
}

bool CodePageHolds(std::u16string_view text, const char* codePage) {
  if (isAnsiCodePage(codePage)) {
    // The ASCII test lets a real '?' pass. Characters that encodeAnsi would drop count as not
    // held, since encodeAnsiUnit gives '?' for them.
    for (const char16_t c : text)
      if (c >= 0x80 && encodeAnsiUnit(c) == '?') return false;
    return true;
  }
  // Any other code page: the text must come back unchanged.
  return DecodeCodePage(EncodeCodePage(text, codePage), codePage) == text;
}

bool IsKnownCodePage(const char* codePage) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(codePage, &status);
  if (c) ucnv_close(c);
  return U_SUCCESS(status) && c != nullptr;
}

} // namespace morvaine::runtime
