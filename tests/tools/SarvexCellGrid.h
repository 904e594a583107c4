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
// overload, texts built once, in UTF-16, into the string the value takes over.
inline void WriteGridCells(sarvex::TXlsFile& xls, int32_t dateXF) {
  char16_t buf[32] = u"Payee ";
  for (int r = 1; r <= GridRows; ++r)
    for (int c = 1; c <= GridCols; ++c) {
      switch ((c - 1) % 3) {
      case 0: {
        char16_t* end = PutGridDigits(buf + 6, r);
        *end++ = u'/';
        end = PutGridDigits(end, c);
        xls.SetCellValue(r, c, sarvex::TRichString(std::u16string(buf, end)), -1);
        break;
      }
      case 1: xls.SetCellValue(r, c, (r * 26 + c) / 100.0, -1); break;
      default: xls.SetCellValue(r, c, 45000.0 + r % 3000, dateXF); break;
      }
    }
}

} // namespace morvaine::test
