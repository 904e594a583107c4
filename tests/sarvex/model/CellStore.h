#pragma once
// The cell store of one sheet with globals, column information and sheet globals of its own,
// no workbook object behind it.
#include "sarvex/model/CellList.h"
#include "sarvex/model/ColInfoList.h"
#include "sarvex/model/SheetGlobals.h"
#include "sarvex/model/WorkbookGlobals.h"

namespace sarvex::test {

struct TCellStore {
  TWorkbookGlobals Globals;
  TColInfoList ColInfo{&Globals, true};
  TSheetGlobals SheetGlobals;
  TCellList Cells{&Globals, &ColInfo, &SheetGlobals};
};

} // namespace sarvex::test
