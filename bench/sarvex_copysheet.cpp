// Copying a sheet of 10,000 rows by 26 columns (columns A to U numbers, V to Z 50,000 formulas)
// into another workbook through the workbook object, from the new destination to its release;
// and python3-openpyxl's copy_worksheet of the same sheet in the same run, for the ratio of the
// two times. Both report wall-clock and processor seconds; on a busy machine the processor ratio
// is the steadier of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "BenchPaths.h"
#include "PythonRun.h"
#include "sarvex/api/XlsFile.h"

using namespace sarvex;

namespace {

constexpr int32_t Rows = 10000;
constexpr int32_t NumberCols = 21;
constexpr int32_t FormulaCols = 5;

std::u16string ColumnName(int32_t col) { return std::u16string(1, static_cast<char16_t>(u'A' + col - 1)); }

std::u16string Number(int32_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

void BuildSource(TXlsFile& xls) {
  xls.NewFile(1);
  for (int32_t r = 1; r <= Rows; ++r) {
    for (int32_t c = 1; c <= NumberCols; ++c) xls.SetCellValue(r, c, TCellValue(static_cast<double>(r * 26 + c)), -1);
    for (int32_t k = 1; k <= FormulaCols; ++k)
      xls.SetCellFromString(r, NumberCols + k,
                            u"=" + ColumnName(k) + Number(r) + u"+" + ColumnName(k + 1) + Number(r));
  }
}

double CopySeconds = 0, CopyCpuSeconds = 0;

void BM_CopySheetToAnotherWorkbook(benchmark::State& state) {
  TXlsFile source;
  BuildSource(source);
  bench::TFastest fastest;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    {
      TXlsFile dest;
      dest.NewFile(1);
      dest.InsertAndCopySheets(1, 1, 1, &source);
      benchmark::DoNotOptimize(dest.Get_SheetCount());
    }
    fastest.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
  }
  CopySeconds = fastest.Seconds;
  CopyCpuSeconds = fastest.CpuSeconds;
  state.counters["seconds"] = fastest.Seconds;
  state.counters["cpu_seconds"] = fastest.CpuSeconds;
}

void BM_OpenpyxlCopyWorksheet(benchmark::State& state) {
  const std::string cmd = "/usr/bin/python3 " + morvaine::bench::SourceDir() + "/bench/scripts/openpyxl_copy_sheet.py " +
                          std::to_string(Rows);
  bench::TFastest fastest;
  for (auto _ : state) {
    FILE* p = ::popen(cmd.c_str(), "r");
    double took = 0, cpu = 0;
    if (!p || std::fscanf(p, "%lf %lf", &took, &cpu) != 2) state.SkipWithError("python3-openpyxl did not run");
    if (p) ::pclose(p);
    fastest.Add(took, cpu);
  }
  state.counters["seconds"] = fastest.Seconds;
  state.counters["cpu_seconds"] = fastest.CpuSeconds;
  if (CopySeconds > 0) state.counters["openpyxl_over_sarvex"] = fastest.Seconds / CopySeconds;
  if (CopyCpuSeconds > 0) state.counters["openpyxl_over_sarvex_cpu"] = fastest.CpuSeconds / CopyCpuSeconds;
}

} // namespace

BENCHMARK(BM_CopySheetToAnotherWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenpyxlCopyWorksheet)->Unit(benchmark::kMillisecond)->Iterations(3);
