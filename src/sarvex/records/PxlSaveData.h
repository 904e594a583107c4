#pragma once
// The context every record writer receives while a Pocket Excel file is written.
#include <cstdint>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/RecordGlobals.h"

namespace sarvex {

class TExcelFile;
class TWorkbookGlobals;
class TPaletteRecord;
struct TXFGlobals;

class TPxlSaveData : public TCorePxlSaveData {
public:
  // The globals being written and the parts of them the writers reach (none allowed). Defined
  // with the workbook globals, which it sees as the record globals.
  TPxlSaveData(TWorkbookGlobals* globals, const TXFGlobals* xfGlobals, TPaletteRecord* palette);

  // The palette record of the globals; none when there are no globals.
  TPaletteRecord* Get_Palette() const { return Globals || XFGlobals ? Palette : nullptr; }
  // The workbook whose palette colours are matched against.
  TExcelFile* Get_Workbook() const;
  // The cell-format index as a 16-bit value when it is a valid cell format, else 0.
  uint16_t GetBiff8FromCellXF(int32_t cellXF) const;

  TWorkbookGlobals* Globals = nullptr;
  // The same globals as the record writers read them.
  const IRecordGlobals* RecordGlobals = nullptr;
  const TXFGlobals* XFGlobals = nullptr;
  TPaletteRecord* Palette = nullptr;
  // Cell texts cut to the 255 characters a Pocket cell holds; the save reports them.
  int32_t CutTexts = 0;
};

} // namespace sarvex
