#pragma once
// The bytes a record writes and the records in written bytes, for tests of record writers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "RecordingStream.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/SaveData.h"

namespace sarvex::test {

// Everything the record writes, header included; the count is checked against its TotalSize.
inline std::vector<uint8_t> Written(const TBaseRecord& record) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(stream, saveData, 0);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), record.TotalSize());
  return stream.Bytes;
}

// (id, body length) of each record in written bytes.
inline std::vector<std::pair<int, int>> Records(const std::vector<uint8_t>& b) {
  std::vector<std::pair<int, int>> r;
  for (size_t p = 0; p + 4 <= b.size();) {
    const int id = b[p] | (b[p + 1] << 8), len = b[p + 2] | (b[p + 3] << 8);
    r.emplace_back(id, len);
    p += 4 + static_cast<size_t>(len);
  }
  return r;
}

} // namespace sarvex::test
