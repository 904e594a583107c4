/*
 * Splits the body of an XFEXT record into typed properties, with GetProps calling GetProp
 * repeatedly from the first property position.
 */
#include "sarvex/records/XFExtRecord.h"

#include "sarvex/core/SarvexException.h"

namespace sarvex {

void TXFExtRecord::GetProp(int32_t& pos, TXFExtProp& prop) const {
  const int32_t type = GetWord(pos);
  const int32_t size = GetWord(pos + 2);
  if (size < 4 || static_cast<int64_t>(pos) + size > static_cast<int64_t>(Data.size()))
    throw ERangeError(u"Range check error");
  prop.ExtType = type;
  // The stored size counts the 4-byte type and size header, so a size of 20 yields 16 data bytes.
  prop.Data.assign(Data.begin() + pos + 4, Data.begin() + pos + size);
  pos += size;
}

std::vector<TXFExtProp> TXFExtRecord::GetProps() const {
  std::vector<TXFExtProp> props;
  int32_t pos = FirstPropPos;
  const int32_t count = Get_Count();
  for (int32_t i = 0; i < count; ++i) {
    TXFExtProp prop;
    GetProp(pos, prop);
    props.push_back(std::move(prop));
  }
  return props;
}

std::unique_ptr<TBaseRecord> TXFExtRecord::MemberwiseClone() const { return std::make_unique<TXFExtRecord>(Data); }

} // namespace sarvex
