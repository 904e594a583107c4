#pragma once
// What the chart API hands out about one series: its data, the formats of the whole series and of
// single points, chart fonts, text blocks, legend entries and error bars. Chart records build these
// values on request and keep no reference to them; a caller may build them to describe a new
// series. Values are stored as given (numbers as the BIFF8 chart records hold them).
//
// Ownership: option objects have one owner, held by std::unique_ptr; a setter or Add that replaces
// one frees the old one. Values reached through interfaces are reference counted (std::shared_ptr).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/UISize.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"

namespace sarvex {

// Defined in styles/FillStyle.h: a DrawingML fill, immutable and shared.
class TFillStyle;
using IFillStyle = TFillStyle;
using IFillStylePtr = std::shared_ptr<const IFillStyle>;
// Defined in drawing/ShapeOptions.h: an Escher shape-option table. Chart values hold it shared and
// read-only, so a copy of a chart value may share it with its source.
class TShapeOptionList;
using IShapeOptionListConstPtr = std::shared_ptr<const TShapeOptionList>;

// The area fill pattern of an AREAFORMAT record: 2 to 18 are the BIFF8 patterns in their order.
enum class TChartPatternStyle : int32_t { NoFill = 0, Solid = 1 };

enum class TChartLineStyle : int32_t {
  Solid = 0,
  Dash = 1,
  Dot = 2,
  DashDot = 3,
  DashDotDot = 4,
  None = 5,
  DarkGray = 6,
  MediumGray = 7,
  LightGray = 8,
};

enum class TChartMarkerType : int32_t {
  None = 0,
  Square = 1,
  Diamond = 2,
  Triangle = 3,
  X = 4,
  Star = 5,
  ShortBar = 6,
  LongBar = 7,
  Circle = 8,
  Plus = 9,
  // Drawn with the picture held by the marker's fill.
  Picture = 10,
};

// A text's background; 0 in text options created empty.
enum class TBackgroundMode : int32_t { Transparent = 1, Opaque = 2 };

// A positioning mode of the POS record, kept as stored.
enum class TChartLabelPositionMode : int32_t {};

enum class TChartErrorBarDirection : int32_t { Vertical = 0, Horizontal = 1 };
enum class TChartErrorBarBarType : int32_t { NoBars = 0, Both = 1, Plus = 2, Minus = 3 };
enum class TChartErrorBarErrorType : int32_t {
  Percentage = 1,
  FixedValue = 2,
  StandardDeviation = 3,
  // Values or references per side.
  Custom = 4,
  StandardError = 5,
};

class TChartFillOptions : public TSarvexObject {
public:
  TChartFillOptions() = default;
  TChartFillOptions(TUIColor fgColor, TUIColor bgColor, TChartPatternStyle pattern)
      : FgColor(fgColor), BgColor(bgColor), Pattern(pattern) {}
  // Keeps the class: a series fill cloned through this base stays a series fill.
  virtual std::unique_ptr<TChartFillOptions> Clone() const;

  TUIColor FgColor = TUIColor::Empty();
  TUIColor BgColor = TUIColor::Empty();
  TChartPatternStyle Pattern = TChartPatternStyle::NoFill;
};

class TChartSeriesFillOptions : public TChartFillOptions {
public:
  TChartSeriesFillOptions() = default;
  TChartSeriesFillOptions(TUIColor fgColor, TUIColor bgColor, TChartPatternStyle pattern, bool automaticColors,
                          bool invertIfNegative)
      : TChartFillOptions(fgColor, bgColor, pattern), AutomaticColors(automaticColors),
        InvertIfNegative(invertIfNegative) {}
  std::unique_ptr<TChartFillOptions> Clone() const override;

  // The series' automatic colours are used instead of the colours above.
  bool AutomaticColors = false;
  bool InvertIfNegative = false;
};

class TChartLineOptions : public TSarvexObject {
public:
  TChartLineOptions() = default;
  TChartLineOptions(TUIColor color, TChartLineStyle style, double weight) : Color(color), Style(style), Weight(weight) {}
  virtual std::unique_ptr<TChartLineOptions> Clone() const;

  TUIColor Color = TUIColor::Empty();
  TChartLineStyle Style = TChartLineStyle::Solid;
  // Points: a hairline is 0.25, narrow 1, medium 2, wide 3.
  double Weight = 0;
};

class TChartSeriesLineOptions : public TChartLineOptions {
public:
  TChartSeriesLineOptions() = default;
  TChartSeriesLineOptions(TUIColor color, TChartLineStyle style, double weight, bool automaticColor)
      : TChartLineOptions(color, style, weight), AutomaticColor(automaticColor) {}
  std::unique_ptr<TChartLineOptions> Clone() const override;

  bool AutomaticColor = false;
};

class TChartSeriesPieOptions : public TSarvexObject {
public:
  TChartSeriesPieOptions() = default;
  explicit TChartSeriesPieOptions(int32_t sliceDistance) : SliceDistance(sliceDistance) {}
  std::unique_ptr<TChartSeriesPieOptions> Clone() const;

  // Percent of the radius the slice is pulled out.
  int32_t SliceDistance = 0;
};

class TChartSeriesMarkerOptions : public TSarvexObject {
public:
  TChartSeriesMarkerOptions() = default;
  // Takes over the line options; AutomaticShape starts false.
  TChartSeriesMarkerOptions(std::unique_ptr<TChartLineOptions> lineOptions, IFillStylePtr fill,
                            TChartMarkerType markerType, bool automaticFill, bool automaticBorder, bool noFill,
                            bool noBorder, int32_t markerSize, TUISize pictureSize);
  ~TChartSeriesMarkerOptions() override;
  // Its own copy of the border, the fill shared.
  std::unique_ptr<TChartSeriesMarkerOptions> Clone() const;

  // The marker's border.
  std::unique_ptr<TChartLineOptions> LineOptions;
  // A solid fill, or a picture fill for picture markers.
  IFillStylePtr Fill;
  TChartMarkerType MarkerType = TChartMarkerType::None;
  bool AutomaticBorder = false;
  bool AutomaticFill = false;
  bool AutomaticShape = false;
  bool NoFill = false;
  bool NoBorder = false;
  // Twips.
  int32_t MarkerSize = 0;
  // The natural size of the marker picture; empty without one.
  TUISize PictureSize;
};

class TChartSeriesMiscOptions : public TSarvexObject {
public:
  TChartSeriesMiscOptions() = default;
  TChartSeriesMiscOptions(bool smoothedLines, bool bubbles3D, bool hasShadow)
      : SmoothedLines(smoothedLines), Bubbles3D(bubbles3D), HasShadow(hasShadow) {}
  std::unique_ptr<TChartSeriesMiscOptions> Clone() const;

  bool SmoothedLines = false;
  bool Bubbles3D = false;
  bool HasShadow = false;
};

// The format of a whole series (PointNumber -1) or of one data point (its 0-based index).
class TChartSeriesOptions : public TSarvexObject {
public:
  // Stores a clone of each option object given (the caller keeps its own) and null for null.
  TChartSeriesOptions(int32_t pointNumber, const TChartSeriesFillOptions* fillOptions,
                      const TChartSeriesLineOptions* lineOptions, const TChartSeriesPieOptions* pieOptions,
                      const TChartSeriesMarkerOptions* markerOptions, const TChartSeriesMiscOptions* miscOptions);
  ~TChartSeriesOptions() override;

  int32_t PointNumber = -1;
  std::unique_ptr<TChartSeriesFillOptions> FillOptions;
  std::unique_ptr<TChartSeriesLineOptions> LineOptions;
  std::unique_ptr<TChartSeriesPieOptions> PieOptions;
  std::unique_ptr<TChartSeriesMarkerOptions> MarkerOptions;
  std::unique_ptr<TChartSeriesMiscOptions> MiscOptions;
  // The shape options of the format's fill effect.
  IShapeOptionListConstPtr ExtraOptions;
  // The format carried DrawingML shape properties, applied to the options above.
  bool HasShapePropsStream = false;
};

// A dictionary of owned values: a value replaced or removed is freed, and all die with the list.
template <class TValue>
class TOwningOptionsList {
public:
  using TItems = std::map<int32_t, std::unique_ptr<TValue>>;

  virtual ~TOwningOptionsList() = default;

  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  bool ContainsKey(int32_t key) const { return FItems.contains(key); }
  // The value under the key, still owned by the list; null when none.
  TValue* Find(int32_t key) const {
    auto it = FItems.find(key);
    return it == FItems.end() ? nullptr : it->second.get();
  }
  // Frees the value under the key; false when there was none.
  bool Remove(int32_t key) { return FItems.erase(key) > 0; }
  // By ascending key.
  const TItems& Items() const { return FItems; }

protected:
  void Put(int32_t key, std::unique_ptr<TValue> value) {
    if (value) FItems[key] = std::move(value);
  }

private:
  TItems FItems;
};

// The per-point formats of a series, keyed by their PointNumber.
class TSeriesOptionsList : public TOwningOptionsList<TChartSeriesOptions> {
public:
  // Null does nothing; a value already under the point number is freed and replaced.
  void Add(std::unique_ptr<TChartSeriesOptions> options) {
    if (!options) return;
    const int32_t key = options->PointNumber; // read before the object moves into the list
    Put(key, std::move(options));
  }
};

// A chart font: a scale factor and the font. Fonts read from records carry scale 1.0.
struct TVevChartFont {
  double Scale = 0;
  TVevFont Font;

  // Scale 0 and the default font.
  static TVevChartFont Create() { return {0, TVevFont::Create()}; }
  // Scale -1 and the null font.
  static TVevChartFont Null() { return {-1.0, TVevFont::Null()}; }
  bool IsNull() const { return Font.IsNull(); }
  bool HasValue() const { return !IsNull(); }
  friend bool operator==(const TVevChartFont& a, const TVevChartFont& b) {
    return a.Scale == b.Scale && a.Font == b.Font;
  }
};

// The POS record of a text.
class TChartLabelPosition : public TSarvexObject {
public:
  TChartLabelPosition() = default;
  TChartLabelPosition(TChartLabelPositionMode topLeftMode, TChartLabelPositionMode bottomRightMode, int32_t x1,
                      int32_t y1, int32_t x2, int32_t y2)
      : TopLeftMode(topLeftMode), BottomRightMode(bottomRightMode), X1(x1), Y1(y1), X2(x2), Y2(y2) {}
  std::unique_ptr<TChartLabelPosition> Clone() const;

  TChartLabelPositionMode TopLeftMode{};
  TChartLabelPositionMode BottomRightMode{};
  int32_t X1 = 0;
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
};

// A title, axis label, data label or legend text block. Created empty, every number is 0 and the
// font all zeros (a null font of scale 0).
class TChartTextOptions : public TSarvexObject {
public:
  TChartTextOptions();
  ~TChartTextOptions() override;
  // Its own copies of TextFill and Position.
  std::unique_ptr<TChartTextOptions> Clone() const;

  // Position and size in 1/4000 of the chart area.
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  TVevChartFont Font;
  THVevAlignment HAlign{};
  TVVevAlignment VAlign{};
  TBackgroundMode BackgroundMode{};
  // The text colour is its FgColor.
  std::unique_ptr<TChartFillOptions> TextFill;
  // As stored in the TEXT record.
  uint8_t Rotation = 0;
  std::unique_ptr<TChartLabelPosition> Position;
};

// One legend entry of a series.
class TLegendEntryOptions : public TSarvexObject {
public:
  // Takes over the text options.
  TLegendEntryOptions(bool deleted, std::unique_ptr<TChartTextOptions> textOptions);
  ~TLegendEntryOptions() override;

  bool Deleted = false;
  std::unique_ptr<TChartTextOptions> TextOptions;
};

// Legend entries by the key the caller gives (the reader uses the series index).
class TLegendOptionsList : public TOwningOptionsList<TLegendEntryOptions> {
public:
  // Null does nothing; a value already under the key is freed and replaced.
  void Add(int32_t key, std::unique_ptr<TLegendEntryOptions> options) { Put(key, std::move(options)); }
};

// The error bars of one direction of a series.
class TChartErrorBars : public TSarvexObject {
public:
  // Takes over the line options.
  TChartErrorBars(TChartErrorBarDirection direction, TChartErrorBarBarType barType,
                  TChartErrorBarErrorType errorType, bool tShaped, double value,
                  std::unique_ptr<TChartLineOptions> lineOptions, std::u16string plusDefinition,
                  std::vector<TCellValue> plusValues, std::u16string minusDefinition,
                  std::vector<TCellValue> minusValues);
  ~TChartErrorBars() override;
  // Hands the line options to the caller and leaves none.
  std::unique_ptr<TChartLineOptions> ReleaseLineOptions() { return std::move(LineOptions); }

  TChartErrorBarDirection Direction = TChartErrorBarDirection::Vertical;
  TChartErrorBarBarType BarType = TChartErrorBarBarType::NoBars;
  TChartErrorBarErrorType ErrorType = TChartErrorBarErrorType::Percentage;
  // The bars end in a T.
  bool TShaped = false;
  // The amount of the percentage, fixed-value, standard-deviation and standard-error kinds.
  double Value = 0;
  std::unique_ptr<TChartLineOptions> LineOptions;
  // Formula texts of the custom amounts; empty when none.
  std::u16string PlusDefinition;
  std::u16string MinusDefinition;
  std::vector<TCellValue> PlusValues;
  std::vector<TCellValue> MinusValues;
};

class TChartSeries;
using IChartSeries = TChartSeries;
using IChartSeriesPtr = std::shared_ptr<TChartSeries>;

// One series of a chart: its formulas, their values and its formats.
class TChartSeries : public TRefCountObject {
public:
  // No definitions or values, indexes 0, empty option lists, no error bars.
  TChartSeries();
  TChartSeries(std::u16string titleDefinition, std::u16string dataDefinition, std::u16string categoriesDefinition,
               TCellValue titleValue, std::vector<TCellValue> dataValues, std::vector<TCellValue> categoriesValues,
               std::vector<std::u16string> dataFormats, std::vector<std::u16string> categoriesFormats,
               int32_t chartOptionsIndex, int32_t seriesIndex, int32_t seriesNumber);
  ~TChartSeries() override;

  // Formula texts with their leading "=" (or a literal name).
  const std::u16string& Get_TitleDefinition() const { return FTitleDefinition; }
  void Set_TitleDefinition(std::u16string value) { FTitleDefinition = std::move(value); }
  const std::u16string& Get_DataDefinition() const { return FDataDefinition; }
  void Set_DataDefinition(std::u16string value) { FDataDefinition = std::move(value); }
  const std::u16string& Get_CategoriesDefinition() const { return FCategoriesDefinition; }
  void Set_CategoriesDefinition(std::u16string value) { FCategoriesDefinition = std::move(value); }
  const TCellValue& Get_TitleValue() const { return FTitleValue; }
  void Set_TitleValue(TCellValue value) { FTitleValue = std::move(value); }
  const std::vector<TCellValue>& Get_DataValues() const { return FDataValues; }
  void Set_DataValues(std::vector<TCellValue> value) { FDataValues = std::move(value); }
  // Set when the values' reference covered no cells.
  bool Get_DataValuesHidden() const { return FDataValuesHidden; }
  void Set_DataValuesHidden(bool value) { FDataValuesHidden = value; }
  const std::vector<TCellValue>& Get_CategoriesValues() const { return FCategoriesValues; }
  void Set_CategoriesValues(std::vector<TCellValue> value) { FCategoriesValues = std::move(value); }
  // The number format of each value's and each category's source cell.
  const std::vector<std::u16string>& Get_DataFormats() const { return FDataFormats; }
  void Set_DataFormats(std::vector<std::u16string> value) { FDataFormats = std::move(value); }
  const std::vector<std::u16string>& Get_CategoriesFormats() const { return FCategoriesFormats; }
  void Set_CategoriesFormats(std::vector<std::u16string> value) { FCategoriesFormats = std::move(value); }
  // The chart group the series is plotted in.
  int32_t Get_ChartOptionsIndex() const { return FChartOptionsIndex; }
  void Set_ChartOptionsIndex(int32_t value) { FChartOptionsIndex = value; }
  int32_t Get_SeriesIndex() const { return FSeriesIndex; }
  void Set_SeriesIndex(int32_t value) { FSeriesIndex = value; }
  // Decides the series' default look.
  int32_t Get_SeriesNumber() const { return FSeriesNumber; }
  void Set_SeriesNumber(int32_t value) { FSeriesNumber = value; }
  // The series' own lists, changed in place; there is no setter for Options.
  TSeriesOptionsList& Get_Options() { return *FOptions; }
  const TSeriesOptionsList& Get_Options() const { return *FOptions; }
  TLegendOptionsList& Get_LegendOptions() { return *FLegendOptions; }
  const TLegendOptionsList& Get_LegendOptions() const { return *FLegendOptions; }
  // Frees the list it replaces; null leaves an empty list.
  void Set_LegendOptions(std::unique_ptr<TLegendOptionsList> value);
  // Still owned by the series; null when none.
  TChartErrorBars* Get_HorizontalErrorBars() const { return FHorizontalErrorBars.get(); }
  void Set_HorizontalErrorBars(std::unique_ptr<TChartErrorBars> value) { FHorizontalErrorBars = std::move(value); }
  TChartErrorBars* Get_VerticalErrorBars() const { return FVerticalErrorBars.get(); }
  void Set_VerticalErrorBars(std::unique_ptr<TChartErrorBars> value) { FVerticalErrorBars = std::move(value); }

private:
  std::u16string FTitleDefinition;
  std::u16string FDataDefinition;
  std::u16string FCategoriesDefinition;
  TCellValue FTitleValue;
  std::vector<TCellValue> FDataValues;
  bool FDataValuesHidden = false;
  std::vector<TCellValue> FCategoriesValues;
  std::vector<std::u16string> FDataFormats;
  std::vector<std::u16string> FCategoriesFormats;
  int32_t FChartOptionsIndex = 0;
  int32_t FSeriesIndex = 0;
  int32_t FSeriesNumber = 0;
  std::unique_ptr<TSeriesOptionsList> FOptions;
  std::unique_ptr<TLegendOptionsList> FLegendOptions;
  std::unique_ptr<TChartErrorBars> FHorizontalErrorBars;
  std::unique_ptr<TChartErrorBars> FVerticalErrorBars;
};

IChartSeriesPtr TChartSeries_Create();
IChartSeriesPtr TChartSeries_Create(std::u16string titleDefinition, std::u16string dataDefinition,
                                    std::u16string categoriesDefinition, TCellValue titleValue,
                                    std::vector<TCellValue> dataValues, std::vector<TCellValue> categoriesValues,
                                    std::vector<std::u16string> dataFormats,
                                    std::vector<std::u16string> categoriesFormats, int32_t chartOptionsIndex,
                                    int32_t seriesIndex, int32_t seriesNumber);

} // namespace sarvex
