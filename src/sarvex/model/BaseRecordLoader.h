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
class TSheet;
class TRCX;
class TMiscRecordList;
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
  // Reads the record of a sheet the model does not support into list, every record as its own;
  // a BOF raises the nesting level and an EOF lowers it.
  virtual void LoadUnsupportedRecord(TMiscRecordList& list, int32_t& level) {
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  }
  // Reads one record and places it in the globals or in the current sheet; rcx receives the
  // position of cell records.
  virtual void LoadRecord(TRCX* rcx, bool inGlobals) { XlsMessages::ThrowException(XlsErr::ErrInternal); }
  // Reads the next 4-byte header into RecordHeader.
  virtual void ReadHeader() = 0;
  // True when the stream holds no further record header.
  virtual bool Get_Eof() { return true; }
  virtual bool HasMultipleSheets() const { return true; }
  // The next record as a raw record (null at the end of the stream).
  virtual std::unique_ptr<TxBaseRecord> LoadxBaseRecord() = 0;
  // The record under RecordHeader as a BOF, or null when it is not one.
  virtual std::unique_ptr<TBOFRecord> LoadBOFRecord() = 0;
  // The sheet whose substream is read next; records go to it until the matching pop.
  virtual void PushCurrentSheet(TSheet* sheet) {}
  virtual void PopCurrentSheet() {}
  virtual void EndReadingConditionalFormats() {}
  // The encryption data of the read; the concrete loader owns it.
  virtual TEncryptionData* Encryption() = 0;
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
