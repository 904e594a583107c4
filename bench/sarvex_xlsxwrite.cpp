// Writing 260,000 cells (10,000 rows of 26 columns: texts, numbers and dates) through the workbook
// object and saving them as XLSX; the same cells written by libxlsxwriter and by python3-openpyxl
// in the same run, for the ratios of the times; and the converter exporting 100,000 transactions
// to "XLSX Excel". Peak heap per cell counts this program's own allocations from NewFile to the
// saved bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../tests/TestTempDir.h"
#include "BenchPaths.h"
#include "HeapCounter.h"
#include "app/CSVHelper.h"
#include "runtime/Stream.h"
#include "CellGrid.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;

namespace {

using bench::Cells;
using bench::Cols;
using bench::Rows;
using bench::WriteCells;

double XlsxSeconds = 0;

void BM_WriteXlsx(benchmark::State& state) {
  double seconds = 0, peakPerCell = 0, fileBytes = 0;
  for (auto _ : state) {
    const size_t before = LiveBytes();
    peakBytes = before;
    const auto start = std::chrono::steady_clock::now();
    {
      TXlsFile xls;
      xls.XlsxWriter = &BuiltInXlsxWriter();
      xls.NewFile(1);
      TVevFormat date = xls.GetFormat(0);
      date.Format = u"yyyy-mm-dd";
      WriteCells(xls, xls.AddFormat(date));
      morvaine::runtime::TMemoryStream out;
      xls.Save(out, TFileFormats::Xlsx);
      fileBytes = static_cast<double>(out.Size());
      peakPerCell = static_cast<double>(peakBytes.load() - before) / Cells;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  XlsxSeconds = seconds;
  state.counters["seconds"] = seconds;
  state.counters["peak_bytes_per_cell"] = peakPerCell;
  state.counters["file_bytes"] = fileBytes;
}

// Runs a program that writes the same cells and prints its seconds.
double RunOther(benchmark::State& state, const std::string& command, const char* what) {
  double seconds = 0;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError(what);
  if (p) ::pclose(p);
  return seconds;
}

void BM_LibxlsxwriterSameCells(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    morvaine::test::TTempDir dir;
    const std::string program = morvaine::bench::BenchDir() + "/bench_xlsxwriter_cells";
    seconds = RunOther(state, program + " " + (dir.Path / "lxw.xlsx").string() + " " + std::to_string(Rows),
                       "bench_xlsxwriter_cells did not run (libxlsxwriter-dev missing?)");
  }
  state.counters["seconds"] = seconds;
  if (seconds > 0) state.counters["sarvex_over_libxlsxwriter"] = XlsxSeconds / seconds;
}

void BM_OpenpyxlSameCells(benchmark::State& state) {
  const std::string script = morvaine::bench::SourceDir() + "/bench/scripts/openpyxl_write_cells.py";
  double seconds = 0;
  for (auto _ : state) {
    morvaine::test::TTempDir dir;
    seconds = RunOther(state, "/usr/bin/python3 " + script + " " + (dir.Path / "op.xlsx").string() + " " +
                                  std::to_string(Rows),
                       "python3-openpyxl did not run");
  }
  state.counters["seconds"] = seconds;
  if (XlsxSeconds > 0) state.counters["openpyxl_over_sarvex"] = seconds / XlsxSeconds;
}

void BM_ExportTransactionsToXlsx(benchmark::State& state) {
  bench::ExportTransactions(state, morvaine::TCSVHelper::XLSXExcelIndex, "export.xlsx");
}

} // namespace

BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibxlsxwriterSameCells)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenpyxlSameCells)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportTransactionsToXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
