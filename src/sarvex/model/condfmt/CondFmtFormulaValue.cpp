/*
 * Decides whether a conditional-format formula is simple enough to be valued without a calculation
 * engine, and works out that value. Both public methods reduce the token list with Significant to
 * at most two meaningful tokens and accept the same shapes: nothing, one constant, one cell
 * reference, or a number followed by a sign. Evaluate can still refuse a formula that IsSupported
 * accepts, when there is no workbook or the reference cannot be resolved.
 */
#include "sarvex/model/condfmt/CondFmtFormulaValue.h"

#include <array>

#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/Token.h"
#include "sarvex/model/FormulaRecord.h"

namespace sarvex {

namespace {

constexpr int32_t ParenId = 0x15, AttrId = 0x19, RefId = 0x24, RefNId = 0x2C, Ref3dId = 0x3A;

// The tokens that carry meaning (parentheses and spaces dropped), at most two; false when there
// are more or a token computes something of its own.
bool Significant(const TParsedTokenList& tokens, std::array<const TBaseParsedToken*, 2>& out, int32_t& count) {
  count = 0;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t base = token->GetBaseId();
    if (base == ParenId || (base == AttrId && token->ArgCount == 0)) continue;
    // A third meaningful token ends the scan before it could be stored past the end of the array.
    if (count == 2) return false;
    out[static_cast<size_t>(count++)] = token;
  }
  return true;
}

bool IsCellRef(const TBaseParsedToken* token) {
  const int32_t base = token->GetBaseId();
  return base == RefId || base == RefNId || base == Ref3dId;
}

bool IsSign(const TBaseParsedToken* token) {
  const int32_t base = token->GetBaseId();
  return base == static_cast<int32_t>(TToken::Neg) || base == static_cast<int32_t>(TToken::UPlus);
}

const TDataToken* NumberConstant(const TBaseParsedToken* token) {
  const auto* data = dynamic_cast<const TDataToken*>(token);
  return data && data->Value.IsNumber() ? data : nullptr;
}

} // namespace

bool TCondFmtFormulaValue::IsSupported(const TParsedTokenList* tokens) {
  if (!tokens) return true;
  std::array<const TBaseParsedToken*, 2> t{};
  int32_t count = 0;
  if (!Significant(*tokens, t, count)) return false;
  if (count == 0) return true;
  if (count == 1) return dynamic_cast<const TDataToken*>(t[0]) || IsCellRef(t[0]);
  // Tokens are in postfix order, so the operand precedes its sign: -5 arrives as 5, then Neg.
  return NumberConstant(t[0]) && IsSign(t[1]);
}

bool TCondFmtFormulaValue::Evaluate(TExcelFile* xls, const TParsedTokenList* tokens, int32_t sheet, int32_t row,
                                    int32_t col, TFormulaValue& value) {
  // Set before any test, so value is empty after a refusal and for a missing or blank formula,
  // which counts as success.
  value = TFormulaValue::Empty();
  if (!tokens) return true;
  std::array<const TBaseParsedToken*, 2> t{};
  int32_t count = 0;
  if (!Significant(*tokens, t, count)) return false;
  if (count == 0) return true;
  if (count == 2) {
    const TDataToken* number = NumberConstant(t[0]);
    if (!number || !IsSign(t[1])) return false;
    const double v = number->Value.AsNumber();
    value = TFormulaValue(t[1]->GetBaseId() == static_cast<int32_t>(TToken::Neg) ? -v : v);
    return true;
  }
  if (const auto* data = dynamic_cast<const TDataToken*>(t[0])) {
    // The constant is passed on with its own type; only the signed form above insists on a number.
    value = data->Value;
    return true;
  }
  if (!IsCellRef(t[0]) || !xls) return false;
  try {
    // The whole list is evaluated, not just t[0]; the dropped parentheses and spaces do not change
    // the result. ArrayToNum reduces an array result before it is stored.
    value = TFormulaValue(TFormulaRecord::ArrayToNum(
        TFormulaRecord::EvaluateFormula(xls, *tokens, sheet, row, col, false)));
  } catch (const ESarvexException&) {
    // A reference to another workbook or to several sheets: work for a calculation engine.
    return false;
  }
  return true;
}

} // namespace sarvex
