#pragma once
// FILEPASS (0x002F) as read: chooses and builds the engine of an encrypted file.
#include <memory>

#include "sarvex/records/BaseRecord.h"
#include "sarvex/xls/EncryptionData.h"

namespace sarvex {

class TFilePassRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x002F;
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  // 0 XOR obfuscation, 1 RC4, 2 unsupported.
  int32_t Get_EncryptionType() const;
  // Raises XlsErr 54 for an unsupported method and the invalid-file error for a short body.
  std::unique_ptr<TEncryptionEngine> CreateEncryptionEngine(std::u16string_view password,
                                                            std::u16string_view defaultPassword = DefaultEncryptionPassword) const;
};

} // namespace sarvex
