#pragma once
// The cells the speed comparisons write and read: 260,000 cells, 10,000 rows of 26 columns cycling
// through a payee text ("Payee row/col"), an amount ((row * 26 + col) / 100) and a date
// (45000 + row % 3000, in the date format), rows and columns 1-based. The peer programs in
// bench/ write the same cells.
#include <cstdint>
#include <charconv>
#include <iterator>
#include <string>

#include "sarvex/api/XlsFile.h"

namespace morvaine::test {

constexpr int GridRows = 10'000;
constexpr int GridCols = 26;

// The decimal digits of a non-negative number as UTF-16 units.
inline char16_t* PutGridDigits(char16_t* out, int value) {
  char digits[12];
  const char* end = std::to_chars(digits, std::end(digits), value).ptr;
  for (const char* p = digits; p < end; ++p) *out++ = static_cast<char16_t>(*p);
  return out;
}

// Through the public API as a new user would, by its cheapest ways: numbers through the number
// overload, texts built once, in UTF-16, into the string the value takes over. A row's texts share
// "Payee row/", written once per row; each adds its column's digits.
inline void WriteGridCells(sarvex::TXlsFile& xls, int32_t dateXF) {
  static_assert(GridCols < 100, "a column has at most two digits");
  char16_t buf[32] = u"Payee ";
  for (int r = 1; r <= GridRows; ++r) {
    char16_t* const colDigits = PutGridDigits(buf + 6, r) + 1;
    colDigits[-1] = u'/';
    const double date = 45000.0 + r % 3000;
    // Columns in threes: a text, an amount, a date.
    for (int c = 1; c <= GridCols; c += 3) {
      char16_t* end = colDigits;
      if (c >= 10) *end++ = static_cast<char16_t>(u'0' + c / 10);
      *end++ = static_cast<char16_t>(u'0' + c % 10);
      xls.SetCellValue(r, c, sarvex::TRichString(std::u16string(buf, end)), -1);
      if (c + 1 <= GridCols) xls.SetCellValue(r, c + 1, (r * 26 + c + 1) / 100.0, -1);
      if (c + 2 <= GridCols) xls.SetCellValue(r, c + 2, date, dateXF);
    }
  }
}

} // namespace morvaine::test
