/*
 * Finds cells in a range by value or text, and either stops at the first one or plans
 * replacements. TSearchAndReplace::Search walks the cells and hands them to Go, which decides on a
 * match and calls the virtual OnFound. The result of both means stop, not found: TSearch returns
 * true and ends the walk, TReplace returns false and only adds to FPlanned. Cells are written by
 * Apply, after the walk, so a search never meets its own replacements and an error while planning
 * leaves the cells as they were.
 */
#include "sarvex/api/SearchAndReplace.h"

#include <algorithm>
#include <utility>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/ExcelTypes.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevNumberFormat.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
constexpr size_t MaxCellText = 32767;

int32_t EqualsKind(bool caseInsensitive) {
  return caseInsensitive ? TStringComparison::InvariantCultureIgnoreCase : TStringComparison::InvariantCulture;
}
} // namespace

// Members are initialised in the order the class declares them, so FDates1904 must stay declared
// before FSearchValue, and FSimpleText before FUpperText.
TSearchOrReplace::TSearchOrReplace(TXlsFile& workbook, const TSarvexFormatSettings& culture,
                                   const TCellValue& searchItem, bool caseInsensitive, bool searchInFormulas,
                                   bool wholeCellContents)
    : FWorkbook(workbook), FCulture(culture), FDates1904(workbook.Get_OptionsDates1904()), FSearchItem(searchItem),
      FIsDateTime(searchItem.IsDateTime()),
      FSearchValue(TExcelTypes::ConvertToAllowedObject(searchItem, FDates1904)),
      FSearchText(searchItem.IsString() ? searchItem.Text.Value() : std::u16string()),
      FSimpleText(searchItem.ToSimpleString(culture)), FUpperText(String_ToUpperInvariant(FSimpleText)),
      FCaseInsensitive(caseInsensitive), FSearchInFormulas(searchInFormulas), FWholeCellContents(wholeCellContents) {
  // An empty text looks for empty cells, as no value does; it would otherwise be found in every text.
  if (FSearchValue.IsString() && FSearchValue.Text.Value().empty()) FSearchValue = TCellValue::Empty();
}

// Formats a dummy 0.0 just for the two flags; the text is dropped and the cell's own value plays
// no part.
bool TSearchOrReplace::ShowsDate(int32_t xf) const {
  TUIColor color = TUIColor::Empty();
  bool hasDate = false, hasTime = false;
  TVevNumberFormat::FormatValue(TCellValue(0.0), FWorkbook.GetFormat(xf).Format, color, nullptr, hasDate, hasTime,
                                FCulture);
  return hasDate || hasTime;
}

bool TSearchOrReplace::Go(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  TCellValue compared = value;
  if (value.IsFormula()) {
    if (FSearchInFormulas) {
      // Only the top-left cell of an array or table formula holds its text.
      if (!value.FormulaSpan.Get_IsTopLeft()) return false;
      compared = TCellValue(value.Text.Value());
    } else {
      compared = TCellValue::FromFormulaValue(value.FormulaResult);
    }
  }
  // The empty cases are settled first: an empty search matches only empty cells, and any other
  // search never matches one.
  if (FSearchValue.IsEmpty()) return compared.IsEmpty() && OnFound(row, col, value, compared, xf, false);
  if (compared.IsEmpty()) return false;

  if (FSearchValue.IsString()) {
    if (compared.IsString() &&
        String_Equals(compared.Text.Value(), FSearchText, EqualsKind(FCaseInsensitive), TSarvexFormatSettings::Invariant()))
      return OnFound(row, col, value, compared, xf, false);
  } else {
    // A number matches a date only in a cell formatted as a date or time, and a plain number
    // only in one that is not.
    bool equal = compared.IsNumber() && FSearchValue.IsNumber() ? compared.Value == FSearchValue.Value
                                                                 : compared.Equals(FSearchValue);
    if (equal && compared.IsNumber()) equal = ShowsDate(xf) == FIsDateTime;
    if (equal) return OnFound(row, col, value, compared, xf, false);
  }
  // From here on, values of different kinds can still match by text: searching for the text "12"
  // finds a number whose simple text is "123" as a partial match, and one whose text is "12" as a
  // whole one.
  if (FWholeCellContents) return false;

  const std::u16string text = compared.ToSimpleString(FCulture);
  const int32_t found = FCaseInsensitive ? IndexOf0(text, FUpperText, TStringComparison::InvariantCultureIgnoreCase)
                                         : IndexOf0(text, FSimpleText, TStringComparison::Ordinal);
  if (found < 0) return false;
  const bool whole = String_Equals(text, FSimpleText, EqualsKind(FCaseInsensitive), TSarvexFormatSettings::Invariant());
  return OnFound(row, col, value, compared, xf, !whole);
}

bool TSearch::OnFound(int32_t row, int32_t col, const TCellValue&, const TCellValue&, int32_t, bool) {
  Cell = TCellAddress(row, col);
  return true;
}

// FNewValue keeps a date as a date, so that OnFound can demand a date format for it; other values
// are converted at once.
TReplace::TReplace(TXlsFile& workbook, const TSarvexFormatSettings& culture, const TCellValue& searchItem,
                   const TCellValue& newValue, bool caseInsensitive, bool searchInFormulas, bool wholeCellContents,
                   TReplaceCallback action)
    : TSearchOrReplace(workbook, culture, searchItem, caseInsensitive, searchInFormulas, wholeCellContents),
      FNewValue(newValue.IsDateTime() ? newValue : TExcelTypes::ConvertToAllowedObject(newValue, FDates1904)),
      FNewText(newValue.IsString() ? newValue.Text : TRichString(newValue.ToSimpleString(culture))),
      FAction(std::move(action)) {}

bool TReplace::OnFound(int32_t row, int32_t col, const TCellValue& value, const TCellValue& compared, int32_t xf,
                       bool partial) {
  // Finding an empty cell plans nothing, nor does a formula found through its result: a write
  // there would lose the formula.
  if ((value.IsFormula() && !FSearchInFormulas) || compared.IsEmpty()) return false;
  // The new value goes in with its own type only over a whole match of a like type; otherwise it
  // goes in as text, which is converted for the cell further down. A new date over a number thus
  // takes the text path unless xf shows dates.
  const bool direct = (FNewValue.IsBoolean() && compared.IsBoolean()) ||
                      (FNewValue.IsNumber() && compared.IsNumber()) ||
                      (FNewValue.IsDateTime() && (compared.IsNumber() || compared.IsDateTime()) && ShowsDate(xf));
  TCellValue result;
  if (!partial && direct) {
    result = TExcelTypes::ConvertToAllowedObject(FNewValue, FDates1904);
  } else {
    TRichString text;
    if (!partial)
      text = FNewText;
    else {
      const TRichString old = value.IsString() ? value.Text : TRichString(compared.ToSimpleString(FCulture));
      text = old.Replace(FSimpleText, FNewText.Value(), FCaseInsensitive);
    }
    // When formulas are searched, changing 2 to 3 in "=A2" gives "=A3", again a formula and with
    // the old span. A text without the leading '=' goes through ConvertString instead.
    if (!text.Value().empty() && text.Value()[0] == u'=') {
      result = TCellValue(TFormula::Create(text.Value(), {},
                                           value.IsFormula() ? value.FormulaSpan : TFormulaSpan::Create(1, 1, true)));
    } else {
      // An array formula over several cells cannot become a value in one of them.
      if (value.IsFormula() && !value.FormulaSpan.Get_IsOneCell()) return false;
      result = FWorkbook.ConvertString(text, xf, {});
    }
  }
  // A text too long for a cell is refused while planning, before any cell has changed.
  if (result.IsString() && result.Text.Value().size() > MaxCellText)
    XlsMessages::ThrowException(XlsErr{60}, {result.Text.Value(), static_cast<int32_t>(MaxCellText)});
  FPlanned.push_back({row, col, xf, std::move(result)});
  return false;
}

int32_t TReplace::Apply() {
  int32_t count = 0;
  for (TPlanned& p : FPlanned) {
    ++count;
    // A true result from FAction skips the write, but the cell is still counted. count is raised
    // beforehand, so the first call gets 1.
    if (FAction && FAction(p.Row, p.Col, count, p.Value, p.XF)) continue;
    FWorkbook.SetCellValue(p.Row, p.Col, p.Value, p.XF);
  }
  return count;
}

void TSearchAndReplace::Search(TXlsFile& workbook, const TXlsCellRange& range, const TCellAddress& start, bool byRows,
                               TSearchOrReplace& matcher) {
  int32_t top = 1, left = 1, bottom = 0, right = 0;
  if (range.IsNull()) {
    bottom = workbook.Get_RowCount();
    right = workbook.Get_ColCountOnlyData();
  } else {
    // The corners of the range may come in any order.
    top = std::min(range.Top, range.Bottom);
    bottom = std::max(range.Top, range.Bottom);
    left = std::min(range.Left, range.Right);
    right = std::max(range.Left, range.Right);
  }
  int32_t firstRow = top, firstCol = left;
  if (start.HasValue()) {
    firstRow = start.Row();
    firstCol = start.Col();
    // byRows goes down a column before moving to the next one; otherwise a row is crossed first.
    // The walk begins one cell after start: with rows 1 to 3, a start at row 3, column 2 leads to
    // row 1, column 3.
    if (byRows) {
      if (++firstRow > bottom) {
        firstRow = top;
        ++firstCol;
      }
    } else if (++firstCol > right) {
      firstCol = left;
      ++firstRow;
    }
  }
  const int32_t lastRow = std::min(bottom, workbook.Get_RowCount());
  int32_t xf = 0;
  if (!byRows) {
    std::vector<int32_t> cols;
    for (int32_t r = std::max(firstRow, 1); r <= lastRow; ++r) {
      const int32_t from = r == firstRow ? firstCol : left;
      cols.clear();
      const int32_t count = workbook.ColCountInRow(r);
      for (int32_t i = 1; i <= count; ++i) {
        const int32_t c = workbook.ColFromIndex(r, i);
        // The early break relies on ColFromIndex giving the columns in ascending order.
        if (c > right) break;
        if (c >= from) cols.push_back(c);
      }
      for (const int32_t c : cols) {
        const TCellValue value = workbook.GetCellValue(r, c, xf);
        if (matcher.Go(r, c, value, xf)) return;
      }
    }
  } else {
    // Columns past the last one holding a cell in the rows seen in the first two columns hold
    // nothing to find: the walk stops there instead of visiting every column of a whole row.
    int32_t lastUsedCol = 0;
    for (int32_t c = std::max(firstCol, 1); c <= right; ++c) {
      // Two columns are needed: the first may begin below top, but the second runs from top, so
      // after it each row down to lastRow has been seen. With firstCol 2 and lastUsedCol 5 the
      // walk ends before column 6.
      const bool noting = c - firstCol < 2;
      if (!noting && c > lastUsedCol) break;
      for (int32_t r = c == firstCol ? std::max(firstRow, 1) : std::max(top, 1); r <= lastRow; ++r) {
        if (noting) {
          const int32_t count = workbook.ColCountInRow(r);
          if (count > 0) lastUsedCol = std::max(lastUsedCol, workbook.ColFromIndex(r, count));
        }
        const TCellValue value = workbook.GetCellValue(r, c, xf);
        if (matcher.Go(r, c, value, xf)) return;
      }
    }
  }
  // Reached when no Go call returned true, which holds for each completed TReplace walk.
  matcher.Clear();
}

} // namespace sarvex
