#pragma once
// The workbook's shared fills. Fills 0 and 1 are the two that the XLSX styles part requires;
// they never change in place.
#include <cstdint>

#include "sarvex/styles/BorderList.h"

namespace sarvex {

class TPatternList : public detail::TSharedValueList<TVevFillPattern, TPatternEqualityComparer, 2, 2> {
public:
  // A gradient pattern style without a gradient raises before anything is stored.
  int32_t Add(const TVevFillPattern& pattern);
  int32_t AddForced(const TVevFillPattern& pattern);
  int32_t AddOrReplacePattern(int32_t index, const TVevFillPattern& pattern);
  // Appends the fills "none" and "gray125" where the list lacks them.
  void EnsureRequiredFills();

private:
  static void CheckGradient(const TVevFillPattern& pattern);
};

} // namespace sarvex
