#pragma once
// Delimited text (CSV, tab-separated and the like) read into and written from the active sheet of
// a workbook, through the abstract workbook API only, so any implementation can use it. The
// per-column import choice and the line cursor are shared with the fixed-width text helpers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VirtualCellReadEventArgs.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/core/XmlWriter.h"

namespace sarvex {

// How one imported column is stored. A column beyond the given array is General.
enum class ColumnImportType : int32_t {
  General = 0, // converted like typed text
  Text = 1,    // stored as a plain string
  Skip = 2,    // not stored
};

// The import type of the column at offset index from the first column.
ColumnImportType ColumnImportTypeAt(std::span<const ColumnImportType> columnFormats, int32_t index);

// A cursor over one text reader, line by line.
class TextWithPos {
public:
  static TextWithPos Create(TSarvexStreamReader& reader) { return TextWithPos(reader); }
  // The reader's next line without its line break; empty at the end.
  std::u16string GetLine();
  bool Eof() { return FReader->Peek() < 0; }
  TSarvexStreamReader& Reader() const { return *FReader; }

private:
  explicit TextWithPos(TSarvexStreamReader& reader) : FReader(&reader) {}
  TSarvexStreamReader* FReader;
};

class TextDelim {
public:
  // Reads delimited text into the active sheet from firstRow, firstCol on. A field between
  // textQualifier characters may hold delimiters, line breaks and doubled qualifiers.
  static void Read(TSarvexStreamReader& reader, TExcelFile& workbook, char16_t delimiter, char16_t textQualifier,
                   int32_t firstRow, int32_t firstCol, std::span<const ColumnImportType> columnFormats,
                   std::span<const std::u16string> dateFormats);

  // Writes the range of the active sheet (the used range when null) as lines of the cells'
  // displayed texts, each ended by a line feed.
  static void Write(TXmlStreamWriter& writer, TExcelFile& workbook, char16_t delimiter, const TXlsCellRange& range,
                    bool exportHiddenRowsAndColumns,
                    const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());
  static void Write(TXmlStreamWriter& writer, TExcelFile& workbook, char16_t delimiter,
                    bool exportHiddenRowsAndColumns,
                    const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current()) {
    Write(writer, workbook, delimiter, TXlsCellRange::Null(), exportHiddenRowsAndColumns, settings);
  }

  // True when the text holds the delimiter, a double quote, a carriage return or a line feed.
  static bool ContainsDelims(char16_t delimiter, std::u16string_view text);
  // The text between quotes, each quote inside doubled.
  static std::u16string QuotedStr(std::u16string_view text, char16_t quote);

  // Reads one field. On entry ch is the field's first character (the opening qualifier of a
  // quoted field); on return ch is the character that ended it (negative at the end).
  static void ReadQString(TSarvexStreamReader& reader, char16_t qualifier, std::u16string& value, int32_t& ch);
  static void ReadNString(TSarvexStreamReader& reader, char16_t delimiter, std::u16string& value, int32_t& ch);

  // Store one field as a plain string, or converted like typed text; in virtual-cell mode the
  // value goes to the read event instead. False when the event asks to stop reading.
  static bool SetCellValue(TExcelFile& workbook, int32_t row, int32_t col, const TSheetNames& sheetNames,
                           const std::u16string& value);
  static bool SetCellFromString(TExcelFile& workbook, int32_t row, int32_t col, const TSheetNames& sheetNames,
                                std::span<const std::u16string> dateFormats, const std::u16string& value);

  // Shared with the fixed-width reader: in virtual-cell mode, raises the start event and gives
  // the names offered (the active sheet's only); null when the handler chose another sheet, so
  // nothing is to be read. Outside virtual-cell mode, an empty list.
  static std::optional<TSheetNames> StartReading(TExcelFile& workbook);
  // The used range of the active sheet when range is null: rows 1 to the row count, columns 1
  // to the last column that holds cells. A given range outside the sheet's limits raises the
  // row or column message.
  static TXlsCellRange RangeOrUsed(TExcelFile& workbook, const TXlsCellRange& range);
  // Stores one field by its column's import type; false when reading is to stop.
  static bool StoreField(TExcelFile& workbook, int32_t row, int32_t col, ColumnImportType kind,
                         const TSheetNames& sheetNames, std::span<const std::u16string> dateFormats,
                         const std::u16string& value);
};

} // namespace sarvex
