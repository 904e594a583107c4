#pragma once
// A chart sheet: the common sheet with the records only charts have, the values cached after the
// chart, and a record order of its own. The same class holds the chart of a chart object in a
// sheet drawing (Embedded), which writes no window and no custom views.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/ChartLayer.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

class TChartFBIRecord;
class TChartSIIndexRecord;
class TExcelFile;
class TMiscRecordList;
class TShapeProperties;
class TXlsxChartSpace;

// The values a chart sheet caches after its chart: one SIINDEX record per kind of data (series
// values, categories, bubble sizes), each with its cells, and the area of the DIMENSIONS record
// written before them.
class TSeriesData : public TSarvexObject {
public:
  TSeriesData();
  ~TSeriesData() override;
  TSeriesData(const TSeriesData&) = delete;
  TSeriesData& operator=(const TSeriesData&) = delete;

  // Appends a record read from the file.
  void Add(std::unique_ptr<TChartSIIndexRecord> record);
  // The cached values of the 1-based series n go from every record.
  void DeleteSeries(int32_t n);
  // A null range becomes A1:A1 in the copy.
  std::unique_ptr<TSeriesData> Clone(TSheetInfo* sheetInfo) const;
  // DIMENSIONS for the range, then every SIINDEX record with its cells.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSize() const;
  // A null range becomes A1:A1; SIINDEX 1, 2 and 3 are added, in this order, where missing.
  void EnsureRequiredRecords();
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TChartSIIndexRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }

  // 0-based, inclusive; null until read or made.
  TXlsCellRange Range = TXlsCellRange::Null();

private:
  std::vector<std::unique_ptr<TChartSIIndexRecord>> FList;
};

class TVevChart : public TSheet, public IChartSheet {
public:
  TVevChart(TWorkbookGlobals* globals, bool embedded, bool skipSettings, bool skipAll, const TGuid& sheetGuid);
  // The chart of a new chart object: takes chart over and makes the records a chart needs.
  TVevChart(TWorkbookGlobals* globals, bool embedded, std::unique_ptr<TCoreChartDef> chart, const TGuid& sheetGuid);
  ~TVevChart() override;

  std::unique_ptr<TSheet> CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                      const TGuid& sheetGuid) const override;
  TSheetType Get_SheetType() const override { return TSheetType::Chart; }
  void LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) override;
  // Both write the chart-sheet record order (Save), whatever the range.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) override;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                         const TXlsCellRange* cellRange) override;
  int64_t TotalSheetSize(TEncryptionData* encryption, const TXlsCellRange* cellRange) const override;
  void EnsureRequiredRecords() override { EnsureRequiredRecordsChart(); }
  void EnsureRequiredRecordsChart();
  void DoExtraCopy(TSheet& dest, TSheetInfo* sheetInfo, bool copyAll) const override;

  // ---- IChartSheet
  bool TakesRecord(int32_t id) const override;
  void LoadChartSheetRecord(TBaseRecordLoader& loader, int32_t id, std::vector<uint8_t> body,
                            std::unique_ptr<TContinueRecord>& chain) override;
  std::unique_ptr<TContinueRecord> TakeEofContinuation() override;

  // The XLSX chart part the chart definition holds (not a copy), or null.
  TXlsxChartSpace* GetXlsxChart() const;
  // That part; without one, the XLSX chart part of the chart held by the first object of this
  // sheet's drawing (a chart sheet read from a package keeps its chart there); null otherwise.
  TXlsxChartSpace* GetChartSpace() const;
  // Adds a shape the workbook API describes. Without an XLSX chart part it goes into this sheet's
  // drawing. With one it becomes a user shape of the chart: a new entry placed relative to the
  // chart area by the anchor's cells (chart-sheet anchors count in 1/4000 of the chart area),
  // holding the shape in a container of its own. sheetIndex: the 1-based sheet of its formulas.
  void AddAutoShape(TExcelFile& workbook, int32_t sheetIndex, const TShapeProperties& shape);

  // Optional records, each written back as read.
  std::unique_ptr<TBaseRecord> FrtInfo;
  std::unique_ptr<TBaseRecord> ClrtClient;
  std::unique_ptr<TBaseRecord> Palette;
  std::unique_ptr<TBaseRecord> SxViewLink;
  std::unique_ptr<TBaseRecord> PivotChartBits;
  std::unique_ptr<TBaseRecord> SBaseRef;
  // FBI and FBI2 records of the sheet, written after the page setup; a copy re-homes their fonts.
  std::vector<std::unique_ptr<TChartFBIRecord>> FontBases;
  std::unique_ptr<TSeriesData> SeriesData;
  int32_t Units = 0;
  // Further chart-sheet records no other member takes (CRTMLFRT).
  std::unique_ptr<TMiscRecordList> ChartRecords;
  bool Embedded = false;

private:
  // A chart definition, made when the sheet has none.
  TCoreChartDef& EnsureChart();
  // The chart-sheet record order: BOF, the sheet settings and drawing, the chart, EOF.
  void Save(IDataStream& dataStream, TSaveData& saveData);
  // True when a chart sheet has no chart records to write (its chart is an XLSX chart part, which
  // is left out, or there is none): it is written with an empty chart block instead.
  bool WritesEmptyChart() const;
  std::unique_ptr<TContinueRecord> FEofContinuation;
};

} // namespace sarvex
