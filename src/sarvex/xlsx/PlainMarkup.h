#pragma once
// Small steps of reading markup straight from the XML reader's buffer (TOpenXmlReader::Ahead),
// for the parts of a package that hold one simple element many times over. They work on the
// characters between p and end and give where they stop.
#include <cstddef>
#include <cstring>

namespace sarvex::PlainMarkup {

// The most characters looked at in place at once: an element that does not fit is read by the
// general path.
inline constexpr size_t Window = 4096;

// Markup is mostly other characters: one comparison tells them.
inline bool IsSpace(char16_t c) { return c <= u' ' && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'); }

inline const char16_t* SkipSpace(const char16_t* p, const char16_t* end) {
  while (p != end && IsSpace(*p)) ++p;
  return p;
}

// Whether the literal stands at p: compared as a block of known size, a few words at once.
template <size_t N>
inline bool At(const char16_t* p, const char16_t* end, const char16_t (&literal)[N]) {
  constexpr size_t Length = N - 1; // without the closing zero
  return static_cast<size_t>(end - p) >= Length && std::memcmp(p, literal, Length * sizeof(char16_t)) == 0;
}

// The first c from p on, or end.
inline const char16_t* Find(const char16_t* p, const char16_t* end, char16_t c) {
  while (p != end && *p != c) ++p;
  return p;
}

} // namespace sarvex::PlainMarkup
