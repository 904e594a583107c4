// Linked into every test program. With MORVAINE_REQUIRE_INTEROP on (as CI runs the tests), a test
// that skips fails instead, whatever made it skip: a run passes only when every test has run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "TestPaths.h"

namespace {

// End events reach this listener before gtest's printer, so a skipped test ends the program with
// a failure status before it could be reported (and counted by ctest) as skipped.
class TFailSkippedTests : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (!test.result()->Skipped()) return;
    std::printf("[  FAILED  ] %s.%s was skipped, but this run requires every test to run\n", test.test_suite_name(),
                test.name());
    std::fflush(stdout);
    std::_Exit(1);
  }
};

const bool Registered = [] {
  if (morvaine::test::RequireInterop()) ::testing::UnitTest::GetInstance()->listeners().Append(new TFailSkippedTests);
  return true;
}();

} // namespace
