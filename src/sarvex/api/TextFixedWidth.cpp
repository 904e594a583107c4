/*
 * Cuts lines of text into cells at given widths, and writes cells as lines of padded fields. Read
 * stores its fields through TextDelim::StoreField, so virtual-cell mode and stopping work as for
 * delimited text. Write handles a row from left to right and carries three things between columns:
 * text that did not fit, the width of empty cells not yet written, and the state of an open merged
 * range. All three start afresh on each row.
 */
#include "sarvex/api/TextFixedWidth.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace sarvex {

namespace {

void WriteSpaces(TXmlStreamWriter& writer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) writer.Write(u' ');
}

// The kind of the value a cell shows: a formula counts as its result.
TCellContentKind ShownKind(const TCellValue& value) {
  if (value.IsFormula()) return TCellValue::FromFormulaValue(value.AsFormula().Result).Kind;
  return value.Kind;
}

} // namespace

void TextFixedWidth::Read(TSarvexStreamReader& reader, TExcelFile& workbook, std::span<const int32_t> columnWidths,
                          int32_t firstRow, int32_t firstCol, std::span<const ColumnImportType> columnFormats,
                          std::span<const std::u16string> dateFormats) {
  const std::optional<TSheetNames> sheetNames = TextDelim::StartReading(workbook);
  if (!sheetNames) return;
  TextWithPos cursor = TextWithPos::Create(reader);
  int32_t row = firstRow - 1;
  while (!cursor.Eof()) {
    const std::u16string line = cursor.GetLine();
    if (row == INT32_MAX) return; // no row is left for the line
    ++row;
    int32_t col = firstCol;
    size_t pos = 0;
    // Widths 3, 2 and 4 cut abcdefg into abc, de and fg. i counts widths and import types while
    // col counts stored fields, so with the second field skipped, fg goes to firstCol + 1. An
    // empty line stores nothing but still uses up its row.
    for (size_t i = 0; i < columnWidths.size() && pos < line.size(); ++i) {
      const size_t n = std::min(static_cast<size_t>(std::max(columnWidths[i], 0)), line.size() - pos);
      const std::u16string field = line.substr(pos, n);
      pos += n;
      const ColumnImportType kind = ColumnImportTypeAt(columnFormats, static_cast<int32_t>(i));
      if (kind == ColumnImportType::Skip) continue; // the later fields move left
      if (!TextDelim::StoreField(workbook, row, col, kind, *sheetNames, dateFormats, field)) return;
      ++col;
    }
  }
}

int32_t TextFixedWidth::TextAlign(TXmlStreamWriter& writer, THVevAlignment alignment, int32_t length, int32_t width,
                                  int32_t mergedWidth) {
  switch (alignment) {
  case THVevAlignment::Center: {
    // While length is at most mergedWidth, the spaces, the text and the returned count add up to
    // width. With width 14, mergedWidth 10 and length 3, half is 3: 7 spaces go before and 4
    // after, so the text is centred in the last 10 characters.
    const int32_t half = (mergedWidth - length) / 2;
    if (half < 0) {
      WriteSpaces(writer, width - length);
      return 0;
    }
    WriteSpaces(writer, width - mergedWidth + half);
    return mergedWidth - half - length;
  }
  case THVevAlignment::Right: WriteSpaces(writer, width - length); return 0;
  default: return width - length;
  }
}

THVevAlignment TextFixedWidth::GetDataAlign(TCellContentKind kind, const TVevFormat& format) {
  switch (format.HAlignment) {
  case THVevAlignment::General: return GetGeneralAlign(kind);
  case THVevAlignment::Center:
  case THVevAlignment::CenterAcrossSelection: return THVevAlignment::Center;
  case THVevAlignment::Right: return THVevAlignment::Right;
  default: return THVevAlignment::Left;
  }
}

THVevAlignment TextFixedWidth::GetGeneralAlign(TCellContentKind kind) {
  switch (kind) {
  case TCellContentKind::Empty:
  case TCellContentKind::StringValue: return THVevAlignment::Left;
  case TCellContentKind::Boolean:
  case TCellContentKind::Error: return THVevAlignment::Center;
  default: return THVevAlignment::Right;
  }
}

void TextFixedWidth::Write(TXmlStreamWriter& writer, TExcelFile& workbook, const TXlsCellRange& range,
                           std::span<const int32_t> columnWidths, int32_t charactersForFirstColumn,
                           bool exportHiddenRowsAndColumns, bool useCellFormats) {
  const TXlsCellRange r = TextDelim::RangeOrUsed(workbook, range);
  const bool skipHidden = !exportHiddenRowsAndColumns;
  const int32_t referenceWidth = r.Right >= r.Left ? workbook.GetColWidth(r.Left) : 0;

  for (int32_t row = r.Top; row <= r.Bottom; ++row) {
    if (skipHidden && workbook.GetRowHidden(row)) continue;
    std::u16string spill;
    int32_t pendingEmpty = 0;
    bool inMerged = false;
    THVevAlignment mergedAlign = THVevAlignment::Left;
    TCellContentKind mergedKind = TCellContentKind::Empty;
    int32_t mergedWidth = 0;
    size_t k = 0;

    for (int32_t col = r.Left; col <= r.Right; ++col) {
      if (skipHidden && workbook.GetColHidden(col)) continue;
      int32_t xf = -1;
      TUIColor color = TUIColor::Empty();
      std::u16string s = workbook.GetStringFromCell(row, col, xf, color).Value();
      if (useCellFormats) xf = workbook.GetCellVisibleFormat(row, col);
      // Text left over from the columns before continues in an empty cell. Outside a merged range,
      // a cell with text of its own takes over and the leftover is dropped.
      if (s.empty()) s = spill;

      int32_t w = 0;
      if (!columnWidths.empty()) {
        // k counts visible columns only: with B hidden in A to C, the second width goes to C.
        // Columns past the last width are left out.
        if (k >= columnWidths.size()) break;
        w = std::max(columnWidths[k], 0);
      } else if (charactersForFirstColumn <= 0) {
        w = static_cast<int32_t>(s.size());
      } else if (referenceWidth > 0) {
        // A column 1.5 times as wide as the left one, which has 10 characters, gets 15. With a
        // left width of 0, w stays 0.
        w = static_cast<int32_t>(std::lround(static_cast<double>(workbook.GetColWidth(col)) *
                                             charactersForFirstColumn / referenceWidth));
      }
      ++k;
      mergedWidth = inMerged ? mergedWidth + w : w;
      if (s.empty()) {
        pendingEmpty += w;
        continue;
      }

      THVevAlignment align = THVevAlignment::Left;
      TCellContentKind kind = TCellContentKind::Empty;
      if (useCellFormats || inMerged) {
        int32_t valueXf = -1;
        kind = ShownKind(workbook.GetCellValue(row, col, valueXf));
      }
      if (inMerged) {
        align = mergedAlign;
        kind = mergedKind;
      } else if (useCellFormats && xf >= 0 && spill.empty()) {
        align = GetDataAlign(kind, workbook.GetFormat(xf));
      }

      if (align == THVevAlignment::Left) {
        WriteSpaces(writer, pendingEmpty);
      } else {
        const TXlsCellRange bounds = workbook.CellMergedBounds(row, col);
        if (bounds.Right > col) {
          // The text waits for the last column of its merged range.
          pendingEmpty += w;
          if (!inMerged) {
            spill = s;
            mergedAlign = align;
            mergedKind = kind;
            inMerged = true;
          }
          continue;
        }
        if (inMerged || bounds.Left < col) {
          s = spill;
          spill.clear();
        }
        inMerged = false;
        // w now covers the waiting columns too: a merged range of widths 4, 5 and 6 leaves 9
        // pending and gives 15. Empty cells just before the text count as well, so text aligned
        // right or centred can reach into them.
        w += pendingEmpty;
      }
      pendingEmpty = 0;

      const int32_t len = static_cast<int32_t>(s.size());
      if (len > w) {
        // Cutting digits would show a different number, so the field is filled with # instead.
        // Other right-aligned text keeps its last w characters.
        if (useCellFormats && align == THVevAlignment::Right) {
          if (kind == TCellContentKind::Number)
            writer.Write(std::u16string(static_cast<size_t>(w), u'#'));
          else
            writer.Write(std::u16string_view(s).substr(s.size() - static_cast<size_t>(w)));
        } else {
          writer.Write(std::u16string_view(s).substr(0, static_cast<size_t>(w)));
          // For abcdefghij in a column of 4 followed by an empty last column of 4, abcd is written
          // here, efgh in the next column and ij after the loop.
          if (useCellFormats)
            spill = s.substr(static_cast<size_t>(w));
          else
            spill.clear();
        }
      } else {
        int32_t padding = w - len;
        if (useCellFormats && spill.empty()) padding = TextAlign(writer, align, len, w, mergedWidth);
        writer.Write(s);
        WriteSpaces(writer, padding);
        spill.clear();
      }
    }
    // Text still held, also that of a merged range going on past the last column, is written whole
    // and without padding.
    if (useCellFormats && !spill.empty()) writer.Write(spill);
    writer.Write(u'\n');
  }
}

} // namespace sarvex
