#include "sarvex/xls/XlsRecordLoader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/LargeBlock.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/xls/FilePassRecord.h"
#include "sarvex/xls/RecordActions.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex {

namespace {

constexpr std::array<uint16_t, 6> ContinueIds = {0x003C, 0x043C, 0x0812, 0x0875, 0x087F, 0x089F};
static_assert(ContinueIds.size() == 6, "IsContinueId names every id of the list");
constexpr int32_t Id_BOUNDSHEET = 0x0085;
constexpr int32_t Id_INTERFACEHDR = 0x00E1;
constexpr int32_t Id_SST = 0x00FC;
constexpr int32_t Id_FORMULA = 0x0006, Id_OlderFormula = 0x0406;

uint16_t LoaderWord(std::span<const uint8_t> body, size_t pos) {
  return static_cast<uint16_t>(body[pos] | (body[pos + 1] << 8));
}

uint16_t LoaderWord(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Values of the workbook globals that may stand in any substream.
bool IsWorkbookValue(int32_t id) {
  switch (id) {
  case 0x0060: case 0x000F: case 0x0011: case 0x005F: case 0x0010: case 0x008D: case 0x0022: case 0x0040:
  case 0x01B7: case 0x000E: case 0x0160:
    return true;
  default:
    return false;
  }
}

// Failures of reading that get the record and its place added to their message.
bool IsReadFailure(XlsErr code) {
  switch (static_cast<int32_t>(code)) {
  case 4:  // Error reading Excel records. File invalid
  case 13: // End of stream reached
  case 14: // Error reading record
  case 15: // Invalid String
  case 33: // Invalid conditional format record
    return true;
  default:
    return false;
  }
}

// The drawing layer's messages about a drawing record that does not read.
bool IsDrawingFailure(XlsErr code) {
  const auto n = static_cast<int32_t>(code);
  return n >= 19 && n <= 25; // Escher record not fully loaded, error loading or processing it
}

// What a range error met while a record body was read says about the record.
std::u16string RangeDetail(const ERangeError& e) {
  if (e.Message().empty() || e.Message() == u"Range check error" || e.Message() == u"Index out of bounds")
    return u"a length, count or position in it runs past the end of the record";
  return e.Message();
}

std::u16string HexOffset(int64_t offset) {
  constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string text;
  do {
    text.insert(text.begin(), Digits[offset & 0xF]);
    offset >>= 4;
  } while (offset > 0);
  return u"0x" + text;
}

} // namespace

namespace {

// A stream of a compound file as the loader reads it. The bytes ahead are read into a window of
// memory a large block at a time, so that records are taken from one buffer instead of one stream
// read each; where a part of the stream cannot be read, the window ends before it and reads there
// go to the file, which raises its own error. The position stays the file's own, so the file and
// the loader agree on it whoever moves it.
class TOle2RecordStream : public TRecordStream {
public:
  explicit TOle2RecordStream(TOle2File& file) : FFile(file), FLength(file.Length()) {}
  void Read(uint8_t* destination, int64_t count) override {
    if (const uint8_t* held = count > 0 ? Peek(count) : nullptr) {
      std::memcpy(destination, held, static_cast<size_t>(count));
      FFile.MoveReadPosition(FFile.ReadPosition() + count);
      return;
    }
    FFile.Read(destination, count);
  }
  int64_t Position() override { return FFile.ReadPosition(); }
  int64_t Length() const override { return FLength; }
  void SeekForward(int64_t target) override {
    if (target >= FFile.ReadPosition() && target <= FEnd) FFile.MoveReadPosition(target);
    else FFile.SeekForward(target);
  }
  const uint8_t* Peek(int64_t count) override {
    const int64_t position = FFile.ReadPosition();
    if (count < 0) return nullptr;
    if (position < FStart || position + count > FEnd) Fill(position, count);
    return position >= FStart && position + count <= FEnd ? FBytes.data() + (position - FStart) : nullptr;
  }
  std::span<const uint8_t> PeekAhead(int64_t count) override {
    const uint8_t* bytes = Peek(count);
    if (!bytes) return {};
    return {bytes, static_cast<size_t>(FEnd - FFile.ReadPosition())};
  }
  void Skip(int64_t count) override { FFile.MoveReadPosition(FFile.ReadPosition() + count); }

private:
  static constexpr int64_t Window = 1 << 17, Piece = 1 << 12;

  // Reads the window from position on: a window's worth (or count when more), up to the end of the
  // stream or to the first piece that cannot be read, which is not tried again.
  void Fill(int64_t position, int64_t count) {
    const int64_t end = std::min(position + std::max(Window, count), FLength);
    if (end <= position || (FUnreadable >= 0 && position + count > FUnreadable)) return;
    const auto size = static_cast<size_t>(end - position);
    if (size > FBytes.capacity()) {
      // The window is filled whole by each read: its pages are backed at once.
      FBytes.reserve(size);
      morvaine::runtime::PrefaultForWriting(FBytes.data(), size);
    }
    FBytes.resize(size);
    FStart = FEnd = position;
    // Read in one go, whole sectors straight from the file; only when that fails is the window
    // read piece by piece, to keep the pieces before the first one that cannot be read.
    try {
      FFile.SetPosition(position);
      FFile.Read(FBytes.data(), end - position);
      FEnd = end;
    } catch (const std::exception&) {
      try {
        FFile.SetPosition(position);
        while (FEnd < end) {
          const int64_t n = std::min(Piece, end - FEnd);
          FFile.Read(FBytes.data() + (FEnd - FStart), n);
          FEnd += n;
        }
      } catch (const std::exception&) {
        FUnreadable = FEnd;
      }
    }
    FFile.MoveReadPosition(position);
  }

  TOle2File& FFile;
  const int64_t FLength;
  // The bytes FStart..FEnd of the stream; reading from FUnreadable on failed (-1: none did).
  std::vector<uint8_t> FBytes;
  int64_t FStart = 0, FEnd = 0, FUnreadable = -1;
};

} // namespace

void TBytesRecordStream::Read(uint8_t* destination, int64_t count) {
  if (count < 0 || FPosition + count > Length()) XlsMessages::ThrowException(XlsErr::ErrEofReached, {FPosition + count - Length()});
  std::copy_n(FBytes.begin() + FPosition, count, destination);
  FPosition += count;
}

void TBytesRecordStream::SeekForward(int64_t target) {
  if (target < FPosition || target > Length()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FPosition = target;
}

TXlsRecordLoader::TXlsRecordLoader(TOle2File& dataStream, IBiff8XFMap* xfMap, TSST* sst,
                                   TEncryptionData* encryption, TWorkbookGlobals* globals)
    : TBinRecordLoader(globals), FOwnStream(std::make_unique<TOle2RecordStream>(dataStream)),
      FDataStream(*FOwnStream), FXFMap(xfMap), FEncryption(encryption ? encryption : &FOwnEncryption) {
  SST = sst;
}

TXlsRecordLoader::TXlsRecordLoader(TRecordStream& dataStream, IBiff8XFMap* xfMap, TSST* sst,
                                   TEncryptionData* encryption, TWorkbookGlobals* globals)
    : TBinRecordLoader(globals), FDataStream(dataStream), FXFMap(xfMap),
      FEncryption(encryption ? encryption : &FOwnEncryption) {
  SST = sst;
}

TXlsRecordLoader::~TXlsRecordLoader() = default;

bool TXlsRecordLoader::IsContinueId(int32_t id) {
  // Asked of the record after every record: a switch rather than a search of the list.
  switch (id) {
  case ContinueIds[0]: case ContinueIds[1]: case ContinueIds[2]: case ContinueIds[3]: case ContinueIds[4]:
  case ContinueIds[5]:
    return true;
  default:
    return false;
  }
}

bool TXlsRecordLoader::Get_Eof() { return FDataStream.NextEof(3); }

void TXlsRecordLoader::MoveToSheet(int32_t sheetIndex, const TWorkbookGlobals& globals) {
  const TBoundSheetList& sheets = *globals.BoundSheets;
  if (sheetIndex < 0 || sheetIndex >= sheets.Count()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  const int64_t target = sheets.BoundSheets[sheetIndex]->GetOffset();
  // The header of the next record is already read: the stream stands 4 bytes past its start.
  const int64_t current = FDataStream.Position() - 4;
  if (target < current || target + 4 > FDataStream.Length()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FOldPictureSheet = sheetIndex;
  FSheetsBegun = sheetIndex;
  if (target == current) return; // its header is the one read ahead
  FDataStream.SeekForward(target);
  ReadHeader();
}

void TXlsRecordLoader::ReadHeader() {
  std::array<uint8_t, 4> bytes{};
  FDataStream.Read(bytes.data(), 4);
  RecordHeader.Id = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  RecordHeader.Size = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
}

void TXlsRecordLoader::ReadNextHeader() {
  if (!Get_Eof()) {
    ReadHeader();
  } else {
    RecordHeader.Id = Id_EOF;
    RecordHeader.Size = 0;
  }
}

void TXlsRecordLoader::ReadBody(std::vector<uint8_t>& body) {
  // Bounds the allocation before a byte is read; a short stream raises the stream's own error.
  if (RecordHeader.Size > MaxRecordSize)
    XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, u"its length of " + Convert::ToString(int64_t{RecordHeader.Size}) +
                                                             u" bytes is more than a record can have");
  body.resize(RecordHeader.Size);
  FDataStream.Read(body.data(), static_cast<int64_t>(body.size()));
}

bool TXlsRecordLoader::ReadBodyAndNextHeader(std::vector<uint8_t>& body) {
  const size_t size = RecordHeader.Size;
  // An encrypted body is decoded at the stream position right after it, so it is read alone; so
  // is the last record, and one the stream cuts short (which raises the stream's own error).
  if (FEncryption->Engine || size > static_cast<size_t>(MaxRecordSize) ||
      FDataStream.Position() + static_cast<int64_t>(size) + 4 > FDataStream.Length()) {
    ReadBody(body);
    return false;
  }
  body.resize(size + 4);
  FDataStream.Read(body.data(), static_cast<int64_t>(size) + 4);
  RecordHeader.Id = LoaderWord(body, size);
  RecordHeader.Size = LoaderWord(body, size + 2);
  body.resize(size);
  return true;
}

void TXlsRecordLoader::Decode(int32_t id, std::vector<uint8_t>& body, bool keepStreamPosition) {
  if (!FEncryption->Engine || body.empty() || id == TBOFRecord::Id_BOF || id == TFilePassRecord::RecordId ||
      id == Id_INTERFACEHDR)
    return;
  const int32_t size = static_cast<int32_t>(body.size());
  const int64_t position = FDataStream.Position() - size;
  std::array<uint8_t, 4> stored{};
  const bool keep = keepStreamPosition && size >= 4;
  if (keep) std::copy_n(body.begin(), 4, stored.begin());
  body = FEncryption->Engine->Decode(body, 0, position, size, size);
  // The sheet's stream position in BOUNDSHEET is stored in the clear.
  if (keep) std::copy_n(stored.begin(), 4, body.begin());
}

std::unique_ptr<TContinueRecord> TXlsRecordLoader::LoadContinue() {
  const int32_t id = RecordHeader.Id;
  std::vector<uint8_t> body;
  ReadBody(body);
  Decode(id, body, false);
  ReadNextHeader();
  return std::make_unique<TContinueRecord>(id, std::move(body));
}

std::unique_ptr<TContinueRecord> TXlsRecordLoader::LoadContinues() {
  std::unique_ptr<TContinueRecord> head;
  TxBaseRecord* last = nullptr;
  while (IsContinueId(RecordHeader.Id)) {
    std::unique_ptr<TContinueRecord> piece = LoadContinue();
    TxBaseRecord* added = piece.get();
    if (!last) head = std::move(piece);
    else last->AddContinue(std::move(piece));
    last = added;
  }
  return head;
}

std::unique_ptr<TContinueRecord> TXlsRecordLoader::NextContinue() {
  FContinuesPending = FContinuesPending && IsContinueId(RecordHeader.Id);
  return FContinuesPending ? LoadContinue() : nullptr;
}

void TXlsRecordLoader::SkipPendingContinues() {
  while (NextContinue()) {
  }
}

int32_t TXlsRecordLoader::ProcessHeader(TRCX* rcx, std::vector<uint8_t>& body,
                                        std::unique_ptr<TContinueRecord>& chain, bool gatherContinues) {
  const int32_t id = RecordHeader.Id;
  const bool headerRead = ReadBodyAndNextHeader(body);
  Decode(id, body, id == Id_BOUNDSHEET);
  if (rcx) {
    rcx->Row = body.size() > 2 ? LoaderWord(body, 0) : 0;
    rcx->Col = 0;
    rcx->XF = 0;
  }
  chain.reset();
  if (headerRead || !Get_Eof()) {
    if (!headerRead) ReadHeader();
    // A continuation right after a BOF stands where a record is expected and is not gathered.
    if (id != TBOFRecord::Id_BOF && IsContinueId(RecordHeader.Id)) {
      if (gatherContinues) chain = LoadContinues();
      else FContinuesPending = true;
    }
  } else {
    RecordHeader.Id = Id_EOF;
    RecordHeader.Size = 0;
  }
  return id;
}

void TXlsRecordLoader::PushCurrentSheet(TSheet* sheet) {
  if (FSheetDepth++ == 0) FReadingSheet = FSheetsBegun++;
  TBinRecordLoader::PushCurrentSheet(sheet);
}

void TXlsRecordLoader::PopCurrentSheet() {
  if (FSheetDepth > 0 && --FSheetDepth == 0) FReadingSheet = -1;
  TBinRecordLoader::PopCurrentSheet();
}

void TXlsRecordLoader::RethrowLocated(int32_t id, int64_t offset, bool inGlobals) const {
  std::u16string place = RecordNameOf(id) + u" at offset " + HexOffset(std::max<int64_t>(offset, 0));
  const TWorkbookGlobals* globals = Dispatcher().Globals();
  if (inGlobals || FReadingSheet < 0) {
    place += u" in the workbook globals";
  } else if (globals && globals->BoundSheets && FReadingSheet < globals->BoundSheets->Count()) {
    place += u" on sheet \"" + globals->BoundSheets->BoundSheets.GetSheetName(FReadingSheet) + u"\"";
  } else {
    place += u" in sheet substream " + Convert::ToString(static_cast<int64_t>(FReadingSheet) + 1);
  }
  try {
    throw;
  } catch (const EXlsReadError& e) {
    if (e.Located()) throw;
    throw EXlsReadError(e.ErrorCode(), e.BaseText(), e.Detail(), place);
  } catch (const ETokenException&) {
    throw;
  } catch (const ESarvexXlsAdapterException& e) {
    // The drawing layer's refusals say what is wrong in the drawing; only the record is added.
    if (IsDrawingFailure(e.ErrorCode())) throw EXlsReadError(e.ErrorCode(), e.Message(), u"", place);
    if (!IsReadFailure(e.ErrorCode())) throw;
    const bool endOfStream = e.ErrorCode() == XlsErr::ErrEofReached;
    throw EXlsReadError(e.ErrorCode(), e.Message(),
                        endOfStream ? u"the stream ends inside the record"
                                    : u"a length, count or value in it does not fit the record",
                        place);
  } catch (const ERangeError& e) {
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid), RangeDetail(e), place);
  }
}

void TXlsRecordLoader::LoadRecord(TRCX* rcx, bool inGlobals) {
  if (!inGlobals && rcx && LoadCellsInPlace()) return;
  const int32_t id = RecordHeader.Id;
  const int64_t start = FDataStream.Position() - 4;
  try {
    LoadRecordHere(rcx, inGlobals);
  } catch (...) {
    RethrowLocated(id, start, inGlobals);
  }
}

void TXlsRecordLoader::LoadRecordHere(TRCX* rcx, bool inGlobals) {
  struct TPlacing {
    bool& Flag;
    const bool Was;
    ~TPlacing() { Flag = Was; }
  } placing{FPlacing, FPlacing};
  std::vector<uint8_t> own;
  std::vector<uint8_t>& body = placing.Was ? own : FBody;
  FPlacing = true;
  std::unique_ptr<TContinueRecord> chain;
  // The string table's pieces are read as the table reaches them (several megabytes in a large
  // file), not gathered first; whatever it leaves is passed over, also when it fails.
  const bool gather = !inGlobals || RecordHeader.Id != Id_SST;
  const int32_t id = ProcessHeader(rcx, body, chain, gather);
  if (gather) {
    PlaceRecord(rcx, inGlobals, id, body, chain);
    return;
  }
  try {
    PlaceRecord(rcx, inGlobals, id, body, chain);
  } catch (...) {
    try {
      SkipPendingContinues();
    } catch (...) {
      FContinuesPending = false;
    }
    throw;
  }
  SkipPendingContinues();
}

bool TXlsRecordLoader::LoadCellsInPlace() {
  if (FEncryption->Engine || !Dispatcher().TakesCellsInPlace(FXFMap)) return false;
  Dispatcher().ReserveCellRoom(FDataStream.Length() - FDataStream.Position());
  // Cell and ROW records mostly follow one another: they are placed in one go, up to the first
  // record that takes the general path, straight from the stream's bytes in memory. The stream
  // moves over the records placed when the run ends, also when placing one fails.
  struct TTaken {
    TRecordStream& Stream;
    int64_t Count = 0;
    ~TTaken() { Stream.Skip(Count); }
  } taken{FDataStream};
  std::span<const uint8_t> ahead;
  bool placed = false;
  // The record being placed, to name it when it cannot be.
  int32_t placing = RecordHeader.Id;
  int64_t placingAt = FDataStream.Position() - 4;
  try {
    for (;;) {
      const int32_t id = RecordHeader.Id;
      const size_t size = RecordHeader.Size;
      if (!RecordDispatcher::IsInPlaceId(id) || size > static_cast<size_t>(MaxRecordSize)) break;
      // The body and the next header.
      if (ahead.size() < size + 4) {
        FDataStream.Skip(taken.Count);
        taken.Count = 0;
        ahead = FDataStream.PeekAhead(static_cast<int64_t>(size) + 4);
        if (ahead.size() < size + 4) break;
      }
      const uint8_t* bytes = ahead.data();
      const uint16_t nextId = LoaderWord(bytes + size);
      // A continuation is chained to the record by the general path.
      if (IsContinueId(nextId)) break;
      placing = id;
      placingAt = FDataStream.Position() + taken.Count - 4;
      ahead = ahead.subspan(size + 4);
      taken.Count += static_cast<int64_t>(size) + 4;
      RecordHeader.Id = nextId;
      RecordHeader.Size = LoaderWord(bytes + size + 2);
      Dispatcher().PlaceInPlace(id, std::span<const uint8_t>(bytes, size));
      Dispatcher().SetLastId(id);
      placed = true;
    }
    Dispatcher().FlushPlacedCells();
  } catch (...) {
    Dispatcher().FlushPlacedCellsAfterFailure();
    RethrowLocated(placing, placingAt, false);
  }
  return placed;
}

void TXlsRecordLoader::PlaceRecord(TRCX* rcx, bool inGlobals, int32_t id, std::vector<uint8_t>& body,
                                   std::unique_ptr<TContinueRecord>& chain) {
  // Some writers store BIFF8 records under the id an older BIFF gave them (JExcelAPI its formulas
  // when it copies a workbook); the body has the BIFF8 layout. A formula is read as FORMULA; the
  // others have their older ids in the record table and keep them.
  if (const TOlderRecordId* older = OlderRecordIdOf(id)) {
    Dispatcher().ReportOlderId(*older);
    if (id == Id_OlderFormula) id = Id_FORMULA;
  }
  // Some writers leave out the reserved bytes at the end of a record (Spreadsheet::WriteExcel the
  // last byte of COLINFO): it is read, and saved, at its full length with those bytes as 0.
  if (const TReservedTail* tail = PadReservedTail(id, body)) Dispatcher().ReportShortRecord(*tail);
  if (HasCellPosition(id)) LoadRCX(rcx, body);
  if (!inGlobals && PlaceOldPicture(id, body, chain)) return;
  const TRecordAction action = RecordActionOf(id);
  if (action == TRecordAction::Unsupported) RefuseUnsupported(id, body);
  // A body too short or inconsistent for its record class makes the file invalid.
  try {
    if (!inGlobals) {
      Dispatcher().LoadSheetRecord(action, rcx, id, body, chain);
    } else switch (action) {
    case TRecordAction::Invalid: XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    case TRecordAction::Dropped: break;
    case TRecordAction::FilePass: SetUpDecryption(id, std::move(body), chain); break;
    case TRecordAction::Value:
      // Workbook values are set on the globals whichever substream carries them.
      if (!inGlobals && !IsWorkbookValue(id)) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      Dispatcher().LoadValueIntoWorkbook(id, body);
      break;
    default: {
      if (!inGlobals || !Dispatcher().Globals()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      // Formula cells and the records that follow them belong to sheets only.
      if (id == 0x0006 || id == 0x04BC || id == 0x0021 || id == 0x0221 || id == 0x0207 || id == 0x0236)
        XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      if (id == 0x00E0) {
        TXFCRCRecord::UpdateCRC(body, XFCRC);
        ++XFCount;
      }
      Dispatcher().LoadIntoWorkbook(CreateUnknownRecord(inGlobals, id, chain, std::move(body)));
      break;
    }
    }
  } catch (const ERangeError& e) {
    XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, RangeDetail(e));
  }
  Dispatcher().SetLastId(id);
}

void TXlsRecordLoader::RefuseUnsupported(int32_t id, const std::vector<uint8_t>& body) {
  constexpr int32_t Id_MSODRAWING = 0x00EC, Id_OBJ = 0x005D, Id_NOTE = 0x001C, ChartSubstream = 0x0020;
  uint8_t features = id == Id_OBJ ? ObjFeature(body) : 0;
  // The drawing records of a sheet say nothing of what they draw: the objects in the rest of the
  // stream do. A chart sheet alone is kept as read, but not once its chart holds drawings; nor is
  // a chart inside another sheet. A stream that breaks off ends the look.
  int32_t depth = 1;
  bool inChartSheet = false;
  try {
    while (!Get_Eof()) {
      const int32_t next = RecordHeader.Id;
      std::vector<uint8_t> data;
      ReadBody(data);
      Decode(next, data, false);
      ReadNextHeader();
      if (next == TBOFRecord::Id_BOF) {
        const bool chart = data.size() >= 4 && LoaderWord(data, 2) == ChartSubstream;
        if (depth == 0) inChartSheet = chart;
        else if (chart && !inChartSheet) features |= Charts;
        ++depth;
      } else if (next == Id_EOF) {
        if (depth > 0) --depth;
      } else if (next == Id_OBJ || next == Id_MSODRAWING) {
        // Objects on a chart sheet belong to its chart.
        if (inChartSheet) features |= Charts;
        else if (next == Id_OBJ) features |= ObjFeature(data);
      } else if (next == Id_NOTE) {
        features |= Notes;
      }
    }
  } catch (const std::exception&) {
  }
  RefuseUnsupportedFeatures(features);
}

bool TXlsRecordLoader::PlaceOldPicture(int32_t id, const std::vector<uint8_t>& body,
                                       std::unique_ptr<TContinueRecord>& chain) {
  constexpr int32_t Id_OBJ = 0x005D, Id_IMDATA = 0x007F, FtCmo = 0x0015;
  std::unique_ptr<TxBaseRecord> pending = std::move(FOldPicture);
  if (id != Id_OBJ && id != Id_IMDATA) return false;
  TWorkbookGlobals* globals = Dispatcher().Globals();
  TSheet* sheet = Dispatcher().CurrentSheet();
  const IDrawingFactory* factory = globals ? globals->DrawingFactory : nullptr;
  if (!sheet || !factory) return false;
  if (id == Id_OBJ) {
    // An OBJ record of this format starts with its ftCmo sub-record.
    if (body.size() < 6 || LoaderWord(body, 0) == FtCmo) return false;
    FOldPicture = factory->CreateOldObject(body, globals->Workbook, chain);
    return FOldPicture != nullptr;
  }
  if (!pending) return false;
  const TBoundSheetList& sheets = *globals->BoundSheets;
  const std::u16string name = FOldPictureSheet >= 0 && FOldPictureSheet < sheets.Count()
                                  ? sheets.BoundSheets.GetSheetName(FOldPictureSheet)
                                  : std::u16string();
  factory->LoadOldPicture(*sheet, name, std::move(pending), body, chain);
  return true;
}

void TXlsRecordLoader::BeginWorkbookGlobals() {
  FWorkbookLoader = std::make_unique<TWorkbookLoader>();
  XFCRC = 0;
  XFCount = 0;
  SetWorkbookLoader(FWorkbookLoader.get());
}

const TXFExtRecordList* TXlsRecordLoader::WorkbookGlobalsXFExt() {
  if (!FWorkbookLoader || LoadMode == 1 || !FWorkbookLoader->XFExtApplies(XFCount, XFCRC)) return nullptr;
  return &FWorkbookLoader->XFExt;
}

void TXlsRecordLoader::EndWorkbookGlobals() {
  FGlobalsRead = true;
  SetWorkbookLoader(nullptr);
  FWorkbookLoader.reset();
}

void TXlsRecordLoader::FinishLoading() {
  // A save of the workbook encrypts it again, with the same password and method.
  if (FEncryption && FEncryption->Engine && FEncryption->Protection()) {
    FEncryption->Protection()->Set_OpenPassword(FEncryption->Password);
    FEncryption->Protection()->Set_EncryptionType(FEncryption->EncryptionType);
  }
}

void TXlsRecordLoader::SetUpDecryption(int32_t id, std::vector<uint8_t> body, std::unique_ptr<TContinueRecord>& chain) {
  TFilePassRecord filePass(id, std::move(body), chain);
  TEncryptionData& data = *FEncryption;
  data.Engine.reset();
  data.Engine = filePass.CreateEncryptionEngine(data.Password, data.DefaultPassword);
  data.EncryptionType = filePass.Get_EncryptionType();
  if (!data.Engine->CheckHash(data.Password) && data.AssignedOnPassword()) {
    // The handler is asked once.
    TOnPasswordEventArgs e(data.Get_Xls());
    data.OnPassword(e);
    data.Password = e.Password;
    data.Engine.reset();
    data.Engine = filePass.CreateEncryptionEngine(data.Password, data.DefaultPassword);
  }
  if (!data.Engine->CheckHash(data.Password)) XlsMessages::ThrowException(XlsErr::ErrInvalidPassword);
}

void TXlsRecordLoader::LoadRCX(TRCX* rcx, std::span<const uint8_t> body) const {
  if (!rcx) return;
  // A cell record too short for its position and format is not a cell record.
  if (body.size() < 6) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  rcx->Col = LoaderWord(body.data() + 2);
  rcx->XF = LoaderWord(body.data() + 4);
  if (FXFMap) rcx->XF = FXFMap->GetCellXF2007(rcx->XF);
}

std::unique_ptr<TxBaseRecord> TXlsRecordLoader::CreateUnknownRecord(bool, int32_t id,
                                                                     std::unique_ptr<TContinueRecord>& chain,
                                                                     std::vector<uint8_t> body) const {
  // Ids above 0x1000 belong to chart descriptions; until charts are modelled they are kept raw
  // like every other unknown record, which writes them back unchanged.
  return std::make_unique<TxBaseRecord>(id, std::move(body), chain);
}

std::unique_ptr<TxBaseRecord> TXlsRecordLoader::LoadxBaseRecord() {
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(nullptr, body, chain);
  Dispatcher().SetLastId(id);
  return std::make_unique<TxBaseRecord>(id, std::move(body), chain);
}

std::unique_ptr<TBaseRecord> TXlsRecordLoader::LoadChartRecord(TRCX* rcx) {
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(rcx, body, chain);
  std::unique_ptr<TBaseRecord> record = CreateUnknownRecord(false, id, chain, std::move(body));
  Dispatcher().SetLastId(id);
  return record;
}

TCell TXlsRecordLoader::LoadCellForChartRecord(TRCX* rcx) {
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(rcx, body, chain);
  Dispatcher().SetLastId(id);
  if (!rcx) XlsMessages::ThrowException(XlsErr::ErrInternal);
  LoadRCX(rcx, body);
  // A cached series past the 256 columns of the format, like a cell there, is no part of a valid file.
  if (rcx->Col > Biff8Utils::MaxCol) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  TBaseRowColRecord* record = nullptr;
  switch (id) {
  case 0x0201: record = TBlankRecord::Shared(); break;
  case 0x0203:
    if (body.size() < 14) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    record = TNumberRecord::CreateFromBiff8(body).release();
    break;
  case 0x0205:
    if (body.size() < 8) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    record = TBoolErrRecord::CreateFromBiff8(body).release();
    break;
  case 0x0204: {
    // Its string (count, option byte, 8- or 16-bit characters) lies inside the body.
    if (body.size() < 9) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    const size_t chars = static_cast<size_t>(LoaderWord(body, 6)) * ((body[8] & 1) ? 2 : 1);
    if (9 + chars > body.size()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    record = std::make_unique<TLabelRecord>(std::move(body)).release(); // the cell holds it
    break;
  }
  default: XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  return TCell::Create(rcx->Col, rcx->XF, record);
}

std::unique_ptr<TBaseRecord> TXlsRecordLoader::LoadDrawingRecord() {
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t id = ProcessHeader(nullptr, body, chain);
  Dispatcher().SetLastId(id);
  if (id != 0x005D && id != 0x01B6) return nullptr; // any other record is dropped
  return std::make_unique<TxBaseRecord>(id, std::move(body), chain);
}

std::unique_ptr<TBOFRecord> TXlsRecordLoader::LoadBOFRecord() {
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  const int32_t headerId = RecordHeader.Id;
  const int64_t offset = FDataStream.Position() - 4;
  int32_t id = 0;
  try {
    id = ProcessHeader(nullptr, body, chain);
  } catch (...) {
    // After the workbook globals, a BOF begins the next sheet's substream.
    if (FGlobalsRead && FSheetDepth == 0) FReadingSheet = FSheetsBegun;
    RethrowLocated(headerId, offset, false);
  }
  Dispatcher().SetLastId(id);
  if (id != TBOFRecord::Id_BOF) return nullptr;
  return std::make_unique<TBOFRecord>(id, std::move(body), chain);
}

void TXlsRecordLoader::LoadUnsupportedRecord(std::vector<std::unique_ptr<TBaseRecord>>& list, int32_t& level) {
  const int32_t id = RecordHeader.Id;
  std::vector<uint8_t> body;
  ReadBody(body);
  Decode(id, body, false);
  if (id == Id_EOF) {
    std::unique_ptr<TContinueRecord> none;
    list.push_back(std::make_unique<TEOFRecord>(id, std::move(body), none));
    --level;
  } else if (id == TBOFRecord::Id_BOF) {
    list.push_back(std::make_unique<TBOFRecord>(id, std::move(body)));
    ++level;
  } else {
    list.push_back(std::make_unique<TxBaseRecord>(id, std::move(body)));
  }
  ReadNextHeader();
}

void TXlsRecordLoader::LoadUnsupportedRecord(TMiscRecordList& list, int32_t& level) {
  std::vector<std::unique_ptr<TBaseRecord>> read;
  LoadUnsupportedRecord(read, level);
  for (auto& record : read) list.Add(std::move(record));
}

void TXlsRecordLoader::LoadUnsupportedRecord() {
  std::vector<uint8_t> body;
  std::unique_ptr<TContinueRecord> chain;
  Dispatcher().SetLastId(ProcessHeader(nullptr, body, chain));
}

} // namespace sarvex
