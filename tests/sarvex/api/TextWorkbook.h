/*
 * Keeps cells in one map ordered by row and then column, and answers the workbook's read and write
 * calls from it. Writes of typed text go through ConvertString and then SetCellValue, which stores
 * or erases an entry; reads look the entry up and hand back its value with its format index. That
 * index selects from two parallel lists, one of format strings and one of full formats. Sheet
 * arguments are ignored, so a call for another sheet sees the same cells.
 */
#pragma once
// A workbook with a small cell store for the text readers and writers: cells with their format
// index on the active sheet, number-format strings by index, hidden rows and columns, column
// widths and merged ranges. Typed text becomes a number when it reads as one, else a string.
#include <map>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/VevNumberFormat.h"

namespace sarvex::test {

class TTextWorkbook : public TFakeWorkbook {
public:
  struct TCell {
    TCellValue Value;
    // -1 means no format of its own; GetStringFromCell then falls back to entry 0, General.
    int32_t XF = -1;
  };
  // The key order matters: RowCols reads a row as one contiguous run, and GetRowCount takes the
  // last key's row.
  std::map<std::pair<int32_t, int32_t>, TCell> Store; // (row, col)
  std::vector<std::u16string> FormatStrings{u"General"};
  std::vector<TVevFormat> Formats{TVevFormat()};
  std::map<int32_t, bool> HiddenCols;
  std::map<int32_t, int32_t> ColWidths;
  std::vector<TXlsCellRange> Merged;

  // Appends to both lists so that one index fits both. The first call returns 1, because entry 0
  // is already taken by General.
  int32_t AddNumberFormat(const std::u16string& format, THVevAlignment align = THVevAlignment::General) {
    FormatStrings.push_back(format);
    TVevFormat f;
    f.Format = format;
    f.HAlignment = align;
    Formats.push_back(f);
    return static_cast<int32_t>(FormatStrings.size() - 1);
  }
  // Stores even an empty value, which leaves a formatted blank cell that still counts in its row;
  // SetCellValue erases instead.
  void Put(int32_t row, int32_t col, TCellValue value, int32_t xf = -1) { Store[{row, col}] = {std::move(value), xf}; }
  // The cell's text as a string, a number as its General text; empty for no cell.
  std::u16string Text(int32_t row, int32_t col) const {
    auto it = Store.find({row, col});
    if (it == Store.end()) return u"";
    return it->second.Value.ToStringInvariant().Value();
  }

  using TExcelFile::ColCountInRow;
  using TExcelFile::ColFromIndex;
  using TExcelFile::ColToIndex;
  using TExcelFile::GetColWidth;
  using TExcelFile::GetRowHidden;
  using TFakeWorkbook::GetCellValue;
  using TFakeWorkbook::SetCellValue;

  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) override {
    if (value.IsEmpty())
      Store.erase({row, col});
    else
      Put(row, col, value, xf);
  }
  TCellValue ConvertString(const TRichString& text, int32_t& xf, std::span<const std::u16string>) override {
    const std::u16string& s = text.Value();
    if (s.empty()) return TCellValue();
    try {
      size_t used = 0;
      const std::string utf8 = morvaine::runtime::Utf16ToUtf8(s);
      const double d = std::stod(utf8, &used);
      // The whole text must be consumed: "1e3" becomes 1000, while "12 kg" stops after two
      // characters and stays a string. Text that is no number, or is out of range, makes stod
      // throw and also ends up as a string.
      if (used == utf8.size()) return TCellValue(d);
    } catch (...) {
    }
    return TCellValue(s);
  }
  void SetCellFromString(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                         std::span<const std::u16string> dateFormats) override {
    // Counts each call, including those whose empty text erases the cell.
    ++SetFromStringCalls;
    SetCellValue(row, col, ConvertString(text, xf, dateFormats), xf);
  }
  int32_t SetFromStringCalls = 0;

  std::vector<int32_t> RowCols(int32_t row) const {
    std::vector<int32_t> cols;
    for (auto it = Store.lower_bound({row, 0}); it != Store.end() && it->first.first == row; ++it)
      cols.push_back(it->first.second);
    return cols;
  }
  int32_t GetRowCount(int32_t) override { return Store.empty() ? 0 : Store.rbegin()->first.first; }
  int32_t GetColCount(int32_t, bool) override {
    int32_t last = 0;
    for (const auto& [key, cell] : Store) last = std::max(last, key.second);
    return last;
  }
  int32_t ColCountInRow(int32_t row) override { return static_cast<int32_t>(RowCols(row).size()); }
  int32_t ColFromIndex(int32_t row, int32_t index) override {
    const auto cols = RowCols(row);
    // Indexes start at 1; 0 stands for no such cell.
    return index < 1 || index > static_cast<int32_t>(cols.size()) ? 0 : cols[static_cast<size_t>(index - 1)];
  }
  int32_t ColToIndex(int32_t row, int32_t col) override {
    const auto cols = RowCols(row);
    if (cols.empty()) return 0;
    // Gives the index of the first cell at or after col. With cells in columns 2, 5 and 9, column
    // 5 gives 2, column 6 gives 3, and column 10 gives 4, one past the last.
    return static_cast<int32_t>(std::lower_bound(cols.begin(), cols.end(), col) - cols.begin()) + 1;
  }
  TCellValue GetCellValueIndexed(int32_t, int32_t row, int32_t index, int32_t& xf) override {
    return GetCellValue(row, ColFromIndex(row, index), xf);
  }
  TCellValue GetCellValue(int32_t row, int32_t col, int32_t& xf) override {
    auto it = Store.find({row, col});
    if (it == Store.end()) {
      xf = -1;
      return TCellValue();
    }
    xf = it->second.XF;
    return it->second.Value;
  }
  TCellValue GetCellValue(int32_t, int32_t row, int32_t col, int32_t& xf) override { return GetCellValue(row, col, xf); }
  int32_t GetCellFormat(int32_t, int32_t row, int32_t col) override {
    auto it = Store.find({row, col});
    return it == Store.end() ? -1 : it->second.XF;
  }
  std::u16string GetFormatString(int32_t xf) override { return FormatStrings.at(static_cast<size_t>(xf)); }
  TVevFormat GetFormat(int32_t xf) override { return Formats.at(static_cast<size_t>(xf)); }
  TRichString GetStringFromCell(int32_t sheet, int32_t row, int32_t col, int32_t& xf, TUIColor& color) override {
    const TCellValue v = GetCellValue(sheet, row, col, xf);
    // GetCellValue has already set xf here; the caller still receives -1 for an unformatted cell,
    // since only the lookup uses 0.
    return TVevNumberFormat::FormatValue(v, GetFormatString(xf < 0 ? 0 : xf), color, this,
                                         TSarvexFormatSettings::Invariant());
  }
  // Checking contains first keeps the lookup from inserting an entry for the column.
  bool GetColHidden(int32_t col) override { return HiddenCols.contains(col) && HiddenCols[col]; }
  int32_t GetColWidth(int32_t col) override { return ColWidths.contains(col) ? ColWidths[col] : 2048; }
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) override {
    // The first matching range in the order added wins; an unmerged cell is its own range.
    for (const auto& m : Merged)
      if (m.Contains(row, col)) return m;
    return TXlsCellRange(row, col, row, col);
  }
};

} // namespace sarvex::test
