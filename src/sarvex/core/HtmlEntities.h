#pragma once
// Plain text made safe for HTML: reserved characters as entities, characters the page's encoding
// lacks as numeric character references, and the ending of empty tags.
#include <string>
#include <string_view>

#include "sarvex/core/RichString.h"

namespace sarvex {

class TEncoding;

class THtmlEntities {
public:
  // The text with &, <, >, " and ' as entities, then fitted to the encoding (UTF-8 when null).
  // Line breaks are left as they are.
  static std::u16string EncodeAsHtml(std::u16string_view text, THtmlVersion version, const TEncoding* encoding);
  // Characters the encoding lacks become numeric character references, so that the HTML still
  // shows them; markup is ASCII and passes unchanged. A null or Unicode encoding keeps the text.
  static std::u16string FitToEncoding(std::u16string html, const TEncoding* encoding);
  // " />" for XHTML, ">" otherwise.
  static std::u16string_view EndOfTag(THtmlVersion version);
};

} // namespace sarvex
