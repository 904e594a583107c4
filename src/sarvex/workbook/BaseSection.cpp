/*
 * Gives a workbook section its default size, the BOF plus the EOF and nothing between, and
 * implements the list that clones, sizes and writes table style records. The list's size and its
 * output pass over the same null entries, so the two agree.
 */
#include "sarvex/workbook/BaseSection.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/workbook/Cell.h"

namespace sarvex {

TCell TBaseRecordLoader::LoadCellForChartRecord(TRCX*) { XlsMessages::ThrowException(XlsErr::ErrInternal); }

int64_t TBaseSection::TotalSize(TEncryptionData* encryption, bool sstFlag) const {
  // Both records are dereferenced below, so a section that lacks either one is refused first.
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  return static_cast<int64_t>(BOF->TotalSize()) + EOF_->TotalSize();
}

int64_t TBaseSection::TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                                     bool sstFlag) const {
  // The qualified name bypasses virtual dispatch: a subclass that overrides only TotalSize still
  // gets the bare BOF and EOF size here.
  return TBaseSection::TotalSize(encryption, sstFlag);
}

void TTableStyleRecordList::CopyFrom(const TTableStyleRecordList& other, TSheetInfo* sheetInfo) {
  if (&other == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  FList.reserve(FList.size() + other.FList.size());
  for (const auto& record : other.FList) FList.push_back(TBaseRecord::Clone(record.get(), sheetInfo));
}

void TTableStyleRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  for (const auto& record : FList)
    if (record) record->SaveToStream(dataStream, saveData, 0);
}

int64_t TTableStyleRecordList::Get_TotalSize() const {
  int64_t total = 0;
  for (const auto& record : FList)
    if (record) total += record->TotalSize();
  return total;
}

} // namespace sarvex
