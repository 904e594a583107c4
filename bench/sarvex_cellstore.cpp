// Setting 260,000 cells (10,000 rows of 26 columns) through a sheet's cell store and reading
// them all back: time per cell set and read, and heap per cell while the store holds them. The
// heap is counted by this program's own allocation functions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "sarvex/workbook/CellList.h"

#include "HeapCounter.h"

using namespace sarvex;

namespace {

constexpr int Rows = 10'000;
constexpr int Cols = 26;
constexpr double Cells = Rows * Cols;

// Numbers only: amounts with cents (RK) and some that need a NUMBER record, as a statement has.
double ValueAt(int r, int c) { return c % 5 == 4 ? r * 1.0 / 3.0 + c : (r * 37 + c) / 100.0; }

void BM_SetAndReadNumbers(benchmark::State& state) {
  double setNs = 0, readNs = 0, bytesPerCell = 0;
  for (auto _ : state) {
    const size_t before = LiveBytes();
    TWorkbookGlobals globals;
    const size_t withGlobals = LiveBytes();
    TCellList cells(&globals, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) cells.SetValue(r, c, ValueAt(r, c), -1);
    const auto set = std::chrono::steady_clock::now();
    bytesPerCell = static_cast<double>(LiveBytes() - withGlobals) / Cells;
    double sum = 0;
    TCellValue value;
    int32_t xf;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) {
        cells.GetValue(r, c, -1, value, xf);
        sum += value.Value;
      }
    const auto read = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    (void)before;
    setNs = std::chrono::duration<double, std::nano>(set - start).count() / Cells;
    readNs = std::chrono::duration<double, std::nano>(read - set).count() / Cells;
  }
  state.counters["set_ns_per_cell"] = setNs;
  state.counters["read_ns_per_cell"] = readNs;
  state.counters["bytes_per_cell"] = bytesPerCell;
}

} // namespace

BENCHMARK(BM_SetAndReadNumbers)->Unit(benchmark::kMillisecond)->Iterations(5);
