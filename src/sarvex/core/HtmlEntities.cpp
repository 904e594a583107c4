/*
 * Prepares text for an HTML page in a given encoding. EncodeAsHtml escapes first and fits to the
 * encoding second; the other order would escape the & of the numeric references.
 */
#include "sarvex/core/HtmlEntities.h"

#include "sarvex/core/EncodingHelper.h"

namespace sarvex {

namespace {
bool UnicodeCodePage(int32_t codePage) {
  // UTF-8, then UTF-16 and UTF-32 in both byte orders; these can hold every character, so no
  // references are needed.
  return codePage == 65001 || codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001;
}
} // namespace

std::u16string THtmlEntities::EncodeAsHtml(std::u16string_view text, THtmlVersion version,
                                           const TEncoding* encoding) {
  return FitToEncoding(html::Escape(text, version, TEnterStyle::Ignore), encoding);
}

std::u16string THtmlEntities::FitToEncoding(std::u16string html, const TEncoding* encoding) {
  if (!encoding || UnicodeCodePage(encoding->CodePage())) return html;
  std::u16string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    const char16_t c = html[i];
    if (c < 0x80) {
      out.push_back(c);
      continue;
    }
    size_t units = 1;
    uint32_t codePoint = c;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < html.size() && html[i + 1] >= 0xDC00 && html[i + 1] <= 0xDFFF) {
      units = 2;
      // A surrogate pair is joined into one code point: D83D DE00 becomes 0x1F600, written as
      // &#128512;.
      codePoint = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (html[i + 1] - 0xDC00u);
    }
    const std::u16string_view ch(html.data() + i, units);
    // A character the encoding lacks does not survive the round trip to bytes and back.
    if (encoding->GetString(encoding->GetBytes(ch)) == ch) out.append(ch);
    else {
      out += u"&#";
      for (const char d : std::to_string(codePoint)) out.push_back(static_cast<char16_t>(d));
      out += u";";
    }
    i += units - 1;
  }
  return out;
}

std::u16string_view THtmlEntities::EndOfTag(THtmlVersion version) {
  return version == THtmlVersion::XHTML_10 ? u" />" : u">";
}

} // namespace sarvex
