/*
 * Builds, owns and copies the values that describe a chart's axes, frames, labels and legend.
 * Constructors move their arguments straight into the fields and check no ranges, so numbers and
 * flags stay as the caller gave them. The _Create functions wrap the constructors in shared
 * pointers, while option objects keep a single owner inside the value that holds them. Clone works
 * downwards: a label or legend clones its frame, which in turn clones its line and fill options,
 * so a copy can be changed without touching its source. Only the read-only shape options stay
 * shared between the two.
 */
#include "sarvex/core/ChartValuesAxes.h"

namespace sarvex {

TAxisLineOptions::TAxisLineOptions() = default;
TAxisLineOptions::~TAxisLineOptions() = default;

// The initialisers follow the order in which the fields are declared, which differs from the
// parameter order; each field reads only its own parameter, so this has no effect. The caption is
// a shared pointer: a caller that keeps its own copy still refers to the same label, and changes
// made through either are seen by both.
TBaseAxis::TBaseAxis(TVevChartFont font, std::u16string numberFormat, std::unique_ptr<TAxisLineOptions> lineOptions,
                     std::unique_ptr<TAxisTickOptions> tickOptions, std::unique_ptr<TAxisRangeOptions> rangeOptions,
                     IDataLabelPtr caption)
    : Font(std::move(font)), TickOptions(std::move(tickOptions)), NumberFormat(std::move(numberFormat)),
      LineOptions(std::move(lineOptions)), RangeOptions(std::move(rangeOptions)), Caption(std::move(caption)) {}

TBaseAxis::~TBaseAxis() = default;

// The flags add up as 1 + 2 + 4 + 8 + 16 = 31, leaving LogScale, Reverse and CrossAtMaximum clear.
// Tick, line and range options are null here, so code that reads a default axis must test them
// before use.
TValueAxis::TValueAxis()
    : TBaseAxis(TVevChartFont::Null(), std::u16string(), nullptr, nullptr, nullptr, nullptr),
      AxisOptions(TValueAxisOptions::AutoMin | TValueAxisOptions::AutoMax | TValueAxisOptions::AutoMajor |
                  TValueAxisOptions::AutoMinor | TValueAxisOptions::AutoCross) {}

// Limits and flags are kept independently: passing a min of 5 together with AutoMin stores both,
// and the flag does not clear the number.
TValueAxis::TValueAxis(double min, double max, double major, double minor, double crossValue,
                       TValueAxisOptions axisOptions, TVevChartFont font, std::u16string numberFormat,
                       std::unique_ptr<TAxisLineOptions> lineOptions, std::unique_ptr<TAxisTickOptions> tickOptions,
                       std::unique_ptr<TAxisRangeOptions> rangeOptions, IDataLabelPtr caption)
    : TBaseAxis(std::move(font), std::move(numberFormat), std::move(lineOptions), std::move(tickOptions),
                std::move(rangeOptions), std::move(caption)),
      Min(min), Max(max), Major(major), Minor(minor), CrossValue(crossValue), AxisOptions(axisOptions) {}

TValueAxis::~TValueAxis() = default;

// The sum is 1 + 2 + 4 + 8 + 32 + 64 + 128 = 239; the missing 16 is DateAxis. The bits differ from
// those of the value axis, where 16 means AutoCross, so flags must not be carried from one enum to
// the other by number.
TCategoryAxis::TCategoryAxis()
    : TBaseAxis(TVevChartFont::Null(), std::u16string(), nullptr, nullptr, nullptr, nullptr),
      AxisOptions(TCategoryAxisOptions::AutoMin | TCategoryAxisOptions::AutoMax | TCategoryAxisOptions::AutoMajor |
                  TCategoryAxisOptions::AutoMinor | TCategoryAxisOptions::AutoBase |
                  TCategoryAxisOptions::AutoCross | TCategoryAxisOptions::AutoDate) {}

TCategoryAxis::TCategoryAxis(int32_t min, int32_t max, int32_t majorValue, int32_t majorUnits, int32_t minorValue,
                             int32_t minorUnits, int32_t baseUnits, int32_t crossCategory,
                             TCategoryAxisOptions axisOptions, TVevChartFont font, std::u16string numberFormat,
                             std::unique_ptr<TAxisLineOptions> lineOptions,
                             std::unique_ptr<TAxisTickOptions> tickOptions,
                             std::unique_ptr<TAxisRangeOptions> rangeOptions, IDataLabelPtr caption)
    : TBaseAxis(std::move(font), std::move(numberFormat), std::move(lineOptions), std::move(tickOptions),
                std::move(rangeOptions), std::move(caption)),
      Min(min), Max(max), MajorValue(majorValue), MajorUnits(majorUnits), MinorValue(minorValue),
      MinorUnits(minorUnits), BaseUnits(baseUnits), CrossCategory(crossCategory), AxisOptions(axisOptions) {}

TCategoryAxis::~TCategoryAxis() = default;

// Neither pointer may end up null, because Get_CategoryAxis and Get_ValueAxis dereference them
// without a test. Each condition is evaluated before its move, so the argument is still intact
// when tested.
TChartAxis::TChartAxis(int32_t index, TUIRectangle axisLocation, std::unique_ptr<TCategoryAxis> categoryAxis,
                       std::unique_ptr<TValueAxis> valueAxis)
    : FIndex(index), FAxisLocation(axisLocation),
      FCategoryAxis(categoryAxis ? std::move(categoryAxis) : std::make_unique<TCategoryAxis>()),
      FValueAxis(valueAxis ? std::move(valueAxis) : std::make_unique<TValueAxis>()) {}

TChartAxis::~TChartAxis() = default;

void TChartAxis::Set_ValueAxis(std::unique_ptr<TValueAxis> value) {
  // Keeps the never-null rule of the constructor. References obtained earlier from Get_ValueAxis
  // dangle after this call.
  FValueAxis = value ? std::move(value) : std::make_unique<TValueAxis>();
}

IChartAxisPtr TChartAxis_Create(int32_t index, TUIRectangle axisLocation, std::unique_ptr<TCategoryAxis> categoryAxis,
                                std::unique_ptr<TValueAxis> valueAxis) {
  return std::make_shared<TChartAxis>(index, axisLocation, std::move(categoryAxis), std::move(valueAxis));
}

TChartFrameOptions::TChartFrameOptions(std::unique_ptr<TChartLineOptions> lineOptions,
                                       std::unique_ptr<TChartFillOptions> fillOptions,
                                       IShapeOptionListConstPtr extraOptions, bool roundedCorners)
    : FLineOptions(std::move(lineOptions)), FFillOptions(std::move(fillOptions)),
      FExtraOptions(std::move(extraOptions)), FRoundedCorners(roundedCorners) {}

TChartFrameOptions::~TChartFrameOptions() = default;

IChartFrameOptionsPtr TChartFrameOptions::Clone() const {
  // The virtual Clone of the line and fill options keeps a derived series class intact, where
  // copying through the base type would slice it. A null option stays null in the copy.
  return std::make_shared<TChartFrameOptions>(FLineOptions ? FLineOptions->Clone() : nullptr,
                                              FFillOptions ? FFillOptions->Clone() : nullptr, FExtraOptions,
                                              FRoundedCorners);
}

IChartFrameOptionsPtr TChartFrameOptions_Create(std::unique_ptr<TChartLineOptions> lineOptions,
                                                std::unique_ptr<TChartFillOptions> fillOptions,
                                                IShapeOptionListConstPtr extraOptions, bool roundedCorners) {
  return std::make_shared<TChartFrameOptions>(std::move(lineOptions), std::move(fillOptions), std::move(extraOptions),
                                              roundedCorners);
}

TDataLabel::TDataLabel() = default;
TDataLabel::~TDataLabel() = default;

IDataLabelPtr TDataLabel::Clone() const {
  // Starts from an empty label and fills it field by field, so a field added to the class must be
  // copied here too or the clone will silently keep its default.
  auto result = std::make_shared<TDataLabel>();
  result->FTextOptions = FTextOptions ? FTextOptions->Clone() : nullptr;
  // Copying the pointer alone would leave both labels on one frame, and a setter called on it
  // through the copy would alter the source.
  result->FFrame = FFrame ? FFrame->Clone() : nullptr;
  result->FLabelValues = FLabelValues;
  result->FLabelDefinition = FLabelDefinition;
  result->FLinkedTo = FLinkedTo;
  result->FSeriesIndex = FSeriesIndex;
  result->FDataPointIndex = FDataPointIndex;
  result->FLabelOptions = FLabelOptions ? FLabelOptions->Clone() : nullptr;
  result->FNumberFormat = FNumberFormat;
  return result;
}

IDataLabelPtr TDataLabel_Create() { return std::make_shared<TDataLabel>(); }

// The frame is held shared, not copied: two legends given the same pointer show each other's frame
// changes, which Clone avoids.
TChartLegend::TChartLegend(int64_t x, int64_t y, int64_t width, int64_t height, TChartLegendPos placement,
                           bool canOverlapWithChart, IChartFrameOptionsPtr frame,
                           std::unique_ptr<TChartTextOptions> textOptions)
    : FFrame(std::move(frame)), FX(x), FY(y), FWidth(width), FHeight(height), FPlacement(placement),
      FCanOverlapWithChart(canOverlapWithChart), FTextOptions(std::move(textOptions)) {}

TChartLegend::~TChartLegend() = default;

IChartLegendPtr TChartLegend::Clone() const {
  return std::make_shared<TChartLegend>(FX, FY, FWidth, FHeight, FPlacement, FCanOverlapWithChart,
                                        FFrame ? FFrame->Clone() : nullptr,
                                        FTextOptions ? FTextOptions->Clone() : nullptr);
}

// WidthInPoints and HeightInPoints compute the point sizes on demand: a width of 1000 in a chart
// 480 points wide gives 1000 * 480 / 4000 = 120 points.
IChartLegendPtr TChartLegend_Create(int64_t x, int64_t y, int64_t width, int64_t height, double /*widthInPoints*/,
                                    double /*heightInPoints*/, TChartLegendPos placement, bool canOverlapWithChart,
                                    IChartFrameOptionsPtr frame, std::unique_ptr<TChartTextOptions> textOptions) {
  return std::make_shared<TChartLegend>(x, y, width, height, placement, canOverlapWithChart, std::move(frame),
                                        std::move(textOptions));
}

} // namespace sarvex
