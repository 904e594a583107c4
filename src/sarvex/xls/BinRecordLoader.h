#pragma once
// The part of every binary record loader that does not depend on the file format: the record
// dispatcher it owns, the index of the sheet being read, the running XF checksum of the globals
// and the hooks the workbook's loading loop calls between substreams.
#include <cstdint>
#include <memory>

#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/xls/RecordDispatcher.h"

namespace sarvex {

class TBinRecordLoader : public TBaseRecordLoader {
public:
  explicit TBinRecordLoader(TWorkbookGlobals* globals)
      : FDispatcher(std::make_unique<RecordDispatcher>(globals, *this)) {}

  // True when fewer than a record header's bytes are left.
  bool Get_Eof() override = 0;
  virtual void FinishLoading() {}
  virtual void AfterLoaded() {}

  // Between sheets of a virtual-mode read the reader drops the sheet it holds.
  void SwitchSheet() override {
    if (VirtualReader) VirtualReader->ClearSheet();
  }

  void PushCurrentSheet(TSheet* sheet) override { FDispatcher->PushCurrentSheet(sheet); }
  void PopCurrentSheet() override { FDispatcher->PopCurrentSheet(); }
  void SetWorkbookLoader(TCoreWorkbookLoader* workbookLoader) override {
    FDispatcher->SetWorkbookLoader(dynamic_cast<TWorkbookLoader*>(workbookLoader));
  }
  RecordDispatcher& Dispatcher() const { return *FDispatcher; }

  // 0-based index of the sheet whose substream is read; -1 while the globals are read.
  int32_t CurrentSheet = -1;
  // Checksum and number of the XF records read so far in the globals.
  uint32_t XFCRC = 0;
  int32_t XFCount = 0;

private:
  std::unique_ptr<RecordDispatcher> FDispatcher;
};

} // namespace sarvex
