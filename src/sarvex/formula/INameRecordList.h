#pragma once
// How the formula text reader reaches a workbook's defined names.
#include <cstdint>
#include <string_view>

namespace sarvex {

class INameRecordList {
public:
  virtual ~INameRecordList() = default;
  // The 0-based index of the name local to the 1-based sheet or, when there is none and
  // AlsoGlobal is set, of the workbook-level name; -1 when there is none.
  virtual int32_t GetNamedRangeIndex(std::u16string_view name, int32_t sheet, bool alsoGlobal) = 0;
};

} // namespace sarvex
