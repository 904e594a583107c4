#pragma once
// A colour as the dump tools print it: auto, rgb:AARRGGBB, theme:N or indexed:N, with ~TINT
// when the tint is not 0.
#include <cstdio>
#include <string>

#include "sarvex/core/ExcelColor.h"

namespace morvaine::test {

inline std::string ColorText(const sarvex::TExcelColor& c) {
  char buf[64];
  switch (c.ColorType()) {
  case sarvex::TColorType::RGB: std::snprintf(buf, sizeof buf, "rgb:%08X", c.RGB()); break;
  case sarvex::TColorType::Theme: std::snprintf(buf, sizeof buf, "theme:%d", static_cast<int>(c.Theme())); break;
  case sarvex::TColorType::Indexed: std::snprintf(buf, sizeof buf, "indexed:%d", c.Index() + 7); break;
  default: return "auto";
  }
  std::string s = buf;
  if (c.Tint() != 0) {
    std::snprintf(buf, sizeof buf, "~%.6g", c.Tint());
    s += buf;
  }
  return s;
}

} // namespace morvaine::test
