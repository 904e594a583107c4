#pragma once
// Colours as text: HTML/CSS colours of rich text, the colour attributes of legacy drawing markup
// and the colour codes of page header and footer texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/UIColor.h"

namespace sarvex {

class TExcelFile;

class THtmlColors {
public:
  // One of the sixteen HTML colour names (any case) or "#" with three or six hexadecimal
  // digits; anything else gives the empty colour. Never raises.
  static TUIColor GetColor(std::u16string_view text);
  // A colour keyword of CSS (the HTML colour names and their extended set, any case) as 0xRRGGBB;
  // false for any other text.
  static bool FindColorName(std::u16string_view name, uint32_t& rgb);
  // The colour's HTML name when it is exactly one of the sixteen, else "#rrggbb".
  static std::u16string GetColor(TUIColor color);
  // Reads the six-character colour code after position `pos` (the character that introduced
  // it) of a header or footer text and moves `pos` past it: RRGGBB, or a theme slot with a
  // signed percentage tint ("05-025").
  static void ReadHeaderColor(std::u16string_view text, int32_t& pos, TExcelColor& color);
  // "#RRGGBB" of the colour resolved in the workbook.
  static void WriteHeaderColor(const TExcelColor& color, TExcelFile* workbook, std::u16string& text);
};

} // namespace sarvex
