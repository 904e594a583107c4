#pragma once
// What the chart API hands out about the chart groups of a chart: one options object per group,
// with its chart type and that type's options, its axis group and its drawing order (ZOrder), by
// which groups are ordered and compared. Series name their group by ChartOptionsIndex.
#include <cstdint>
#include <memory>

#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ChartValuesAxes.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// No class makes 5; radar, surface and other groups are Unknown.
enum class TChartType : int32_t { Unknown = 0, Area = 1, Bar = 2, Line = 3, Pie = 4, Scatter = 6 };

enum class TStackedMode : int32_t { NotStacked = 0, Stacked = 1, Stacked100 = 2 };

// What a bubble's size stands for.
enum class TBubbleSizeType : int32_t { Area = 1, Width = 2 };

// The up bars or the down bars of a group.
class TChartOneDropBar : public TSarvexObject {
public:
  TChartOneDropBar(IChartFrameOptionsPtr frame, int32_t gapWidth) : Frame(std::move(frame)), GapWidth(gapWidth) {}

  // Border and fill of the bars; null when none.
  IChartFrameOptionsPtr Frame;
  // Percent of the bar width.
  int32_t GapWidth = 0;
};

// The bars and lines joining the series of an area or line group; each part null when absent.
class TChartDropBars : public TSarvexObject {
public:
  // Takes over the lines and bars.
  TChartDropBars(std::unique_ptr<TChartLineOptions> dropLines, std::unique_ptr<TChartLineOptions> hiLoLines,
                 std::unique_ptr<TChartOneDropBar> upBar, std::unique_ptr<TChartOneDropBar> downBar);
  ~TChartDropBars() override;

  // From the group's first DROPBAR record, and from its second.
  std::unique_ptr<TChartOneDropBar> UpBar;
  std::unique_ptr<TChartOneDropBar> DownBar;
  // From each point down to the category axis.
  std::unique_ptr<TChartLineOptions> DropLines;
  // From the highest to the lowest value of each category.
  std::unique_ptr<TChartLineOptions> HiLoLines;
};

// Stacking, for the group kinds that stack (area, line, bar).
class IStackedOptions {
public:
  virtual ~IStackedOptions() = default;
  virtual TStackedMode Get_StackedMode() const = 0;
  virtual void Set_StackedMode(TStackedMode value) = 0;
};

class TChartOptions;
using IChartOptions = TChartOptions;
using IChartOptionsPtr = std::shared_ptr<TChartOptions>;

// One chart group. Groups compare, equal and hash by ZOrder alone.
class TChartOptions : public TRefCountObject {
public:
  // Takes over the series options and plot area.
  TChartOptions(TChartType chartType, bool changeColorsOnEachSeries, int32_t zOrder, int32_t axisNumber,
                std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
                IDataLabelPtr defaultLabel);
  ~TChartOptions() override;

  // -1 for null (groups before nothing); otherwise the three-way comparison of the ZOrders.
  int32_t CompareTo(const TChartOptions* other) const;
  // -1 when the object is not a chart group.
  int32_t CompareTo(const TSarvexObject* other) const;
  // False when the object is not a chart group; otherwise the ZOrders are equal.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

  TChartType Get_ChartType() const { return FChartType; }
  // Every series (with one series, every point) gets its own colour.
  bool Get_ChangeColorsOnEachSeries() const { return FChangeColorsOnEachSeries; }
  void Set_ChangeColorsOnEachSeries(bool value) { FChangeColorsOnEachSeries = value; }
  // The drawing order of the group.
  int32_t Get_ZOrder() const { return FZOrder; }
  void Set_ZOrder(int32_t value) { FZOrder = value; }
  // 0 primary axis group, 1 secondary.
  int32_t Get_AxisNumber() const { return FAxisNumber; }
  void Set_AxisNumber(int32_t value) { FAxisNumber = value; }
  // The default format of the group's series; owned, the setter frees what it replaces.
  TChartSeriesOptions* Get_SeriesOptions() const { return FSeriesOptions.get(); }
  void Set_SeriesOptions(std::unique_ptr<TChartSeriesOptions> value) { FSeriesOptions = std::move(value); }
  TChartPlotArea* Get_PlotArea() const { return FPlotArea.get(); }
  void Set_PlotArea(std::unique_ptr<TChartPlotArea> value) { FPlotArea = std::move(value); }
  const IDataLabelPtr& Get_DefaultLabel() const { return FDefaultLabel; }
  void Set_DefaultLabel(IDataLabelPtr value) { FDefaultLabel = std::move(value); }

private:
  TChartType FChartType;
  bool FChangeColorsOnEachSeries = false;
  int32_t FZOrder = 0;
  int32_t FAxisNumber = 0;
  std::unique_ptr<TChartSeriesOptions> FSeriesOptions;
  std::unique_ptr<TChartPlotArea> FPlotArea;
  IDataLabelPtr FDefaultLabel;
};

// The common base of area and line groups.
class TAreaLineChartOptions : public TChartOptions, public IStackedOptions {
public:
  // Takes over the option objects.
  TAreaLineChartOptions(TChartType chartType, int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                        TStackedMode stackedMode, bool hasShadow, std::unique_ptr<TChartSeriesOptions> seriesOptions,
                        std::unique_ptr<TChartPlotArea> plotArea, std::unique_ptr<TChartDropBars> dropBars,
                        IDataLabelPtr defaultLabel);
  ~TAreaLineChartOptions() override;

  TStackedMode Get_StackedMode() const override { return FStackedMode; }
  void Set_StackedMode(TStackedMode value) override { FStackedMode = value; }
  bool Get_HasShadow() const { return FHasShadow; }
  void Set_HasShadow(bool value) { FHasShadow = value; }
  // Owned; the setter frees what it replaces.
  TChartDropBars* Get_DropBars() const { return FDropBars.get(); }
  void Set_DropBars(std::unique_ptr<TChartDropBars> value) { FDropBars = std::move(value); }

private:
  TStackedMode FStackedMode = TStackedMode::NotStacked;
  bool FHasShadow = false;
  std::unique_ptr<TChartDropBars> FDropBars;
};

class TAreaChartOptions : public TAreaLineChartOptions {
public:
  TAreaChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, TStackedMode stackedMode,
                    bool hasShadow, std::unique_ptr<TChartSeriesOptions> seriesOptions,
                    std::unique_ptr<TChartPlotArea> plotArea, std::unique_ptr<TChartDropBars> dropBars,
                    IDataLabelPtr defaultLabel);
};
using IAreaChartOptions = TAreaChartOptions;
using IAreaLineChartOptions = TAreaLineChartOptions;

class TLineChartOptions : public TAreaLineChartOptions {
public:
  TLineChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, TStackedMode stackedMode,
                    bool hasShadow, std::unique_ptr<TChartSeriesOptions> seriesOptions,
                    std::unique_ptr<TChartPlotArea> plotArea, std::unique_ptr<TChartDropBars> dropBars,
                    IDataLabelPtr defaultLabel);
};
using ILineChartOptions = TLineChartOptions;

// Bar and column groups.
class TBarChartOptions : public TChartOptions, public IStackedOptions {
public:
  TBarChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, double barOverlap,
                   double categoriesGap, bool horizontal, TStackedMode stackedMode, bool hasShadow,
                   std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
                   IDataLabelPtr defaultLabel, std::unique_ptr<TChartLineOptions> seriesLines);
  ~TBarChartOptions() override;

  // A fraction of the bar width (0.5 is 50 %); negative leaves space between the bars.
  double Get_BarOverlap() const { return FBarOverlap; }
  void Set_BarOverlap(double value) { FBarOverlap = value; }
  // A fraction of the bar width (1.5 is 150 %).
  double Get_CategoriesGap() const { return FCategoriesGap; }
  void Set_CategoriesGap(double value) { FCategoriesGap = value; }
  // A bar chart rather than a column chart.
  bool Get_Horizontal() const { return FHorizontal; }
  void Set_Horizontal(bool value) { FHorizontal = value; }
  TStackedMode Get_StackedMode() const override { return FStackedMode; }
  void Set_StackedMode(TStackedMode value) override { FStackedMode = value; }
  bool Get_HasShadow() const { return FHasShadow; }
  void Set_HasShadow(bool value) { FHasShadow = value; }
  // The lines joining the series of stacked bars; owned, the setter frees what it replaces.
  TChartLineOptions* Get_SeriesLines() const { return FSeriesLines.get(); }
  void Set_SeriesLines(std::unique_ptr<TChartLineOptions> value) { FSeriesLines = std::move(value); }

private:
  double FBarOverlap = 0;
  double FCategoriesGap = 0;
  bool FHorizontal = false;
  TStackedMode FStackedMode = TStackedMode::NotStacked;
  bool FHasShadow = false;
  std::unique_ptr<TChartLineOptions> FSeriesLines;
};
using IBarChartOptions = TBarChartOptions;

// Pie and doughnut groups.
class TPieChartOptions : public TChartOptions {
public:
  // The angle is stored as given.
  TPieChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, int32_t firstSliceAngle,
                   int32_t donutRadius, bool hasShadow, bool leaderLines,
                   std::unique_ptr<TChartLineOptions> leaderLineStyle,
                   std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
                   IDataLabelPtr defaultLabel);
  ~TPieChartOptions() override;

  // Degrees.
  int32_t Get_FirstSliceAngle() const { return FFirstSliceAngle; }
  // The remainder of the angle divided by 360, with the sign of the angle.
  void Set_FirstSliceAngle(int32_t value) { FFirstSliceAngle = value % 360; }
  // The doughnut hole in percent; 0 for a pie.
  int32_t Get_DonutRadius() const { return FDonutRadius; }
  void Set_DonutRadius(int32_t value) { FDonutRadius = value; }
  bool Get_HasShadow() const { return FHasShadow; }
  void Set_HasShadow(bool value) { FHasShadow = value; }
  // Data labels are joined to their slices.
  bool Get_LeaderLines() const { return FLeaderLines; }
  void Set_LeaderLines(bool value) { FLeaderLines = value; }
  // Owned; the setter frees what it replaces.
  TChartLineOptions* Get_LeaderLineStyle() const { return FLeaderLineStyle.get(); }
  void Set_LeaderLineStyle(std::unique_ptr<TChartLineOptions> value) { FLeaderLineStyle = std::move(value); }

private:
  int32_t FFirstSliceAngle = 0;
  int32_t FDonutRadius = 0;
  bool FHasShadow = false;
  bool FLeaderLines = false;
  std::unique_ptr<TChartLineOptions> FLeaderLineStyle;
};
using IPieChartOptions = TPieChartOptions;

// Scatter and bubble groups.
class TScatterChartOptions : public TChartOptions {
public:
  TScatterChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                       std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
                       int32_t bubblePercentRatio, TBubbleSizeType bubbleSizeType, bool isBubbleChart,
                       bool showNegativeBubbles, bool bubblesHaveShadow, IDataLabelPtr defaultLabel);

  // The largest bubble in percent of the default size.
  int32_t Get_BubblePercentRatio() const { return FBubblePercentRatio; }
  void Set_BubblePercentRatio(int32_t value) { FBubblePercentRatio = value; }
  TBubbleSizeType Get_BubbleSizeType() const { return FBubbleSizeType; }
  void Set_BubbleSizeType(TBubbleSizeType value) { FBubbleSizeType = value; }
  bool Get_IsBubbleChart() const { return FIsBubbleChart; }
  void Set_IsBubbleChart(bool value) { FIsBubbleChart = value; }
  bool Get_ShowNegativeBubbles() const { return FShowNegativeBubbles; }
  void Set_ShowNegativeBubbles(bool value) { FShowNegativeBubbles = value; }
  bool Get_BubblesHaveShadow() const { return FBubblesHaveShadow; }
  void Set_BubblesHaveShadow(bool value) { FBubblesHaveShadow = value; }

private:
  int32_t FBubblePercentRatio = 0;
  TBubbleSizeType FBubbleSizeType = TBubbleSizeType::Area;
  bool FIsBubbleChart = false;
  bool FShowNegativeBubbles = false;
  bool FBubblesHaveShadow = false;
};
using IScatterChartOptions = TScatterChartOptions;

// Groups of any other kind (radar, surface and the like): type 0, ZOrder -1, nothing else.
class TUnknownChartOptions : public TChartOptions {
public:
  TUnknownChartOptions();
};
using IUnknownChartOptions = TUnknownChartOptions;

std::shared_ptr<TAreaChartOptions> TAreaChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, TStackedMode stackedMode, bool hasShadow,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel);
std::shared_ptr<TLineChartOptions> TLineChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, TStackedMode stackedMode, bool hasShadow,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel);
std::shared_ptr<TBarChartOptions> TBarChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, double barOverlap, double categoriesGap,
    bool horizontal, TStackedMode stackedMode, bool hasShadow, std::unique_ptr<TChartSeriesOptions> seriesOptions,
    std::unique_ptr<TChartPlotArea> plotArea, IDataLabelPtr defaultLabel,
    std::unique_ptr<TChartLineOptions> seriesLines);
std::shared_ptr<TPieChartOptions> TPieChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, int32_t firstSliceAngle, int32_t donutRadius,
    bool hasShadow, bool leaderLines, std::unique_ptr<TChartLineOptions> leaderLineStyle,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    IDataLabelPtr defaultLabel);
std::shared_ptr<TScatterChartOptions> TScatterChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    int32_t bubblePercentRatio, TBubbleSizeType bubbleSizeType, bool isBubbleChart, bool showNegativeBubbles,
    bool bubblesHaveShadow, IDataLabelPtr defaultLabel);
std::shared_ptr<TUnknownChartOptions> TUnknownChartOptions_Create();

// Orders the groups of a chart by ZOrder: Left's CompareTo with Right. A null Left goes after
// everything but another null.
struct TChartOptionsComparer {
  static int32_t Compare(const IChartOptionsPtr& left, const IChartOptionsPtr& right);
  // For sorting: true when left goes strictly before right.
  bool operator()(const IChartOptionsPtr& left, const IChartOptionsPtr& right) const {
    return Compare(left, right) < 0;
  }
};

} // namespace sarvex
