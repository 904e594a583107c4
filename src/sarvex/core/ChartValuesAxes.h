#pragma once
// What the chart API hands out about the parts of a chart around its series: the axes of each axis
// group with their ticks, lines and ranges, data labels and titles, frames, the legend and the plot
// area. Positions and sizes are in 1/4000 of the chart area, as the BIFF8 chart records keep them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/UIRectangle.h"

namespace sarvex {

enum class TTickType : int32_t { None = 0, Inside = 1, Outside = 2, Cross = 3 };

enum class TAxisLabelPosition : int32_t { None = 0, Low = 1, High = 2, NextToAxis = 3 };

// The low byte of the VALUERANGE flags.
enum class TValueAxisOptions : uint8_t {
  None = 0,
  AutoMin = 1 << 0,
  AutoMax = 1 << 1,
  AutoMajor = 1 << 2,
  AutoMinor = 1 << 3,
  AutoCross = 1 << 4,
  LogScale = 1 << 5,
  Reverse = 1 << 6,
  CrossAtMaximum = 1 << 7,
};

// The low byte of the AXCEXT flags.
enum class TCategoryAxisOptions : uint8_t {
  None = 0,
  AutoMin = 1 << 0,
  AutoMax = 1 << 1,
  AutoMajor = 1 << 2,
  AutoMinor = 1 << 3,
  DateAxis = 1 << 4,
  AutoBase = 1 << 5,
  AutoCross = 1 << 6,
  AutoDate = 1 << 7,
};

constexpr TValueAxisOptions operator|(TValueAxisOptions a, TValueAxisOptions b) {
  return static_cast<TValueAxisOptions>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr TValueAxisOptions operator&(TValueAxisOptions a, TValueAxisOptions b) {
  return static_cast<TValueAxisOptions>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr TCategoryAxisOptions operator|(TCategoryAxisOptions a, TCategoryAxisOptions b) {
  return static_cast<TCategoryAxisOptions>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr TCategoryAxisOptions operator&(TCategoryAxisOptions a, TCategoryAxisOptions b) {
  return static_cast<TCategoryAxisOptions>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
// True when every option of `options` is in `set`.
constexpr bool HasOptions(TValueAxisOptions set, TValueAxisOptions options) { return (set & options) == options; }
constexpr bool HasOptions(TCategoryAxisOptions set, TCategoryAxisOptions options) {
  return (set & options) == options;
}

enum class TLabelDataValue : int32_t { CustomText = 0, AutoText = 1 };

// The placement in the low four bits of the TEXT record's second flags word, kept as stored;
// 0 is the default placement.
enum class TDataLabelPosition : int32_t {};

// What a text is attached to, as in the OBJECTLINK record; other stored values are kept.
enum class TLinkOption : int32_t {
  NotLinked = 0,
  ChartTitle = 1,
  ValueAxisTitle = 2,
  CategoryAxisTitle = 3,
  SeriesOrPoint = 4,
  SeriesAxisTitle = 7,
};

enum class TChartLegendPos : int32_t { Bottom = 0, Corner = 1, Top = 2, Right = 3, Left = 4, NotDocked = 7 };

class TChartFrameOptions;
using IChartFrameOptions = TChartFrameOptions;
using IChartFrameOptionsPtr = std::shared_ptr<TChartFrameOptions>;
class TDataLabel;
using IDataLabel = TDataLabel;
using IDataLabelPtr = std::shared_ptr<TDataLabel>;
class TChartAxis;
using IChartAxis = TChartAxis;
using IChartAxisPtr = std::shared_ptr<TChartAxis>;
class TChartLegend;
using IChartLegend = TChartLegend;
using IChartLegendPtr = std::shared_ptr<TChartLegend>;

class TAxisTickOptions : public TSarvexObject {
public:
  TAxisTickOptions() = default;
  TAxisTickOptions(TTickType majorTickType, TTickType minorTickType, TAxisLabelPosition labelPosition,
                   TBackgroundMode backgroundMode, TUIColor labelColor, int32_t rotation)
      : MajorTickType(majorTickType), MinorTickType(minorTickType), LabelPosition(labelPosition),
        BackgroundMode(backgroundMode), LabelColor(labelColor), Rotation(rotation) {}

  TTickType MajorTickType = TTickType::None;
  TTickType MinorTickType = TTickType::None;
  TAxisLabelPosition LabelPosition = TAxisLabelPosition::None;
  TBackgroundMode BackgroundMode{};
  TUIColor LabelColor = TUIColor::Empty();
  // As stored in the TICK record.
  int32_t Rotation = 0;
};

// The lines of an axis; each null when absent.
class TAxisLineOptions : public TSarvexObject {
public:
  TAxisLineOptions();
  ~TAxisLineOptions() override;

  std::unique_ptr<TChartLineOptions> AxisLine;
  std::unique_ptr<TChartLineOptions> MajorGridLines;
  std::unique_ptr<TChartLineOptions> MinorGridLines;
  // The border of the walls and floor.
  std::unique_ptr<TChartLineOptions> WallsAndFloor;
  bool AxisHidden = false;
};

// Category-axis spacing.
class TAxisRangeOptions : public TSarvexObject {
public:
  TAxisRangeOptions() = default;
  TAxisRangeOptions(int32_t labelFrequency, int32_t tickFrequency, bool valueAxisBetweenCategories,
                    bool valueAxisAtMaxCategory, bool reverseCategories)
      : LabelFrequency(labelFrequency), TickFrequency(tickFrequency),
        ValueAxisBetweenCategories(valueAxisBetweenCategories), ValueAxisAtMaxCategory(valueAxisAtMaxCategory),
        ReverseCategories(reverseCategories) {}

  int32_t LabelFrequency = 0;
  int32_t TickFrequency = 0;
  bool ValueAxisBetweenCategories = false;
  bool ValueAxisAtMaxCategory = false;
  bool ReverseCategories = false;
};

// What both axis kinds have; the option objects given are taken over.
class TBaseAxis : public TSarvexObject {
public:
  TBaseAxis(TVevChartFont font, std::u16string numberFormat, std::unique_ptr<TAxisLineOptions> lineOptions,
            std::unique_ptr<TAxisTickOptions> tickOptions, std::unique_ptr<TAxisRangeOptions> rangeOptions,
            IDataLabelPtr caption);
  ~TBaseAxis() override;

  // The font of the tick labels.
  TVevChartFont Font;
  std::unique_ptr<TAxisTickOptions> TickOptions;
  std::u16string NumberFormat;
  std::unique_ptr<TAxisLineOptions> LineOptions;
  std::unique_ptr<TAxisRangeOptions> RangeOptions;
  // The axis title.
  IDataLabelPtr Caption;
};

class TValueAxis : public TBaseAxis {
public:
  // The null chart font, no options or caption, zeros and the automatic options (0x1F).
  TValueAxis();
  TValueAxis(double min, double max, double major, double minor, double crossValue, TValueAxisOptions axisOptions,
             TVevChartFont font, std::u16string numberFormat, std::unique_ptr<TAxisLineOptions> lineOptions,
             std::unique_ptr<TAxisTickOptions> tickOptions, std::unique_ptr<TAxisRangeOptions> rangeOptions,
             IDataLabelPtr caption);
  ~TValueAxis() override;

  double Min = 0;
  double Max = 0;
  double Major = 0;
  double Minor = 0;
  // Where the other axis crosses.
  double CrossValue = 0;
  TValueAxisOptions AxisOptions = TValueAxisOptions::None;
};

class TCategoryAxis : public TBaseAxis {
public:
  // As the value axis, with every option but DateAxis (0xEF).
  TCategoryAxis();
  TCategoryAxis(int32_t min, int32_t max, int32_t majorValue, int32_t majorUnits, int32_t minorValue,
                int32_t minorUnits, int32_t baseUnits, int32_t crossCategory, TCategoryAxisOptions axisOptions,
                TVevChartFont font, std::u16string numberFormat, std::unique_ptr<TAxisLineOptions> lineOptions,
                std::unique_ptr<TAxisTickOptions> tickOptions, std::unique_ptr<TAxisRangeOptions> rangeOptions,
                IDataLabelPtr caption);
  ~TCategoryAxis() override;

  // In base units (dates on a date axis). Date units: 0 days, 1 months, 2 years.
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t MajorValue = 0;
  int32_t MajorUnits = 0;
  int32_t MinorValue = 0;
  int32_t MinorUnits = 0;
  int32_t BaseUnits = 0;
  // The category at which the value axis crosses.
  int32_t CrossCategory = 0;
  TCategoryAxisOptions AxisOptions = TCategoryAxisOptions::None;
};

// One axis group: 0 primary, 1 secondary. It always has both axes.
class TChartAxis : public TRefCountObject {
public:
  // A null axis is replaced by a new one made without arguments.
  TChartAxis(int32_t index, TUIRectangle axisLocation, std::unique_ptr<TCategoryAxis> categoryAxis,
             std::unique_ptr<TValueAxis> valueAxis);
  ~TChartAxis() override;

  int32_t Get_Index() const { return FIndex; }
  void Set_Index(int32_t value) { FIndex = value; }
  // The area of the AXISPARENT record (x, y, width, height).
  const TUIRectangle& Get_AxisLocation() const { return FAxisLocation; }
  void Set_AxisLocation(const TUIRectangle& value) { FAxisLocation = value; }
  // Owned by the axis group; the category axis cannot be replaced.
  TCategoryAxis& Get_CategoryAxis() const { return *FCategoryAxis; }
  TValueAxis& Get_ValueAxis() const { return *FValueAxis; }
  // Frees the value axis it replaces; null puts a new one made without arguments.
  void Set_ValueAxis(std::unique_ptr<TValueAxis> value);

private:
  int32_t FIndex = 0;
  TUIRectangle FAxisLocation;
  std::unique_ptr<TCategoryAxis> FCategoryAxis;
  std::unique_ptr<TValueAxis> FValueAxis;
};

IChartAxisPtr TChartAxis_Create(int32_t index, TUIRectangle axisLocation, std::unique_ptr<TCategoryAxis> categoryAxis,
                                std::unique_ptr<TValueAxis> valueAxis);

// What a data label shows.
class TDataLabelOptions : public TSarvexObject {
public:
  TDataLabelOptions() = default;
  std::unique_ptr<TDataLabelOptions> Clone() const { return std::make_unique<TDataLabelOptions>(*this); }

  bool AutoColor = false;
  bool ShowLegendKey = false;
  bool ShowSeriesName = false;
  bool ShowCategoryName = false;
  bool ShowValues = false;
  bool ShowPercent = false;
  bool ShowBubbleSizes = false;
  // Between the parts of a label; empty for the default.
  std::u16string Separator;
  TLabelDataValue TextMode = TLabelDataValue::CustomText;
  bool Deleted = false;
  TDataLabelPosition Position{};
};

// The border and area of a chart element.
class TChartFrameOptions : public TRefCountObject {
public:
  // Takes over the line and fill options.
  TChartFrameOptions(std::unique_ptr<TChartLineOptions> lineOptions, std::unique_ptr<TChartFillOptions> fillOptions,
                     IShapeOptionListConstPtr extraOptions, bool roundedCorners);
  ~TChartFrameOptions() override;
  // Its own line and fill options (keeping their class); the shape options, read-only, shared.
  IChartFrameOptionsPtr Clone() const;

  // Owned by the frame; null when none.
  TChartFillOptions* Get_FillOptions() const { return FFillOptions.get(); }
  // Frees the options it replaces.
  void Set_FillOptions(std::unique_ptr<TChartFillOptions> value) { FFillOptions = std::move(value); }
  TChartLineOptions* Get_LineOptions() const { return FLineOptions.get(); }
  void Set_LineOptions(std::unique_ptr<TChartLineOptions> value) { FLineOptions = std::move(value); }
  // The shape options of the element's fill effect.
  const IShapeOptionListConstPtr& Get_ExtraOptions() const { return FExtraOptions; }
  void Set_ExtraOptions(IShapeOptionListConstPtr value) { FExtraOptions = std::move(value); }
  bool Get_RoundedCorners() const { return FRoundedCorners; }
  void Set_RoundedCorners(bool value) { FRoundedCorners = value; }

private:
  std::unique_ptr<TChartLineOptions> FLineOptions;
  std::unique_ptr<TChartFillOptions> FFillOptions;
  IShapeOptionListConstPtr FExtraOptions;
  bool FRoundedCorners = false;
};

IChartFrameOptionsPtr TChartFrameOptions_Create(std::unique_ptr<TChartLineOptions> lineOptions,
                                                std::unique_ptr<TChartFillOptions> fillOptions,
                                                IShapeOptionListConstPtr extraOptions, bool roundedCorners);

// A title, axis title or data label.
class TDataLabel : public TRefCountObject {
public:
  // No options, frame, values or definition; indexes 0, not linked.
  TDataLabel();
  ~TDataLabel() override;
  // Its own copies of the text options, label options and frame.
  IDataLabelPtr Clone() const;

  // Owned by the label; null when none. The setters free what they replace.
  TChartTextOptions* Get_TextOptions() const { return FTextOptions.get(); }
  void Set_TextOptions(std::unique_ptr<TChartTextOptions> value) { FTextOptions = std::move(value); }
  TDataLabelOptions* Get_LabelOptions() const { return FLabelOptions.get(); }
  void Set_LabelOptions(std::unique_ptr<TDataLabelOptions> value) { FLabelOptions = std::move(value); }
  const IChartFrameOptionsPtr& Get_Frame() const { return FFrame; }
  void Set_Frame(IChartFrameOptionsPtr value) { FFrame = std::move(value); }
  // The label's text runs (rich strings when it has formatting runs).
  const std::vector<TCellValue>& Get_LabelValues() const { return FLabelValues; }
  void Set_LabelValues(std::vector<TCellValue> value) { FLabelValues = std::move(value); }
  // The formula text the label is linked to, if any.
  const std::u16string& Get_LabelDefinition() const { return FLabelDefinition; }
  void Set_LabelDefinition(std::u16string value) { FLabelDefinition = std::move(value); }
  TLinkOption Get_LinkedTo() const { return FLinkedTo; }
  void Set_LinkedTo(TLinkOption value) { FLinkedTo = value; }
  int32_t Get_SeriesIndex() const { return FSeriesIndex; }
  void Set_SeriesIndex(int32_t value) { FSeriesIndex = value; }
  int32_t Get_DataPointIndex() const { return FDataPointIndex; }
  void Set_DataPointIndex(int32_t value) { FDataPointIndex = value; }
  const std::u16string& Get_NumberFormat() const { return FNumberFormat; }
  void Set_NumberFormat(std::u16string value) { FNumberFormat = std::move(value); }

private:
  std::unique_ptr<TChartTextOptions> FTextOptions;
  IChartFrameOptionsPtr FFrame;
  std::vector<TCellValue> FLabelValues;
  std::u16string FLabelDefinition;
  TLinkOption FLinkedTo = TLinkOption::NotLinked;
  int32_t FSeriesIndex = 0;
  int32_t FDataPointIndex = 0;
  std::unique_ptr<TDataLabelOptions> FLabelOptions;
  std::u16string FNumberFormat;
};

IDataLabelPtr TDataLabel_Create();

class TChartLegend : public TRefCountObject {
public:
  // Takes over the text options.
  TChartLegend(int64_t x, int64_t y, int64_t width, int64_t height, TChartLegendPos placement,
               bool canOverlapWithChart, IChartFrameOptionsPtr frame, std::unique_ptr<TChartTextOptions> textOptions);
  ~TChartLegend() override;

  // The legend's size in points for a chart of the given size in points.
  double WidthInPoints(double chartWidthInPoints) const {
    return static_cast<double>(FWidth) * chartWidthInPoints / 4000.0;
  }
  double HeightInPoints(double chartHeightInPoints) const {
    return static_cast<double>(FHeight) * chartHeightInPoints / 4000.0;
  }
  // Its own copies of the frame and text options.
  IChartLegendPtr Clone() const;

  int64_t Get_X() const { return FX; }
  void Set_X(int64_t value) { FX = value; }
  int64_t Get_Y() const { return FY; }
  void Set_Y(int64_t value) { FY = value; }
  TChartLegendPos Get_Placement() const { return FPlacement; }
  void Set_Placement(TChartLegendPos value) { FPlacement = value; }
  // The legend may overlap the plot area.
  bool Get_CanOverlapWithChart() const { return FCanOverlapWithChart; }
  void Set_CanOverlapWithChart(bool value) { FCanOverlapWithChart = value; }
  const IChartFrameOptionsPtr& Get_Frame() const { return FFrame; }
  void Set_Frame(IChartFrameOptionsPtr value) { FFrame = std::move(value); }
  // Owned by the legend; the setter frees what it replaces.
  TChartTextOptions* Get_TextOptions() const { return FTextOptions.get(); }
  void Set_TextOptions(std::unique_ptr<TChartTextOptions> value) { FTextOptions = std::move(value); }

private:
  IChartFrameOptionsPtr FFrame;
  int64_t FX = 0;
  int64_t FY = 0;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  TChartLegendPos FPlacement = TChartLegendPos::Bottom;
  bool FCanOverlapWithChart = false;
  std::unique_ptr<TChartTextOptions> FTextOptions;
};

// The sizes in points are accepted and not kept: they follow from the chart's size.
IChartLegendPtr TChartLegend_Create(int64_t x, int64_t y, int64_t width, int64_t height, double widthInPoints,
                                    double heightInPoints, TChartLegendPos placement, bool canOverlapWithChart,
                                    IChartFrameOptionsPtr frame, std::unique_ptr<TChartTextOptions> textOptions);

class TChartPlotArea : public TSarvexObject {
public:
  explicit TChartPlotArea(IChartFrameOptionsPtr frame) : Frame(std::move(frame)) {}

  // The border and area of the plot area; null when none.
  IChartFrameOptionsPtr Frame;
};

} // namespace sarvex
