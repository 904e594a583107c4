#pragma once
// Runs a python3 writer of the same content beside a benchmark of the library: the script prints
// its wall-clock and processor seconds; the fastest of the state's runs is kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "../tests/TestTempDir.h"
#include "BenchPaths.h"

namespace bench {

// Runs bench/scripts/<script> OUT <count> once per iteration of state, OUT in a temporary
// folder, and reports the fastest run with its ratio to the library's seconds (when measured).
inline void RunPythonWriter(benchmark::State& state, const std::string& script, int count, double librarySeconds,
                            double libraryCpuSeconds) {
  const std::string path = morvaine::bench::SourceDir() + "/bench/scripts/" + script;
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    morvaine::test::TTempDir dir;
    const std::string cmd = "/usr/bin/python3 " + path + " " + (dir.Path / "xlwt.xls").string() + " " +
                            std::to_string(count);
    FILE* p = ::popen(cmd.c_str(), "r");
    double took = 0, cpu = 0;
    if (!p || std::fscanf(p, "%lf %lf", &took, &cpu) != 2) state.SkipWithError("python3-xlwt did not run");
    if (p) ::pclose(p);
    seconds = seconds == 0 ? took : std::min(seconds, took);
    cpuSeconds = cpuSeconds == 0 ? cpu : std::min(cpuSeconds, cpu);
  }
  state.counters["seconds"] = seconds;
  state.counters["cpu_seconds"] = cpuSeconds;
  if (librarySeconds > 0) state.counters["xlwt_over_sarvex"] = seconds / librarySeconds;
  if (libraryCpuSeconds > 0) state.counters["xlwt_over_sarvex_cpu"] = cpuSeconds / libraryCpuSeconds;
}

} // namespace bench
