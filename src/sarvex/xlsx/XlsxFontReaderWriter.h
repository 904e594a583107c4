#pragma once
// Font elements of SpreadsheetML (font in styles, rPr in rich-text runs) read into and written
// from the model's font, with apply marks that say which properties a differential font names.
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class TXlsxFontReaderWriter {
public:
  // Reads the children of the current font element into the font; active marks (a mask with a
  // value) record each property read. The cursor ends after the element.
  static void ReadFont(TOpenXmlReader& reader, TVevFont& font, TVevApplyFont& apply);
  static TFontScheme GetFontScheme(std::u16string_view text);
  // The font's child elements; useNameElement writes "name" (style fonts), else "rFont" (runs).
  static void WriteFont(TOpenXmlWriter& writer, const TVevFont& font, bool useNameElement, const TVevApplyFont& apply);

  static void WriteFontUnderline(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
  static void WriteFontVertAlign(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
  static void WriteFontSize(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
  static void WriteFontColor(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
  static void WriteFontName(TOpenXmlWriter& writer, const TVevFont& font, bool useNameElement,
                            const TVevApplyFont& apply);
  static void WriteFontFamily(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
  static void WriteFontCharSet(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
  static void WriteFontScheme(TOpenXmlWriter& writer, const TVevFont& font, const TVevApplyFont& apply);
};

} // namespace sarvex
