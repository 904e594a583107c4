#pragma once
// Folders the benchmarks read from, looked up when the program runs (as the tests' are, see
// tests/TestPaths.h): the source tree, and the folder of the benchmark programs.
#include <string>

#include "TestPaths.h"

namespace morvaine::bench {

inline std::string SourceDir() { return morvaine::test::SourceDir(); }

inline std::string BenchDir() {
  const std::string set = morvaine::test::Setting("MORVAINE_BENCH_DIR");
  return set.empty() ? morvaine::test::BuildDir() + "/bench" : set;
}

} // namespace morvaine::bench
