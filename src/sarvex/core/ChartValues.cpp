/*
 * Builds and copies the option objects of a chart series and creates the series themselves. Copies
 * are deep for the parts held by owning pointers, and a part that is null stays null in the copy.
 * Constructors that receive a unique_ptr take ownership, while TChartSeriesOptions takes plain
 * pointers and copies what they point to. A series starts with empty option and legend lists, and
 * TChartSeries_Create hands it out under shared ownership.
 */
#include "sarvex/core/ChartValues.h"

namespace sarvex {

std::unique_ptr<TChartFillOptions> TChartFillOptions::Clone() const { return std::make_unique<TChartFillOptions>(*this); }

// Builds the series class although the return type is the base class. Copying as TChartFillOptions
// would slice off whatever the series class adds.
std::unique_ptr<TChartFillOptions> TChartSeriesFillOptions::Clone() const {
  return std::make_unique<TChartSeriesFillOptions>(*this);
}

std::unique_ptr<TChartLineOptions> TChartLineOptions::Clone() const { return std::make_unique<TChartLineOptions>(*this); }

// As with the fill options, the copy is made as the series class so that nothing is sliced away.
std::unique_ptr<TChartLineOptions> TChartSeriesLineOptions::Clone() const {
  return std::make_unique<TChartSeriesLineOptions>(*this);
}

std::unique_ptr<TChartSeriesPieOptions> TChartSeriesPieOptions::Clone() const {
  return std::make_unique<TChartSeriesPieOptions>(*this);
}

// Takes over lineOptions, which may be null. The four flags stand side by side as automatic fill,
// automatic border, no fill, no border; swapping two of them still compiles, so call sites must
// keep this order.
TChartSeriesMarkerOptions::TChartSeriesMarkerOptions(std::unique_ptr<TChartLineOptions> lineOptions,
                                                     IFillStylePtr fill, TChartMarkerType markerType,
                                                     bool automaticFill, bool automaticBorder, bool noFill,
                                                     bool noBorder, int32_t markerSize, TUISize pictureSize)
    : LineOptions(std::move(lineOptions)), Fill(std::move(fill)), MarkerType(markerType),
      AutomaticBorder(automaticBorder), AutomaticFill(automaticFill), NoFill(noFill), NoBorder(noBorder),
      MarkerSize(markerSize), PictureSize(pictureSize) {}

// Destroying what a unique_ptr owns requires its complete type, which is available at this point.
TChartSeriesMarkerOptions::~TChartSeriesMarkerOptions() = default;

std::unique_ptr<TChartSeriesMarkerOptions> TChartSeriesMarkerOptions::Clone() const {
  // The line options are cloned so that changing one marker's line leaves the other alone. Fill is
  // passed on as the same pointer, so both markers refer to one fill style.
  auto result = std::make_unique<TChartSeriesMarkerOptions>(LineOptions ? LineOptions->Clone() : nullptr, Fill,
                                                            MarkerType, AutomaticFill, AutomaticBorder, NoFill,
                                                            NoBorder, MarkerSize, PictureSize);
  // AutomaticShape is not a constructor argument and has to be carried over separately; without
  // this line the copy would fall back to the default. Another field left out of the constructor
  // needs the same treatment.
  result->AutomaticShape = AutomaticShape;
  return result;
}

std::unique_ptr<TChartSeriesMiscOptions> TChartSeriesMiscOptions::Clone() const {
  return std::make_unique<TChartSeriesMiscOptions>(*this);
}

// The arguments are only read and stay with the caller, who may free them afterwards. Each may be
// null, and the matching part is then left unset.
TChartSeriesOptions::TChartSeriesOptions(int32_t pointNumber, const TChartSeriesFillOptions* fillOptions,
                                         const TChartSeriesLineOptions* lineOptions,
                                         const TChartSeriesPieOptions* pieOptions,
                                         const TChartSeriesMarkerOptions* markerOptions,
                                         const TChartSeriesMiscOptions* miscOptions)
    : PointNumber(pointNumber) {
  // Copied by their own class: the arguments are typed as the series kinds already.
  if (fillOptions) FillOptions = std::make_unique<TChartSeriesFillOptions>(*fillOptions);
  if (lineOptions) LineOptions = std::make_unique<TChartSeriesLineOptions>(*lineOptions);
  if (pieOptions) PieOptions = pieOptions->Clone();
  // Goes through Clone, not a plain copy, because a marker owns line options that must be
  // duplicated along with it.
  if (markerOptions) MarkerOptions = markerOptions->Clone();
  if (miscOptions) MiscOptions = miscOptions->Clone();
}

TChartSeriesOptions::~TChartSeriesOptions() = default;

std::unique_ptr<TChartLabelPosition> TChartLabelPosition::Clone() const {
  return std::make_unique<TChartLabelPosition>(*this);
}

namespace {
// The font of text options created empty: every field zero, which is a null font.
TVevChartFont ZeroChartFont() {
  // Every field is assigned by hand, so the result does not depend on the defaults of
  // TVevChartFont.
  TVevChartFont font;
  font.Scale = 0;
  font.Font.Name.clear();
  font.Font.Size20 = 0;
  font.Font.Color = TExcelColor();
  font.Font.Style = TVevFontStyles::None;
  font.Font.Underline = TVevUnderline::None;
  font.Font.Family = 0;
  font.Font.CharSet = 0;
  font.Font.Scheme = TFontScheme::None;
  return font;
}
} // namespace

// Starts from the null font, so text options whose font was never assigned can be told from those
// with a real one.
TChartTextOptions::TChartTextOptions() : Font(ZeroChartFont()) {}

TChartTextOptions::~TChartTextOptions() = default;

// Copies field by field into a fresh object, whose null font is then overwritten. A field added to
// the class must be added here too, or copies will silently lose it.
std::unique_ptr<TChartTextOptions> TChartTextOptions::Clone() const {
  auto result = std::make_unique<TChartTextOptions>();
  result->X = X;
  result->Y = Y;
  result->Width = Width;
  result->Height = Height;
  result->Font = Font;
  result->HAlign = HAlign;
  result->VAlign = VAlign;
  result->BackgroundMode = BackgroundMode;
  // Fill and position are owned by their text options, so each gets its own clone; a null one
  // stays null.
  result->TextFill = TextFill ? TextFill->Clone() : nullptr;
  result->Rotation = Rotation;
  result->Position = Position ? Position->Clone() : nullptr;
  return result;
}

// Takes over textOptions; the caller's pointer is empty afterwards. A null pointer is stored as it
// is.
TLegendEntryOptions::TLegendEntryOptions(bool deleted, std::unique_ptr<TChartTextOptions> textOptions)
    : Deleted(deleted), TextOptions(std::move(textOptions)) {}

TLegendEntryOptions::~TLegendEntryOptions() = default;

// Strings and vectors arrive by value and are moved into place, so a caller that passes
// temporaries pays for no copy. The arguments pair each definition with its values, plus before
// minus. Nothing here checks that the values match their definition or suit the error type.
TChartErrorBars::TChartErrorBars(TChartErrorBarDirection direction, TChartErrorBarBarType barType,
                                 TChartErrorBarErrorType errorType, bool tShaped, double value,
                                 std::unique_ptr<TChartLineOptions> lineOptions, std::u16string plusDefinition,
                                 std::vector<TCellValue> plusValues, std::u16string minusDefinition,
                                 std::vector<TCellValue> minusValues)
    : Direction(direction), BarType(barType), ErrorType(errorType), TShaped(tShaped), Value(value),
      LineOptions(std::move(lineOptions)), PlusDefinition(std::move(plusDefinition)),
      MinusDefinition(std::move(minusDefinition)), PlusValues(std::move(plusValues)),
      MinusValues(std::move(minusValues)) {}

TChartErrorBars::~TChartErrorBars() = default;

// Both lists exist from the start, so a new series can be filled without a null check.
TChartSeries::TChartSeries()
    : FOptions(std::make_unique<TSeriesOptionsList>()), FLegendOptions(std::make_unique<TLegendOptionsList>()) {}

// Stores the definitions, cached values and formats as given, without comparing their lengths. The
// last three integers are the chart options index, the series index and the series number, in that
// order; the compiler will not notice a swap. Options and legend entries are not arguments: both
// lists start empty and are filled later.
TChartSeries::TChartSeries(std::u16string titleDefinition, std::u16string dataDefinition,
                           std::u16string categoriesDefinition, TCellValue titleValue,
                           std::vector<TCellValue> dataValues, std::vector<TCellValue> categoriesValues,
                           std::vector<std::u16string> dataFormats, std::vector<std::u16string> categoriesFormats,
                           int32_t chartOptionsIndex, int32_t seriesIndex, int32_t seriesNumber)
    : FTitleDefinition(std::move(titleDefinition)), FDataDefinition(std::move(dataDefinition)),
      FCategoriesDefinition(std::move(categoriesDefinition)), FTitleValue(std::move(titleValue)),
      FDataValues(std::move(dataValues)), FCategoriesValues(std::move(categoriesValues)),
      FDataFormats(std::move(dataFormats)), FCategoriesFormats(std::move(categoriesFormats)),
      FChartOptionsIndex(chartOptionsIndex), FSeriesIndex(seriesIndex), FSeriesNumber(seriesNumber),
      FOptions(std::make_unique<TSeriesOptionsList>()), FLegendOptions(std::make_unique<TLegendOptionsList>()) {}

TChartSeries::~TChartSeries() = default;

// Passing null empties the legend options by installing a new list. References taken from the
// previous list must not be used after this call.
void TChartSeries::Set_LegendOptions(std::unique_ptr<TLegendOptionsList> value) {
  // One owner: the replaced list dies here; the getter never hands out null.
  FLegendOptions = value ? std::move(value) : std::make_unique<TLegendOptionsList>();
}

IChartSeriesPtr TChartSeries_Create() { return std::make_shared<TChartSeries>(); }

// Each string, vector and value is moved on to the constructor; without the moves every named
// parameter would be copied a second time. The argument order is the constructor's own, so the two
// lists must change together.
IChartSeriesPtr TChartSeries_Create(std::u16string titleDefinition, std::u16string dataDefinition,
                                    std::u16string categoriesDefinition, TCellValue titleValue,
                                    std::vector<TCellValue> dataValues, std::vector<TCellValue> categoriesValues,
                                    std::vector<std::u16string> dataFormats,
                                    std::vector<std::u16string> categoriesFormats, int32_t chartOptionsIndex,
                                    int32_t seriesIndex, int32_t seriesNumber) {
  return std::make_shared<TChartSeries>(std::move(titleDefinition), std::move(dataDefinition),
                                        std::move(categoriesDefinition), std::move(titleValue), std::move(dataValues),
                                        std::move(categoriesValues), std::move(dataFormats),
                                        std::move(categoriesFormats), chartOptionsIndex, seriesIndex, seriesNumber);
}

} // namespace sarvex
