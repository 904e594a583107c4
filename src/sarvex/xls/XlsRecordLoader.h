#pragma once
// The BIFF8 record loader: turns the "Workbook" stream of a compound file into record bodies.
// One header is always read ahead; CONTINUE-family records that follow a record are chained
// behind it under their own ids; the end of the stream reads as an EOF record.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/workbook/RCX.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/xls/BinRecordLoader.h"
#include "sarvex/xls/EncryptionData.h"

namespace sarvex {

class TOle2File;
class IBiff8XFMap;

// The bytes a record loader reads: a stream of a compound file, or a bare record stream.
class TRecordStream {
public:
  virtual ~TRecordStream() = default;
  // A read past the end raises XlsErr 13.
  virtual void Read(uint8_t* destination, int64_t count) = 0;
  virtual int64_t Position() = 0;
  virtual int64_t Length() const = 0;
  virtual void SeekForward(int64_t target) = 0;
  // True when count bytes or fewer are left.
  bool NextEof(int64_t count) { return Position() + count >= Length(); }
  // The next count bytes where they already lie in memory, else null (they are then read); the
  // position does not move.
  virtual const uint8_t* Peek(int64_t count) {
    (void)count;
    return nullptr;
  }
  // Every byte from the position on that lies in memory once the next count bytes are there (at
  // least count of them), else none; the position does not move. Records are then taken from
  // these bytes one after another without a call each.
  virtual std::span<const uint8_t> PeekAhead(int64_t count) {
    const uint8_t* bytes = Peek(count);
    return bytes ? std::span<const uint8_t>(bytes, static_cast<size_t>(count)) : std::span<const uint8_t>();
  }
  // Goes count bytes forward over bytes Peek has shown.
  virtual void Skip(int64_t count) { SeekForward(Position() + count); }
};

// Bytes in memory, read from the first on.
class TBytesRecordStream : public TRecordStream {
public:
  explicit TBytesRecordStream(std::span<const uint8_t> bytes) : FBytes(bytes) {}
  void Read(uint8_t* destination, int64_t count) override;
  int64_t Position() override { return FPosition; }
  int64_t Length() const override { return static_cast<int64_t>(FBytes.size()); }
  void SeekForward(int64_t target) override;
  const uint8_t* Peek(int64_t count) override {
    return count >= 0 && FPosition + count <= Length() ? FBytes.data() + FPosition : nullptr;
  }
  std::span<const uint8_t> PeekAhead(int64_t count) override {
    if (count < 0 || FPosition + count > Length()) return {};
    return FBytes.subspan(static_cast<size_t>(FPosition));
  }
  void Skip(int64_t count) override { FPosition += count; }

private:
  std::span<const uint8_t> FBytes;
  int64_t FPosition = 0;
};

class TXlsRecordLoader : public TBinRecordLoader, private IContinueSource {
public:
  static constexpr int32_t MaxRecordSize = 8233;
  static constexpr int32_t Id_EOF = 0x000A;

  // Over the stream selected in dataStream; nothing is owned but the header buffer and the
  // dispatcher. A null encryption uses an empty one of the loader's own.
  TXlsRecordLoader(TOle2File& dataStream, IBiff8XFMap* xfMap, TSST* sst, TEncryptionData* encryption,
                   TWorkbookGlobals* globals = nullptr);
  // Over a record stream of another kind, which stays the caller's.
  TXlsRecordLoader(TRecordStream& dataStream, IBiff8XFMap* xfMap, TSST* sst, TEncryptionData* encryption,
                   TWorkbookGlobals* globals);
  ~TXlsRecordLoader() override;

  static bool IsContinueId(int32_t id);

  int32_t Get_GridSize() const override { return 1; }
  void LoadUnsupportedRecord() override;
  void ReadHeader() override;
  std::unique_ptr<TxBaseRecord> LoadxBaseRecord() override;
  // Chart and drawing records come back raw until their record classes exist.
  std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX* rcx) override;
  std::unique_ptr<TBaseRecord> LoadDrawingRecord() override;
  // A cached cell of a chart (BLANK, NUMBER, LABEL or BOOLERR, its body checked); rcx receives its
  // row, column and format. Any other record, or one too short for its kind, is invalid.
  TCell LoadCellForChartRecord(TRCX* rcx) override;
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override;
  TEncryptionData* Encryption() override { return FEncryption; }
  bool Get_Eof() override;
  // After a complete load of an encrypted file, the protection settings keep the password that
  // opened it (empty for the format's default password), so the file is saved encrypted again.
  void FinishLoading() override;
  // Goes forward to the BOF of the sheet that BOUNDSHEET record number sheetIndex points at and
  // reads its header; a position behind the current one or past the stream refuses the file.
  void MoveToSheet(int32_t sheetIndex, const TWorkbookGlobals& globals) override;
  // The header of the record under RecordHeader is already read.
  int64_t RecordStart() override { return FDataStream.Position() - 4; }
  // Sheets are counted as their substreams begin, to name the sheet of a record that cannot be read.
  void PushCurrentSheet(TSheet* sheet) override;
  void PopCurrentSheet() override;
  IContinueSource* PendingContinues() override { return FContinuesPending ? this : nullptr; }

  // Reads the record of a sheet the model does not support into list, every record (CONTINUE
  // included) as its own; a BOF raises the nesting level and an EOF lowers it.
  void LoadUnsupportedRecord(std::vector<std::unique_ptr<TBaseRecord>>& list, int32_t& level);
  void LoadUnsupportedRecord(TMiscRecordList& list, int32_t& level) override;
  // Reads one record: its id, its body and the continuation records that follow it. With rcx,
  // the row is taken from the body and column and XF are cleared. Without gatherContinues the
  // continuation records stay in the stream, for PendingContinues to give while the record is placed.
  int32_t ProcessHeader(TRCX* rcx, std::vector<uint8_t>& body, std::unique_ptr<TContinueRecord>& chain,
                        bool gatherContinues = true);
  // Reads one record and places it in the globals (inGlobals) or in the current sheet.
  void LoadRecord(TRCX* rcx, bool inGlobals) override;
  void BeginWorkbookGlobals() override;
  const TXFExtRecordList* WorkbookGlobalsXFExt() override;
  void EndWorkbookGlobals() override;
  void EndReadingConditionalFormats() override { Dispatcher().EndConditionalFormats(); }
  // Column and cell-format index of a cell record.
  void LoadRCX(TRCX* rcx, std::span<const uint8_t> body) const;
  // A raw record for an id no record class knows.
  std::unique_ptr<TxBaseRecord> CreateUnknownRecord(bool inGlobals, int32_t id,
                                                    std::unique_ptr<TContinueRecord>& chain,
                                                    std::vector<uint8_t> body) const;

protected:
  // Places a record whose body has the BIFF8 layout: in the globals (inGlobals) or in the current
  // sheet; a cell record gets its column and format from the body first.
  // body may be the loader's record buffer: a record kept as read takes it over.
  void PlaceRecord(TRCX* rcx, bool inGlobals, int32_t id, std::vector<uint8_t>& body,
                   std::unique_ptr<TContinueRecord>& chain);
  void PlaceRecord(TRCX* rcx, bool inGlobals, int32_t id, std::vector<uint8_t>&& body,
                   std::unique_ptr<TContinueRecord>& chain) {
    PlaceRecord(rcx, inGlobals, id, body, chain);
  }
  // Raises the read failure being handled again with the record that failed and where it stands
  // ("NAME record at offset 0x1F4 in the workbook globals"); a failure that already names its
  // place, and any other error, goes on unchanged. Called only from a catch block.
  [[noreturn]] void RethrowLocated(int32_t id, int64_t offset, bool inGlobals) const;

private:
  // Reads the body of the record in the header buffer into body (whose room is reused), its
  // size checked before anything is read.
  void ReadBody(std::vector<uint8_t>& body);
  // The same, with the header of the next record in the same read when the stream holds one (its
  // bytes would otherwise be a read of their own per record); false when that header is not read.
  bool ReadBodyAndNextHeader(std::vector<uint8_t>& body);
  void Decode(int32_t id, std::vector<uint8_t>& body, bool keepStreamPosition);
  // Plain cell and ROW records of a sheet (no CONTINUE after them, not encrypted, their bytes and
  // the next header in memory) go to the cell store straight from the stream's bytes, without a
  // copy of their bodies, as many as follow one another; false when the record in the header is
  // left to the general path.
  bool LoadCellsInPlace();
  // Reads the next header, or sets the synthetic EOF header at the end of the stream.
  void ReadNextHeader();
  void LoadRecordHere(TRCX* rcx, bool inGlobals);
  // FILEPASS: the engine for the password of the load; the password event is asked once when
  // it does not fit, then a wrong password raises XlsErr 52.
  void SetUpDecryption(int32_t id, std::vector<uint8_t> body, std::unique_ptr<TContinueRecord>& chain);
  std::unique_ptr<TContinueRecord> LoadContinues();
  // The continuation record under RecordHeader, read and decoded, with the next header read.
  std::unique_ptr<TContinueRecord> LoadContinue();
  // The continuation records left in the stream, one at a time.
  std::unique_ptr<TContinueRecord> NextContinue() override;
  int64_t BytesLeftBound() override { return FDataStream.Length() - FDataStream.Position(); }
  // Reads past the continuation records left in the stream, so that the next record is read next.
  void SkipPendingContinues();
  // A record of drawing objects, charts or notes: reads the rest of the stream for the features
  // it holds and refuses the file naming them.
  [[noreturn]] void RefuseUnsupported(int32_t id, const std::vector<uint8_t>& body);
  // A picture written as the older formats write it, outside any drawing (xlwt does so): an OBJ
  // record of the older form and the IMDATA right after it go to the sheet's drawing as in those
  // formats. False for any other record.
  bool PlaceOldPicture(int32_t id, const std::vector<uint8_t>& body, std::unique_ptr<TContinueRecord>& chain);

  std::unique_ptr<TRecordStream> FOwnStream;
  TRecordStream& FDataStream;
  IBiff8XFMap* FXFMap;
  TEncryptionData FOwnEncryption;
  std::unique_ptr<TWorkbookLoader> FWorkbookLoader;
  TEncryptionData* FEncryption;
  // The body of the record being placed, one buffer for the whole stream, so that the cells of a
  // sheet are read without an allocation per record. A record read while another is placed (the
  // ARRAY of a formula) uses a buffer of its own.
  std::vector<uint8_t> FBody;
  bool FPlacing = false;
  // The continuation records of the record being placed are still in the stream.
  bool FContinuesPending = false;
  // The old-form picture OBJ of the record before, and the sheet being read (0-based).
  std::unique_ptr<TxBaseRecord> FOldPicture;
  int32_t FOldPictureSheet = -1;
  // The sheet substream being read (0-based), the number begun, and how deep sheets are nested
  // (a chart inside a sheet pushes one more).
  int32_t FReadingSheet = -1, FSheetsBegun = 0, FSheetDepth = 0;
  bool FGlobalsRead = false;
};

} // namespace sarvex
