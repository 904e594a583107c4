#pragma once
// Writing small workbooks record by record, for tests that hand them to another reader.
#include <cstdint>
#include <vector>

#include "../records/RecordingStream.h"

namespace sarvex::test {

// A record with the given body.
inline void Record(TRecordingStream& s, uint16_t id, const std::vector<uint8_t>& body) {
  s.WriteHeader(id, static_cast<uint16_t>(body.size()));
  s.Bytes.insert(s.Bytes.end(), body.begin(), body.end());
}

// A BIFF8 BOF record of the given substream type (0x0005 workbook globals, 0x0010 worksheet).
inline void Bof(TRecordingStream& s, uint16_t type) {
  Record(s, 0x0809, {0x00, 0x06, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), 0xAA, 0x1F, 0xCD, 0x07,
                     0xC9, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00});
}

} // namespace sarvex::test
