/*
 * Converts cell addresses between text and row and column numbers, in A1 and R1C1 style, with an
 * optional sheet or workbook prefix. A single reference is split at the sheet separator, its cell
 * part is upper-cased, and the style chosen decides which parser reads the rest. Whole addresses
 * first resolve their prefix to sheet indexes through the workbook, then read one or two cell
 * parts with a temporary address object. Rows, columns and sheets count from 1. The Try methods
 * report bad text by returning false, and their outputs may already have changed by then.
 */
#include "sarvex/core/CellAddress.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevUtils.h"

namespace sarvex {

namespace {

char16_t Tok(TFormulaToken token) { return TFormulaMessages::TokenChar(token); }

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Folds ASCII letters alone: 'a' (97) becomes 'A' (65), while accented letters stay as they are.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string AsciiUpperCase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

std::u16string_view TrimBlanks(std::u16string_view s) {
  // Control characters such as tabs and line breaks count as blanks too, since they sort below the
  // space.
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

int32_t MaxRowNumber() { return TVevConsts::Get_MaxRowCount(); }
int32_t MaxColNumber() { return TVevConsts::Get_MaxColCount(); }

// One "R..." or "C..." part of an R1C1 reference: a number is absolute, "[n]" or nothing is an
// offset from start (0-based) that wraps around the sheet.
bool ReadRowOrCol(std::u16string_view text, size_t& pos, char16_t letter, int32_t start, int32_t count,
                  int32_t& value, bool& absolute) {
  // Absolute is assumed until a bracket or a lack of digits shows otherwise. On failure pos is
  // left at or put back to where the part began, so a text without a row part can still be read as
  // a column part.
  absolute = true;
  if (pos >= text.size() || AsciiUpper(text[pos]) != letter) return false;
  const size_t saved = pos;
  ++pos;
  bool negative = false;
  if (pos < text.size() && text[pos] == Tok(TFormulaToken::R1C1Open)) {
    absolute = false;
    ++pos;
    if (pos < text.size() && text[pos] == u'-') {
      negative = true;
      ++pos;
    }
  }
  int64_t number = 0;
  bool hasDigits = false;
  // Stopping once number passes count keeps it small however many digits follow. Digits left
  // unread then make the reference fail, either at the missing closing bracket or in the caller's
  // check for leftover text.
  while (pos < text.size() && IsDigit(text[pos]) && number <= count) {
    number = number * 10 + (text[pos] - u'0');
    hasDigits = true;
    ++pos;
  }
  if (!absolute) {
    if (pos >= text.size() || text[pos] != Tok(TFormulaToken::R1C1Close)) {
      pos = saved;
      return false;
    }
    ++pos;
  }
  // A bare letter such as "R" means the same row as the base cell, that is, a relative offset of
  // 0.
  if (!hasDigits) absolute = false;
  if (absolute) {
    // An absolute number outside the sheet is no reference.
    if (number < 1 || number > count) {
      pos = saved;
      return false;
    }
    value = static_cast<int32_t>(number);
    return true;
  }
  // The result is 1-based while start is 0-based, hence the + 1. With count 100 and start 4,
  // "[-2]" gives 3. With start 0, "[-1]" gives 0, which the lines below turn into 100, the last
  // row or column.
  int64_t v = (negative ? -number : number) + start + 1;
  v %= count;
  if (v <= 0) v += count;
  value = static_cast<int32_t>(v);
  return true;
}

} // namespace

TCellAddress::TCellAddress(int32_t aRow, int32_t aCol) : TCellAddress(aRow, aCol, false, false) {}

TCellAddress::TCellAddress(int32_t aRow, int32_t aCol, bool aRowAbsolute, bool aColAbsolute)
    : TCellAddress(std::u16string(), aRow, aCol, aRowAbsolute, aColAbsolute) {}

// Row and column are stored as given, without the range checks that Set_Row and Set_Col make.
TCellAddress::TCellAddress(std::u16string aSheet, int32_t aRow, int32_t aCol, bool aRowAbsolute, bool aColAbsolute)
    : RowAbsolute(aRowAbsolute), ColAbsolute(aColAbsolute), Sheet(std::move(aSheet)), FRow(aRow), FCol(aCol),
      FHasValue(true) {}

TCellAddress::TCellAddress(std::u16string_view aCellRef) {
  Set_CellRef(aCellRef);
  FHasValue = true;
}

void TCellAddress::Set_Row(int32_t value) {
  // Zero is accepted here although text references start at 1; the upper limit itself is valid.
  if (value < 0 || value > MaxRowNumber()) TVevMessages::ThrowException(VevErr::InvalidRow, {value});
  FRow = value;
}

void TCellAddress::Set_Col(int32_t value) {
  if (value < 0 || value > MaxColNumber()) TVevMessages::ThrowException(VevErr::InvalidColumn, {value});
  FCol = value;
}

// The column mark comes before the letters and the row mark before the digits, so row 7 and column
// 2, both absolute, give $B$7 when the absolute token is a dollar sign.
std::u16string TCellAddress::Get_CellRef() const {
  std::u16string r = GetSheetRef();
  if (ColAbsolute) r += Tok(TFormulaToken::Absolute);
  r += EncodeColumn(FCol);
  if (RowAbsolute) r += Tok(TFormulaToken::Absolute);
  r += Convert::ToString(FRow);
  return r;
}

// When this raises, the former address is already gone, because the parser resets the fields
// before it reads the text.
void TCellAddress::Set_CellRef(std::u16string_view value) {
  if (!TrySetCellRef(value)) TVevMessages::ThrowException(VevErr{26}, {value});
}

// The base row and column count from 0 here, unlike the cell row and column passed to
// TrySetCellRef, which count from 1.
std::u16string TCellAddress::CellRefR1C1(int32_t aBaseRow, int32_t aBaseCol) const {
  return GetSheetRef() + GetR1C1Ref(FRow, FCol, aBaseRow, aBaseCol, RowAbsolute, ColAbsolute);
}

std::u16string TCellAddress::GetSheetRef() const {
  if (Sheet.empty()) return {};
  return QuoteSheet(Sheet) + Tok(TFormulaToken::SheetSep);
}

// The sheet name is compared exactly, case included, and FHasValue takes no part. GetHashCode
// covers the same five fields, and the two must change together so that equal addresses keep equal
// hashes.
bool TCellAddress::Equals(const TCellAddress& other) const {
  return FRow == other.FRow && FCol == other.FCol && RowAbsolute == other.RowAbsolute &&
         ColAbsolute == other.ColAbsolute && Sheet == other.Sheet;
}

int32_t TCellAddress::GetHashCode() const {
  return HashCoder::GetHashObj({FRow, FCol, RowAbsolute, ColAbsolute, std::u16string_view(Sheet)});
}

bool TCellAddress::TrySetCellRef(std::u16string_view aCellRef) {
  return TrySetCellRef(aCellRef, TReferenceStyle::A1, 0, 0);
}

bool TCellAddress::TrySetCellRef(std::u16string_view aCellRef, TReferenceStyle aReferenceStyle, int32_t aCellRow,
                                 int32_t aCellCol) {
  bool noCol = false, noRow = false;
  return TrySetCellRef(aCellRef, aReferenceStyle, aCellRow, aCellCol, noCol, noRow);
}

bool TCellAddress::TrySetCellRef(std::u16string_view aCellRef, TReferenceStyle aReferenceStyle, int32_t aCellRow,
                                 int32_t aCellCol, bool& aNoCol, bool& aNoRow) {
  // Everything is reset to a relative row 1 and column 1 first, so nothing of an earlier address
  // survives in a reused object. A failed parse can leave these defaults or a partly filled
  // address, with FHasValue true in either case.
  Sheet.clear();
  FRow = 1;
  FCol = 1;
  RowAbsolute = false;
  ColAbsolute = false;
  FHasValue = true;
  aNoCol = false;
  aNoRow = false;
  std::u16string sheet, cellPart;
  if (!TryParseSheet(aCellRef, sheet, cellPart)) return false;
  Sheet = std::move(sheet);
  if (aReferenceStyle == TReferenceStyle::R1C1) return ParseR1C1Address(cellPart, aCellRow, aCellCol, aNoCol, aNoRow);
  return ParseA1Address(cellPart);
}

// Reads an optional absolute mark, letters, another optional mark and digits, in that order.
// "$B12" gives column 2 absolute and row 12 relative. Trailing characters are refused, because the
// row reader demands digits up to the end.
bool TCellAddress::ParseA1Address(std::u16string_view aCellPart) {
  int32_t pos = 0;
  const auto len = static_cast<int32_t>(aCellPart.size());
  if (pos < len && aCellPart[pos] == Tok(TFormulaToken::Absolute)) {
    ColAbsolute = true;
    ++pos;
  }
  int32_t col = 0;
  // Marks are not skipped by the column reader, so that one standing before the row is still there
  // to set RowAbsolute.
  pos = ReadSimpleCol(aCellPart, pos, false, col);
  if (pos < 0) return false;
  Set_Col(col);
  if (pos < len && aCellPart[pos] == Tok(TFormulaToken::Absolute)) {
    RowAbsolute = true;
    ++pos;
  }
  int32_t row = 0;
  if (ReadSimpleRow(aCellPart, pos, row) < 0) return false;
  Set_Row(row);
  return true;
}

bool TCellAddress::ParseR1C1Address(std::u16string_view aCellPart, int32_t aCellRow, int32_t aCellCol, bool& aNoCol,
                                    bool& aNoRow) {
  size_t pos = 0;
  int32_t row = -1, col = -1;
  bool rowAbs = false, colAbs = false;
  // The row must be tried before the column, as that is their order in the text. Subtracting 1
  // turns the 1-based base cell into the 0-based start that ReadRowOrCol expects.
  const bool hasRow = ReadRowOrCol(aCellPart, pos, Tok(TFormulaToken::R1C1Row), aCellRow - 1, MaxRowNumber(), row, rowAbs);
  const bool hasCol = ReadRowOrCol(aCellPart, pos, Tok(TFormulaToken::R1C1Col), aCellCol - 1, MaxColNumber(), col, colAbs);
  if (!hasRow && !hasCol) return false;
  if (!TrimBlanks(aCellPart.substr(pos)).empty()) return false;
  // A missing part is stored as -1, written straight to the field because Set_Row and Set_Col
  // would raise on it. "C5" alone gives column 5, row -1 and aNoRow true, which TryParseAddress
  // uses to widen the range to the whole column.
  FRow = hasRow ? row : -1;
  FCol = hasCol ? col : -1;
  RowAbsolute = hasRow && rowAbs;
  ColAbsolute = hasCol && colAbs;
  aNoRow = !hasRow;
  aNoCol = !hasCol;
  return true;
}

std::u16string TCellAddress::EncodeColumn(int32_t aCol) {
  if (aCol <= 26) return std::u16string(1, static_cast<char16_t>(u'A' + aCol - 1));
  // There is no zero digit in column letters, so 1 is taken off before dividing. Column 28 gives
  // 27 / 26 = 1, "A", and 27 % 26 = 1, "B", hence "AB"; column 26 stays "Z".
  return EncodeColumn((aCol - 1) / 26) + static_cast<char16_t>(u'A' + (aCol - 1) % 26);
}

// Returns the position after the last letter, or -1 when there is no letter or the column lies
// outside the sheet. "AB3" gives column 1 * 26 + 2 = 28 and position 2.
int32_t TCellAddress::ReadSimpleCol(std::u16string_view aText, int32_t aStart, bool aSkipDollars, int32_t& aCol) {
  aCol = 0;
  const int32_t maxLetters = TVevConsts::Get_Max_LettersInColumnName();
  int32_t read = 0;
  int32_t pos = aStart < 0 ? 0 : aStart;
  for (; pos < static_cast<int32_t>(aText.size()); ++pos) {
    const char16_t c = aText[pos];
    if (aSkipDollars && c == Tok(TFormulaToken::Absolute)) continue;
    const char16_t u = AsciiUpper(c);
    if (u < u'A' || u > u'Z') break;
    // Bounds the number of letters before the range test below, so a long word cannot overflow
    // aCol.
    if (read > maxLetters) return -1;
    aCol = aCol * 26 + (u - u'A' + 1);
    ++read;
  }
  if (aCol < 1 || aCol > MaxColNumber()) return -1;
  return pos;
}

// Returns the text length on success and -1 otherwise. The rest of the text must be digits alone,
// so callers step over an absolute mark first; empty text fails because the row stays 0, and
// leading zeros are accepted.
int32_t TCellAddress::ReadSimpleRow(std::u16string_view aText, int32_t aStart, int32_t& aRow) {
  aRow = 0;
  const int32_t maxRow = MaxRowNumber();
  for (int32_t pos = aStart < 0 ? 0 : aStart; pos < static_cast<int32_t>(aText.size()); ++pos) {
    if (!IsDigit(aText[pos])) return -1;
    aRow = aRow * 10 + (aText[pos] - u'0');
    // Testing after each digit stops a long number before it can overflow.
    if (aRow > maxRow) return -1;
  }
  if (aRow < 1) return -1;
  return static_cast<int32_t>(aText.size());
}

bool TCellAddress::GetFullCol(std::u16string_view aText, int32_t& aCol) {
  int32_t start = !aText.empty() && aText[0] == Tok(TFormulaToken::Absolute) ? 1 : 0;
  // The name fills the whole text only if reading stopped at its end: "AB" passes, while "AB3"
  // stops at 2 of 3. The failure value -1 can equal no length.
  return ReadSimpleCol(aText, start, false, aCol) == static_cast<int32_t>(aText.size());
}

bool TCellAddress::GetFullRow(std::u16string_view aText, int32_t& aRow) {
  int32_t start = !aText.empty() && aText[0] == Tok(TFormulaToken::Absolute) ? 1 : 0;
  return ReadSimpleRow(aText, start, aRow) == static_cast<int32_t>(aText.size());
}

// Adds quotes only where a formula would misread the bare name. Letters, underscores and
// backslashes are fine anywhere; digits, question marks and dots are fine except at the start, so
// "2024" gets quotes. A leading workbook name in brackets is allowed, so "[Book1]Sheet1" stays as
// it is.
std::u16string TCellAddress::QuoteSheet(std::u16string_view aSheetName) {
  if (aSheetName.empty()) return {};
  bool needsQuotes = false, opened = false, closed = false;
  const auto plain = [](char16_t c) { return IsAsciiLetter(c) || c == u'_' || c == u'\\'; };
  for (size_t i = 0; i < aSheetName.size(); ++i) {
    const char16_t c = aSheetName[i];
    if (plain(c)) continue;
    if (i == 0) {
      if (c == u'[') {
        opened = true;
        continue;
      }
      needsQuotes = true;
      break;
    }
    if (IsDigit(c) || c == u'?' || c == u'.') continue;
    if (c == u']' && opened && !closed) {
      closed = true;
      // The sheet name proper starts after the bracket, so its first character is held to the
      // stricter rule: "[Book1]2024" needs quotes.
      if (i + 1 < aSheetName.size() && !plain(aSheetName[i + 1])) needsQuotes = true;
      continue;
    }
    needsQuotes = true;
    break;
  }
  if (opened && !closed) needsQuotes = true;
  if (!needsQuotes && NameIsReserved(aSheetName)) needsQuotes = true;
  if (!needsQuotes) return std::u16string(aSheetName);
  const char16_t q = Tok(TFormulaToken::SheetQuote);
  std::u16string r(1, q);
  for (char16_t c : aSheetName) {
    r += c;
    // A quote inside the name is doubled, so that TryUnquote can tell it from the closing one:
    // It's becomes 'It''s'.
    if (c == q) r += q;
  }
  r += q;
  return r;
}

bool TCellAddress::NameIsReserved(std::u16string_view aName) {
  if (aName.empty()) return false;
  TCellAddress a;
  // A name that reads as an A1 cell, such as "AB12", would be taken for that cell in a formula.
  // The parse runs on a temporary object and changes nothing for the caller.
  if (a.TrySetCellRef(aName)) return true;
  if (aName == u"R" || aName == u"r" || aName == u"C" || aName == u"c") return true;
  const std::u16string upper = AsciiUpperCase(aName);
  return upper == TFormulaMessages::TokenString(TFormulaToken::True) ||
         upper == TFormulaMessages::TokenString(TFormulaToken::False);
}

std::u16string TCellAddress::GetR1C1Ref(int32_t aRow, int32_t aCol, int32_t aBaseRow, int32_t aBaseCol,
                                        bool aRowAbsolute, bool aColAbsolute) {
  return Tok(TFormulaToken::R1C1Row) + GetR1SimpleRef(aRow, aBaseRow, aRowAbsolute) + Tok(TFormulaToken::R1C1Col) +
         GetR1SimpleRef(aCol, aBaseCol, aColAbsolute);
}

std::u16string TCellAddress::GetR1SimpleRef(int32_t aValue, int32_t aBase, bool aAbsolute) {
  if (aAbsolute) return Convert::ToString(aValue);
  // aValue counts from 1 and aBase from 0. Value 5 with base 2 gives "[2]", and with base 4 the
  // difference is 0 and the part stays empty, the form that ReadRowOrCol reads back as offset 0.
  // The 64-bit subtraction cannot overflow.
  const int64_t d = static_cast<int64_t>(aValue) - 1 - aBase;
  if (d == 0) return {};
  return Tok(TFormulaToken::R1C1Open) + Convert::ToString(d) +
         Tok(TFormulaToken::R1C1Close);
}

bool TCellAddress::TryParseSheet(std::u16string_view aRef, std::u16string& aSheet, std::u16string& aCellPart) {
  aSheet.clear();
  const size_t bang = aRef.find(Tok(TFormulaToken::SheetSep));
  if (bang == std::u16string_view::npos) {
    aCellPart = AsciiUpperCase(aRef);
    return true;
  }
  // Only the cell part is upper-cased: the sheet keeps its name as written.
  const std::u16string_view sheet = aRef.substr(0, bang);
  aCellPart = AsciiUpperCase(aRef.substr(bang + 1));
  // One or two characters cannot hold a quoted name, which needs two quotes and a letter, so they
  // are taken as written.
  if (sheet.size() > 2) {
    int32_t pos = 0;
    return TryUnquote(sheet, aSheet, pos);
  }
  aSheet = std::u16string(sheet);
  return true;
}

// Extracts the sheet text and sets aPos to the index just after it, where TryParseAddress expects
// the separator. For 'It''s'!A1 the result is It's with aPos 7; for Sheet1!A1 it is Sheet1 with
// aPos 6. Text without a separator gives its full length.
bool TCellAddress::TryUnquote(std::u16string_view aText, std::u16string& aUnquoted, int32_t& aPos) {
  aUnquoted.clear();
  if (aText.empty()) return false;
  const char16_t q = Tok(TFormulaToken::SheetQuote);
  const auto len = static_cast<int32_t>(aText.size());
  if (aText[0] == q) {
    if (len < 2) return false;
    int32_t i = 1;
    while (i < len - 1) {
      if (aText[i] == q) {
        // Two quotes in a row stand for one quote in the name; a single one ends it.
        if (i + 1 < len - 1 && aText[i + 1] == q) {
          aUnquoted += q;
          i += 2;
          continue;
        }
        aPos = i + 1;
        return true;
      }
      aUnquoted += aText[i++];
    }
    aPos = len;
    return true;
  }
  const size_t bang = aText.rfind(Tok(TFormulaToken::SheetSep));
  aPos = bang != std::u16string_view::npos && bang > 0 ? static_cast<int32_t>(bang) : len;
  aUnquoted = std::u16string(aText.substr(0, aPos));
  return true;
}

std::u16string TCellAddress::UnQuote(std::u16string_view aText) {
  return VevUtils::UnQuote(aText, Tok(TFormulaToken::SheetQuote));
}

// Takes the text between the first opening and the last closing bracket as the file name and what
// follows as the sheet part. "[Book1.xls]Sheet1" gives "Book1.xls" and "Sheet1"; a folder path
// before the bracket is dropped. Without a closing bracket, the whole text is the sheet part.
void TCellAddress::SplitFileName(std::u16string_view aText, std::u16string& aFileName, std::u16string& aSheetPart) {
  const std::u16string text = UnQuote(aText);
  aFileName.clear();
  aSheetPart = text;
  const size_t close = text.rfind(Tok(TFormulaToken::CloseBracket));
  if (close == std::u16string::npos || close == 0) return;
  std::u16string file = text.substr(0, close);
  const size_t open = file.find(Tok(TFormulaToken::OpenBracket));
  if (open != std::u16string::npos) file = file.substr(open + 1);
  aFileName = std::move(file);
  aSheetPart = text.substr(close + 1);
}

bool TCellAddress::TryParseUnquotedSheet(TExcelFile* aWorkbook, std::u16string_view aSheetText,
                                         TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2) {
  aTargetWorkbook = aWorkbook;
  aSheet1 = 0;
  aSheet2 = 0;
  if (!aWorkbook) return false;
  std::u16string fileName, sheetPart;
  // Splitting off the file first keeps a colon in a folder path from being taken for a sheet range
  // separator below.
  SplitFileName(aSheetText, fileName, sheetPart);
  if (!fileName.empty()) {
    aTargetWorkbook = aWorkbook->GetSupportingFile(fileName);
    if (!aTargetWorkbook) return false;
  }
  const char16_t sep = Tok(TFormulaToken::RangeSep);
  const size_t colon = sheetPart.find(sep);
  // One colon names a span such as Jan:Mar, and a second one makes the text invalid. The two
  // indexes are returned in the order written, not sorted.
  if (colon != std::u16string::npos && sheetPart.find(sep, colon + 1) != std::u16string::npos) return false;
  const std::u16string_view part(sheetPart);
  const std::u16string_view name1 = colon == std::u16string::npos ? part : part.substr(0, colon);
  aSheet1 = aTargetWorkbook->GetSheetIndex(name1, false);
  // An index below 1 means that the workbook has no such sheet.
  if (aSheet1 < 1) return false;
  if (colon == std::u16string::npos) {
    aSheet2 = aSheet1;
    return true;
  }
  aSheet2 = aTargetWorkbook->GetSheetIndex(part.substr(colon + 1), false);
  return aSheet2 >= 1;
}

// Recognises ranges of whole columns or whole rows and returns them sorted: "C:A" gives columns 1
// to 3 with every row, "5:2" gives rows 2 to 5 with every column. Absolute marks are accepted but
// not reported. Mixed forms such as "A:5" return false.
bool TCellAddress::TryA1FullReferences(std::u16string_view aPart1, std::u16string_view aPart2, int32_t& aRow1,
                                       int32_t& aRow2, int32_t& aCol1, int32_t& aCol2) {
  const std::u16string p1 = AsciiUpperCase(aPart1), p2 = AsciiUpperCase(aPart2);
  int32_t a = 0, b = 0;
  if (GetFullCol(p1, a) && GetFullCol(p2, b)) {
    aCol1 = std::min(a, b);
    aCol2 = std::max(a, b);
    aRow1 = 1;
    aRow2 = MaxRowNumber();
    return true;
  }
  if (GetFullRow(p1, a) && GetFullRow(p2, b)) {
    aRow1 = std::min(a, b);
    aRow2 = std::max(a, b);
    aCol1 = 1;
    aCol2 = MaxColNumber();
    return true;
  }
  return false;
}

bool TCellAddress::TryParseAddress(TExcelFile* aWorkbook, std::u16string_view aAddress, int32_t aActiveSheet,
                                   TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2, int32_t& aRow1,
                                   int32_t& aCol1, int32_t& aRow2, int32_t& aCol2, TReferenceStyle aReferenceStyle,
                                   int32_t aCellRow, int32_t aCellCol) {
  aTargetWorkbook = aWorkbook;
  aSheet1 = aSheet2 = aRow1 = aCol1 = aRow2 = aCol2 = 0;
  std::u16string_view rest = aAddress;
  const char16_t bang = Tok(TFormulaToken::SheetSep);
  if (aAddress.find(bang) != std::u16string_view::npos) {
    if (!aWorkbook) return false;
    std::u16string sheetText;
    int32_t pos = 0;
    if (!TryUnquote(aAddress, sheetText, pos)) return false;
    if (!TryParseUnquotedSheet(aWorkbook, sheetText, aTargetWorkbook, aSheet1, aSheet2)) return false;
    // The separator must stand right after the sheet text, with at least one character behind it.
    if (pos < 0 || static_cast<size_t>(pos) + 1 >= aAddress.size() || aAddress[pos] != bang) return false;
    rest = aAddress.substr(pos + 1);
  } else {
    // Without a prefix the active sheet is used unchecked, and a null workbook is acceptable.
    aSheet1 = aSheet2 = aActiveSheet;
  }

  const char16_t sep = Tok(TFormulaToken::RangeSep);
  const size_t colon = rest.find(sep);
  if (colon != std::u16string_view::npos && rest.find(sep, colon + 1) != std::u16string_view::npos) return false;
  const bool twoParts = colon != std::u16string_view::npos;
  const std::u16string_view part1 = twoParts ? rest.substr(0, colon) : rest;
  const std::u16string_view part2 = twoParts ? rest.substr(colon + 1) : std::u16string_view();

  // Full references are tried first because the A1 cell parser refuses a part that lacks a row or
  // a column.
  if (aReferenceStyle == TReferenceStyle::A1 && twoParts &&
      TryA1FullReferences(part1, part2, aRow1, aRow2, aCol1, aCol2))
    return true;

  TCellAddress cell;
  bool noCol1 = false, noRow1 = false;
  if (!cell.TrySetCellRef(part1, aReferenceStyle, aCellRow, aCellCol, noCol1, noRow1)) return false;
  // Copied out before the second part is read, since the same object is reused. The corners stay
  // in the order written, so "B5:A1" gives rows 5 and 1.
  aRow1 = aRow2 = cell.Row();
  aCol1 = aCol2 = cell.Col();
  // A lone part stands for both ends, so these flags start as copies and "R3" by itself still
  // widens to every column.
  bool noCol2 = noCol1, noRow2 = noRow1;
  if (twoParts) {
    if (!cell.TrySetCellRef(part2, aReferenceStyle, aCellRow, aCellCol, noCol2, noRow2)) return false;
    aRow2 = cell.Row();
    aCol2 = cell.Col();
  }
  // Widening happens when neither end names a column: "R2:R4" becomes rows 2 to 4 across the whole
  // sheet width. Rows follow the same rule below.
  if (noCol1 && noCol2) {
    aCol1 = 1;
    aCol2 = MaxColNumber();
  }
  if (noRow1 && noRow2) {
    aRow1 = 1;
    aRow2 = MaxRowNumber();
  }
  return true;
}

bool TCellAddress::TryParseAddress(TExcelFile* aWorkbook, std::u16string_view aAddress, int32_t aActiveSheet,
                                   TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2, int32_t& aRow1,
                                   int32_t& aCol1, int32_t& aRow2, int32_t& aCol2) {
  // The zeros stand for a base cell, which A1 parsing does not use.
  return TryParseAddress(aWorkbook, aAddress, aActiveSheet, aTargetWorkbook, aSheet1, aSheet2, aRow1, aCol1, aRow2,
                         aCol2, TReferenceStyle::A1, 0, 0);
}

void TCellAddress::ParseAddress(TExcelFile* aWorkbook, std::u16string_view aAddress, int32_t aActiveSheet,
                                TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2, int32_t& aRow1,
                                int32_t& aCol1, int32_t& aRow2, int32_t& aCol2) {
  if (!TryParseAddress(aWorkbook, aAddress, aActiveSheet, aTargetWorkbook, aSheet1, aSheet2, aRow1, aCol1, aRow2,
                       aCol2))
    TVevMessages::ThrowException(VevErr{26}, {aAddress});
}

} // namespace sarvex
