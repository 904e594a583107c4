// Building and releasing the workbook's font and number-format tables the way cell formats
// built through the API do: many look-ups of a few distinct values.
#include <benchmark/benchmark.h>

#include <string>

#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"

using namespace sarvex;

namespace {

void BM_AddFont(benchmark::State& state) {
  const auto distinct = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    TFontRecordList list;
    for (int32_t i = 0; i < 10000; ++i) {
      TVevFont font = TVevFont::Create();
      font.Size20 = 160 + 20 * (i % distinct);
      benchmark::DoNotOptimize(list.AddFont(font));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AddFont)->Arg(4)->Arg(200);

void BM_AddFormat(benchmark::State& state) {
  const auto distinct = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    TFormatRecordList list;
    for (int32_t i = 0; i < 10000; ++i) {
      const std::string digits(static_cast<size_t>(i % distinct), '0');
      benchmark::DoNotOptimize(list.AddFormat(u"#,##0." + std::u16string(digits.begin(), digits.end())));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AddFormat)->Arg(4)->Arg(200);

} // namespace
