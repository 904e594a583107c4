// The chart part writer: the children of "chartSpace" in the package's order with their defaults,
// print settings in every part, the relationship to the user-shapes part, and whole saves of
// workbooks with charts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/drawingml/XlsxChartWriter.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"
#include "sarvex/xlsx/XlsxBytes.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxChartWriterTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

using Bytes = std::vector<uint8_t>;

// Used both to build the XML the tests read and to match the namespace declared in the written
// parts, so the two sides cannot drift apart.
const std::string ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// Sheet1: B2 10 and B4 30.5, B3 empty.
struct TBook {
  // Cells are addressed row first, then column: (2, 2) is B2 and (4, 2) is B4. Row 3 is left alone
  // on purpose, so that a range over B2:B4 has a gap in its middle.
  TBook() {
    Xls.NewFile(1);
    Xls.SetCellValue(2, 2, TCellValue(10.0), -1);
    Xls.SetCellValue(4, 2, TCellValue(30.5), -1);
  }
  // Both accessors return pointers into the workbook held by Xls, so they are good only while the
  // book lives. Get_Item counts sheets from 0, whereas the sheet number passed to the chart reader
  // and writer for the same sheet is 1.
  TWorkbookGlobals* Globals() { return Xls.GetWorkbook().Globals.get(); }
  TSheet* Sheet() { return Xls.GetWorkbook().Sheets->Get_Item(0); }
  TXlsFile Xls;
};

using sarvex::test::PartText;

// The chart element read from its XML, for the sheet of the book.
std::unique_ptr<TXlsxChart> ReadChart(TBook& book, const std::string& inner) {
  // The wrapper declares the "c" prefix, so the callers can pass bare "c:" elements without a
  // namespace of their own.
  const std::string xml = "<c:chart xmlns:c=\"" + ChartNs + "\">" + inner + "</c:chart>";
  TMemoryStream stream(Bytes(xml.begin(), xml.end()));
  TOpenXmlReader reader(stream);
  // Puts the reader on the chart element before LoadFromStream is called, which starts from the
  // element the reader stands on.
  reader.NextTag();
  auto chart = std::make_unique<TXlsxChart>();
  chart->LoadFromStream(reader, &book.Xls, 1, nullptr);
  return chart;
}

// A package holding "/xl/charts/chart<number>.xml" as the chart writer writes the chart space;
// withRecords gives the writer the workbook's record writer for the print settings.
Bytes WriteChartPackage(TBook& book, const TXlsxChartSpace& space, int32_t number, bool withRecords) {
  // The stream is declared outside the inner block, so the writer and everything that refers to it
  // are gone before the bytes are copied out.
  TMemoryStream package;
  {
    TOpenXmlWriter w(&package, true, TOpenXmlNamespaces::GetNamespaces(false));
    TFileProps props;
    // Stays null without withRecords, and the chart writer is then given a null record writer. It
    // is declared after the writer and the props it is built from, so it is destroyed before them.
    std::unique_ptr<TXlsxRecordWriter> records;
    if (withRecords)
      records = std::make_unique<TXlsxRecordWriter>(w, book.Xls, book.Xls.GetWorkbook(), props, nullptr);
    TThemeRecord theme;
    TXlsxDrawingWriter drawing(w, theme, 1);
    // The part has to be opened first: WriteChartPart writes its content into the current part of
    // the writer. The same number goes into the part name here and into WriteChartPart below.
    w.CreatePart(u"/xl/charts/chart" + morvaine::runtime::Utf8ToUtf16(std::to_string(number)) + u".xml",
                 u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
    TXlsxChartWriter::Create(w, records.get(), &drawing, book.Globals(), TSheetAndId::Create(book.Sheet(), 1))
        .WriteChartPart(space, number);
    // Finishes the package. Reading the stream before this call would give an incomplete file.
    w.Close();
  }
  return Bytes(package.Memory().begin(), package.Memory().end());
}

// What the root element holds.
std::string Content(const std::string& part) {
  // A part without the root, or with no closing root tag, is returned whole, so a failing
  // comparison shows what was really there. For "<c:chartSpace a>X</c:chartSpace>" the first tag
  // ends at 15 and the closing tag starts at 17, so one character from 16 on is returned: "X".
  const size_t root = part.find("<c:chartSpace");
  const size_t start = part.find('>', root);
  const size_t end = part.rfind("</c:chartSpace>");
  if (root == std::string::npos || end == std::string::npos) return part;
  return part.substr(start + 1, end - start - 1);
}


// A workbook that reads and writes XLSX with the built-in readers, drawings and charts.
void UseBuiltIns(TXlsFile& xls) {
  // The file keeps pointers to these shared objects and does not get copies. The tests call this
  // before Open, because reading a workbook with its drawings and charts already needs them.
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}
} // namespace

// Runs a table of settings against one book. Each case fills a fresh chart space, writes it as
// chart 1 and compares the whole content of the root, so an extra, missing or misplaced child
// fails the case.
TEST(XlsxChartWriter, ChildrenComeInTheirOrderWithTheirDefaults) {
  TBook book;
  // The cases set no print settings and pass no record writer, yet the element is still expected,
  // empty. It is kept apart because it closes the content in all cases but the one with an
  // extension list, which comes after it.
  const std::string printSettings = "<c:printSettings />";
  struct TCase {
    const char* What;
    // A std::function and not a plain function pointer, because the case with the stale cache
    // captures the book by reference.
    std::function<void(TXlsxChartSpace&)> Set;
    std::string Expected;
  };
  const TCase cases[] = {
      {"an empty chart space: the two flags always, no style 2, no lang, print settings",
       [](TXlsxChartSpace&) {},
       "<c:date1904 val=\"0\" /><c:roundedCorners val=\"0\" />" + printSettings},
      {"every setting, set in another order than written",
       [](TXlsxChartSpace& s) {
         // Any style but 2 will do to see the element: the first case shows that style 2 is the
         // default and is not written.
         s.Style = 26;
         s.RoundedCorners = true;
         s.Lang = u"en-US";
         s.Date1904 = true;
         // Text and shape properties are held as ready XML and come out unchanged. TxPr is set
         // before SpPr here, but spPr is expected first, so the order is that of the writer and
         // not that of the assignments.
         s.TxPr = u"<c:txPr><a:bodyPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" /></c:txPr>";
         s.SpPr = u"<c:spPr />";
       },
       "<c:date1904 val=\"1\" /><c:lang val=\"en-US\" /><c:roundedCorners val=\"1\" /><c:style val=\"26\" />"
       "<c:spPr /><c:txPr><a:bodyPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" /></c:txPr>" +
           printSettings},
      {"protection: a flag that is on has no attribute",
       [](TXlsxChartSpace& s) {
         // Data is the one flag left unset, and it is the one expected with val="0". The four
         // flags that are on appear as bare elements.
         s.Protection = std::make_unique<TChartProtection>();
         s.Protection->ChartObject = s.Protection->Formatting = s.Protection->Selection =
             s.Protection->UserInterface = true;
       },
       "<c:date1904 val=\"0\" /><c:roundedCorners val=\"0\" /><c:protection><c:chartObject /><c:data val=\"0\" />"
       "<c:formatting /><c:selection /><c:userInterface /></c:protection>" +
           printSettings},
      {"colour map, pivot source and the extension list as kept",
       [](TXlsxChartSpace& s) {
         // Only two entries are changed, swapping dark and light. The other ten attributes of the
         // expected element are the defaults of a new map, which shows that the map is written in
         // full and not just where it differs.
         s.ClrMapOvr = std::make_unique<TColorMapOvr>();
         s.ClrMapOvr->Bg1 = TThemeColor::dk1;
         s.ClrMapOvr->Tx1 = TThemeColor::lt1;
         s.PivotSource = std::make_unique<TPivotSource>();
         s.PivotSource->Name = u"[b.xlsx]Sheet1!PivotTable1";
         s.PivotSource->FmtId = 4;
         // The extension list is kept as raw XML and is expected after the print settings, as the
         // last child.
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
         // The cache read here claims one point with the value 7. B2:B4 holds 10, nothing and
         // 30.5, so the expected cache has a count of 3 and points at index 0 and 2. The empty B3
         // counts in ptCount but gets no point of its own.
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
  // The book is shared by all cases and is not changed by them; only the chart space is new each
  // time.
  for (const TCase& c : cases) {
    TXlsxChartSpace space;
    c.Set(space);
    const Bytes package = WriteChartPackage(book, space, 1, false);
    const std::string part = PartText(package, u"/xl/charts/chart1.xml");
    EXPECT_EQ(Content(part), c.Expected) << c.What;
    // Content cuts the root tag away, so its namespace declarations are checked on the whole part.
    EXPECT_NE(part.find("<c:chartSpace xmlns:c=\"" + ChartNs + "\" xmlns:a=\""), std::string::npos) << part;
    EXPECT_NE(part.find("xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""),
              std::string::npos)
        << part;
    // No user shapes, no relationship.
    EXPECT_EQ(PartText(package, u"/xl/charts/_rels/chart1.xml.rels"), "") << c.What;
  }
}

// Uses chart number 3, so that a number fixed at 1 anywhere in the part names or relationships
// would show. The record writer is supplied here, because the page setup is to be written with its
// content.
TEST(XlsxChartWriter, PrintSettingsAndUserShapes) {
  TBook book;
  TXlsxChartSpace space;
  space.PrintSettings = std::make_unique<TPageSetup>();
  space.PrintSettings->LeftMargin = 0.5;
  space.PrintSettings->RightMargin = 0.5;
  space.PrintSettings->TopMargin = 1;
  space.PrintSettings->BottomMargin = 1;
  space.PrintSettings->HeaderAndFooter.Set_DefaultHeader(u"&CChart");
  space.UserShapes = std::make_unique<TChartShapePropsList>();
  // A shape without content or drawing caches is enough: this test looks at the reference from the
  // chart part and its relationship, not at the shapes themselves.
  space.UserShapes->Add(std::make_unique<TChartShapeProps>(nullptr, nullptr));

  const Bytes package = WriteChartPackage(book, space, 3, true);
  const std::string part = Content(PartText(package, u"/xl/charts/chart3.xml"));
  // The header and footer margins were not set, so their 0.5 is the default of the page setup. The
  // ampersand of the header code must come out escaped. The searched text stops after the margins,
  // so later children of the print settings are not pinned.
  EXPECT_NE(part.find("<c:printSettings><c:headerFooter><c:oddHeader>&amp;CChart</c:oddHeader></c:headerFooter>"
                      "<c:pageMargins l=\"0.5\" r=\"0.5\" t=\"1\" b=\"1\" header=\"0.5\" footer=\"0.5\" />"),
            std::string::npos)
      << part;
  // The user shapes of chart 3 are those of chart drawing part 3, related from the chart part.
  const size_t shapes = part.find("<c:userShapes r:id=\"");
  // An assertion and not an expectation, since the offsets below are computed from this position.
  ASSERT_NE(shapes, std::string::npos) << part;
  // The reference to the user shapes must follow the print settings.
  EXPECT_LT(part.find("</c:printSettings>"), shapes);
  // The searched text is 20 characters long, so the id starts at shapes + 20 and runs to the next
  // quote. With shapes at 100 and the id "rId1", the quote is at 124 and the length is 124 - 20 -
  // 100 = 4.
  const std::string id = part.substr(shapes + 20, part.find('"', shapes + 20) - shapes - 20);
  const std::string rels = PartText(package, u"/xl/charts/_rels/chart3.xml.rels");
  // The id in the chart part and the one in its relationship part have to be the same, or the
  // reference leads nowhere.
  EXPECT_NE(rels.find("Id=\"" + id + "\""), std::string::npos) << rels;
  // The target is relative to the folder of the chart part, hence the step up from "charts" to
  // "drawings".
  EXPECT_NE(rels.find("Target=\"../drawings/chartdrawing3.xml\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("relationships/chartUserShapes\""), std::string::npos) << rels;
}

namespace {

namespace fs = std::filesystem;
using morvaine::test::Shell;

// The chart object of the first sheet of a workbook read from XLS, given a chart part to keep as
// a chart read from XLSX keeps it.
RUrObj* GiveChartPart(TXlsFile& xls, const std::string& chartXml) {
  // Returns null when the sheet has no drawing of the expected type, no chart object or no chart
  // definition of the expected type, so the caller has to check the result before saving.
  TSheet* sheet = xls.GetWorkbook().Sheets->Get_Item(0);
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet->Drawing.get());
  if (!drawing) return nullptr;
  // The body changes the drawing while this list is being walked. That works only because it
  // always returns once a chart has been found, and never goes on to the next object.
  for (const TEscherOPTRecord* opt : TXlsxDrawingWriter::TopLevelObjects(*drawing)) {
    // The list hands out const records, but they belong to a drawing of a sheet that may be
    // changed here, so the const is cast away to set the chart part.
    auto* obj = const_cast<RUrObj*>(opt->GetObj());
    if (!obj || obj->Get_ObjType() != TObjType::Chart || !obj->Chart()) continue;
    auto* def = dynamic_cast<TChartDef*>(obj->Chart()->Chart.get());
    if (!def) return nullptr;
    def->XlsxChart = std::make_unique<TXlsxChartSpace>();
    // A value other than the default, so that the saved part can be told to come from this chart
    // space.
    def->XlsxChart->Style = 26;
    const std::string xml = "<c:chart xmlns:c=\"" + ChartNs + "\">" + chartXml + "</c:chart>";
    TMemoryStream stream(Bytes(xml.begin(), xml.end()));
    TOpenXmlReader reader(stream);
    reader.NextTag();
    def->XlsxChart->Chart = std::make_unique<TXlsxChart>();
    def->XlsxChart->Chart->LoadFromStream(reader, &xls, 1, nullptr);
    // The chart part hangs on the definition, while this flag sits on the drawing object; both are
    // set to put the object in the state described above.
    obj->XlsxChart = true;
    // A rectangle drawn over the chart: added to the sheet, moved into the chart's user shapes.
    const IShapePropertiesPtr shape = TShapeProperties_Create();
    // The caller looks for this name in the saved user shapes.
    shape->ShapeName = u"Note";
    shape->ShapeType = TShapeType::Rectangle;
    shape->Anchor = TClientAnchor(TVevAnchorType::MoveAndResize, 30, 0, 2, 0, 33, 0, 4, 0);
    xls.AddAutoShape(*shape);
    // The drawing is fetched again as non-const, and the objects are listed anew, because the
    // first list was taken before the rectangle was added.
    auto* sheetDrawing = dynamic_cast<TDrawing*>(sheet->Drawing.get());
    const std::vector<const TEscherOPTRecord*> objects = TXlsxDrawingWriter::TopLevelObjects(*sheetDrawing);
    // The new shape is taken to be the last in the list. Its option record sits inside the shape's
    // container, and the container is what has to be copied, so the code goes to the parent.
    const auto* added = dynamic_cast<const TEscherContainerRecord*>(objects.back()->Get_Parent());
    if (!added) return nullptr;
    auto item = std::make_unique<TChartShapeProps>(sheetDrawing->Get_DwgGroupCache(), sheetDrawing->DwgCache.get());
    // The copy is made before the original is deleted from the sheet below; the other way round
    // there would be nothing left to clone.
    item->Shape->ContainedRecords->Add(TEscherRecord::Clone(added, 0, 0, sheetDrawing->DwgCache.get(),
                                                            sheetDrawing->Get_DwgGroupCache(), nullptr));
    // The corners are fractions of the chart's size and not cells: the shape runs from 12.5% to
    // 50% across and from 25% to 37.5% down. These values are exact in binary, so they are written
    // without rounding digits.
    item->FromX = 0.125;
    item->FromY = 0.25;
    item->ToX = 0.5;
    item->ToY = 0.375;
    // The index counts from 0, so size - 1 is the same last object that was cloned; with two
    // objects it is 1. The pointers in the list are not used after this, and the chart object
    // being returned is another one.
    sheet->Drawing->Objects()->DeleteObject(static_cast<int32_t>(objects.size()) - 1, u"", sheet->Notes.get());
    def->XlsxChart->UserShapes = std::make_unique<TChartShapePropsList>();
    def->XlsxChart->UserShapes->Add(std::move(item));
    return obj;
  }
  return nullptr;
}

// The categories come without a cache, and the values with a single point of -1 that does not
// match the sheet. The saved caches therefore have to be made from the cells. The two axes name
// each other by their ids, 1 and 2.
std::string BarChart(const std::string& categories) {
  return "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>"
         "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>Values</c:v></c:tx>"
         "<c:cat><c:numRef><c:f>" + categories + "</c:f></c:numRef></c:cat>"
         "<c:val><c:numRef><c:f>Sheet1!$B$1:$B$25</c:f><c:numCache><c:formatCode>General</c:formatCode>"
         "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>-1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
         "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart>"
         "<c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
         "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>"
         "<c:valAx><c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
         "<c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx></c:plotArea>";
}

// Lists the charts of a saved file through a Python script, so the result does not rest on the
// reader under test. Error output is merged into the text, so a failing script shows up in the
// comparison.
std::string ChartLines(const fs::path& file) {
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/drawingml/scripts/chart_lines.py '" +
                   file.string() + "'",
               morvaine::test::TStderr::Merge)
      .Out;
}

} // namespace

// Goes from an XLS file to a saved XLSX: the chart object gets a chart part and a user shape, rows
// are inserted, and the saved parts are checked one by one. Independent programs then read the
// file, where they are installed.
TEST(XlsxChartWriter, ChartObjectsAreSavedWithTheirChartParts) {
  const fs::path source = fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleChart.xls";
  if (!fs::exists(source)) MORVAINE_SKIP_MISSING() << source;
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  // No XLSX reader is set, because the source is an XLS file and only the save needs the XLSX
  // side.
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Open(source.u16string());
  // Text among the categories of a number reference: no point of its cache, or readers refuse
  // the file.
  xls.SetCellValue(3, 1, TCellValue(std::u16string(u"1/1/2007")), -1);
  // Without a chart part the checks below would have nothing to look at, so the test stops here.
  // The text cell set above is the third of A1:A25, which is index 2 in the category cache.
  ASSERT_NE(GiveChartPart(xls, BarChart("Sheet1!$A$1:$A$25")), nullptr);
  // Two rows inserted above the data move the chart's references.
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
  const fs::path saved = dir.Path / "chart.xlsx";
  xls.Save(saved.u16string());

  const std::string bytes = morvaine::test::ReadAll(saved);
  const Bytes package(bytes.begin(), bytes.end());
  const std::string drawing = PartText(package, u"/xl/drawings/drawing1.xml");
  EXPECT_NE(drawing.find("<xdr:graphicFrame"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("<a:graphicData uri=\"" + ChartNs + "\"><c:chart xmlns:c=\"" + ChartNs + "\""),
            std::string::npos)
      << drawing;
  EXPECT_NE(drawing.find("r:id=\""), std::string::npos) << drawing;
  EXPECT_NE(PartText(package, u"/xl/drawings/_rels/drawing1.xml.rels").find("Target=\"../charts/chart1.xml\""),
            std::string::npos);
  EXPECT_NE(PartText(package, u"/[Content_Types].xml")
                .find("PartName=\"/xl/charts/chart1.xml\" ContentType=\"application/vnd.openxmlformats-"
                      "officedocument.drawingml.chart+xml\""),
            std::string::npos);
  const std::string chart = PartText(package, u"/xl/charts/chart1.xml");
  EXPECT_NE(chart.find("<c:style val=\"26\" />"), std::string::npos) << chart;
  EXPECT_NE(chart.find("<c:printSettings"), std::string::npos) << chart;
  // The user shapes' part is numbered as the chart is, with the next relationship number.
  const std::string chartRels = PartText(package, u"/xl/charts/_rels/chart1.xml.rels");
  const std::string targetText = "Target=\"../drawings/chartdrawing";
  const size_t target = chartRels.find(targetText);
  // The number is read from the relationship and then used to open the part, so the test follows
  // the link and does not assume a name. From "chartdrawing1.xml" it takes the characters up to
  // the dot: "1".
  ASSERT_NE(target, std::string::npos) << chartRels;
  const size_t first = target + targetText.size();
  const std::string number = chartRels.substr(first, chartRels.find('.', first) - first);
  const std::string shapes = PartText(package, u"/xl/drawings/chartdrawing" +
                                                   morvaine::runtime::Utf8ToUtf16(number) + u".xml");
  EXPECT_NE(shapes.find("<c:userShapes xmlns:c=\"" + ChartNs + "\""), std::string::npos) << shapes;
  EXPECT_NE(shapes.find("<cdr:relSizeAnchor xmlns:cdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
                        "chartDrawing\"><cdr:from><cdr:x>0.125</cdr:x><cdr:y>0.25</cdr:y></cdr:from>"
                        "<cdr:to><cdr:x>0.5</cdr:x><cdr:y>0.375</cdr:y></cdr:to><cdr:sp"),
            std::string::npos)
      << shapes;
  EXPECT_NE(shapes.find("name=\"Note\""), std::string::npos) << shapes;
  // Client data belongs to shapes anchored on a sheet. The rectangle came from one, so this checks
  // that it was not carried along into the chart.
  EXPECT_EQ(shapes.find("clientData"), std::string::npos) << shapes;
  // The category cache holds numbers only: the text in A5 has no point.
  const size_t cat = chart.find("<c:f>Sheet1!$A$3:$A$27</c:f><c:numCache>");
  // Finding the moved range proves that the two inserted rows shifted A1:A25 to A3:A27.
  ASSERT_NE(cat, std::string::npos) << chart;
  // Cuts the text at the first closing tag after the categories, so the value cache, which has
  // points of its own, is not searched.
  const std::string cache = chart.substr(cat, chart.find("</c:numCache>", cat) - cat);
  // The count covers all 25 cells of the range, including the one without a point. Index 2 is row
  // 3 + 2 = 5, where the text now stands.
  EXPECT_NE(cache.find("<c:ptCount val=\"25\" />"), std::string::npos) << cache;
  EXPECT_EQ(cache.find("<c:pt idx=\"2\">"), std::string::npos) << cache;

  // The checks on the package have already run by now; only the comparison through outside
  // programs is skipped when they are missing.
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) {
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
    return;
  }
  // The first line gives sheet, kind of chart and number of series, and the second gives the
  // series name, its values and its categories. Both ranges are the moved ones.
  const std::string expected = "Sheet1 chart barChart 1\nSheet1 series Values Sheet1!$B$3:$B$27 Sheet1!$A$3:$A$27\n";
  EXPECT_EQ(ChartLines(saved), expected);

  if (!morvaine::test::HaveLibreOffice()) {
    MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
    return;
  }
  const fs::path out = dir.Path / "lo";
  fs::create_directories(out);
  // The conversion gets a profile folder inside the temporary directory, so it does not depend on
  // the user's own settings.
  const auto run = morvaine::test::ConvertWithLibreOffice({saved}, "xlsx", out, dir.Path / "profile");
  ASSERT_EQ(run.Status, 0) << run.Out;
  // LibreOffice opens the chart and writes it again with the same data (its series name quoted).
  std::string again = ChartLines(out / "chart.xlsx");
  std::erase(again, '"');
  EXPECT_EQ(again, expected);
}

TEST(XlsxChartWriter, CorpusChartsSurviveAnXlsxSave) {
  // Charts in worksheet drawings and a chart sheet: independent readers find the same charts, with
  // the same series formulas, in the original and in our save; LibreOffice opens the save.
  struct TSample {
    const char* File;
    const char* Lines;
  };
  // A dash stands for a part the series does not have, such as its categories. The number after
  // the kind of chart is the count of series lines that follow it.
  const TSample samples[] = {
      {"poi-WithThreeCharts.xlsx",
       "Sheet2 chart lineChart 2\nSheet2 series 1st Column Sheet1!$A$1:$A$6 -\n"
       "Sheet2 series 2nd Column Sheet1!$B$1:$B$6 -\nSheet2 chart pieChart 1\n"
       "Sheet2 series - Sheet1!$B$1:$B$6 -\nSheet3 chart areaChart 2\n"
       "Sheet3 series Squares Sheet1!$E$1:$E$6 -\nSheet3 series Base Numbers Sheet1!$D$1:$D$6 -\n"},
      {"poi-chart_sheet.xlsx",
       "Chart1 chart barChart 2\nChart1 series Sheet1!$A$1 Sheet1!$B$1:$E$1 -\n"
       "Chart1 series Sheet1!$A$2 Sheet1!$B$2:$E$2 -\n"},
  };
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) {
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
    return;
  }
  morvaine::test::TTempDir dir;
  std::vector<fs::path> saves, originals;
  for (const TSample& sample : samples) {
    const fs::path source = fs::path(morvaine::test::CorpusDir()) / "xlsx" / sample.File;
    if (!fs::exists(source)) {
      MORVAINE_SKIP_MISSING() << source;
      return;
    }
    // The source is checked before it is opened and saved: if the script did not read the original
    // as expected, comparing the save with the same text would prove nothing.
    ASSERT_EQ(ChartLines(source), sample.Lines) << sample.File;
    TXlsFile xls;
    UseBuiltIns(xls);
    xls.Open(source.u16string());
    const fs::path saved = dir.Path / (std::string("saved-") + sample.File);
    xls.Save(saved.u16string());
    EXPECT_EQ(ChartLines(saved), sample.Lines) << sample.File;
    // The script is expected to print nothing for the saved file, and any output fails the sample.
    EXPECT_EQ(Shell("/usr/bin/python3 " + morvaine::test::SourceDir() +
                    "/tests/sarvex/drawingml/scripts/numcache_points.py '" + saved.string() + "'")
                  .Out,
              "")
        << sample.File;
    const std::string bytes = morvaine::test::ReadAll(saved);
    const Bytes package(bytes.begin(), bytes.end());
    const std::string chart = PartText(package, u"/xl/charts/chart1.xml");
    EXPECT_NE(chart.find("<c:date1904 val=\"0\" />"), std::string::npos) << chart;
    // Only the presence of the element is checked, as its value may come from the source file.
    EXPECT_NE(chart.find("<c:roundedCorners val="), std::string::npos) << chart;
    EXPECT_NE(chart.find("<c:printSettings"), std::string::npos) << chart;
    // The two lists are filled together, so one index means the same sample in both: 0 is the
    // workbook with three charts and 1 the one with the chart sheet.
    saves.push_back(saved);
    originals.push_back(source);
  }
  // The chart sheet is a chart sheet of the save.
  const std::string sheetSaved = morvaine::test::ReadAll(saves[1]);
  EXPECT_NE(PartText(Bytes(sheetSaved.begin(), sheetSaved.end()), u"/xl/chartsheets/sheet1.xml").find("<drawing r:id="),
            std::string::npos);

  // Two rows inserted above the data: the formulas follow, the caches are those of the moved cells.
  {
    TXlsFile xls;
    UseBuiltIns(xls);
    xls.Open(originals[0].u16string());
    // The insertion is meant for the sheet with the data. The charts stand on other sheets, so
    // their formulas have to follow a change made elsewhere in the workbook.
    xls.Set_ActiveSheet(1);
    xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
    const fs::path inserted = dir.Path / "inserted.xlsx";
    xls.Save(inserted.u16string());
    // The expected text is derived from the sample: "Sheet1!$A$1:$A$6 -" becomes "Sheet1!$A$3:$A$8
    // -". The colon and the blank in the patterns tie each replacement to the start or end row of
    // a range. The search goes on after each match and cannot find its own result again.
    std::string expected = samples[0].Lines;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"$1:", "$3:"}, {"$6 ", "$8 "}})
      for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + 1))
        expected.replace(at, from.size(), to);
    EXPECT_EQ(ChartLines(inserted), expected);
  }

  if (!morvaine::test::HaveLibreOffice()) {
    MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
    return;
  }
  // LibreOffice's conversions of the original and of our save hold the same charts.
  const fs::path fromOriginal = dir.Path / "lo-original";
  const fs::path fromSave = dir.Path / "lo-saved";
  fs::create_directories(fromOriginal);
  fs::create_directories(fromSave);
  // The originals and the saves are converted one after the other with the same profile, into
  // folders of their own, so both results are made under the same settings.
  const auto first = morvaine::test::ConvertWithLibreOffice(originals, "xlsx", fromOriginal, dir.Path / "profile");
  ASSERT_EQ(first.Status, 0) << first.Out;
  const auto second = morvaine::test::ConvertWithLibreOffice(saves, "xlsx", fromSave, dir.Path / "profile");
  ASSERT_EQ(second.Status, 0) << second.Out;
  for (size_t i = 0; i < saves.size(); ++i) {
    const std::string fromOurs = ChartLines(fromSave / saves[i].filename());
    // Two listings without any chart, or with the same error text, would be equal too. This makes
    // sure that there is a chart to compare.
    EXPECT_NE(fromOurs.find(" chart "), std::string::npos) << fromOurs;
    EXPECT_EQ(fromOurs, ChartLines(fromOriginal / originals[i].filename())) << saves[i];
  }
}

TEST(XlsxChartWriter, ChartSheetChartWithoutExtentSurvivesAnXlsxSave) {
  // python3-openpyxl anchors the chart of a chart sheet with no extent; the chart is kept through
  // open, save and a second open and save, and the anchor is written back as it was read.
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) {
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
    return;
  }
  morvaine::test::TTempDir dir;
  const fs::path source = dir.Path / "chartsheet.xlsx";
  // The script stands in double quotes for the shell, so its own strings use single quotes. The
  // target path is passed as an argument. The data fills A1:C3: row 1 gives the series titles, B
  // and C are the two series, and A2:A3 are the categories.
  const auto made = Shell("/usr/bin/python3 -c \"\n"
                          "import sys\n"
                          "from openpyxl import Workbook\n"
                          "from openpyxl.chart import BarChart, Reference\n"
                          "wb = Workbook()\n"
                          "ws = wb.active\n"
                          "ws.title = 'Data'\n"
                          "for row in (('Month', 'Sales', 'Costs'), ('Jan', 10, 4), ('Feb', 12.5, 6)):\n"
                          "    ws.append(row)\n"
                          "bar = BarChart()\n"
                          "bar.add_data(Reference(ws, min_col=2, max_col=3, min_row=1, max_row=3), titles_from_data=True)\n"
                          "bar.set_categories(Reference(ws, min_col=1, min_row=2, max_row=3))\n"
                          "wb.create_chartsheet('Overview').add_chart(bar)\n"
                          "wb.save(sys.argv[1])\n\" '" +
                              source.string() + "'",
                          morvaine::test::TStderr::Merge);
  ASSERT_EQ(made.Status, 0) << made.Out;
  const std::string expected = "Overview chart barChart 2\n"
                               "Overview series Data!B1 Data!$B$2:$B$3 Data!$A$2:$A$3\n"
                               "Overview series Data!C1 Data!$C$2:$C$3 Data!$A$2:$A$3\n";
  // Sheet names in the formulas are quoted by openpyxl only where it wrote them.
  const auto lines = [](const fs::path& file) {
    std::string text = ChartLines(file);
    // The expected text has no apostrophes, so removing them here makes quoted and unquoted sheet
    // names compare as equal.
    std::erase(text, '\'');
    return text;
  };
  ASSERT_EQ(lines(source), expected);
  // Each round opens what the round before has saved, so the second one tests a file written by
  // this library and not by openpyxl.
  fs::path from = source;
  for (const char* name : {"saved.xlsx", "saved-again.xlsx"}) {
    TXlsFile xls;
    UseBuiltIns(xls);
    xls.Open(from.u16string());
    // The chart sheet was created after the data sheet, so it is the second one. GetChart then has
    // to find the chart as the first object of that sheet.
    xls.Set_ActiveSheet(2);
    EXPECT_NE(xls.GetChart(1, u""), nullptr) << name;
    const fs::path saved = dir.Path / name;
    xls.Save(saved.u16string());
    EXPECT_EQ(lines(saved), expected) << name;
    const std::string bytes = morvaine::test::ReadAll(saved);
    const std::string drawing = PartText(Bytes(bytes.begin(), bytes.end()), u"/xl/drawings/drawing2.xml");
    // The zero extent has to come back as zero, and not as a size worked out while reading or
    // writing.
    EXPECT_NE(drawing.find("<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\" /><xdr:ext cx=\"0\" cy=\"0\" />"),
              std::string::npos)
        << drawing;
    from = saved;
  }
}

// A chart sheet part has no print options: centring set on a chart sheet is left out of an XLSX
// save, named on the trace, and the rest is saved.
TEST(XlsxChartWriterTest, ChartSheetCentringIsLeftOutNamed) {
  const fs::path source = fs::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-chart_sheet.xlsx";
  if (!fs::exists(source)) {
    MORVAINE_SKIP_MISSING() << source;
    return;
  }
  TXlsFile xls;
  UseBuiltIns(xls);
  xls.Open(source.u16string());
  // Sheet numbers start at 1, so 0 means that no chart sheet was found, which the assertion after
  // the loop catches.
  int32_t chartSheet = 0;
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s)
    if (xls.GetSheetType(s) == TSheetType::Chart) chartSheet = s;
  ASSERT_GT(chartSheet, 0);
  // Collects only the errors about members left out of a save. Anything else that is traced is
  // ignored and cannot disturb the comparison.
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& info) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) Members.push_back(left->Member);
    }
  };
  // Each call saves into memory with a listener of its own, so names from an earlier save are not
  // counted again. The listener is declared before the scope that registers it and so outlives the
  // registration.
  const auto leftOut = [&] {
    TLeftOut trace;
    TSarvexTrace::TListenerScope scope(trace);
    morvaine::runtime::TMemoryStream out;
    xls.Save(out, TFileFormats::Xlsx);
    EXPECT_GT(out.Size(), 0);
    return trace.Members;
  };
  // Nothing is named before the change, which ties the name found below to the centring and not to
  // something the file already had.
  EXPECT_TRUE(leftOut().empty());
  // The print setting goes to the active sheet, so the chart sheet has to be made active first.
  xls.Set_ActiveSheet(chartSheet);
  xls.Set_PrintHCentered(true);
  // The whole list is compared, so the member has to be named exactly once and no other may be
  // left out with it.
  EXPECT_EQ(leftOut(), std::vector<std::u16string>{u"print centring of a chart sheet"});
}

} // namespace file_XlsxChartWriterTest
