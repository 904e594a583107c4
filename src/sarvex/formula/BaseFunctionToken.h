#pragma once
// Function-call tokens and array constants: cached tokens, shared by every formula of a workbook
// that uses the same one and owned by the workbook's function cache.
#include <cstdint>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/FunctionCache.h"

namespace sarvex {

class TCellFunctionData;
class TCalcState;
class TWorkbookInfo;
struct TCalcStack;

class TBaseFunctionToken : public TBaseParsedToken {
public:
  // Registers the new token in Params.Cache when there is one.
  TBaseFunctionToken(int32_t argCount, int32_t id, const TFunctionParams& params);

  // 0x21/0x41/0x61 for a fixed argument count, 0x22/0x42/0x62 for a variable one.
  int32_t Id;
  const TCellFunctionData* FuncData;

  const TCellFunctionData* GetFunctionData() const noexcept { return FuncData; }
  int32_t Get_GetId() const override { return Id; }
  TBaseParsedToken* MemberwiseClone() const override { return new TBaseFunctionToken(*this); }
  TBaseParsedToken* Clone() const override { return const_cast<TBaseFunctionToken*>(this); }
  TBaseParsedToken* FullClone(TFunctionCache* cache) const override;
  bool IsCached() const override { return true; }
  bool IsStatic() const override { return true; }
  TBaseParsedToken* SetId(int32_t newId, TFunctionCache* cache) override;
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TBaseFunctionToken(const TBaseFunctionToken&) = default;
};

// A function the calculation engine cannot evaluate; it still converts and is written back.
class TUnsupportedFunction : public TBaseFunctionToken {
public:
  using TBaseFunctionToken::TBaseFunctionToken;
  TBaseParsedToken* MemberwiseClone() const override { return new TUnsupportedFunction(*this); }

protected:
  TUnsupportedFunction(const TUnsupportedFunction&) = default;
};

// A call of a user-defined function (function index 255): its first operand names the function.
class TUserDefinedToken : public TBaseFunctionToken {
public:
  using TBaseFunctionToken::TBaseFunctionToken;
  TBaseParsedToken* MemberwiseClone() const override { return new TUserDefinedToken(*this); }
  // Evaluating the call needs the values of its arguments, which only a calculation engine
  // gives: raises "formula calculation" as not supported.
  TFormulaValue Evaluate(const TWorkbookInfo& info, TCalcState& state, TCalcStack stack) const;

protected:
  TUserDefinedToken(const TUserDefinedToken&) = default;
};

class TSumToken : public TBaseFunctionToken {
public:
  using TBaseFunctionToken::TBaseFunctionToken;
  TBaseParsedToken* MemberwiseClone() const override { return new TSumToken(*this); }

protected:
  TSumToken(const TSumToken&) = default;
};

// SUM of one argument written as the BIFF8 attribute 0x19; one process-wide instance.
class TAttrSumToken : public TSumToken {
public:
  TAttrSumToken();
  static TAttrSumToken* Instance();
  TBaseParsedToken* MemberwiseClone() const override { return new TAttrSumToken(*this); }
  TBaseParsedToken* SetId(int32_t, TFunctionCache*) override { return this; }

protected:
  TAttrSumToken(const TAttrSumToken&) = default;
};

// An array constant such as {1,2;3,4}. Copies share the values.
class TArrayDataToken : public TBaseParsedToken {
public:
  TArrayDataToken(int32_t id, TFormulaValueArray2 data) noexcept : TBaseParsedToken(0), Id(id), Data(std::move(data)) {}
  int32_t Id;
  TFormulaValueArray2 Data;

  int32_t Get_GetId() const override { return Id; }
  TBaseParsedToken* MemberwiseClone() const override { return new TArrayDataToken(*this); }
  TBaseParsedToken* Clone() const override { return const_cast<TArrayDataToken*>(this); }
  TBaseParsedToken* FullClone(TFunctionCache* cache) const override;
  bool IsCached() const override { return true; }
  bool IsStatic() const override { return true; }
  TBaseParsedToken* SetId(int32_t newId, TFunctionCache* cache) override;
  // Same dimensions and equal values; ids are not compared.
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TArrayDataToken(const TArrayDataToken&) = default;
};

} // namespace sarvex
