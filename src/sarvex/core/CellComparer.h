#pragma once
// The order of the range sort: sort orders, the formula mode and the comparer of two cell values.
#include <cstdint>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/Comparer.h"

namespace sarvex {

enum class TSortOrder : int32_t { Ascending = 0, Descending = 1 };

// 0 also re-points formulas of other sheets that refer to moved cells; any other value does not.
enum class TSortFormulaMode : int32_t { AdjustOtherSheets = 0, KeepOtherSheets = 1 };

// The default order of the range sort (CompareCellValues), date-times taken as serial numbers in
// the workbook's date system. Callers may derive their own order.
class TCellComparer : public IComparer<TCellValue> {
public:
  explicit TCellComparer(bool dates1904) : FDates1904(dates1904) {}
  int32_t Compare(const TCellValue& a, const TCellValue& b) const override;
  bool Get_Dates1904() const noexcept { return FDates1904; }
  // The shared default comparer of each date system.
  static const TCellComparer& Default(bool dates1904);

private:
  bool FDates1904;
};

} // namespace sarvex
