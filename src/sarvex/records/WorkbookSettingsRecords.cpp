/*
 * Builds and edits the byte bodies of workbook-level settings records and writes them out. The
 * record classes keep their raw body in Data and reach fields by fixed offset, so a getter and its
 * setter must agree on the offset and the bits. The two free writers emit a header and a single
 * value for settings that have no record object. Records with a future-record header carry their
 * own id again in the first word of the body, which the constructors here put in place.
 */
#include "sarvex/records/WorkbookSettingsRecords.h"

#include <cstring>

#include "sarvex/core/VevMessages.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/RecordBody.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
using RecordBody::PutCardinal;
using RecordBody::PutWord;
} // namespace

// Copies the bytes instead of casting the pointer, because the body need not be aligned for a
// double.
double TDoubleRecord::Value(std::span<const uint8_t> body) {
  if (body.size() < 8) return 0;
  double v;
  std::memcpy(&v, body.data(), 8);
  return v;
}

void SaveWordRecord(IDataStream& dataStream, uint16_t id, uint16_t value) {
  dataStream.WriteHeader(id, 2);
  dataStream.Write16(value);
}

void SaveDoubleRecord(IDataStream& dataStream, uint16_t id, double value) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  dataStream.WriteHeader(id, 8);
  dataStream.Write(bytes, 0, 8);
}

// The header takes 12 bytes: the id in the first word and ten zero bytes. Fields follow at 12, 16,
// 20 and so on, so three fields give a body of 24 bytes.
std::vector<uint8_t> FutureRecordBody(int32_t id, std::initializer_list<uint32_t> fields) {
  std::vector<uint8_t> body(12 + 4 * fields.size(), 0);
  PutWord(body, 0, static_cast<uint32_t>(id));
  size_t pos = 12;
  for (uint32_t f : fields) {
    PutCardinal(body, pos, f);
    pos += 4;
  }
  return body;
}

// WINDOW1

TWindow1Record::TWindow1Record() : TxBaseRecord(RecordId, std::vector<uint8_t>(18, 0)) {
  Set_dxWin(20985);
  Set_dyWin(12615);
  Set_Options(0x0038);
  Put(14, 1);
  Set_TabRatio(600);
}

std::unique_ptr<TBaseRecord> TWindow1Record::MemberwiseClone() const {
  auto copy = std::make_unique<TWindow1Record>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  // The items are held by unique pointers, so the copy needs clones of its own.
  for (const auto& item : FFutureStorage) copy->FFutureStorage.push_back(item->Clone());
  return copy;
}

int32_t TWindow1Record::Get_dxWin() const {
  const int32_t v = static_cast<int32_t>(SafeWord(Data, 4));
  return v == 0 ? 1 : v;
}

int32_t TWindow1Record::Get_dyWin() const {
  const int32_t v = static_cast<int32_t>(SafeWord(Data, 6));
  return v == 0 ? 1 : v;
}

// Keeps the low 16 bits, so a position of -1 is stored as 0xFFFF, which Get_xWin and Get_yWin
// sign-extend back to -1.
void TWindow1Record::Put(int32_t pos, int32_t value) { PutWord(Data, static_cast<size_t>(pos), static_cast<uint32_t>(value) & 0xFFFF); }

void TWindow1Record::Set_ActiveSheet(int32_t v) {
  Put(10, v);
  Put(12, 0);
  Put(14, 1);
}

std::vector<uint8_t> TWindow1Record::NormalizedBody() const {
  // Works on a copy, so saving leaves the record's own bytes as they were.
  std::vector<uint8_t> body = Data;
  if (body.size() >= 8) {
    PutWord(body, 4, static_cast<uint32_t>(Get_dxWin()));
    PutWord(body, 6, static_cast<uint32_t>(Get_dyWin()));
  }
  if (body.size() >= 10) body[9] = 0;
  return body;
}

void TWindow1Record::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  // A save for a content hash may leave the window settings out.
  if (saveData.ExcludedRecords & TExcludedRecords::WindowSettings) return;
  SaveDataToStream(dataStream, NormalizedBody());
}

void TWindow1Record::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  const std::vector<uint8_t> body = NormalizedBody();
  pxlStream.WriteByte(0x3D);
  pxlStream.Write16(0);
  pxlStream.Write16(static_cast<uint16_t>(SafeWord(body, 10)));
}

// BOOKBOOL

void TBookBoolRecord::SetFlag(int32_t mask, bool value) {
  uint32_t w = SafeWord(Data, 0);
  if (value)
    w |= static_cast<uint32_t>(mask);
  else
    w &= ~static_cast<uint32_t>(mask);
  PutWord(Data, 0, w & 0xFFFF);
}

void TBookBoolRecord::Set_UpdateLinks(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  // The mode sits in bits 5 and 6, so both are cleared first; mode 2 sets 0x40.
  const uint32_t w = (SafeWord(Data, 0) & ~0x60u) | (static_cast<uint32_t>(mode) << 5);
  PutWord(Data, 0, w);
}

// RECALCID

TRecalcIdRecord::TRecalcIdRecord(int64_t buildNumber) : TRawRecordOf(RecordId, std::vector<uint8_t>(8, 0)) {
  PutWord(Data, 0, RecordId);
  Set_RecalcId(buildNumber);
}

void TRecalcIdRecord::Set_RecalcId(int64_t number) {
  // A short body read from a file is grown first, and its id word is written again, so that the
  // number fits at offset 4.
  if (Data.size() < 8) {
    Data.resize(8, 0);
    PutWord(Data, 0, RecordId);
  }
  PutCardinal(Data, 4, static_cast<uint32_t>(number));
}

int64_t TRecalcIdRecord::GetBuildId(int32_t version) {
  switch (version) {
  case 2: return 171027;
  case 3: return 114210;
  case 4: return 125725;
  case 5: return 145621;
  case 6: return 152511;
  case 7: return 171027;
  default: TVevMessages::ThrowException(VevErr::InternalError);
  }
}

void TRecalcIdRecord::SaveToStream(IDataStream& dataStream, int32_t version) {
  SaveBuildToStream(dataStream, GetBuildId(version));
}

void TRecalcIdRecord::SaveBuildToStream(IDataStream& dataStream, int64_t build) {
  dataStream.WriteHeader(RecordId, 8);
  dataStream.Write16(RecordId);
  dataStream.Write16(0);
  dataStream.Write32(static_cast<uint32_t>(build));
}

// BOOKEXT

TBookExtRecord::TBookExtRecord() : TRawRecordOf(RecordId, std::vector<uint8_t>(22, 0)) {
  PutWord(Data, 0, RecordId);
  // The field at 12 repeats the size of the body, 22 bytes.
  PutCardinal(Data, 12, 22);
  Set_ShowInkAnnotation(true);
}

void TBookExtRecord::sbit(int32_t n, bool value) {
  uint32_t f = SafeCardinal(Data, 16);
  if (value)
    f |= 1u << n;
  else
    f &= ~(1u << n);
  PutCardinal(Data, 16, f);
}

void TBookExtRecord::sbitex(int32_t offset, int32_t n, bool value) {
  // Bytes 20 and 21 may be absent from a shorter body; setting a flag there does nothing, and
  // bitex reads it as false.
  if (static_cast<size_t>(offset) >= Data.size()) return;
  if (value)
    Data[offset] = static_cast<uint8_t>(Data[offset] | (1u << n));
  else
    Data[offset] = static_cast<uint8_t>(Data[offset] & ~(1u << n));
}

// MTRSETTINGS

int32_t TMTRSettingsRecord::Get_NumberOfThreads() const {
  if (SafeCardinal(Data, 12) == 0) return 0;
  if (SafeCardinal(Data, 16) == 0) return -1;
  return static_cast<int32_t>(SafeCardinal(Data, 20) & 0xFFFF);
}

void TMTRSettingsRecord::Set_NumberOfThreads(int32_t value) {
  // The starting values describe automatic mode and stand for any negative value. A value of 2000
  // stores 1, 1 and 1024, and reads back as 1024.
  uint32_t enabled = 1, manual = 0, count = 1;
  if (value == 0) {
    enabled = 0;
  } else if (value > 0) {
    manual = 1;
    count = static_cast<uint32_t>(value > MaxThreads ? MaxThreads : value);
  }
  PutWord(Data, 0, RecordId);
  PutCardinal(Data, 12, enabled);
  PutCardinal(Data, 16, manual);
  PutCardinal(Data, 20, count);
}

} // namespace sarvex
