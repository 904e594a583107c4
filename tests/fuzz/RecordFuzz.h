#pragma once
// What the record harnesses share: a failed check ends the run as a crash the fuzzer reports,
// and a record written to memory has its size checked against the bytes written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/SaveData.h"
#include "../sarvex/records/RecordingStream.h"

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

// Splits the input into pieces of a kind byte, a 16-bit length and that many body bytes (fewer
// for the last piece when the input ends early) and hands each to read(kind, body).
template <class F>
void ForEachPiece(const uint8_t* data, size_t size, F read) {
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t kind = data[pos];
    const size_t length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    const size_t n = std::min(length, size - pos);
    read(kind, std::vector<uint8_t>(data + pos, data + pos + n));
    pos += n;
  }
}

} // namespace sarvex::fuzz
