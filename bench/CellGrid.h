#pragma once
// The 260,000 cells both workbook-writing benchmarks write: 10,000 rows of 26 columns cycling
// through a payee text, an amount and a date.
#include <string>

#include "sarvex/api/XlsFile.h"

namespace bench {

constexpr int Rows = 10'000;
constexpr int Cols = 26;
constexpr double Cells = Rows * Cols;

inline void WriteCells(sarvex::TXlsFile& xls, int32_t dateXF) {
  std::u16string text;
  for (int r = 1; r <= Rows; ++r)
    for (int c = 1; c <= Cols; ++c) {
      switch ((c - 1) % 3) {
      case 0: {
        const std::string t = "Payee " + std::to_string(r) + "/" + std::to_string(c);
        text.assign(t.begin(), t.end());
        xls.SetCellValue(r, c, sarvex::TCellValue(text), -1);
        break;
      }
      case 1: xls.SetCellValue(r, c, sarvex::TCellValue((r * 26 + c) / 100.0), -1); break;
      default: xls.SetCellValue(r, c, sarvex::TCellValue(45000.0 + r % 3000), dateXF); break;
      }
    }
}

} // namespace bench
