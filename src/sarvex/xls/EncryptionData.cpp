/*
 * Keeps the passwords of one read or save, wipes them when the data is destroyed, and builds the
 * engine that enciphers a save. The open password is copied from the protection settings at
 * construction, and password events are passed on to those settings.
 */
#include "sarvex/xls/EncryptionData.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/xls/StandardEncryption.h"
#include "sarvex/xls/XorEncryption.h"

namespace sarvex {

TEncryptionData::TEncryptionData(TProtection* protection, TExcelFile* xls) : FProtection(protection), FXls(xls) {
  if (protection) Password = protection->OpenPassword();
}

TEncryptionData::~TEncryptionData() {
  WipePassword();
  WipeSecret(DefaultPassword);
}

void TEncryptionData::OnPassword(TOnPasswordEventArgs& e) {
  if (FProtection) FProtection->DoOnPassword(e);
}

void TEncryptionData::WipePassword() noexcept { WipeSecret(Password); }

std::unique_ptr<TEncryptionEngine> CreateEncryptionEngineForSave(std::u16string password, bool hasWorkbookPassword,
                                                                 int32_t encryptionType,
                                                                 std::u16string_view defaultPassword) {
  // A given password wins; the default steps in only for a workbook password. If both are missing,
  // the result is null.
  if (password.empty() && hasWorkbookPassword) password = std::u16string(defaultPassword);
  if (password.empty()) return nullptr;
  std::unique_ptr<TEncryptionEngine> engine;
  try {
    if (encryptionType == EncryptionTypeXor)
      engine = std::make_unique<TXorEncryption>(password);
    else if (encryptionType == EncryptionTypeStandard)
      engine = std::make_unique<TStandardEncryption>(password);
    else
      XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported);
  } catch (...) {
    // Building an engine may throw, so the password is wiped on this way out too.
    WipeSecret(password);
    throw;
  }
  WipeSecret(password);
  return engine;
}

} // namespace sarvex
