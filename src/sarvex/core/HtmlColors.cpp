#include "sarvex/core/HtmlColors.h"

#include <array>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

namespace {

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

TUIColor THtmlColors::GetColor(std::u16string_view text) {
  if (text.empty()) return TUIColor::Empty();
  if (text[0] == u'#') {
    int components[3] = {0, 0, 0};
    if (text.size() == 4) {
      for (size_t i = 0; i < 3; ++i) {
        const int d = HexDigit(text[i + 1]);
        if (d < 0) return TUIColor::Empty();
        components[i] = d * 16 + d;
      }
    } else {
      for (size_t i = 0; i < 6 && i + 1 < text.size(); ++i) {
        const int d = HexDigit(text[i + 1]);
        if (d < 0) return TUIColor::Empty();
        components[i / 2] += i % 2 == 0 ? d << 4 : d;
      }
    }
    return TUIColor::FromArgb(components[0], components[1], components[2]);
  }
  std::u16string lower(text);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  for (const TNamedColor& n : NamedColors)
    if (n.Name == lower) return TUIColor::FromArgb(0xFF000000u | n.Rgb);
  return TUIColor::Empty();
}

std::u16string THtmlColors::GetColor(TUIColor color) {
  for (const TNamedColor& n : NamedColors)
    if (color == TUIColor::FromArgb(0xFF000000u | n.Rgb)) return std::u16string(n.Name);
  std::u16string s = u"#";
  AppendHex2(s, color.R(), u"0123456789abcdef");
  AppendHex2(s, color.G(), u"0123456789abcdef");
  AppendHex2(s, color.B(), u"0123456789abcdef");
  return s;
}

void THtmlColors::ReadHeaderColor(std::u16string_view text, int32_t& pos, TExcelColor& color) {
  if (pos < -1) throw EArgumentOutOfRangeException(u"Index out of bounds");
  const int64_t start = int64_t(pos) + 1;
  if (static_cast<int64_t>(text.size()) <= start + 6) {
    pos = static_cast<int32_t>(text.size());
    color = TExcelColor::Automatic();
    return;
  }
  const std::u16string_view code = text.substr(static_cast<size_t>(start), 6);
  pos = static_cast<int32_t>(start + 6);
  if (code[2] == u'+' || code[2] == u'-') {
    const int32_t slot = Convert::ToInt32(code.substr(0, 2));
    const int32_t percent = Convert::ToInt32(code.substr(2, 4));
    color = TExcelColor::FromTheme(static_cast<TThemeColor>(slot), percent / 100.0);
    return;
  }
  const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(VevMisc::HexToNumber(code.substr(i, 2))); };
  color = TExcelColor::FromArgb(byteAt(0), byteAt(2), byteAt(4), 0);
}

void THtmlColors::WriteHeaderColor(const TExcelColor& color, TExcelFile* workbook, std::u16string& text) {
  const TUIColor c = color.ToColor(workbook);
  std::u16string s(1, u'#');
  AppendHex2(s, c.R(), u"0123456789ABCDEF");
  AppendHex2(s, c.G(), u"0123456789ABCDEF");
  AppendHex2(s, c.B(), u"0123456789ABCDEF");
  text = std::move(s);
}

} // namespace sarvex
