#pragma once
// Root of the theme fonts (major and minor font of a workbook theme). The workbook API hands a
// theme font out through this type so that the value types below the theme can ask for one.
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TCoreThemeFont : public TSarvexObject {};

} // namespace sarvex
