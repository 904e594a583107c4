#pragma once
// A format store with every list a cell format reaches, for tests of cell formats.
#include <memory>

#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/PatternList.h"

namespace sarvex::test {

struct TXFStore {
  TFontRecordList Fonts;
  TFormatRecordList Formats;
  TStyleRecordList Styles;
  TBorderList Borders;
  TPatternList Patterns;
  TXFRecordList StyleXF;
  TXFRecordList CellXF;
  TXFGlobals Globals;

  // With fonts > 0, that many default fonts are added.
  explicit TXFStore(int fonts = 5) {
    for (int i = 0; i < fonts; ++i) Fonts.Add(std::make_unique<TFontRecord>(TVevFont::Create()));
    Globals.Fonts = &Fonts;
    Globals.Formats = &Formats;
    Globals.Styles = &Styles;
    Globals.Borders = &Borders;
    Globals.Patterns = &Patterns;
    Globals.StyleXF = &StyleXF;
    Globals.CellXF = &CellXF;
  }
};

} // namespace sarvex::test
