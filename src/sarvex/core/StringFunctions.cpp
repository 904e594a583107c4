/*
 * Searches, cuts, splits, compares and case-maps UTF-16 text, with positions counted from 0 in
 * code units. The comparing functions share a kind number: 0 and 4 compare code units, 1 and 5
 * ignore case, and 2 and 3 use the culture when comparing, 3 ignoring case. The IndexOf0 and
 * LastIndexOf0 overloads check or clamp the start and then call FindFrom or FindLast, which map
 * case only for the kinds FoldsCase names. Lengths pass through Len, which keeps them within
 * int32_t.
 */
#include "sarvex/core/StringFunctions.h"

#include "runtime/StrUtils.h"
#include "sarvex/core/SarvexException.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <bitset>
#include <climits>
#include <stdexcept>

namespace sarvex {

namespace {

[[noreturn]] void RaiseIndex() { throw EArgumentOutOfRangeException(u"Index out of bounds"); }

int32_t Len(std::u16string_view s) {
  // Raises instead of letting the cast below turn a huge size into a negative or truncated length.
  if (s.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("Text too long");
  return static_cast<int32_t>(s.size());
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string AsciiUpper(std::u16string_view s) { return morvaine::runtime::UpperCase(s); }
std::u16string AsciiLower(std::u16string_view s) { return morvaine::runtime::LowerCase(s); }

// The text and value a search compares.
struct TSearchPair {
  std::u16string text, value;
};

std::u16string SimpleUpper(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = Char_ToUpper(c);
  return r;
}

// Upper-casing of both sides of a kind-3 search: the locale's full mapping when it keeps the
// lengths of both (so that a position found in the mapped text is the position in the original),
// else the simple one-to-one mapping of every character on both sides, so that they still agree.
TSearchPair SearchUpper(std::u16string_view text, std::u16string_view value, const TSarvexFormatSettings& culture) {
  TSearchPair p{culture.ToUpper(text), culture.ToUpper(value)};
  // Where the full mapping turns "straße!" into "STRASSE!", the "!" moves from 6 to 7, and a
  // search would report the wrong place. Both sides are remapped together, since a full mapping on
  // one and a simple one on the other could miss a real match.
  if (p.text.size() != text.size() || p.value.size() != value.size()) p = {SimpleUpper(text), SimpleUpper(value)};
  return p;
}

// Kind 2 is not among them: its searches and prefix tests compare exact code units, although
// String_Equals and String_Compare hand that kind to the culture.
bool FoldsCase(int32_t kind) { return kind == 1 || kind == 3 || kind == 5; }

// The text and value a case-insensitive search of the given kind compares.
TSearchPair Prepare(std::u16string_view text, std::u16string_view value, int32_t kind,
                    const TSarvexFormatSettings& culture) {
  if (kind == 3) return SearchUpper(text, value, culture);
  return {AsciiUpper(text), AsciiUpper(value)};
}

// The first match at or after start; only the searched part of the text is case-mapped, and
// exact kinds search the text in place.
int32_t FindFrom(std::u16string_view text, std::u16string_view value, size_t start, int32_t kind,
                 const TSarvexFormatSettings& culture) {
  // The caller must keep start within the text, since substr throws past its end.
  size_t pos;
  if (!FoldsCase(kind)) {
    pos = text.find(value, start);
  } else {
    const TSearchPair p = Prepare(text.substr(start), value, kind, culture);
    pos = p.text.find(p.value);
    // The position counts from the cut, so start is added back. Searching "abcABC" for "bc" from 3
    // with kind 1 maps "ABC", finds 1 and returns 4.
    if (pos != std::u16string::npos) pos += start;
  }
  return pos == std::u16string_view::npos ? -1 : static_cast<int32_t>(pos);
}

// The last match beginning at or before from, within text[0 .. last].
int32_t FindLast(std::u16string_view text, std::u16string_view value, size_t last, size_t from, int32_t kind,
                 const TSarvexFormatSettings& culture) {
  size_t pos;
  if (!FoldsCase(kind)) {
    // The whole text can be passed here, because from is already low enough for a match to end at
    // last or before it.
    pos = text.rfind(value, from);
  } else {
    const TSearchPair p = Prepare(text.substr(0, last + 1), value, kind, culture);
    pos = p.text.rfind(p.value, from);
  }
  return pos == std::u16string_view::npos ? -1 : static_cast<int32_t>(pos);
}

// Returns the difference itself, not just its sign: "a" against "c" gives -2, and "abc" against
// "a" gives 2. Callers may rely on the sign and on zero. Letters fold upward, so when case is
// ignored "_" (0x5F) sorts after them.
int32_t CodeUnitDifference(std::u16string_view a, std::u16string_view b, bool asciiIgnoreCase) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = asciiIgnoreCase ? AsciiUpper(a[i]) : a[i];
    const char16_t y = asciiIgnoreCase ? AsciiUpper(b[i]) : b[i];
    if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
  }
  // One text is a prefix of the other: the difference of the lengths.
  return Len(a) - Len(b);
}

// Full Unicode case folding (a sharp s folds to "ss"), for case-insensitive prefix tests.
std::u16string FoldCase(std::u16string_view s) {
  // This constructor aliases the caller's characters without copying, and false says that they
  // need not end in a zero. ICU makes its own copy once foldCase has to change them, so the view
  // is not written to.
  icu::UnicodeString u(false, reinterpret_cast<const UChar*>(s.data()), Len(s));
  u.foldCase();
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

// The 256-bit prefilter of the any-of searches: one bit per low byte of the searched characters.
std::bitset<256> LowByteSet(std::u16string_view characters) {
  std::bitset<256> set;
  for (char16_t c : characters) set.set(c & 0xFF);
  return set;
}

bool IsAnyOf(char16_t c, const std::bitset<256>& set, std::u16string_view characters) {
  // The bit only rules characters out: U+0141 shares the low byte 0x41 with "A" and passes the
  // first test, so the find has to confirm it.
  return set.test(c & 0xFF) && characters.find(c) != std::u16string_view::npos;
}

} // namespace

// ---- Search ----

int32_t IndexOf0(std::u16string_view text, std::u16string_view value, int32_t kind,
                 const TSarvexFormatSettings& culture) {
  return IndexOf0(text, value, 0, kind, culture);
}

int32_t IndexOf0(std::u16string_view text, std::u16string_view value, int32_t start, int32_t kind,
                 const TSarvexFormatSettings& culture) {
  // An empty value answers start as given, before start is checked against the text.
  if (value.empty()) return start;
  if (start < 0) RaiseIndex();
  // A start equal to the length goes on to search an empty remainder and finds nothing, so it also
  // gives -1.
  if (start > Len(text)) return -1;
  return FindFrom(text, value, static_cast<size_t>(start), kind, culture);
}

int32_t IndexOf0(std::u16string_view text, std::u16string_view value, int32_t start, int32_t count, int32_t kind,
                 const TSarvexFormatSettings& culture) {
  if (value.empty()) return start;
  if (count < 0) RaiseIndex();
  const int32_t pos = IndexOf0(text, value, start, kind, culture);
  // The window limits where a match begins, not where it ends: in "abcdef", "cd" with start 0 and
  // count 3 is found at 2. The sum is taken in 64 bits because start plus count can exceed
  // int32_t.
  if (pos < 0 || static_cast<int64_t>(pos) >= static_cast<int64_t>(start) + count) return -1;
  return pos;
}

int32_t IndexOf0Invariant(std::u16string_view text, std::u16string_view value) {
  return IndexOf0(text, value, 0, TStringComparison::Ordinal, TSarvexFormatSettings::Invariant());
}

int32_t LastIndexOf0(std::u16string_view text, std::u16string_view value, int32_t kind,
                     const TSarvexFormatSettings& culture) {
  // For an empty text this start is -1, which the overload below turns into -1 for a nonempty
  // value.
  return LastIndexOf0(text, value, Len(text) - 1, kind, culture);
}

int32_t LastIndexOf0(std::u16string_view text, std::u16string_view value, int32_t start, int32_t kind,
                     const TSarvexFormatSettings& culture) {
  if (value.empty()) return start;
  // Here start is the last character a match may cover. A start past the end is clamped, and a
  // negative one leads to -1 instead of raising.
  const int64_t last = std::min<int64_t>(start, static_cast<int64_t>(Len(text)) - 1);
  // In "abab", searching "ab" back from 2 gives last 2 and from 1, so the match at 2, which would
  // end at 3, is passed over and the answer is 0.
  const int64_t from = last - Len(value) + 1; // the latest position a match may begin
  if (from < 0) return -1;
  return FindLast(text, value, static_cast<size_t>(last), static_cast<size_t>(from), kind, culture);
}

int32_t IndexOfAny0(std::u16string_view text, std::u16string_view characters) {
  return IndexOfAny0(text, characters, 0);
}

int32_t IndexOfAny0(std::u16string_view text, std::u16string_view characters, int32_t start) {
  if (start < 0) RaiseIndex();
  const int32_t n = Len(text);
  const std::bitset<256> set = LowByteSet(characters);
  // A start at or past the end skips the loop and gives -1; only a negative one raises.
  for (int32_t i = start; i < n; ++i)
    if (IsAnyOf(text[i], set, characters)) return i;
  return -1;
}

int32_t LastIndexOfAny0(std::u16string_view text, std::u16string_view characters, int32_t start) {
  const int32_t n = Len(text);
  if (start < -1) RaiseIndex();
  // Both -1 and a start past the end mean the last character. In an empty text from becomes -1 and
  // the loop does not run.
  const int32_t from = (start == -1 || start >= n) ? n - 1 : start;
  const std::bitset<256> set = LowByteSet(characters);
  for (int32_t i = from; i >= 0; --i)
    if (IsAnyOf(text[i], set, characters)) return i;
  return -1;
}

bool StartsWith(std::u16string_view text, std::u16string_view value) { return text.starts_with(value); }
bool EndsWith(std::u16string_view text, std::u16string_view value) { return text.ends_with(value); }

bool StartsWith(std::u16string_view text, std::u16string_view value, int32_t kind) {
  if (!FoldsCase(kind)) return text.starts_with(value);
  // Both sides are folded whole because folding can change lengths, so no prefix could be cut
  // beforehand. "STRASSE" therefore starts with "straß". The culture plays no part, and kinds 1, 3
  // and 5 behave alike here.
  return FoldCase(text).starts_with(FoldCase(value));
}

bool EndsWith(std::u16string_view text, std::u16string_view value, int32_t kind) {
  if (!FoldsCase(kind)) return text.ends_with(value);
  return FoldCase(text).ends_with(FoldCase(value));
}

// ---- Editing and extraction ----

std::u16string Substring0(std::u16string_view text, int32_t start) {
  // A start equal to the length is valid and gives an empty text.
  if (start < 0 || start > Len(text)) RaiseIndex();
  return std::u16string(text.substr(static_cast<size_t>(start)));
}

std::u16string Substring0(std::u16string_view text, int32_t start, int32_t length) {
  // The 64-bit sum keeps a large start plus length from wrapping to a negative number and passing
  // the test.
  if (start < 0 || length < 0 || static_cast<int64_t>(start) + length > Len(text)) RaiseIndex();
  return std::u16string(text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

std::u16string String_Remove(std::u16string_view text, int32_t start, int32_t count) {
  if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > Len(text)) RaiseIndex();
  std::u16string r(text.substr(0, static_cast<size_t>(start)));
  r += text.substr(static_cast<size_t>(start) + static_cast<size_t>(count));
  return r;
}

std::u16string String_Insert(std::u16string_view text, int32_t start, std::u16string_view value) {
  // A start equal to the length appends value.
  if (start < 0 || start > Len(text)) RaiseIndex();
  std::u16string r(text);
  r.insert(static_cast<size_t>(start), value);
  return r;
}

std::u16string String_Replace(std::u16string_view text, std::u16string_view oldValue, std::u16string_view newValue) {
  // An empty oldValue would match at each from without moving it on, and the loop below would not
  // end.
  if (oldValue.empty()) return std::u16string(text);
  std::u16string r;
  size_t from = 0;
  // Continues behind each match, so matches do not overlap and inserted text is not searched:
  // replacing "aa" by "b" in "aaa" gives "ba".
  for (size_t pos; (pos = text.find(oldValue, from)) != std::u16string_view::npos; from = pos + oldValue.size()) {
    r += text.substr(from, pos - from);
    r += newValue;
  }
  r += text.substr(from);
  return r;
}

std::u16string PadLeft(std::u16string_view text, int32_t totalWidth, char16_t padChar) {
  const int32_t n = Len(text);
  // A text that is already wide enough is returned whole, never cut; this also keeps the count
  // below from going negative.
  if (totalWidth <= n) return std::u16string(text);
  std::u16string r(static_cast<size_t>(totalWidth - n), padChar);
  r += text;
  return r;
}

bool String_IsNullOrEmpty(std::u16string_view text) { return text.empty(); }

std::u16string IntToString(int32_t value) {
  // Widened so that -2147483648 can be negated, which would overflow in int32_t.
  int64_t v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  std::u16string digits;
  // The body runs at least once, so 0 gives "0".
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v != 0);
  return negative ? u"-" + digits : digits;
}

// Each character of separators splits on its own; they do not form one separator string. Empty
// parts are kept, so "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::u16string> StrSplit(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string> parts;
  if (separators.empty()) return {std::u16string(text)};
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (separators.find(text[i]) != std::u16string_view::npos) {
      parts.emplace_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  parts.emplace_back(text.substr(from));
  return parts;
}

std::vector<std::u16string> StrSplit(std::u16string_view text, std::u16string_view separators, bool removeEmpty) {
  if (!removeEmpty) {
    // Returns no parts at all for an empty text, where the two-argument overload returns one empty
    // part.
    if (text.empty()) return {};
    return StrSplit(text, separators);
  }
  auto isSeparator = [&](char16_t c) {
    // With no separators given, this form splits at Unicode white space, which includes the
    // no-break space, while the two-argument overload leaves the text whole.
    return separators.empty() ? Char_IsWhitespace(c) : separators.find(c) != std::u16string_view::npos;
  };
  std::vector<std::u16string> parts;
  std::u16string current;
  for (char16_t c : text) {
    if (!isSeparator(c)) {
      current += c;
    } else if (!current.empty()) {
      parts.push_back(std::move(current));
      // A moved-from string holds an unspecified value, so it is cleared before the next part is
      // collected.
      current.clear();
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  // A result with removeEmpty set has at least one part: ",," split at "," gives a single empty
  // text, so a caller can read the first part without a test.
  if (parts.empty()) parts.emplace_back();
  return parts;
}

// Packs the low bytes of up to eight leading characters into 32 bits, the last one lowest: "AB"
// gives 0x4142. From the fifth character on, shifts wrap at 32 and bytes are added onto earlier
// ones. Different texts can share a key, for instance two that differ only after the eighth
// character, so equal keys do not prove equal texts.
uint32_t SwitchString(std::u16string_view text) {
  const size_t n = std::min<size_t>(text.size(), 8);
  uint32_t key = 0;
  for (size_t i = 1; i <= n; ++i) key += static_cast<uint32_t>(text[i - 1] & 0xFF) << (((n - i) * 8) % 32);
  return key;
}

// ---- Comparison ----

bool String_Equals(std::u16string_view a, std::u16string_view b, int32_t kind, const TSarvexFormatSettings& culture) {
  // A single control character is matched by its code before kind is looked at, so the culture's
  // comparison does not decide about it.
  if (a.size() == 1 && a[0] < 0x20) return b.size() == 1 && b[0] == a[0];
  switch (kind) {
  case 0: case 4: return a == b;
  // Only ASCII letters fold here, unlike StartsWith with the same kinds, which uses full Unicode
  // folding.
  case 1: case 5: return a.size() == b.size() && CodeUnitDifference(a, b, true) == 0;
  case 2: return culture.CompareText(a, b, false) == 0;
  case 3: return culture.CompareText(a, b, true) == 0;
  // An unknown kind makes texts unequal, while String_Compare answers 0 for one.
  default: return false;
  }
}

int32_t String_Compare(std::u16string_view a, std::u16string_view b, int32_t kind,
                       const TSarvexFormatSettings& culture) {
  if (a.size() == 1 && b.size() == 1 && a[0] < 0x20) return static_cast<int32_t>(a[0]) - static_cast<int32_t>(b[0]);
  switch (kind) {
  case 0: case 4: return CodeUnitDifference(a, b, false);
  case 1: case 5: return CodeUnitDifference(a, b, true);
  case 2: return culture.CompareText(a, b, false);
  case 3: return culture.CompareText(a, b, true);
  default: return 0;
  }
}

int32_t String_Compare(std::u16string_view a, int32_t startA, std::u16string_view b, int32_t startB, int32_t length,
                       int32_t kind, const TSarvexFormatSettings& culture) {
  if (startA < 0 || startB < 0 || length < 0) RaiseIndex();
  auto cut = [length](std::u16string_view s, int32_t start) {
    // A start at or past the end compares as an empty text, and substr shortens a length that runs
    // over: "abc" from 2 with length 5 gives "c". Only negative arguments raise.
    if (static_cast<size_t>(start) >= s.size()) return std::u16string_view();
    return s.substr(static_cast<size_t>(start), static_cast<size_t>(length));
  };
  return String_Compare(cut(a, startA), cut(b, startB), kind, culture);
}

// ---- Case and characters ----

std::u16string String_ToLower(std::u16string_view text, const TSarvexFormatSettings* culture) {
  // A null culture selects the mapping that needs no locale.
  return culture ? culture->ToLower(text) : AsciiLower(text);
}

std::u16string String_ToUpper(std::u16string_view text, const TSarvexFormatSettings* culture) {
  return culture ? culture->ToUpper(text) : AsciiUpper(text);
}

std::u16string String_ToLowerInvariant(std::u16string_view text) { return AsciiLower(text); }
std::u16string String_ToUpperInvariant(std::u16string_view text) { return AsciiUpper(text); }

std::u16string ToUpper(std::u16string_view text, int32_t mode, const TSarvexFormatSettings& culture) {
  return mode == 1 ? culture.ToUpper(text) : AsciiUpper(text);
}

char16_t Char_ToLower(char16_t c) {
  const UChar32 r = u_tolower(c);
  // One code unit has to stay one code unit, so a result outside the 16-bit range is dropped in
  // favour of c. The mapping is one to one, and half of a surrogate pair comes back unchanged.
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t Char_ToUpper(char16_t c) {
  const UChar32 r = u_toupper(c);
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t Char_ToLowerInvariant(char16_t c) { return Char_ToLower(c); }
char16_t Char_ToUpperInvariant(char16_t c) { return Char_ToUpper(c); }

// These tests see one code unit, so a letter beyond U+FFFF, split into two surrogates, does not
// count as one.
bool Char_IsLetter(char16_t c) { return u_isalpha(c); }
// Accepts decimal digits of other scripts as well, so a true answer does not mean that subtracting
// "0" gives the digit's value.
bool Char_IsDigit(char16_t c) { return u_isdigit(c); }
bool Char_IsLetterOrDigit(char16_t c) { return u_isalpha(c) || u_isdigit(c); }
bool Char_IsWhitespace(char16_t c) { return u_isUWhiteSpace(c); }

bool Char_IsSurrogatePair0(char16_t high, char16_t low) { return U16_IS_LEAD(high) && U16_IS_TRAIL(low); }

int32_t Char_ConvertToUtf32(char16_t high, char16_t low) {
  // The ICU macro below does arithmetic without checking its input, so an invalid pair has to be
  // stopped here. D83D with DE00 gives 0x1F600.
  if (!Char_IsSurrogatePair0(high, low)) throw EArgumentOutOfRangeException(u"Not a valid surrogate pair");
  return U16_GET_SUPPLEMENTARY(high, low);
}

std::u16string Char_ConvertFromUtf32(int32_t codePoint) {
  // Surrogate code points are refused because each would become an unpaired half in the text.
  if (codePoint < 0 || codePoint > 0x10FFFF || U_IS_SURROGATE(codePoint))
    throw EArgumentOutOfRangeException(u"Not a valid Unicode code point");
  if (codePoint <= 0xFFFF) return std::u16string(1, static_cast<char16_t>(codePoint));
  // Code points above U+FFFF take two units, high half first: 0x1F600 becomes D83D DE00.
  return {static_cast<char16_t>(U16_LEAD(codePoint)), static_cast<char16_t>(U16_TRAIL(codePoint))};
}

} // namespace sarvex
