#pragma once
// The abstract record reader that sections and the workbook drive while loading; the XLS
// loaders of the file-format layer implement it.
#include <cstdint>
#include <memory>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TBOFRecord;
class TSST;
class IContinueSource;
class TEncryptionData;
class TVirtualReader;
class TWorkbookGlobals;
class TSheet;
class TRCX;
class TMiscRecordList;
class TXFExtRecordList;
struct TCell;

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
  // The same for a record of a sheet.
  void LoadRecord(TRCX* rcx) { LoadRecord(rcx, false); }
  // Reads the next 4-byte header into RecordHeader.
  virtual void ReadHeader() = 0;
  // True when the stream holds no further record header.
  virtual bool Get_Eof() { return true; }
  virtual bool HasMultipleSheets() const { return true; }
  // FORMULA records reach the dispatcher rewritten from an older layout into the BIFF8 one.
  virtual bool Get_RewritesOlderFormulas() const { return false; }
  // One record of a chart substream, built as its record class and returned to the chart
  // reader (nothing is placed); rcx receives its row.
  virtual std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX* rcx) = 0;
  // The next record as a raw record (null at the end of the stream).
  virtual std::unique_ptr<TxBaseRecord> LoadxBaseRecord() = 0;
  // The record that follows drawing data: the OBJ (0x005D) or TXO (0x01B6) record, or null for
  // any other record, which is consumed.
  virtual std::unique_ptr<TBaseRecord> LoadDrawingRecord() = 0;
  // The record under RecordHeader as a BOF, or null when it is not one.
  virtual std::unique_ptr<TBOFRecord> LoadBOFRecord() = 0;
  // The XF-check state of the globals substream while it is read (null once it is done).
  virtual void SetWorkbookLoader(TCoreWorkbookLoader* workbookLoader) {}
  // The sheet whose substream is read next; records go to it until the matching pop.
  virtual void PushCurrentSheet(TSheet* sheet) {}
  virtual void PopCurrentSheet() {}
  // A cell of a chart's cell cache (BLANK, NUMBER, LABEL or BOOLERR) with its position in rcx;
  // an empty cell for any other record. A loader that does not read charts refuses.
  virtual TCell LoadCellForChartRecord(TRCX* rcx);
  virtual void EndReadingConditionalFormats() {}
  // The encryption data of the read; the concrete loader owns it.
  virtual TEncryptionData* Encryption() = 0;
  // The XF checks of a globals substream: begun before its first record, ended after its EOF
  // (also when reading fails). In between, the XF extensions that apply, or null when the file's
  // XF checksum or count does not match what was read.
  virtual void BeginWorkbookGlobals() {}
  virtual const TXFExtRecordList* WorkbookGlobalsXFExt() { return nullptr; }
  virtual void EndWorkbookGlobals() {}
  // Virtual mode: the reader drops what it keeps for the sheet left behind, and the loader goes
  // forward to the BOF of sheet sheetIndex (0-based); a loader that cannot seek refuses.
  virtual void SwitchSheet() {}
  virtual void MoveToSheet(int32_t sheetIndex, const TWorkbookGlobals& globals) {
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  }
  // Where the record under RecordHeader starts in the stream; -1 for a loader that does not know.
  virtual int64_t RecordStart() { return -1; }
  // While a record is placed whose continuation records were left in the stream (a loader reads
  // those of the string table as the table reaches them): where they come from. Null otherwise.
  virtual IContinueSource* PendingContinues() { return nullptr; }

  TRecordHeader RecordHeader;
  TSST* SST = nullptr;
  int32_t LoadMode = 0;
  TVirtualReader* VirtualReader = nullptr;
  // Charts being read inside chart objects: a chart in the drawing of a chart in the drawing of
  // ... is refused past a few levels.
  int32_t ChartDepth = 0;
};

} // namespace sarvex
