#pragma once
// Colour elements of SpreadsheetML (color, fgColor, bgColor ...) read into and written from the
// model's colour.
#include "sarvex/core/ExcelColor.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class TXlsxColorReaderWriter {
public:
  // The colour of the current element's attributes; the cursor does not move. An automatic
  // colour gets the given automatic kind.
  static TExcelColor GetColor(TOpenXmlReader& reader, TAutomaticColor automaticKind = TAutomaticColor::None);
  // The attributes of an open colour element.
  static void WriteColor(TOpenXmlWriter& writer, const TExcelColor& color);
};

} // namespace sarvex
