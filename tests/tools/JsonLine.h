#pragma once
// JSON values for the test tools that print one JSON object per line.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/Unicode.h"

namespace morvaine::test {

// A JSON string of the text in UTF-8; control characters other than \n, \r and \t as \u00XX.
inline std::string JsonString(std::u16string_view text) {
  const std::string utf8 = morvaine::runtime::Utf16ToUtf8(text);
  std::string out = "\"";
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += ch;
      }
    }
  }
  return out + "\"";
}

// The shortest text that reads back as v; zero is always "0", never "-0".
inline std::string JsonNumber(double v) {
  if (v == 0) v = 0;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

} // namespace morvaine::test
