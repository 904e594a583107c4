#pragma once
// The cell store of one sheet with globals, column information and sheet globals of its own,
// no workbook object behind it.
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex::test {

struct TCellStore {
  TWorkbookGlobals Globals;
  TColInfoList ColInfo{&Globals, true};
  TSheetGlobals SheetGlobals;
  TCellList Cells{&Globals, &ColInfo, &SheetGlobals};
};

} // namespace sarvex::test
