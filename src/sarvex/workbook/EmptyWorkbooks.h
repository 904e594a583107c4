#pragma once
// The built-in empty workbooks that every new workbook and every XLS save start from: complete
// XLS files, one per file format, embedded in the library at build time.
#include <cstdint>
#include <span>
#include <string_view>

#include "sarvex/core/ExcelFile.h"

namespace sarvex {

// The bytes of the empty workbook of the file format; a value other than v2007 to v2016 takes
// the 97-2003 workbook ("EmptyWorkbook.xls"). The bytes live as long as the program.
std::span<const uint8_t> GetEmptyWorkbookBytes(TExcelFileFormat fileFormat);
// The file name of that workbook: "EmptyWorkbook.xls", "EmptyWorkbook2007.xls", ...
std::u16string_view GetEmptyWorkbookName(TExcelFileFormat fileFormat);

} // namespace sarvex
