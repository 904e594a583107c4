#pragma once
// A loaded record whose body ends in a BIFF8 range list (merged cells, data validations): a
// plain holder of the id and bytes that the range entry reading it interprets.
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TRangeRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TRangeRecord>(Id, Data); }
};

} // namespace sarvex
