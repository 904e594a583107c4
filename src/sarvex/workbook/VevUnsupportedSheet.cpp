/*
 * Carries a sheet of a kind the library does not interpret through load and save: its BOF is held
 * apart and every later record goes unparsed into one list. Loading has to come first, as sizing
 * and saving throw without a BOF.
 */
#include "sarvex/workbook/VevUnsupportedSheet.h"

#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/MiscRecordList.h"

namespace sarvex {

TVevUnsupportedSheet::TVevUnsupportedSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                           const TGuid& sheetGuid)
    : TSheet(globals, skipSettings, skipAll, sheetGuid, false) {}

std::unique_ptr<TSheet> TVevUnsupportedSheet::CreateSheet(TWorkbookGlobals* globals, bool skipSettings,
                                                          bool skipAll, const TGuid& sheetGuid) const {
  return std::make_unique<TVevUnsupportedSheet>(globals, skipSettings, skipAll, sheetGuid);
}

int64_t TVevUnsupportedSheet::TotalSize(TEncryptionData*, bool) const {
  if (!BOF) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  return BOF->TotalSize() + UnknownRecords->Get_TotalSize();
}

// The range is ignored because uninterpreted records cannot be cut to one; the size must agree
// with SaveRangeToStream, which writes the whole sheet too.
int64_t TVevUnsupportedSheet::TotalRangeSize(int32_t, const TXlsCellRange*, TEncryptionData* encryption,
                                             bool sstFlag) const {
  return TotalSize(encryption, sstFlag);
}

// The caller has already read the sheet's BOF, so the level starts at 1. A nested BOF takes it to
// 2, its EOF back to 1, and the sheet's own EOF to 0, ending the loop.
void TVevUnsupportedSheet::LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) {
  // The kept records end with the EOF that matches the sheet's BOF; nested blocks stay whole.
  int32_t level = 1;
  while (level > 0) recordLoader.LoadUnsupportedRecord(*UnknownRecords, level);
  EnsureRequiredRecords();
  // Set last, so a load that throws on a new sheet leaves it marked as not loaded.
  BOF = std::move(first);
}

void TVevUnsupportedSheet::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  if (!BOF) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  BOF->SaveToStream(dataStream, saveData, 0);
  // Ends with the sheet's EOF, which is among the kept records, so none is written separately.
  UnknownRecords->SaveToStream(dataStream, saveData);
}

void TVevUnsupportedSheet::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t,
                                             const TXlsCellRange*) {
  SaveToStream(dataStream, saveData);
}

} // namespace sarvex
