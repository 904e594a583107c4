// Loading an XLS workbook of 260,000 cells (10,000 rows x 26 columns of text and numbers), written
// at bench time by python3-xlwt, with python3-xlrd's time and peak memory on the same file in the
// same run beside ours (the whole open through the workbook object, from the file's bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchPaths.h"
#include "HeapCounter.h"
#include "PythonRun.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"

namespace {

// The workbook, made once per run and removed when the program ends; no path when python3-xlwt is
// missing. The object that removes the file holds its name, so the name outlives the clean-up.
class TBenchWorkbook {
public:
  TBenchWorkbook()
      : FPath((std::filesystem::temp_directory_path() / ("bench-xls-" + std::to_string(::getpid()) + ".xls")).string()) {
    const std::string command =
        "/usr/bin/python3 " + morvaine::bench::SourceDir() + "/bench/scripts/xls_cells.py '" + FPath + "' 10000";
    if (std::system(command.c_str()) != 0) {
      std::remove(FPath.c_str()); // a half-written file goes too
      FPath.clear();
    }
  }
  ~TBenchWorkbook() {
    if (!FPath.empty()) std::remove(FPath.c_str());
  }
  TBenchWorkbook(const TBenchWorkbook&) = delete;
  TBenchWorkbook& operator=(const TBenchWorkbook&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

const std::string& BenchFile() {
  static const TBenchWorkbook workbook;
  return workbook.Path();
}

double FileSize() { return static_cast<double>(std::filesystem::file_size(BenchFile())); }

// xlrd's seconds on the file, once it ran; the ratio of our load is reported against it.
double XlrdSeconds = 0;

// Our load of the same file from its bytes in memory, with the workbook released inside the
// measured time; the peak heap counts everything allocated from the open to the release.
void SarvexLoad(benchmark::State& state) {
  if (BenchFile().empty()) return state.SkipWithError("python3-xlwt is not installed");
  std::ifstream in(BenchFile(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  double best = 0;
  size_t peak = 0;
  MeasureRuns(
      state,
      [&](size_t) {
        morvaine::runtime::TReadOnlyMemoryStream stream(bytes);
        sarvex::TXlsFile xls;
        xls.Open(stream, sarvex::TFileFormats::Xls, u',', 1, 1, {});
        benchmark::DoNotOptimize(xls.Get_SheetCount());
      },
      best, peak);
  state.counters["seconds"] = best;
  state.counters["file_MB"] = FileSize() / (1024.0 * 1024.0);
  state.counters["peak_x_file"] = static_cast<double>(peak) / FileSize();
  if (XlrdSeconds > 0) state.counters["xlrd_over_sarvex"] = XlrdSeconds / best;
}

// python3-xlrd on the same file: the fastest of three loads and the peak memory they took.
void XlrdLoad(benchmark::State& state) {
  if (BenchFile().empty()) return state.SkipWithError("python3-xlwt is not installed");
  double seconds = 0, peak = 0, cells = 0;
  if (!bench::RunXlrdLoad(state, BenchFile(), seconds, peak, cells)) return;
  XlrdSeconds = seconds;
  state.counters["cells"] = cells;
  state.counters["file_MB"] = FileSize() / (1024.0 * 1024.0);
  state.counters["peak_x_file"] = peak / FileSize();
}

} // namespace

// xlrd first, so our load can report how many times faster it is.
BENCHMARK(XlrdLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SarvexLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
