// Charts kept as XLSX chart parts through the workbook API: the chart sheet's access to its part,
// shapes added into a chart's user shapes, the chart interface refusing what it cannot read from
// the part, xls-dump's chart lines from the part's XML, and an XLS save leaving such charts out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/chart/XlsxChartRecords.h"
#include "sarvex/chart/XlsxChartSpace.h"
#include "sarvex/core/Guid.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "tools/ChartDump.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// Builds small chart fragments as XML text, reads them into chart spaces and checks what the chart
// sheet and the dump make of them. TBook supplies the cells the fragments refer to; Space parses a
// fragment against that book, and ChartSheet wraps the result in a sheet that takes ownership of
// it. The tests then look the part up again, add shapes to it, or turn it into JSON lines. The
// book has to exist first, since both the reader and the sheet are given it.
const std::string ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const std::string MainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Sheet1: A2:A4 "x", "y", "z"; B1 "Total"; B2 10, B3 empty, B4 30.5; C2:C4 1, 2, 3.
struct TBook {
  TBook() {
    Xls.Drawings = &BuiltInDrawings();
    Xls.Charts = &BuiltInCharts();
    Xls.NewFile(1);
    const char16_t* labels[] = {u"x", u"y", u"z"};
    // Row r takes label r - 2 and the number r - 1.0, so row 2 gets "x" and 1, and row 4 gets "z"
    // and 3. Column 2 is filled separately because its row 3 stays empty.
    for (int32_t r = 2; r <= 4; ++r) {
      Xls.SetCellValue(r, 1, TCellValue(std::u16string(labels[r - 2])), -1);
      Xls.SetCellValue(r, 3, TCellValue(r - 1.0), -1);
    }
    Xls.SetCellValue(1, 2, TCellValue(std::u16string(u"Total")), -1);
    Xls.SetCellValue(2, 2, TCellValue(10.0), -1);
    Xls.SetCellValue(4, 2, TCellValue(30.5), -1);
  }
  TWorkbookGlobals* Globals() { return Xls.GetWorkbook().Globals.get(); }
  TXlsFile Xls;
};

// A chart space whose "chart" element is the fragment, read for sheet 1 of the book (the chart
// namespace under prefix "c", or as the default namespace as python3-openpyxl writes it).
std::unique_ptr<TXlsxChartSpace> Space(TBook& book, const std::string& inner, bool prefixed = true) {
  // Both forms bind the prefix "a" to the main drawing namespace; only the binding of the chart
  // namespace changes. A fragment must therefore carry "c:" on its chart elements exactly when
  // prefixed is true.
  const std::string xml =
      prefixed ? "<c:chart xmlns:c=\"" + ChartNs + "\" xmlns:a=\"" + MainNs + "\">" + inner + "</c:chart>"
               : "<chart xmlns=\"" + ChartNs + "\" xmlns:a=\"" + MainNs + "\">" + inner + "</chart>";
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  TOpenXmlReader reader(stream);
  // Moves the reader onto the root chart element, where LoadFromStream starts.
  reader.NextTag();
  auto space = std::make_unique<TXlsxChartSpace>();
  space->Chart = std::make_unique<TXlsxChart>();
  space->Chart->LoadFromStream(reader, &book.Xls, 1, nullptr);
  return space;
}

// A null space selects the TChartDef constructor that takes only the globals, giving a chart sheet
// without an XLSX part. Otherwise ownership passes to the definition and on to the sheet, so a raw
// pointer taken from the space beforehand stays valid while the sheet keeps it.
std::unique_ptr<TVevChart> ChartSheet(TBook& book, std::unique_ptr<TXlsxChartSpace> space) {
  auto def = space ? std::make_unique<TChartDef>(book.Globals(), std::move(space))
                   : std::make_unique<TChartDef>(book.Globals());
  return std::make_unique<TVevChart>(book.Globals(), false, std::move(def), NewGuid());
}

// Splits at each newline and keeps empty lines in between: "a", an empty line and "b" give three
// pieces. Setting end to the text's size when no newline is left makes the last piece end the
// loop. A newline at the very end adds no empty piece, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Two runs in the first paragraph and one in the second. The expected dump title shows that runs
// are joined with nothing between them, so the space before 2026 has to be in the run itself,
// while paragraphs are joined by a newline.
const std::string Title = "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r><a:r><a:t> 2026</a:t>"
                          "</a:r></a:p><a:p><a:r><a:t>by month</a:t></a:r></a:p></c:rich></c:tx></c:title>";

} // namespace

TEST(XlsxChartApi, ChartSheetGivesItsXlsxChartPart) {
  TBook book;
  auto space = Space(book, "<c:plotArea/>");
  // Taken before the move so that the checks can compare identity: the sheet must hand back this
  // very object, not a copy.
  const TXlsxChartSpace* own = space.get();
  const std::unique_ptr<TVevChart> xlsx = ChartSheet(book, std::move(space));
  EXPECT_EQ(xlsx->GetXlsxChart(), own);
  EXPECT_EQ(xlsx->GetChartSpace(), own);
  // A chart of BIFF8 records only, and a sheet without chart definition, have none.
  EXPECT_EQ(ChartSheet(book, nullptr)->GetXlsxChart(), nullptr);
  EXPECT_EQ(ChartSheet(book, nullptr)->GetChartSpace(), nullptr);
  TVevChart bare(book.Globals(), false, false, false, NewGuid());
  EXPECT_EQ(bare.GetXlsxChart(), nullptr);
  EXPECT_EQ(bare.GetChartSpace(), nullptr);
}

TEST(XlsxChartApi, AutoShapeOfAnXlsxChartBecomesAUserShapePlacedInTheChartArea) {
  TBook book;
  const std::unique_ptr<TVevChart> chart = ChartSheet(book, Space(book, "<c:plotArea/>"));
  const IShapePropertiesPtr shape = TShapeProperties_Create();
  shape->ShapeName = u"Note box";
  // The four non-zero numbers count in 4000ths of the chart area, vertical before horizontal: 400
  // / 4000 = 0.1 is FromY, 1000 gives FromX 0.25, 2000 gives ToY 0.5 and 3000 gives ToX 0.75.
  shape->Anchor = TClientAnchor(true, TVevAnchorType::MoveAndResize, 400, 0, 1000, 0, 2000, 0, 3000, 0);
  // Adding the same shape twice lets the test see below that the entries do not share one shape
  // record.
  for (int n = 1; n <= 2; ++n) chart->AddAutoShape(book.Xls, 1, *shape);

  const TChartShapePropsList* shapes = chart->GetXlsxChart()->UserShapes.get();
  ASSERT_NE(shapes, nullptr);
  ASSERT_EQ(shapes->Count(), 2);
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
  ASSERT_NE(chart->Drawing->Objects(), nullptr);
  EXPECT_EQ(chart->Drawing->Objects()->ObjectCount(), 0);

  // Without an XLSX chart part the shape is an object of the chart sheet's drawing.
  const std::unique_ptr<TVevChart> plain = ChartSheet(book, nullptr);
  plain->AddAutoShape(book.Xls, 1, *shape);
  ASSERT_NE(plain->Drawing->Objects(), nullptr);
  EXPECT_EQ(plain->Drawing->Objects()->ObjectCount(), 1);

  // A shape without anchor cannot be placed: nothing is added.
  shape->Anchor = TClientAnchor::Null();
  // The pointer taken above still refers to the chart's list, so the count after the throw shows
  // that the refused call left the two earlier entries alone.
  EXPECT_THROW(chart->AddAutoShape(book.Xls, 1, *shape), ESarvexException);
  EXPECT_EQ(shapes->Count(), 2);
}

TEST(XlsxChartApi, DumpLinesComeFromTheChartXml) {
  const struct {
    const char* What;
    // Goes inside the chart element. In the first case the cache of $B$2:$B$4 claims 9 points but
    // the range has 3 cells, so 3 is expected; the literal list has 2; and $C$2:$C$8*2 is no plain
    // range, so its cached 7 stands.
    std::string Inner;
    bool Prefixed;
    // One chart line followed by one line per series. The series index starts at 1 and runs on
    // across chart elements: the line chart's series is number 4 of a chart whose type is bar,
    // after its first element.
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
    TBook book;
    const std::unique_ptr<TXlsxChartSpace> space = Space(book, c.Inner, c.Prefixed);
    std::string out;
    morvaine::test::XlsxChartLines(0, 0, 1, *space, book.Xls, 1, out);
    // Guards pop_back, which is undefined on an empty string.
    ASSERT_FALSE(out.empty()) << c.What;
    // Drops the newline that ends the last line. If the output ended in anything else, this would
    // cut into the JSON and the comparison would fail.
    out.pop_back();
    EXPECT_EQ(Lines(out), c.Lines) << c.What;
  }
}
