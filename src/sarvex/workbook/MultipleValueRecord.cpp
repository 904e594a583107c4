/*
 * Splits a record holding several cells of a row into single cells. Position counts the items
 * already taken; ExtractOneRecord gets the column from NextCol, reads the item at Position and
 * then advances. Callers test Eof before each call, as NextCol raises an error at the end.
 */
#include "sarvex/workbook/MultipleValueRecord.h"

#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

TMultipleValueRecord::TMultipleValueRecord(int32_t id, std::vector<uint8_t> data, const IBiff8XFMap* xfMap,
                                           int32_t itemSize)
    : TxBaseRecord(id, std::move(data)), XFMap(xfMap), ItemSize(itemSize) {
  if (Data.size() < 4) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

bool TMultipleValueRecord::Eof() const {
  // Two RK items make 4 + 12 + 2 = 18 bytes: at Position 1 the limit is 16 and an item is left, at
  // Position 2 it is 22 and none is.
  return static_cast<int64_t>(Data.size()) <= static_cast<int64_t>(Position + 1) * ItemSize + 4;
}

int32_t TMultipleValueRecord::NextCol() const {
  if (Eof()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const int32_t col = Get_FirstCol() + Position;
  if (col > Biff8Utils::MaxCol) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return col;
}

// Without a map the index is passed on unchanged.
int32_t TMultipleValueRecord::MapXF(int32_t biff8XF) const { return XFMap ? XFMap->GetCellXF2007(biff8XF) : biff8XF; }

TCell TMulBlankRecord::ExtractOneRecord() {
  const int32_t col = NextCol();
  const int32_t xf = MapXF(GetWord(4 + 2 * Position));
  ++Position;
  return TCell::CreateBlank(col, xf);
}

TCell TMulRKRecord::ExtractOneRecord() {
  const int32_t col = NextCol();
  // NextCol has checked that the item's six bytes lie inside the body.
  const uint8_t* item = Data.data() + 4 + 6 * static_cast<size_t>(Position);
  const int32_t xf = MapXF(item[0] | (item[1] << 8));
  const auto rk = static_cast<int32_t>(static_cast<uint32_t>(item[2]) | (static_cast<uint32_t>(item[3]) << 8) |
                                       (static_cast<uint32_t>(item[4]) << 16) | (static_cast<uint32_t>(item[5]) << 24));
  ++Position;
  return TCell::Create(col, xf, rk);
}

} // namespace sarvex
