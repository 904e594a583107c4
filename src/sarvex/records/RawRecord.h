#pragma once
// Raw-body records of a named class: the body and continuation pieces as read, written back
// unchanged. The class tag lets the loader place the record.
#include <memory>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

template <class Derived, class Base = TxBaseRecord>
class TRawRecordOf : public Base {
public:
  using Base::Base;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override {
    auto copy = std::make_unique<Derived>(this->Id, std::vector<uint8_t>{});
    this->CopyBaseTo(*copy);
    return copy;
  }
};

// Little-endian reads that give 0 past the end of a short body.
inline uint32_t SafeWord(const std::vector<uint8_t>& data, size_t pos) {
  return pos + 2 <= data.size() ? static_cast<uint32_t>(data[pos] | (data[pos + 1] << 8)) : 0;
}
inline uint32_t SafeCardinal(const std::vector<uint8_t>& data, size_t pos) {
  if (pos + 4 > data.size()) return 0;
  return static_cast<uint32_t>(data[pos]) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
         (static_cast<uint32_t>(data[pos + 2]) << 16) | (static_cast<uint32_t>(data[pos + 3]) << 24);
}

} // namespace sarvex
