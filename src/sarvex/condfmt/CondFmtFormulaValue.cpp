#include "sarvex/condfmt/CondFmtFormulaValue.h"

#include <array>

#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/Token.h"
#include "sarvex/workbook/FormulaRecord.h"

namespace sarvex {

namespace {

constexpr int32_t ParenId = 0x15, AttrId = 0x19, RefId = 0x24, RefNId = 0x2C, Ref3dId = 0x3A;

// The one operand of the formula (parentheses, spaces and signs dropped) and whether the signs
// negate it; false when there is more than one operand or a token computes something of its own.
bool Operand(const TParsedTokenList& tokens, const TBaseParsedToken*& operand, bool& signed_, bool& negate) {
  operand = nullptr;
  signed_ = negate = false;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const TBaseParsedToken* token = tokens.GetToken(i);
    const int32_t base = token->GetBaseId();
    if (base == ParenId || (base == AttrId && token->ArgCount == 0)) continue;
    if (base == static_cast<int32_t>(TOperator::Neg) || base == static_cast<int32_t>(TOperator::UPlus)) {
      signed_ = true;
      if (base == static_cast<int32_t>(TOperator::Neg)) negate = !negate;
      continue;
    }
    if (operand) return false;
    operand = token;
  }
  return !(signed_ && !operand);
}

bool IsCellRef(const TBaseParsedToken* token) {
  const int32_t base = token->GetBaseId();
  return base == RefId || base == RefNId || base == Ref3dId;
}

} // namespace

bool TCondFmtFormulaValue::IsSupported(const TParsedTokenList* tokens) {
  if (!tokens) return true;
  const TBaseParsedToken* operand = nullptr;
  bool signed_ = false, negate = false;
  if (!Operand(*tokens, operand, signed_, negate)) return false;
  return !operand || dynamic_cast<const TDataToken*>(operand) || IsCellRef(operand);
}

bool TCondFmtFormulaValue::Evaluate(TExcelFile* xls, const TParsedTokenList* tokens, int32_t sheet, int32_t row,
                                    int32_t col, TFormulaValue& value) {
  value = TFormulaValue::Empty();
  if (!tokens) return true;
  const TBaseParsedToken* operand = nullptr;
  bool signed_ = false, negate = false;
  if (!Operand(*tokens, operand, signed_, negate)) return false;
  if (!operand) return true;
  if (const auto* data = dynamic_cast<const TDataToken*>(operand)) {
    value = data->Value;
  } else {
    if (!IsCellRef(operand) || !xls) return false;
    // The reference alone, without the signs around it.
    TParsedTokenList::TTokenArray one{const_cast<TBaseParsedToken*>(operand)};
    struct TBorrowed {
      TParsedTokenList List;
      ~TBorrowed() { List.ClearAndNotDestroy(); }
    } view{TParsedTokenList(std::move(one))};
    try {
      value = TFormulaValue(TFormulaRecord::ArrayToNum(
          TFormulaRecord::EvaluateFormula(xls, view.List, sheet, row, col, false)));
    } catch (const ESarvexException&) {
      // A reference to another workbook or to several sheets: work for a calculation engine.
      return false;
    }
  }
  if (!signed_ || value.IsError()) return true;
  // A sign makes a number of what it stands before: an empty value is 0, anything else no number.
  double number = 0;
  if (value.IsNumber()) number = value.AsNumber();
  else if (!value.IsEmpty()) {
    value = TFormulaValue(TVevFormulaErrorValue::ErrValue);
    return true;
  }
  value = TFormulaValue(negate ? -number : number);
  return true;
}

} // namespace sarvex
