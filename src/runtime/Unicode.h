#pragma once
// Conversions between UTF-8, UTF-16 and single-byte code pages. This is the only place where
// text changes its encoding; everything above works on std::u16string.
#include <memory>
#include <string>
#include <string_view>

namespace morvaine::runtime {

// The ANSI code page of the product: text files without a byte-order mark that are not valid
// UTF-8 are read in it, and CSV and IIF output is written in it.
inline constexpr const char* AnsiCodePage = "windows-1252";

// Appends a Unicode scalar value (below 0x110000, not a surrogate) as one or two UTF-16 units.
void AppendCodePoint(std::u16string& out, char32_t cp);

// Lenient conversions: invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The same conversion written at out, which has room for MaxUtf8Bytes(utf16.size()) bytes;
// returns the bytes written. For writers that fill their own buffers.
constexpr size_t MaxUtf8Bytes(size_t utf16Units) { return utf16Units * 3; }
size_t Utf16ToUtf8(std::u16string_view utf16, char* out);

// UTF-16 as bytes, little-endian or big-endian, without a byte-order mark. Decoding takes the
// units as they are (unpaired surrogates included); an odd last byte becomes U+FFFD.
std::u16string DecodeUtf16Bytes(std::string_view bytes, bool bigEndian);
std::string EncodeUtf16Bytes(std::u16string_view text, bool bigEndian);

// Strict UTF-8 decoding: false on any invalid, overlong or truncated sequence or surrogate.
bool TryDecodeUtf8(std::string_view bytes, std::u16string& out);

// True when bytes are strict UTF-8, as TryDecodeUtf8 accepts them, without decoding them.
bool IsStrictUtf8(std::string_view bytes);

// Decodes a text piece by piece, in a code page known to ICU or as UTF-8 ("utf-8"): a sequence split
// between two pieces is joined. The units of all pieces are those DecodeCodePage gives for the whole.
// Throws std::invalid_argument for an unknown code page name.
class TCodePageDecoder {
public:
  explicit TCodePageDecoder(const char* codePage);
  ~TCodePageDecoder();
  TCodePageDecoder(const TCodePageDecoder&) = delete;
  TCodePageDecoder& operator=(const TCodePageDecoder&) = delete;
  // Replaces out with the units of piece; last says that no piece follows.
  void Decode(std::string_view piece, bool last, std::u16string& out);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// Decodes bytes in a code page known to ICU ("windows-1252", "utf-8", "ibm-437", ...).
// Throws std::invalid_argument for an unknown code page name.
std::u16string DecodeCodePage(std::string_view bytes, const char* codePage);
// Encodes text in a code page; characters the code page lacks become '?'.
std::string EncodeCodePage(std::u16string_view text, const char* codePage);

// True when ICU knows the code page name.
bool IsKnownCodePage(const char* codePage);

} // namespace morvaine::runtime
