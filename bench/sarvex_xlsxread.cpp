// Opening an XLSX workbook of 260,000 cells (10,000 rows x 26 columns of texts, amounts and dates,
// texts in the shared strings), written by the library at bench time, through the workbook object
// from the file's bytes; python3-openpyxl's load_workbook on the same file in the same run beside
// it, and the peak heap of our open per cell. SheetJS, the other usual peer, needs Node, which the
// machine does not have.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchPaths.h"
#include "CellGrid.h"
#include "HeapCounter.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/XlsxReaderFactory.h"
#include "sarvex/chart/XlsxWriterFactory.h"

using namespace sarvex;

namespace {

// The workbook's bytes, made once.
const std::vector<uint8_t>& BenchBytes() {
  static const std::vector<uint8_t> bytes = [] {
    TXlsFile xls;
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.NewFile(1);
    TVevFormat date = xls.GetFormat(0);
    date.Format = u"yyyy-mm-dd";
    bench::WriteCells(xls, xls.AddFormat(date));
    morvaine::runtime::TMemoryStream out;
    xls.Save(out, TFileFormats::Xlsx);
    const auto memory = out.Memory();
    return std::vector<uint8_t>(memory.begin(), memory.end());
  }();
  return bytes;
}

double OpenpyxlSeconds = 0;

// Our open of the file from memory, the workbook released inside the measured time; the peak
// heap counts everything allocated from the open to the release.
void SarvexXlsxLoad(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = BenchBytes();
  double best = 0;
  size_t peak = 0;
  int32_t cells = 0;
  size_t retained = 0;
  for (auto _ : state) {
    const size_t before = liveBytes.load();
    peakBytes = before;
    const auto start = std::chrono::steady_clock::now();
    {
      morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
      TXlsFile xls;
      xls.XlsxReader = &BuiltInXlsxReader();
      xls.Open(stream, TFileFormats::Automatic, u',', 1, 1, {});
      retained = liveBytes.load() - before;
      cells = 0;
      for (int32_t row = 1; row <= xls.GetRowCount(1); ++row) cells += xls.ColCountInRow(1, row);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best = best == 0 ? seconds : std::min(best, seconds);
    peak = std::max(peak, peakBytes.load() - before);
  }
  state.counters["seconds"] = best;
  state.counters["cells"] = cells;
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  state.counters["peak_bytes_per_cell"] = static_cast<double>(peak) / bench::Cells;
  state.counters["kept_bytes_per_cell"] = static_cast<double>(retained) / bench::Cells;
  if (OpenpyxlSeconds > 0) state.counters["openpyxl_over_sarvex"] = OpenpyxlSeconds / best;
}

// python3-openpyxl's load_workbook on the same file: the fastest of three loads.
void OpenpyxlLoad(benchmark::State& state) {
  morvaine::test::TTempDir dir;
  const std::string path = (dir.Path / "bench.xlsx").string();
  {
    const std::vector<uint8_t>& bytes = BenchBytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return state.SkipWithError("cannot write the workbook");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    double seconds = 0, peak = 0, cells = 0;
    FILE* pipe = ::popen(("/usr/bin/python3 " + morvaine::bench::SourceDir() + "/bench/scripts/openpyxl_load.py '" +
                          path + "' 3")
                             .c_str(),
                         "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &seconds, &peak, &cells) != 3) {
      if (pipe) ::pclose(pipe);
      return state.SkipWithError("python3-openpyxl did not load the file");
    }
    ::pclose(pipe);
    state.SetIterationTime(seconds);
    OpenpyxlSeconds = seconds;
    state.counters["seconds"] = seconds;
    state.counters["cells"] = cells;
    state.counters["peak_bytes_per_cell"] = peak / bench::Cells;
  }
}

} // namespace

// openpyxl first, so our open can report how many times faster it is.
BENCHMARK(OpenpyxlLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SarvexXlsxLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
