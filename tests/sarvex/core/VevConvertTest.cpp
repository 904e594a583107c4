/*
 * Checks the conversion of cell values to text, the strict reading of xlsx boolean words, and the
 * hash-keyed word tables that turn a string into a case number. The boolean cases and the
 * HashToXlsxBoolean rows touch the same vocabulary from two sides, so a change to that word list
 * shows up in both tests. The last test builds one-entry tables by hand to reach the text
 * comparison behind a hash match.
 */
#include "sarvex/core/VevConvert.h"

#include <gtest/gtest.h>

#include "sarvex/core/CoreSwitch.h"
#include "sarvex/core/Hashing.h"

namespace sarvex {
namespace {

TEST(VevConvertTest, CellValuesAsText) {
  const TSarvexFormatSettings& invariant = TSarvexFormatSettings::Invariant();
  EXPECT_EQ(VevConvert::ToString(TCellValue(), invariant), u"");
  EXPECT_EQ(VevConvert::ToString(TCellValue(true), invariant), u"TRUE");
  EXPECT_EQ(VevConvert::ToString(TCellValue(false), invariant), u"FALSE");
  EXPECT_EQ(VevConvert::ToString(TCellValue(1.5), invariant), u"1.5");
  EXPECT_EQ(VevConvert::ToString(TCellValue(u"abc"), invariant), u"abc");
  EXPECT_EQ(VevConvert::ToStringWithArrays(TCellValue(u"abc"), invariant), u"abc");
  // For a value that is no array both routes must agree, so this compares against ToSimpleString
  // instead of a fixed word.
  EXPECT_EQ(VevConvert::ToStringWithArrays(TCellValue(true), invariant),
            TCellValue(true).ToSimpleString(invariant));
}

TEST(VevConvertTest, XlsxBooleans) {
  for (std::u16string_view yes : {u"1", u"true", u"on"}) EXPECT_TRUE(VevConvert::ToXlsxBoolean(yes));
  for (std::u16string_view no : {u"0", u"false", u"off"}) EXPECT_FALSE(VevConvert::ToXlsxBoolean(no));
  // Matching is exact: other capitals, the empty string and the number 2 are refused with an
  // exception.
  for (std::u16string_view bad : {u"TRUE", u"On", u"yes", u"", u"2"}) {
    try {
      VevConvert::ToXlsxBoolean(bad);
      // ADD_FAILURE records the miss and lets the loop go on, so the remaining words are still
      // tried.
      ADD_FAILURE() << "accepted";
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(e.Message(), u"Invalid cell value: \"" + std::u16string(bad) + u"\"");
    }
  }
}

TEST(CoreSwitchTest, KnownWordsGiveTheirCasesOthersZero) {
  using namespace CoreSwitch;
  struct Case {
    // The switch to call travels with its word, so one table covers several vocabularies.
    int32_t (*Switch)(std::u16string_view);
    std::u16string_view Word;
    int32_t Expected;
  };
  const Case cases[] = {
      {HashToXlsxBoolean, u"0", 1},
      {HashToXlsxBoolean, u"true", 86},
      {HashToXlsxBoolean, u"yes", 0},
      {HashToXlsxBoolean, u"True", 0},
      {HashAnalyzeRef, u"#this row", 24},
      {HashAnalyzeRef, u"#totals", 25},
      {HashAnalyzeRef, u"#all ", 0},
      {HashDoFont, u"point-size", 71},
      {HashDoFont, u"face", 53},
      {HashGetFontIndex, u"h1", 59},
      {HashGetFontIndex, u"h6", 64},
      {HashGetFontIndex, u"/h3", 11},
      {HashGetFontIndex, u"/u", 28},
      {HashGetFontIndex, u"strong", 82},
      {HashGetFontIndex, u"/font", 8},
      {HashGetFontIndex, u"h7", 0},
      {HashGetColor, u"fuchsia", 56},
      {HashGetColor, u"yellow", 91},
      {HashGetColor, u"orange", 0},
      {HashEvaluate, u"contents", 51},
      {HashEvaluate, u"type", 27},
      {HashGetInternal, u"_xlnm._FilterDatabase", 29},
      {HashGetInternal, u"_xlnm.Sheet_Title", 42},
      {HashGetInternal, u"_xlnm.print_area", 0},
      // A word of another switch is unknown here.
      {HashGetColor, u"on", 0},
  };
  // Narrowing char by char is enough for the failure text because the words are plain ASCII.
  for (const Case& c : cases) EXPECT_EQ(c.Switch(c.Word), c.Expected) << std::string(c.Word.begin(), c.Word.end());
  EXPECT_EQ(Case_xlnm_Print_Area, 39);
  EXPECT_EQ(Case_close_strike, 20);
}

// A word whose hash matches an entry but whose text differs is no hit.
TEST(CoreSwitchTest, AHashHitIsConfirmedByTheText) {
  using namespace CoreSwitch;
  // An entry filed under the hash of "blue": the stand-in for a word that collides with "blue".
  constexpr std::array<TSwitchEntry, 1> table{TSwitchEntry{SwitchHash(u"blue"), u"other", 7}};
  // The hash lookup lands on the entry, then "blue" is compared with "other" and the result is 0,
  // not 7.
  EXPECT_EQ(FindWord(table, u"blue"), 0);
  EXPECT_EQ(FindWord(table, u"other"), 0); // its own hash differs
  constexpr std::array<TSwitchEntry, 1> right{CoreSwitch::Entry(u"blue", 7)};
  EXPECT_EQ(FindWord(right, u"blue"), 7);
}

} // namespace
} // namespace sarvex
