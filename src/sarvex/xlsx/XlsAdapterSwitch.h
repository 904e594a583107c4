#pragma once
// Turns element names (and a few attribute values) into small case numbers for the XML readers
// to branch on. A name is looked up by its 32-bit hash and then compared in full, so a name
// outside the vocabulary whose hash collides with a known one still gives 0.
#include <iterator>
#include <cstdint>
#include <string_view>

namespace sarvex::XlsAdapterSwitch {

#define SARVEX_NS_MC u"http://schemas.openxmlformats.org/markup-compatibility/2006"

// Every text the dispatch knows; a text's case number is its position here plus one, the same in
// every function. Texts are exact: case matters.
inline constexpr std::u16string_view Vocabulary[] = {
    SARVEX_NS_MC u":Choice", SARVEX_NS_MC u":Fallback",
    // font children and their values
    u"b", u"charset", u"color", u"condense", u"extend", u"family", u"i", u"name", u"outline", u"rFont", u"scheme",
    u"shadow", u"strike", u"sz", u"u", u"vertAlign", u"double", u"doubleAccounting", u"none", u"single",
    u"singleAccounting", u"subscript", u"superscript", u"major", u"minor",
    // fills and borders
    u"gradientFill", u"patternFill", u"bottom", u"diagonal", u"horizontal", u"left", u"right", u"top", u"vertical",
    u"path", u"bgColor", u"fgColor", u"darkDown", u"darkGray", u"darkGrid", u"darkHorizontal", u"darkTrellis",
    u"darkUp", u"darkVertical", u"gray0625", u"gray125", u"lightDown", u"lightGray", u"lightGrid",
    u"lightHorizontal", u"lightTrellis", u"lightUp", u"lightVertical", u"mediumGray", u"solid", u"dashDot",
    u"dashDotDot", u"dashed", u"dotted", u"hair", u"medium", u"mediumDashDot", u"mediumDashDotDot",
    u"mediumDashed", u"slantDashDot", u"thick", u"thin",
    // shared strings and gradient stops
    u"si", u"stop",
};

inline constexpr std::u16string_view McChoice = SARVEX_NS_MC u":Choice";
inline constexpr std::u16string_view McFallback = SARVEX_NS_MC u":Fallback";

#undef SARVEX_NS_MC

// The case number of a known text; a text outside the vocabulary does not compile.
consteval int32_t Case(std::u16string_view text) {
  for (size_t i = 0; i < std::size(Vocabulary); ++i)
    if (Vocabulary[i] == text) return static_cast<int32_t>(i + 1);
  throw "text outside the dispatch vocabulary";
}

// Each function gives the case number of one of its texts, or 0.
int32_t HashReadAlternateContent(std::u16string_view text);
int32_t HashReadFont(std::u16string_view text);
int32_t HashGetFontScheme(std::u16string_view text);
int32_t HashLoadFromXml(std::u16string_view text);
int32_t HashLoadGradient(std::u16string_view text);
int32_t HashLoadPattern(std::u16string_view text);
int32_t HashGetPattern(std::u16string_view text);
int32_t HashGetBorderStyle(std::u16string_view text);
int32_t HashReadActualSST(std::u16string_view text);
int32_t HashReadGradientStop(std::u16string_view text);

} // namespace sarvex::XlsAdapterSwitch
