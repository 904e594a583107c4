#pragma once
// Runs a python3 peer of the same work beside a benchmark of the library: a writer prints its
// wall-clock and processor seconds, and the fastest of the state's runs is kept; the xlrd loader
// prints its seconds, peak memory and cell count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "../tests/TestTempDir.h"
#include "BenchPaths.h"

namespace bench {

// Runs bench/scripts/<script> OUT <count> once per iteration of state, OUT in a temporary
// folder, and reports the fastest run with its ratio to the library's seconds (when measured).
// The fastest of a benchmark's runs, on the clock and in CPU time: the run least disturbed by
// whatever else the machine is doing.
struct TFastest {
  double Seconds = 0;
  double CpuSeconds = 0;
  void Add(double seconds, double cpuSeconds) {
    Seconds = Seconds == 0 ? seconds : std::min(Seconds, seconds);
    CpuSeconds = CpuSeconds == 0 ? cpuSeconds : std::min(CpuSeconds, cpuSeconds);
  }
};

inline void RunPythonWriter(benchmark::State& state, const std::string& script, int count, double librarySeconds,
                            double libraryCpuSeconds) {
  const std::string path = morvaine::bench::SourceDir() + "/bench/scripts/" + script;
  TFastest fastest;
  for (auto _ : state) {
    morvaine::test::TTempDir dir;
    const std::string cmd = "/usr/bin/python3 " + path + " " + (dir.Path / "xlwt.xls").string() + " " +
                            std::to_string(count);
    FILE* p = ::popen(cmd.c_str(), "r");
    double took = 0, cpu = 0;
    if (!p || std::fscanf(p, "%lf %lf", &took, &cpu) != 2) state.SkipWithError("python3-xlwt did not run");
    if (p) ::pclose(p);
    fastest.Add(took, cpu);
  }
  state.counters["seconds"] = fastest.Seconds;
  state.counters["cpu_seconds"] = fastest.CpuSeconds;
  if (librarySeconds > 0) state.counters["xlwt_over_sarvex"] = fastest.Seconds / librarySeconds;
  if (libraryCpuSeconds > 0) state.counters["xlwt_over_sarvex_cpu"] = fastest.CpuSeconds / libraryCpuSeconds;
}

// Loads file with python3-xlrd (bench/scripts/xlrd_load.py, best of three loads) once per
// iteration of state, as its manual time; false, with the error reported, when xlrd did not load it.
inline bool RunXlrdLoad(benchmark::State& state, const std::string& file, double& seconds, double& peak,
                        double& cells) {
  for (auto _ : state) {
    FILE* pipe = ::popen(
        ("/usr/bin/python3 " + morvaine::bench::SourceDir() + "/bench/scripts/xlrd_load.py '" + file + "' 3").c_str(),
        "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &seconds, &peak, &cells) != 3) {
      if (pipe) ::pclose(pipe);
      state.SkipWithError("python3-xlrd did not load the file");
      return false;
    }
    ::pclose(pipe);
    state.SetIterationTime(seconds);
  }
  return true;
}

} // namespace bench
