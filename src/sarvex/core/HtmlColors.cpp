/*
 * Converts colours to and from the texts used in HTML and in page headers and footers. Two name
 * tables serve different callers: the sixteen basic names work in both directions for GetColor,
 * while the larger CSS list is searched by FindColorName alone. Text that GetColor cannot read
 * ends as the empty colour, and a header code cut short ends as the automatic colour. The header
 * methods work on the caller's variables: ReadHeaderColor advances a position, and
 * WriteHeaderColor replaces a string.
 */
#include "sarvex/core/HtmlColors.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

namespace {

// Rgb is 0xRRGGBB without alpha. Names must be lower case, because the lookups lower-case the text
// they are given and then compare exactly.
struct TNamedColor {
  std::u16string_view Name;
  uint32_t Rgb;
};

// In the order in which a colour is tested against them when it is written.
constexpr std::array<TNamedColor, 16> NamedColors = {{
    {u"black", 0x000000},  {u"green", 0x008000}, {u"silver", 0xC0C0C0}, {u"lime", 0x00FF00},
    {u"gray", 0x808080},   {u"olive", 0x808000}, {u"white", 0xFFFFFF},  {u"yellow", 0xFFFF00},
    {u"maroon", 0x800000}, {u"navy", 0x000080},  {u"red", 0xFF0000},    {u"blue", 0x0000FF},
    {u"purple", 0x800080}, {u"teal", 0x008080},  {u"fuchsia", 0xFF00FF}, {u"aqua", 0x00FFFF},
}};

// The colour keywords of CSS (the HTML colour names with their extended set), in name order.
constexpr TNamedColor ExtendedColors[] = {
    {u"aliceblue", 0xF0F8FF}, {u"antiquewhite", 0xFAEBD7}, {u"aqua", 0x00FFFF}, {u"aquamarine", 0x7FFFD4},
    {u"azure", 0xF0FFFF}, {u"beige", 0xF5F5DC}, {u"bisque", 0xFFE4C4}, {u"black", 0x000000},
    {u"blanchedalmond", 0xFFEBCD}, {u"blue", 0x0000FF}, {u"blueviolet", 0x8A2BE2}, {u"brown", 0xA52A2A},
    {u"burlywood", 0xDEB887}, {u"cadetblue", 0x5F9EA0}, {u"chartreuse", 0x7FFF00}, {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50}, {u"cornflowerblue", 0x6495ED}, {u"cornsilk", 0xFFF8DC}, {u"crimson", 0xDC143C},
    {u"cyan", 0x00FFFF}, {u"darkblue", 0x00008B}, {u"darkcyan", 0x008B8B}, {u"darkgoldenrod", 0xB8860B},
    {u"darkgray", 0xA9A9A9}, {u"darkgreen", 0x006400}, {u"darkgrey", 0xA9A9A9}, {u"darkkhaki", 0xBDB76B},
    {u"darkmagenta", 0x8B008B}, {u"darkolivegreen", 0x556B2F}, {u"darkorange", 0xFF8C00},
    {u"darkorchid", 0x9932CC}, {u"darkred", 0x8B0000}, {u"darksalmon", 0xE9967A}, {u"darkseagreen", 0x8FBC8F},
    {u"darkslateblue", 0x483D8B}, {u"darkslategray", 0x2F4F4F}, {u"darkslategrey", 0x2F4F4F},
    {u"darkturquoise", 0x00CED1}, {u"darkviolet", 0x9400D3}, {u"deeppink", 0xFF1493}, {u"deepskyblue", 0x00BFFF},
    {u"dimgray", 0x696969}, {u"dimgrey", 0x696969}, {u"dodgerblue", 0x1E90FF}, {u"firebrick", 0xB22222},
    {u"floralwhite", 0xFFFAF0}, {u"forestgreen", 0x228B22}, {u"fuchsia", 0xFF00FF}, {u"gainsboro", 0xDCDCDC},
    {u"ghostwhite", 0xF8F8FF}, {u"gold", 0xFFD700}, {u"goldenrod", 0xDAA520}, {u"gray", 0x808080},
    {u"green", 0x008000}, {u"greenyellow", 0xADFF2F}, {u"grey", 0x808080}, {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xFF69B4}, {u"indianred", 0xCD5C5C}, {u"indigo", 0x4B0082}, {u"ivory", 0xFFFFF0},
    {u"khaki", 0xF0E68C}, {u"lavender", 0xE6E6FA}, {u"lavenderblush", 0xFFF0F5}, {u"lawngreen", 0x7CFC00},
    {u"lemonchiffon", 0xFFFACD}, {u"lightblue", 0xADD8E6}, {u"lightcoral", 0xF08080}, {u"lightcyan", 0xE0FFFF},
    {u"lightgoldenrodyellow", 0xFAFAD2}, {u"lightgray", 0xD3D3D3}, {u"lightgreen", 0x90EE90},
    {u"lightgrey", 0xD3D3D3}, {u"lightpink", 0xFFB6C1}, {u"lightsalmon", 0xFFA07A}, {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA}, {u"lightslategray", 0x778899}, {u"lightslategrey", 0x778899},
    {u"lightsteelblue", 0xB0C4DE}, {u"lightyellow", 0xFFFFE0}, {u"lime", 0x00FF00}, {u"limegreen", 0x32CD32},
    {u"linen", 0xFAF0E6}, {u"magenta", 0xFF00FF}, {u"maroon", 0x800000}, {u"mediumaquamarine", 0x66CDAA},
    {u"mediumblue", 0x0000CD}, {u"mediumorchid", 0xBA55D3}, {u"mediumpurple", 0x9370DB},
    {u"mediumseagreen", 0x3CB371}, {u"mediumslateblue", 0x7B68EE}, {u"mediumspringgreen", 0x00FA9A},
    {u"mediumturquoise", 0x48D1CC}, {u"mediumvioletred", 0xC71585}, {u"midnightblue", 0x191970},
    {u"mintcream", 0xF5FFFA}, {u"mistyrose", 0xFFE4E1}, {u"moccasin", 0xFFE4B5}, {u"navajowhite", 0xFFDEAD},
    {u"navy", 0x000080}, {u"oldlace", 0xFDF5E6}, {u"olive", 0x808000}, {u"olivedrab", 0x6B8E23},
    {u"orange", 0xFFA500}, {u"orangered", 0xFF4500}, {u"orchid", 0xDA70D6}, {u"palegoldenrod", 0xEEE8AA},
    {u"palegreen", 0x98FB98}, {u"paleturquoise", 0xAFEEEE}, {u"palevioletred", 0xDB7093},
    {u"papayawhip", 0xFFEFD5}, {u"peachpuff", 0xFFDAB9}, {u"peru", 0xCD853F}, {u"pink", 0xFFC0CB},
    {u"plum", 0xDDA0DD}, {u"powderblue", 0xB0E0E6}, {u"purple", 0x800080}, {u"rebeccapurple", 0x663399},
    {u"red", 0xFF0000}, {u"rosybrown", 0xBC8F8F}, {u"royalblue", 0x4169E1}, {u"saddlebrown", 0x8B4513},
    {u"salmon", 0xFA8072}, {u"sandybrown", 0xF4A460}, {u"seagreen", 0x2E8B57}, {u"seashell", 0xFFF5EE},
    {u"sienna", 0xA0522D}, {u"silver", 0xC0C0C0}, {u"skyblue", 0x87CEEB}, {u"slateblue", 0x6A5ACD},
    {u"slategray", 0x708090}, {u"slategrey", 0x708090}, {u"snow", 0xFFFAFA}, {u"springgreen", 0x00FF7F},
    {u"steelblue", 0x4682B4}, {u"tan", 0xD2B48C}, {u"teal", 0x008080}, {u"thistle", 0xD8BFD8},
    {u"tomato", 0xFF6347}, {u"turquoise", 0x40E0D0}, {u"violet", 0xEE82EE}, {u"wheat", 0xF5DEB3},
    {u"white", 0xFFFFFF}, {u"whitesmoke", 0xF5F5F5}, {u"yellow", 0xFFFF00}, {u"yellowgreen", 0x9ACD32}
};

// FindColorName searches this table by halving, which needs names in ascending order. A keyword
// inserted at the wrong place, or twice, should be caught here or by eye: a wrong order stops the
// build, equal neighbours do not.
static_assert(std::is_sorted(std::begin(ExtendedColors), std::end(ExtendedColors),
                             [](const TNamedColor& a, const TNamedColor& b) { return a.Name < b.Name; }));

// Accepts both cases and returns -1 for any other character, which callers must test before using
// the value.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendHex2(std::u16string& out, uint8_t value, const char16_t* digits) {
  out += digits[value >> 4];
  out += digits[value & 15];
}

} // namespace

bool THtmlColors::FindColorName(std::u16string_view name, uint32_t& rgb) {
  // The longest keyword, lightgoldenrodyellow, has 20 characters, so a longer text cannot match
  // and the buffer below needs no allocation. A longer keyword in the table would need both
  // numbers raised.
  if (name.empty() || name.size() > 20) return false;
  char16_t lower[20];
  for (size_t i = 0; i < name.size(); ++i)
    lower[i] = name[i] >= u'A' && name[i] <= u'Z' ? static_cast<char16_t>(name[i] - u'A' + u'a') : name[i];
  const std::u16string_view key(lower, name.size());
  // lower_bound gives the first name not less than the key, which need not be equal to it: "blu"
  // lands on "blue" and is rejected by the comparison below. On failure rgb keeps the caller's
  // value.
  const auto found = std::lower_bound(std::begin(ExtendedColors), std::end(ExtendedColors), key,
                                      [](const TNamedColor& c, std::u16string_view k) { return c.Name < k; });
  if (found == std::end(ExtendedColors) || found->Name != key) return false;
  rgb = found->Rgb;
  return true;
}

TUIColor THtmlColors::GetColor(std::u16string_view text) {
  if (text.empty()) return TUIColor::Empty();
  if (text[0] == u'#') {
    int components[3] = {0, 0, 0};
    if (text.size() == 4) {
      for (size_t i = 0; i < 3; ++i) {
        const int d = HexDigit(text[i + 1]);
        if (d < 0) return TUIColor::Empty();
        // A single digit stands for the same digit twice: "#f80" gives 255, 136 and 0, as
        // "#ff8800" does.
        components[i] = d * 16 + d;
      }
    } else {
      for (size_t i = 0; i < 6 && i + 1 < text.size(); ++i) {
        const int d = HexDigit(text[i + 1]);
        if (d < 0) return TUIColor::Empty();
        // Digits come in pairs, one pair for each component, the high half first: in "#ff8000" the
        // digits 8 and 0 have i = 2 and 3, so both go to components[1] and make 128.
        components[i / 2] += i % 2 == 0 ? d << 4 : d;
      }
    }
    return TUIColor::FromArgb(components[0], components[1], components[2]);
  }
  // Names are matched against the sixteen basic ones here, so "orange" gives the empty colour
  // although FindColorName knows it.
  std::u16string lower(text);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  for (const TNamedColor& n : NamedColors)
    if (n.Name == lower) return TUIColor::FromArgb(0xFF000000u | n.Rgb);
  return TUIColor::Empty();
}

std::u16string THtmlColors::GetColor(TUIColor color) {
  // The same opaque value is built as when reading, so a basic name read by the other GetColor is
  // written back as that name. The "#" form below has no place for alpha.
  for (const TNamedColor& n : NamedColors)
    if (color == TUIColor::FromArgb(0xFF000000u | n.Rgb)) return std::u16string(n.Name);
  std::u16string s = u"#";
  AppendHex2(s, color.R(), u"0123456789abcdef");
  AppendHex2(s, color.G(), u"0123456789abcdef");
  AppendHex2(s, color.B(), u"0123456789abcdef");
  return s;
}

void THtmlColors::ReadHeaderColor(std::u16string_view text, int32_t& pos, TExcelColor& color) {
  // A position of -1 is valid and means that the code starts at index 0.
  if (pos < -1) throw EArgumentOutOfRangeException(u"Index out of bounds");
  // The sum is 64-bit so that a position near the int32_t maximum cannot overflow.
  const int64_t start = int64_t(pos) + 1;
  if (static_cast<int64_t>(text.size()) <= start + 6) {
    pos = static_cast<int32_t>(text.size());
    color = TExcelColor::Automatic();
    return;
  }
  const std::u16string_view code = text.substr(static_cast<size_t>(start), 6);
  // The position moves before the code is decoded, so both forms below leave it on the character
  // after the code. With pos = 1 at the K of "&KFF0000Text", start is 2 and pos becomes 8, the T.
  pos = static_cast<int32_t>(start + 6);
  // A sign is no hexadecimal digit, so one in third place marks the theme form. "05-025" splits
  // into slot 5 and percentage -25, which gives a tint of -0.25.
  if (code[2] == u'+' || code[2] == u'-') {
    const int32_t slot = Convert::ToInt32(code.substr(0, 2));
    const int32_t percent = Convert::ToInt32(code.substr(2, 4));
    color = TExcelColor::FromTheme(static_cast<TThemeColor>(slot), percent / 100.0);
    return;
  }
  // Takes the two digits at offset i: "FF8000" read at 0, 2 and 4 gives 255, 128 and 0.
  const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(VevMisc::HexToNumber(code.substr(i, 2))); };
  color = TExcelColor::FromArgb(byteAt(0), byteAt(2), byteAt(4), 0);
}

void THtmlColors::WriteHeaderColor(const TExcelColor& color, TExcelFile* workbook, std::u16string& text) {
  // Theme colours are resolved through the workbook first, so the text holds plain RGB and no
  // longer follows the theme.
  const TUIColor c = color.ToColor(workbook);
  std::u16string s(1, u'#');
  AppendHex2(s, c.R(), u"0123456789ABCDEF");
  AppendHex2(s, c.G(), u"0123456789ABCDEF");
  AppendHex2(s, c.B(), u"0123456789ABCDEF");
  text = std::move(s);
}

} // namespace sarvex
