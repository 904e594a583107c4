#pragma once
// The value of a conditional-format formula at one cell, as far as the library computes formulas
// without a calculation engine: a constant (a sign before a number included) or one cell of this
// workbook, whose stored value counts (a formula cell gives its cached result). Anything else is
// not evaluated; the rule that holds it then does not apply.
#include <cstdint>

#include "sarvex/core/FormulaValue.h"

namespace sarvex {

class TExcelFile;
class TParsedTokenList;

class TCondFmtFormulaValue {
public:
  // Whether the formula has a form that Evaluate computes (an absent formula has).
  static bool IsSupported(const TParsedTokenList* tokens);
  // The value at (row, col), 0-based, of the 1-based sheet; false when the formula is not
  // supported or its cell cannot be read. An absent or empty formula gives the empty value.
  static bool Evaluate(TExcelFile* xls, const TParsedTokenList* tokens, int32_t sheet, int32_t row, int32_t col,
                       TFormulaValue& value);
};

} // namespace sarvex
