/*
 * Builds, reads and saves the records of a workbook's protection block. A FILESHARING body is a
 * flag word at offset 0, the password hash at 2 and the user name as BIFF8 text from 4; the
 * constructor lays it out and the accessors work on the same bytes. Saving is split in two because
 * FILEPASS goes between the parts.
 */
#include "sarvex/workbook/FileEncryption.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/PasswordHash.h"

namespace sarvex {

namespace {
std::vector<uint8_t> SharingBody(bool recommendReadOnly, std::u16string_view password, std::u16string_view user,
                                 bool hashed) {
  uint16_t hash = 0;
  if (!hashed) {
    // An empty password keeps hash 0, so it is stored the same way as no password.
    if (!password.empty()) hash = TPasswordHash::CalcHash(password);
  } else if (!password.empty() && password.size() <= 4) {
    // At most four hexadecimal digits fit the 16-bit field: "CBEB" gives 0xCBEB, stored below as
    // EB CB.
    hash = static_cast<uint16_t>(VevMisc::HexToNumber(password));
  }
  std::vector<uint8_t> body = {static_cast<uint8_t>(recommendReadOnly ? 1 : 0), 0, static_cast<uint8_t>(hash),
                               static_cast<uint8_t>(hash >> 8)};
  AppendBiff8Text(body, user, 2);
  return body;
}
} // namespace

TFileSharingRecord::TFileSharingRecord(bool recommendReadOnly, std::u16string_view password, std::u16string_view user,
                                       bool hashed)
    : TRawRecordOf(RecordId, SharingBody(recommendReadOnly, password, user, hashed)) {}

void TFileSharingRecord::Set_RecommendReadOnly(bool value) {
  if (Data.size() < 2) Data.resize(2, 0);
  Data[0] = value ? 1 : 0;
  Data[1] = 0;
}

std::u16string TFileSharingRecord::Get_User() const {
  // The name needs the four bytes before it, a two-byte length and an option byte, so a shorter
  // body has no user.
  if (Data.size() < 7) return {};
  int32_t pos = 4;
  try {
    return ReadBiff8Text(Data, pos, 2);
  } catch (const ERangeError&) {
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
}

// Has to count the same records that the two save methods write.
int64_t TFileEncryption::TotalSize() const {
  int64_t size = 0;
  for (const auto& r : InterfaceBlock) size += r->TotalSize();
  if (FWriteProt) size += FWriteProt->TotalSize();
  if (WriteAccess) size += WriteAccess->TotalSize();
  if (FFileSharing) size += FFileSharing->TotalSize();
  return size;
}

void TFileEncryption::SaveFirstPart(IDataStream& dataStream, TSaveData& saveData) const {
  if (FWriteProt) FWriteProt->SaveToStream(dataStream, saveData, 0);
}

void TFileEncryption::SaveSecondPart(IDataStream& dataStream, TSaveData& saveData) const {
  for (const auto& r : InterfaceBlock) r->SaveToStream(dataStream, saveData, 0);
  if (WriteAccess) WriteAccess->SaveToStream(dataStream, saveData, 0);
  if (FFileSharing) FFileSharing->SaveToStream(dataStream, saveData, 0);
}

} // namespace sarvex
