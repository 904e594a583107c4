#pragma once
// Tests that need something from outside the build (python3 and its packages, LibreOffice, the
// sample corpus beside the repository) skip when it is missing. With MORVAINE_REQUIRE_INTEROP on
// (as CI runs them) they fail instead, so that a run cannot pass without having checked them.
#include <gtest/gtest.h>

#include "TestPaths.h"

namespace morvaine::test {

inline ::testing::TestPartResult::Type MissingRequirementResult() {
  return RequireInterop() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

} // namespace morvaine::test

// Ends the test (skipped, or failed when requirements are enforced); a reason can follow with <<:
//   if (!found) MORVAINE_SKIP_MISSING() << "python3 is not installed";
#define MORVAINE_SKIP_MISSING() \
  return GTEST_MESSAGE_("Missing test requirement", ::morvaine::test::MissingRequirementResult())
