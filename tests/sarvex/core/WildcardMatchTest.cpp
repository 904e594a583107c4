/*
 * Checks wildcard matching in its two forms: Matches must consume the whole text, while IndexOf
 * looks for the earliest place where the pattern fits and returns its zero-based position or -1.
 * Tables of patterns cover stars, question marks and tilde escapes, and a last test loads the
 * matcher with thousands of stars.
 */
#include "sarvex/core/WildcardMatch.h"

#include <gtest/gtest.h>

#include "sarvex/core/StringFunctions.h"

namespace sarvex {
namespace {

constexpr int32_t Ordinal = TStringComparison::Ordinal;
constexpr int32_t IgnoreCase = TStringComparison::InvariantCultureIgnoreCase;

TEST(TWildcardMatch, WholeTextMatches) {
  struct TCase {
    std::u16string_view Pattern, Text;
    bool Escape, Expected;
  };
  // With Escape true, "~~" is one tilde, "~x" is x and a trailing tilde vanishes. With it false,
  // "~~" and the tilde ending "a~" stand for themselves. "~?" is a literal question mark either
  // way.
  const TCase cases[] = {
      {u"a*c", u"abc", true, true},    {u"a*c", u"ac", true, true},      {u"a*c", u"abcd", true, false},
      {u"a?", u"a", true, false},      {u"a?*", u"a", true, false},      {u"a?*", u"ab", true, true},
      {u"~*", u"*", true, true},       {u"~*", u"a", true, false},       {u"~~", u"~", true, true},
      {u"~~", u"~~", false, true},     {u"~~", u"~", false, false},      {u"~?", u"?", false, true},
      {u"a~", u"a", true, true},       {u"a~", u"a~", false, true},      {u"~x", u"x", true, true},
      {u"", u"", true, true},          {u"", u"a", true, false},         {u"*", u"", true, true},
      {u"**", u"abc", true, true},     {u"*c", u"abc", true, true},      {u"*c", u"abd", true, false},
      {u"a*", u"abc", true, true},     {u"a*b*c", u"aXbYc", true, true}, {u"a*b*c", u"acb", true, false},
      {u"~?b*c", u"?bxc", true, true}, {u"~?b*c", u"xbxc", true, false}, {u"*a*a", u"aa", true, true},
      {u"*a*a", u"a", true, false},    {u"?*?", u"a", true, false},      {u"a*?c", u"abc", true, true},
      {u"~*~?*", u"*?tail", true, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TWildcardMatch::Matches(c.Pattern, c.Text, Ordinal, c.Escape), c.Expected)
        << std::string(c.Pattern.begin(), c.Pattern.end()) << " / " << std::string(c.Text.begin(), c.Text.end());
}

TEST(TWildcardMatch, CaseFollowsTheComparison) {
  EXPECT_TRUE(TWildcardMatch::Matches(u"A*", u"abc", IgnoreCase, true));
  EXPECT_FALSE(TWildcardMatch::Matches(u"A*", u"abc", Ordinal, true));
  EXPECT_TRUE(TWildcardMatch::Matches(u"*B?", u"abc", TStringComparison::OrdinalIgnoreCase, true));
  EXPECT_EQ(TWildcardMatch::IndexOf(u"C", u"abc", 0, IgnoreCase), 2);
}

TEST(TWildcardMatch, IndexOf) {
  struct TCase {
    std::u16string_view Pattern, Text;
    int32_t Start, Expected;
  };
  // An empty pattern gives 0 even when the search starts at 2, and a start past the end gives -1.
  // In "abxbcd" the b at 1 fails because the third character is b, not d, so the search moves on
  // to 3.
  const TCase cases[] = {
      {u"b?d", u"abcd", 0, 1}, {u"*d", u"abcd", 0, 0},  {u"x", u"abcd", 0, -1},  {u"~?", u"a?b", 0, 1},
      {u"b", u"abcb", 2, 3},   {u"", u"abc", 2, 0},     {u"c*", u"abcd", 0, 2},  {u"?c", u"abcd", 0, 1},
      {u"b*z", u"abcd", 0, -1}, {u"a", u"abc", 9, -1},  {u"b?d", u"abxbcd", 0, 3},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TWildcardMatch::IndexOf(c.Pattern, c.Text, c.Start, Ordinal), c.Expected)
        << std::string(c.Pattern.begin(), c.Pattern.end()) << " / " << std::string(c.Text.begin(), c.Text.end());
}

// The text holds no b, so the match must fail. A matcher that tried every way to share 10000
// letters among 5001 stars would not finish in practical time.
TEST(TWildcardMatch, LongRunsOfStarSegments) {
  std::u16string pattern;
  for (int i = 0; i < 5000; ++i) pattern += u"*a";
  pattern += u"*b";
  const std::u16string text(10000, u'a');
  EXPECT_FALSE(TWildcardMatch::Matches(pattern, text, IgnoreCase, true));
  EXPECT_EQ(TWildcardMatch::IndexOf(pattern, text, 0, IgnoreCase), -1);
  // Dropping the final "*b" leaves 5000 segments that need one letter each; the stars absorb the
  // other 5000.
  EXPECT_TRUE(TWildcardMatch::Matches(pattern.substr(0, pattern.size() - 2), text, IgnoreCase, true));
}

} // namespace
} // namespace sarvex
