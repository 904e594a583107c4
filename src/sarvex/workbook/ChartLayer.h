#pragma once
// Charts as the model sees them. The BIFF8 chart record trees and the XLSX chart parts live in the
// chart layer above this one: every sheet may own a chart definition through this interface, made
// by the factory a workbook object is handed (TXlsFile::Charts). Without one, a file with charts
// is refused naming them.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class IDataStream;
class TContinueRecord;
class TBaseRecord;
class TBaseRecordLoader;
class TDeletedRanges;
class TSheet;
struct TGuid;
class TSheetInfo;
class TWorkbookGlobals;
struct TMemberUse;
class TXlsxObjectExtension;
struct TSaveData;
class TWorkbook;
struct TXlsCellRange;

// One chart: the records of a BIFF8 chart substream as a tree, and the XLSX chart part it was read
// with, if any. Implemented by TChartDef in the chart layer.
class TCoreChartDef : public TSarvexObject {
public:
  ~TCoreChartDef() override = default;
  // Reads the rest of the chart block after its CHART record (taken over).
  virtual void LoadFromStream(TBaseRecordLoader& loader, std::unique_ptr<TBaseRecord> chartRecord) = 0;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData) = 0;
  // The bytes SaveToStream writes.
  virtual int64_t TotalSize() const = 0;
  // No records and no XLSX chart part.
  virtual bool IsEmpty() const = 0;
  virtual std::unique_ptr<TCoreChartDef> Clone(TSheetInfo& sheetInfo) const = 0;
  // Formulas of the chart follow cell and sheet edits of the workbook.
  virtual void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) = 0;
  virtual void ArrangeCopySheet(TSheetInfo& sheetInfo) = 0;
  virtual void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo) = 0;
  virtual void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                TSheetInfo& sheetInfo) = 0;
  virtual void UpdateDeletedRanges(TDeletedRanges& deletedRanges) = 0;
  virtual bool HasExternRefs() const = 0;
};

class IChartFactory {
public:
  virtual ~IChartFactory() = default;
  // An empty chart definition of the workbook.
  virtual std::unique_ptr<TCoreChartDef> CreateChartDef(TWorkbookGlobals* globals) const = 0;
  // A chart sheet (TVevChart), or with embedded the sheet a chart object carries its chart in.
  virtual std::unique_ptr<TSheet> CreateChartSheet(TWorkbookGlobals* globals, bool embedded, bool skipSettings,
                                                   bool skipAll, const TGuid& sheetGuid) const = 0;
  // The chart sheet a chart object of an XLSX drawing carries its chart in: its chart definition
  // takes chartSpace (a chart part the chart layer read) over.
  virtual std::unique_ptr<TSheet> CreateXlsxChart(TWorkbookGlobals* globals,
                                                  std::unique_ptr<TXlsxObjectExtension> chartSpace) const = 0;
  // Adds to uses each chart of the workbook that an XLS save leaves out (a chart kept as an XLSX
  // chart part, which is not converted to chart records), named with its sheet; none by default.
  virtual void AddChartsNotInXls(const TWorkbook& /*workbook*/, std::vector<TMemberUse>& /*uses*/) const {}
};

// What the record loader and the drawing layer ask of a chart sheet (TVevChart in the chart
// layer), which they know only as a TSheet.
class IChartSheet {
public:
  virtual ~IChartSheet() = default;
  // Whether the record with this id belongs to the chart sheet's own slots rather than to the
  // common sheet.
  virtual bool TakesRecord(int32_t id) const = 0;
  // Places such a record (taken over); SIINDEX reads the cached cells after it from loader, CHART
  // the whole chart block.
  virtual void LoadChartSheetRecord(TBaseRecordLoader& loader, int32_t id, std::vector<uint8_t> body,
                                    std::unique_ptr<TContinueRecord>& chain) = 0;
  // The CONTINUE records the reader attached to the chart's EOF, taken out: they carry on the
  // drawing of the sheet the chart is embedded in. Null when there were none.
  virtual std::unique_ptr<TContinueRecord> TakeEofContinuation() = 0;
};

} // namespace sarvex
