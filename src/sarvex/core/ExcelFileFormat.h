#pragma once
// The Excel versions a workbook file can target, oldest first.
#include <cstdint>

namespace sarvex {

enum class TExcelFileFormat : int32_t { v2003 = 0, v2007 = 1, v2010 = 2, v2013 = 3, v2016 = 4 };

} // namespace sarvex
