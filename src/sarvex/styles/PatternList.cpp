/*
 * Guards each way of adding or replacing a shared fill with a gradient check, then leaves storage
 * to the base list, and seeds the required first two fills.
 */
#include "sarvex/styles/PatternList.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
constexpr XlsErr GradientWithoutGradient = static_cast<XlsErr>(84);
} // namespace

void TPatternList::CheckGradient(const TVevFillPattern& pattern) {
  if (pattern.Pattern == TVevPatternStyle::Gradient && pattern.Get_Gradient() == nullptr)
    XlsMessages::ThrowException(GradientWithoutGradient);
}

int32_t TPatternList::Add(const TVevFillPattern& pattern) {
  CheckGradient(pattern);
  return TSharedValueList::Add(pattern);
}

int32_t TPatternList::AddForced(const TVevFillPattern& pattern) {
  CheckGradient(pattern);
  return TSharedValueList::AddForced(pattern);
}

int32_t TPatternList::AddOrReplacePattern(int32_t index, const TVevFillPattern& pattern) {
  CheckGradient(pattern);
  return AddOrReplace(index, pattern);
}

void TPatternList::EnsureRequiredFills() {
  if (Get_Count() == 0) {
    TVevFillPattern none = TVevFillPattern::Create();
    none.Pattern = TVevPatternStyle::None;
    AddForced(none);
  }
  // The count is read afresh, so an empty list gets both fills, none at 0 and gray125 at 1. A list
  // of one gets only gray125, and a longer list is left alone.
  if (Get_Count() <= 1) {
    TVevFillPattern gray = TVevFillPattern::Create();
    gray.Pattern = TVevPatternStyle::Gray125;
    AddForced(gray);
  }
}

} // namespace sarvex
