#pragma once
// Switches over fixed words: each returns the case number of a word of its table, or 0 for any
// other word. A word is found by its hash, computed for the tables at compile time, and a hit is
// confirmed by comparing the text. Case numbers are shared by all switches.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "sarvex/core/Hashing.h"

namespace sarvex::CoreSwitch {

struct TSwitchEntry {
  int32_t Hash;
  std::u16string_view Word;
  int32_t Case;
};

// An entry whose hash is computed at compile time.
constexpr TSwitchEntry Entry(std::u16string_view word, int32_t caseNumber) {
  return {SwitchHash(word), word, caseNumber};
}

// A table sorted by hash for FindWord.
template <size_t N>
constexpr std::array<TSwitchEntry, N> Sorted(std::array<TSwitchEntry, N> table) {
  std::ranges::sort(table, {}, &TSwitchEntry::Hash);
  return table;
}

// Within one table no two words share a hash, so a hash hit names one candidate.
template <size_t N>
constexpr bool DistinctHashes(const std::array<TSwitchEntry, N>& table) {
  for (size_t i = 1; i < N; ++i)
    if (table[i - 1].Hash == table[i].Hash) return false;
  return true;
}

// The case of the entry with the word's hash when its text is the word, else 0.
template <size_t N>
int32_t FindWord(const std::array<TSwitchEntry, N>& table, std::u16string_view word) {
  const int32_t hash = SwitchHash(word);
  const auto it = std::ranges::lower_bound(table, hash, {}, &TSwitchEntry::Hash);
  return it != table.end() && it->Hash == hash && it->Word == word ? it->Case : 0;
}

inline constexpr int32_t Case_0 = 1;
inline constexpr int32_t Case_1 = 2;
inline constexpr int32_t Case_all = 3;
inline constexpr int32_t Case_close_b = 4;
inline constexpr int32_t Case_close_big = 5;
inline constexpr int32_t Case_data = 6;
inline constexpr int32_t Case_close_em = 7;
inline constexpr int32_t Case_close_font = 8;
inline constexpr int32_t Case_close_h1 = 9;
inline constexpr int32_t Case_close_h2 = 10;
inline constexpr int32_t Case_close_h3 = 11;
inline constexpr int32_t Case_close_h4 = 12;
inline constexpr int32_t Case_close_h5 = 13;
inline constexpr int32_t Case_close_h6 = 14;
inline constexpr int32_t Case_headers = 15;
inline constexpr int32_t Case_close_i = 16;
inline constexpr int32_t Case_on = 17;
inline constexpr int32_t Case_close_s = 18;
inline constexpr int32_t Case_close_small = 19;
inline constexpr int32_t Case_close_strike = 20;
inline constexpr int32_t Case_close_strong = 21;
inline constexpr int32_t Case_close_sub = 22;
inline constexpr int32_t Case_close_sup = 23;
inline constexpr int32_t Case_this_row = 24;
inline constexpr int32_t Case_totals = 25;
inline constexpr int32_t Case_close_tt = 26;
inline constexpr int32_t Case_type = 27;
inline constexpr int32_t Case_close_u = 28;
inline constexpr int32_t Case_xlnm__FilterDatabase = 29;
inline constexpr int32_t Case_xlnm_Auto_Activate = 30;
inline constexpr int32_t Case_xlnm_Auto_Close = 31;
inline constexpr int32_t Case_xlnm_Auto_Deactivate = 32;
inline constexpr int32_t Case_xlnm_Auto_Open = 33;
inline constexpr int32_t Case_xlnm_Consolidate_Area = 34;
inline constexpr int32_t Case_xlnm_Criteria = 35;
inline constexpr int32_t Case_xlnm_Data_Form = 36;
inline constexpr int32_t Case_xlnm_Database = 37;
inline constexpr int32_t Case_xlnm_Extract = 38;
inline constexpr int32_t Case_xlnm_Print_Area = 39;
inline constexpr int32_t Case_xlnm_Print_Titles = 40;
inline constexpr int32_t Case_xlnm_Recorder = 41;
inline constexpr int32_t Case_xlnm_Sheet_Title = 42;
inline constexpr int32_t Case_address = 43;
inline constexpr int32_t Case_aqua = 44;
inline constexpr int32_t Case_b = 45;
inline constexpr int32_t Case_big = 46;
inline constexpr int32_t Case_black = 47;
inline constexpr int32_t Case_blue = 48;
inline constexpr int32_t Case_col = 49;
inline constexpr int32_t Case_color = 50;
inline constexpr int32_t Case_contents = 51;
inline constexpr int32_t Case_em = 52;
inline constexpr int32_t Case_face = 53;
inline constexpr int32_t Case_false = 54;
inline constexpr int32_t Case_font = 55;
inline constexpr int32_t Case_fuchsia = 56;
inline constexpr int32_t Case_gray = 57;
inline constexpr int32_t Case_green = 58;
inline constexpr int32_t Case_h1 = 59;
inline constexpr int32_t Case_h2 = 60;
inline constexpr int32_t Case_h3 = 61;
inline constexpr int32_t Case_h4 = 62;
inline constexpr int32_t Case_h5 = 63;
inline constexpr int32_t Case_h6 = 64;
inline constexpr int32_t Case_i = 65;
inline constexpr int32_t Case_lime = 66;
inline constexpr int32_t Case_maroon = 67;
inline constexpr int32_t Case_navy = 68;
inline constexpr int32_t Case_off = 69;
inline constexpr int32_t Case_olive = 70;
inline constexpr int32_t Case_point_size = 71;
inline constexpr int32_t Case_prefix = 72;
inline constexpr int32_t Case_protect = 73;
inline constexpr int32_t Case_purple = 74;
inline constexpr int32_t Case_red = 75;
inline constexpr int32_t Case_row = 76;
inline constexpr int32_t Case_s = 77;
inline constexpr int32_t Case_silver = 78;
inline constexpr int32_t Case_size = 79;
inline constexpr int32_t Case_small = 80;
inline constexpr int32_t Case_strike = 81;
inline constexpr int32_t Case_strong = 82;
inline constexpr int32_t Case_sub = 83;
inline constexpr int32_t Case_sup = 84;
inline constexpr int32_t Case_teal = 85;
inline constexpr int32_t Case_true = 86;
inline constexpr int32_t Case_tt = 87;
inline constexpr int32_t Case_u = 88;
inline constexpr int32_t Case_white = 89;
inline constexpr int32_t Case_width = 90;
inline constexpr int32_t Case_yellow = 91;

// "0", "1", "on", "off", "true", "false".
int32_t HashToXlsxBoolean(std::u16string_view word);
// The special items of structured table references ("#all", "#data", ...).
int32_t HashAnalyzeRef(std::u16string_view word);
// Attributes of the font tag of rich text read from HTML.
int32_t HashDoFont(std::u16string_view word);
// Tags of rich text read from HTML, opening and closing.
int32_t HashGetFontIndex(std::u16string_view word);
// The sixteen basic HTML colour names.
int32_t HashGetColor(std::u16string_view word);
// The information types of the worksheet function that describes a cell.
int32_t HashEvaluate(std::u16string_view word);
// The built-in defined names of XLSX files ("_xlnm.Print_Area", ...).
int32_t HashGetInternal(std::u16string_view word);

} // namespace sarvex::CoreSwitch
