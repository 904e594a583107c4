/*
 * Turns a cell format index into its BIFF8 XF index; cell format 0 maps to 15.
 */
#include "sarvex/records/SaveData.h"

namespace sarvex {

int32_t TSaveData::GetBiff8FromCellXF(int32_t cellXF) const {
  if (cellXF < 0) return 0;
  if (cellXF == 0) return 15;
  const int32_t styles = RecordGlobals ? RecordGlobals->Get_StyleFormatCount() : 0;
  return cellXF + styles + (XFOffsets.empty() ? 0 : XFOffsets[0]);
}

} // namespace sarvex
