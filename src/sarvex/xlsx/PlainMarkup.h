#pragma once
// Small steps of reading markup straight from the XML reader's buffer (TOpenXmlReader::Ahead),
// for the parts of a package that hold one simple element many times over.
#include <cstddef>
#include <string_view>

namespace sarvex::PlainMarkup {

// The most characters looked at in place at once: an element that does not fit is read by the
// general path.
inline constexpr size_t Window = 4096;

inline bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

inline size_t SkipSpace(std::u16string_view text, size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

// Whether the literal stands at i.
inline bool At(std::u16string_view text, size_t i, std::u16string_view literal) {
  return i <= text.size() && text.size() - i >= literal.size() && text.substr(i, literal.size()) == literal;
}

} // namespace sarvex::PlainMarkup
