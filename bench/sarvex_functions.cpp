// Looking functions up by name (as the formula parser does for every call it reads) and by
// function index (as the BIFF8 reader does), against a plain unordered_map of the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/formula/XlsFunction.h"

using namespace sarvex;

namespace {

// Every function name, with one unknown name in eight, as formula text mixes them.
std::vector<std::u16string> Names() {
  std::vector<std::u16string> names;
  for (const TFunctionRow& row : WorksheetFunctionRows) {
    names.emplace_back(row.Name);
    if (names.size() % 8 == 0) names.push_back(u"MYADDIN" + std::u16string(row.Name));
  }
  return names;
}

void BM_Functions_ByName(benchmark::State& state) {
  const auto names = Names();
  for (auto _ : state)
    for (const auto& n : names) benchmark::DoNotOptimize(TXlsFunction::GetData(n));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_Functions_ByName);

void BM_Functions_ByNameUnorderedMap(benchmark::State& state) {
  std::unordered_map<std::u16string_view, const TCellFunctionData*> map;
  for (const TFunctionRow& row : WorksheetFunctionRows) map.emplace(row.Name, TXlsFunction::GetData(row.Name));
  const auto names = Names();
  for (auto _ : state)
    for (const auto& n : names) {
      auto it = map.find(n);
      benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_Functions_ByNameUnorderedMap);

void BM_Functions_ByIndex(benchmark::State& state) {
  for (auto _ : state)
    for (int32_t index = 0; index < FunctionIndexCount; ++index) {
      bool found = false;
      benchmark::DoNotOptimize(TXlsFunction::GetData(index, found));
    }
  state.SetItemsProcessed(state.iterations() * FunctionIndexCount);
}
BENCHMARK(BM_Functions_ByIndex);

} // namespace
