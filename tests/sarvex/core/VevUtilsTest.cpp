/*
 * Checks small helpers against literal inputs: unquoting, array comparison, modulo, Windows-1252
 * and surrogate handling, a sortable list of doubles and a case-blind string comparer. The tests
 * share no state, so each can be changed alone. Many cases sit on an edge, such as absent arrays
 * or offsets outside the data.
 */
#include "sarvex/core/VevUtils.h"

#include <gtest/gtest.h>

#include "sarvex/core/FormulaValue.h"

namespace sarvex {
namespace {

TEST(VevUtils, UnQuote) {
  // A leading quote costs the text its last character too, so "'abc" gives "ab". A doubled quote
  // becomes one, and a lone quote comes back as it is.
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"'It''s'", u"It's"}, {u"abc", u"abc"}, {u"'abc'x", u"abcx"}, {u"'", u"'"}, {u"", u""}, {u"'abc", u"ab"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(VevUtils::UnQuote(in, u'\''), out);
}

TEST(VevUtils, ArrayComparisons) {
  using Bytes = std::optional<std::vector<uint8_t>>;
  using Ints = std::optional<std::vector<int32_t>>;
  // An absent array sorts before a present but empty one.
  EXPECT_EQ(VevUtils::CompareArray(Bytes(), Bytes(std::vector<uint8_t>{})), -1);
  EXPECT_EQ(VevUtils::CompareArray(Bytes(), Bytes()), 0);
  EXPECT_EQ(VevUtils::CompareArray(Ints({1, 2}), Ints({1, 3})), -1);
  // Length decides before content: one element sorts before two, although 5 is greater than 1.
  EXPECT_EQ(VevUtils::CompareArray(Ints(std::vector<int32_t>{5}), Ints({1, 2})), -1);
  EXPECT_EQ(VevUtils::CompareArray(Ints({1, 3}), Ints({1, 2})), 1);
  const std::vector<uint8_t> a{1, 2, 3, 4}, b{9, 2, 3};
  EXPECT_TRUE(VevUtils::CompareMem(a, 1, b, 1, 2));
  EXPECT_FALSE(VevUtils::CompareMem(a, 1, b, 1, 3)); // past the end of b
  EXPECT_FALSE(VevUtils::CompareMem(a, -1, b, 0, 1));
  EXPECT_TRUE(VevUtils::CompareMem(std::vector<uint8_t>{}, std::vector<uint8_t>{}));
  EXPECT_FALSE(VevUtils::CompareMem(a, b));
}

TEST(VevUtils, ModuloAndRounding) {
  EXPECT_EQ(VevUtils::MathMod(7, 3), 1);
  // -7 is -3 * 3 + 2, so the result is 2, where the C++ % operator would give -1.
  EXPECT_EQ(VevUtils::MathMod(-7, 3), 2);
  EXPECT_EQ(VevUtils::MathMod(-1, 360), 359);
  EXPECT_EQ(VevUtils::RoundForCompare(0.1 + 0.2), VevUtils::RoundForCompare(0.3));
}

TEST(CharUtils, SurrogatesAndWin1252) {
  EXPECT_EQ(CharUtils::GetUniFromWin1252(128), u'\u20AC');
  EXPECT_EQ(CharUtils::GetUniFromWin1252(129), u'\u0081');
  EXPECT_EQ(CharUtils::GetUniFromWin1252(159), u'\u0178');
  EXPECT_EQ(CharUtils::GetUniFromWin1252(65), u'A');
  EXPECT_EQ(CharUtils::GetUniFromWin1252(255), u'\u00FF');
  // Three units: the letter, then the high and low surrogates at 1 and 2, so a pair starts at
  // index 1 alone.
  const std::u16string s = u"a\U0001F600";
  EXPECT_TRUE(CharUtils::IsSurrogatePair(s, 1));
  EXPECT_FALSE(CharUtils::IsSurrogatePair(s, 2));
  EXPECT_FALSE(CharUtils::IsSurrogatePair(s, -1));
  EXPECT_FALSE(CharUtils::IsSurrogatePair(s, 9));
}

TEST(TDoubleList, SortsAndBecomesAColumn) {
  TDoubleList list;
  for (double v : {3.0, -1.0, 2.5}) list.Add(v);
  list.Sort();
  EXPECT_EQ(list.ToArray(), (std::vector<double>{-1.0, 2.5, 3.0}));
  const TFormulaValue column = list.ToFormulaValue();
  EXPECT_EQ(column.GetLength(0), 3);
  EXPECT_EQ(column.GetLength(1), 1);
  EXPECT_EQ(column.GetItems(2, 0).AsNumber(), 3.0);
}

TEST(TCaseInsensitiveStringComparer, AsciiLettersOnly) {
  const auto& c = *TCaseInsensitiveStringComparer::Instance();
  EXPECT_TRUE(c.Equals(u"abc", u"ABC"));
  // Strings that compare equal must hash alike, or the SHEET1 lookup below would miss the entry
  // stored as Sheet1.
  EXPECT_EQ(c.GetHashCode(u"abc"), c.GetHashCode(u"ABC"));
  EXPECT_FALSE(c.Equals(u"\u00e9", u"\u00c9"));
  EXPECT_LT(c.Compare(u"ab", u"ABC"), 0);
  TCaseInsensitiveHashtableStrInt sheets;
  sheets.Add(u"Sheet1", 1);
  EXPECT_EQ(sheets.GetItem(u"SHEET1"), 1);
}

} // namespace
} // namespace sarvex
