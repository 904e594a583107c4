#include "sarvex/records/StringRecord.h"

#include <algorithm>

#include "sarvex/core/VevMessages.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/records/PxlStream.h"

namespace sarvex {

namespace {
// The text as a BIFF8 string with a 2-byte count, after 4 bytes left for a record header.
std::vector<uint8_t> EncodeWithRoom(std::u16string_view text) {
  const bool wide = TExcelString::IsWide(text);
  std::vector<uint8_t> bytes(4 + 3 + text.size() * (wide ? 2 : 1));
  bytes[4] = static_cast<uint8_t>(text.size());
  bytes[5] = static_cast<uint8_t>(text.size() >> 8);
  bytes[6] = wide ? 1 : 0;
  size_t pos = 7;
  for (char16_t c : text) {
    bytes[pos++] = static_cast<uint8_t>(c);
    if (wide) bytes[pos++] = static_cast<uint8_t>(c >> 8);
  }
  return bytes;
}

void SetHeader(std::vector<uint8_t>& record, uint16_t id) {
  const size_t size = record.size() - 4;
  record[0] = static_cast<uint8_t>(id);
  record[1] = static_cast<uint8_t>(id >> 8);
  record[2] = static_cast<uint8_t>(size);
  record[3] = static_cast<uint8_t>(size >> 8);
}
} // namespace

TStringRecord::TStringRecord(std::u16string_view text) : TxBaseRecord(0x0207, {}) {
  std::vector<uint8_t> bytes = EncodeWithRoom(text);
  Data.assign(bytes.begin() + 4, bytes.end());
}

std::u16string TStringRecord::Value() const {
  // An empty text may be stored without its option byte.
  if (Data.size() >= 2 && Data[0] == 0 && Data[1] == 0) return {};
  TxBaseRecord* record = const_cast<TStringRecord*>(this);
  int32_t pos = 0;
  return TExcelString::Create(2, record, pos, false).Text;
}

TStringRecordData::TStringRecordData(std::u16string text) : FText(std::move(text)) {
  // A text longer than the 16-bit count cannot be stored: the count keeps its low bits, so the
  // characters written must be cut to match it.
  if (FText.size() > 0xFFFF) FText.resize(0xFFFF);
  std::vector<uint8_t> buffer = EncodeWithRoom(FText);
  const int32_t length = static_cast<int32_t>(buffer.size());
  const int32_t expected =
      length <= MaxFirstRecord ? 1 : 1 + (length - MaxFirstRecord + MaxContinueData - 1) / MaxContinueData;
  if (length <= MaxFirstRecord) {
    SetHeader(buffer, 0x0207);
    FRecords.push_back(std::move(buffer));
  } else {
    std::vector<uint8_t> first(buffer.begin(), buffer.begin() + MaxFirstRecord);
    SetHeader(first, 0x0207);
    FRecords.push_back(std::move(first));
    const uint8_t options = buffer[6];
    for (int32_t pos = MaxFirstRecord; pos < length;) {
      const int32_t take = std::min(MaxContinueData, length - pos);
      std::vector<uint8_t> piece(4 + 1 + static_cast<size_t>(take));
      piece[4] = options;
      std::copy_n(buffer.begin() + pos, take, piece.begin() + 5);
      SetHeader(piece, 0x003C);
      FRecords.push_back(std::move(piece));
      pos += take;
    }
  }
  if (static_cast<int32_t>(FRecords.size()) != expected) TVevMessages::ThrowException(VevErr::InternalError);
}

void TStringRecordData::SaveToStream(IDataStream& dataStream) const {
  for (const auto& record : FRecords) {
    dataStream.WriteHeader(static_cast<uint16_t>(record[0] | (record[1] << 8)),
                           static_cast<uint16_t>(record[2] | (record[3] << 8)));
    dataStream.Write(record, 4, static_cast<int32_t>(record.size()) - 4);
  }
}

void TStringRecordData::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  if (FRecords.size() != 1) return;
  pxlStream.WriteByte(7);
  PxlCellText(pxlStream, FText, saveData);
}

int32_t TStringRecordData::Get_Length() const {
  int32_t total = 0;
  for (const auto& record : FRecords) total += static_cast<int32_t>(record.size());
  return total;
}

} // namespace sarvex
