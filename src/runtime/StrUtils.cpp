/*
 * Trims, case-maps, compares, searches, replaces, splits and converts UTF-16 text one code unit at
 * a time, with no state kept between calls. Comparisons and searches without case fold ASCII
 * letters by arithmetic; ICU is reached only from the Ansi functions, and only for text with a
 * unit beyond ASCII. Integer parsing runs through TryStrToInt64, on which the narrower forms add a
 * range check and a default.
 */
#include "runtime/StrUtils.h"

#include "runtime/AsciiText.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <limits>

namespace morvaine::runtime {

std::u16string Trim(std::u16string_view s) { return std::u16string(TrimView(s)); }

std::u16string TrimLeft(std::u16string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] <= u' ') ++b;
  return std::u16string(s.substr(b));
}

std::u16string TrimRight(std::u16string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] <= u' ') --e;
  return std::u16string(s.substr(0, e));
}

std::u16string UpperCase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

std::u16string LowerCase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

namespace {
// Case mapping can change the length, so the buffer starts with 8 units to spare, and on overflow
// ICU returns the length it needs for a second and last attempt. Ten "ß" put in upper case need 20
// units: the first buffer of 18 overflows, the second of 20 fits. Any other failure gives the text
// back unchanged.
template <typename F>
std::u16string IcuCase(std::u16string_view s, F fn) {
  if (s.empty()) return {};
  std::u16string out(s.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = fn(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(len), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u16string(s);
    out.resize(static_cast<size_t>(len));
    return out;
  }
  return std::u16string(s);
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// ORs all units together and tests once: the result stays below 0x80 only if no unit has a higher
// bit set. Empty text counts as ASCII.
bool IsAscii(std::u16string_view s) {
  char16_t any = 0;
  for (char16_t c : s) any |= c;
  return any < 0x80;
}

} // namespace

// Text of ASCII characters only (the common case) needs no case-mapping service: in the root locale
// these letters map one to one and without context.
std::u16string AnsiUpperCase(std::u16string_view s) { return IsAscii(s) ? UpperCase(s) : IcuCase(s, u_strToUpper); }
std::u16string AnsiLowerCase(std::u16string_view s) { return IsAscii(s) ? LowerCase(s) : IcuCase(s, u_strToLower); }

// Lengths can be compared first because ASCII folding never changes them. Other letters must match
// exactly, so "É" and "é" differ.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsText(std::u16string_view prefix, std::u16string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

bool EndsText(std::u16string_view suffix, std::u16string_view s) {
  return s.size() >= suffix.size() && SameText(suffix, s.substr(s.size() - suffix.size()));
}

namespace {
// Returns the index of the first match at or after from, or npos. An empty sub matches at from
// itself, and must be handled before sub[0] is read. The loop bound adds to i rather than
// subtracting from s.size(), which would wrap when sub is the longer.
size_t FindText(std::u16string_view s, std::u16string_view sub, size_t from, bool ignoreCase) {
  if (!ignoreCase) return s.find(sub, from);
  if (sub.empty()) return from <= s.size() ? from : std::u16string_view::npos;
  const char16_t first = AsciiLower(sub[0]);
  for (size_t i = from; i + sub.size() <= s.size(); ++i) {
    if (AsciiLower(s[i]) != first) continue;
    size_t k = 1;
    while (k < sub.size() && AsciiLower(s[i + k]) == AsciiLower(sub[k])) ++k;
    if (k == sub.size()) return i;
  }
  return std::u16string_view::npos;
}
} // namespace

bool ContainsText(std::u16string_view s, std::u16string_view sub) {
  return FindText(s, sub, 0, true) != std::u16string_view::npos;
}

// Matches are taken left to right without overlap, and inserted text is not searched again:
// replacing "aa" by "b" in "aaa" gives "ba". An empty from returns the text as it is, since it
// would match at each position without moving pos on.
std::u16string StringReplace(std::u16string_view s, std::u16string_view from, std::u16string_view to, bool all,
                             bool ignoreCase) {
  if (from.empty()) return std::u16string(s);
  std::u16string r;
  size_t pos = 0;
  for (;;) {
    const size_t hit = FindText(s, from, pos, ignoreCase);
    if (hit == std::u16string_view::npos) break;
    r.append(s.substr(pos, hit - pos));
    r.append(to);
    pos = hit + from.size();
    if (!all) break;
  }
  r.append(s.substr(pos));
  return r;
}

std::u16string IntToStr(int64_t value) {
  const std::string a = std::to_string(value);
  return FromAscii(a);
}

bool TryStrToInt64(std::u16string_view s, int64_t& value) {
  s = TrimView(s);
  size_t i = 0;
  const size_t n = s.size();
  bool neg = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  if (i >= n) return false;
  uint64_t acc = 0;
  // The negative side reaches one further, to 9223372036854775808, so that the smallest int64_t
  // can be parsed.
  const uint64_t limit = neg ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                             : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < n; ++i) {
    if (!IsDigit(s[i])) return false;
    const uint64_t d = s[i] - u'0';
    // Tests before multiplying, so acc never passes limit. With 922337203685477580 read and a
    // positive sign, a next digit 7 is accepted, while 8 lowers the quotient to 922337203685477579
    // and is refused.
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  // Negating while still unsigned keeps the smallest value defined, as its magnitude does not fit
  // in int64_t. A failed parse returns earlier and leaves value untouched.
  value = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

bool TryStrToInt(std::u16string_view s, int32_t& value) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToIntDef(std::u16string_view s, int32_t def) {
  int32_t v = 0;
  return TryStrToInt(s, v) ? v : def;
}

std::vector<std::u16string> SplitString(std::u16string_view s, char16_t delimiter) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Runs one step past the last unit so that the end closes the final item as a delimiter would:
  // "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == delimiter) {
      parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Widens each char to one unit without decoding, so bytes above 0x7F would not become the
// characters they encode.
std::u16string FromAscii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

} // namespace morvaine::runtime
