// The chart part writer: the children of "chartSpace" in the package's order with their defaults,
// print settings in every part, the relationship to the user-shapes part, and whole saves of
// workbooks with charts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/chart/XlsxChartRecords.h"
#include "sarvex/chart/XlsxChartSpace.h"
#include "sarvex/chart/XlsxChartWriter.h"
#include "sarvex/chart/XlsxDrawingWriter.h"
#include "sarvex/model/PageSetup.h"
#include "sarvex/model/PageSetupRecords.h"
#include "sarvex/model/Sheet.h"
#include "sarvex/model/SheetList.h"
#include "sarvex/model/ThemeRecord.h"
#include "sarvex/model/Workbook.h"
#include "sarvex/model/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

using Bytes = std::vector<uint8_t>;

// Fills chart spaces in memory, writes each into a package of its own and compares the text of the
// resulting part. WriteChartPackage runs the chart writer over a space and returns the package
// bytes, PartText unpacks one part of them, and Content strips the root element so that the
// children can be compared exactly. ReadChart supplies a chart whose formula points at TBook's
// cells. The number given to WriteChartPackage has to match the part name that a test then asks
// PartText for.
const std::string ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// Sheet1: B2 10 and B4 30.5, B3 empty.
struct TBook {
  TBook() {
    Xls.NewFile(1);
    Xls.SetCellValue(2, 2, TCellValue(10.0), -1);
    Xls.SetCellValue(4, 2, TCellValue(30.5), -1);
  }
  TWorkbookGlobals* Globals() { return Xls.GetWorkbook().Globals.get(); }
  TSheet* Sheet() { return Xls.GetWorkbook().Sheets->Get_Item(0); }
  TXlsFile Xls;
};

// Gives an empty string when the package has no such part, which the tests use to show that no
// relationship part was written. An existing but empty part looks the same.
std::string PartText(const Bytes& package, std::u16string_view name) {
  TReadOnlyMemoryStream in(package);
  TPackageReader reader(in);
  if (!reader.PartExists(name)) return {};
  auto part = reader.GetPart(name);
  TStream& s = part->GetStream();
  std::string text(static_cast<size_t>(s.Size()), '\0');
  s.Read(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// The chart element read from its XML, for the sheet of the book.
std::unique_ptr<TXlsxChart> ReadChart(TBook& book, const std::string& inner) {
  // Binds only the prefix "c", so the inner XML cannot use drawing elements under "a".
  const std::string xml = "<c:chart xmlns:c=\"" + ChartNs + "\">" + inner + "</c:chart>";
  TMemoryStream stream(Bytes(xml.begin(), xml.end()));
  TOpenXmlReader reader(stream);
  reader.NextTag();
  auto chart = std::make_unique<TXlsxChart>();
  chart->LoadFromStream(reader, &book.Xls, 1, nullptr);
  return chart;
}

// A package holding "/xl/charts/chart<number>.xml" as the chart writer writes the chart space;
// withRecords gives the writer the workbook's record writer for the print settings.
Bytes WriteChartPackage(TBook& book, const TXlsxChartSpace& space, int32_t number, bool withRecords) {
  TMemoryStream package;
  {
    // The writers live in an inner block, so they are closed and destroyed before the bytes are
    // copied from the stream they write to. Close comes last, once the chart part is complete.
    TOpenXmlWriter w(&package, true, TOpenXmlNamespaces::GetNamespaces(false));
    TFileProps props;
    // Stays null without withRecords, and the chart writer is then handed a null record writer.
    // The first test runs this way and expects an empty print settings element; the second passes
    // true and expects margins and a header.
    std::unique_ptr<TXlsxRecordWriter> records;
    if (withRecords)
      records = std::make_unique<TXlsxRecordWriter>(w, book.Xls, book.Xls.GetWorkbook(), props, nullptr);
    TThemeRecord theme;
    TXlsxDrawingWriter drawing(w, theme, 1);
    // The part has to be created before WriteChartPart writes into it. The same number goes into
    // the part name and into the chart writer, which also names the user-shapes part by it: chart
    // 3 refers to chartdrawing3.xml.
    w.CreatePart(u"/xl/charts/chart" + morvaine::runtime::Utf8ToUtf16(std::to_string(number)) + u".xml",
                 u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
    TXlsxChartWriter::Create(w, records.get(), &drawing, book.Globals(), TSheetAndId::Create(book.Sheet(), 1))
        .WriteChartPart(space, number);
    w.Close();
  }
  return Bytes(package.Memory().begin(), package.Memory().end());
}

// What the root element holds.
std::string Content(const std::string& part) {
  // Cuts from the first ">" after the root's name to the last closing tag. When either tag is
  // missing the whole part is returned, so a failing comparison prints everything that was
  // written. With no root the search for ">" starts at npos and simply finds nothing.
  const size_t root = part.find("<c:chartSpace");
  const size_t start = part.find('>', root);
  const size_t end = part.rfind("</c:chartSpace>");
  if (root == std::string::npos || end == std::string::npos) return part;
  return part.substr(start + 1, end - start - 1);
}

} // namespace

TEST(XlsxChartWriter, ChildrenComeInTheirOrderWithTheirDefaults) {
  TBook book;
  // Empty because the cases set no print settings. It closes each expected text except the one
  // with an extension list, which comes after it.
  const std::string printSettings = "<c:printSettings />";
  struct TCase {
    const char* What;
    std::function<void(TXlsxChartSpace&)> Set;
    std::string Expected;
  };
  const TCase cases[] = {
      {"an empty chart space: the two flags always, no style 2, no lang, print settings",
       [](TXlsxChartSpace&) {},
       "<c:date1904 val=\"0\" /><c:roundedCorners val=\"0\" />" + printSettings},
      {"every setting, set in another order than written",
       [](TXlsxChartSpace& s) {
         s.ExtLst = nullptr;
         s.Style = 26;
         s.RoundedCorners = true;
         s.Lang = u"en-US";
         s.Date1904 = true;
         // TxPr and SpPr hold finished XML that is expected unchanged in the part, namespace
         // declaration included.
         s.TxPr = u"<c:txPr><a:bodyPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" /></c:txPr>";
         s.SpPr = u"<c:spPr />";
       },
       "<c:date1904 val=\"1\" /><c:lang val=\"en-US\" /><c:roundedCorners val=\"1\" /><c:style val=\"26\" />"
       "<c:spPr /><c:txPr><a:bodyPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" /></c:txPr>" +
           printSettings},
      {"protection: a flag that is on has no attribute",
       [](TXlsxChartSpace& s) {
         s.Protection = std::make_unique<TChartProtection>();
         // Data is the one flag not set: it is written with val="0", while the flags that are on
         // become bare elements.
         s.Protection->ChartObject = s.Protection->Formatting = s.Protection->Selection =
             s.Protection->UserInterface = true;
       },
       "<c:date1904 val=\"0\" /><c:roundedCorners val=\"0\" /><c:protection><c:chartObject /><c:data val=\"0\" />"
       "<c:formatting /><c:selection /><c:userInterface /></c:protection>" +
           printSettings},
      {"colour map, pivot source and the extension list as kept",
       [](TXlsxChartSpace& s) {
         // Only two of the twelve entries change, swapping dark and light; the other ten are
         // expected with their defaults.
         s.ClrMapOvr = std::make_unique<TColorMapOvr>();
         s.ClrMapOvr->Bg1 = TThemeColor::dk1;
         s.ClrMapOvr->Tx1 = TThemeColor::lt1;
         s.PivotSource = std::make_unique<TPivotSource>();
         s.PivotSource->Name = u"[b.xlsx]Sheet1!PivotTable1";
         s.PivotSource->FmtId = 4;
         // Kept as raw XML and written back as it stands, after the print settings.
         TFutureStorage::Add(s.ExtLst, std::make_unique<TFutureStorageRecord>(u"<c:extLst><c:ext uri=\"{X}\" /></c:extLst>"));
       },
       "<c:date1904 val=\"0\" /><c:roundedCorners val=\"0\" />"
       "<c:clrMapOvr bg1=\"dk1\" tx1=\"lt1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
       "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
       "folHlink=\"folHlink\" />"
       "<c:pivotSource><c:name>[b.xlsx]Sheet1!PivotTable1</c:name><c:fmtId val=\"4\" /></c:pivotSource>" +
           printSettings + "<c:extLst><c:ext uri=\"{X}\" /></c:extLst>"},
      {"a stale cache is computed from the cells",
       [&book](TXlsxChartSpace& s) {
         // The cache holds one point of value 7, while the range covers three cells. Expected are
         // a count of 3, point 0 with 10 and point 2 with 30.5; B3 is empty, so index 1 has no
         // point but still counts.
         s.Chart = ReadChart(book, "<c:plotArea><c:ser><c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache>"
                                   "<c:formatCode>General</c:formatCode><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
                                   "<c:v>7</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser></c:plotArea>");
       },
       "<c:date1904 val=\"0\" /><c:roundedCorners val=\"0\" /><c:chart><c:plotArea><c:ser><c:val><c:numRef>"
       "<c:f>Sheet1!$B$2:$B$4</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\" />"
       "<c:pt idx=\"0\"><c:v>10</c:v></c:pt><c:pt idx=\"2\"><c:v>30.5</c:v></c:pt></c:numCache></c:numRef>"
       "</c:val></c:ser></c:plotArea></c:chart>" +
           printSettings},
  };
  for (const TCase& c : cases) {
    TXlsxChartSpace space;
    c.Set(space);
    const Bytes package = WriteChartPackage(book, space, 1, false);
    const std::string part = PartText(package, u"/xl/charts/chart1.xml");
    EXPECT_EQ(Content(part), c.Expected) << c.What;
    EXPECT_NE(part.find("<c:chartSpace xmlns:c=\"" + ChartNs + "\" xmlns:a=\""), std::string::npos) << part;
    EXPECT_NE(part.find("xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""),
              std::string::npos)
        << part;
    // No user shapes, no relationship.
    EXPECT_EQ(PartText(package, u"/xl/charts/_rels/chart1.xml.rels"), "") << c.What;
  }
}

TEST(XlsxChartWriter, PrintSettingsAndUserShapes) {
  TBook book;
  TXlsxChartSpace space;
  space.PrintSettings = std::make_unique<TPageSetup>();
  // The header and footer distances are not set here; the 0.5 expected for each is a default.
  space.PrintSettings->LeftMargin = 0.5;
  space.PrintSettings->RightMargin = 0.5;
  space.PrintSettings->TopMargin = 1;
  space.PrintSettings->BottomMargin = 1;
  // The ampersand belongs to the header code and has to reach the XML as an entity.
  space.PrintSettings->HeaderAndFooter.Set_DefaultHeader(u"&CChart");
  space.UserShapes = std::make_unique<TChartShapePropsList>();
  // One entry without shape data is enough to make the writer refer to a user-shapes part.
  space.UserShapes->Add(std::make_unique<TChartShapeProps>(nullptr, nullptr));

  const Bytes package = WriteChartPackage(book, space, 3, true);
  const std::string part = Content(PartText(package, u"/xl/charts/chart3.xml"));
  EXPECT_NE(part.find("<c:printSettings><c:headerFooter><c:oddHeader>&amp;CChart</c:oddHeader></c:headerFooter>"
                      "<c:pageMargins l=\"0.5\" r=\"0.5\" t=\"1\" b=\"1\" header=\"0.5\" footer=\"0.5\" />"),
            std::string::npos)
      << part;
  // The user shapes of chart 3 are those of chart drawing part 3, related from the chart part.
  const size_t shapes = part.find("<c:userShapes r:id=\"");
  ASSERT_NE(shapes, std::string::npos) << part;
  // A missing print settings element would give npos, which is not less, so this fails then too.
  EXPECT_LT(part.find("</c:printSettings>"), shapes);
  // 20 is the length of the text searched for above, so the id starts there and runs to the next
  // quote.
  const std::string id = part.substr(shapes + 20, part.find('"', shapes + 20) - shapes - 20);
  const std::string rels = PartText(package, u"/xl/charts/_rels/chart3.xml.rels");
  EXPECT_NE(rels.find("Id=\"" + id + "\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"../drawings/chartdrawing3.xml\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("relationships/chartUserShapes\""), std::string::npos) << rels;
}
