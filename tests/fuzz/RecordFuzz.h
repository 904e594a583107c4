#pragma once
// What the record harnesses share: a failed check ends the run as a crash the fuzzer reports,
// and a record written to memory has its size checked against the bytes written.
#include <cstdint>
#include <vector>

#include "sarvex/model/BaseRecord.h"
#include "sarvex/model/SaveData.h"
#include "../sarvex/model/RecordingStream.h"

namespace sarvex::fuzz {

using sarvex::test::TRecordingStream;

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The bytes written, after checking them against the reported size.
inline std::vector<uint8_t> Written(const TBaseRecord& record) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(stream, saveData, 0);
  Check(static_cast<int32_t>(stream.Bytes.size()) == record.TotalSize());
  return stream.Bytes;
}

} // namespace sarvex::fuzz
