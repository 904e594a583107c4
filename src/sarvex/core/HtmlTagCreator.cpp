/*
 * Produces short HTML and CSS fragments as UTF-16 strings and keeps nothing between calls. A
 * coloured run takes two calls with the text between them, and both need the same style or the
 * tags do not match. CssFontFamily escapes by CSS rules alone, so an apostrophe in a name stays
 * until AttributeEncode handles it for a single-quoted attribute.
 */
#include "sarvex/core/HtmlTagCreator.h"

#include <algorithm>

#include "sarvex/core/HtmlColors.h"

namespace sarvex {

namespace {

// A name usable as a bare CSS identifier: letters, digits, '-', '_' and non-ASCII, not starting
// with a digit or '-'.
bool BareCssIdentifier(std::u16string_view name) {
  if (name.empty() || (name[0] >= u'0' && name[0] <= u'9') || name[0] == u'-') return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c >= 0x80;
  });
}

} // namespace

std::u16string THtmlTagCreator::StartFontColor(TUIColor color, THtmlStyle style) {
  const std::u16string rgb = THtmlColors::GetColor(color);
  return style == THtmlStyle::Css ? u"<span style='color:" + rgb + u";'>" : u"<font color=\"" + rgb + u"\">";
}

std::u16string THtmlTagCreator::EndFontColor(THtmlStyle style) {
  return style == THtmlStyle::Css ? u"</span>" : u"</font>";
}

std::u16string THtmlTagCreator::CssFontFamily(std::u16string_view name) {
  if (BareCssIdentifier(name)) return std::u16string(name);
  std::u16string out(1, u'"');
  for (const char16_t c : name) {
    if (c == u'"' || c == u'\\' || c < 0x20 || c == 0x7F) {
      static constexpr char16_t hex[] = u"0123456789ABCDEF";
      out += u'\\';
      // Codes below 0x10 take one hex digit, others two. The space ends the escape, so that a
      // following letter or digit is not read into it.
      if (c >= 0x10) out += hex[c >> 4];
      out += hex[c & 0xF];
      out += u' ';
    } else {
      out += c;
    }
  }
  out += u'"';
  return out;
}

std::u16string THtmlTagCreator::AttributeEncode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    switch (c) {
    // Each input character is replaced once, so the ampersands of entities written here are not
    // encoded again.
    case u'&': out += u"&amp;"; break;
    case u'<': out += u"&lt;"; break;
    case u'>': out += u"&gt;"; break;
    case u'\'': out += u"&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

} // namespace sarvex
