// Without a calculation engine every evaluation entry point raises the library's one message
// for it, whatever the formula; the holders around an evaluation stay usable.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../core/ErrorOf.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/CalcState.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/StaticToken.h"
#include "sarvex/formula/WorkbookInfo.h"
#include "sarvex/formula/XlsFunction.h"

namespace sarvex::test {
namespace {

constexpr char16_t NotSupported[] = u"This file has a not implemented kind of record: formula calculation";

TEST(CalcEngine, EveryEvaluationRaisesCalculationNotSupported) {
  TFunctionCache cache;
  const TWorkbookInfo info = TWorkbookInfo::Create(nullptr, 1, 0, 0, 1, 1, 0, 0, false);
  const std::unique_ptr<TCalcState> state = TCalcState::Create();

  // 1+2; a call of the user-defined function named by name 1 with one argument; nothing.
  TParsedTokenList sum({new TIntDataToken(1), new TIntDataToken(2), TAddToken::Instance()});
  TBaseParsedToken* call = TParsedTokenListBuilder::GetParsedFormula(
      0x22, &TXlsFunction::GetData(UserDefinedFunctionIndex), 2, &cache);
  TParsedTokenList udf({new TNameToken(0x23, 1), new TIntDataToken(5), call});
  TParsedTokenList empty;
  // The factory makes the user-defined call's own class.
  const auto* userDefined = dynamic_cast<const TUserDefinedToken*>(call);
  ASSERT_NE(userDefined, nullptr);

  struct TCase {
    const char* Name;
    std::function<void()> Evaluate;
  };
  const TCase cases[] = {
      {"EvaluateAll of 1+2", [&] { sum.EvaluateAll(info, *state, TCalcStack::Create()); }},
      {"EvaluateAllRef of 1+2", [&] { sum.EvaluateAllRef(info, *state, TCalcStack::Create()); }},
      {"EvaluateAll of a user-defined call", [&] { udf.EvaluateAll(info, *state, TCalcStack::Create()); }},
      {"the user-defined call itself", [&] { userDefined->Evaluate(info, *state, TCalcStack::Create()); }},
      {"EvaluateAll of no tokens", [&] { empty.EvaluateAll(info, *state, TCalcStack::Create()); }},
      {"the shared path", [] { RaiseCalculationNotSupported(); }},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Evaluate), NotSupported) << c.Name;
  // The state an evaluation would have used is left as it was.
  EXPECT_EQ(state->WhatIfDepth, 0);
  EXPECT_FALSE(state->Aborted);
}

} // namespace
} // namespace sarvex::test
