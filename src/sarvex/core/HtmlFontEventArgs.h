#pragma once
// What the font handler of HTML output receives: it may change the font family text (a CSS
// font-family value) that the writer then uses.
#include <functional>
#include <string>

#include "sarvex/core/EventArgs.h"
#include "sarvex/core/VevFont.h"

namespace sarvex {

class TExcelFile;

class THtmlFontEventArgs : public EventArgs {
public:
  THtmlFontEventArgs(TExcelFile* workbook, TVevFont font, std::u16string fontFamily)
      : FWorkbook(workbook), FFont(std::move(font)), FontFamily(std::move(fontFamily)) {}
  TExcelFile* Workbook() const { return FWorkbook; }
  const TVevFont& Font() const { return FFont; }

private:
  TExcelFile* FWorkbook; // not owned
  TVevFont FFont;

public:
  std::u16string FontFamily;
};

using THtmlFontEvent = std::function<void(TSarvexObject* sender, THtmlFontEventArgs& e)>;

} // namespace sarvex
