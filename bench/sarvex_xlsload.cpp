// Loading an XLS workbook of 260,000 cells (10,000 rows x 26 columns of text and numbers), written
// at bench time by python3-xlwt, with python3-xlrd's time and peak memory on the same file in the
// same run beside ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// The workbook, made once per run; empty when python3-xlwt is missing.
const std::string& BenchFile() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("bench-xls-" + std::to_string(::getpid()) + ".xls")).string();
    const std::string command =
        "/usr/bin/python3 " MORVAINE_SOURCE_DIR "/bench/scripts/xls_cells.py '" + file + "' 10000";
    if (std::system(command.c_str()) != 0) return std::string();
    std::atexit([] { std::remove(BenchFile().c_str()); });
    return file;
  }();
  return path;
}

double FileSize() { return static_cast<double>(std::filesystem::file_size(BenchFile())); }

// python3-xlrd on the same file: the fastest of three loads and the peak memory they took.
void XlrdLoad(benchmark::State& state) {
  if (BenchFile().empty()) return state.SkipWithError("python3-xlwt is not installed");
  double seconds = 0, peak = 0, cells = 0;
  for (auto _ : state) {
    FILE* pipe = ::popen(("/usr/bin/python3 " MORVAINE_SOURCE_DIR "/bench/scripts/xlrd_load.py '" + BenchFile() +
                          "' 3")
                             .c_str(),
                         "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &seconds, &peak, &cells) != 3) {
      if (pipe) ::pclose(pipe);
      return state.SkipWithError("python3-xlrd did not load the file");
    }
    ::pclose(pipe);
    state.SetIterationTime(seconds);
  }
  state.counters["cells"] = cells;
  state.counters["file_MB"] = FileSize() / (1024.0 * 1024.0);
  state.counters["peak_x_file"] = peak / FileSize();
}

} // namespace

BENCHMARK(XlrdLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
