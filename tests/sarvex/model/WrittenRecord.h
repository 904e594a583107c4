#pragma once
// The bytes a record writes, for tests of record writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RecordingStream.h"
#include "sarvex/model/BaseRecord.h"
#include "sarvex/model/SaveData.h"

namespace sarvex::test {

// Everything the record writes, header included; the count is checked against its TotalSize.
inline std::vector<uint8_t> Written(const TBaseRecord& record) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(stream, saveData, 0);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), record.TotalSize());
  return stream.Bytes;
}

} // namespace sarvex::test
