#pragma once
// Fixed-width text: fields cut at fixed character positions, read into and written from the
// active sheet of a workbook through the abstract workbook API.
#include <cstdint>
#include <span>
#include <string>

#include "sarvex/api/TextDelim.h"
#include "sarvex/core/CellValue.h"
#include "sarvex/core/VevFormat.h"

namespace sarvex {

class TextFixedWidth {
public:
  // Each line fills one row from firstRow on; entry i of columnWidths is the width of field i.
  // Characters beyond the widths are ignored; a short line fills fewer columns.
  static void Read(TSarvexStreamReader& reader, TExcelFile& workbook, std::span<const int32_t> columnWidths,
                   int32_t firstRow, int32_t firstCol, std::span<const ColumnImportType> columnFormats,
                   std::span<const std::u16string> dateFormats);

  // Writes the range (the used range when null) as lines of fixed-width fields. Without
  // columnWidths (empty), a column is as many characters as its width relative to the range's left
  // column, which is charactersForFirstColumn wide; with charactersForFirstColumn 0 or less, each
  // field is as wide as its text. With useCellFormats, the cells' formats align the texts, a
  // number too wide for its field shows "#" and a text too long spills into empty neighbours.
  static void Write(TXmlStreamWriter& writer, TExcelFile& workbook, const TXlsCellRange& range,
                    std::span<const int32_t> columnWidths, int32_t charactersForFirstColumn,
                    bool exportHiddenRowsAndColumns, bool useCellFormats);

  // Writes the spaces before a text of that length in a field of width; the result is the
  // number of spaces after it.
  static int32_t TextAlign(TXmlStreamWriter& writer, THVevAlignment alignment, int32_t length, int32_t width,
                           int32_t mergedWidth);
  // Left, centre or right, by the format's horizontal alignment and, for General, the value kind.
  static THVevAlignment GetDataAlign(TCellContentKind kind, const TVevFormat& format);
  static THVevAlignment GetGeneralAlign(TCellContentKind kind);
};

} // namespace sarvex
