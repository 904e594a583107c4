/*
 * Gives users of the workbook API a view of one chart: its series, groups, axes, legend, fonts,
 * labels and drawing objects. The constructor reads the chart-wide settings into members, while
 * series, groups, axes and legend are read from the records at each call. Those calls find the
 * chart through ChartSheet, which looks it up in the workbook again, so a removed chart is noticed
 * before its pointer is used. They refuse charts held as XLSX parts; object calls go to the
 * sheet's drawing. Indexes from callers start at 1 and are range-checked before use.
 */
#include "sarvex/chart/XlsChart.h"

#include <algorithm>

#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSeriesRecord.h"
#include "sarvex/chart/ChartSIIndexRecord.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/SheetObjects.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

// The drawing objects of a chart sheet; null without a drawing.
ISheetObjects* ObjectsOf(TSheet& sheet) { return sheet.Drawing ? sheet.Drawing->Objects() : nullptr; }

// Stacking from two flag bits: stacked, and stacked to 100 % on top of it.
TStackedMode StackedFrom(int32_t flags, int32_t stackedBit, int32_t percentBit) {
  // The percent bit counts only together with the stacked bit. With bits 0 and 1, flags 3 gives
  // Stacked100, 1 gives Stacked, and 2 gives NotStacked.
  if ((flags & (1 << stackedBit)) == 0) return TStackedMode::NotStacked;
  return (flags & (1 << percentBit)) != 0 ? TStackedMode::Stacked100 : TStackedMode::Stacked;
}

bool Bit(int32_t flags, int32_t bit) { return (flags & (1 << bit)) != 0; }

constexpr XlsErr ErrObjectPathNotFound{56};

// What the children of one CHARTFORMAT give its options besides the chart-type record.
struct TGroupParts {
  // The last DATAFORMAT among the children wins. Like the drop bars below, it is a plain pointer
  // into the chart's records and owns nothing.
  TChartDataFormatRecord* LastDataFormat = nullptr;
  // The first two DROPBAR records in file order; the order is kept when they are handed to the
  // drop bar options.
  TChartDropBarRecord* DropBars[2] = {nullptr, nullptr};
  // The three line options are owned here until they are moved into the options of the group.
  std::unique_ptr<TChartLineOptions> DropLines;
  std::unique_ptr<TChartLineOptions> HiLoLines;
  std::unique_ptr<TChartLineOptions> SeriesLines;
  IDataLabelPtr DefaultLabel;
  // Set by an ATTACHEDLABEL directly under the group. It is one of the two conditions for keeping
  // DefaultLabel; the other is such a record under the last DATAFORMAT.
  bool HasAttachedLabel = false;
};

} // namespace

// A caller's cell list is only borrowed and has to outlive this object; a list made here is kept
// alive by FOwnedCells. FCells must be set before ReadChart, which passes it on to read data
// labels.
TXlsChart::TXlsChart(TXlsFile& workbook, TSheet* chartSheet, const TGuid& sheetId, const ICellList* cells)
    : FWorkbook(&workbook), FChartSheet(chartSheet), FSheetId(sheetId), FCells(cells) {
  if (!FCells) {
    // An empty cell list over the workbook's globals: formulas print with its sheet names.
    FOwnedCells = std::make_unique<TCellList>(workbook.GetWorkbook().Globals.get(), nullptr, nullptr);
    FCells = FOwnedCells.get();
  }
  ReadChart();
}

TXlsChart::~TXlsChart() = default;

// 1-based, and looked up by the sheet's id at each call, so the answer follows the sheet when
// others are inserted or moved. Callers take a result below 1 as no sheet.
int32_t TXlsChart::SheetIndex() const {
  if (FWorkbook->Get_ActiveSheet() < 1) return 0; // no open file
  return FWorkbook->GetSheetIndexFromID(FSheetId);
}

// FChartSheet may point to a sheet that has since been deleted, so it is compared but not
// dereferenced here. It is returned once the host sheet, or an object in the host's drawing, is
// found to be that very sheet.
TSheet* TXlsChart::ChartSheet() const {
  if (!FChartSheet) return nullptr;
  const int32_t index = SheetIndex();
  if (index < 1) return nullptr;
  TSheet* host = FWorkbook->GetWorkbook().Sheets->Get_Item(index - 1);
  if (host == FChartSheet) return FChartSheet;
  // An embedded chart: the sheet's drawing must still hold an object carrying it.
  auto* drawing = dynamic_cast<TDrawing*>(host->Drawing.get());
  // The objects are reached through the drawing's cache; without one no object can prove that the
  // chart is still there.
  if (!drawing || !drawing->DwgCache || !drawing->DwgCache->Obj) return nullptr;
  for (TEscherClientDataRecord* client : drawing->DwgCache->Obj->Items()) {
    auto* obj = client ? dynamic_cast<RUrObj*>(client->ClientData.get()) : nullptr;
    if (obj && obj->Chart() == FChartSheet) return FChartSheet;
  }
  return nullptr;
}

// For calls that cannot go on without the chart. A chart deleted from an open workbook gives the
// same error as a closed file.
TSheet& TXlsChart::ConnectedSheet() const {
  TSheet* sheet = ChartSheet();
  if (!sheet) TVevMessages::ThrowException(VevErr::NoOpenFile);
  return *sheet;
}

// Null when the chart has left the workbook, when the sheet has no definition, or when the
// definition is not a TChartDef. The reading calls turn this into an empty result.
TChartDef* TXlsChart::ChartDefinition() const {
  TSheet* sheet = ChartSheet();
  return sheet ? dynamic_cast<TChartDef*>(sheet->Chart.get()) : nullptr;
}

// Passes silently when the chart sheet is gone, as there is nothing to test then. Calls that need
// an error in that case call ConnectedSheet first.
void TXlsChart::RefuseXlsxChart(std::u16string_view what) const {
  const auto* chart = dynamic_cast<const TVevChart*>(ChartSheet());
  if (chart && chart->GetChartSpace()) ThrowUnsupportedMember(std::u16string(what) + u" of XLSX charts");
}

// The children of the CHART record when it has any list of them, otherwise the definition's own
// list. The result may be null, which callers test.
const TChartBaseRecordList* TXlsChart::TopRecords(const TChartDef& chart) {
  if (chart.ChartRecord && chart.ChartRecord->Children) return chart.ChartRecord->Children.get();
  return chart.Records.get();
}

// The result points into the sheet's SeriesData and owns nothing, so it must not be kept beyond
// changes to the chart. If two records have the same kind, the later one is used; a kind without a
// record leaves its pointer unset.
TChartCachedData TXlsChart::CachedData(const TSheet& chartSheet) const {
  TChartCachedData cached;
  const auto* vevChart = dynamic_cast<const TVevChart*>(&chartSheet);
  if (!vevChart || !vevChart->SeriesData) return cached;
  for (int32_t i = 0; i < vevChart->SeriesData->Count(); ++i) {
    const TChartSIIndexRecord* record = vevChart->SeriesData->Get_Item(i);
    switch (record->Kind) {
    case 1: cached.Values = record; break;
    case 2: cached.Categories = record; break;
    case 3: cached.BubbleSizes = record; break;
    default: break;
    }
  }
  return cached;
}

// Walks the top records once and stores what it finds in members, so later changes to the records
// do not show in them. Without a chart definition the loop does not run and just the fallback
// fonts at the end are set.
void TXlsChart::ReadChart() {
  const TChartDef* chart = ChartDefinition();
  const TChartBaseRecordList* records = chart ? TopRecords(*chart) : nullptr;
  const int32_t sheetIndex = SheetIndex();
  const TChartCachedData cached = ChartSheet() ? CachedData(*FChartSheet) : TChartCachedData();
  const int32_t count = records ? records->Get_Count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    TBaseRecord* record = records->Get_Item(i);
    if (auto* growth = dynamic_cast<TChartPlotGrowthRecord*>(record)) {
      // The scaling is a 16.16 fixed-point number: 65536 is 1.0 and 98304 is 1.5.
      FPlotGrowthX = static_cast<double>(growth->Get_XScaling()) / 65536.0;
      FPlotGrowthY = static_cast<double>(growth->Get_YScaling()) / 65536.0;
    } else if (auto* frame = dynamic_cast<TChartFrameRecord*>(record)) {
      FBackground = frame->GetFrameOptions(FWorkbook);
    } else if (auto* defaultText = dynamic_cast<TChartDefaultTextRecord*>(record)) {
      // Only a TEXT right after it, with a font, carries a default font.
      auto* text = i + 1 < count ? dynamic_cast<TChartTextRecord*>(records->Get_Item(i + 1)) : nullptr;
      // A DEFAULTTEXT without a following TEXT, or with one that has no font, is passed over and
      // leaves its default to the fallbacks after the loop.
      auto* fontX = text ? text->FindRec<TChartFontXRecord>() : nullptr;
      if (!fontX) continue;
      const TVevChartFont font = fontX->GetFont(FWorkbook, FontScale());
      switch (defaultText->Get_AppliesTo()) {
      case 0: FDefaultLabelFont = font; break;
      case 1: FDefaultFont = font; break;
      case 2: FDefaultAxisFont = font; break;
      default: break;
      }
    } else if (auto* text = dynamic_cast<TChartTextRecord*>(record)) {
      // A TEXT right after a DEFAULTTEXT was already used as the source of a default font; without
      // this test it would also turn up as a data label.
      if (i > 0 && dynamic_cast<TChartDefaultTextRecord*>(records->Get_Item(i - 1))) continue;
      // Labels may hold formulas, which are read for a given sheet, so none are read when the
      // sheet cannot be found.
      if (sheetIndex < 1) continue;
      const TChartValueSource source{&cached, text->SeriesIndex()};
      if (IDataLabelPtr label =
              text->GetDataLabel(FWorkbook, FCells, sheetIndex, true, true, FontScale(), source))
        FDataLabels.push_back(std::move(label));
    } else if (auto* layout = dynamic_cast<TCrtLayout12ARecord*>(record)) {
      // Remembers that a layout record was there, because Get_AutoScalePlotArea then prefers its
      // answer to the SHTPROPS flag, whichever record comes first.
      FHasPlotAreaLayout = true;
      FPlotAreaLayoutOuter = !layout->CanOverlap();
    } else if (auto* props = dynamic_cast<TChartShtPropsRecord*>(record)) {
      FPlotEmptyCells = static_cast<TPlotEmptyCells>(props->Get_PlotEmptyCells());
      FShowDataInEmptyRowsAndCols = props->Get_ShowDataInEmptyRowsAndCols();
      FAutoScalePlotArea = props->Get_AutoScalePlotArea();
    }
  }

  // The order matters: the label font falls back to FDefaultFont, which must have its own fallback
  // by then. The axis font does not follow it but takes the font of the workbook's format 0.
  if (FDefaultFont.IsNull()) FDefaultFont = {1.0, TVevFont::Create()};
  if (FDefaultLabelFont.IsNull()) FDefaultLabelFont = FDefaultFont;
  if (FDefaultAxisFont.IsNull()) FDefaultAxisFont = {1.0, FWorkbook->GetFormat(0).Font};
}

// Gives one entry for each CHARTFORMAT under each AXISPARENT. The children of a group are first
// collected into parts, then the type of its chart-type record selects the options to build, and
// the entries are sorted at the end.
std::vector<IChartOptionsPtr> TXlsChart::Get_ChartOptions() {
  RefuseXlsxChart(u"chart groups");
  std::vector<IChartOptionsPtr> result;
  const TChartDef* chart = ChartDefinition();
  const TChartBaseRecordList* records = chart ? TopRecords(*chart) : nullptr;
  const int32_t sheetIndex = records ? SheetIndex() : 0;
  // FChartSheet can be dereferenced when records is set, because ChartDefinition has just found
  // the sheet in the workbook.
  const TChartCachedData cached = records ? CachedData(*FChartSheet) : TChartCachedData();

  for (auto* axisParent : records ? records->FindAllRec<TChartAxisParentRecord>() : std::vector<TChartAxisParentRecord*>{}) {
    const int32_t axisNumber = axisParent->Get_Index();
    for (auto* format : axisParent->FindAllRec<TChartChartFormatRecord>()) {
      auto* type = format->FindRec<TChartFormatBaseRecord>();
      if (!type) {
        // A group without a chart-type record still gets an entry, so the result keeps one for
        // each group.
        result.push_back(TUnknownChartOptions_Create());
        continue;
      }

      TGroupParts parts;
      const TChartBaseRecordList& children = *format->Children;
      for (int32_t i = 0; i < children.Get_Count(); ++i) {
        TBaseRecord* child = children.Get_Item(i);
        // Some records are described by their neighbour: a CHARTLINE by the LINEFORMAT after it, a
        // DEFAULTTEXT by the TEXT after it. For the last child this is null, and the casts below
        // then give null too.
        auto* next = i + 1 < children.Get_Count() ? children.Get_Item(i + 1) : nullptr;
        if (auto* dataFormat = dynamic_cast<TChartDataFormatRecord*>(child)) {
          parts.LastDataFormat = dataFormat;
        } else if (auto* dropBar = dynamic_cast<TChartDropBarRecord*>(child)) {
          // A third or later DROPBAR is ignored.
          if (!parts.DropBars[0])
            parts.DropBars[0] = dropBar;
          else if (!parts.DropBars[1])
            parts.DropBars[1] = dropBar;
        } else if (auto* chartLine = dynamic_cast<TChartChartLineRecord*>(child)) {
          auto* lineFormat = dynamic_cast<TChartLineFormatRecord*>(next);
          // Without a LINEFORMAT right behind it, a CHARTLINE adds no lines. With one,
          // GetLineFormat is called per flag, so each kind of line owns options of its own.
          if (!lineFormat) continue;
          if (chartLine->Get_HasDropLines()) parts.DropLines = lineFormat->GetLineFormat();
          if (chartLine->Get_HasHiLoLines()) parts.HiLoLines = lineFormat->GetLineFormat();
          if (chartLine->Get_HasSeriesLines()) parts.SeriesLines = lineFormat->GetLineFormat();
        } else if (auto* defaultText = dynamic_cast<TChartDefaultTextRecord*>(child)) {
          auto* text = dynamic_cast<TChartTextRecord*>(next);
          // A DEFAULTTEXT that applies to 2 is about the axis font, as in ReadChart, and not about
          // labels. Of several usable texts the last one becomes the default label.
          if (!text || defaultText->Get_AppliesTo() == 2 || sheetIndex < 1) continue;
          const TChartValueSource source{&cached, text->SeriesIndex()};
          parts.DefaultLabel = text->GetDataLabel(FWorkbook, FCells, sheetIndex, false, true, FontScale(), source);
        } else if (dynamic_cast<TChartAttachedLabelRecord*>(child)) {
          parts.HasAttachedLabel = true;
        }
      }
      // Without an attached label of the group or of its series format, no default label.
      if (!parts.HasAttachedLabel &&
          !(parts.LastDataFormat && parts.LastDataFormat->FindRec<TChartAttachedLabelRecord>()))
        parts.DefaultLabel = nullptr;

      const bool changeColors = format->Get_ChangeColorsOnEachSeries();
      const int32_t zOrder = format->Get_ZOrder();
      // Computed before the type is known, as each kind of options takes both values. They are
      // moved out in whichever branch is taken, so they are empty after the chain.
      auto seriesOptions = TChartSeriesRecord::GetSeriesOptions(FWorkbook, parts.LastDataFormat);
      auto plotArea = TChartSeriesRecord::GetPlotArea(FWorkbook, axisParent);

      if (auto* area = dynamic_cast<TChartAreaRecord*>(type)) {
        const int32_t flags = area->Get_Flags();
        result.push_back(TAreaChartOptions_Create(axisNumber, changeColors, zOrder, StackedFrom(flags, 0, 1),
                                                  Bit(flags, 2), std::move(seriesOptions), std::move(plotArea),
                                                  nullptr, std::move(parts.DefaultLabel)));
      } else if (auto* line = dynamic_cast<TChartLineRecord*>(type)) {
        const int32_t flags = line->Get_Flags();
        result.push_back(TLineChartOptions_Create(axisNumber, changeColors, zOrder, StackedFrom(flags, 0, 1),
                                                  Bit(flags, 2), std::move(seriesOptions), std::move(plotArea),
                                                  nullptr, std::move(parts.DefaultLabel)));
      } else if (auto* bar = dynamic_cast<TChartBarRecord*>(type)) {
        // Bars use bit 0 for something else than stacking, so their stacking bits are 1 and 2, not
        // 0 and 1 as for areas and lines: flags 6 gives Stacked100 and 2 gives Stacked.
        const int32_t flags = bar->Get_Flags();
        // Overlaps are stored in percent and passed on as fractions: 50 becomes 0.5.
        result.push_back(TBarChartOptions_Create(
            axisNumber, changeColors, zOrder, bar->Get_BarOverlap() / 100.0, bar->Get_CategoriesOverlap() / 100.0,
            Bit(flags, 0), StackedFrom(flags, 1, 2), Bit(flags, 3), std::move(seriesOptions), std::move(plotArea),
            std::move(parts.DefaultLabel), std::move(parts.SeriesLines)));
      } else if (auto* pie = dynamic_cast<TChartPieRecord*>(type)) {
        const int32_t flags = pie->Get_Flags();
        std::unique_ptr<TChartLineOptions> leaderLines;
        // Leader lines are read only when flag bit 1 is set. The LINEFORMAT gives the basic line,
        // and the shape property streams are then applied over it, so without a LINEFORMAT the
        // streams are not used.
        if (Bit(flags, 1)) {
          if (auto* lineFormat = format->FindRec<TChartLineFormatRecord>()) leaderLines = lineFormat->GetLineFormat();
          if (leaderLines)
            for (auto* stream : format->FindAllRec<TChartShapePropsStreamRecord>())
              stream->FillLine(leaderLines.get(), FWorkbook);
        }
        result.push_back(TPieChartOptions_Create(axisNumber, changeColors, zOrder, pie->Get_FirstSliceAngle(),
                                                 pie->Get_DonutRadius(), Bit(flags, 0), Bit(flags, 1),
                                                 std::move(leaderLines), std::move(seriesOptions),
                                                 std::move(plotArea), std::move(parts.DefaultLabel)));
      } else if (auto* scatter = dynamic_cast<TChartScatterRecord*>(type)) {
        // In the options built below, a bubble size of 2 means width; any other value is taken as
        // area.
        const int32_t flags = scatter->Get_Flags();
        result.push_back(TScatterChartOptions_Create(
            axisNumber, changeColors, zOrder, std::move(seriesOptions), std::move(plotArea),
            scatter->Get_PercentOfLargestBubble(),
            scatter->Get_BubbleSize() == 2 ? TBubbleSizeType::Width : TBubbleSizeType::Area, Bit(flags, 0),
            Bit(flags, 1), Bit(flags, 2), std::move(parts.DefaultLabel)));
      } else {
        // Radar, surface and other groups: only the common properties.
        result.push_back(std::make_shared<TChartOptions>(TChartType::Unknown, changeColors, zOrder, axisNumber,
                                                         std::move(seriesOptions), std::move(plotArea),
                                                         std::move(parts.DefaultLabel)));
      }

      // Area and line groups get the bars and lines that join their series.
      if (auto* areaLine = dynamic_cast<TAreaLineChartOptions*>(result.back().get())) {
        std::unique_ptr<TChartOneDropBar> bars[2];
        for (int32_t k = 0; k < 2; ++k)
          if (parts.DropBars[k])
            bars[k] = std::make_unique<TChartOneDropBar>(parts.DropBars[k]->GetFrame(FWorkbook),
                                                         parts.DropBars[k]->Get_GapWidth());
        // Set only when at least one of the four parts exists; a missing part is passed as null.
        if (bars[0] || bars[1] || parts.DropLines || parts.HiLoLines)
          areaLine->Set_DropBars(std::make_unique<TChartDropBars>(std::move(parts.DropLines),
                                                                  std::move(parts.HiLoLines), std::move(bars[0]),
                                                                  std::move(bars[1])));
      }
    }
  }

  // Callers always get at least one entry, even for a chart without records.
  if (result.empty()) result.push_back(TUnknownChartOptions_Create());
  // The sort is stable, so groups the comparer treats as equal stay in record order.
  std::stable_sort(result.begin(), result.end(), TChartOptionsComparer());
  return result;
}

// A layout record, when there was one, decides over the flag from SHTPROPS.
bool TXlsChart::Get_AutoScalePlotArea() const {
  return FHasPlotAreaLayout ? FPlotAreaLayoutOuter : FAutoScalePlotArea;
}

void TXlsChart::Set_AutoScalePlotArea(bool value) {
  // Read back as set: a layout aimed at the inner plot area would otherwise answer false.
  FAutoScalePlotArea = value;
  // After setting false the getter goes by FAutoScalePlotArea, which is false; after setting true
  // it goes by FPlotAreaLayoutOuter, which the next line makes true.
  FHasPlotAreaLayout = value;
  if (value) FPlotAreaLayoutOuter = true;
}

// Answers 0 when the chart is gone or has no definition. The range checks of the series calls
// build on this: with 0 series no index passes.
int32_t TXlsChart::Get_SeriesCount() {
  RefuseXlsxChart(u"series");
  const TChartDef* chart = ChartDefinition();
  return chart ? chart->Get_Cache()->SeriesRecords->Get_Count() : 0;
}

// Unlike the series count, this throws when the chart is no longer in the workbook; a chart
// without a drawing has 0 objects.
int32_t TXlsChart::Get_ObjectCount() {
  ISheetObjects* objects = ObjectsOf(ConnectedSheet());
  return objects ? objects->ObjectCount() : 0;
}

IChartSeriesPtr TXlsChart::GetSeries(int32_t index, bool getDefinitions, bool getValues, bool getOptions) {
  TSheet& sheet = ConnectedSheet();
  RefuseXlsxChart(u"series");
  TExcelFile::CheckRange(index, 1, Get_SeriesCount(), TVevParam::SeriesIndex);
  const TChartCachedData cached = CachedData(sheet);
  // ChartDefinition is not null here: without a definition the series count is 0 and the range
  // check has already thrown.
  const TChartSeriesRecord* record = ChartDefinition()->Get_Cache()->SeriesRecords->Get_Item(index - 1);
  return record->GetValuesAndDefinition(FWorkbook, FCells, SheetIndex(), getDefinitions, getValues, getOptions,
                                        FontScale(), &cached);
}

void TXlsChart::SetSeries(int32_t index, const TChartSeries& series) {
  // Called for its exception alone, and ahead of RefuseXlsxChart, which lets a missing sheet pass.
  ConnectedSheet();
  RefuseXlsxChart(u"series");
  TExcelFile::CheckRange(index, 1, Get_SeriesCount(), TVevParam::SeriesIndex);
  TChartCache* cache = ChartDefinition()->Get_Cache();
  cache->SeriesRecords->Get_Item(index - 1)->SetDefinition(FWorkbook, series, SheetIndex(), cache);
}

int32_t TXlsChart::AddSeries(const TChartSeries& series) {
  ConnectedSheet();
  RefuseXlsxChart(u"series");
  TChartDef* chart = ChartDefinition();
  // A chart without its CHART record has nowhere to put a series.
  if (!chart || !chart->ChartRecord) ThrowUnsupportedMember(u"series of a chart without chart records");
  // The record is built against the same cache that holds the existing series, and the definition
  // then takes it over.
  chart->AddSeries(TChartSeriesRecord::CreateFromData(FWorkbook, series, SheetIndex(), chart->Get_Cache()));
  // Appended after the last series: its 1-based index is the new count.
  return Get_SeriesCount();
}

void TXlsChart::DeleteSeries(int32_t index) {
  TSheet& sheet = ConnectedSheet();
  RefuseXlsxChart(u"series");
  TExcelFile::CheckRange(index, 1, Get_SeriesCount(), TVevParam::SeriesIndex);
  // The definition counts from 0, but SeriesData below takes the 1-based index and subtracts one
  // itself: for index 3, both end up dropping position 2.
  ChartDefinition()->DeleteSeries(index - 1);
  // The values cached for the series go with it, so later series keep their own.
  if (auto* vevChart = dynamic_cast<TVevChart*>(&sheet); vevChart && vevChart->SeriesData)
    vevChart->SeriesData->DeleteSeries(index);
}

std::vector<IChartAxisPtr> TXlsChart::GetChartAxis() {
  RefuseXlsxChart(u"axes");
  TChartDef* chart = ChartDefinition();
  if (!chart) return {};
  // Reached only with a definition, which means that ChartSheet has confirmed FChartSheet.
  const TChartCachedData cached = CachedData(*FChartSheet);
  return chart->GetChartAxis(FWorkbook, SheetIndex(), FCells, FontScale(), TChartValueSource{&cached, -1});
}

IChartLegendPtr TXlsChart::GetChartLegend() {
  RefuseXlsxChart(u"legends");
  TChartDef* chart = ChartDefinition();
  // A chart without a definition answers null, as a chart without a legend may; it is not an
  // error.
  return chart ? chart->GetChartLegend(FWorkbook, FontScale()) : nullptr;
}

void TXlsChart::RemoveChartLegend() {
  RefuseXlsxChart(u"legends");
  // Nothing happens when the chart has no definition.
  if (TChartDef* chart = ChartDefinition()) chart->RemoveChartLegend();
}

void TXlsChart::SetDataLabels(std::vector<IDataLabelPtr> /*labels*/) {
  // The chart records cannot take free labels yet: refused rather than kept only here and lost
  // at the next save.
  ThrowUnsupportedMember(u"chart data labels");
}

std::unique_ptr<TObjectProperties> TXlsChart::GetObjectProperties(int32_t objectIndex, bool getShapeOptions) {
  ISheetObjects* objects = ObjectsOf(ConnectedSheet());
  // Without a drawing the upper limit is 0, so no index passes and objects is not null on the next
  // line.
  TExcelFile::CheckRange(objectIndex, 1, objects ? objects->ObjectCount() : 0, TVevParam::ObjectIndex);
  return objects->GetObjectProperties(objectIndex - 1, u"", *FWorkbook, getShapeOptions);
}

void TXlsChart::SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const std::u16string& text) {
  // Wraps the plain text and shares the rich-text path, so checks and errors are the same for
  // both.
  SetObjectText(objectIndex, objectPath, TRichString(text));
}

void TXlsChart::SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TRichString& text) {
  ISheetObjects* objects = ObjectsOf(ConnectedSheet());
  TExcelFile::CheckRangeObjPath(objectPath, objectIndex, 1, objects ? objects->ObjectCount() : 0,
                                TVevParam::ObjectIndex);
  // The range check also looks at the object path, so it is not relied on to rule out a missing
  // drawing; this test keeps the call below from using a null pointer.
  if (!objects) XlsMessages::ThrowException(ErrObjectPathNotFound, {std::u16string(objectPath)});
  objects->SetObjectText(objectIndex - 1, objectPath, text, *FWorkbook);
}

void TXlsChart::SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TDrawingRichString& text) {
  // Takes the same steps as the TRichString overload and differs in the text type alone; keep the
  // two alike.
  ISheetObjects* objects = ObjectsOf(ConnectedSheet());
  TExcelFile::CheckRangeObjPath(objectPath, objectIndex, 1, objects ? objects->ObjectCount() : 0,
                                TVevParam::ObjectIndex);
  if (!objects) XlsMessages::ThrowException(ErrObjectPathNotFound, {std::u16string(objectPath)});
  objects->SetObjectText(objectIndex - 1, objectPath, text, *FWorkbook);
}

void TXlsChart::DeleteObject(int32_t objectIndex) {
  TSheet& sheet = ConnectedSheet();
  ISheetObjects* objects = ObjectsOf(sheet);
  TExcelFile::CheckRange(objectIndex, 1, objects ? objects->ObjectCount() : 0, TVevParam::ObjectIndex);
  // The check above has ruled out a null objects, since its upper limit is 0 without a drawing.
  objects->DeleteObject(objectIndex - 1, u"", sheet.Notes.get());
}

void TXlsChart::GetImage(int32_t imageIndex, std::u16string_view objectPath, bool byObjectIndex,
                         TXlsImgType& imageType, TStream& output) {
  ISheetObjects* objects = ObjectsOf(ConnectedSheet());
  // imageIndex counts either objects or images. In a drawing of 5 objects with 2 images, 1 to 5 is
  // the range by object index and 1 to 2 the range by image index. The path takes part in the
  // check only for object indexes.
  if (byObjectIndex)
    TExcelFile::CheckRangeObjPath(objectPath, imageIndex, 1, objects ? objects->ObjectCount() : 0,
                                  TVevParam::ImageIndex);
  else
    TExcelFile::CheckRange(imageIndex, 1, objects ? objects->ImageCount() : 0, TVevParam::ImageIndex);
  // Needed for the lookup by object index, whose check depends on the path as well; in the other
  // branch a missing drawing has already failed the range check.
  if (!objects) XlsMessages::ThrowException(ErrObjectPathNotFound, {std::u16string(objectPath)});
  imageType = objects->GetImage(imageIndex - 1, objectPath, byObjectIndex, output);
}

void TXlsChart::AddAutoShape(const TShapeProperties& properties) {
  TSheet& sheet = ConnectedSheet();
  // A TVevChart decides for itself whether the shape becomes a user shape of an XLSX chart part or
  // an object in the sheet's drawing. Any other sheet gets it in its drawing, which is made if
  // there is none.
  if (auto* chart = dynamic_cast<TVevChart*>(&sheet)) {
    chart->AddAutoShape(*FWorkbook, SheetIndex(), properties);
    return;
  }
  ISheetObjects* objects = sheet.EnsureDrawing(false).Objects();
  if (!objects) ThrowUnsupportedMember(u"drawing objects");
  objects->AddAutoShape(properties, *FWorkbook);
}

} // namespace sarvex
