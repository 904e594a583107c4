/*
 * Builds font records and compares them field by field, with no state beyond the record itself.
 */
#include "sarvex/core/VevFont.h"

namespace sarvex {

TVevFont TVevFont::Create(std::u16string name, int32_t size20, const TExcelColor& color, TVevFontStyles style,
                          TVevUnderline underline, uint8_t family, uint8_t charSet, TFontScheme scheme) {
  TVevFont f;
  f.Name = std::move(name);
  f.Size20 = size20;
  f.Color = color;
  f.Style = style;
  f.Underline = underline;
  f.Family = family;
  f.CharSet = charSet;
  f.Scheme = scheme;
  return f;
}

TVevFont TVevFont::Null() {
  // The empty name alone makes IsNull true. Equals still compares the other fields, so a default
  // font whose name was cleared is null yet differs from this one in size and colour.
  return Create(std::u16string(), -1, TExcelColor::Get_Automatic(), TVevFontStyles::None, TVevUnderline::None, 0, 0,
                TFontScheme::None);
}

bool TVevFont::Equals(const TVevFont& other) const {
  return Name == other.Name && Size20 == other.Size20 && Color == other.Color && Style == other.Style &&
         Underline == other.Underline && Family == other.Family && CharSet == other.CharSet && Scheme == other.Scheme;
}

} // namespace sarvex
