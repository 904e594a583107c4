#pragma once
// How the formula readers and writers reach a workbook's defined names.
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

class INameRecordList {
public:
  virtual ~INameRecordList() = default;
  // The 0-based index of the name local to the 1-based sheet or, when there is none and
  // AlsoGlobal is set, of the workbook-level name; -1 when there is none.
  virtual int32_t GetNamedRangeIndex(std::u16string_view name, int32_t sheet, bool alsoGlobal) = 0;

  // The number of defined names; name tokens hold a position in 0 .. count - 1, plus 1.
  virtual int32_t Get_NameCount() const = 0;
  // The text of the name at the 0-based position.
  virtual std::u16string GetNameText(int32_t index) const = 0;
  // True when the name at the 0-based position is an add-in function name (such as the
  // "_xlfn." names through which BIFF8 calls newer functions).
  virtual bool GetNameIsAddin(int32_t index) const = 0;

  // True when the workbook is read with recovery of invalid formulas: an unreadable formula is
  // then read as an empty one and reported to the trace instead of failing the whole file.
  virtual bool Get_RecoverInvalidFormulas() const = 0;
  // The file name that such a report names.
  virtual std::u16string Get_RecoveryFileName() const = 0;
};

} // namespace sarvex
