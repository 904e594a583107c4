/*
 * Gives the byte size of a section's frame, its BOF plus its EOF, without the records between
 * them.
 */
#include "sarvex/model/BaseSection.h"

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

int64_t TBaseSection::TotalSize(TEncryptionData* encryption, bool sstFlag) const {
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  return static_cast<int64_t>(BOF->TotalSize()) + EOF_->TotalSize();
}

int64_t TBaseSection::TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                                     bool sstFlag) const {
  // The qualified call bypasses an override of TotalSize in a derived section.
  return TBaseSection::TotalSize(encryption, sstFlag);
}

} // namespace sarvex
