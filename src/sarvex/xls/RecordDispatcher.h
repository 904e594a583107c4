#pragma once
// Puts the records a binary loader builds where they belong in the workbook model, and keeps the
// state that ties consecutive records together: the sheets being read (a sheet read inside
// another gets its own reading state), the id of the record read last, and the XF checks of the
// workbook globals.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/condfmt/XlsConditionalFormatLoader.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/xls/RecordActions.h"

namespace sarvex {

// The little-endian 32-bit number at bytes; the caller has checked that four bytes are there.
inline uint32_t CardinalAt(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

class TSheet;
class TCellList;
class TWorkbookGlobals;
class TBaseRecordLoader;
class TXFCRCRecord;
class TCustomView;
class TRCX;
class IBiff8XFMap;
class TSST;
class TContinueRecord;
class IChartSheet;
class THLinkRecord;
class TNoteRecord;
enum class TRecordAction : uint8_t;

// The reading state of one sheet substream; zero when created.
struct TLoaderInfo {
  int32_t LastId = 0;
  // The EOF record of the substream has been placed.
  bool EOFRead = false;
  int32_t LastFormulaRow = 0;
  bool InQueryTable = false;

  // The formula read last in the sheet, found again in the cell list by its cell (the list owns
  // it; a later cell may have replaced it), and the formula being placed, which owns no cell yet.
  bool HasLastFormula = false;
  int32_t LastFormulaCol = 0;
  TFormulaRecord* PendingFormula = nullptr;
  // The shared formulas of the sheet, by the key of their first cell; made on first use.
  std::unique_ptr<TShrFmlaRecordList> ShrFmlas;
  TShrFmlaRecordList& Get_ShrFmlas() {
    if (!ShrFmlas) ShrFmlas = std::make_unique<TShrFmlaRecordList>();
    return *ShrFmlas;
  }

  // Sheet substreams: the custom view opened by USERSVIEWBEGIN and not yet closed, whether an
  // HLINK has been placed, and the conditional-format loader (made by the first CONDFMT,
  // CONDFMT12 or CFEX record).
  TCustomView* CurrentCustomView = nullptr;
  bool HasLastHyperlink = false;
  // The HLINK placed last (null when it was dropped), which a following HLINKTOOLTIP belongs to.
  THLinkRecord* LastHyperlink = nullptr;
  std::unique_ptr<TXlsConditionalFormatLoader> CondFmtLoader;
};

// The XF checks of one globals substream: what the file's XFCRC record states and the XFEXT
// records, which apply only when the XF records read agree with the XFCRC record.
class TWorkbookLoader : public TCoreWorkbookLoader {
public:
  int32_t XFCountFromCRC = -1;
  uint32_t CRCFromCRC = 0;
  TXFExtRecordList XFExt;

  void TakeXFCRC(const TXFCRCRecord& record);
  bool XFExtApplies(int32_t xfCount, uint32_t crc) const {
    return XFCountFromCRC == xfCount && CRCFromCRC == crc && XFExt.Count() > 0;
  }
};

class RecordDispatcher : public TSarvexObject {
public:
  RecordDispatcher(TWorkbookGlobals* globals, TBaseRecordLoader& loader) : FGlobals(globals), FLoader(loader) {}

  // The given sheet becomes current with a fresh reading state; the outer sheet and its state
  // are kept until the matching pop.
  void PushCurrentSheet(TSheet* sheet);
  void PopCurrentSheet();
  TSheet* CurrentSheet() const { return FCurrentSheet; }
  int32_t SheetDepth() const { return static_cast<int32_t>(FSheetStack.size()); }

  // Places a record of the workbook globals: stored in its member or kept as read.
  void LoadIntoWorkbook(std::unique_ptr<TxBaseRecord> record);
  // Sets a value of the globals from a record that carries only a value.
  void LoadValueIntoWorkbook(int32_t id, const std::vector<uint8_t>& body);
  bool EOFRead() const { return FInfo.EOFRead; }

  void SetLastId(int32_t id) { FInfo.LastId = id; }
  int32_t LastId() const { return FInfo.LastId; }

  void SetWorkbookLoader(TWorkbookLoader* workbookLoader) { FWorkbookLoader = workbookLoader; }
  TWorkbookLoader* WorkbookLoader() const { return FWorkbookLoader; }
  TWorkbookGlobals* Globals() const { return FGlobals; }
  TBaseRecordLoader& Loader() const { return FLoader; }

  // Sheet substreams. Places one record read in the current sheet: built by its action and
  // stored in the sheet's member for it, or kept as read in the sheet's list of records it does
  // not model. Without a current sheet the file is refused. body is the loader's record buffer:
  // a record kept as read takes it over, any other leaves it to be filled with the next record.
  void LoadSheetRecord(TRecordAction action, TRCX* rcx, int32_t id, std::vector<uint8_t>& body,
                       std::unique_ptr<TContinueRecord>& chain);
  void LoadSheetRecord(TRecordAction action, TRCX* rcx, int32_t id, std::vector<uint8_t>&& body,
                       std::unique_ptr<TContinueRecord>& chain) {
    LoadSheetRecord(action, rcx, id, body, chain);
  }
  // The cell records that go straight to the cell store: BLANK, LABELSST, NUMBER, RK, BOOLERR,
  // MULRK and MULBLANK.
  static constexpr bool IsSheetCellId(int32_t id) {
    switch (id) {
    case 0x0201: case 0x00FD: case 0x0203: case 0x027E: case 0x0205: case 0x00BD: case 0x00BE:
      return true;
    default:
      return false;
    }
  }
  // Those and ROW, which PlaceInPlace takes.
  static constexpr bool IsInPlaceId(int32_t id) { return id == 0x0208 || IsSheetCellId(id); }
  // Whether such a record can be placed by LoadSheetCell or PlaceInPlace: there is a current sheet
  // with cells, it is no chart sheet, the read is not in virtual mode, and the loader maps cell
  // formats with the workbook's own map (xfMap).
  bool TakesCellsInPlace(const IBiff8XFMap* xfMap);
  // Before the cells of the current sheet are placed that way: the cell store makes room for the
  // cells the sheet's DIMENSIONS record spans, no more than the bytesLeft of the stream can hold.
  void ReserveCellRoom(int64_t bytesLeft);
  // Places one of those records in the current sheet from its body, which stays the caller's;
  // rcx holds its row and (but for MULRK and MULBLANK) its column and format.
  void LoadSheetCell(int32_t id, const TRCX& rcx, std::span<const uint8_t> body);
  // Places a cell or ROW record (IsInPlaceId) of the current sheet, when TakesCellsInPlace, from
  // its body, which stays the caller's: the same as the general path does. The cells of one row
  // are gathered in the order read and go to the store together, when a record of another row
  // or a ROW record comes, or at FlushPlacedCells; a record that is not plainly well formed goes
  // through LoadSheetCell once the cells before it are stored, and is checked there.
  // The records of most cells, a text, an RK number or a MULRK of the row being gathered, are
  // gathered here without a call, doing what PlaceInPlaceGeneral does with them; any other record,
  // or one that starts a row or finds the room full, goes there.
  void PlaceInPlace(int32_t id, std::span<const uint8_t> body) {
    const uint8_t* bytes = body.data();
    const size_t size = body.size();
    const auto word = [bytes](size_t pos) { return static_cast<int32_t>(bytes[pos] | (bytes[pos + 1] << 8)); };
    const auto cardinal = [bytes](size_t pos) { return static_cast<int32_t>(CardinalAt(bytes + pos)); };
    if (size >= 10 && word(0) == FPlacedRow && FPlacedCount + MaxPlacedPerRecord <= FPlaced.size()) {
      const int32_t col = word(2);
      switch (id) {
      case 0x00FD:
        if (col <= MaxPlacedCol && FPlacedSST && FPlacedSST->IsFileIndex(static_cast<uint32_t>(cardinal(6)))) {
          const int32_t xf = PlacedXF(word(4));
          AddPlaced(TCell::Hold(col, xf, FPlacedSST->AttachToSST(cardinal(6))));
          return;
        }
        break;
      case 0x027E:
        if (col <= MaxPlacedCol) {
          AddPlaced(TCell::Create(col, PlacedXF(word(4)), cardinal(6)));
          return;
        }
        break;
      case 0x00BD: {
        // Row, first column, the items, and the last column, which is not read.
        const size_t count = (size - 5) / 6;
        if (static_cast<size_t>(col) + count > static_cast<size_t>(MaxPlacedCol) + 1) break;
        for (size_t i = 0, item = 4; i < count; ++i, item += 6)
          AddPlaced(TCell::Create(col + static_cast<int32_t>(i), PlacedXF(word(item)), cardinal(item + 2)));
        return;
      }
      default:
        break;
      }
    }
    PlaceInPlaceGeneral(id, body);
  }
  // The same for any of those records: the cells gathered go to the store first when the record
  // is of another row, or when the room could not take the cells of a whole record.
  void PlaceInPlaceGeneral(int32_t id, std::span<const uint8_t> body);
  // A ROW record, or a cell record PlaceInPlace does not take as plainly well formed: placed
  // alone once the cells gathered are stored.
  void PlaceAlone(int32_t id, int32_t row, std::span<const uint8_t> body);
  // A ROW record of the current sheet.
  void LoadRowRecord(TCellList& cells, int32_t row, std::span<const uint8_t> body, const IBiff8XFMap* xfMap);
  // Stores the cells gathered; done before any record is placed another way.
  void FlushPlacedCells();
  // The same when placing failed: the cells gathered before the failure are stored as they
  // would have been one by one (or freed when even that fails), and nothing is raised.
  void FlushPlacedCellsAfterFailure() noexcept;
  // The current sheet's records ended: its conditional formats receive their rules.
  void EndConditionalFormats();

  // Records in a form other writers give them and the application reads: the first of each form
  // in a load is reported to the trace.
  enum class TRecordForm : uint8_t {
    ShortHeaderFooter = 2, // HEADER or FOOTER of 2 bytes: an empty text without its option byte
    RepeatedRow = 8,       // a second ROW record of a row, which takes its place
    NameTextsWithoutOptionBytes = 16, // NAME texts of 8-bit characters without their option bytes
  };
  void ReportRecordForm(TRecordForm form);
  // A record read without its reserved bytes at the end, or under an older id: the first of each
  // record kind in a load is reported.
  void ReportShortRecord(const TReservedTail& form);
  void ReportOlderId(const TOlderRecordId& form);

private:
  void LoadConditionalFormatRecord(TSheet& sheet, int32_t id, std::vector<uint8_t> body);
  // A NOTE read at the 0-based row and column goes to the sheet's notes.
  void LoadIntoSheet(TSheet& sheet, std::unique_ptr<TNoteRecord> note, int32_t row, int32_t col);

  TSheet* FCurrentSheet = nullptr;
  // The current sheet as a chart sheet (null for any other sheet), looked up once per sheet
  // rather than once per record.
  IChartSheet* CurrentChart();
  TSheet* FChartOf = nullptr;
  IChartSheet* FCurrentChart = nullptr;
  std::vector<TSheet*> FSheetStack;
  std::vector<TLoaderInfo> FInfoStack;
  TWorkbookGlobals* FGlobals;
  TBaseRecordLoader& FLoader;
  TLoaderInfo FInfo;
  TWorkbookLoader* FWorkbookLoader = nullptr;
  // The record forms reported in this load (TRecordForm bits).
  uint8_t FFormsReported = 0;
  // The ids of the short records and older ids reported in this load.
  std::vector<uint16_t> FIdsReported;
  // The cells of the MULRK or MULBLANK being placed, reused from one record to the next.
  std::vector<TCell> FRun;
  // The cells PlaceInPlace gathered for row FPlacedRow, not yet stored; their records are theirs.
  // A record holds at most as many cells as the grid has columns, and a row mostly no more, so
  // they are gathered in room of their own: room for two records of a whole row. A row that
  // holds more (its columns repeated) goes to the store a part at a time.
  std::array<TCell, 512> FPlaced{};
  // The last column of the grid, and so the most cells one record holds.
  static constexpr int32_t MaxPlacedCol = 255;
  static constexpr size_t MaxPlacedPerRecord = MaxPlacedCol + 1;
  size_t FPlacedCount = 0;
  int32_t FPlacedRow = -1;
  void AddPlaced(TCell cell) { FPlaced[FPlacedCount++] = cell; }
  // Cell formats as the workbook numbers them, for formats met before in this run of records:
  // a sheet's cells use few formats, and the map is a call through an interface. A slot holds
  // the file's format + 1 (0: empty) and the workbook's.
  struct TXFSlot {
    int32_t Key = 0, Value = 0;
  };
  std::array<TXFSlot, 64> FXFSlots{};
  const IBiff8XFMap* FXFSlotsMap = nullptr;
  // The string table LABELSST records of the run refer to.
  TSST* FPlacedSST = nullptr;
  int32_t PlacedXF(int32_t biff8XF) {
    if (!FXFSlotsMap) return biff8XF;
    const TXFSlot& slot = FXFSlots[static_cast<size_t>(biff8XF) % FXFSlots.size()];
    return slot.Key == biff8XF + 1 ? slot.Value : MapPlacedXF(biff8XF);
  }
  // PlacedXF for a format not in its slot: mapped and kept there.
  int32_t MapPlacedXF(int32_t biff8XF);
};

} // namespace sarvex
