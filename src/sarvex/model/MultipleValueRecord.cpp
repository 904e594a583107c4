/*
 * Splits a record that packs a run of neighbouring cells into single cells. Each ExtractOneRecord
 * call gets its column from NextCol, which throws once the items are used up, reads the item at
 * Position and then advances.
 */
#include "sarvex/model/MultipleValueRecord.h"

#include "sarvex/model/Biff8Utils.h"
#include "sarvex/model/Biff8XFMap.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

TMultipleValueRecord::TMultipleValueRecord(int32_t id, std::vector<uint8_t> data, const IBiff8XFMap* xfMap,
                                           int32_t itemSize)
    : TxBaseRecord(id, std::move(data)), XFMap(xfMap), ItemSize(itemSize) {
  if (Data.size() < 4) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

bool TMultipleValueRecord::Eof() const {
  // Items start after 4 bytes and 2 more follow them. Three 2-byte items make 12 bytes: Position 2
  // gives 10, so an item is left; Position 3 gives 12, the end.
  return static_cast<int64_t>(Data.size()) <= static_cast<int64_t>(Position + 1) * ItemSize + 4;
}

int32_t TMultipleValueRecord::NextCol() const {
  if (Eof()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const int32_t col = Get_FirstCol() + Position;
  if (col > Biff8Utils::MaxCol) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return col;
}

int32_t TMultipleValueRecord::MapXF(int32_t biff8XF) const { return XFMap ? XFMap->GetCellXF2007(biff8XF) : biff8XF; }

TCell TMulBlankRecord::ExtractOneRecord() {
  const int32_t col = NextCol();
  const int32_t xf = MapXF(GetWord(4 + 2 * Position));
  ++Position;
  return TCell::CreateBlank(col, xf);
}

TCell TMulRKRecord::ExtractOneRecord() {
  const int32_t col = NextCol();
  const int32_t at = 4 + 6 * Position;
  const int32_t xf = MapXF(GetWord(at));
  const auto rk = static_cast<int32_t>(GetCardinal(at + 2));
  ++Position;
  return TCell::Create(col, xf, rk);
}

} // namespace sarvex
