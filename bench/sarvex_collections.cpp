// The library dictionary against std::unordered_map: building, looking up and churning tables
// of integer and string keys, the shapes the workbook model uses (cell indexes, names).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/uDictionary.h"
#include "sarvex/core/uList.h"

using namespace sarvex;

namespace {

// The fixed seed gives both containers the same keys in each run. The 32-bit values are cast to
// int, so many are negative, and repeats are not filtered out.
std::vector<int> IntKeys(int64_t n) {
  std::vector<int> keys(static_cast<size_t>(n));
  std::mt19937 rng(1);
  for (auto& k : keys) k = static_cast<int>(rng());
  return keys;
}

std::vector<std::u16string> StringKeys(int64_t n) {
  std::vector<std::u16string> keys;
  for (int64_t i = 0; i < n; ++i) keys.push_back(u"Sheet" + std::u16string(1, u'A' + i % 26) + std::u16string(std::to_string(i).begin(), std::to_string(i).end()));
  return keys;
}

// Gives the standard map the library's string hash instead of std::hash. Passing through uint32_t
// stops a negative hash from being sign-extended: -1 becomes 4,294,967,295.
struct SarvexStringHash {
  size_t operator()(const std::u16string& s) const { return static_cast<uint32_t>(HashCoder::Hash(s)); }
};

void BM_Dictionary_IntInsertLookup(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  for (auto _ : state) {
    // Made anew in each iteration, so growing from empty and the final release are timed along
    // with the insertions and lookups.
    TuDictionary<int, int> d;
    for (int k : keys) d.SetItem(k, k);
    int64_t sum = 0;
    int v = 0;
    for (int k : keys) sum += d.TryGetValue(k, v) ? v : 0;
    // Without a use of the sum the compiler could drop the lookups.
    benchmark::DoNotOptimize(sum);
  }
  // Each key is stored once and looked up once, so 1,000 keys count as 2,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void BM_UnorderedMap_IntInsertLookup(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<int, int> d;
    for (int k : keys) d[k] = k;
    int64_t sum = 0;
    for (int k : keys) {
      // Uses find because operator[] would insert a missing key and so change the table being
      // read.
      auto it = d.find(k);
      sum += it != d.end() ? it->second : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void BM_Dictionary_StringInsertLookup(benchmark::State& state) {
  const auto keys = StringKeys(state.range(0));
  for (auto _ : state) {
    TuDictionary<std::u16string, int> d;
    // The value is the key's position, which the string map below stores too, so both do the same
    // work.
    for (size_t i = 0; i < keys.size(); ++i) d.SetItem(keys[i], static_cast<int>(i));
    int64_t sum = 0;
    int v = 0;
    for (const auto& k : keys) sum += d.TryGetValue(k, v) ? v : 0;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void BM_UnorderedMap_StringInsertLookup(benchmark::State& state) {
  const auto keys = StringKeys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::u16string, int, SarvexStringHash> d;
    for (size_t i = 0; i < keys.size(); ++i) d[keys[i]] = static_cast<int>(i);
    int64_t sum = 0;
    for (const auto& k : keys) {
      auto it = d.find(k);
      sum += it != d.end() ? it->second : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

// Remove and re-add half the keys: freed slots are reused, so the dictionary allocates nothing.
void BM_Dictionary_IntChurn(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  TuDictionary<int, int> d;
  // Filled before the loop, so the first growth is not timed. Each iteration ends with the same
  // set of keys it began with, which lets the next one repeat the work.
  for (int k : keys) d.SetItem(k, k);
  for (auto _ : state) {
    for (size_t i = 0; i < keys.size(); i += 2) d.Remove(keys[i]);
    for (size_t i = 0; i < keys.size(); i += 2) d.SetItem(keys[i], 1);
  }
  // Half the keys are removed and half set again: 100,000 keys make 50,000 of each, hence no
  // doubling. The count is exact only for an even number of keys.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_IntChurn(benchmark::State& state) {
  const auto keys = IntKeys(state.range(0));
  std::unordered_map<int, int> d;
  for (int k : keys) d[k] = k;
  for (auto _ : state) {
    // The standard map is node based, so erasing releases a node and adding the key back needs a
    // new one.
    for (size_t i = 0; i < keys.size(); i += 2) d.erase(keys[i]);
    for (size_t i = 0; i < keys.size(); i += 2) d[keys[i]] = 1;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_List_Add(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty each time, so the cost of growing is part of the result.
    TuList<int> l;
    for (int64_t i = 0; i < state.range(0); ++i) l.Add(static_cast<int>(i));
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Both benchmarks of a pair need the same sizes for their figures to be comparable.
BENCHMARK(BM_Dictionary_IntInsertLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMap_IntInsertLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Dictionary_StringInsertLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMap_StringInsertLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Dictionary_IntChurn)->Arg(100000);
BENCHMARK(BM_UnorderedMap_IntChurn)->Arg(100000);
BENCHMARK(BM_List_Add)->Arg(100000);
