/*
 * Gathers the place and array shape of an evaluation into one value, taking everything from the
 * caller except the date system, which comes from the workbook.
 */
#include "sarvex/formula/WorkbookInfo.h"

#include "sarvex/core/ExcelFile.h"

namespace sarvex {

TWorkbookInfo TWorkbookInfo::Create(TExcelFile* workbook, int32_t sheetIndex, int32_t row, int32_t col,
                                    int32_t arrayColCount, int32_t arrayRowCount, int32_t extra1, int32_t extra2,
                                    bool isArray) {
  TWorkbookInfo info;
  info.Xls = workbook;
  info.SheetIndex = sheetIndex;
  info.Row = row;
  info.Col = col;
  info.ArrayColCount = arrayColCount;
  info.ArrayRowCount = arrayRowCount;
  info.Extra1 = extra1;
  info.Extra2 = extra2;
  info.IsArray = isArray;
  // Without a workbook the flag is false, so null is accepted here.
  info.Dates1904 = workbook && workbook->Get_OptionsDates1904();
  return info;
}

} // namespace sarvex
