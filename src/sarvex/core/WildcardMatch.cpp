/*
 * Matches text against wildcard patterns by cutting the pattern at its stars and placing the
 * pieces from left to right. Both public methods go through PatternMatch: Matches ties the pattern
 * to both ends of the text, IndexOf lets it float. SplitPattern resolves escapes and folds the
 * pieces, Fold gives the text the same form, and from then on characters are compared directly.
 * Each piece is searched from the end of the one before, so pieces never overlap.
 */
#include "sarvex/core/WildcardMatch.h"

#include "sarvex/core/StringFunctions.h"

namespace sarvex {

namespace {

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The form both sides are compared in: the search rules of the string functions, applied once
// to the whole text instead of at every search.
std::u16string Fold(std::u16string_view s, int32_t comparison) {
  std::u16string r(s);
  switch (comparison) {
  case TStringComparison::CurrentCultureIgnoreCase:
  case TStringComparison::OrdinalIgnoreCase:
    for (auto& c : r) c = AsciiUpper(c);
    break;
  case TStringComparison::InvariantCultureIgnoreCase:
    for (auto& c : r) c = Char_ToUpperInvariant(c);
    break;
  default: break;
  }
  return r;
}

} // namespace

std::vector<TWildcardMatch::TSegment> TWildcardMatch::SplitPattern(std::u16string_view pattern, bool escapeMode,
                                                                   bool foldCase, int32_t comparison) {
  // Starts with one segment and adds one per star, so the list is never empty: "" gives one empty
  // segment, "a*b" gives two and "*" gives two empty ones.
  std::vector<TSegment> segments(1);
  const auto add = [&](char16_t c, bool any) {
    segments.back().Chars += c;
    segments.back().AnyChar.push_back(any);
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'*') {
      segments.emplace_back();
    } else if (c == u'?') {
      add(c, true);
    } else if (c == u'~') {
      const bool last = i + 1 == pattern.size();
      const char16_t next = last ? 0 : pattern[i + 1];
      // "~*" and "~?" are literals in both modes. The modes differ for other uses of "~": in "~~*"
      // escape mode sees a literal "~" and then a star, while without it the text is a literal "~"
      // followed by a literal "*".
      if (!last && (next == u'*' || next == u'?')) {
        add(next, false);
        ++i;
      } else if (escapeMode) {
        if (!last) add(pattern[++i], false); // "~~" and "~x" stand for the character; a final "~" is dropped
      } else {
        add(c, false);
      }
    } else {
      add(c, false);
    }
  }
  // Folding waits until the pattern is split, and it replaces characters one for one, so Chars and
  // AnyChar keep matching positions.
  if (foldCase)
    for (TSegment& s : segments) s.Chars = Fold(s.Chars, comparison);
  return segments;
}

bool TWildcardMatch::QStartsWith(const TSegment& segment, std::u16string_view text, size_t pos) {
  // pos is checked first because the subtraction is unsigned and would wrap round.
  if (pos > text.size() || text.size() - pos < segment.Length()) return false;
  for (size_t i = 0; i < segment.Length(); ++i)
    if (!segment.AnyChar[i] && segment.Chars[i] != text[pos + i]) return false;
  return true;
}

int64_t TWildcardMatch::QIndexOf(const TSegment& segment, std::u16string_view text, size_t pos) {
  // The run before the first "?" finds candidates; the rest must follow at its offsets.
  size_t headLength = 0;
  while (headLength < segment.Length() && !segment.AnyChar[headLength]) ++headLength;
  const std::u16string_view head = std::u16string_view(segment.Chars).substr(0, headLength);
  while (pos <= text.size() && text.size() - pos >= segment.Length()) {
    // A segment that begins with "?" has no head to look for, so every position is a candidate.
    const size_t candidate = head.empty() ? pos : text.find(head, pos);
    // Later candidates would have even less text left, so the search can end here.
    if (candidate == std::u16string_view::npos || text.size() - candidate < segment.Length()) return -1;
    if (QStartsWith(segment, text, candidate)) return static_cast<int64_t>(candidate);
    // Moves on by one only, as candidates may overlap. For "a?c" in "abbabc", position 0 fails on
    // the third character and the next "a", at 3, matches.
    pos = candidate + 1;
  }
  return -1;
}

bool TWildcardMatch::PatternMatch(std::u16string_view pattern, std::u16string_view rawText, int32_t start,
                                  bool anchoredStart, bool wholeText, int32_t comparison, int32_t& position,
                                  bool escapeMode, const TSarvexFormatSettings&) {
  // position can be set by an early segment before a later one fails, so it has meaning only when
  // the result is true.
  position = -1;
  // A start equal to the text length is allowed; only patterns that need no characters can match
  // there.
  if (start < 0 || static_cast<size_t>(start) > rawText.size()) return false;
  const std::vector<TSegment> segments = SplitPattern(pattern, escapeMode, true, comparison);
  const std::u16string text = Fold(rawText, comparison);
  size_t p = static_cast<size_t>(start);
  const size_t last = segments.size() - 1;
  bool positionSet = false;
  for (size_t i = 0; i <= last; ++i) {
    const TSegment& seg = segments[i];
    const bool afterStar = i > 0;
    if (seg.Length() == 0) {
      if (last == 0) { // the empty pattern
        if (wholeText && p != text.size()) return false;
        position = 0;
        return true;
      }
      continue; // two stars in a row or a star at either end: matches without moving
    }
    int64_t at;
    // The last segment must end the text, so it is placed from the end and not searched for. For
    // "a*b" on "abcb" a leftmost search would stop at the "b" in 1 and leave "cb" over; here it is
    // tried at 3.
    if (i == last && wholeText) {
      // The second test keeps it from overlapping the segment before: "ab*b" on "ab" has p at 2
      // but would need to start at 1.
      if (text.size() < seg.Length() || text.size() - seg.Length() < p) return false;
      at = static_cast<int64_t>(text.size() - seg.Length());
      // Without a star the single segment must fill the whole range: "bc" on "abc" would start at
      // 1, not 0, and fails.
      if (i == 0 && anchoredStart && at != static_cast<int64_t>(p)) return false;
      if (!QStartsWith(seg, text, static_cast<size_t>(at))) return false;
    } else if (i == 0 && anchoredStart) {
      if (!QStartsWith(seg, text, p)) return false;
      at = static_cast<int64_t>(p);
    } else {
      // The leftmost place leaves the most text for the segments that follow, so earlier choices
      // need no second try.
      at = QIndexOf(seg, text, p);
      if (at < 0) return false;
    }
    if (!positionSet) {
      // A leading star takes in the text from its beginning, so "*b" in "ab" reports 0 and not 1.
      position = afterStar ? 0 : static_cast<int32_t>(at);
      positionSet = true;
    }
    p = static_cast<size_t>(at) + seg.Length();
  }
  // Reached with patterns made of stars alone.
  if (!positionSet) position = 0;
  return true;
}

bool TWildcardMatch::Matches(std::u16string_view pattern, std::u16string_view text, int32_t comparison,
                             bool escapeMode, const TSarvexFormatSettings& culture) {
  int32_t position = 0;
  return PatternMatch(pattern, text, 0, true, true, comparison, position, escapeMode, culture);
}

int32_t TWildcardMatch::IndexOf(std::u16string_view pattern, std::u16string_view text, int32_t startIndex,
                                int32_t comparison, const TSarvexFormatSettings& culture) {
  int32_t position = -1;
  if (!PatternMatch(pattern, text, startIndex, false, false, comparison, position, true, culture)) return -1;
  return position;
}

} // namespace sarvex
