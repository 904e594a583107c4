// The chart object of the workbook API over a chart block: chart groups, fonts and settings read
// when it is made, series edits in the stored chart, and index checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChartBlock.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/XlsChart.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using namespace sarvex::test;
using morvaine::runtime::TMemoryStream;

namespace {

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// The first vector is taken by value, so it can be extended and returned without touching the
// caller's data.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// CHARTFORMAT: reserved rectangle, flags, drawing order.
TChartRec ChartFormat(int zOrder) { return {0x1014, Cat(Zeros(16), Words({0, zOrder}))}; }
// AXISPARENT: axis group index and its rectangle.
TChartRec AxisParent(int index) { return {0x1041, Cat(Words({index}), Zeros(16))}; }
// Begin and end records have no data; they enclose the children of the record just before them, so
// each begin in a test list needs its end.
TChartRec ChartBegin() { return {0x1033, {}}; }
TChartRec ChartEnd() { return {0x1034, {}}; }
// LINEFORMAT: red, dash, medium weight, automatic flag clear.
TChartRec RedDashLine() { return {0x1007, Cat({0xFF, 0, 0, 0}, Words({1, 1, 0, 0}))}; }

// A worksheet of a new workbook holding a chart read from records, and a chart object over it.
struct TChartBook {
  // The cells are filled before the chart is loaded: A1 to A3 hold 10, 20 and 30, which the series
  // tests read back. An empty record list leaves the sheet without a stored chart.
  explicit TChartBook(std::vector<TChartRec> records) {
    Xls.NewFile(1);
    for (int32_t r = 1; r <= 3; ++r) Xls.SetCellValue(1, r, 1, TCellValue(static_cast<double>(r * 10)), -1);
    if (!records.empty()) {
      // The leading chart record is added here, so the lists in the tests start at the begin
      // record.
      records.insert(records.begin(), TChartRec{0x1002, Zeros(16)});
      // The workbook's own globals are passed in, so font indexes in the records refer to this
      // workbook's fonts.
      TChartRead read(records, Xls.GetWorkbook().Globals.get());
      read.Load();
      Sheet().Chart = std::move(read.Chart);
    }
  }
  // The sheet list counts from 0, while the workbook API used above counts from 1.
  TSheet& Sheet() { return *Xls.GetWorkbook().Sheets->Get_Item(0); }
  // Each call makes a new object over the same stored chart, which lets a test compare two views
  // of one sheet.
  std::shared_ptr<TXlsChart> MakeChart() {
    return std::make_shared<TXlsChart>(Xls, &Sheet(), Sheet().SheetGuid, Sheet().Cells.get());
  }
  TXlsFile Xls;
};

// Gives the text of a library exception, or an empty string if the action ends normally. Other
// exception types pass through and fail the test.
std::u16string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    const std::string what = e.what();
    // Each byte becomes one UTF-16 unit, which fits the plain ASCII messages compared here.
    return std::u16string(what.begin(), what.end());
  }
  return u"";
}

} // namespace

TEST(XlsChart, GroupsComeByDrawingOrderWithTheirTypeOptions) {
  // The stream holds the bar group first with drawing order 1, then the line group with 0, then a
  // radar group with 2 on the second axis group. The expected result is line, bar, radar, so the
  // order comes from the ChartFormat value and not from the position in the file.
  TChartBook book({ChartBegin(),
                   AxisParent(0), ChartBegin(),
                   ChartFormat(1), ChartBegin(), {0x1017, Words({-25, 150, 0x03})}, ChartEnd(), // horizontal, stacked bars
                   ChartFormat(0), ChartBegin(), {0x1018, Words({0x03})},                   // lines stacked to 100 %
                   {0x103D, Words({150})}, {0x103D, Words({50})},                      // up and down bars
                   {0x101C, Words({1})}, RedDashLine(),                                 // high-low lines
                   ChartEnd(),
                   ChartEnd(),
                   AxisParent(1), ChartBegin(), ChartFormat(2), ChartBegin(), {0x103E, Words({0, 0})}, ChartEnd(), ChartEnd(),
                   ChartEnd()});
  const auto groups = book.MakeChart()->Get_ChartOptions();
  ASSERT_EQ(groups.size(), 3u);

  // The cast gives null for another group type, and the assertion then ends the test before the
  // pointer is used.
  auto* line = dynamic_cast<TLineChartOptions*>(groups[0].get());
  ASSERT_TRUE(line);
  // For lines, 0x03 joins the stacked bit 0x01 and the 100 % bit 0x02.
  EXPECT_EQ(line->Get_StackedMode(), TStackedMode::Stacked100);
  EXPECT_EQ(line->Get_AxisNumber(), 0);
  ASSERT_TRUE(line->Get_DropBars());
  const TChartDropBars& bars = *line->Get_DropBars();
  ASSERT_TRUE(bars.UpBar && bars.DownBar && bars.HiLoLines);
  // The two drop bar records look alike; the first is the up bar and the second the down bar, so
  // 150 and 50 must not change places.
  EXPECT_EQ(bars.UpBar->GapWidth, 150);
  EXPECT_EQ(bars.DownBar->GapWidth, 50);
  // The line record has value 1, which means high-low lines, so drop lines stay unset.
  EXPECT_FALSE(bars.DropLines);
  // Style and colour come from the line format that follows the high-low record: its first word 1
  // is a dash, and the bytes FF 0 0 are red.
  EXPECT_EQ(bars.HiLoLines->Style, TChartLineStyle::Dash);
  EXPECT_EQ(bars.HiLoLines->Color.ToArgb(), TUIColor::FromArgb(255, 0, 0).ToArgb());
  EXPECT_FALSE(line->Get_DefaultLabel()); // no attached label anywhere

  auto* bar = dynamic_cast<TBarChartOptions*>(groups[1].get());
  ASSERT_TRUE(bar);
  // For bars the same 0x03 means something else: bit 0x01 is horizontal and bit 0x02 is stacked.
  EXPECT_TRUE(bar->Get_Horizontal());
  EXPECT_EQ(bar->Get_StackedMode(), TStackedMode::Stacked);
  // The record holds percentages and the property a fraction: -25 becomes -0.25 with its sign
  // kept, and the gap of 150 becomes 1.5.
  EXPECT_DOUBLE_EQ(bar->Get_BarOverlap(), -0.25);
  EXPECT_DOUBLE_EQ(bar->Get_CategoriesGap(), 1.5);

  // A radar group: only the common properties, on the secondary axis group.
  EXPECT_EQ(groups[2]->Get_ChartType(), TChartType::Unknown);
  EXPECT_EQ(groups[2]->Get_ZOrder(), 2);
  EXPECT_EQ(groups[2]->Get_AxisNumber(), 1);
}

TEST(XlsChart, ChartWithoutRecordsHasOneUnknownGroupAndDefaultFonts) {
  TChartBook book({});
  auto chart = book.MakeChart();
  const auto groups = chart->Get_ChartOptions();
  // The list has one entry even without records, so callers can read the first group without a
  // check.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->Get_ChartType(), TChartType::Unknown);
  EXPECT_EQ(chart->Get_DefaultFont().Font.Name, u"Arial");
  // Size20 counts twentieths of a point, so 200 is 10 points.
  EXPECT_EQ(chart->Get_DefaultFont().Font.Size20, 200);
  EXPECT_EQ(chart->Get_DefaultFont().Scale, 1.0);
  // Label and axis fonts fall back differently: labels take the chart's default font, axes take
  // the font of the workbook's format 0.
  EXPECT_TRUE(chart->Get_DefaultLabelFont() == chart->Get_DefaultFont());
  EXPECT_TRUE(chart->Get_DefaultAxisFont().Font == book.Xls.GetFormat(0).Font);
  EXPECT_EQ(chart->Get_SeriesCount(), 0);
  EXPECT_FALSE(chart->Get_Background());
}

TEST(XlsChart, SettingsReadWhenMadeAndChangedOnlyInTheObject) {
  // Growth values are 16.16 fixed point with the fraction word first, so the words 0, 2 read as
  // 2.0 and 0, 1 as 1.0.
  TChartBook book({ChartBegin(),
                   {0x1064, Cat(Words({0, 2}), Words({0, 1}))}, // plot growth 2.0 by 1.0
                   {0x1044, Words({0x0002, 2})},                 // hidden data left out, empty cells interpolated
                   {0x1024, Words({1})}, {0x1025, Zeros(32)}, ChartBegin(), {0x1026, Words({0})}, ChartEnd(),
                   ChartEnd()});
  auto chart = book.MakeChart();
  // The two growth values differ, and the expected scale is 1.0, so the larger one does not decide
  // it.
  EXPECT_EQ(chart->FontScale(), 1.0);
  EXPECT_EQ(chart->Get_PlotEmptyCells(), TPlotEmptyCells::Interpolated);
  // The stored bit has the opposite sense of the property: 0x0002 set means visible cells only, so
  // the property reads false.
  EXPECT_FALSE(chart->Get_ShowDataInEmptyRowsAndCols());
  EXPECT_TRUE(chart->Get_AutoScalePlotArea());
  // The TEXT after DEFAULTTEXT carries the default font (workbook font 0) and is no free label.
  EXPECT_EQ(chart->Get_DefaultFont().Font, book.Xls.GetFont(0));
  EXPECT_EQ(chart->Get_DefaultFont().Scale, 1.0);
  EXPECT_TRUE(chart->GetDataLabels().empty());

  // Made before the first setter runs, so the checks below show that two objects over one chart
  // share no live settings.
  auto second = book.MakeChart();
  chart->Set_ShowDataInEmptyRowsAndCols(true);
  EXPECT_FALSE(second->Get_ShowDataInEmptyRowsAndCols());
  chart->Set_AutoScalePlotArea(false);
  EXPECT_FALSE(chart->Get_AutoScalePlotArea());
  EXPECT_TRUE(second->Get_AutoScalePlotArea());
}

TEST(XlsChart, SeriesAddedReadAndDeletedByOneBasedIndex) {
  TChartBook book({ChartBegin(), AxisParent(0), ChartBegin(), ChartFormat(0), ChartBegin(), {0x1018, Words({0})}, ChartEnd(), ChartEnd(),
                   ChartEnd()});
  auto chart = book.MakeChart();
  // Only the start of the message is compared, since more text may follow the parameter name.
  const std::u16string invalidIndex = u"Invalid value for parameter \"SeriesIndex\"";
  // Without series even index 1 is out of range.
  EXPECT_EQ(MessageOf([&] { chart->GetSeries(1, true, true, false); }).substr(0, invalidIndex.size()), invalidIndex);

  auto first = TChartSeries_Create(u"=Sheet1!$A$1", u"=Sheet1!$A$1:$A$3", u"", TCellValue(), {}, {}, {}, {}, 0, 0, 0);
  auto second = TChartSeries_Create(u"", u"=Sheet1!$A$2:$A$3", u"", TCellValue(), {}, {}, {}, {}, 0, 1, 1);
  // The result is the 1-based index of the new series, which is also the count after adding.
  EXPECT_EQ(chart->AddSeries(*first), 1);
  EXPECT_EQ(chart->AddSeries(*second), 2);
  EXPECT_EQ(chart->Get_SeriesCount(), 2);

  // The first flag asks for the formulas and the second for the cell values; both are needed for
  // the checks below.
  auto read = chart->GetSeries(2, true, true, false);
  EXPECT_EQ(read->Get_DataDefinition(), u"=Sheet1!$A$2:$A$3");
  ASSERT_EQ(read->Get_DataValues().size(), 2u);
  // The range A2:A3 holds 20 and 30, so the second value is the one in row 3.
  EXPECT_EQ(read->Get_DataValues()[1], TCellValue(30.0));
  // With two series, 0 and 3 are the nearest indexes outside the valid range 1 to 2.
  for (int32_t bad : {0, 3})
    EXPECT_EQ(MessageOf([&] { chart->GetSeries(bad, true, false, false); }).substr(0, invalidIndex.size()),
              invalidIndex)
        << bad;

  chart->DeleteSeries(1);
  ASSERT_EQ(chart->Get_SeriesCount(), 1);
  // Deleting the first series moves the second down to index 1; its formula shows which of the two
  // was kept.
  EXPECT_EQ(chart->GetSeries(1, true, false, false)->Get_DataDefinition(), u"=Sheet1!$A$2:$A$3");
}

TEST(XlsChart, AViewWhoseSheetIsGoneIsNoLongerConnected) {
  TChartBook book({ChartBegin(), AxisParent(0), ChartBegin(), ChartFormat(0), ChartBegin(), {0x1018, Words({0})}, ChartEnd(), ChartEnd(),
                   ChartEnd()});
  book.Xls.InsertAndCopySheets(0, 2, 1); // a second sheet, so the chart's sheet can go
  // The object has to be made while its sheet still exists; the deletion then happens behind its
  // back.
  auto chart = book.MakeChart();
  book.Xls.DeleteSheet(1);
  // Reading a series reports the lost connection, while the two calls below do not throw. They
  // answer like a chart without records: no series and one group.
  EXPECT_EQ(MessageOf([&] { chart->GetSeries(1, true, true, true); }), u"There is no open file.");
  EXPECT_EQ(chart->Get_SeriesCount(), 0);
  EXPECT_EQ(chart->Get_ChartOptions().size(), 1u);
}

namespace {

// Every chart of the workbook through GetChart: chart sheets, then the objects of each sheet.
std::vector<std::shared_ptr<IExcelChart>> AllCharts(TXlsFile& xls) {
  std::vector<std::shared_ptr<IExcelChart>> charts;
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    // GetChart and the object count work on the active sheet, so each sheet is made active first.
    // The last sheet stays active afterwards, which callers have to allow for.
    xls.Set_ActiveSheet(sheet);
    // The loop counts sheets from 1 and the list from 0. A chart sheet is asked for object 1
    // directly; on other sheets, objects that give no chart are left out.
    if (xls.GetWorkbook().Sheets->Get_Item(sheet - 1)->Get_SheetType() == TSheetType::Chart)
      charts.push_back(xls.GetChart(1, u""));
    else
      for (int32_t object = 1; object <= xls.Get_ObjectCount(); ++object)
        if (auto chart = xls.GetChart(object, u"")) charts.push_back(chart);
  }
  return charts;
}

} // namespace

// A workbook object that reads drawings and charts.
void OpenWithCharts(TXlsFile& xls, TStream& input) {
  // Both handlers are set before Open, because drawings and charts are read while the file is
  // opened.
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.Open(input);
}

TEST(XlsChart, CorpusChartReadAndItsSeriesEditsSaved) {
  const std::filesystem::path path = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleChart.xls";
  if (!std::filesystem::exists(path)) MORVAINE_SKIP_MISSING() << path;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.Open(path.u16string());
  auto charts = AllCharts(xls);
  ASSERT_EQ(charts.size(), 1u);
  auto chart = charts[0];
  const auto groups = chart->Get_ChartOptions();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->Get_ChartType(), TChartType::Bar);
  ASSERT_EQ(chart->Get_SeriesCount(), 1);

  // The series' formulas, and values that are those of the cells they name.
  auto series = chart->GetSeries(1, true, true, false);
  EXPECT_EQ(series->Get_DataDefinition(), u"=Sheet1!$B$1:$B$25");
  EXPECT_EQ(series->Get_CategoriesDefinition(), u"=Sheet1!$A$1:$A$25");
  ASSERT_EQ(series->Get_DataValues().size(), 25u);
  // AllCharts has changed the active sheet, and GetCellValue reads from the active one.
  xls.Set_ActiveSheet(1);
  // Row r of column B matches value r - 1, so row 25 is checked against the last of the 25 values.
  for (int32_t r = 1; r <= 25; ++r) EXPECT_EQ(series->Get_DataValues()[r - 1], xls.GetCellValue(r, 2)) << r;
  // Without the first flag the formula stays empty even though the values are requested.
  EXPECT_FALSE(chart->GetSeries(1, false, true, false)->Get_DataDefinition().size());
  ASSERT_EQ(chart->GetChartAxis().size(), 1u);
  EXPECT_EQ(chart->GetChartAxis()[0]->Get_Index(), 0);
  ASSERT_TRUE(chart->GetChartLegend());
  // The legend is gone from this object at once; the check after reopening shows that the stored
  // chart changed too.
  chart->RemoveChartLegend();
  EXPECT_FALSE(chart->GetChartLegend());

  // Series added and deleted and the legend removed change the stored chart: a reopened save shows them.
  auto added = TChartSeries_Create(u"", u"=Sheet1!$A$1:$A$25", u"", TCellValue(), {}, {}, {}, {}, 0, 1, 1);
  EXPECT_EQ(chart->AddSeries(*added), 2);
  // The added series has index 2, so deleting index 1 removes the original and leaves the new one,
  // which the reopened file must show as its single series.
  chart->DeleteSeries(1);
  TMemoryStream saved;
  xls.Save(saved, TFileFormats::Xls);
  // Saving leaves the position after the written data, so the stream is rewound before it is
  // opened.
  saved.SetPosition(0);
  TXlsFile reopened;
  OpenWithCharts(reopened, saved);
  auto again = AllCharts(reopened);
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(again[0]->Get_SeriesCount(), 1);
  EXPECT_EQ(again[0]->GetSeries(1, true, false, false)->Get_DataDefinition(), u"=Sheet1!$A$1:$A$25");
  EXPECT_FALSE(again[0]->GetChartLegend());
}

TEST(XlsChart, EveryCorpusChartAnswersItsGroupsAndSeries) {
  const char* const files[] = {"edr-Test_git_issue_467_sst_empty_continue.xls", "gnumeric-chart-tests-excel.xls",
                               "phpss-chartsheet.xls", "poi-44010-TwoCharts.xls", "poi-SimpleChart.xls",
                               "sheetjs-BlankSheetTypes.xls", "xlrd-Formate.xls"};
  size_t charts = 0;
  for (const char* file : files) {
    const std::filesystem::path path = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / file;
    if (!std::filesystem::exists(path)) MORVAINE_SKIP_MISSING() << path;
    TXlsFile xls;
    xls.Drawings = &BuiltInDrawings();
    xls.Charts = &BuiltInCharts();
    xls.Open(path.u16string());
    for (auto& chart : AllCharts(xls)) {
      ++charts;
      const auto groups = chart->Get_ChartOptions();
      ASSERT_FALSE(groups.empty()) << file;
      // Equal drawing orders are allowed. The loop starts at 1 to compare with the group before,
      // so a chart with one group has nothing to compare.
      for (size_t g = 1; g < groups.size(); ++g) EXPECT_LE(groups[g - 1]->Get_ZOrder(), groups[g]->Get_ZOrder());
      // The results of this call and the next are dropped; the calls are there so that a reading
      // error in any of these charts fails the test.
      chart->GetChartAxis();
      chart->GetChartLegend();
      for (int32_t s = 1; s <= chart->Get_SeriesCount(); ++s)
        EXPECT_TRUE(chart->GetSeries(s, true, true, true)) << file << " series " << s;
    }
  }
  // The total over the seven files catches a chart that is silently skipped. It has to change
  // whenever the file list does.
  EXPECT_EQ(charts, 55u);
}

// A TEXT record cut short, as a label of the chart or the text of its legend, gives the
// file-invalid message wherever its fields are read.
TEST(XlsChart, TextCutShortIsAnInvalidFile) {
  const std::u16string invalid = XlsMessages::GetString(XlsErr::ErrExcelInvalid, {});
  {
    // A text record placed directly in the chart is a label. It has 10 bytes here, against the 32
    // of the complete one in the settings test.
    TChartBook book({ChartBegin(), {0x1025, Zeros(10)}, ChartBegin(), {0x1026, Words({0})}, ChartEnd(), ChartEnd()});
    EXPECT_EQ(MessageOf([&] { book.MakeChart()->GetDataLabels(); }), invalid);
  }
  TChartBook book({ChartBegin(), AxisParent(0), ChartBegin(), ChartFormat(0), ChartBegin(), {0x1015, Zeros(20)}, ChartBegin(),
                   {0x1025, Zeros(30)}, ChartEnd(), ChartEnd(), ChartEnd(), ChartEnd()});
  // Made outside the checked action, so creating the object has to succeed although the legend's
  // text has 30 bytes instead of 32. The error belongs to the call that reads the legend.
  auto chart = book.MakeChart();
  EXPECT_EQ(MessageOf([&] { chart->GetChartLegend(); }), invalid);
}
