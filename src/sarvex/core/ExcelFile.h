#pragma once
// The abstract workbook API. Only the operations the core's value types already call are
// declared so far; the rest of the interface joins them here.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TExcelFile : public TSarvexObject {
public:
  // 1-based index of the sheet with that name; when there is none, raises "Sheet does not
  // exist" if raiseWhenMissing, else returns -1.
  virtual int32_t GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) = 0;
  // Name of a sheet, 1-based.
  virtual std::u16string GetSheetName(int32_t sheet) = 0;
  // The linked workbook of that file name in this file's workspace, or null.
  virtual TExcelFile* GetSupportingFile(std::u16string_view fileName) = 0;
};

} // namespace sarvex
