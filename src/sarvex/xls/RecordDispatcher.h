#pragma once
// Puts the records a binary loader builds where they belong in the workbook model, and keeps the
// state that ties consecutive records together: the sheets being read (a sheet read inside
// another gets its own reading state), the id of the record read last, and the XF checks of the
// workbook globals.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/Cell.h"
#include "sarvex/model/FormulaCache.h"
#include "sarvex/model/XFExtRecord.h"
#include "sarvex/model/condfmt/XlsConditionalFormatLoader.h"

namespace sarvex {

class TSheet;
class TWorkbookGlobals;
class TBaseRecordLoader;
class TXFCRCRecord;
class TCustomView;
class TRCX;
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
  static bool IsSheetCellId(int32_t id);
  // Whether such a record can be placed by LoadSheetCell: there is a current sheet with cells, it
  // is no chart sheet, and the read is not in virtual mode.
  bool TakesCellsInPlace();
  // Places one of those records in the current sheet from its body, which stays the caller's;
  // rcx holds its row and (but for MULRK and MULBLANK) its column and format.
  void LoadSheetCell(int32_t id, const TRCX& rcx, std::span<const uint8_t> body);
  // The current sheet's records ended: its conditional formats receive their rules.
  void EndConditionalFormats();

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
  // The cells of the MULRK or MULBLANK being placed, reused from one record to the next.
  std::vector<TCell> FRun;
};

} // namespace sarvex
