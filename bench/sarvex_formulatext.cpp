// Reading formula text into tokens: a chain of references, numbers and operators growing to the
// longest formula allowed, and nested parentheses; the time per character must stay flat.
// Without a workbook, so only references, constants and operators are read.
#include <benchmark/benchmark.h>

#include <string>

#include "sarvex/formula/FormulaConvertTextToInternal.h"

using namespace sarvex;

namespace {

std::u16string Chain(int64_t length) {
  std::u16string text = u"=A1";
  const std::u16string parts[] = {u"+B2*3", u"-(C4/D5)^2", u"&$E$6:F7 G7", u"<>1.5%", u"+Z100:AA200"};
  for (size_t i = 0; static_cast<int64_t>(text.size()) < length - 12; ++i) text += parts[i % 5];
  return text;
}

std::u16string Nested(int64_t depth) {
  std::u16string text = u"=";
  for (int64_t i = 0; i < depth; ++i) text += u"(A1+";
  text += u"1";
  for (int64_t i = 0; i < depth; ++i) text += u")";
  return text;
}

void Read(benchmark::State& state, const std::u16string& text) {
  for (auto _ : state) {
    TFormulaConvertTextToInternal c(nullptr, -1, false, text, true);
    c.Parse();
    benchmark::DoNotOptimize(c.GetTokens());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void BM_FormulaText_Chain(benchmark::State& state) { Read(state, Chain(state.range(0))); }
BENCHMARK(BM_FormulaText_Chain)->RangeMultiplier(2)->Range(256, 8000)->Complexity(benchmark::oN);

void BM_FormulaText_Nested(benchmark::State& state) { Read(state, Nested(state.range(0))); }
BENCHMARK(BM_FormulaText_Nested)->RangeMultiplier(2)->Range(8, 128)->Complexity(benchmark::oN);

} // namespace
