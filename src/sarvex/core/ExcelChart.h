#pragma once
// One chart as the workbook API hands it out (TExcelFile::GetChart): the chart of a chart sheet
// or the chart held by a drawing object. It reads the chart's groups, series, axes, legend and
// labels as chart API values, changes its series, legend and labels, and reaches the objects
// placed inside the chart. Series and object indexes are 1-based.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ChartValuesAxes.h"
#include "sarvex/core/ChartValuesGroups.h"

namespace sarvex {

using morvaine::runtime::TStream;
class TObjectProperties;
class TShapeProperties;
class TDrawingRichString;
enum class TXlsImgType : int32_t;

// How a chart plots empty cells, as the SHTPROPS record keeps it.
enum class TPlotEmptyCells : int32_t { NotPlotted = 0, Zero = 1, Interpolated = 2 };

class IExcelChart {
public:
  virtual ~IExcelChart() = default;

  // The chart area's frame, read when the object was made.
  virtual IChartFrameOptionsPtr Get_Background() const = 0;
  virtual TVevChartFont Get_DefaultFont() const = 0;
  virtual TVevChartFont Get_DefaultLabelFont() const = 0;
  virtual TVevChartFont Get_DefaultAxisFont() const = 0;
  // One object per chart group, by ascending ZOrder; at least one.
  virtual std::vector<IChartOptionsPtr> Get_ChartOptions() = 0;
  // These three change only this object, never the stored chart.
  virtual TPlotEmptyCells Get_PlotEmptyCells() const = 0;
  virtual void Set_PlotEmptyCells(TPlotEmptyCells value) = 0;
  virtual bool Get_ShowDataInEmptyRowsAndCols() const = 0;
  virtual void Set_ShowDataInEmptyRowsAndCols(bool value) = 0;
  virtual bool Get_AutoScalePlotArea() const = 0;
  virtual void Set_AutoScalePlotArea(bool value) = 0;
  virtual int32_t Get_SeriesCount() = 0;
  virtual int32_t Get_ObjectCount() = 0;

  virtual IChartSeriesPtr GetSeries(int32_t index, bool getDefinitions, bool getValues, bool getOptions) = 0;
  // The series at the index takes the formulas of the given one.
  virtual void SetSeries(int32_t index, const TChartSeries& series) = 0;
  // Appends a series made from the given one; gives its index (1-based, as GetSeries takes it).
  virtual int32_t AddSeries(const TChartSeries& series) = 0;
  virtual void DeleteSeries(int32_t index) = 0;
  virtual std::vector<IChartAxisPtr> GetChartAxis() = 0;
  // Null when the chart has no legend.
  virtual IChartLegendPtr GetChartLegend() = 0;
  virtual void RemoveChartLegend() = 0;
  // The free labels of the chart (titles and text boxes not bound to a series).
  virtual std::vector<IDataLabelPtr> GetDataLabels() = 0;
  virtual void SetDataLabels(std::vector<IDataLabelPtr> labels) = 0;

  // Objects placed inside the chart.
  virtual std::unique_ptr<TObjectProperties> GetObjectProperties(int32_t objectIndex, bool getShapeOptions) = 0;
  virtual void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const std::u16string& text) = 0;
  virtual void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TRichString& text) = 0;
  virtual void SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TDrawingRichString& text) = 0;
  virtual void DeleteObject(int32_t objectIndex) = 0;
  // With byObjectIndex the index counts every object, not only the pictures.
  virtual void GetImage(int32_t imageIndex, std::u16string_view objectPath, bool byObjectIndex,
                        TXlsImgType& imageType, TStream& output) = 0;
  virtual void AddAutoShape(const TShapeProperties& properties) = 0;
};

} // namespace sarvex
