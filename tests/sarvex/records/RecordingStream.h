#pragma once
// A record output stream that keeps every byte written, for tests of record writers.
#include "sarvex/records/MemoryDataStream.h"

namespace sarvex::test {

class TRecordingStream : public TMemoryDataStream {};

} // namespace sarvex::test
