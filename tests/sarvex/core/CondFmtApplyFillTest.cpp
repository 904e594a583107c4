/*
 * Checks a set of three fill flags: how the constructors fill it, when it counts as empty, and how
 * it compares and hashes.
 */
#include "sarvex/core/CondFmtApplyFill.h"

#include <gtest/gtest.h>

using namespace sarvex;

TEST(CondFmtApplyFillTest, ConstructorsEqualityAndHash) {
  EXPECT_TRUE(TCondFmtApplyFill().Get_IsEmpty());
  EXPECT_TRUE(TCondFmtApplyFill(false).Get_IsEmpty());
  EXPECT_EQ(TCondFmtApplyFill(true), TCondFmtApplyFill(true, true, true));
  const TCondFmtApplyFill flags[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(flags[i].Get_IsEmpty());
    // Each value sets a different single flag, so a hash that merely counted set flags would fail
    // here.
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(flags[i] == flags[j], i == j);
      if (i != j) EXPECT_NE(flags[i].GetHashCode(), flags[j].GetHashCode());
    }
  }
  EXPECT_EQ(TCondFmtApplyFill(true, false, true).GetHashCode(), TCondFmtApplyFill(true, false, true).GetHashCode());
}
