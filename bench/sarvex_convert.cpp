// Number-to-text conversion of the spreadsheet library against the C library's snprintf.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/StringFormat.h"

namespace {

// Amounts, ratios and a few large and tiny values, as cells of a statement workbook hold them.
const std::vector<double>& Values() {
  // Filled once, on the first call; the fixed seed makes all benchmarks here convert the same 4096
  // values.
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> amount(-100000, 100000);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<double> v;
    for (int i = 0; i < 4096; ++i) {
      const double a = amount(rng);
      // One value in four is scaled by a power of ten from 1e-20 to 1e20; the rest are rounded to
      // cents, as 123.456 becomes 12345.6, then 12346, then 123.46.
      v.push_back(i % 4 == 0 ? a * std::pow(10.0, exponent(rng)) : std::round(a * 100) / 100);
    }
    return v;
  }();
  return values;
}

void BM_ConvertToString(benchmark::State& state) {
  const auto& v = Values();
  size_t i = 0;
  // The mask wraps the index from 4095 to 0, which works because the count of values is a power of
  // two; a new count needs new masks.
  for (auto _ : state) benchmark::DoNotOptimize(sarvex::Convert::ToString(0, v[i++ & 4095]));
}
BENCHMARK(BM_ConvertToString);

void BM_ConvertToStringRoundtrip(benchmark::State& state) {
  const auto& v = Values();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sarvex::Convert::ToStringRoundtrip(0, v[i++ & 4095]));
}
BENCHMARK(BM_ConvertToStringRoundtrip);

void BM_StringFormatFloat(benchmark::State& state) {
  const auto& v = Values();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sarvex::StringFormatInvariant(u"{0}", {v[i++ & 4095]}));
}
BENCHMARK(BM_StringFormatFloat);

void BM_Snprintf(benchmark::State& state, const char* format) {
  const auto& v = Values();
  size_t i = 0;
  char buf[64];
  for (auto _ : state) {
    // The longest %.17g text, such as -1.2345678901234567e-100, has 24 characters, so n stays
    // below the buffer size.
    const int n = std::snprintf(buf, sizeof buf, format, v[i++ & 4095]);
    benchmark::DoNotOptimize(std::u16string(buf, buf + n));
  }
}
BENCHMARK_CAPTURE(BM_Snprintf, g15, "%.15g");
BENCHMARK_CAPTURE(BM_Snprintf, g17, "%.17g");

void BM_ConvertToDouble(benchmark::State& state) {
  std::vector<std::u16string> texts;
  // The texts are made before the timed loop, so that it measures parsing alone.
  for (const double x : Values()) texts.push_back(sarvex::Convert::ToStringRoundtrip(0, x));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sarvex::Convert::ToDouble(texts[i++ & 4095], 0));
}
BENCHMARK(BM_ConvertToDouble);

} // namespace
