/*
 * Turns the body of a FILEPASS record into the engine for the enciphered workbook.
 * Get_EncryptionType classifies the body by its first two words and CreateEncryptionEngine
 * switches on the answer, so another method needs a change in both.
 */
#include "sarvex/xls/FilePassRecord.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/RawRecord.h"
#include "sarvex/xls/StandardEncryption.h"
#include "sarvex/xls/XorEncryption.h"

namespace sarvex {

std::unique_ptr<TBaseRecord> TFilePassRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TFilePassRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  return copy;
}

int32_t TFilePassRecord::Get_EncryptionType() const {
  // A non-zero first word is RC4 only with 1 in the second: words 1, 1 give 1, words 1, 2 give 2.
  if (SafeWord(Data, 0) == 0) return 0;
  return SafeWord(Data, 2) == 1 ? 1 : 2;
}

std::unique_ptr<TEncryptionEngine> TFilePassRecord::CreateEncryptionEngine(std::u16string_view password,
                                                                           std::u16string_view defaultPassword) const {
  switch (Get_EncryptionType()) {
  case 0:
    if (Data.size() < 6) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    return std::make_unique<TXorEncryption>(static_cast<uint16_t>(SafeWord(Data, 2)),
                                            static_cast<uint16_t>(SafeWord(Data, 4)), password, defaultPassword);
  case 1: {
    // 6 leading bytes and three 16-byte blocks make 54. The copies below don't check bounds, so
    // this test must come first.
    if (Data.size() < 54) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    TStandardEncryption::TBlock salt, verifier, hash;
    std::copy(Data.begin() + 6, Data.begin() + 22, salt.begin());
    std::copy(Data.begin() + 22, Data.begin() + 38, verifier.begin());
    std::copy(Data.begin() + 38, Data.begin() + 54, hash.begin());
    return std::make_unique<TStandardEncryption>(salt, verifier, hash, defaultPassword);
  }
  default:
    XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported);
  }
}

} // namespace sarvex
