#pragma once
// The 54 built-in cell styles: their names, categories, how a name maps back to an id and an
// outline level, and the format each has when a workbook does not define it.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/VevFormat.h"

namespace sarvex {

class TExcelFile;

struct TBuiltInStyles {
  static constexpr int32_t Count = 54;
  static constexpr int32_t RowLevelId = 1;
  static constexpr int32_t ColLevelId = 2;

  // The table name; outline styles add level + 1, ids from 54 on are "INTERNAL__" and the id.
  static std::u16string GetName(int32_t id, int32_t level);
  // The id of a built-in name (-1 for any other), with the outline level (else 0).
  static int32_t GetIdAndLevel(std::u16string_view name, int32_t& level);
  static bool IsBuiltInGlobal(int32_t id) { return id >= 0; }
  // The STYLEEX category: 1 good, bad and neutral; 2 data and model; 3 titles and headings;
  // 4 themed; 5 number formats; 0 outside the table.
  static int32_t GetCategory(int32_t id);
  static TVevFormat GetInternalNameDef(int32_t id, TExcelFile* workbook);
  static TVevFormat GetDefaultStyle(int32_t id, TExcelFile* workbook) { return GetInternalNameDef(id, workbook); }
};

} // namespace sarvex
