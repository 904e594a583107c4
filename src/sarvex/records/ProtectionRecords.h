#pragma once
// The records of workbook and sheet protection: the one-flag protection records, the password
// hashes, the last writer's user name, the sheet-protection feature header and the protected
// ranges stored as FEAT records. The password hashes are the weak 16-bit hash and only keep
// honest users out; they are stored because the format requires them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/Protection.h"
#include "sarvex/records/RawRecord.h"

namespace sarvex {

// A record whose body is one flag word; set only when the word is exactly 1.
class TBaseProtectRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  bool Get_Protected() const { return SafeWord(Data, 0) == 1; }
  void Set_Protected(bool value);
};

template <class Derived, int32_t kId>
class TProtectFlagRecord : public TRawRecordOf<Derived, TBaseProtectRecord> {
public:
  static constexpr int32_t RecordId = kId;
  using TRawRecordOf<Derived, TBaseProtectRecord>::TRawRecordOf;
  TProtectFlagRecord() : TRawRecordOf<Derived, TBaseProtectRecord>(RecordId, std::vector<uint8_t>(2, 0)) {}
  explicit TProtectFlagRecord(bool value) : TProtectFlagRecord() { this->Set_Protected(value); }
};

class TProtectRecord : public TProtectFlagRecord<TProtectRecord, 0x0012> {
public:
  using TProtectFlagRecord::TProtectFlagRecord;
};
class TWindowProtectRecord : public TProtectFlagRecord<TWindowProtectRecord, 0x0019> {
public:
  using TProtectFlagRecord::TProtectFlagRecord;
};
class TProt4RevRecord : public TProtectFlagRecord<TProt4RevRecord, 0x01AF> {
public:
  using TProtectFlagRecord::TProtectFlagRecord;
};
class TObjProtectRecord : public TProtectFlagRecord<TObjProtectRecord, 0x0063> {
public:
  using TProtectFlagRecord::TProtectFlagRecord;
};
class TScenProtectRecord : public TProtectFlagRecord<TScenProtectRecord, 0x00DD> {
public:
  using TProtectFlagRecord::TProtectFlagRecord;
};

// A 16-bit password hash; 0 means no password.
class TPasswordHashRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  // 0 for an empty text, else the 16-bit hash; more than 15 characters raise XlsErr 53.
  void SetPassword(std::u16string_view text);
  uint16_t GetHash() const { return static_cast<uint16_t>(SafeWord(Data, 0)); }
  void SetHash(uint16_t hash);
  bool Get_HasValue() const { return GetHash() != 0; }
};

class TPasswordRecord : public TRawRecordOf<TPasswordRecord, TPasswordHashRecord> {
public:
  static constexpr int32_t RecordId = 0x0013;
  using TRawRecordOf::TRawRecordOf;
  TPasswordRecord() : TRawRecordOf(RecordId, std::vector<uint8_t>(2, 0)) {}
  explicit TPasswordRecord(uint16_t hash) : TPasswordRecord() { SetHash(hash); }
};

class TProt4RevPassRecord : public TRawRecordOf<TProt4RevPassRecord, TPasswordHashRecord> {
public:
  static constexpr int32_t RecordId = 0x01BC;
  using TRawRecordOf::TRawRecordOf;
  TProt4RevPassRecord() : TRawRecordOf(RecordId, std::vector<uint8_t>(2, 0)) {}
};

// WRITEACCESS: the last writer's user name, padded with spaces to the body's length.
class TWriteAccessRecord : public TRawRecordOf<TWriteAccessRecord> {
public:
  static constexpr int32_t RecordId = 0x005C;
  static constexpr int32_t DefaultBodySize = 112;
  static constexpr int32_t MaxUserNameLength = 31;
  using TRawRecordOf::TRawRecordOf;
  // A 112-byte body holding the empty name.
  TWriteAccessRecord();
  std::u16string Get_UserName() const;
  // Keeps the first 31 characters; the bytes after the name become spaces.
  void Set_UserName(std::u16string_view text);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
};

// FEATHDR (0x0867): a shared-feature header.
class TFeatHdrRecord : public TRawRecordOf<TFeatHdrRecord> {
public:
  static constexpr int32_t RecordId = 0x0867;
  using TRawRecordOf::TRawRecordOf;
  // The sheet-protection header for feature type 2, a plain header otherwise.
  static std::unique_ptr<TFeatHdrRecord> CreateAndCheck(int32_t id, std::vector<uint8_t> data,
                                                        std::unique_ptr<TContinueRecord>& continuation);
};

// The FEATHDR of enhanced sheet protection: one bit per allowed action at offset 19.
class TSheetProtectRecord : public TFeatHdrRecord {
public:
  static constexpr int32_t BodySize = 23;
  // A short body is extended to 23 bytes and its fixed fields are filled.
  TSheetProtectRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TSheetProtectRecord(int32_t id, std::vector<uint8_t> data);
  TSheetProtectRecord();
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  void FillFixedData();
  bool GetProtect(int32_t bit) const { return (SafeWord(Data, 19) >> bit) & 1; }
  void SetProtect(int32_t bit, bool value);
};

// Protected ranges stored as FEAT records (0x0868).
class TSheetProtectUserRangesRecord {
public:
  static constexpr int32_t RecordId = 0x0868;
  static bool IsProtectUserRangeRecord(std::span<const uint8_t> body);
  // Reads a protected-range body; short bodies raise the invalid-file error.
  static TProtectedRange GetProtectedRange(std::span<const uint8_t> body);
  // The record's full size, header included.
  static int32_t Biff8Size(const TProtectedRange& range);
  static void SaveRecord(IDataStream& dataStream, const TProtectedRange& range);
};

} // namespace sarvex
