/*
 * Builds the options objects of chart groups and puts the groups in order. The factory functions
 * take the option parts by value and move them through the concrete constructor into the shared
 * base or the class's own fields, so a group ends up as sole owner of its unique_ptr parts.
 * Comparison, equality and hash live in the base and read only ZOrder, which lets the comparer
 * order groups of different kinds together. ZOrder has a setter, so a sorted or hashed collection
 * of groups stays valid only while the ZOrders in it do not change.
 */
#include "sarvex/core/ChartValuesGroups.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

// The parameters name the lines first, but the fields are declared bars first, and C++ initializes
// in declaration order, which the list follows. Both lines share one type and so do both bars, so
// swapping two of them in a call still compiles.
TChartDropBars::TChartDropBars(std::unique_ptr<TChartLineOptions> dropLines,
                               std::unique_ptr<TChartLineOptions> hiLoLines, std::unique_ptr<TChartOneDropBar> upBar,
                               std::unique_ptr<TChartOneDropBar> downBar)
    : UpBar(std::move(upBar)), DownBar(std::move(downBar)), DropLines(std::move(dropLines)),
      HiLoLines(std::move(hiLoLines)) {}

TChartDropBars::~TChartDropBars() = default;

// Here zOrder comes before axisNumber, while the derived constructors take axisNumber first. Both
// are int32_t, so a mix-up compiles silently.
TChartOptions::TChartOptions(TChartType chartType, bool changeColorsOnEachSeries, int32_t zOrder, int32_t axisNumber,
                             std::unique_ptr<TChartSeriesOptions> seriesOptions,
                             std::unique_ptr<TChartPlotArea> plotArea, IDataLabelPtr defaultLabel)
    : FChartType(chartType), FChangeColorsOnEachSeries(changeColorsOnEachSeries), FZOrder(zOrder),
      FAxisNumber(axisNumber), FSeriesOptions(std::move(seriesOptions)), FPlotArea(std::move(plotArea)),
      FDefaultLabel(std::move(defaultLabel)) {}

// Frees the series options and the plot area, so raw pointers got from their getters dangle once
// the last shared_ptr to the group is gone.
TChartOptions::~TChartOptions() = default;

int32_t TChartOptions::CompareTo(const TChartOptions* other) const {
  if (!other) return -1;
  // A ZOrder of 1 against 3 gives a negative result, 3 against 1 a positive one. Zero means equal
  // ZOrders, not the same group.
  return CompareToValues(FZOrder, other->FZOrder);
}

int32_t TChartOptions::CompareTo(const TSarvexObject* other) const {
  // A dynamic_cast of a null pointer yields null, so a null argument and an object of another
  // class both take the -1 exit below.
  const auto* options = dynamic_cast<const TChartOptions*>(other);
  if (!options) return -1;
  // The cast pointer has the type const TChartOptions*, so this picks the typed overload and does
  // not call itself.
  return CompareTo(options);
}

bool TChartOptions::Equals(const TSarvexObject* other) const {
  const auto* options = dynamic_cast<const TChartOptions*>(other);
  // The kind of group plays no part: an area group and a bar group that both have ZOrder 2 are
  // equal.
  return options && options->FZOrder == FZOrder;
}

// Hashes the one field Equals compares, so equal groups get equal hashes; a change to either
// method must be made in both. Widening to 64 bits keeps the sign, so -1 stays -1.
int32_t TChartOptions::GetHashCode() const { return HashCoder::Hash(static_cast<int64_t>(FZOrder)); }

// The chart type is passed in by the area or line subclass and has no setter afterwards. The base
// is built first and empties seriesOptions, plotArea and defaultLabel, so only dropBars is left to
// move here.
TAreaLineChartOptions::TAreaLineChartOptions(TChartType chartType, int32_t axisNumber, bool changeColorsOnEachSeries,
                                             int32_t zOrder, TStackedMode stackedMode, bool hasShadow,
                                             std::unique_ptr<TChartSeriesOptions> seriesOptions,
                                             std::unique_ptr<TChartPlotArea> plotArea,
                                             std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel)
    : TChartOptions(chartType, changeColorsOnEachSeries, zOrder, axisNumber, std::move(seriesOptions),
                    std::move(plotArea), std::move(defaultLabel)),
      FStackedMode(stackedMode), FHasShadow(hasShadow), FDropBars(std::move(dropBars)) {}

TAreaLineChartOptions::~TAreaLineChartOptions() = default;

TAreaChartOptions::TAreaChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                                     TStackedMode stackedMode, bool hasShadow,
                                     std::unique_ptr<TChartSeriesOptions> seriesOptions,
                                     std::unique_ptr<TChartPlotArea> plotArea,
                                     std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel)
    : TAreaLineChartOptions(TChartType::Area, axisNumber, changeColorsOnEachSeries, zOrder, stackedMode, hasShadow,
                            std::move(seriesOptions), std::move(plotArea), std::move(dropBars),
                            std::move(defaultLabel)) {}

TLineChartOptions::TLineChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                                     TStackedMode stackedMode, bool hasShadow,
                                     std::unique_ptr<TChartSeriesOptions> seriesOptions,
                                     std::unique_ptr<TChartPlotArea> plotArea,
                                     std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel)
    : TAreaLineChartOptions(TChartType::Line, axisNumber, changeColorsOnEachSeries, zOrder, stackedMode, hasShadow,
                            std::move(seriesOptions), std::move(plotArea), std::move(dropBars),
                            std::move(defaultLabel)) {}

// Overlap and gap are adjacent doubles stored unscaled as fractions: a gap of 150 % must arrive as
// 1.5, not 150.
TBarChartOptions::TBarChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                                   double barOverlap, double categoriesGap, bool horizontal, TStackedMode stackedMode,
                                   bool hasShadow, std::unique_ptr<TChartSeriesOptions> seriesOptions,
                                   std::unique_ptr<TChartPlotArea> plotArea, IDataLabelPtr defaultLabel,
                                   std::unique_ptr<TChartLineOptions> seriesLines)
    : TChartOptions(TChartType::Bar, changeColorsOnEachSeries, zOrder, axisNumber, std::move(seriesOptions),
                    std::move(plotArea), std::move(defaultLabel)),
      FBarOverlap(barOverlap), FCategoriesGap(categoriesGap), FHorizontal(horizontal), FStackedMode(stackedMode),
      FHasShadow(hasShadow), FSeriesLines(std::move(seriesLines)) {}

TBarChartOptions::~TBarChartOptions() = default;

// Unlike Set_FirstSliceAngle, this does not reduce the angle: 450 stays 450 here, while the setter
// would store 90, and -90 for -450.
TPieChartOptions::TPieChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                                   int32_t firstSliceAngle, int32_t donutRadius, bool hasShadow, bool leaderLines,
                                   std::unique_ptr<TChartLineOptions> leaderLineStyle,
                                   std::unique_ptr<TChartSeriesOptions> seriesOptions,
                                   std::unique_ptr<TChartPlotArea> plotArea, IDataLabelPtr defaultLabel)
    : TChartOptions(TChartType::Pie, changeColorsOnEachSeries, zOrder, axisNumber, std::move(seriesOptions),
                    std::move(plotArea), std::move(defaultLabel)),
      FFirstSliceAngle(firstSliceAngle), FDonutRadius(donutRadius), FHasShadow(hasShadow), FLeaderLines(leaderLines),
      FLeaderLineStyle(std::move(leaderLineStyle)) {}

TPieChartOptions::~TPieChartOptions() = default;

// The bubble settings are stored even when isBubbleChart is false, and the ratio is not checked
// against a range.
TScatterChartOptions::TScatterChartOptions(int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
                                           std::unique_ptr<TChartSeriesOptions> seriesOptions,
                                           std::unique_ptr<TChartPlotArea> plotArea, int32_t bubblePercentRatio,
                                           TBubbleSizeType bubbleSizeType, bool isBubbleChart,
                                           bool showNegativeBubbles, bool bubblesHaveShadow,
                                           IDataLabelPtr defaultLabel)
    : TChartOptions(TChartType::Scatter, changeColorsOnEachSeries, zOrder, axisNumber, std::move(seriesOptions),
                    std::move(plotArea), std::move(defaultLabel)),
      FBubblePercentRatio(bubblePercentRatio), FBubbleSizeType(bubbleSizeType), FIsBubbleChart(isBubbleChart),
      FShowNegativeBubbles(showNegativeBubbles), FBubblesHaveShadow(bubblesHaveShadow) {}

// With ZOrder -1 such a group sorts before groups numbered from 0 up, and all groups left at -1
// compare equal. Its series options, plot area and default label are null, so callers must test
// them before use.
TUnknownChartOptions::TUnknownChartOptions()
    : TChartOptions(TChartType::Unknown, false, -1, 0, nullptr, nullptr, nullptr) {}

std::shared_ptr<TAreaChartOptions> TAreaChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, TStackedMode stackedMode, bool hasShadow,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel) {
  // unique_ptr cannot be copied, so each part has to be moved on. The result converts to
  // IChartOptionsPtr for use beside other kinds of group.
  return std::make_shared<TAreaChartOptions>(axisNumber, changeColorsOnEachSeries, zOrder, stackedMode, hasShadow,
                                             std::move(seriesOptions), std::move(plotArea), std::move(dropBars),
                                             std::move(defaultLabel));
}

std::shared_ptr<TLineChartOptions> TLineChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, TStackedMode stackedMode, bool hasShadow,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    std::unique_ptr<TChartDropBars> dropBars, IDataLabelPtr defaultLabel) {
  return std::make_shared<TLineChartOptions>(axisNumber, changeColorsOnEachSeries, zOrder, stackedMode, hasShadow,
                                             std::move(seriesOptions), std::move(plotArea), std::move(dropBars),
                                             std::move(defaultLabel));
}

std::shared_ptr<TBarChartOptions> TBarChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, double barOverlap, double categoriesGap,
    bool horizontal, TStackedMode stackedMode, bool hasShadow, std::unique_ptr<TChartSeriesOptions> seriesOptions,
    std::unique_ptr<TChartPlotArea> plotArea, IDataLabelPtr defaultLabel,
    std::unique_ptr<TChartLineOptions> seriesLines) {
  return std::make_shared<TBarChartOptions>(axisNumber, changeColorsOnEachSeries, zOrder, barOverlap, categoriesGap,
                                            horizontal, stackedMode, hasShadow, std::move(seriesOptions),
                                            std::move(plotArea), std::move(defaultLabel), std::move(seriesLines));
}

std::shared_ptr<TPieChartOptions> TPieChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder, int32_t firstSliceAngle, int32_t donutRadius,
    bool hasShadow, bool leaderLines, std::unique_ptr<TChartLineOptions> leaderLineStyle,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    IDataLabelPtr defaultLabel) {
  // Goes through the constructor, so the first slice angle is kept unreduced.
  return std::make_shared<TPieChartOptions>(axisNumber, changeColorsOnEachSeries, zOrder, firstSliceAngle,
                                            donutRadius, hasShadow, leaderLines, std::move(leaderLineStyle),
                                            std::move(seriesOptions), std::move(plotArea), std::move(defaultLabel));
}

std::shared_ptr<TScatterChartOptions> TScatterChartOptions_Create(
    int32_t axisNumber, bool changeColorsOnEachSeries, int32_t zOrder,
    std::unique_ptr<TChartSeriesOptions> seriesOptions, std::unique_ptr<TChartPlotArea> plotArea,
    int32_t bubblePercentRatio, TBubbleSizeType bubbleSizeType, bool isBubbleChart, bool showNegativeBubbles,
    bool bubblesHaveShadow, IDataLabelPtr defaultLabel) {
  return std::make_shared<TScatterChartOptions>(axisNumber, changeColorsOnEachSeries, zOrder,
                                                std::move(seriesOptions), std::move(plotArea), bubblePercentRatio,
                                                bubbleSizeType, isBubbleChart, showNegativeBubbles,
                                                bubblesHaveShadow, std::move(defaultLabel));
}

std::shared_ptr<TUnknownChartOptions> TUnknownChartOptions_Create() {
  // Each call makes a separate object, although any two fresh ones are equal and share a hash.
  return std::make_shared<TUnknownChartOptions>();
}

int32_t TChartOptionsComparer::Compare(const IChartOptionsPtr& left, const IChartOptionsPtr& right) {
  // Handles a null left before it is dereferenced. Two nulls give 0, so neither goes before the
  // other, as a sort's strict ordering requires.
  if (!left) return right ? 1 : 0;
  // A null right gives -1 from CompareTo, mirroring the 1 above, so nulls collect at the end:
  // ZOrders 2, null, 0 sort to 0, 2, null.
  return left->CompareTo(right.get());
}

} // namespace sarvex
