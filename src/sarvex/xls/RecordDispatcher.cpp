#include "sarvex/xls/RecordDispatcher.h"

#include "sarvex/model/XFCRCRecord.h"

namespace sarvex {

void TWorkbookLoader::TakeXFCRC(const TXFCRCRecord& record) {
  XFCountFromCRC = record.XFCount;
  CRCFromCRC = record.CRC;
}

void RecordDispatcher::PushCurrentSheet(TSheet* sheet) {
  FSheetStack.push_back(FCurrentSheet);
  FInfoStack.push_back(FInfo);
  FCurrentSheet = sheet;
  FInfo = TLoaderInfo{};
}

void RecordDispatcher::PopCurrentSheet() {
  // A pop without its push is a fault of the caller, not of the file.
  if (FSheetStack.empty()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  FCurrentSheet = FSheetStack.back();
  FSheetStack.pop_back();
  FInfo = FInfoStack.back();
  FInfoStack.pop_back();
}

} // namespace sarvex
