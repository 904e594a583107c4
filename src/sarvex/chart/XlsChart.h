#pragma once
// One chart of an XLS workbook as the workbook API hands it out: a view over the chart records of
// a chart sheet, or of the chart a drawing object holds, that builds the chart API values and
// changes series and legend in the stored chart.
//
// The chart sheet is not owned: before each use it is found again through the workbook (the
// sheet that was active when the view was made, by its id, and for an embedded chart the object
// holding it). A view whose chart is gone is no longer connected: operations on the stored chart
// raise "There is no open file.", and reads give what a chart without records gives. The view
// must not outlive the workbook object that made it.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/ExcelChart.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class ICellList;
class TChartBaseRecordList;
class TChartDef;
class TSheet;
class TXlsFile;
struct TChartCachedData;

class TXlsChart : public TRefCountObject, public IExcelChart {
public:
  // chartSheet: the chart sheet, or the sheet an object of the sheet identified by sheetId
  // carries its chart in. cells: the cell list series and labels are read against (not owned),
  // or null to have the view own an empty one over the workbook's globals.
  TXlsChart(TXlsFile& workbook, TSheet* chartSheet, const TGuid& sheetId, const ICellList* cells);
  ~TXlsChart() override;

  IChartFrameOptionsPtr Get_Background() const override { return FBackground; }
  TVevChartFont Get_DefaultFont() const override { return FDefaultFont; }
  TVevChartFont Get_DefaultLabelFont() const override { return FDefaultLabelFont; }
  TVevChartFont Get_DefaultAxisFont() const override { return FDefaultAxisFont; }
  std::vector<IChartOptionsPtr> Get_ChartOptions() override;
  TPlotEmptyCells Get_PlotEmptyCells() const override { return FPlotEmptyCells; }
  void Set_PlotEmptyCells(TPlotEmptyCells value) override { FPlotEmptyCells = value; }
  bool Get_ShowDataInEmptyRowsAndCols() const override { return FShowDataInEmptyRowsAndCols; }
  void Set_ShowDataInEmptyRowsAndCols(bool value) override { FShowDataInEmptyRowsAndCols = value; }
  bool Get_AutoScalePlotArea() const override;
  void Set_AutoScalePlotArea(bool value) override;
  int32_t Get_SeriesCount() override;
  int32_t Get_ObjectCount() override;

  IChartSeriesPtr GetSeries(int32_t index, bool getDefinitions, bool getValues, bool getOptions) override;
  void SetSeries(int32_t index, const TChartSeries& series) override;
  int32_t AddSeries(const TChartSeries& series) override;
  void DeleteSeries(int32_t index) override;
  std::vector<IChartAxisPtr> GetChartAxis() override;
  IChartLegendPtr GetChartLegend() override;
  void RemoveChartLegend() override;
  std::vector<IDataLabelPtr> GetDataLabels() override { return FDataLabels; }
  void SetDataLabels(std::vector<IDataLabelPtr> labels) override;

  std::unique_ptr<TObjectProperties> GetObjectProperties(int32_t objectIndex, bool getShapeOptions) override;
  void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const std::u16string& text) override;
  void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TRichString& text) override;
  void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TDrawingRichString& text) override;
  void DeleteObject(int32_t objectIndex) override;
  void GetImage(int32_t imageIndex, std::u16string_view objectPath, bool byObjectIndex, TXlsImgType& imageType,
                TStream& output) override;
  void AddAutoShape(const TShapeProperties& properties) override;

  // The smaller plot-growth factor: the scale of every font the chart reads.
  double FontScale() const { return FPlotGrowthX < FPlotGrowthY ? FPlotGrowthX : FPlotGrowthY; }

private:
  // The chart sheet when the view is still connected, else null.
  TSheet* ChartSheet() const;
  // The same, raising "There is no open file." when not connected.
  TSheet& ConnectedSheet() const;
  // The chart definition of a connected view; null without one.
  TChartDef* ChartDefinition() const;
  // The 1-based index of the sheet the view was made on; below 1 when it is gone.
  int32_t SheetIndex() const;
  // Series, groups, axes and legends of a chart kept as an XLSX chart part are not read from its
  // XML: their queries are refused naming what, rather than answered as a chart without any.
  void RefuseXlsxChart(std::u16string_view what) const;
  // The records a chart's settings sit among: the CHART record's block, or the whole list.
  static const TChartBaseRecordList* TopRecords(const TChartDef& chart);
  // The cached values after the chart (SIINDEX records) by kind.
  TChartCachedData CachedData(const TSheet& chartSheet) const;
  // Fonts, frame, free labels, plot growth and sheet properties, read once.
  void ReadChart();

  TXlsFile* FWorkbook;
  TSheet* FChartSheet;
  TGuid FSheetId;
  const ICellList* FCells;
  std::unique_ptr<ICellList> FOwnedCells;

  IChartFrameOptionsPtr FBackground;
  TVevChartFont FDefaultFont = TVevChartFont::Null();
  TVevChartFont FDefaultLabelFont = TVevChartFont::Null();
  TVevChartFont FDefaultAxisFont = TVevChartFont::Null();
  double FPlotGrowthX = 1.0;
  double FPlotGrowthY = 1.0;
  TPlotEmptyCells FPlotEmptyCells = TPlotEmptyCells::NotPlotted;
  bool FShowDataInEmptyRowsAndCols = false;
  bool FAutoScalePlotArea = false;
  bool FHasPlotAreaLayout = false;
  bool FPlotAreaLayoutOuter = false;
  std::vector<IDataLabelPtr> FDataLabels;
};

} // namespace sarvex
