#pragma once
// The XFCRC record (0x087C): a checksum over every XF body of a file and their number, which
// tells a reader whether the file's XFEXT records still fit its XF table.
#include <array>
#include <cstdint>
#include <span>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TXFCRCRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x087C;
  static constexpr int32_t BodySize = 20;

  // XFCount from offset 14 and CRC from offset 16 of the body; a short body raises ERangeError.
  TXFCRCRecord(int32_t id, std::span<const uint8_t> body);
  TXFCRCRecord(uint32_t crc, int32_t xfCount) : CRC(crc), XFCount(xfCount) {}

  // Entry i of the table, the CRC-32 table (most significant bit first) of the polynomial 0xAF.
  static uint32_t CrcTableEntry(int32_t i);
  static void UpdateCRC(std::span<const uint8_t> data, uint32_t& crc);
  static void Save(IDataStream& dataStream, int32_t xfCount, uint32_t crc);

  // The object lives only while a file is read: copying, writing and sizing it are faults.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return -1; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;

  uint32_t CRC = 0;
  int32_t XFCount = 0;
};

} // namespace sarvex
