// The cell store's questions to the workbook API object.
#include "sarvex/core/ExcelFile.h"
#include "sarvex/workbook/CellList.h"

namespace sarvex {

bool TCellList::AllowEnteringEmptyStrings() const {
  TExcelFile* workbook = Workbook();
  return workbook && workbook->Get_AllowEnteringEmptyStrings();
}

} // namespace sarvex
