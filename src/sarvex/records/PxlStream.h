#pragma once
// The writer of Pocket Excel files: one-byte record ids, fixed bodies and texts, written
// straight to a borrowed output stream with no length fields and no buffering.
#include <cstdint>
#include <span>
#include <string_view>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/StreamAux.h"

namespace sarvex {

class TPxlStream : public TSarvexObject {
public:
  // Keeps the stream (not owned); writes nothing. Freeing the writer leaves the stream open.
  explicit TPxlStream(TStream& outStream) : FOutStream(outStream) {}

  void WriteByte(uint8_t value);
  // Low byte first.
  void Write16(uint16_t value);
  // count bytes of data from start; a count of 0 writes nothing. A run outside the array raises
  // ERangeError before anything is written.
  void Write(std::span<const uint8_t> data, int32_t start, int32_t count);
  // The UTF-16 code-unit count as one byte, then the text as UTF-16LE. Texts longer than 255
  // units are cut so the count always matches what follows.
  void WriteString8(std::u16string_view text);
  // The same with a 16-bit count (at most 65535 units).
  void WriteString16(std::u16string_view text);

private:
  void WriteUtf16(std::u16string_view text);
  TStream& FOutStream;
};

} // namespace sarvex
