// Charts kept as XLSX chart parts through the workbook API: the chart sheet's access to its part,
// shapes added into a chart's user shapes, the chart interface refusing what it cannot read from
// the part, xls-dump's chart lines from the part's XML, and an XLS save leaving such charts out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "TestPaths.h"

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/core/ExcelChart.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "tools/ChartDump.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxChartApiTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// Both URIs go into every fragment that Space() builds: this one is bound to the prefix "c" or
// made the default namespace, while the one below is bound to "a" in either form, so text runs are
// written as a:r and a:t in both.
const std::string ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const std::string MainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Sheet1: A2:A4 "x", "y", "z"; B1 "Total"; B2 10, B3 empty, B4 30.5; C2:C4 1, 2, 3.
struct TBook {
  // B3 is never written, so a count of points over B2:B4 shows whether blank cells are counted:
  // the dump test expects 3 for that range, not 2.
  TBook() {
    Xls.Drawings = &BuiltInDrawings();
    Xls.Charts = &BuiltInCharts();
    Xls.NewFile(1);
    const char16_t* labels[] = {u"x", u"y", u"z"};
    // The row number drives both columns: r = 2 takes labels[0] "x" and the value 1, r = 4 takes
    // labels[2] "z" and the value 3. Widening the loop needs more labels too, since r - 2 indexes
    // the array directly.
    for (int32_t r = 2; r <= 4; ++r) {
      Xls.SetCellValue(r, 1, TCellValue(std::u16string(labels[r - 2])), -1);
      Xls.SetCellValue(r, 3, TCellValue(r - 1.0), -1);
    }
    Xls.SetCellValue(1, 2, TCellValue(std::u16string(u"Total")), -1);
    Xls.SetCellValue(2, 2, TCellValue(10.0), -1);
    Xls.SetCellValue(4, 2, TCellValue(30.5), -1);
  }
  // The pointer is borrowed from the workbook in Xls. Chart sheets made with it must not be used
  // once the book is gone, which is why each test declares its TBook before its charts.
  TWorkbookGlobals* Globals() { return Xls.GetWorkbook().Globals.get(); }
  TXlsFile Xls;
};

// A chart space whose "chart" element is the fragment, read for sheet 1 of the book (the chart
// namespace under prefix "c", or as the default namespace as python3-openpyxl writes it).
std::unique_ptr<TXlsxChartSpace> Space(TBook& book, const std::string& inner, bool prefixed = true) {
  // The fragment is pasted in as it stands, so its element names must match the chosen form:
  // "c:plotArea" when prefixed, plain "plotArea" when not.
  const std::string xml =
      prefixed ? "<c:chart xmlns:c=\"" + ChartNs + "\" xmlns:a=\"" + MainNs + "\">" + inner + "</c:chart>"
               : "<chart xmlns=\"" + ChartNs + "\" xmlns:a=\"" + MainNs + "\">" + inner + "</chart>";
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  TOpenXmlReader reader(stream);
  // Moves the reader from the start of the document onto the root "chart" element, the element
  // that LoadFromStream is then called to read.
  reader.NextTag();
  auto space = std::make_unique<TXlsxChartSpace>();
  space->Chart = std::make_unique<TXlsxChart>();
  space->Chart->LoadFromStream(reader, &book.Xls, 1, nullptr);
  return space;
}

// A null space picks the TChartDef constructor that takes the globals alone, which gives a chart
// without an XLSX part. Otherwise the space moves into the definition, and the definition into the
// sheet, so a caller that wants to compare the pointer later must take it before the call.
std::unique_ptr<TVevChart> ChartSheet(TBook& book, std::unique_ptr<TXlsxChartSpace> space) {
  auto def = space ? std::make_unique<TChartDef>(book.Globals(), std::move(space))
                   : std::make_unique<TChartDef>(book.Globals());
  return std::make_unique<TVevChart>(book.Globals(), false, std::move(def), NewGuid());
}

// Splits at line feeds and drops them. Empty lines in between are kept, so "a\n\nb" gives "a", ""
// and "b", while a final line feed adds no empty entry: "a\n" gives just "a". A last line without
// a line feed is kept whole.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Two paragraphs, the first made of two runs. The dump is expected to join runs directly and
// paragraphs with a line feed, giving "Sales 2026", a line feed, then "by month"; the space comes
// from the second run itself.
const std::string Title = "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r><a:r><a:t> 2026</a:t>"
                          "</a:r></a:p><a:p><a:r><a:t>by month</a:t></a:r></a:p></c:rich></c:tx></c:title>";

} // namespace

TEST(XlsxChartApi, ChartSheetGivesItsXlsxChartPart) {
  TBook book;
  auto space = Space(book, "<c:plotArea/>");
  const TXlsxChartSpace* own = space.get();
  const std::unique_ptr<TVevChart> xlsx = ChartSheet(book, std::move(space));
  // Compares addresses, not contents: both getters must return the very object that was moved in,
  // not a copy of it.
  EXPECT_EQ(xlsx->GetXlsxChart(), own);
  EXPECT_EQ(xlsx->GetChartSpace(), own);
  // A chart of BIFF8 records only, and a sheet without chart definition, have none.
  EXPECT_EQ(ChartSheet(book, nullptr)->GetXlsxChart(), nullptr);
  EXPECT_EQ(ChartSheet(book, nullptr)->GetChartSpace(), nullptr);
  // This constructor takes no chart definition at all, unlike ChartSheet() with a null space,
  // which still makes an empty one. Both getters have to cope with that.
  TVevChart bare(book.Globals(), false, false, false, NewGuid());
  EXPECT_EQ(bare.GetXlsxChart(), nullptr);
  EXPECT_EQ(bare.GetChartSpace(), nullptr);
}

TEST(XlsxChartApi, AutoShapeOfAnXlsxChartBecomesAUserShapePlacedInTheChartArea) {
  TBook book;
  const std::unique_ptr<TVevChart> chart = ChartSheet(book, Space(book, "<c:plotArea/>"));
  const IShapePropertiesPtr shape = TShapeProperties_Create();
  shape->ShapeName = u"Note box";
  // The expected fractions below are these numbers over 4000: from x = 1000/4000 = 0.25 and y =
  // 400/4000 = 0.1, to x = 3000/4000 = 0.75 and y = 2000/4000 = 0.5. The vertical value thus comes
  // before the horizontal one in each corner.
  shape->Anchor = TClientAnchor(true, TVevAnchorType::MoveAndResize, 400, 0, 1000, 0, 2000, 0, 3000, 0);
  // The same shape object is added twice on purpose: only with two entries can the test tell
  // whether each got an option record of its own or both share one.
  for (int n = 1; n <= 2; ++n) chart->AddAutoShape(book.Xls, 1, *shape);

  // Borrowed from the chart and used again at the end of the test, where it shows that the refused
  // third shape left the list as it was.
  const TChartShapePropsList* shapes = chart->GetXlsxChart()->UserShapes.get();
  ASSERT_NE(shapes, nullptr);
  ASSERT_EQ(shapes->Count(), 2);
  // Item() counts from 0, so this is the second of the two shapes.
  const TChartShapeProps& entry = *shapes->Item(1);
  EXPECT_FALSE(entry.IsAbsolute);
  EXPECT_DOUBLE_EQ(entry.FromX, 0.25);
  EXPECT_DOUBLE_EQ(entry.FromY, 0.1);
  EXPECT_DOUBLE_EQ(entry.ToX, 0.75);
  EXPECT_DOUBLE_EQ(entry.ToY, 0.5);
  ASSERT_NE(entry.OptRec(), nullptr);
  EXPECT_EQ(entry.OptRec()->Get_ShapeName(), u"Note box");
  // Each entry holds its own shape; none went to the sheet's drawing order.
  EXPECT_NE(shapes->Item(0)->OptRec(), entry.OptRec());
  // The object list has to exist before its count means anything; an absent list would otherwise
  // be read through a null pointer in the next line.
  ASSERT_NE(chart->Drawing->Objects(), nullptr);
  EXPECT_EQ(chart->Drawing->Objects()->ObjectCount(), 0);

  // Without an XLSX chart part the shape is an object of the chart sheet's drawing.
  const std::unique_ptr<TVevChart> plain = ChartSheet(book, nullptr);
  // Same call and same shape as for the XLSX chart above; the missing chart part alone decides
  // that the shape lands in the drawing, where the count goes from 0 to 1.
  plain->AddAutoShape(book.Xls, 1, *shape);
  ASSERT_NE(plain->Drawing->Objects(), nullptr);
  EXPECT_EQ(plain->Drawing->Objects()->ObjectCount(), 1);

  // A shape without anchor cannot be placed: nothing is added.
  shape->Anchor = TClientAnchor::Null();
  EXPECT_THROW(chart->AddAutoShape(book.Xls, 1, *shape), ESarvexException);
  EXPECT_EQ(shapes->Count(), 2);
}

TEST(XlsxChartApi, DumpLinesComeFromTheChartXml) {
  // Each case pairs a chart fragment with the exact lines expected. In the first, the values B2:B4
  // give 3 points although the cache claims 9, so a plain range outranks its cache; for
  // "$C$2:$C$8*2", which is not a plain range, the expected 7 is the cache's count. The literal
  // list {4,5} gives 2.
  const struct {
    const char* What;
    std::string Inner;
    bool Prefixed;
    // Series are numbered from 1 across all groups of the plot area, whatever their idx: the line
    // chart's one series follows the three bars as index 4, while the chart's type stays "bar".
    // For a scatter chart the x values stand as categories and the y values as values. A missing
    // title is null, but a missing series name is an empty string.
    std::vector<std::string> Lines;
  } cases[] = {
      {"bar chart: references, a literal name and list, a cache kept for a formula",
       "<c:autoTitleDeleted val=\"0\"/>" + Title +
           "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/>"
           "<c:ser><c:idx val=\"0\"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f></c:strRef></c:tx>"
           "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f></c:strRef></c:cat>"
           "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache><c:ptCount val=\"9\"/></c:numCache></c:numRef>"
           "</c:val></c:ser>"
           "<c:ser><c:idx val=\"1\"/><c:tx><c:v>Plan</c:v></c:tx><c:val><c:numLit><c:ptCount val=\"2\"/>"
           "<c:pt idx=\"0\"><c:v>4</c:v></c:pt><c:pt idx=\"1\"><c:v>5</c:v></c:pt></c:numLit></c:val></c:ser>"
           "<c:ser><c:idx val=\"2\"/><c:val><c:numRef><c:f>Sheet1!$C$2:$C$8*2</c:f><c:numCache>"
           "<c:ptCount val=\"7\"/></c:numCache></c:numRef></c:val></c:ser>"
           "</c:barChart><c:lineChart><c:ser><c:idx val=\"3\"/><c:val><c:numRef><c:f>Sheet1!$C$2:$C$4</c:f>"
           "</c:numRef></c:val></c:ser></c:lineChart></c:plotArea>",
       true,
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"bar","series":4,"title":"Sales 2026\nby month"})",
        R"({"kind":"series","sheet":0,"chart":0,"index":1,"name":"=Sheet1!$B$1","values":"=Sheet1!$B$2:$B$4","categories":"=Sheet1!$A$2:$A$4","points":3})",
        R"({"kind":"series","sheet":0,"chart":0,"index":2,"name":"Plan","values":"{4,5}","categories":"","points":2})",
        R"({"kind":"series","sheet":0,"chart":0,"index":3,"name":"","values":"=Sheet1!$C$2:$C$8*2","categories":"","points":7})",
        R"({"kind":"series","sheet":0,"chart":0,"index":4,"name":"","values":"=Sheet1!$C$2:$C$4","categories":"","points":3})"}},
      {"scatter chart in the default namespace, linked title",
       "<title><tx><strRef><f>Sheet1!$B$1</f></strRef></tx></title><plotArea><scatterChart><ser><idx val=\"0\"/>"
       "<xVal><numRef><f>Sheet1!$C$2:$C$4</f></numRef></xVal><yVal><numRef><f>Sheet1!$B$2:$B$4</f></numRef></yVal>"
       "</ser></scatterChart></plotArea>",
       false,
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"scatter","series":1,"title":"=Sheet1!$B$1"})",
        R"({"kind":"series","sheet":0,"chart":0,"index":1,"name":"","values":"=Sheet1!$B$2:$B$4","categories":"=Sheet1!$C$2:$C$4","points":3})"}},
      {"types by the first chart element", "<c:plotArea><c:layout/><c:doughnutChart/><c:barChart/></c:plotArea>", true,
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"pie","series":0,"title":null})"}},
      {"a type the lines do not name", "<c:plotArea><c:radarChart/></c:plotArea>", true,
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"unknown","series":0,"title":null})"}},
      {"stock", "<c:plotArea><c:stockChart/></c:plotArea>", true,
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"line","series":0,"title":null})"}},
      {"no plot area", "", true,
       {R"({"kind":"chart","sheet":0,"chart":0,"object":1,"type":"unknown","series":0,"title":null})"}},
  };
  for (const auto& c : cases) {
    // A new book for each case, since a fragment is loaded against the workbook and must not meet
    // anything left by the case before.
    TBook book;
    const std::unique_ptr<TXlsxChartSpace> space = Space(book, c.Inner, c.Prefixed);
    std::string out;
    // The first three arguments come back in the expected lines as "sheet":0, "chart":0 and
    // "object":1.
    morvaine::test::XlsxChartLines(0, 0, 1, *space, book.Xls, 1, out);
    // Must stop the test here, because pop_back() on an empty string is undefined.
    ASSERT_FALSE(out.empty()) << c.What;
    // Takes off the final line feed. It also guards the format: if the last line came without one,
    // its closing brace would be cut off instead and the comparison would fail.
    out.pop_back();
    EXPECT_EQ(Lines(out), c.Lines) << c.What;
  }
}

namespace {

namespace fs = std::filesystem;

// Builds the path without looking whether the file is there; the tests check that themselves and
// skip when a sample is missing.
fs::path XlsxSample(const char* name) { return fs::path(morvaine::test::CorpusDir()) / "xlsx" / name; }

// Installs the built-in XLSX reader and writer and the drawing and chart factories on one workbook
// object. The settings belong to that object, so every file opened in the tests below gets its own
// call, before Open().
void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

// Collects the reports of members a save left out.
class TLeftOut : public ISarvexTraceListener {
public:
  std::vector<std::pair<std::u16string, std::u16string>> Items; // (member, sheet)
  std::vector<std::u16string> Messages;
  // The listener receives errors of several kinds through one base type. The cast picks out the
  // reports of left-out members and yields null for all others, which are ignored.
  void OnError(const TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) {
      Items.emplace_back(left->Member, left->SheetName);
      Messages.push_back(left->Message());
    }
  }
};

} // namespace

TEST(XlsxChartApi, SeriesGroupAxisAndLegendQueriesOfAnXlsxChartAreRefusedObjectOperationsWork) {
  const fs::path file = XlsxSample("poi-WithThreeCharts.xlsx");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << file << " missing";
  TXlsFile xls;
  Prepare(xls);
  xls.Open(file.u16string());
  // Sheets count from 1 here, and so do the objects in the calls below: GetChart(1) is the first
  // of the two charts on this sheet.
  xls.Set_ActiveSheet(2);
  ASSERT_EQ(xls.Get_ObjectCount(), 2);
  const std::shared_ptr<IExcelChart> chart = xls.GetChart(1, u"");
  ASSERT_NE(chart, nullptr);

  const TChartSeries series;
  const struct {
    const char* What;
    // The calls differ in arguments and results; wrapping them as void() lets them share one
    // table, and whatever they would return is dropped.
    std::function<void()> Call;
    // The tail of the expected message. Several calls share one, for example reading and removing
    // the legend both report "legends of XLSX charts".
    const char* Member;
  } refused[] = {
      {"SeriesCount", [&] { chart->Get_SeriesCount(); }, "series of XLSX charts"},
      {"GetSeries", [&] { chart->GetSeries(1, true, true, true); }, "series of XLSX charts"},
      {"SetSeries", [&] { chart->SetSeries(1, series); }, "series of XLSX charts"},
      {"AddSeries", [&] { chart->AddSeries(series); }, "series of XLSX charts"},
      {"DeleteSeries", [&] { chart->DeleteSeries(1); }, "series of XLSX charts"},
      {"ChartOptions", [&] { chart->Get_ChartOptions(); }, "chart groups of XLSX charts"},
      {"GetChartAxis", [&] { chart->GetChartAxis(); }, "axes of XLSX charts"},
      {"GetChartLegend", [&] { chart->GetChartLegend(); }, "legends of XLSX charts"},
      {"RemoveChartLegend", [&] { chart->RemoveChartLegend(); }, "legends of XLSX charts"},
  };
  for (const auto& r : refused) {
    // Caught by hand because the message is checked as well as the type. ADD_FAILURE does not end
    // the test, so a call that goes through is reported by its name and the remaining ones are
    // still tried.
    try {
      r.Call();
      ADD_FAILURE() << r.What << " was not refused";
    } catch (const ESarvexException& e) {
      EXPECT_EQ(morvaine::runtime::Utf16ToUtf8(e.Message()),
                "This file has a not implemented kind of record: " + std::string(r.Member))
          << r.What;
    }
  }

  // The objects of the chart and the object holding it go on working.
  EXPECT_EQ(chart->Get_ObjectCount(), 0);
  const std::u16string name = xls.GetObjectName(1);
  xls.SetObjectName(1, u"", u"Renamed chart");
  EXPECT_EQ(xls.GetObjectName(1), u"Renamed chart");
  const std::unique_ptr<TClientAnchor> anchor = xls.GetObjectAnchor(1, u"");
  ASSERT_NE(anchor, nullptr);
  // A copy is changed so that the anchor read first keeps its old rows and can serve as the base
  // of the comparison after the move.
  TClientAnchor moved = *anchor;
  // Both rows shift by the same 5, so the object moves down without changing its height in rows.
  moved.Row1 += 5;
  moved.Row2 += 5;
  xls.SetObjectAnchor(1, u"", moved);
  EXPECT_EQ(xls.GetObjectAnchor(1, u"")->Row1, anchor->Row1 + 5);
  // Removes the second object, leaving the renamed and moved one: the count goes from 2 to 1.
  xls.DeleteObject(2, u"");
  EXPECT_EQ(xls.Get_ObjectCount(), 1);
  (void)name;
}

TEST(XlsxChartApi, XlsSaveLeavesEachXlsxChartOutWithOneTraceEntryAndKeepsTheChartSheet) {
  const struct {
    const char* File;
    // Pairs of member and sheet, in the order the save reports them; the vectors are compared
    // whole, so order and repeats count. Chart names start again on each sheet, which is why
    // "Chart 1" appears for both Sheet2 and Sheet3.
    std::vector<std::pair<std::u16string, std::u16string>> LeftOut;
    // The number of sheets expected after the save. Charts are dropped but sheets are not, so this
    // is the full count, chart sheet included.
    int Sheets;
  } cases[] = {
      {"poi-WithThreeCharts.xlsx",
       {{u"chart \"Chart 1\"", u"Sheet2"}, {u"chart \"Chart 2\"", u"Sheet2"}, {u"chart \"Chart 1\"", u"Sheet3"}},
       3},
      {"poi-chart_sheet.xlsx", {{u"chart \"Chart 1\"", u"Chart1"}}, 4},
  };
  for (const auto& c : cases) {
    const fs::path file = XlsxSample(c.File);
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << file << " missing";
    TXlsFile xls;
    Prepare(xls);
    xls.Open(file.u16string());
    TMemoryStream saved;
    TLeftOut trace;
    {
      // The block limits listening to this one save, so that later opens and saves add nothing to
      // the list. The listener itself is declared outside, because its items are read after the
      // block ends.
      TSarvexTrace::TListenerScope scope(trace);
      xls.Save(saved, TFileFormats::Xls, u',', nullptr);
    }
    // Narrowed to members whose name contains "chart"; a save may leave out other things as well,
    // and those are not the subject here.
    std::vector<std::pair<std::u16string, std::u16string>> charts;
    for (const auto& item : trace.Items)
      if (item.first.find(u"chart") != std::u16string::npos) charts.push_back(item);
    EXPECT_EQ(charts, c.LeftOut) << c.File;
    TXlsFile back;
    Prepare(back);
    // After the save the stream stands behind the written bytes; reading has to start from the
    // beginning.
    saved.SetPosition(0);
    back.Open(saved);
    // Fatal, since the loop below selects sheets by number up to this count in both workbooks.
    ASSERT_EQ(back.Get_SheetCount(), c.Sheets) << c.File;
    for (int32_t s = 1; s <= c.Sheets; ++s) {
      // Type and name are asked of the active sheet, so both workbooks must be switched together
      // before they are compared.
      xls.Set_ActiveSheet(s);
      back.Set_ActiveSheet(s);
      EXPECT_EQ(back.Get_SheetType(), xls.Get_SheetType()) << c.File << " sheet " << s;
      EXPECT_EQ(back.Get_SheetName(), xls.Get_SheetName()) << c.File << " sheet " << s;
      // A chart sheet must hold a chart block: the one whose chart was left out holds an empty
      // chart, which reads as a chart without series and saves again.
      if (back.Get_SheetType() != TSheetType::Chart) continue;
      std::shared_ptr<IExcelChart> chart;
      // If GetChart() throws, the assignment does not happen and the pointer stays null; the check
      // before the next call then keeps one failure from turning into a crash.
      EXPECT_NO_THROW(chart = back.GetChart(1, u"")) << c.File;
      if (chart) EXPECT_EQ(chart->Get_SeriesCount(), 0) << c.File;
    }
    // Second round: the file just read back, empty chart included, is written as XLS again and
    // opened a third time, so a chart block that could be read but not rewritten would show up
    // here.
    TMemoryStream again;
    back.Save(again, TFileFormats::Xls, u',', nullptr);
    TXlsFile third;
    Prepare(third);
    again.SetPosition(0);
    EXPECT_NO_THROW(third.Open(again)) << c.File;
  }
}

// Chart sheets of XLSX files saved as XLS are listed as chart sheets, so that readers that go by
// the sheet list (python3-xlrd, LibreOffice, Sarvex) read the chart substream as one.
TEST(XlsxChartApi, ChartSheetsSavedAsXlsAreListedAsChartSheets) {
  using morvaine::test::Shell;
  using morvaine::test::TStderr;
  // One command tries both imports, so the exit status is nonzero if either module, or Python
  // itself, is missing.
  if (Shell("/usr/bin/python3 -c 'import openpyxl, xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-xlrd missing";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice missing";
  const fs::path corpus = XlsxSample("poi-chart_sheet.xlsx");
  if (!fs::exists(corpus)) MORVAINE_SKIP_MISSING() << corpus << " missing";
  morvaine::test::TTempDir dir;
  // The Python script receives this path as its argument. The script stands in double quotes for
  // the shell, so its own strings use single quotes only; a double quote inside would end it
  // early.
  const fs::path made = dir.Path / "made.xlsx";
  const auto run = Shell("/usr/bin/python3 -c \"\n"
                         "import sys\n"
                         "from openpyxl import Workbook\n"
                         "from openpyxl.chart import BarChart, Reference\n"
                         "wb = Workbook()\n"
                         "ws = wb.active\n"
                         "ws.title = 'Data'\n"
                         "for row in (('Month', 'Sales'), ('Jan', 10), ('Feb', 12.5)):\n"
                         "    ws.append(row)\n"
                         "bar = BarChart()\n"
                         "bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)\n"
                         "wb.create_chartsheet('Overview').add_chart(bar)\n"
                         "wb.create_sheet('After')['A1'] = 'x'\n"
                         "wb.save(sys.argv[1])\n\" '" +
                             made.string() + "'",
                         TStderr::Merge);
  // With the error output merged in, the text shown on failure holds the Python traceback.
  ASSERT_EQ(run.Status, 0) << run.Out;
  const struct {
    fs::path Source;
    // Sheet names joined with "|", each checked by another reader: the worksheets by xlrd, the
    // chart sheets by Sarvex, the full list by LibreOffice. In both sources the chart sheet stands
    // before the last worksheet, so a sheet moved to the end would be noticed.
    std::string Worksheets, ChartSheets, AllSheets;
  } cases[] = {{made, "Data|After", "Overview", "Data|Overview|After"},
               {corpus, "Sheet1|Sheet2|Sheet3", "Chart1", "Sheet1|Sheet2|Chart1|Sheet3"}};
  // Filled in the order of the cases; the last loop relies on equal indexes to find the expected
  // names.
  std::vector<fs::path> saves;
  for (const auto& c : cases) {
    TXlsFile xls;
    Prepare(xls);
    xls.Open(c.Source.u16string());
    xls.FileProps().Clear();
    // The stem of the source names the save, giving made.xls and poi-chart_sheet.xls. The stems
    // must differ, as all saves share one directory and the converted files are looked up by stem
    // too.
    saves.push_back(dir.Path / (c.Source.stem().string() + ".xls"));
    xls.Save(saves.back().u16string());
    TXlsFile back;
    Prepare(back);
    back.Open(saves.back().u16string());
    std::string charts;
    for (int32_t s = 1; s <= back.Get_SheetCount(); ++s) {
      back.Set_ActiveSheet(s);
      if (back.Get_SheetType() != TSheetType::Chart) continue;
      // The separator goes before every name but the first, so a single chart sheet gives
      // "Overview" without a bar.
      charts += (charts.empty() ? "" : "|") + morvaine::runtime::Utf16ToUtf8(back.Get_SheetName());
    }
    EXPECT_EQ(charts, c.ChartSheets) << saves.back();
    // xlrd lists the worksheets only, and stops at a chart substream listed as a worksheet.
    const auto names = Shell("/usr/bin/python3 -c \"import sys, xlrd; "
                             "print('|'.join(xlrd.open_workbook(sys.argv[1]).sheet_names()))\" '" +
                                 saves.back().string() + "'",
                             TStderr::Merge);
    EXPECT_EQ(names.Status, 0) << names.Out;
    // print() ends its output with a line feed, hence the one added here. Since error output is
    // merged, a warning from Python would also make this comparison fail.
    EXPECT_EQ(names.Out, c.Worksheets + "\n") << saves.back();
  }
  // LibreOffice reads every sheet, in order; a chart sheet whose chart was left out comes back as
  // a sheet holding its empty chart.
  const fs::path out = dir.Path / "lo";
  // All saves are converted in one run, so this status covers them together and a failure ends the
  // test before any result is opened.
  const auto converted = morvaine::test::ConvertWithLibreOffice(saves, "xlsx", out, dir.Path / "profile");
  ASSERT_EQ(converted.Status, 0) << converted.Out;
  for (size_t i = 0; i < saves.size(); ++i) {
    const fs::path file = out / (saves[i].stem().string() + ".xlsx");
    const auto sheets = Shell("/usr/bin/python3 -c \"import sys, openpyxl; "
                              "print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\" '" +
                                  file.string() + "'",
                              TStderr::Merge);
    // Compares the whole joined list, so a missing sheet, a changed name and a changed order all
    // fail.
    EXPECT_EQ(sheets.Out, cases[i].AllSheets + "\n") << file;
  }
}

TEST(XlsxChartApi, ReadFilesGiveTheirChartPartsAndTakeUserShapesThroughASave) {
  const fs::path file = XlsxSample("poi-WithThreeCharts.xlsx");
  const fs::path sheetFile = XlsxSample("poi-chart_sheet.xlsx");
  if (!fs::exists(file) || !fs::exists(sheetFile)) MORVAINE_SKIP_MISSING() << "chart samples missing";
  TXlsFile xls;
  Prepare(xls);
  xls.Open(file.u16string());
  // The chart of a drawing object is a chart sheet over the part; the worksheet itself has none.
  const auto* drawing = dynamic_cast<const TDrawing*>(xls.GetWorkbook().Sheets->Get_Item(1)->Drawing.get());
  ASSERT_NE(drawing, nullptr);
  const RUrObj* obj = drawing->FindObj(0, u"");
  // A missing object and a chart of another type both end as null, so the one assertion below
  // covers both.
  const auto* embedded = obj ? dynamic_cast<const TVevChart*>(obj->Chart()) : nullptr;
  ASSERT_NE(embedded, nullptr);
  ASSERT_NE(embedded->GetXlsxChart(), nullptr);
  EXPECT_EQ(embedded->GetChartSpace(), embedded->GetXlsxChart());
  EXPECT_EQ(embedded->GetXlsxChart()->Chart->Formulas.size(), 2u); // the values of its two series

  // A chart sheet keeps its chart with the object of its drawing.
  TXlsFile sheets;
  Prepare(sheets);
  sheets.Open(sheetFile.u16string());
  const auto* chartSheet = dynamic_cast<const TVevChart*>(sheets.GetWorkbook().Sheets->Get_Item(2));
  ASSERT_NE(chartSheet, nullptr);
  // The two getters part ways here: GetXlsxChart() gives only a part held by the sheet's own
  // definition, while GetChartSpace() also finds the one kept with the object in its drawing.
  EXPECT_EQ(chartSheet->GetXlsxChart(), nullptr);
  ASSERT_NE(chartSheet->GetChartSpace(), nullptr);
  // The same chart sheet as item 2 above, counted from 1; its chart must be reachable through the
  // ordinary object call too.
  sheets.Set_ActiveSheet(3);
  EXPECT_NE(sheets.GetChart(1, u""), nullptr);

  // A shape added to a chart object's chart is a user shape of its part, written and read again.
  xls.Set_ActiveSheet(2);
  const IShapePropertiesPtr shape = TShapeProperties_Create();
  shape->ShapeName = u"Remark";
  // Over 4000 again, these give the fractions checked after reading back: x from 400 to 2400 is
  // 0.1 to 0.6, y from 200 to 1200 is 0.05 to 0.3.
  shape->Anchor = TClientAnchor(true, TVevAnchorType::MoveAndResize, 200, 0, 400, 0, 1200, 0, 2400, 0);
  // Goes through the chart interface rather than the chart sheet's own method, so it shows that
  // adding shapes still works on a chart whose series calls are refused.
  xls.GetChart(1, u"")->AddAutoShape(*shape);
  TMemoryStream saved;
  xls.Save(saved, TFileFormats::Xlsx, u',', nullptr);
  TXlsFile back;
  Prepare(back);
  saved.SetPosition(0);
  back.Open(saved);
  const auto* backDrawing = dynamic_cast<const TDrawing*>(back.GetWorkbook().Sheets->Get_Item(1)->Drawing.get());
  ASSERT_NE(backDrawing, nullptr);
  const RUrObj* backObj = backDrawing->FindObj(0, u"");
  const auto* backChart = backObj ? dynamic_cast<const TVevChart*>(backObj->Chart()) : nullptr;
  // The left side is tested first, so a chart lost in the save fails this line instead of being
  // read through a null pointer.
  ASSERT_TRUE(backChart && backChart->GetXlsxChart());
  const TChartShapePropsList* shapes = backChart->GetXlsxChart()->UserShapes.get();
  ASSERT_NE(shapes, nullptr);
  // Exactly one: the shape must neither be lost nor written twice.
  ASSERT_EQ(shapes->Count(), 1);
  EXPECT_FALSE(shapes->Item(0)->IsAbsolute);
  EXPECT_DOUBLE_EQ(shapes->Item(0)->FromX, 0.1);
  EXPECT_DOUBLE_EQ(shapes->Item(0)->FromY, 0.05);
  EXPECT_DOUBLE_EQ(shapes->Item(0)->ToX, 0.6);
  EXPECT_DOUBLE_EQ(shapes->Item(0)->ToY, 0.3);
  ASSERT_NE(shapes->Item(0)->OptRec(), nullptr);
  EXPECT_EQ(shapes->Item(0)->OptRec()->Get_ShapeName(), u"Remark");
}

} // namespace file_XlsxChartApiTest
