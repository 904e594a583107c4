#pragma once
// The settings block of a sheet: print flags, outline gutters, default row height, WSBOOL
// options, SYNC, LPR and the manual page breaks, written in their fixed order; and the INTL
// record of international macro sheets.
#include <memory>
#include <utility>

#include "sarvex/records/PageBreakList.h"
#include "sarvex/records/SheetSettingsRecords.h"

namespace sarvex {

class TCellList;
class TColInfoList;
struct TXlsCellRange;
struct TSaveData;
class TWorkbookGlobals;

class TSheetGlobals : public TSarvexObject {
public:
  bool PrintHeaders = false;
  bool PrintGridLines = false;
  bool GridSet = true;
  std::unique_ptr<TGutsRecord> Guts;
  std::unique_ptr<TDefaultRowHeightRecord> DefaultRowHeight;
  TWsBool WsBool;
  std::unique_ptr<TSyncRecord> Sync;
  std::unique_ptr<TLprRecord> Lpr;
  THPageBreakList HPageBreaks;
  TVPageBreakList VPageBreaks;

  // A copy that owns copies of the records and of both page-break lists.
  std::unique_ptr<TSheetGlobals> Clone(TSheetInfo* sheetInfo) const;
  void EnsureRequiredRecords() {
    if (!Guts) Guts = std::make_unique<TGutsRecord>();
    if (!DefaultRowHeight) DefaultRowHeight = std::make_unique<TDefaultRowHeightRecord>();
  }
  // Recomputes stale outline gutters from the rows and columns.
  void PrepareToSave(const TCellList* cellList, const TColInfoList* colInfoList);
  // PRINTHEADERS, PRINTGRIDLINES, GRIDSET, GUTS, DEFAULTROWHEIGHT, WSBOOL, SYNC, LPR and the
  // page breaks of the range (all of them without one). GUTS and DEFAULTROWHEIGHT must exist.
  void SaveToStream(const TCellList* cellList, const TColInfoList* colInfoList, IDataStream& dataStream,
                    TSaveData& saveData, const TXlsCellRange* range);
  int64_t TotalSize(const TXlsCellRange* range) const;
  // DEFAULTROWHEIGHT alone, in its Pocket Excel form.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  // Takes the other settings' DEFAULTROWHEIGHT in exchange for its own.
  void MergeFromPxl(TSheetGlobals& other) { std::swap(DefaultRowHeight, other.DefaultRowHeight); }
  // The default row height to show: 255 without DEFAULTROWHEIGHT, 0 when rows are hidden by
  // default, else the record's height.
  int32_t VisualDefRowHeight(const TWorkbookGlobals* globals, bool useFontHeight) const;
};

struct TInternationalRecord {
  static void SaveRecord(IDataStream& dataStream);
};

} // namespace sarvex
