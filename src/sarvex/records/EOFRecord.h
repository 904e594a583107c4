#pragma once
// The EOF record that closes every section: id 0x000A, empty body.
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/PxlStream.h"

namespace sarvex {

class TEOFRecord : public TxBaseRecord {
public:
  TEOFRecord() : TxBaseRecord(0x000A, {}) {}
  TEOFRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
      : TxBaseRecord(id, std::move(data), continuation) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override {
    auto copy = std::make_unique<TEOFRecord>();
    CopyBaseTo(*copy);
    return copy;
  }
  void SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const override { pxlStream.WriteByte(0x0A); }
};

} // namespace sarvex
