// Cell values and the conversion of typed text into a value with a fitting number format.
#include "sarvex/api/XlsFile.h"
#include "sarvex/workbook/NameRecordList.h"

#include <algorithm>
#include <string>

#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/HtmlEntities.h"
#include "sarvex/core/HtmlTagCreator.h"
#include "sarvex/core/MiscUtils.h"
#include "sarvex/core/NumberFormat.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevNumberFormat.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// The parser's messages for text that is no formula: syntax, and names, functions or sheets it
// does not know.
bool IsNotAFormula(VevErr code) {
  // ConvertString turns a true result into plain text and rethrows on false, so a code added here
  // makes that parser failure silent for the user.
  switch (static_cast<int32_t>(code)) {
  case 9:   // sheet does not exist
  case 11:  // string expected
  case 12:  // unterminated string
  case 13:  // unexpected identifier: an unknown name
  case 14:  // unexpected character
  case 17:  // missing parenthesis
  case 19:  // wrong number of arguments
  case 20:  // unexpected end
  case 21:  // no formula start
  case 24:  // unknown function
  case 26:  // invalid cell reference
  case 100: // array rows of different lengths
    return true;
  default:
    return false;
  }
}

// Folds only a to z, whatever the culture: "True" matches "TRUE", while accented letters must be
// equal as they stand.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The length stays the same and letters outside a to z are kept, so text and designators folded
// this way remain comparable.
std::u16string UpperAscii(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// The regional currency format for a typed amount: symbol position and negative pattern of the
// culture, the culture's currency digits when the text had decimals.
std::u16string CurrencyFormat(const TFormatSettings& fs, bool hasDecimals) {
  const std::u16string c = fs.CurrencyString;
  std::u16string n = u"###,###";
  // The point here belongs to the number format syntax, not to the culture's separator. With two
  // currency digits the pattern becomes "###,###.00".
  if (hasDecimals) n += u"." + std::u16string(fs.CurrencyDecimals, u'0');
  // The backslash makes the space a literal character of the number format.
  const std::u16string s = u"\\ ";
  std::u16string r;
  switch (fs.CurrencyFormat) {
  case 1: r = n + c; break;
  case 2: r = c + s + n; break;
  case 3: r = n + s + c; break;
  default: r = c + n; break;
  }
  // R, P and Q each start or close the negative section. P first ends the positive section with
  // "_)", which leaves the width of a parenthesis, so that positive amounts line up with negative
  // ones in parentheses.
  const std::u16string R = u";[Red]", P = u"_);[Red]\\(", Q = u"\\)";
  // Appends the negative section to the positive one. With "$" and two decimals, 1 gives
  // "$###,###.00;[Red]-$###,###.00", and the default gives "$###,###.00_);[Red]\($###,###.00\)".
  switch (fs.NegCurrFormat) {
  case 1: r += R + u"-" + c + n; break;
  case 2: r += R + c + u"-" + n; break;
  case 3: r += R + c + n + u"-"; break;
  case 4: r += P + n + c + Q; break;
  case 5: r += R + u"-" + n + c; break;
  case 6: r += R + n + u"-" + c; break;
  case 7: r += R + n + c + u"-"; break;
  case 8: r += R + u"-" + n + s + c; break;
  case 9: r += R + u"-" + c + s + n; break;
  case 10: r += R + n + s + c + u"-"; break;
  case 11: r += R + c + s + n + u"-"; break;
  case 12: r += R + c + s + u"-" + n; break;
  case 13: r += R + n + u"-" + s + c; break;
  case 14: r += P + c + s + n + Q; break;
  case 15: r += P + n + s + c + Q; break;
  default: r += P + c + n + Q; break;
  }
  return r;
}

} // namespace

// Sheet numbers are one-based here; the message carries the refused number and the valid range.
void TXlsFile::CheckSheet(int32_t sheet) {
  const int32_t count = Get_SheetCount();
  if (sheet < 1 || sheet > count) XlsMessages::ThrowException(XlsErr{34}, {sheet, 1, count});
}

// The limits are the highest zero-based indexes, hence the added one for these one-based
// positions.
void TXlsFile::CheckRowAndCol(int32_t row, int32_t col) {
  if (row < 1 || row > TVevConsts::Get_Max_Rows() + 1) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
  if (col < 1 || col > TVevConsts::Get_Max_Columns() + 1) TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
}

// Checked access for one-based sheet numbers; the list itself counts from zero. The method is
// const but hands out a sheet that can be changed, as the workbook is reached through a pointer.
TSheet& TXlsFile::Sheet(int32_t sheet) const {
  CheckFileOpen();
  const int32_t count = FWorkbook->Get_SheetCount();
  if (sheet < 1 || sheet > count) XlsMessages::ThrowException(XlsErr{34}, {sheet, 1, count});
  return *FWorkbook->Sheets->Get_Item(sheet - 1);
}

// Returns null when there is no workbook or no globals, where most other methods raise an error,
// so callers must test the result.
TCoreFunctionCache* TXlsFile::Get_FunctionCache() {
  return FWorkbook && FWorkbook->Globals ? FWorkbook->Globals->FunctionCache.get() : nullptr;
}

INameRecordList* TXlsFile::GetNameRecordList() {
  return FWorkbook && FWorkbook->Globals ? FWorkbook->Globals->Names.get() : nullptr;
}

void TXlsFile::EnsureAddInInternalName(std::u16string_view name, bool future, int32_t& index) {
  CheckFileOpen();
  index = FWorkbook->Globals->Names->AddAddin(name, future);
}

// Turns the sheet part of a reference, such as "Sheet1", "Jan:Mar" or "[2]Sheet1", into an index
// from the reference table, adding the entry through one of three calls. The two unnamed flags
// have no effect.
int32_t TXlsFile::GetExternSheet(std::u16string_view sheetText, bool readingXlsx, bool, bool) {
  CheckFileOpen();
  constexpr VevErr ErrInvalidCell{26};
  std::u16string_view sheets = sheetText;
  std::u16string_view book;
  if (!sheets.empty() && sheets.front() == u'[') {
    // Splits off the book: "[Book]Jan:Mar" leaves "Book" in book and "Jan:Mar" in sheets. A
    // bracket that is never closed is refused.
    const size_t close = sheets.find(u']');
    if (close == std::u16string_view::npos) TVevMessages::ThrowException(ErrInvalidCell, {std::u16string(sheetText)});
    book = sheets.substr(1, close - 1);
    sheets = sheets.substr(close + 1);
  }
  // Without a colon, find returns npos, first takes the whole text and last repeats it, so a
  // single sheet is a range of one.
  const size_t colon = sheets.find(u':');
  const std::u16string_view first = sheets.substr(0, colon);
  const std::u16string_view last = colon == std::u16string_view::npos ? first : sheets.substr(colon + 1);
  // Refuses a missing end, as in ":Mar" or "Jan:", and a second colon: "a:b:c" leaves "b:c" in
  // last.
  if (first.empty() || last.empty() || last.find(u':') != std::u16string_view::npos)
    TVevMessages::ThrowException(ErrInvalidCell, {std::u16string(sheetText)});
  TReferences& references = *FWorkbook->Globals->References;
  // In a package "[n]" is the n-th external link, as the workbook part lists them.
  if (readingXlsx && !book.empty() &&
      std::all_of(book.begin(), book.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) && book.size() < 6) {
    // The size test above allows at most five digits, so n cannot overflow.
    int32_t n = 0;
    for (const char16_t c : book) n = n * 10 + (c - u'0');
    // Counts n down over the books that are written to a package and passes over the others. For
    // "[2]" the second such book brings n to 0 and is used; "[0]" or a number beyond the last one
    // falls through to the error.
    for (int32_t sb = 0; sb < references.Get_SupBookCount(); ++sb)
      if (references.GetSupBookRecord(sb).NeedsSavingXlsx() && --n == 0)
        return references.AddSheetFromXlsxFile(true, sb, first, last);
    TVevMessages::ThrowException(ErrInvalidCell, {std::u16string(sheetText)});
  }
  // Reached for a book given by name, and for a numeric one when no package is being read.
  if (!book.empty()) return references.AddSheetFromExternalFile(book, first, last);
  // GetSheetIndex counts sheets from one, the reference table from zero.
  const int32_t firstSheet = GetSheetIndex(first, true) - 1;
  const int32_t lastSheet = GetSheetIndex(last, true) - 1;
  return references.AddSheet(Get_SheetCount(), firstSheet, lastSheet);
}

TCellValue TXlsFile::GetCellValue(int32_t row, int32_t col, int32_t& xf) {
  CheckFileOpen();
  return GetCellValue(FActiveSheet, row, col, xf);
}

TCellValue TXlsFile::GetCellValue(int32_t sheet, int32_t row, int32_t col, int32_t& xf) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  TCellValue value;
  // Drops whatever the caller had in xf, so an old index cannot pass for this cell's format.
  // GetStringFromCell and GetHtmlFromCell show a negative result with format 0.
  xf = -1;
  Sheet(sheet).Cells->GetValue(row - 1, col - 1, -1, value, xf);
  return value;
}

// The slow path behind CellsToSet. It also runs for valid cells outside the older grid, such as
// row 70000, and then simply returns if the current limits allow the position.
void TXlsFile::CheckCellToSet(int32_t sheet, int32_t row, int32_t col) {
  // Without an open file the active sheet is 0: the open-file check comes first.
  if (FActiveSheet < 1 && !FLoading) CheckFileOpen();
  const TWorkbook* const workbook = FWorkbook.get();
  if (sheet < 1 || !workbook || sheet > workbook->Globals->Get_SheetCount()) CheckSheet(sheet);
  CheckRowAndCol(row, col);
}

// Defined here, where every setter calls it, and kept small enough to be inlined into each: a
// cell set costs no call for its checks.
inline TCellList& TXlsFile::CellsToSet(int32_t sheet, int32_t row, int32_t col, bool recalc) {
  TWorkbook* const workbook = FWorkbook.get();
  // Every cell of the older, smaller grid lies inside either grid: only others ask for the limits.
  constexpr int32_t olderRows = 65536, olderCols = 256;
  // One test for the usual case; CheckCellToSet raises the message of the first check that fails.
  if ((FActiveSheet < 1 && !FLoading) || !workbook || sheet < 1 || sheet > workbook->Globals->Get_SheetCount() ||
      row < 1 || row > olderRows || col < 1 || col > olderCols)
    CheckCellToSet(sheet, row, col);
  // From here on the position is valid. A refused one has already thrown, so it leaves the
  // recalculation flag and the conditional formats untouched.
  TSheetList& sheets = *workbook->Sheets;
  if (recalc) {
    // What Set_NeedsRecalc(true) does, with the sheets at hand.
    FNeedsRecalc = true;
    sheets.ConditionalFormatsNeedRecalc();
  }
  // The sheet is checked just above; Sheet() would check it again for every cell.
  return *sheets.Get_Item(sheet - 1)->Cells;
}

void TXlsFile::SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  CellsToSet(FActiveSheet, row, col, true).SetValueWithArrays(row - 1, col - 1, value, xf);
}

void TXlsFile::SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  CellsToSet(sheet, row, col, true).SetValueWithArrays(row - 1, col - 1, value, xf);
}

// With recalc false the workbook is not marked for recalculation, and the caller has to see to
// that itself.
void TXlsFile::SetCellValue(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf,
                            bool recalc) {
  CellsToSet(sheet, row, col, recalc).SetValueWithArrays(row - 1, col - 1, value, xf);
}

// Formulas are wrapped so that they pass through SetValueWithArrays, not through the direct calls
// used for numbers and texts.
void TXlsFile::SetCellValue(int32_t row, int32_t col, const TFormula& value, int32_t xf) {
  SetCellValue(row, col, TCellValue(value), xf);
}

void TXlsFile::SetCellValue(int32_t row, int32_t col, TVevFormulaErrorValue value, int32_t xf) {
  SetCellValue(row, col, TCellValue(value), xf);
}

// Numbers and texts go straight to the cell store, without a TCellValue around them; the store
// does not check the position again.
void TXlsFile::SetCellValue(int32_t row, int32_t col, double value, int32_t xf) {
  CellsToSet(FActiveSheet, row, col, true).SetNumberChecked(row - 1, col - 1, value, xf);
}

// Without this overload a bool would convert to double and be stored as a number.
void TXlsFile::SetCellValue(int32_t row, int32_t col, bool value, int32_t xf) {
  SetCellValue(row, col, TCellValue(value), xf);
}

void TXlsFile::SetCellValue(int32_t row, int32_t col, const TRichString& value, int32_t xf) {
  CellsToSet(FActiveSheet, row, col, true).SetTextChecked(row - 1, col - 1, value, xf);
}

void TXlsFile::SetCellFromString(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                                 std::span<const std::u16string> dateFormats) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  // A negative xf means the format in force at the cell, which may come from its row or column.
  if (xf < 0) xf = GetCellFormat(row, col);
  // Must run before the cell is set, because it may replace xf: where the decimal separator is a
  // point, "12.5%" brings back a format with "0.00%".
  const TCellValue value = ConvertString(text, xf, dateFormats);
  SetCellValue(row, col, value, xf);
}

TRichString TXlsFile::GetStringFromCell(int32_t sheet, int32_t row, int32_t col, int32_t& xf, TUIColor& color) {
  const TCellValue value = GetCellValue(sheet, row, col, xf);
  // Only the lookup falls back to format 0; the caller still receives the xf that was read.
  const int32_t shown = xf >= 0 && xf < Get_FormatCount() ? xf : 0;
  return TVevNumberFormat::FormatValue(value, GetFormatString(shown), color, this, Culture());
}

void TXlsFile::SetCellFromHtml(int32_t row, int32_t col, std::u16string_view html, int32_t xf) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  // The HTML is read on top of this format. A negative xf takes the look the cell has now, and is
  // still passed on unchanged when the value is set.
  const TVevFormat base = xf >= 0 ? GetFormat(xf) : GetCellVisibleFormatDef(row, col);
  SetCellValue(row, col, TRichString::FromHtml(html, base, this), xf);
}

std::u16string TXlsFile::GetHtmlFromCell(int32_t row, int32_t col, THtmlVersion version, THtmlStyle style,
                                         const TEncoding* encoding) {
  int32_t xf = -1;
  TCellValue value = GetCellValue(row, col, xf);
  // From here xf serves as an index for GetFormatString, so a missing or unknown format becomes
  // format 0.
  if (xf < 0 || xf >= Get_FormatCount()) xf = 0;
  // A formula leaves here as its escaped text when formulas are shown; otherwise its result
  // replaces it and goes through the same steps as a typed value.
  if (value.IsFormula()) {
    if (Get_ShowFormulaText())
      return THtmlEntities::FitToEncoding(html::Escape(value.Text.Value(), version, TEnterStyle::Br), encoding);
    value = TCellValue::FromFormulaValue(value.FormulaResult);
  }
  // Text keeps its own rich formatting and skips the number format, so a colour section of that
  // format does not reach it.
  if (value.Kind == TCellContentKind::StringValue)
    return THtmlEntities::FitToEncoding(
        value.Text.ToHtml(this, GetCellVisibleFormatDef(row, col), version, style, TEnterStyle::Br), encoding);
  TUIColor color = TUIColor::Empty();
  const TRichString shown = TVevNumberFormat::FormatValue(value, GetFormatString(xf), color, this, Culture());
  // A number format can hide the value altogether; returning now avoids an empty pair of font
  // tags.
  if (shown.Value().empty()) return {};
  // Escaping comes before the font tags are added, or the tags themselves would be escaped.
  std::u16string out = html::Escape(shown.Value(), version, TEnterStyle::Br);
  if (!color.IsEmpty()) {
    // The colour a number format picks, as a font colour around the text.
    out = THtmlTagCreator::StartFontColor(color, style) + out + THtmlTagCreator::EndFontColor(style);
  }
  return THtmlEntities::FitToEncoding(std::move(out), encoding);
}

// Makes no checks of its own: the caller must have an open workbook and a valid one-based sheet
// and position.
TCellValue TXlsFile::GetCellValueAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* calcState) {
  TCellValue value;
  const TCellList& cells = *FWorkbook->Sheets->Get_Item(sheet - 1)->Cells;
  cells.GetValueAndRecalc(sheet - 1, row - 1, col - 1, 0, this, calcState, value);
  return value;
}

// Has the same preconditions as GetCellValueAndRecalc, but returns the number directly, with its
// kind and error code in the last two parameters.
double TXlsFile::GetCellValueNumericAndRecalc(int32_t sheet, int32_t row, int32_t col, TCalcState* calcState,
                                              TCellContentKind& kind, int32_t& errorCode) {
  int32_t k = 0;
  const TCellList& cells = *FWorkbook->Sheets->Get_Item(sheet - 1)->Cells;
  const double r = cells.GetNumericValueAndRecalc(sheet - 1, row - 1, col - 1, 0, this, calcState, k, errorCode);
  kind = static_cast<TCellContentKind>(k);
  return r;
}

int32_t TXlsFile::GetRowFormat(int32_t sheet, int32_t row) {
  CheckFileOpen();
  CheckSheet(sheet);
  // Column 1 is only a filler that passes, so that just the row is tested; GetColFormat does the
  // same with row 1.
  CheckRowAndCol(row, 1);
  return Sheet(sheet).GetRowFormat(row - 1);
}

int32_t TXlsFile::GetColFormat(int32_t sheet, int32_t col) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(1, col);
  return Sheet(sheet).GetColFormat(col - 1);
}

int32_t TXlsFile::GetCellFormat(int32_t row, int32_t col) {
  CheckFileOpen();
  return GetCellFormat(FActiveSheet, row, col);
}

// The first format found wins, in the order cell, row, column: with none on the cell, 5 on the row
// and 7 on the column, the result is 5. It stays negative when none of them has one.
int32_t TXlsFile::GetCellFormat(int32_t sheet, int32_t row, int32_t col) {
  CheckFileOpen();
  CheckSheet(sheet);
  CheckRowAndCol(row, col);
  TSheet& s = Sheet(sheet);
  int32_t xf = s.Cells->GetXFFormat(row - 1, col - 1, -1);
  if (xf < 0) xf = s.GetRowFormat(row - 1);
  if (xf < 0) xf = s.GetColFormat(col - 1);
  return xf;
}

// Changes the format alone; unlike the value setters it does not mark the workbook for
// recalculation.
void TXlsFile::SetCellFormat(int32_t row, int32_t col, int32_t xf) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  Sheet(FActiveSheet).Cells->SetFormat(row - 1, col - 1, xf);
}

void TXlsFile::SetCellFormat(int32_t row1, int32_t col1, int32_t row2, int32_t col2, int32_t xf) {
  CheckFileOpen();
  CheckRowAndCol(row1, col1);
  // With both corners valid, each cell between them is valid too. The loops expect the first
  // corner to be the top left one; reversed corners format nothing.
  CheckRowAndCol(row2, col2);
  TCellList& cells = *Sheet(FActiveSheet).Cells;
  for (int32_t r = row1; r <= row2; ++r)
    for (int32_t c = col1; c <= col2; ++c) cells.SetFormat(r - 1, c - 1, xf);
}

// Returns the index of a format that differs from xf only in its number format. A negative xf is
// read as format 0, but comes back still negative when the number format already matches.
int32_t TXlsFile::ChangeCellFormat(int32_t xf, std::u16string_view numberFormat) {
  TVevFormat f = GetFormat(std::max(xf, 0));
  if (f.Format == numberFormat) return xf;
  f.Format = numberFormat;
  return AddFormat(f);
}

// Picks a built-in format id from the separators in the typed text. With "/" and ":" as
// separators, "3/4/2020" has two date separators and gives 14, "3/4/2020 10:30" gives 22, and
// "10:30 PM" gives 18.
int32_t TXlsFile::CalcInternalFormatId(std::u16string_view text) const {
  const TFormatSettings& fs = Culture().FormatSettings();
  int32_t dates = 0, times = 0;
  for (const char16_t c : text) {
    // The tests below only tell none, one, and two or more apart, so counting can stop at three.
    if (c == fs.DateSeparator && dates < 3) ++dates;
    if (c == fs.TimeSeparator && times < 3) ++times;
  }
  const std::u16string upper = UpperAscii(text);
  // An empty designator would be found in every text and make each time look like a 12-hour one,
  // hence the fixed fallbacks.
  const std::u16string am = fs.TimeAMString.empty() ? u"AM" : UpperAscii(fs.TimeAMString);
  const std::u16string pm = fs.TimePMString.empty() ? u"PM" : UpperAscii(fs.TimePMString);
  const bool designator = upper.find(am) != std::u16string::npos || upper.find(pm) != std::u16string::npos;
  // Date separators are judged first, so a designator matters only for a text without any.
  if (dates >= 2) return times > 0 ? 22 : 14;
  if (dates == 1) return times > 0 ? 22 : 17;
  if (times >= 2) return designator ? 19 : 21;
  if (times == 1) return designator ? 18 : 20;
  return 22;
}

// Tries formula, number, TRUE or FALSE, and date in that order, and keeps the rest as text. xf is
// both input and output: it changes only where the typed form calls for another format.
TCellValue TXlsFile::ConvertString(const TRichString& text, int32_t& xf, std::span<const std::u16string> dateFormats) {
  CheckFileOpen();
  const std::u16string& s = text.Value();
  if (s.empty()) return TCellValue::Empty();
  // A text that opens like a formula is a formula when it reads as one; otherwise the next rules
  // decide.
  if (s.size() >= 2 && (s[0] == TFormulaMessages::TokenChar(TFormulaToken::FormulaStart) ||
                        s[0] == TFormulaMessages::TokenChar(TFormulaToken::OpenArray))) {
    // A what-if table has no formula of its own to parse.
    TCellAddress rowInput, colInput;
    // The two addresses are filled for the call only; what counts here is whether the text is a
    // what-if table.
    if (Sheet(Get_ActiveSheet()).Cells->IsWhatIf(s, rowInput, colInput)) return TCellValue(TFormula::Create(s));
    try {
      // Parsing serves as a test: the parser's result is dropped and the formula is created from
      // the text itself.
      TFormulaConvertTextToInternal parser(this, Get_ActiveSheet(), false, s, true);
      parser.Parse();
      return TCellValue(TFormula::Create(s));
    } catch (const ESarvexCoreException& e) {
      // Text that does not read as a formula, or names nothing known, is text; any other
      // failure is a failure.
      if (!IsNotAFormula(e.Code())) throw;
    }
  }

  const TSarvexFormatSettings& culture = Culture();
  const TFormatSettings& fs = culture.FormatSettings();
  double number = 0;
  TNumberFormat decoration;
  if (ConvertToNumber(s, culture, number, decoration)) {
    // Looks for the culture's separator, as the user typed it, while the formats below use the
    // fixed point of the format syntax. Thus "5%" gets "0%" and "5.5%" gets "0.00%" where the
    // separator is a point.
    const bool hasDecimals = s.find(fs.DecimalSeparator) != std::u16string::npos;
    // One decoration decides, exponent before percent before currency. A plain number leaves xf as
    // it was.
    if (decoration.HasExponent) xf = ChangeCellFormat(xf, u"0.00E+00");
    else if (decoration.HasPercent) xf = ChangeCellFormat(xf, hasDecimals ? u"0.00%" : u"0%");
    else if (decoration.HasCurrency) xf = ChangeCellFormat(xf, CurrencyFormat(fs, hasDecimals));
    return TCellValue(number);
  }

  if (EqualsIgnoringAsciiCase(s, u"TRUE")) return TCellValue(true);
  if (EqualsIgnoringAsciiCase(s, u"FALSE")) return TCellValue(false);

  TDateTime date = 0;
  // The converter takes a pointer to a vector, so the span is copied; null tells it that the
  // caller gave no patterns.
  const std::vector<std::u16string> patterns(dateFormats.begin(), dateFormats.end());
  if (ConvertDateToNumber(s, culture, dateFormats.empty() ? nullptr : &patterns, date)) {
    // The serial number of a day depends on the workbook's date system, so the flag has to come
    // from this workbook.
    const bool dates1904 = Globals().Dates1904;
    const double serial = TVevDateTime::ToOADate(dates1904, date);
    const TCellValue value = TCellValue::CreateDateTime(serial);
    // The cell's own number format wins when it shows the date exactly as typed.
    const std::u16string current = GetFormat(std::max(xf, 0)).Format;
    // Formats the serial and compares it with the typed text. If the cell's format would show
    // "03/04/2020" for a typed "3/4/2020", the two differ and a built-in format takes its place.
    if (current.empty() || TVevNumberFormat::FormatValue(TCellValue(serial), current, this, culture) != s)
      xf = ChangeCellFormat(xf, TFormatRecordList::XlsBuiltInFormats(CalcInternalFormatId(s), &culture));
    return value;
  }

  // Text with a line break needs wrapping to show its lines. A format that already wraps is kept,
  // so no further one is added.
  if (s.find(u'\n') != std::u16string::npos) {
    TVevFormat f = GetFormat(std::max(xf, 0));
    if (!f.WrapText) {
      f.WrapText = true;
      xf = AddFormat(f);
    }
  }
  // Returns the rich text, not the plain string the tests above worked on, so its formatting runs
  // are kept.
  return TCellValue(text);
}

} // namespace sarvex
