#pragma once
// The abstract record reader that sections and the workbook drive while loading; the XLS
// loaders of the file-format layer implement it.
#include <cstdint>
#include <memory>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/BaseRecord.h"

namespace sarvex {

class TBOFRecord;
class TSST;
class TEncryptionData;
class TVirtualReader;
class TRCX;
class TXFExtRecordList;

// The 4-byte header of the record about to be read.
struct TRecordHeader {
  uint16_t Id = 0;
  uint16_t Size = 0;
};

class TBaseRecordLoader : public TCoreBaseRecordLoader {
public:
  virtual int32_t Get_GridSize() const = 0;
  virtual void LoadUnsupportedRecord() = 0;
  // Reads the next 4-byte header into RecordHeader.
  virtual void ReadHeader() = 0;
  virtual bool HasMultipleSheets() const { return true; }
  // The next record as a raw record (null at the end of the stream).
  virtual std::unique_ptr<TxBaseRecord> LoadxBaseRecord() = 0;
  // The record under RecordHeader as a BOF, or null when it is not one.
  virtual std::unique_ptr<TBOFRecord> LoadBOFRecord() = 0;
  virtual void PushCurrentSheet() {}
  virtual void PopCurrentSheet() {}
  virtual void EndReadingConditionalFormats() {}
  // The encryption data of the read; the concrete loader owns it.
  virtual TEncryptionData* Encryption() = 0;
  // Reads one record and places it: into the workbook globals with inGlobals, else into the
  // current sheet. rcx receives the row, column and cell format of cell records.
  virtual void LoadRecord(TRCX* rcx, bool inGlobals) { XlsMessages::ThrowException(XlsErr::ErrInternal); }
  // The XF checks of a globals substream: begun before its first record, ended after its EOF
  // (also when reading fails). In between, the XF extensions that apply, or null when the file's
  // XF checksum or count does not match what was read.
  virtual void BeginWorkbookGlobals() {}
  virtual const TXFExtRecordList* WorkbookGlobalsXFExt() { return nullptr; }
  virtual void EndWorkbookGlobals() {}

  TRecordHeader RecordHeader;
  TSST* SST = nullptr;
  int32_t LoadMode = 0;
  TVirtualReader* VirtualReader = nullptr;
};

} // namespace sarvex
