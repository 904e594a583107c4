// Opening an XLSX workbook of 260,000 cells (10,000 rows x 26 columns of texts, amounts and dates,
// texts in the shared strings), written by the library at bench time, through the workbook object
// from the file's bytes; python3-openpyxl's load_workbook and SheetJS's XLSX.read (under Node, the
// package installed into the build tree by `make bench`) on the same file in the same run beside it,
// and the peak heap of our open per cell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPaths.h"
#include "CellGrid.h"
#include "HeapCounter.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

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
double SheetJSSeconds = 0;

// Our open of the file from memory, the workbook released inside the measured time; the peak
// heap counts everything allocated from the open to the release.
void SarvexXlsxLoad(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = BenchBytes();
  double best = 0;
  size_t peak = 0, kept = 0;
  int32_t cells = 0;
  MeasureRuns(
      state,
      [&](size_t before) {
        morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
        TXlsFile xls;
        xls.XlsxReader = &BuiltInXlsxReader();
        xls.Open(stream, TFileFormats::Automatic, u',', 1, 1, {});
        kept = LiveBytes() - before;
        cells = 0;
        for (int32_t row = 1; row <= xls.GetRowCount(1); ++row) cells += xls.ColCountInRow(1, row);
      },
      best, peak);
  state.counters["seconds"] = best;
  state.counters["cells"] = cells;
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  state.counters["peak_bytes_per_cell"] = static_cast<double>(peak) / bench::Cells;
  state.counters["kept_bytes_per_cell"] = static_cast<double>(kept) / bench::Cells;
  if (OpenpyxlSeconds > 0) state.counters["openpyxl_over_sarvex"] = OpenpyxlSeconds / best;
  if (SheetJSSeconds > 0) state.counters["sheetjs_over_sarvex"] = SheetJSSeconds / best;
}

// The workbook written to a temporary folder, for the peers that load a file.
std::string WriteBenchFile(const morvaine::test::TTempDir& dir) {
  const std::string path = (dir.Path / "bench.xlsx").string();
  const std::vector<uint8_t>& bytes = BenchBytes();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Runs a peer's loader (a command printing "seconds peak_bytes cells", the fastest of its runs)
// once per iteration of state, as its manual time; seconds keeps the peer's time for the ratio.
void RunPeerLoad(benchmark::State& state, const std::string& command, const char* peer, double& seconds) {
  for (auto _ : state) {
    double peak = 0, cells = 0;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &seconds, &peak, &cells) != 3) {
      if (pipe) ::pclose(pipe);
      seconds = 0;
      return state.SkipWithError((std::string(peer) + " did not load the file").c_str());
    }
    ::pclose(pipe);
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["cells"] = cells;
    state.counters["peak_bytes_per_cell"] = peak / bench::Cells;
  }
}

// python3-openpyxl's load_workbook on the same file: the fastest of three loads.
void OpenpyxlLoad(benchmark::State& state) {
  morvaine::test::TTempDir dir;
  const std::string path = WriteBenchFile(dir);
  if (path.empty()) return state.SkipWithError("cannot write the workbook");
  RunPeerLoad(state,
              "/usr/bin/python3 " + morvaine::bench::SourceDir() + "/bench/scripts/openpyxl_load.py '" + path + "' 3",
              "python3-openpyxl", OpenpyxlSeconds);
}

// SheetJS's XLSX.read of the same file under Node: the fastest of three loads.
void SheetJSLoad(benchmark::State& state) {
  const std::string modules = morvaine::test::BuildDir() + "/npm/node_modules";
  if (!std::filesystem::exists(modules + "/xlsx/package.json"))
    return state.SkipWithError("SheetJS is not installed (make bench installs it into the build tree)");
  morvaine::test::TTempDir dir;
  const std::string path = WriteBenchFile(dir);
  if (path.empty()) return state.SkipWithError("cannot write the workbook");
  RunPeerLoad(state,
              "NODE_PATH='" + modules + "' node " + morvaine::bench::SourceDir() + "/bench/scripts/sheetjs_load.js '" +
                  path + "' 3",
              "SheetJS", SheetJSSeconds);
}

} // namespace

// The peers first, so our open can report how many times faster it is.
BENCHMARK(OpenpyxlLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SheetJSLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SarvexXlsxLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
