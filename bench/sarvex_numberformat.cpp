// Rendering of numbers and dates under common number formats: one million values per format,
// cycled through one iteration per value, so the time shown is the time per value.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sarvex/core/VevNumberFormat.h"

using namespace sarvex;

namespace {

constexpr size_t ValueCount = 1000000;

// Amounts with cents, as statement workbooks hold them.
const std::vector<double>& Numbers() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> amount(-100000, 100000);
    std::vector<double> v;
    v.reserve(ValueCount);
    for (size_t i = 0; i < ValueCount; ++i) v.emplace_back(std::round(amount(rng) * 100) / 100);
    return v;
  }();
  return values;
}

// Date-times from 1990 to 2030 with a time of day.
const std::vector<double>& Dates() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> serial(32874, 47484);
    std::vector<double> v;
    v.reserve(ValueCount);
    for (size_t i = 0; i < ValueCount; ++i) v.emplace_back(serial(rng));
    return v;
  }();
  return values;
}

// Each value enters as the cell value a sheet would hand over.
void Render(benchmark::State& state, const std::vector<double>& values, std::u16string_view format) {
  const TSarvexFormatSettings& settings = TSarvexFormatSettings::Invariant();
  size_t i = 0;
  for (auto _ : state) {
    std::u16string text = TVevNumberFormat::FormatValue(TCellValue(values[i]), format, nullptr, settings);
    benchmark::DoNotOptimize(text);
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_General(benchmark::State& state) { Render(state, Numbers(), u""); }
void BM_Thousands(benchmark::State& state) { Render(state, Numbers(), u"#,##0.00"); }
void BM_Percent(benchmark::State& state) { Render(state, Numbers(), u"0.00%"); }
void BM_IsoDate(benchmark::State& state) { Render(state, Dates(), u"yyyy-mm-dd"); }
void BM_ElapsedTime(benchmark::State& state) { Render(state, Dates(), u"[h]:mm:ss"); }

BENCHMARK(BM_General)->Iterations(ValueCount);
BENCHMARK(BM_Thousands)->Iterations(ValueCount);
BENCHMARK(BM_Percent)->Iterations(ValueCount);
BENCHMARK(BM_IsoDate)->Iterations(ValueCount);
BENCHMARK(BM_ElapsedTime)->Iterations(ValueCount);

} // namespace
