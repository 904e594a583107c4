/*
 * Turns a text into its case number through a separate lookup per function, each over a table of
 * only the texts listed for it. The tables are computed during compilation, so a call costs one
 * hash, a binary search and a text comparison. A text that only another function lists gives 0
 * here, even though it has a case number.
 */
#include "sarvex/xlsx/XlsAdapterSwitch.h"

#include <algorithm>
#include <span>

#include "sarvex/core/Hashing.h"

namespace sarvex::XlsAdapterSwitch {

namespace {

struct TEntry {
  // Signed, so the sort and the search must both compare it as a signed number.
  int32_t Hash;
  int32_t CaseNumber;
};

// A function's texts as entries sorted by hash, built at compile time.
template <size_t N>
consteval std::array<TEntry, N> MakeTable(const std::u16string_view (&texts)[N]) {
  std::array<TEntry, N> table{};
  // A listed text that is missing from Vocabulary stops the build here, so add it there first.
  for (size_t i = 0; i < N; ++i) table[i] = {SwitchHash(texts[i]), Case(texts[i])};
  std::sort(table.begin(), table.end(), [](const TEntry& a, const TEntry& b) { return a.Hash < b.Hash; });
  return table;
}

int32_t Find(std::span<const TEntry> table, std::u16string_view text) {
  const int32_t hash = SwitchHash(text);
  // Lands on the first entry with this hash; the sort puts equal hashes side by side, so the loop
  // meets every candidate. For u"b" the entry holds 3, and Vocabulary[2] is compared.
  auto it = std::lower_bound(table.begin(), table.end(), hash,
                             [](const TEntry& e, int32_t h) { return e.Hash < h; });
  // The hash only narrows the search: the text itself decides.
  for (; it != table.end() && it->Hash == hash; ++it)
    if (Vocabulary[it->CaseNumber - 1] == text) return it->CaseNumber;
  // Case numbers start at 1, so 0 cannot be mistaken for a match.
  return 0;
}

// The table is static because Find receives only a view of it.
#define SARVEX_SWITCH(name, ...)                                         \
  int32_t name(std::u16string_view text) {                               \
    static constexpr std::u16string_view texts[] = {__VA_ARGS__};        \
    static constexpr auto table = MakeTable(texts);                      \
    return Find(table, text);                                            \
  }

} // namespace

// These two stand first in Vocabulary, so they give 1 and 2.
SARVEX_SWITCH(HashReadAlternateContent, McChoice, McFallback)
SARVEX_SWITCH(HashReadFont, u"b", u"charset", u"color", u"condense", u"extend", u"family", u"i", u"name", u"outline",
              u"rFont", u"scheme", u"shadow", u"strike", u"sz", u"u", u"vertAlign", u"double", u"doubleAccounting",
              u"none", u"single", u"singleAccounting", u"subscript", u"superscript")
SARVEX_SWITCH(HashGetFontScheme, u"major", u"minor")
SARVEX_SWITCH(HashLoadFromXml, u"gradientFill", u"patternFill", u"bottom", u"diagonal", u"horizontal", u"left",
              u"right", u"top", u"vertical")
SARVEX_SWITCH(HashLoadGradient, u"path")
SARVEX_SWITCH(HashLoadPattern, u"bgColor", u"fgColor")
SARVEX_SWITCH(HashGetPattern, u"darkDown", u"darkGray", u"darkGrid", u"darkHorizontal", u"darkTrellis", u"darkUp",
              u"darkVertical", u"gray0625", u"gray125", u"lightDown", u"lightGray", u"lightGrid", u"lightHorizontal",
              u"lightTrellis", u"lightUp", u"lightVertical", u"mediumGray", u"solid")
SARVEX_SWITCH(HashGetBorderStyle, u"dashDot", u"dashDotDot", u"dashed", u"dotted", u"double", u"hair", u"medium",
              u"mediumDashDot", u"mediumDashDotDot", u"mediumDashed", u"slantDashDot", u"thick", u"thin")
SARVEX_SWITCH(HashReadActualSST, u"si")
SARVEX_SWITCH(HashReadGradientStop, u"color")

#undef SARVEX_SWITCH

} // namespace sarvex::XlsAdapterSwitch
