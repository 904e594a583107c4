// Writing 260,000 cells (10,000 rows of 26 columns: texts, numbers and dates) through the workbook
// object and saving them as XLS; the same cells written by python3-xlwt in the same run, for the
// ratio of the two times; and the converter exporting 60,000 transactions to "XLS Excel".
// Peak heap per cell counts this program's own allocations from NewFile to the saved bytes, plus
// the saved bytes themselves: the memory stream grows through realloc, which the counting
// allocation functions do not see, so its bytes are added in full as if held at the peak.
// Both writers report wall-clock and processor seconds; on a busy machine the processor ratio is
// the steadier of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../tests/TestTempDir.h"
#include "BenchPaths.h"
#include "PythonRun.h"
#include "HeapCounter.h"
#include "app/CSVHelper.h"
#include "runtime/Stream.h"
#include "CellGrid.h"
#include "sarvex/api/XlsFile.h"

using namespace sarvex;

namespace {

using bench::Cells;
using bench::Cols;
using bench::Rows;
using bench::WriteCells;

double XlsSeconds = 0, XlsCpuSeconds = 0;

void BM_WriteXls(benchmark::State& state) {
  bench::TFastest fastest;
  double peakPerCell = 0, fileBytes = 0;
  for (auto _ : state) {
    const size_t before = LiveBytes();
    peakBytes = before;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    {
      TXlsFile xls;
      xls.NewFile(1);
      TVevFormat date = xls.GetFormat(0);
      date.Format = u"yyyy-mm-dd";
      WriteCells(xls, xls.AddFormat(date));
      morvaine::runtime::TMemoryStream out;
      xls.Save(out, TFileFormats::Xls);
      fileBytes = static_cast<double>(out.Size());
      peakPerCell = static_cast<double>(peakBytes.load() - before + static_cast<size_t>(out.Size())) / Cells;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    fastest.Add(took, cpu);
  }
  XlsSeconds = fastest.Seconds;
  XlsCpuSeconds = fastest.CpuSeconds;
  state.counters["seconds"] = fastest.Seconds;
  state.counters["cpu_seconds"] = fastest.CpuSeconds;
  state.counters["peak_bytes_per_cell"] = peakPerCell;
  state.counters["file_bytes"] = fileBytes;
}

void BM_XlwtSameCells(benchmark::State& state) {
  bench::RunPythonWriter(state, "xlwt_write_cells.py", Rows, XlsSeconds, XlsCpuSeconds);
}

void BM_ExportTransactionsToXls(benchmark::State& state) {
  bench::ExportTransactions(state, morvaine::TCSVHelper::XLSExcelIndex, "export.xls");
}

} // namespace

BENCHMARK(BM_WriteXls)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_XlwtSameCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportTransactionsToXls)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(1);
