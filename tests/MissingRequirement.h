#pragma once
// Tests that need something from outside the build (python3 and its packages, LibreOffice, the
// sample corpus beside the repository) skip when it is missing. Built with MORVAINE_REQUIRE_INTEROP
// (as CI does) they fail instead, so that a run cannot pass without having checked them.
#include <gtest/gtest.h>

namespace morvaine::test {

inline constexpr ::testing::TestPartResult::Type MissingRequirementResult =
#if MORVAINE_REQUIRE_INTEROP
    ::testing::TestPartResult::kFatalFailure;
#else
    ::testing::TestPartResult::kSkip;
#endif

} // namespace morvaine::test

// Ends the test (skipped, or failed when requirements are enforced); a reason can follow with <<:
//   if (!found) MORVAINE_SKIP_MISSING() << "python3 is not installed";
#define MORVAINE_SKIP_MISSING() \
  return GTEST_MESSAGE_("Missing test requirement", ::morvaine::test::MissingRequirementResult)
