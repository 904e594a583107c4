/*
 * Finds the workbook and the cell-format indexes for Pocket Excel record writers, with fallbacks
 * when globals are absent.
 */
#include "sarvex/records/PxlSaveData.h"

#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"

namespace sarvex {

TExcelFile* TPxlSaveData::Get_Workbook() const {
  if (XFGlobals && XFGlobals->Workbook) return XFGlobals->Workbook;
  return RecordGlobals ? RecordGlobals->Get_RecordWorkbook() : nullptr;
}

uint16_t TPxlSaveData::GetBiff8FromCellXF(int32_t cellXF) const {
  if (!XFGlobals || !XFGlobals->CellXF) return 0;
  // The index passes through unchanged; the check stops an invalid one being narrowed.
  if (cellXF < 0 || cellXF >= XFGlobals->CellXF->Get_Count()) return 0;
  return static_cast<uint16_t>(cellXF);
}

} // namespace sarvex
