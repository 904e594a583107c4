/*
 * Copies, sizes and writes a sheet's sort and filter records, and copies the auto-filter of an
 * XLSX table. TSortAndFilter handles its own records first and then hands over to its TAutoFilter.
 * SaveToStream and TotalSize test the same conditions, and a change to one must be made in the
 * other, or the announced size no longer fits the bytes written.
 */
#include "sarvex/model/SortAndFilter.h"

#include "sarvex/model/SheetSettingsRecords.h"

namespace sarvex {

std::unique_ptr<TAutoFilter> TAutoFilter::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TAutoFilter>();
  copy->FilterCount = FilterCount;
  copy->Records.CopyFrom(Records, sheetInfo);
  copy->SortDataList.CopyFrom(SortDataList, sheetInfo);
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  return copy;
}

void TAutoFilter::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // Both -1 (no record read) and 0 write nothing, and TotalSize then counts 0 instead of 6 bytes.
  // FutureStorage belongs to XLSX and is not written here.
  if (FilterCount > 0) TAutoFilterInfoRecord::SaveRecord(dataStream, FilterCount);
  Records.SaveToStream(dataStream, saveData);
  SortDataList.SaveToStream(dataStream, saveData);
}

int64_t TAutoFilter::TotalSize() const {
  return (FilterCount > 0 ? 6 : 0) + Records.Get_TotalSize() + SortDataList.Get_TotalSize();
}

std::unique_ptr<TSortAndFilter> TSortAndFilter::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TSortAndFilter>();
  copy->Sort = TBaseRecord::Clone(Sort.get(), sheetInfo);
  copy->SortData = TBaseRecord::Clone(SortData.get(), sheetInfo);
  copy->FilterMode = FilterMode;
  copy->DropDownObjIds = TBaseRecord::Clone(DropDownObjIds.get(), sheetInfo);
  // AutoFilter is used without a null check here, in saving and in sizing; the constructor creates
  // it and it must stay set.
  copy->AutoFilter = AutoFilter->Clone(sheetInfo);
  return copy;
}

void TSortAndFilter::SaveToStream(IDataStream& dataStream, TSaveData& saveData, bool isMacroSheet) const {
  if (Sort) Sort->SaveToStream(dataStream, saveData, 0);
  if (SortData) SortData->SaveToStream(dataStream, saveData, 0);
  if (FilterMode && !isMacroSheet) TFilterModeRecord::SaveRecord(dataStream);
  if (DropDownObjIds) DropDownObjIds->SaveToStream(dataStream, saveData, 0);
  AutoFilter->SaveToStream(dataStream, saveData);
}

int64_t TSortAndFilter::TotalSize(bool isMacroSheet) const {
  int64_t total = 0;
  if (Sort) total += Sort->TotalSize();
  if (SortData) total += SortData->TotalSize();
  if (FilterMode && !isMacroSheet) total += TFilterModeRecord::StandardSize;
  if (DropDownObjIds) total += DropDownObjIds->TotalSize();
  return total + AutoFilter->TotalSize();
}

std::unique_ptr<TXlsxAutoFilter> TXlsxAutoFilter::Clone(int32_t rowOffset, int32_t colOffset) const {
  auto copy = std::make_unique<TXlsxAutoFilter>();
  // Offset takes the new top left corner, not a distance, so the offsets are added first: top row
  // 4 with rowOffset 10 gives 14.
  if (!Range.IsNull()) copy->Range = Range.Offset(Range.Top + rowOffset, Range.Left + colOffset);
  copy->FilterColumns = FilterColumns;
  if (SortState) copy->SortState = std::make_unique<TXlsxSortState>(*SortState);
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  return copy;
}

} // namespace sarvex
