#pragma once
// The font of the workbook model: of a cell format, of a rich-string run and of a table-style
// element. A plain value record.
#include <cstdint>
#include <string>

#include "sarvex/core/ExcelColor.h"

namespace sarvex {

// Style flags; bit n of the 16-bit word is flag n.
enum class TVevFontStyles : uint16_t {
  None = 0,
  Bold = 1 << 0,
  Italic = 1 << 1,
  StrikeOut = 1 << 2,
  Superscript = 1 << 3,
  Subscript = 1 << 4,
  Outline = 1 << 5,
  Shadow = 1 << 6,
  Condense = 1 << 7,
  Extend = 1 << 8,
  All = 0x01FF,
};
// One flag of the set, as the conditional-format font names it: the same type.
using TVevFontStyle = TVevFontStyles;

constexpr TVevFontStyles operator|(TVevFontStyles a, TVevFontStyles b) {
  return static_cast<TVevFontStyles>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
constexpr TVevFontStyles operator&(TVevFontStyles a, TVevFontStyles b) {
  return static_cast<TVevFontStyles>(static_cast<uint16_t>(a) & static_cast<uint16_t>(b));
}
constexpr TVevFontStyles operator~(TVevFontStyles a) {
  return static_cast<TVevFontStyles>(~static_cast<uint16_t>(a) & 0x01FF);
}
constexpr TVevFontStyles& operator|=(TVevFontStyles& a, TVevFontStyles b) { return a = a | b; }
constexpr TVevFontStyles& operator&=(TVevFontStyles& a, TVevFontStyles b) { return a = a & b; }
// True when every flag of `flags` is in `set`.
constexpr bool HasStyles(TVevFontStyles set, TVevFontStyles flags) { return (set & flags) == flags; }

enum class TVevUnderline : int32_t { None = 0, Single = 1, Double = 2, SingleAccounting = 3, DoubleAccounting = 4 };

enum class TFontScheme : int32_t { None = 0, Minor = 1, Major = 2 };

struct TVevFont {
  // An empty name marks the null font.
  std::u16string Name = u"Arial";
  int32_t Size20 = 200;
  TExcelColor Color = TExcelColor::FromAutomatic(TAutomaticColor::Font);
  TVevFontStyles Style = TVevFontStyles::None;
  TVevUnderline Underline = TVevUnderline::None;
  uint8_t Family = 0;
  uint8_t CharSet = 0;
  TFontScheme Scheme = TFontScheme::None;

  // Arial 10 pt in the automatic font colour.
  static TVevFont Create() { return TVevFont(); }
  static TVevFont Create(std::u16string name, int32_t size20, const TExcelColor& color, TVevFontStyles style,
                         TVevUnderline underline, uint8_t family, uint8_t charSet, TFontScheme scheme);
  static TVevFont Null();
  bool IsNull() const { return Name.empty(); }
  bool HasValue() const { return !Name.empty(); }
  void CopyTo(TVevFont& dest) const { dest = *this; }

  bool Equals(const TVevFont& other) const;
  friend bool operator==(const TVevFont& a, const TVevFont& b) { return a.Equals(b); }
};

} // namespace sarvex
