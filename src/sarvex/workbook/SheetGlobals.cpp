/*
 * Copies, measures and writes the settings records of one sheet. SaveToStream first brings the
 * outline gutters up to date through PrepareToSave, then writes the records in a fixed order.
 * TotalSize adds up the same set, so a record added to one must be added to the other. The records
 * are held by pointers that may be null, but saving to a data stream needs both the gutters and
 * the default row height.
 */
#include "sarvex/workbook/SheetGlobals.h"

#include "sarvex/records/DataStream.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"

namespace sarvex {

namespace {

template <class T>
std::unique_ptr<T> CloneRecord(const std::unique_ptr<T>& record, TSheetInfo* sheetInfo) {
  // A null record gives a null copy, so a record the source sheet lacks stays absent in the clone.
  if (!record) return nullptr;
  std::unique_ptr<TBaseRecord> copy = TBaseRecord::Clone(record.get(), sheetInfo);
  // The downcast relies on Clone returning the same record class it was given; release passes
  // ownership on, so the copy is freed only once.
  return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

void SaveBool(IDataStream& dataStream, uint16_t id, bool value) {
  dataStream.WriteHeader(id, 2);
  dataStream.Write16(value ? 1 : 0);
}

} // namespace

std::unique_ptr<TSheetGlobals> TSheetGlobals::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TSheetGlobals>();
  copy->PrintHeaders = PrintHeaders;
  copy->PrintGridLines = PrintGridLines;
  copy->GridSet = GridSet;
  copy->WsBool = WsBool;
  copy->Guts = CloneRecord(Guts, sheetInfo);
  copy->DefaultRowHeight = CloneRecord(DefaultRowHeight, sheetInfo);
  copy->Sync = CloneRecord(Sync, sheetInfo);
  copy->Lpr = CloneRecord(Lpr, sheetInfo);
  copy->HPageBreaks.CopyFrom(&HPageBreaks);
  copy->VPageBreaks.CopyFrom(&VPageBreaks);
  return copy;
}

void TSheetGlobals::PrepareToSave(const TCellList* cellList, const TColInfoList* colInfoList) {
  // Only gutters marked stale are computed again, which spares an unchanged sheet the pass over
  // its rows and columns.
  if (!Guts || !Guts->RecalcGuts) return;
  if (cellList) cellList->CalcRowGuts(*Guts);
  if (colInfoList) colInfoList->CalcGuts(*Guts);
  // The mark is cleared even when a list was null, so that direction keeps its old gutters until
  // RecalcGuts is set again.
  Guts->RecalcGuts = false;
}

void TSheetGlobals::SaveToStream(const TCellList* cellList, const TColInfoList* colInfoList, IDataStream& dataStream,
                                 TSaveData& saveData, const TXlsCellRange* range) {
  PrepareToSave(cellList, colInfoList);
  // A missing record would write a sheet others cannot read.
  if (!Guts || !DefaultRowHeight) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  SaveBool(dataStream, 0x002A, PrintHeaders);
  SaveBool(dataStream, 0x002B, PrintGridLines);
  SaveBool(dataStream, 0x0082, GridSet);
  Guts->SaveToStream(dataStream, saveData, 0);
  DefaultRowHeight->SaveToStream(dataStream, saveData, 0);
  TWsBoolRecord::SaveWsBool(dataStream, WsBool);
  if (Sync) Sync->SaveToStream(dataStream, saveData, 0);
  if (Lpr) Lpr->SaveToStream(dataStream, saveData, 0);
  HPageBreaks.SaveToStream(dataStream, saveData, range);
  VPageBreaks.SaveToStream(dataStream, saveData, range);
}

int64_t TSheetGlobals::TotalSize(const TXlsCellRange* range) const {
  // The three flag records written by SaveBool take 6 bytes each, a 4-byte header and a 2-byte
  // value, so 18 bytes in all.
  int64_t size = 3 * 6 + TWsBoolRecord::StandardSize;
  if (Guts) size += Guts->TotalSize();
  if (DefaultRowHeight) size += DefaultRowHeight->TotalSize();
  if (Sync) size += Sync->TotalSize();
  if (Lpr) size += Lpr->TotalSize();
  return size + HPageBreaks.TotalSize(range) + VPageBreaks.TotalSize(range);
}

void TSheetGlobals::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  if (DefaultRowHeight) DefaultRowHeight->SaveToPxl(pxlStream, 0, saveData);
}

int32_t TSheetGlobals::VisualDefRowHeight(const TWorkbookGlobals*, bool) const {
  if (!DefaultRowHeight) return 255;
  // Bit 0x02 wins over the stored height: flags of 0x03 give 0, while flags of 0x01 give the
  // record's height.
  if ((DefaultRowHeight->Get_Flags() & 0x02) != 0) return 0;
  // Without font measurement the height the default font needs is the stored one.
  return DefaultRowHeight->Get_Height();
}

void TInternationalRecord::SaveRecord(IDataStream& dataStream) {
  dataStream.WriteHeader(0x0061, 2);
  dataStream.Write16(0);
}

} // namespace sarvex
