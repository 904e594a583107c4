/*
 * Checks and pads a COLINFO body when it is read, and writes the default column width in BIFF8 and
 * Pocket Excel form.
 */
#include "sarvex/records/ColInfoRecord.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/records/PxlStream.h"

namespace sarvex {

TColInfoRecord::TColInfoRecord(std::vector<uint8_t> data, const IBiff8XFMap* xfMap)
    : TxBaseRecord(0x007D, std::move(data)), XFMap(xfMap) {
  // Some writers leave out the last byte, which is reserved: the record reads as if it were 0.
  if (Data.size() == static_cast<size_t>(Length) - 1) Data.push_back(0);
  if (Data.size() < static_cast<size_t>(Length)) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

// Without a map the stored word is returned as it is.
int32_t TColInfoRecord::XF() const { return XFMap ? XFMap->GetCellXF2007(GetWord(6)) : GetWord(6); }

void TDefColWidthRecord::SaveRecord(IDataStream& dataStream, int32_t value) {
  dataStream.WriteHeader(0x0055, 2);
  dataStream.Write16(static_cast<uint16_t>(std::clamp(value, 0, 255)));
}

void TDefColWidthRecord::SaveToPxl(TPxlStream& pxlStream, int32_t value) {
  pxlStream.WriteByte(0x55);
  pxlStream.Write16(0);
  // Clamping first keeps the product within the 16-bit field: 255 * 256 = 65280, and a width of 8
  // becomes 2048.
  pxlStream.Write16(static_cast<uint16_t>(std::clamp(value, 0, 255) * 256));
  pxlStream.Write16(0);
}

} // namespace sarvex
