#pragma once
// The encryption frame of one read or save: the engine interface that the XOR obfuscation and
// RC4 engines implement, and the encryption data holding the password and the current engine.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/Protection.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/xls/EncryptionFactory.h"

namespace sarvex {

// The password that files "encrypted" without a user password use: tried when a file is opened
// without a password, and used to save a workbook that has a workbook password but no open
// password. It is the default value of TEncryptionData::DefaultPassword and is never logged.
inline constexpr std::u16string_view DefaultEncryptionPassword = u"VelvetSweatshop";

class TEncryptionEngine : public TSarvexObject {
public:
  // Whether the password opens the file; an empty password stands for the default one.
  virtual bool CheckHash(std::u16string_view password) = 0;
  // A new array of data's length whose bytes start..start+count-1 are deciphered; the others
  // are zero. position is the stream position of data[start].
  virtual std::vector<uint8_t> Decode(std::span<const uint8_t> data, int32_t start, int64_t position, int32_t count,
                                      int32_t recordSize) = 0;
  // The same, enciphering.
  virtual std::vector<uint8_t> Encode(std::span<const uint8_t> data, int32_t start, int64_t position,
                                      int32_t count, int32_t recordSize) = 0;
  virtual uint16_t Encode(uint16_t value, int32_t recordSize, int64_t position) = 0;
  virtual uint32_t Encode(uint32_t value, int32_t recordSize, int64_t position) = 0;
  // Enciphers count bytes in place.
  virtual void EncodeInPlace(uint8_t* data, int32_t count, int64_t position, int32_t recordSize) = 0;
  // The whole FILEPASS record, header included, describing this engine.
  virtual std::vector<uint8_t> GetFilePassRecord() const = 0;
  virtual int32_t GetFilePassRecordLen() const = 0;
};

class TEncryptionData : public TSarvexObject {
public:
  TEncryptionData() = default;
  // Borrows the protection settings and copies their open password; xls is the workbook API
  // object they belong to, handed to the password event.
  explicit TEncryptionData(TProtection* protection, TExcelFile* xls = nullptr);
  ~TEncryptionData() override;
  TEncryptionData(const TEncryptionData&) = delete;
  TEncryptionData& operator=(const TEncryptionData&) = delete;

  // Hands the event arguments to the settings' password event; nothing without settings.
  void OnPassword(TOnPasswordEventArgs& e);
  bool AssignedOnPassword() const { return FProtection && FProtection->AssignedOnPassword(); }
  TProtection* Protection() const { return FProtection; }
  // The workbook API object of the protection settings; none without them.
  TExcelFile* Get_Xls() const { return FProtection ? FXls : nullptr; }
  // The engine's FILEPASS length, 0 without an engine.
  int32_t TotalSize() const { return Engine ? Engine->GetFilePassRecordLen() : 0; }
  // The engine's whole FILEPASS record; empty without an engine.
  std::vector<uint8_t> FilePassRecord() const { return Engine ? Engine->GetFilePassRecord() : std::vector<uint8_t>{}; }
  // Overwrites the read password in memory and empties it.
  void WipePassword() noexcept;

  // The password used to open; replaced by what the password event returns.
  std::u16string Password;
  std::u16string DefaultPassword{DefaultEncryptionPassword};
  std::unique_ptr<TEncryptionEngine> Engine;
  // The encryption type of the FILEPASS that built the engine of a file being read.
  int32_t EncryptionType = EncryptionTypeStandard;
  // Cipher and hash factory of encrypted packages; none makes them fail with the factory's error.
  TEncryptionFactory* CipherFactory = &BuiltInEncryptionFactory();
  // Size of the record being written, for engines that depend on it.
  int32_t ActualRecordLen = 0;

private:
  TProtection* FProtection = nullptr; // not owned
  TExcelFile* FXls = nullptr;          // not owned
};

// The engine of a save: the open password, or the default password when it is empty and the
// workbook has a workbook password; none for an empty password. Raises XlsErr 54 for an unknown
// type. The password text is wiped once the engine is built.
std::unique_ptr<TEncryptionEngine> CreateEncryptionEngineForSave(std::u16string password, bool hasWorkbookPassword,
                                                                 int32_t encryptionType,
                                                                 std::u16string_view defaultPassword = DefaultEncryptionPassword);

} // namespace sarvex
