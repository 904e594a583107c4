#pragma once
// Text with formatting runs written as SpreadsheetML: plain text as one "t" element, rich text as
// "r" runs, each with its font in "rPr" and its stretch of text in "t".
#include <span>
#include <string>
#include <string_view>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class TXlsxRichStringWriter {
public:
  // With formatting runs as rich text, else as one "t"; BIFF8 run fonts are font indexes of xls.
  static void WriteRichOrPlainText(TOpenXmlWriter& writer, TExcelFile& xls, const TExcelString& text);
  static void WriteRichOrPlainText(TOpenXmlWriter& writer, TExcelFile& xls, const TRichString& text);
  // The BIFF8 runs (first character and font index, 2 bytes each; only whole entries count)
  // turned into fonts; hasRuns tells the runs are in force.
  static void WriteRichOrPlainText(TOpenXmlWriter& writer, TExcelFile& xls, std::u16string_view text, bool hasRuns,
                                   std::span<const uint8_t> runs);
  static void WriteRichText(TOpenXmlWriter& writer, TExcelFile& xls, const TExcelString& text);
  // Runs sorted by first character; the text before the first run goes out without "rPr", and a
  // run whose stretch is empty writes nothing.
  static void WriteRichText(TOpenXmlWriter& writer, TExcelFile& xls, std::span<const TRTFRun> runs,
                            std::u16string_view text);
  static void WriteT(TOpenXmlWriter& writer, std::u16string_view text);
  // The shared-string item "<si><t>text</t></si>" of a plain text, composed in UTF-8 for the
  // common case the general writer would give the same bytes for: printable ASCII that needs
  // neither escaping nor xml:space. False (item emptied) leaves the text to the general writer.
  static bool ComposePlainItem(std::string& item, std::u16string_view text);
  // The same item added at the end of items; false leaves items as they were.
  static bool AppendPlainItem(std::string& items, std::u16string_view text);
  // The same for a text held as one byte per character (Latin-1, as the string table keeps them).
  static bool AppendPlainItem(std::string& items, std::span<const uint8_t> text);
  static void WriteRPr(TOpenXmlWriter& writer, const TVevFont& font);
};

} // namespace sarvex
