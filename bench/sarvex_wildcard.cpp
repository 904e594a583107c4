// Wildcard matching on long inputs: many star segments against a long run of one letter, the
// shape that makes backtracking matchers quadratic or worse.
#include <benchmark/benchmark.h>

#include <string>

#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/WildcardMatch.h"

namespace {

void BM_WildcardManyStars(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::u16string pattern;
  for (size_t i = 0; i < n / 2; ++i) pattern += u"*a";
  pattern += u"*b";
  const std::u16string text(n, u'a');
  for (auto _ : state)
    benchmark::DoNotOptimize(sarvex::TWildcardMatch::Matches(
        pattern, text, sarvex::TStringComparison::InvariantCultureIgnoreCase, true));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WildcardManyStars)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

} // namespace
