#pragma once
// Spreadsheet wildcard patterns: "*" any run, "?" one character, "~" escapes. Whole-text
// matching for criteria and first-occurrence search for text search. Segments between stars are
// matched leftmost, once each, without backtracking, so a match takes near-linear time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

class TWildcardMatch {
public:
  // True when the whole text matches the whole pattern. comparison: a kind of TStringComparison.
  static bool Matches(std::u16string_view pattern, std::u16string_view text, int32_t comparison, bool escapeMode,
                      const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());
  // 0-based start of the first match at or after startIndex, or -1; escapes always on. A pattern
  // that begins with "*" (or is empty) reports a match at 0.
  static int32_t IndexOf(std::u16string_view pattern, std::u16string_view text, int32_t startIndex,
                         int32_t comparison, const TSarvexFormatSettings& culture = TSarvexFormatSettings::Current());

private:
  // One segment between stars: its characters with escapes resolved, and which are "?".
  struct TSegment {
    std::u16string Chars;
    std::vector<bool> AnyChar;
    size_t Length() const { return Chars.size(); }
  };
  static std::vector<TSegment> SplitPattern(std::u16string_view pattern, bool escapeMode, bool foldCase,
                                            int32_t comparison);
  static bool PatternMatch(std::u16string_view pattern, std::u16string_view text, int32_t start, bool anchoredStart,
                           bool wholeText, int32_t comparison, int32_t& position, bool escapeMode,
                           const TSarvexFormatSettings& culture);
  static bool QStartsWith(const TSegment& segment, std::u16string_view text, size_t pos);
  static int64_t QIndexOf(const TSegment& segment, std::u16string_view text, size_t pos);
};

} // namespace sarvex
