#pragma once
// JSON values for the test tools that print one JSON object per line.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/Unicode.h"

namespace morvaine::test {

// Appends a JSON string of the text in UTF-8; control characters other than \n, \r and \t as
// \u00XX.
inline void AppendJsonString(std::string& out, std::u16string_view text) {
  out += '"';
  const size_t from = out.size();
  out.resize(from + morvaine::runtime::MaxUtf8Bytes(text.size()));
  out.resize(from + morvaine::runtime::Utf16ToUtf8(text, out.data() + from));
  const auto plain = [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; };
  size_t at = from;
  while (at < out.size() && plain(static_cast<unsigned char>(out[at]))) ++at;
  if (at < out.size()) {
    // Escapes are rare: the text from the first one on is written again.
    const std::string tail = out.substr(at);
    out.resize(at);
    for (const char ch : tail) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (plain(c)) {
          out += ch;
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        }
      }
    }
  }
  out += '"';
}

inline std::string JsonString(std::u16string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// Appends the shortest text that reads back as v; zero is always "0", never "-0".
inline void AppendJsonNumber(std::string& out, double v) {
  if (v == 0) v = 0;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

inline std::string JsonNumber(double v) {
  std::string out;
  AppendJsonNumber(out, v);
  return out;
}

} // namespace morvaine::test
