/*
 * Turns delimited text into cell values and a cell range back into delimited text. Read asks
 * StartReading whether the active sheet is wanted, then walks the input one character ahead and
 * hands fields through StoreField to SetCellValue or SetCellFromString, which write to the sheet
 * or, in virtual-cell mode, raise the read event. A false coming back ends the read. Write settles
 * its rows and columns with RangeOrUsed, then visits just the cells a row holds and fills the gaps
 * with delimiters.
 */
#include "sarvex/api/TextDelim.h"

#include <climits>
#include <memory>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevNumberFormat.h"

namespace sarvex {

namespace {

constexpr int32_t LF = 10;
constexpr int32_t CR = 13;

// Rows and columns count on without wrapping however many line breaks and delimiters come; the
// cell store refuses them once they pass its limits.
void Advance(int32_t& n) {
  if (n < INT32_MAX) ++n;
}

// Hands one value to the read event; false when the handler asks to stop.
bool RaiseCellRead(TExcelFile& workbook, int32_t row, int32_t col, const TSheetNames& sheetNames, TCellValue value,
                   int32_t xf) {
  const int32_t sheet = workbook.Get_ActiveSheet();
  std::u16string current = sheetNames && !sheetNames->empty() ? sheetNames->front() : std::u16string();
  TVirtualCellReadEventArgs e(TVirtualCellValue::Create(sheet, row, col, std::move(value), xf), std::move(current),
                              sheetNames);
  workbook.OnVirtualCellRead(&workbook, e);
  return !e.NextSheet.empty() && !e.Stop;
}

} // namespace

ColumnImportType ColumnImportTypeAt(std::span<const ColumnImportType> columnFormats, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= columnFormats.size()) return ColumnImportType::General;
  return columnFormats[static_cast<size_t>(index)];
}

// A blank line and the end of the input both give an empty string, so callers ask Eof to tell them
// apart.
std::u16string TextWithPos::GetLine() { return FReader->ReadLine().value_or(std::u16string()); }

bool TextDelim::ContainsDelims(char16_t delimiter, std::u16string_view text) {
  for (const char16_t c : text)
    if (c == delimiter || c == u'"' || c == u'\r' || c == u'\n') return true;
  return false;
}

// A text of 5" becomes "5""": the quote inside is doubled, so ReadQString can tell it from the
// closing one.
std::u16string TextDelim::QuotedStr(std::u16string_view text, char16_t quote) {
  std::u16string r;
  r.reserve(text.size() + 2);
  r += quote;
  for (const char16_t c : text) {
    if (c == quote) r += quote;
    r += c;
  }
  r += quote;
  return r;
}

// Delimiters and line breaks are taken as text here, since only the qualifier is tested. If the
// input ends inside the quotes, the text collected so far is the value and ch is negative.
void TextDelim::ReadQString(TSarvexStreamReader& reader, char16_t qualifier, std::u16string& value, int32_t& ch) {
  value.clear();
  ch = reader.Read(); // past the opening qualifier
  while (ch >= 0) {
    if (ch == qualifier) {
      // One more character decides: for "a""b" followed by a comma, the pair gives one quote and
      // the last qualifier, with the comma after it, ends the field, so the value is a"b.
      ch = reader.Read();
      if (ch != qualifier) return; // the closing qualifier; ch stays current
    }
    value += static_cast<char16_t>(ch);
    ch = reader.Read();
  }
}

// Starts with ch itself, unlike ReadQString, which first steps over it. The delimiter or line
// break that ends the field is left in ch for Read to act on.
void TextDelim::ReadNString(TSarvexStreamReader& reader, char16_t delimiter, std::u16string& value, int32_t& ch) {
  value.clear();
  while (ch >= 0 && ch != delimiter && ch != CR && ch != LF) {
    value += static_cast<char16_t>(ch);
    ch = reader.Read();
  }
}

bool TextDelim::SetCellValue(TExcelFile& workbook, int32_t row, int32_t col, const TSheetNames& sheetNames,
                             const std::u16string& value) {
  if (workbook.VirtualCellMode) return RaiseCellRead(workbook, row, col, sheetNames, TCellValue(value), -1);
  workbook.SetCellValue(row, col, TCellValue(value), -1);
  return true;
}

bool TextDelim::SetCellFromString(TExcelFile& workbook, int32_t row, int32_t col, const TSheetNames& sheetNames,
                                  std::span<const std::u16string> dateFormats, const std::u16string& value) {
  if (!workbook.VirtualCellMode) {
    workbook.SetCellFromString(row, col, TRichString(value), -1, dateFormats);
    return true;
  }
  int32_t xf = -1;
  TCellValue converted = workbook.ConvertString(TRichString(value), xf, dateFormats);
  // The event gets dates as serial numbers in the workbook's own date system; a 1904 workbook
  // counts the same day 1462 lower.
  if (converted.IsDateTime())
    converted = TCellValue(TVevDateTime::ToOADate(workbook.Get_OptionsDates1904(), converted.AsDateTime()));
  return RaiseCellRead(workbook, row, col, sheetNames, std::move(converted), xf);
}

std::optional<TSheetNames> TextDelim::StartReading(TExcelFile& workbook) {
  // A null list inside a filled optional means go ahead without events; only nullopt, given below
  // when the handler picks another sheet, tells the callers to stop.
  if (!workbook.VirtualCellMode) return TSheetNames();
  const std::u16string name = workbook.GetSheetName(workbook.Get_ActiveSheet());
  TVirtualCellStartReadingEventArgs e(workbook);
  e.SheetNames = {name};
  e.SheetToRead = name;
  workbook.OnVirtualCellStartReading(&workbook, e);
  if (e.SheetToRead != name) return std::nullopt;
  return std::make_shared<const std::vector<std::u16string>>(std::vector<std::u16string>{name});
}

bool TextDelim::StoreField(TExcelFile& workbook, int32_t row, int32_t col, ColumnImportType kind,
                           const TSheetNames& sheetNames, std::span<const std::u16string> dateFormats,
                           const std::u16string& value) {
  switch (kind) {
  // True keeps the read going. In Read the column number still moves at the next delimiter, so a
  // skipped column leaves a gap, while TextFixedWidth::Read closes it.
  case ColumnImportType::Skip: return true;
  case ColumnImportType::Text: return SetCellValue(workbook, row, col, sheetNames, value);
  default: return SetCellFromString(workbook, row, col, sheetNames, dateFormats, value);
  }
}

void TextDelim::Read(TSarvexStreamReader& reader, TExcelFile& workbook, char16_t delimiter, char16_t textQualifier,
                     int32_t firstRow, int32_t firstCol, std::span<const ColumnImportType> columnFormats,
                     std::span<const std::u16string> dateFormats) {
  const std::optional<TSheetNames> sheetNames = StartReading(workbook);
  if (!sheetNames) return;

  int32_t row = firstRow;
  int32_t col = firstCol;
  int32_t ch = reader.Read();
  std::u16string value, tail;
  // row and col are captured by reference, so each call uses the current position. The import type
  // goes by the offset from firstCol: with firstCol 3, column 5 uses entry 2.
  const auto store = [&](const std::u16string& v) {
    return StoreField(workbook, row, col, ColumnImportTypeAt(columnFormats, col - firstCol), *sheetNames,
                      dateFormats, v);
  };
  while (ch >= 0) {
    // The qualifier counts only as the first character of a field; in a"b it is ordinary text
    // taken by ReadNString. Storing a field does not move col, the delimiter after it does, so two
    // delimiters in a row pass a column without storing anything.
    if (ch == textQualifier) {
      ReadQString(reader, textQualifier, value, ch);
      // Characters between the closing qualifier and the next delimiter replace the quoted value.
      if (ch >= 0 && ch != delimiter && ch != CR && ch != LF) {
        ReadNString(reader, delimiter, tail, ch);
        value = std::move(tail);
      }
      if (!store(value)) return;
    } else if (ch == delimiter) {
      Advance(col);
      ch = reader.Read();
    } else if (ch == LF) {
      Advance(row);
      col = firstCol;
      ch = reader.Read();
    } else if (ch == CR) {
      Advance(row);
      col = firstCol;
      ch = reader.Read();
      // CR LF is one line break: without this, the text after it would land two rows down instead
      // of one.
      if (ch == LF) ch = reader.Read();
    } else {
      ReadNString(reader, delimiter, value, ch);
      if (!store(value)) return;
    }
  }
}

TXlsCellRange TextDelim::RangeOrUsed(TExcelFile& workbook, const TXlsCellRange& range) {
  if (range.IsNull()) {
    const int32_t sheet = workbook.Get_ActiveSheet();
    return TXlsCellRange(1, 1, workbook.GetRowCount(sheet), workbook.GetColCount(sheet, false));
  }
  // A range with rows or columns beyond the sheet's limits is refused before anything is written.
  if (range.Top <= range.Bottom && range.Left <= range.Right) {
    for (const int32_t row : {range.Top, range.Bottom})
      if (row < 1 || row > TVevConsts::Get_Max_Rows() + 1) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
    for (const int32_t col : {range.Left, range.Right})
      if (col < 1 || col > TVevConsts::Get_Max_Columns() + 1)
        TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
  }
  return range;
}

void TextDelim::Write(TXmlStreamWriter& writer, TExcelFile& workbook, char16_t delimiter, const TXlsCellRange& range,
                      bool exportHiddenRowsAndColumns, const TSarvexFormatSettings& settings) {
  const TXlsCellRange r = RangeOrUsed(workbook, range);
  const int32_t sheet = workbook.Get_ActiveSheet();
  const bool skipHidden = !exportHiddenRowsAndColumns;
  // Hidden columns are asked once per column of the range, not once per cell.
  std::vector<bool> hiddenCols;
  if (skipHidden && r.Right >= r.Left) {
    hiddenCols.resize(static_cast<size_t>(r.Right - r.Left + 1));
    for (int32_t c = r.Left; c <= r.Right; ++c) hiddenCols[static_cast<size_t>(c - r.Left)] = workbook.GetColHidden(c);
  }
  const auto hidden = [&](int32_t c) { return skipHidden && hiddenCols[static_cast<size_t>(c - r.Left)]; };

  // Each visible column left of r.Right writes one delimiter, whether it holds a cell or not. With
  // a comma, columns 1 to 4 and only the text a in column 2, the line is ,a,, : one comma for
  // column 1, one after the text and one for column 3.
  for (int32_t row = r.Top; row <= r.Bottom; ++row) {
    if (skipHidden && workbook.GetRowHidden(row)) continue;
    int64_t next = r.Left; // the first column not yet passed
    bool ended = false;
    const int32_t count = workbook.ColCountInRow(row);
    for (int32_t index = count > 0 ? workbook.ColToIndex(row, r.Left) : 1; index <= count && !ended; ++index) {
      const int32_t c = workbook.ColFromIndex(row, index);
      if (c < r.Left) continue;
      // A cell right of the range ends the row as the end of the range does.
      if (c > r.Right) break;
      for (; next < c; ++next)
        if (!hidden(static_cast<int32_t>(next))) writer.Write(delimiter);
      next = int64_t(c) + 1;
      // next has already moved past this column, so a hidden cell leaves no text and no delimiter.
      if (hidden(c)) continue;
      int32_t xf = -1;
      const TCellValue value = workbook.GetCellValueIndexed(sheet, row, index, xf);
      const std::u16string text =
          TVevNumberFormat::FormatValue(value, workbook.GetFormatString(xf < 0 ? 0 : xf), &workbook, settings);
      if (ContainsDelims(delimiter, text))
        writer.Write(QuotedStr(text, u'"'));
      else
        writer.Write(text);
      if (c < r.Right) {
        writer.Write(delimiter);
      } else {
        writer.Write(static_cast<char16_t>(LF));
        // The line feed is written, so the code after the loop must not add another.
        ended = true;
      }
    }
    if (ended) continue;
    // The end of the range: the columns left before the right one, then the line feed.
    for (; next < r.Right; ++next)
      if (!hidden(static_cast<int32_t>(next))) writer.Write(delimiter);
    writer.Write(static_cast<char16_t>(LF));
  }
}

} // namespace sarvex
