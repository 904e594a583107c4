/*
 * Pins the behaviour of the string helpers: searching, comparing, editing, splitting, case mapping
 * and character classes. Many of them take a comparison kind from 0 to 5, where 1, 3 and 5 ignore
 * case and 0, 2 and 4 do not, and unknown kinds are tested as well. Positions and lengths count
 * UTF-16 code units. Tests that depend on language pass explicit settings, so their results do not
 * follow the system locale.
 */
#include "sarvex/core/StringFunctions.h"

#include <gtest/gtest.h>

#include "sarvex/core/SarvexException.h"

using namespace sarvex;

namespace {

// Built once, on first use, and kept for the rest of the run, so the returned reference stays
// valid for every test.
const TSarvexFormatSettings& English() {
  static const auto en = TSarvexFormatSettings::CreateCurrent("en_US");
  return *en;
}

} // namespace

// Kinds 1 and 5 fold only ASCII letters here, while kind 3 also matches accented ones. An unknown
// kind such as 99 finds no match for a different case.
TEST(StringFunctions, IndexOfByComparisonKind) {
  struct Case {
    const char16_t* text;
    const char16_t* value;
    int32_t kind;
    int32_t expected;
  };
  const Case cases[] = {
      {u"abc", u"", 4, 0},          {u"", u"", 0, 0},
      {u"abc", u"B", 5, 1},         {u"abc", u"B", 4, -1},
      {u"abc", u"B", 1, 1},         {u"abc", u"B", 3, 1},
      {u"abc", u"B", 0, -1},        {u"abc", u"B", 2, -1},
      {u"abc", u"B", 99, -1},       {u"abcabc", u"ca", 0, 2},
      {u"x\u00E9", u"\u00C9", 1, -1}, // ASCII-only folding leaves accented letters alone
      {u"x\u00E9", u"\u00C9", 5, -1}, {u"x\u00E9", u"\u00C9", 3, 1},
      {u"stra\u00DFe x", u"X", 3, 7}, // sharp s upper-cases to two letters; positions stay true
      {u"ab", u"abc", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value #" << (&c - cases));
    EXPECT_EQ(IndexOf0(c.text, c.value, c.kind, English()), c.expected);
  }
  // Where the full upper case of one side changes its length, both sides take the simple mapping:
  // a Turkish dotted capital I on one side only would hide a plain match.
  const auto tr = TSarvexFormatSettings::CreateCurrent("tr_TR");
  EXPECT_EQ(IndexOf0(u"\u00DFi", u"i", 3, *tr), 1);
  // The result counts in the original text. Upper-casing the sharp s to SS would move the last i
  // from 2 to 3.
  EXPECT_EQ(LastIndexOf0(u"i\u00DFi", u"i", 3, *tr), 2);
  EXPECT_EQ(IndexOf0(u"\u00DFi\u00DFi", u"I", 2, 3, *tr), 3); // only the searched part is mapped
  EXPECT_EQ(IndexOf0Invariant(u"abcb", u"b"), 1);
  EXPECT_EQ(IndexOf0Invariant(u"abc", u""), 0);
  EXPECT_EQ(IndexOf0Invariant(u"abc", u"B"), -1);
}

// The meaning of the numbers depends on how many there are: two are start and kind, three are
// start, window length and kind. An empty value is found at the start itself, even in a window of
// length 0.
TEST(StringFunctions, IndexOfWithStartAndWindow) {
  EXPECT_EQ(IndexOf0(u"abcabc", u"", 4, 0), 4);
  EXPECT_EQ(IndexOf0(u"abcabc", u"", 4, 1, 0), 4);
  EXPECT_EQ(IndexOf0(u"abcabc", u"b", 2, 4), 4);
  // A start at or past the end finds nothing, whereas a negative start or length throws, as
  // checked below.
  EXPECT_EQ(IndexOf0(u"abcabc", u"b", 6, 4), -1);
  EXPECT_EQ(IndexOf0(u"abcabc", u"b", 7, 4), -1);
  // a match may begin on the window's last position and run past it
  EXPECT_EQ(IndexOf0(u"xxxabc", u"abc", 1, 3, 4), 3);
  // The window 1..2 ends before the match at 3, which the window 1..3 above still reaches.
  EXPECT_EQ(IndexOf0(u"xxxabc", u"abc", 1, 2, 4), -1);
  EXPECT_EQ(IndexOf0(u"xxxABC", u"abc", 0, 4, 5), 3);
  EXPECT_THROW(IndexOf0(u"abc", u"b", -1, 4), EArgumentOutOfRangeException);
  EXPECT_THROW(IndexOf0(u"abc", u"b", 0, -1, 4), EArgumentOutOfRangeException);
}

// The start is the last position that may belong to a match, and the search runs backwards from
// it. A start past the end is cut to the text, and an empty value is found at the start.
TEST(StringFunctions, LastIndexOf) {
  EXPECT_EQ(LastIndexOf0(u"aXa", u"a", 1, 4), 0);
  EXPECT_EQ(LastIndexOf0(u"aXa", u"a", 4), 2);
  EXPECT_EQ(LastIndexOf0(u"aXa", u"a", 100, 4), 2);
  EXPECT_EQ(LastIndexOf0(u"abab", u"ab", 2, 4), 0); // the match at 2 does not lie wholly within 0..2
  EXPECT_EQ(LastIndexOf0(u"abab", u"AB", 3, 5), 2);
  EXPECT_EQ(LastIndexOf0(u"abab", u"AB", 3, 4), -1);
  EXPECT_EQ(LastIndexOf0(u"", u"a", 4), -1);
  EXPECT_EQ(LastIndexOf0(u"abc", u"", 1, 4), 1);
}

TEST(StringFunctions, AnyOfSearches) {
  EXPECT_EQ(IndexOfAny0(u"a,b;c", u";,"), 1);
  EXPECT_EQ(IndexOfAny0(u"a,b;c", u";,", 2), 3);
  EXPECT_EQ(IndexOfAny0(u"a,b;c", u";,", 5), -1);
  EXPECT_EQ(IndexOfAny0(u"a,b;c", u";,", 50), -1);
  EXPECT_EQ(IndexOfAny0(u"abc", u""), -1);
  // U+0141 shares its low byte with "A": the prefilter passes it, the exact test must not
  EXPECT_EQ(IndexOfAny0(u"\u0141xA", u"A"), 2);
  // A start of -1 means from the end of the text.
  EXPECT_EQ(LastIndexOfAny0(u"a,b;c", u";,", -1), 3);
  EXPECT_EQ(LastIndexOfAny0(u"A\u0141", u"A", -1), 0);
  EXPECT_EQ(LastIndexOfAny0(u"abc", u";", -1), -1);
  EXPECT_EQ(LastIndexOfAny0(u"", u";", -1), -1);
}

TEST(StringFunctions, StartsAndEndsWith) {
  EXPECT_TRUE(StartsWith(u"Hello", u"He"));
  EXPECT_FALSE(StartsWith(u"Hello", u"he"));
  EXPECT_TRUE(EndsWith(u"Hello", u"llo"));
  EXPECT_FALSE(EndsWith(u"lo", u"llo"));
  // Unlike IndexOf0, these two fold accented letters in kinds 1 and 5 as well.
  for (int32_t kind : {1, 3, 5}) {
    EXPECT_TRUE(StartsWith(u"Hello", u"hE", kind));
    EXPECT_TRUE(EndsWith(u"\u00C9T\u00C9", u"t\u00E9", kind));
  }
  // Unknown kinds (7 and -1) compare exactly, like 0, 2 and 4.
  for (int32_t kind : {0, 2, 4, 7, -1}) {
    EXPECT_FALSE(StartsWith(u"Hello", u"hE", kind));
    EXPECT_TRUE(StartsWith(u"Hello", u"He", kind));
    EXPECT_FALSE(EndsWith(u"Hello", u"LO", kind));
  }
}

// A start equal to the length is valid and gives an empty rest or an append; one past it throws.
TEST(StringFunctions, EditingWithBoundsChecks) {
  EXPECT_EQ(Substring0(u"abcdef", 2), u"cdef");
  EXPECT_EQ(Substring0(u"abcdef", 6), u"");
  EXPECT_EQ(Substring0(u"abcdef", 2, 3), u"cde");
  EXPECT_EQ(String_Remove(u"abcdef", 1, 2), u"adef");
  EXPECT_EQ(String_Insert(u"abc", 3, u"XY"), u"abcXY");
  EXPECT_EQ(String_Insert(u"abc", 0, u"XY"), u"XYabc");
  EXPECT_THROW(Substring0(u"abc", 4), EArgumentOutOfRangeException);
  EXPECT_THROW(Substring0(u"abc", 2, 2), EArgumentOutOfRangeException);
  EXPECT_THROW(Substring0(u"abc", -1, 1), EArgumentOutOfRangeException);
  EXPECT_THROW(Substring0(u"abc", 1, 0x7FFFFFFF), EArgumentOutOfRangeException); // no wrap of start + length
  EXPECT_THROW(String_Remove(u"abc", 2, 2), EArgumentOutOfRangeException);
  EXPECT_THROW(String_Insert(u"abc", 4, u"x"), EArgumentOutOfRangeException);

  // Replacing runs from left to right without overlap: the first two letters become b and the last
  // a stays.
  EXPECT_EQ(String_Replace(u"aaa", u"aa", u"b"), u"ba");
  EXPECT_EQ(String_Replace(u"a.b.c", u".", u"::"), u"a::b::c");
  EXPECT_EQ(String_Replace(u"abc", u"", u"x"), u"abc");
  EXPECT_EQ(PadLeft(u"12345", 3, u'0'), u"12345");
  EXPECT_EQ(PadLeft(u"7", 3, u'0'), u"007");
  EXPECT_TRUE(String_IsNullOrEmpty(u""));
  EXPECT_FALSE(String_IsNullOrEmpty(u" "));
  EXPECT_EQ(IntToString(0), u"0");
  EXPECT_EQ(IntToString(-42), u"-42");
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first would
  // overflow on it.
  EXPECT_EQ(IntToString(INT32_MIN), u"-2147483648");
}

// The optional flag drops empty pieces, but if nothing else is left, one empty string is returned.
// Empty input gives one empty piece without the flag, none with false and one with true. An empty
// separator list leaves the text whole unless the flag is true, when it splits at whitespace.
TEST(StringFunctions, Split) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(StrSplit(u"a,,b,", u","), (V{u"a", u"", u"b", u""}));
  EXPECT_EQ(StrSplit(u"", u","), (V{u""}));
  EXPECT_EQ(StrSplit(u"a;b,c", u",;"), (V{u"a", u"b", u"c"}));
  EXPECT_EQ(StrSplit(u"a,b", u""), (V{u"a,b"}));
  EXPECT_EQ(StrSplit(u"a,,b,", u",", false), (V{u"a", u"", u"b", u""}));
  EXPECT_EQ(StrSplit(u"", u",", false), V{});
  EXPECT_EQ(StrSplit(u"a,,b,", u",", true), (V{u"a", u"b"}));
  EXPECT_EQ(StrSplit(u",,,", u",", true), (V{u""}));
  EXPECT_EQ(StrSplit(u"", u",", true), (V{u""}));
  EXPECT_EQ(StrSplit(u" a\t b\n", u"", true), (V{u"a", u"b"}));
}

// The key packs the low byte of each character, the last one lowest: lt gives 0x6c * 256 + 0x74.
// Characters after the eighth do not count, so different strings can share a key, and an equal key
// does not prove equal text.
TEST(StringFunctions, SwitchStringKeys) {
  EXPECT_EQ(SwitchString(u""), 0u);
  EXPECT_EQ(SwitchString(u"lt"), 0x6c74u);
  EXPECT_EQ(SwitchString(u"ea"), 0x6561u);
  EXPECT_EQ(SwitchString(u"abcd"), 0x61626364u);
  EXPECT_EQ(SwitchString(u"abcde"), 0x62636400u + 0x61u + 0x65u); // first byte shifted by 32 mod 32 = 0
  EXPECT_EQ(SwitchString(u"\u0141"), 0x41u);
  EXPECT_EQ(SwitchString(u"abcdefghij"), SwitchString(u"abcdefgh"));
}

TEST(StringFunctions, EqualsAndCompareInEveryKind) {
  // Results for kinds 0..5 and an unknown kind (9).
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equals[7];
    int compareSign[7];
  };
  // Each column belongs to the kind at the same index in kinds below. Kind 2 sorts abc before ABC,
  // while 0 and 4 go by code units and put it after. For the unknown kind 9 String_Compare returns
  // 0 although String_Equals is false even for identical texts, so a 0 does not imply equality
  // there.
  const Case cases[] = {
      {u"abc", u"ABC", {false, true, false, true, false, true, false}, {1, 0, -1, 0, 1, 0, 0}},
      {u"a", u"B", {false, false, false, false, false, false, false}, {1, -1, -1, -1, 1, -1, 0}},
      {u"\u00E9", u"\u00C9", {false, false, false, true, false, false, false}, {1, 1, -1, 0, 1, 1, 0}},
      {u"abc", u"abc", {true, true, true, true, true, true, false}, {0, 0, 0, 0, 0, 0, 0}},
      {u"ab", u"abc", {false, false, false, false, false, false, false}, {-1, -1, -1, -1, -1, -1, 0}},
  };
  const int32_t kinds[7] = {0, 1, 2, 3, 4, 5, 9};
  // Only the sign is compared, since the size of the result differs between kinds.
  auto sign = [](int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (const Case& c : cases) {
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(testing::Message() << "case #" << (&c - cases) << " kind " << kinds[k]);
      EXPECT_EQ(String_Equals(c.a, c.b, kinds[k], English()), c.equals[k]);
      EXPECT_EQ(sign(String_Compare(c.a, c.b, kinds[k], English())), c.compareSign[k]);
    }
  }
  // kind 0 gives the code-unit difference itself
  EXPECT_EQ(String_Compare(u"a", u"B", 0), 31);
  EXPECT_EQ(String_Compare(u"abc", u"a", 4), 2); // a prefix: the difference of the lengths
  // a single control character compares by code unit in every kind, known or not
  for (int32_t kind : {0, 1, 2, 3, 4, 5, 9}) {
    EXPECT_EQ(String_Compare(u"\u0001", u"\u0002", kind, English()), -1);
    EXPECT_TRUE(String_Equals(u"\t", u"\t", kind, English()));
    EXPECT_FALSE(String_Equals(u"\t", u"\t ", kind, English()));
  }
  // The arguments are text and start for each side, then a common length and the kind. Here ABC at
  // position 2 meets abc without regard to case.
  EXPECT_EQ(String_Compare(u"xxABCyy", 2, u"abc", 0, 3, 5), 0);
  EXPECT_EQ(String_Compare(u"xxAB", 2, u"abc", 0, 3, 5), -1); // each side cut at its own end
  // A start past the end counts as an empty piece, which equals the empty string; only a negative
  // start throws.
  EXPECT_EQ(String_Compare(u"ab", 5, u"", 0, 3, 4), 0);
  EXPECT_THROW(String_Compare(u"ab", -1, u"", 0, 3, 4), EArgumentOutOfRangeException);
}

// Without settings the string functions map ASCII letters only, and so do their invariant forms.
// The single-character functions also map accented letters, even Char_ToLowerInvariant.
TEST(StringFunctions, CaseMappingAndCharacterClasses) {
  EXPECT_EQ(String_ToUpper(u"abc\u00E9", nullptr), u"ABC\u00E9");
  EXPECT_EQ(String_ToUpper(u"abc\u00E9", &English()), u"ABC\u00C9");
  EXPECT_EQ(String_ToLower(u"ABC\u00C9", nullptr), u"abc\u00C9");
  EXPECT_EQ(String_ToLower(u"ABC\u00C9", &English()), u"abc\u00E9");
  EXPECT_EQ(String_ToUpperInvariant(u"a\u00E9"), u"A\u00E9");
  EXPECT_EQ(String_ToLowerInvariant(u"A\u00C9"), u"a\u00C9");
  EXPECT_EQ(ToUpper(u"a\u00E9", 0), u"A\u00E9");
  EXPECT_EQ(ToUpper(u"a\u00E9", 1, English()), u"A\u00C9");
  EXPECT_EQ(Char_ToUpper(u'\u00E9'), u'\u00C9');
  EXPECT_EQ(Char_ToLowerInvariant(u'\u00C9'), u'\u00E9');
  EXPECT_EQ(Char_ToUpper(u'\u00DF'), u'\u00DF'); // no one-character upper case
  EXPECT_TRUE(Char_IsLetter(u'\u00E9'));
  EXPECT_FALSE(Char_IsLetter(u'1'));
  EXPECT_TRUE(Char_IsDigit(u'\u0663')); // Arabic-Indic three
  EXPECT_TRUE(Char_IsLetterOrDigit(u'7'));
  EXPECT_FALSE(Char_IsLetterOrDigit(u'_'));
  EXPECT_TRUE(Char_IsWhitespace(u'\u00A0'));
  EXPECT_FALSE(Char_IsWhitespace(u'x'));
  EXPECT_TRUE(Char_IsSurrogatePair0(u'\xD83D', u'\xDE00'));
  // The order matters: the high surrogate has to come first.
  EXPECT_FALSE(Char_IsSurrogatePair0(u'\xDE00', u'\xD83D'));
  // The pair decodes as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  EXPECT_EQ(Char_ConvertToUtf32(u'\xD83D', u'\xDE00'), 0x1F600);
  EXPECT_EQ(Char_ConvertFromUtf32(0x1F600), u"\U0001F600");
  EXPECT_EQ(Char_ConvertFromUtf32(0x41), u"A");
  EXPECT_THROW(Char_ConvertToUtf32(u'a', u'b'), EArgumentOutOfRangeException);
  // A surrogate value is not a character of its own and is refused, as is 0x110000 below, the
  // first value past the Unicode range.
  EXPECT_THROW(Char_ConvertFromUtf32(0xD800), EArgumentOutOfRangeException);
  EXPECT_THROW(Char_ConvertFromUtf32(0x110000), EArgumentOutOfRangeException);
}
