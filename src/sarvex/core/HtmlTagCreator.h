#pragma once
// Pieces of HTML that the writers of rich text, cell values and page headers share: the tags of
// a font colour, and font names and style texts from files made safe inside an attribute.
#include <string>
#include <string_view>

#include "sarvex/core/RichString.h"
#include "sarvex/core/UIColor.h"

namespace sarvex {

class THtmlTagCreator {
public:
  // The tag that shows the text after it in the colour: a CSS span or a font element.
  static std::u16string StartFontColor(TUIColor color, THtmlStyle style);
  // The tag that closes StartFontColor's.
  static std::u16string EndFontColor(THtmlStyle style);
  // A font name from a file as a CSS font-family value: bare when it is a plain identifier,
  // else a double-quoted CSS string in which quotes, backslashes and control characters are
  // escaped, so that no name can end the value or the declaration.
  static std::u16string CssFontFamily(std::u16string_view name);
  // Text as the value of a single-quoted attribute (double quotes stay as they are).
  static std::u16string AttributeEncode(std::u16string_view text);
};

} // namespace sarvex
