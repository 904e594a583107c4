#pragma once
// Small steps of reading markup straight from the XML reader's buffer (TOpenXmlReader::Ahead),
// for the parts of a package that hold one simple element many times over. They work on the
// characters between p and end and give where they stop.
#include <cstddef>
#include <string_view>

namespace sarvex::PlainMarkup {

// The most characters looked at in place at once: an element that does not fit is read by the
// general path.
inline constexpr size_t Window = 4096;

inline bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

inline const char16_t* SkipSpace(const char16_t* p, const char16_t* end) {
  while (p != end && IsSpace(*p)) ++p;
  return p;
}

// Whether the literal stands at p.
inline bool At(const char16_t* p, const char16_t* end, std::u16string_view literal) {
  if (static_cast<size_t>(end - p) < literal.size()) return false;
  for (size_t i = 0; i < literal.size(); ++i)
    if (p[i] != literal.data()[i]) return false;
  return true;
}

// The first c from p on, or end.
inline const char16_t* Find(const char16_t* p, const char16_t* end, char16_t c) {
  while (p != end && *p != c) ++p;
  return p;
}

} // namespace sarvex::PlainMarkup
