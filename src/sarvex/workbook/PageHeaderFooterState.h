#pragma once
// The text formatting in effect at a point of a page header or footer text, as its "&" codes set
// it while the text is turned into HTML.
#include <cstdint>
#include <string>

#include "sarvex/core/ExcelColor.h"

namespace sarvex {

struct TPageHeaderFooterState {
  bool Underline = false;
  bool DoubleUnderline = false;
  bool Subscript = false;
  bool Superscript = false;
  bool Italic = false;
  bool Bold = false;
  bool StrikeOut = false;
  int32_t FontSize = 10;
  TExcelColor FontColor = TExcelColor::Automatic();
  // A CSS font-family value; empty for the page's font.
  std::u16string FontName;

  void Init() { *this = TPageHeaderFooterState(); }
};

} // namespace sarvex
