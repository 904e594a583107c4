#pragma once
// Text encodings as the file readers and writers of the library use them, and the web names
// that XML declarations carry.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sarvex {

// An encoding identified by its Windows code page number. UTF-8, UTF-16 and UTF-32 (either byte
// order) are converted here, every other code page through ICU.
class TEncoding {
public:
  explicit TEncoding(int32_t codePage);
  virtual ~TEncoding() = default;

  int32_t CodePage() const { return FCodePage; }
  // The byte-order mark a writer puts first (empty for single-byte code pages).
  virtual std::vector<uint8_t> GetPreamble() const;
  // Invalid input becomes U+FFFD; characters a code page lacks become '?'. An unknown code page
  // raises EConvertError.
  std::u16string GetString(std::span<const uint8_t> bytes) const;
  std::vector<uint8_t> GetBytes(std::u16string_view chars) const;

  static const TEncoding& UTF8();
  static const TEncoding& Unicode();          // UTF-16 little-endian, with its byte-order mark
  static const TEncoding& BigEndianUnicode(); // UTF-16 big-endian

private:
  int32_t FCodePage;
};

// UTF-16 little-endian without a byte-order mark: writers using it emit none.
class TUnicodeEncodingNoBom : public TEncoding {
public:
  TUnicodeEncodingNoBom() : TEncoding(1200) {}
  std::vector<uint8_t> GetPreamble() const override { return {}; }
};

struct TEncodingHelper {
  // The web name of the encoding's code page ("utf-8", "Windows-1252"); empty for an unknown one.
  static std::u16string WebName(const TEncoding& encoding);
  static std::u16string WebName(int32_t codePage);
  // The code page an encoding name stands for (web names and the usual aliases, ignoring case),
  // or 0 when the name is unknown or the platform cannot convert it.
  static int32_t CodePageFromName(std::u16string_view name);
  // The encoding's own conversions and counts. GetCharsX decodes byteCount bytes from byteIndex;
  // a range outside the bytes raises EArgumentOutOfRangeException.
  static std::u16string GetCharsX(const TEncoding& encoding, std::span<const uint8_t> bytes, int32_t byteIndex,
                                  int32_t byteCount);
  static int64_t GetByteCountX(const TEncoding& encoding, std::u16string_view chars);
  static int64_t GetCharCountX(const TEncoding& encoding, std::span<const uint8_t> bytes);
};

} // namespace sarvex
