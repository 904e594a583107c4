// sarvex-format [--locale TAG] [--1904]: reads lines VALUE<TAB>FORMAT (UTF-8) from standard input
// and prints one JSON object per line: {"text": rendered text, "color": colour or ""}.
// VALUE is a number literal, TRUE or FALSE, an error text such as #DIV/0!, a text prefixed by a
// single quote, or nothing (an empty cell). FORMAT is the number-format code; empty is General.
// The colour is the name of the section's colour tag (Black, Cyan, Blue, Green, Magenta, Red,
// White, Yellow), "ColorN" for another palette entry N, or empty when the section names none.
// Dates count in the 1900 system unless --1904 is given. Locale default en-US.
// A test tool only; exits 2 with a message on stderr for bad options.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "../sarvex/core/FakeWorkbook.h"
#include "runtime/Unicode.h"
#include "sarvex/core/VevNumberFormat.h"
#include "JsonLine.h"

using namespace sarvex;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;

using morvaine::test::JsonString;

namespace {

TCellValue ParseValue(const std::string& text) {
  if (text.empty()) return TCellValue();
  if (text[0] == '\'') return TCellValue(Utf8ToUtf16(text.substr(1)));
  if (text == "TRUE") return TCellValue(true);
  if (text == "FALSE") return TCellValue(false);
  if (text[0] == '#') {
    const std::u16string t = Utf8ToUtf16(text);
    for (int32_t code = 0; code <= 43; ++code)
      if (TFormulaMessages::ErrString(code) == t) return TCellValue(static_cast<TVevFormulaErrorValue>(code));
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end && *end == 0) return TCellValue(v);
  return TCellValue(Utf8ToUtf16(text));
}

std::string ColorText(TUIColor color, test::TFakeWorkbook& wb) {
  if (color.IsEmpty()) return "";
  static constexpr std::pair<uint32_t, const char*> names[] = {
      {0x000000, "Black"}, {0x00FFFF, "Cyan"},    {0x0000FF, "Blue"},  {0x008000, "Green"},
      {0xFF00FF, "Magenta"}, {0xFF0000, "Red"}, {0xFFFFFF, "White"}, {0xFFFF00, "Yellow"}};
  const uint32_t rgb = color.ToArgb() & 0xFFFFFFu;
  for (const auto& [value, name] : names)
    if (value == rgb) return name;
  for (int32_t i = 1; i <= TExcelFile::ColorPaletteCount; ++i)
    if (wb.GetColorPalette(i) == color) return "Color" + std::to_string(i);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", rgb);
  return buf;
}

} // namespace

int main(int argc, char** argv) {
  std::string locale = "en-US";
  bool dates1904 = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--locale" && i + 1 < argc) {
      locale = argv[++i];
    } else if (arg == "--1904") {
      dates1904 = true;
    } else {
      std::fprintf(stderr, "usage: sarvex-format [--locale TAG] [--1904]\n");
      return 2;
    }
  }
  std::string icuName = locale;
  for (char& c : icuName)
    if (c == '-') c = '_';
  const auto settings = TSarvexFormatSettings::CreateCurrent(icuName);
  test::TFakeWorkbook wb;
  wb.Dates1904 = dates1904;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    const std::string value = tab == std::string::npos ? line : line.substr(0, tab);
    const std::string format = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    TUIColor color = TUIColor::Empty();
    const TRichString text =
        TVevNumberFormat::FormatValue(ParseValue(value), Utf8ToUtf16(format), color, &wb, *settings);
    std::cout << "{\"text\": " << JsonString(text.Value()) << ", \"color\": " << JsonString(Utf8ToUtf16(ColorText(color, wb)))
              << "}\n";
  }
  return 0;
}
