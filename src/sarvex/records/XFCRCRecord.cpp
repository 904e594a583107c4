/*
 * Keeps a running checksum over XF bodies and reads and writes the record that holds it. The
 * caller owns the checksum and passes it to UpdateCRC body by body, in file order, before giving
 * the final value to Save.
 */
#include "sarvex/records/XFCRCRecord.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

namespace {
// Runs each byte value through eight shift steps from the top of a 32-bit word. For i = 1 the
// eighth shift pushes the bit out and leaves 0xAF. The 8-bit polynomial moves up at most seven
// places, so entries fit in 16 bits.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i << 24;
    for (int bit = 0; bit < 8; ++bit) v = (v & 0x80000000u) ? (v << 1) ^ 0xAFu : v << 1;
    table[i] = static_cast<uint16_t>(v);
  }
  return table;
}

constexpr std::array<uint16_t, 256> CrcTable = MakeCrcTable();

[[noreturn]] void Internal() { TVevMessages::ThrowException(VevErr::InternalError); }
} // namespace

TXFCRCRecord::TXFCRCRecord(int32_t id, std::span<const uint8_t> body) {
  if (body.size() < static_cast<size_t>(BodySize)) throw ERangeError(u"Range check error");
  XFCount = body[14] | (body[15] << 8);
  CRC = static_cast<uint32_t>(body[16]) | (static_cast<uint32_t>(body[17]) << 8) |
        (static_cast<uint32_t>(body[18]) << 16) | (static_cast<uint32_t>(body[19]) << 24);
}

uint32_t TXFCRCRecord::CrcTableEntry(int32_t i) { return CrcTable.at(static_cast<size_t>(i)); }

void TXFCRCRecord::UpdateCRC(std::span<const uint8_t> data, uint32_t& crc) {
  for (uint8_t b : data) crc = (crc << 8) ^ CrcTable[((crc >> 24) ^ b) & 0xFF];
}

void TXFCRCRecord::Save(IDataStream& dataStream, int32_t xfCount, uint32_t crc) {
  // The 20 bytes are the id (2), zeros (12), the count (2) and the checksum (4).
  dataStream.WriteHeader(RecordId, BodySize);
  dataStream.Write16(RecordId);
  const uint8_t zeros[12] = {};
  dataStream.WriteMem(zeros, sizeof zeros);
  dataStream.Write16(static_cast<uint16_t>(xfCount));
  dataStream.Write32(crc);
}

std::unique_ptr<TBaseRecord> TXFCRCRecord::DoCopyTo(TSheetInfo*) const { Internal(); }
std::unique_ptr<TBaseRecord> TXFCRCRecord::MemberwiseClone() const {
  return std::make_unique<TXFCRCRecord>(CRC, XFCount);
}
void TXFCRCRecord::SaveToStream(IDataStream&, TSaveData&, int32_t) const { Internal(); }
int32_t TXFCRCRecord::TotalSize() const { Internal(); }
int32_t TXFCRCRecord::TotalSizeNoHeaders() const { Internal(); }

} // namespace sarvex
