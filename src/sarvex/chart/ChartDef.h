#pragma once
// One chart of a workbook: the records of its BIFF8 chart block as a tree, read from and written
// back to the record stream unchanged, the series and legend edits of the chart API, and, for a
// chart read from an XLSX package, the chart part it was read with.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sarvex/chart/ChartRecordBase.h"
#include "sarvex/core/ChartValuesAxes.h"
#include "sarvex/workbook/ChartLayer.h"

namespace sarvex {

class ICellList;
class TChartChartRecord;
class TExcelFile;
struct TChartValueSource;
class TXlsxChartSpace;

class TChartDef : public TCoreChartDef {
public:
  explicit TChartDef(TWorkbookGlobals* globals);
  // A chart of an XLSX package: takes the chart space over.
  TChartDef(TWorkbookGlobals* globals, std::unique_ptr<TXlsxChartSpace> xlsxChart);
  ~TChartDef() override;

  bool IsXlsxChart() const { return XlsxChart != nullptr; }
  // The chart part itself (not a copy), or null.
  TXlsxChartSpace* GetXlsxChart() const { return XlsxChart.get(); }

  TChartCache* Get_Cache() const { return Records->GetCache(); }

  // Reads the chart block that chartRecord opens, up to the END that closes it. An EOF, a BOF or
  // the end of the stream inside the block, an END closing more than was opened, or blocks
  // nested deeper than MaxChartDepth raise ErrExcelInvalid; a BEGIN after a record that cannot
  // own children raises message 66.
  void LoadFromStream(TBaseRecordLoader& loader, std::unique_ptr<TBaseRecord> chartRecord) override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  int64_t TotalSize() const override;
  bool IsEmpty() const override { return Records->Get_Count() == 0 && !XlsxChart; }
  // A deep copy for the destination workbook of sheetInfo, with its XLSX chart part.
  std::unique_ptr<TCoreChartDef> Clone(TSheetInfo& sheetInfo) const override;
  // ChartRecord becomes the first top-level CHART record, or null.
  void FixCachePointers();

  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) override;
  void ArrangeCopySheet(TSheetInfo& sheetInfo) override;
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo) override;
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;
  // The arrange operations and UpdateDeletedRanges reach the records, then the XLSX chart part.
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  // With an XLSX chart part, the answer of its formulas only.
  bool HasExternRefs() const override;

  // Inserts a SERIES record (with its children) after the chart's last series, or first in the
  // chart's block when it has none. Nothing happens without a CHART record; a series nested
  // deeper than the chart allows raises the internal error before anything changes.
  void AddSeries(std::unique_ptr<TChartBaseRecord> series);
  // Removes series index (0-based, counting series without a parent) with its trend lines, error
  // bars and data labels; the series after it, and every reference to them, move down.
  void DeleteSeries(int32_t index);
  // Deletes every legend of the chart, with the ENDBLOCK records that close blocks opened inside it.
  void RemoveChartLegend();
  // One axis group per AXISPARENT of the chart, with its category and value axes and their
  // titles. sheet is the chart's 1-based sheet (axis titles are read only when it is 1 or more);
  // cellList and source are where linked titles read their formulas and values.
  std::vector<IChartAxisPtr> GetChartAxis(TExcelFile* workbook, int32_t sheet, const ICellList* cellList,
                                          double fontScale, const TChartValueSource& source) const;
  // The first legend of the chart (by axis group, then chart group), or null.
  IChartLegendPtr GetChartLegend(TExcelFile* workbook, double fontScale) const;
  // Adds to kinds the object kinds of STARTBLOCK records inside record that no ENDBLOCK closes.
  static void GetStartWithNoEnd(const TChartBaseRecord& record, std::set<int32_t>& kinds);

  // Not owned.
  TWorkbookGlobals* Globals;
  // The CHART record inside Records; null when there is none.
  TChartChartRecord* ChartRecord = nullptr;
  std::unique_ptr<TChartRecordList> Records;
  // The XLSX chart part; null for a chart that exists only as BIFF8 records.
  std::unique_ptr<TXlsxChartSpace> XlsxChart;
};

} // namespace sarvex
