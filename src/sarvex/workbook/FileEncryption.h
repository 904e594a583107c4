#pragma once
// The records of the workbook globals around FILEPASS: FILESHARING (read-only recommendation
// and write-reservation hash), WRITEPROT, WRITEACCESS and the interface block. The
// write-reservation hash is the weak 16-bit hash and protects nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/records/ProtectionRecords.h"

namespace sarvex {

struct TSaveData;

class TFileSharingRecord : public TRawRecordOf<TFileSharingRecord> {
public:
  static constexpr int32_t RecordId = 0x005B;
  using TRawRecordOf::TRawRecordOf;
  // With hashed, password is the hash as hexadecimal text: empty gives 0, 1 to 4 digits their
  // value, longer text 0.
  TFileSharingRecord(bool recommendReadOnly, std::u16string_view password, std::u16string_view user, bool hashed);
  bool Get_RecommendReadOnly() const { return SafeWord(Data, 0) == 1; }
  void Set_RecommendReadOnly(bool value);
  uint16_t Get_HashedPass() const { return static_cast<uint16_t>(SafeWord(Data, 2)); }
  std::u16string Get_User() const;
};

class TWriteProtRecord : public TRawRecordOf<TWriteProtRecord> {
public:
  static constexpr int32_t RecordId = 0x0086;
  using TRawRecordOf::TRawRecordOf;
  TWriteProtRecord() : TRawRecordOf(RecordId, {}) {}
};

class TFileEncryption : public TSarvexObject {
public:
  // Frees the record held and takes the new one; none empties the slot.
  void SetFileSharing(std::unique_ptr<TFileSharingRecord> record) { FFileSharing = std::move(record); }
  void SetWriteProt(std::unique_ptr<TWriteProtRecord> record) { FWriteProt = std::move(record); }
  TFileSharingRecord* FileSharing() const { return FFileSharing.get(); }
  TWriteProtRecord* WriteProt() const { return FWriteProt.get(); }

  std::unique_ptr<TWriteAccessRecord> WriteAccess;
  // INTERFACEHDR, MMS and INTERFACEEND as read.
  std::vector<std::unique_ptr<TBaseRecord>> InterfaceBlock;

  int64_t TotalSize() const;
  // WRITEPROT, before FILEPASS.
  void SaveFirstPart(IDataStream& dataStream, TSaveData& saveData) const;
  // The interface block, WRITEACCESS, FILESHARING.
  void SaveSecondPart(IDataStream& dataStream, TSaveData& saveData) const;

private:
  std::unique_ptr<TFileSharingRecord> FFileSharing;
  std::unique_ptr<TWriteProtRecord> FWriteProt;
};

} // namespace sarvex
