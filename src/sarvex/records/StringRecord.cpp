#include "sarvex/records/StringRecord.h"

#include "sarvex/records/Biff8Text.h"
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
  const bool wide = TExcelString::IsWide(FText);
  const size_t width = wide ? 2 : 1;
  // The first record holds the count, the option byte and what characters fit; each CONTINUE
  // record an option byte of its own and the next characters, never half of a surrogate pair.
  const auto append = [wide](std::vector<uint8_t>& record, std::u16string_view chars) {
    for (const char16_t c : chars) {
      record.push_back(static_cast<uint8_t>(c));
      if (wide) record.push_back(static_cast<uint8_t>(c >> 8));
    }
  };
  std::u16string_view rest = FText;
  size_t take = WholeCharacterPiece(rest, static_cast<size_t>(MaxFirstRecord - 7) / width);
  const auto count = static_cast<uint16_t>(FText.size());
  std::vector<uint8_t> record = {0, 0, 0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                 static_cast<uint8_t>(wide ? 1 : 0)};
  append(record, rest.substr(0, take));
  SetHeader(record, 0x0207);
  FRecords.push_back(std::move(record));
  rest.remove_prefix(take);
  while (!rest.empty()) {
    take = WholeCharacterPiece(rest, static_cast<size_t>(MaxContinueData) / width);
    std::vector<uint8_t> piece = {0, 0, 0, 0, static_cast<uint8_t>(wide ? 1 : 0)};
    append(piece, rest.substr(0, take));
    SetHeader(piece, 0x003C);
    FRecords.push_back(std::move(piece));
    rest.remove_prefix(take);
  }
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
