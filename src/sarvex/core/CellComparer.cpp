/*
 * Puts two cell values in range-sort order by converting both for the comparer's date system and
 * passing them to CompareCellValues.
 */
#include "sarvex/core/CellComparer.h"

#include "sarvex/core/ExcelTypes.h"

namespace sarvex {

int32_t TCellComparer::Compare(const TCellValue& a, const TCellValue& b) const {
  return CompareCellValues(TExcelTypes::ConvertToAllowedObject(a, FDates1904),
                           TExcelTypes::ConvertToAllowedObject(b, FDates1904));
}

const TCellComparer& TCellComparer::Default(bool dates1904) {
  // Built on first use and kept until the program ends, so the returned reference stays valid.
  static const TCellComparer comparer1900(false), comparer1904(true);
  return dates1904 ? comparer1904 : comparer1900;
}

} // namespace sarvex
