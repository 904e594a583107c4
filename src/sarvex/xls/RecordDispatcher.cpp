#include "sarvex/xls/RecordDispatcher.h"

#include "sarvex/model/BoundSheetList.h"
#include "sarvex/model/FontRecord.h"
#include "sarvex/model/FormatRecord.h"
#include "sarvex/model/MiscRecordList.h"
#include "sarvex/model/SST.h"
#include "sarvex/model/StyleRecord.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/model/XFCRCRecord.h"
#include "sarvex/model/XFRecord.h"
#include "sarvex/model/XFRecordList.h"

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

namespace sarvex {

namespace {

bool BoolValue(const std::vector<uint8_t>& body) { return body.size() >= 2 && (body[0] | (body[1] << 8)) == 1; }
int32_t WordValue(const std::vector<uint8_t>& body) { return body.size() >= 2 ? (body[0] | (body[1] << 8)) : 0; }

} // namespace

void RecordDispatcher::LoadIntoWorkbook(std::unique_ptr<TxBaseRecord> record) {
  TWorkbookGlobals& g = *FGlobals;
  const int32_t id = record->Id;
  switch (id) {
  case 0x000A: FInfo.EOFRead = true; return;
  case 0x0031: g.Fonts->Add(std::make_unique<TFontRecord>(id, record->Data)); return;
  case 0x041E: g.Formats->SetBucket(std::make_unique<TFormatRecord>(record->Data)); return;
  case 0x00E0:
    g.XFMap->Add(TXFRecord::LoadFromBiff8(record->Data, *g.Borders, *g.Patterns, g.XFMap.get()));
    return;
  case 0x0293: g.Styles->Add(std::make_unique<TStyleRecord>(record->Data, g.XFMap.get(), nullptr)); return;
  case 0x0085: {
    auto sheet = std::make_unique<TBoundSheetRecord>(id, std::move(record->Data), record->Continue);
    g.BoundSheets->AddFromFile(std::move(sheet));
    return;
  }
  case 0x013D: g.BoundSheets->AddTabIdFromFile(record->Data); return;
  case 0x00FC: {
    TSSTRecord sst(std::move(record->Data));
    sst.Continue = std::move(record->Continue);
    // A string takes at least 3 bytes: more distinct strings than the bytes can hold is a
    // damaged table, not a hint.
    int64_t available = static_cast<int64_t>(sst.Data.size()) - 8;
    for (const TxBaseRecord* p = sst.Continue.get(); p; p = p->Continue.get()) available += static_cast<int64_t>(p->Data.size());
    if (sst.Get_Count() > available / 3 + 1) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    g.SST->Load(sst);
    return;
  }
  case 0x087C:
    if (FWorkbookLoader) FWorkbookLoader->TakeXFCRC(TXFCRCRecord(id, record->Data));
    return;
  case 0x087D:
    if (FWorkbookLoader) FWorkbookLoader->XFExt.Add(std::make_unique<TXFExtRecord>(std::move(record->Data)));
    return;
  case 0x00E1: g.InInterfaceBlock = true; break;
  case 0x00E2: g.InInterfaceBlock = false; break;
  default: break;
  }
  // Records whose members are not modelled yet are kept as read, so that they are written back.
  g.UnknownRecords->Add(std::move(record));
}

void RecordDispatcher::LoadValueIntoWorkbook(int32_t id, const std::vector<uint8_t>& body) {
  TWorkbookGlobals& g = *FGlobals;
  switch (id) {
  case 0x0060: g.HasTemplate = true; break;
  case 0x008D: g.HideObj = WordValue(body); break;
  case 0x0022: g.Dates1904 = BoolValue(body); break;
  case 0x0040: g.Backup = BoolValue(body); break;
  case 0x01B7: g.RefreshAll = BoolValue(body); break;
  case 0x000E: g.PrecisionAsDisplayed = !BoolValue(body); break;
  case 0x0160: g.UsesElfs = BoolValue(body); break;
  default: break; // values of the calculation options and of sheets are placed with the sheets
  }
}

} // namespace sarvex
