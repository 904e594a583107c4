/*
 * Decodes percent escapes in URI text and derives relative paths between two URIs by plain text
 * comparison. Decoding gathers each unbroken run of escapes into bytes before reading them as
 * UTF-8, because one character may span several escapes. Path derivation neither decodes nor
 * normalises its inputs.
 */
#include "sarvex/core/Uri.h"

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"

#include <vector>

namespace sarvex {

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The length of the UTF-8 sequence a lead byte starts (0 for a byte that starts none).
size_t Utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes one run of escaped bytes; `escapes` holds the original escape texts, three per byte.
void AppendEscapedRun(const std::vector<uint8_t>& bytes, std::u16string_view escapes, std::u16string& out) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8Length(bytes[i]);
    std::u16string decoded;
    if (n > 0 && i + n <= bytes.size() &&
        morvaine::runtime::TryDecodeUtf8(std::string_view(reinterpret_cast<const char*>(&bytes[i]), n), decoded)) {
      out += decoded;
      i += n;
    } else {
      // Only one byte is given back, so decoding resumes at the next one: "%FF%41" becomes "%FFA".
      out += escapes.substr(i * 3, 3);
      ++i;
    }
  }
}

} // namespace

std::u16string TUri::UnescapeDataString(std::u16string_view text) {
  if (text.find(u'%') == std::u16string_view::npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != u'%') {
      out += text[i++];
      continue;
    }
    const size_t runStart = i;
    std::vector<uint8_t> bytes;
    while (i < text.size() && text[i] == u'%') {
      // An escape cut off by the end of the text yields -1 here and raises the error below instead
      // of reading past the end.
      const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0)
        throw EConvertError(u"'" + std::u16string(text.substr(i, 3)) + u"' is not a valid escape sequence");
      bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 3;
    }
    AppendEscapedRun(bytes, text.substr(runStart, i - runStart), out);
  }
  return out;
}

TUri TUri::MakeRelativeUri(const TUri& base, const TUri& target) {
  const std::u16string& b = base.FText;
  const std::u16string& t = target.FText;
  // Just past the last "/" the two have in common; 0 when they share none.
  size_t common = 0;
  // For base "/xl/worksheets/sheet1.xml" and target "/xl/media/image1.png", common is 4; one "/"
  // remains in base, which gives "../media/image1.png".
  for (size_t i = 0; i < b.size() && i < t.size() && b[i] == t[i]; ++i)
    if (b[i] == u'/') common = i + 1;
  std::u16string rest = t.substr(common);
  // With nothing in common, a leading "/" would make the result "..//c" instead of "../c" for base
  // "a/b" and target "/c".
  if (common == 0 && !rest.empty() && rest[0] == u'/') rest.erase(0, 1);
  std::u16string result;
  for (size_t i = common; i < b.size(); ++i)
    if (b[i] == u'/') result += u"../";
  return Create(result + rest, 2);
}

} // namespace sarvex
