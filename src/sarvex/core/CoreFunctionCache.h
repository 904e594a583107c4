#pragma once
// The form in which code below the formula model holds a workbook's function cache.
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TCoreFunctionCache : public TSarvexObject {};

} // namespace sarvex
