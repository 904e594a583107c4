// Chart parts of XLSX packages read into chart objects and chart sheets: the chart space's
// settings, the chart element with its formulas and caches, user shapes, and hostile parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/ExcelChart.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/PackageWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxChartReaderTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

const std::string RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Here this is the spreadsheet namespace, and DmlNs is that of DrawingML; the chart model tests
// use the name MainNs for the latter. The namespace around each test file keeps the two apart.
const std::string MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string XdrNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string DmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const std::string CdrNs = "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing";

// Writes one complete part. The part object goes out of scope on return, so each part is finished
// before the next one is created.
void Part(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& bytes) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A chart part whose root holds children.
std::string ChartSpace(const std::string& children) {
  // Declares the prefixes "c", "a" and "r" once on the root, so the fragments in these tests can
  // use them without declarations.
  return "<c:chartSpace xmlns:c=\"" + ChartNs + "\" xmlns:a=\"" + DmlNs + "\" xmlns:r=\"" + RelNs + "\">" + children +
         "</c:chartSpace>";
}

// A line chart over Sheet1!B2:B4 titled "T", with a stale cache.
const std::string LineChart =
    "<c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>T</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea>"
    "<c:lineChart><c:ser><c:tx><c:strRef><c:f>Sheet1!$A$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
    "<c:v>Name</c:v></c:pt></c:strCache></c:strRef></c:tx><c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache>"
    "<c:formatCode>General</c:formatCode><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>7</c:v></c:pt></c:numCache>"
    "</c:numRef></c:val></c:ser></c:lineChart></c:plotArea></c:chart>";

// The anchor's columns and rows are 0-based, so the chart covers the cells from B3 to G13. The id
// rIdChart has to match the relationship that Package creates. The string is built from ChartNs
// when the program starts, so it must stay below that constant.
const std::string Frame =
    "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0"
    "</xdr:rowOff></xdr:from><xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0"
    "</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
    "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "</xdr:xfrm><a:graphic><a:graphicData uri=\"" + ChartNs + "\"><c:chart xmlns:c=\"" + ChartNs +
    "\" r:id=\"rIdChart\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";

// A shape of a chart drawing with a relative anchor.
std::string UserShape(const std::string& name) {
  // The corners are fractions of the chart's size, not cells. The numbers are all different and
  // exact in binary, so a mixed-up corner or axis shows in the checks.
  return "<cdr:relSizeAnchor xmlns:cdr=\"" + CdrNs + "\"><cdr:from><cdr:x>0.25</cdr:x><cdr:y>0.5</cdr:y></cdr:from>"
         "<cdr:to><cdr:x>0.75</cdr:x><cdr:y>0.875</cdr:y></cdr:to><cdr:sp macro=\"\" textlink=\"\"><cdr:nvSpPr>"
         "<cdr:cNvPr id=\"3\" name=\"" + name + "\"/><cdr:cNvSpPr/></cdr:nvSpPr><cdr:spPr><a:prstGeom prst=\"rect\"/>"
         "</cdr:spPr></cdr:sp></cdr:relSizeAnchor>";
}

// The chart frame as a shape of a chart drawing.
std::string ChartDrawingFrame() {
  // Cuts the graphic frame out of the anchor, up to the client data, which is not part of it.
  // Every "xdr:" is then replaced by "cdr:", of the same length; as the new text does not match
  // the search, going on from the same position ends.
  std::string frame = Frame.substr(Frame.find("<xdr:graphicFrame"),
                                   Frame.find("<xdr:clientData/>") - Frame.find("<xdr:graphicFrame"));
  for (size_t at = frame.find("xdr:"); at != std::string::npos; at = frame.find("xdr:", at)) frame.replace(at, 4, "cdr:");
  return frame;
}

// The defaults describe a valid package with one chart on a worksheet, so a test sets only what it
// is about. Some tests name the members in their initialisers, which has to follow the order of
// declaration: Chart stays before UserShapes.
struct TPackageParts {
  // The chart part; empty for none (the frame then names a missing part).
  std::string Chart = ChartSpace(LineChart);
  // The chart drawing part rIdShapes of the chart names; empty for none.
  std::string UserShapes;
  // The drawing's anchors.
  std::string Anchors = Frame;
  // A chart sheet instead of the worksheet's drawing (the anchors then belong to the chart sheet).
  bool ChartSheet = false;
};

// Sheet1 (A1 "Name", B2:B4 1, 2, 3) and, for a chart sheet, Chart1 holding the drawing.
TMemoryStream Package(const TPackageParts& parts) {
  // Builds the package in memory, each part followed by the relationship that leads to it:
  // workbook, sheets, drawing, chart, and the chart's own drawing. The ids in the XML and in the
  // CreateRelationship calls have to agree, since the reader finds the parts only through them.
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  TPackageWriter p(s);
  Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
       "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
       "r:id=\"rId1\"/>" + (parts.ChartSheet ? "<sheet name=\"Chart1\" sheetId=\"2\" r:id=\"rId2\"/>" : "") +
       "</sheets></workbook>");
  // The empty source name stands for the package itself; from here the reader finds the workbook.
  p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
  // The same element goes into the worksheet or into the chart sheet. Its rId1 is an id of that
  // sheet's part and has nothing to do with the workbook's rId1.
  const std::string drawing = "<drawing r:id=\"rId1\"/>";
  Part(p, u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
       "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
       "<is><t>Name</t></is></c></row><row r=\"2\"><c r=\"B2\"><v>1</v></c></row><row r=\"3\"><c r=\"B3\"><v>2</v></c>"
       "</row><row r=\"4\"><c r=\"B4\"><v>3</v></c></row></sheetData>" + (parts.ChartSheet ? "" : drawing) +
       "</worksheet>");
  p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
  // The part that the drawing belongs to: the worksheet, unless a chart sheet takes its place
  // below.
  std::u16string holder = u"/xl/worksheets/sheet1.xml";
  if (parts.ChartSheet) {
    holder = u"/xl/chartsheets/sheet1.xml";
    Part(p, holder, u"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml",
         "<chartsheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><sheetPr/><sheetViews><sheetView "
         "zoomScale=\"84\" workbookViewId=\"0\" zoomToFit=\"1\"/></sheetViews><pageMargins left=\"0.7\" right=\"0.7\" "
         "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>" + drawing + "</chartsheet>");
    p.CreateRelationship(u"/xl/workbook.xml", u"chartsheets/sheet1.xml", 0, ns.ChartSheetRelType, u"rId2");
  }
  Part(p, u"/xl/drawings/drawing1.xml", u"application/vnd.openxmlformats-officedocument.drawing+xml",
       "<xdr:wsDr xmlns:xdr=\"" + XdrNs + "\" xmlns:a=\"" + DmlNs + "\" xmlns:r=\"" + RelNs + "\">" + parts.Anchors +
           "</xdr:wsDr>");
  p.CreateRelationship(holder, u"../drawings/drawing1.xml", 0, ns.DrawingRelType, u"rId1");
  // With an empty chart both the part and the relationship are left out, so the frame's rIdChart
  // leads nowhere.
  if (!parts.Chart.empty()) {
    Part(p, u"/xl/charts/chart1.xml", u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml", parts.Chart);
    p.CreateRelationship(u"/xl/drawings/drawing1.xml", u"../charts/chart1.xml", 0, ns.ChartRelType, u"rIdChart");
  }
  if (!parts.UserShapes.empty()) {
    Part(p, u"/xl/drawings/drawing2.xml",
         u"application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml",
         "<c:userShapes xmlns:c=\"" + ChartNs + "\" xmlns:a=\"" + DmlNs + "\" xmlns:r=\"" + RelNs + "\" xmlns:cdr=\"" +
             CdrNs + "\">" + parts.UserShapes + "</c:userShapes>");
    p.CreateRelationship(u"/xl/charts/chart1.xml", u"../drawings/drawing2.xml", 0, ns.ChartUserShapesRelType,
                         u"rIdShapes");
    // A way back from the chart's drawing to the chart. It matters only if the shapes contain a
    // chart frame: that frame then names the very chart it is drawn on.
    p.CreateRelationship(u"/xl/drawings/drawing2.xml", u"../charts/chart1.xml", 0, ns.ChartRelType, u"rIdChart");
  }
  // Close completes the package, and the position goes back to the start because the caller reads
  // the stream from where it stands.
  p.Close();
  s.SetPosition(0);
  return s;
}

// Plugs the XLSX reader and writer and the drawing and chart support into the file. It has to run
// before Open or Save, and a file used to read a saved package back needs it as well.
void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.AllowOverwrite = true;
}

struct TOpened {
  // Opens the package in the constructor, so an error of the load leaves it as an exception; the
  // test of bad parts relies on that. The stream ends with the constructor, while the workbook is
  // used for as long as the object lives.
  explicit TOpened(const TPackageParts& parts) {
    Prepare(Xls);
    TMemoryStream s = Package(parts);
    Xls.Open(s);
  }
  TXlsFile Xls;
};

// The chart parts of the chart objects on a sheet, in drawing order.
std::vector<TXlsxChartSpace*> ChartsOf(const TSheet& sheet) {
  // Goes from the sheet's drawing to its top-level objects, from an object to the chart sheet it
  // may hold, and from there to the chart definition with its chart part. Whatever lacks one of
  // these steps is passed over. The pointers belong to the workbook and must not outlive it or the
  // removal of a chart.
  std::vector<TXlsxChartSpace*> charts;
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet.Drawing.get());
  if (!drawing) return charts;
  for (const TEscherOPTRecord* opt : TXlsxDrawingWriter::TopLevelObjects(*drawing)) {
    const RUrObj* obj = opt->GetObj();
    const TSheet* chart = obj ? obj->Chart() : nullptr;
    const auto* def = chart ? dynamic_cast<const TChartDef*>(chart->Chart.get()) : nullptr;
    if (def && def->GetXlsxChart()) charts.push_back(def->GetXlsxChart());
  }
  return charts;
}

// The sheet is counted from 0 here, but from 1 in Set_ActiveSheet. Any number of charts other than
// one throws, because a function that returns a reference cannot use the fatal checks of
// GoogleTest, which return without a value.
TXlsxChartSpace& OnlyChart(TXlsFile& xls, int32_t sheet = 0) {
  const std::vector<TXlsxChartSpace*> charts = ChartsOf(*xls.GetWorkbook().Sheets->Get_Item(sheet));
  if (charts.size() != 1) throw std::runtime_error("expected one chart, found " + std::to_string(charts.size()));
  return *charts[0];
}

std::string Formula(TXlsFile& xls, const TXlsxChart& chart, size_t index) {
  return morvaine::runtime::Utf16ToUtf8(chart.Formulas.at(index)->FormulaText(xls.GetWorkbook().Globals.get()));
}

// The first record named localName in the tree, depth first.
const TXlsxChartRecord* Find(const TXlsxChartRecord& record, std::u16string_view localName) {
  // Tests the record itself before its children, so the outermost match in document order wins.
  // Only the local name counts, not the namespace. The result points into the tree, and null means
  // that there is no such record.
  if (record.LocalName == localName) return &record;
  for (const auto& child : record.Children)
    if (const TXlsxChartRecord* found = Find(*child, localName)) return found;
  return nullptr;
}

// The text of every "a:t" run under the record.
std::string Text(const TXlsxChartRecord& record) {
  // Joins the runs in document order without a separator. Only elements named "t" add text, so the
  // value in a "v" of a data cache does not: a cached point gives an empty string.
  std::string text = record.LocalName == u"t" ? morvaine::runtime::Utf16ToUtf8(record.Value) : "";
  for (const auto& child : record.Children) text += Text(*child);
  return text;
}

// The XLS-layer code of what f raises, -2 for another error of the library, -1 for none.
int32_t ErrorOf(const std::function<void()>& f, std::string* message = nullptr) {
  // The more specific exception has to be caught first; in the other order its code would be lost
  // and each error would give -2. The message is set only if there was an error, and exceptions
  // from outside the library pass through.
  try {
    f();
  } catch (const ESarvexXlsAdapterException& e) {
    if (message) *message = e.what();
    return static_cast<int32_t>(e.ErrorCode());
  } catch (const ESarvexException& e) {
    if (message) *message = e.what();
    return -2;
  }
  return -1;
}

struct TTraceLog : ISarvexTraceListener {
  // Keeps the messages in the order in which they are raised, so that a test can count those that
  // contain a certain text.
  void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(morvaine::runtime::Utf16ToUtf8(info.Message())); }
  std::vector<std::string> Messages;
};

} // namespace

TEST(XlsxChartReader, CorpusChartsOpenOnTheirSheets) {
  namespace fs = std::filesystem;
  struct TChartFacts {
    int32_t Sheet; // 0-based
    std::vector<std::string> Formulas;
    std::string Title;
  };
  const struct {
    const char* File;
    // One number for each sheet, in sheet order. Its length is also the expected number of sheets.
    std::vector<int> ChartsPerSheet;
    std::vector<TChartFacts> Charts;
    int32_t ChartSheet; // -1 for none
  } samples[] = {
      {"poi-WithThreeCharts.xlsx",
       {0, 2, 1},
       {{1, {"Sheet1!$A$1:$A$6", "Sheet1!$B$1:$B$6"}, ""},
        {1, {"Sheet1!$B$1:$B$6"}, "Pie Chart Title Thingy"},
        {2, {"Sheet1!$E$1:$E$6", "Sheet1!$D$1:$D$6"}, "Sheet 3 Chart with Title"}},
       -1},
      {"poi-chart_sheet.xlsx",
       {0, 0, 1, 0},
       {{2, {"Sheet1!$A$1", "Sheet1!$B$1:$E$1", "Sheet1!$A$2", "Sheet1!$B$2:$E$2"}, ""}},
       2},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.File);
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xlsx" / sample.File;
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << file << " missing";
    // A new file for each sample, so that nothing of the one before is left.
    TXlsFile xls;
    Prepare(xls);
    xls.Open(morvaine::runtime::Utf8ToUtf16(file.string()));
    const TSheetList& sheets = *xls.GetWorkbook().Sheets;
    // Fatal, because the loop uses the sheet's number as an index into the expected list.
    ASSERT_EQ(sheets.Get_Count(), static_cast<int32_t>(sample.ChartsPerSheet.size()));
    std::vector<TXlsxChartSpace*> all;
    for (int32_t s = 0; s < sheets.Get_Count(); ++s) {
      const std::vector<TXlsxChartSpace*> charts = ChartsOf(*sheets.Get_Item(s));
      EXPECT_EQ(static_cast<int>(charts.size()), sample.ChartsPerSheet[static_cast<size_t>(s)]) << "sheet " << s;
      // Compares two yes-or-no answers: a sheet must be a chart sheet exactly if its index is the
      // expected one. With -1 this holds for no sheet.
      EXPECT_EQ(sheets.Get_Item(s)->Get_SheetType() == TSheetType::Chart, s == sample.ChartSheet) << "sheet " << s;
      // Collected sheet by sheet and in drawing order within a sheet, which is the order of the
      // expected charts.
      all.insert(all.end(), charts.begin(), charts.end());
    }
    ASSERT_EQ(all.size(), sample.Charts.size());
    for (size_t c = 0; c < all.size(); ++c) {
      SCOPED_TRACE("chart " + std::to_string(c + 1));
      ASSERT_TRUE(all[c]->Chart && all[c]->Chart->Root);
      const TXlsxChart& chart = *all[c]->Chart;
      std::vector<std::string> formulas;
      // The lists are compared as a whole, so the number of formulas and their order in the chart
      // count too.
      for (size_t f = 0; f < chart.Formulas.size(); ++f) formulas.push_back(Formula(xls, chart, f));
      EXPECT_EQ(formulas, sample.Charts[c].Formulas);
      const TXlsxChartRecord* title = Find(*chart.Root, u"title");
      // A chart without a title and one whose title has no text of its own both give an empty
      // string.
      EXPECT_EQ(title ? Text(*title) : "", sample.Charts[c].Title);
      EXPECT_EQ(all[c]->Lang, u"en-US");
    }
  }
}

TEST(XlsxChartReader, ChartSpaceSettingsAndTheirDefaults) {
  // Each case gives the children of the chart space and a check of the object read from them. A
  // fatal check inside such a function ends only that function, and the loop goes on with the next
  // case.
  const struct {
    const char* What;
    std::string Children;
    std::function<void(const TXlsxChartSpace&)> Check;
  } cases[] = {
      {"defaults", LineChart,
       [](const TXlsxChartSpace& c) {
         // With only a chart in the part, flags are off, the style is 2, the language is empty and
         // the optional parts are null, so a caller can tell an absent setting from one that was
         // given.
         EXPECT_FALSE(c.Date1904);
         EXPECT_FALSE(c.RoundedCorners);
         EXPECT_EQ(c.Style, 2);
         EXPECT_TRUE(c.Lang.empty());
         EXPECT_FALSE(c.Protection || c.PivotSource || c.ClrMapOvr || c.PrintSettings || c.UserShapes || c.ExtLst);
       }},
      // Without "val" the schema's default, true.
      {"flags without val", "<c:date1904/><c:roundedCorners/>" + LineChart,
       [](const TXlsxChartSpace& c) {
         EXPECT_TRUE(c.Date1904);
         EXPECT_TRUE(c.RoundedCorners);
       }},
      {"flags and values", "<c:date1904 val=\"1\"/><c:lang val=\"de-DE\"/><c:roundedCorners val=\"0\"/>"
                           "<c:style val=\"26\"/>" + LineChart,
       [](const TXlsxChartSpace& c) {
         EXPECT_TRUE(c.Date1904);
         EXPECT_FALSE(c.RoundedCorners);
         EXPECT_EQ(c.Style, 26);
         EXPECT_EQ(c.Lang, u"de-DE");
       }},
      // As Excel writes the style: a newer one in a choice, the one of this schema as fallback.
      {"alternate content",
       "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
       "Requires=\"c14\" xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/chart\"><c14:style "
       "val=\"102\"/></mc:Choice><mc:Fallback><c:style val=\"26\"/></mc:Fallback></mc:AlternateContent>" + LineChart,
       [](const TXlsxChartSpace& c) {
         // The choice's 102 belongs to another namespace's element and must not end up here; the
         // fallback's 26 does. That the chart is there too shows that reading goes on properly
         // after the choice.
         EXPECT_EQ(c.Style, 26);
         EXPECT_TRUE(c.Chart);
       }},
      {"protection", "<c:protection><c:chartObject/><c:data val=\"0\"/><c:formatting/><c:selection/>"
                     "<c:userInterface/></c:protection>" + LineChart,
       [](const TXlsxChartSpace& c) {
         ASSERT_TRUE(c.Protection);
         EXPECT_TRUE(c.Protection->ChartObject && c.Protection->Formatting && c.Protection->Selection &&
                     c.Protection->UserInterface);
         // Of the five flags only this one has a value, 0; the other four are present without one
         // and so are true.
         EXPECT_FALSE(c.Protection->Data);
       }},
      {"empty protection and pivot source", "<c:protection/><c:pivotSource/>" + LineChart,
       [](const TXlsxChartSpace& c) { EXPECT_FALSE(c.Protection || c.PivotSource); }},
      {"pivot source", "<c:pivotSource><c:name>[b.xlsx]P!PT1</c:name><c:extLst><c:ext uri=\"u\"/></c:extLst>"
                       "</c:pivotSource>" + LineChart,
       [](const TXlsxChartSpace& c) {
         ASSERT_TRUE(c.PivotSource);
         EXPECT_EQ(c.PivotSource->Name, u"[b.xlsx]P!PT1");
         // The element has no format id, which gives 0.
         EXPECT_EQ(c.PivotSource->FmtId, 0);
         EXPECT_TRUE(c.PivotSource->ExtLst);
       }},
      {"colour map", "<c:clrMapOvr bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\" accent1=\"accent2\" accent2=\"accent1\" "
                     "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
                     "folHlink=\"folHlink\"><a:overrideClrMapping/><c:extLst><c:ext uri=\"k\"/></c:extLst>"
                     "</c:clrMapOvr>" + LineChart,
       [](const TXlsxChartSpace& c) {
         ASSERT_TRUE(c.ClrMapOvr);
         // The map in the input swaps light and dark as well as the first two accents. Without a
         // swap, a map that was ignored would look the same as one that was read.
         EXPECT_EQ(c.ClrMapOvr->Bg1, TThemeColor::dk1);
         EXPECT_EQ(c.ClrMapOvr->Accent1, TThemeColor::accent2);
         ASSERT_TRUE(c.ClrMapOvr->ExtLst);
       }},
      {"properties, print settings and extensions",
       LineChart + "<c:spPr><a:noFill/></c:spPr><c:txPr><a:bodyPr/></c:txPr><c:printSettings><c:headerFooter>"
                   "<c:oddHeader>&amp;CTop</c:oddHeader></c:headerFooter><c:pageMargins b=\"0.5\" l=\"0.25\" r=\"0.25\" "
                   "t=\"0.5\" header=\"0.3\" footer=\"0.3\"/><c:pageSetup orientation=\"landscape\"/></c:printSettings>"
                   "<c:extLst><c:ext uri=\"{X}\"/></c:extLst>",
       [](const TXlsxChartSpace& c) {
         // Shape and text properties are kept as XML text, so the check looks for an element name
         // in them.
         EXPECT_NE(c.SpPr.find(u"noFill"), std::u16string::npos);
         EXPECT_NE(c.TxPr.find(u"bodyPr"), std::u16string::npos);
         ASSERT_TRUE(c.PrintSettings);
         EXPECT_DOUBLE_EQ(c.PrintSettings->LeftMargin, 0.25);
         EXPECT_TRUE(c.ExtLst);
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    TPackageParts parts;
    parts.Chart = ChartSpace(test.Children);
    TOpened f(parts);
    // Every case gets a package and a file of its own, and the chart is looked up on the first
    // sheet.
    test.Check(OnlyChart(f.Xls));
  }
  // An empty chart space still makes a chart object, with the default style.
  TPackageParts empty;
  empty.Chart = "<c:chartSpace xmlns:c=\"" + ChartNs + "\"/>";
  TOpened f(empty);
  // The object on the sheet comes from the frame, not from the content of its chart part.
  EXPECT_EQ(OnlyChart(f.Xls).Style, 2);
  EXPECT_FALSE(OnlyChart(f.Xls).Chart);
}

TEST(XlsxChartReader, CachesAndUnknownElementsAreKeptAsRead) {
  TPackageParts parts;
  // A multi-level reference, a numeric reference with its cache (written back where the values
  // cannot be computed again), and an element of an extension namespace.
  parts.Chart = ChartSpace(
      "<c:chart><c:plotArea><c:barChart><c:ser><c:cat><c:multiLvlStrRef><c:f>Sheet1!$A$2:$A$4</c:f>"
      "<c:multiLvlStrCache><c:ptCount val=\"3\"/><c:lvl><c:pt idx=\"0\"><c:v>a</c:v></c:pt></c:lvl>"
      "</c:multiLvlStrCache></c:multiLvlStrRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache>"
      "<c:formatCode>General</c:formatCode><c:ptCount val=\"3\"/><c:pt idx=\"1\"><c:v>42</c:v></c:pt></c:numCache>"
      "</c:numRef></c:val><c:extLst><c:ext uri=\"{E}\" xmlns:c15=\"http://schemas.microsoft.com/office/drawing/2012/chart\">"
      "<c15:filteredSeriesTitle c15:kind=\"x\">t</c15:filteredSeriesTitle></c:ext></c:extLst></c:ser></c:barChart>"
      "</c:plotArea></c:chart><c:externalData r:id=\"rId9\"><c:autoUpdate val=\"0\"/></c:externalData>");
  // The log is declared before the scope that registers it, so the scope ends first and never
  // refers to a log that is gone. Both come before the file is opened, since the message is raised
  // during the load.
  TTraceLog trace;
  const TSarvexTrace::TListenerScope scope(trace);
  TOpened f(parts);
  const TXlsxChart& chart = *OnlyChart(f.Xls).Chart;
  // The external data link is dropped, with a trace entry.
  EXPECT_EQ(std::count_if(trace.Messages.begin(), trace.Messages.end(),
                          [](const std::string& m) { return m.find("embedded data") != std::string::npos; }),
            1);
  // The two children are the point count and the level, so the nested cache is there as ordinary
  // records.
  const TXlsxChartRecord* multi = Find(*chart.Root, u"multiLvlStrCache");
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->Children.size(), 2u);
  // A numeric reference has a record type of its own, which takes its cache out of the usual
  // children; the cast gives null if it was read as a plain element.
  const auto* numRef = dynamic_cast<const TXlsxChartStrNumRefRecord*>(Find(*chart.Root, u"numRef"));
  ASSERT_NE(numRef, nullptr);
  ASSERT_TRUE(numRef->KeptCache);
  const TXlsxChartRecord* point = Find(*numRef->KeptCache, u"pt");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(Text(*point), "");
  // Cell B3, to which this point belongs, holds 2. The 42 is still there after the load, so
  // reading a chart does not compute its cache.
  EXPECT_EQ(Find(*point, u"v")->Value, u"42");
  const TXlsxChartRecord* unknown = Find(*chart.Root, u"filteredSeriesTitle");
  ASSERT_NE(unknown, nullptr);
  // Prefix, namespace, text and attributes are all needed to write an element back that the reader
  // knows nothing about.
  EXPECT_EQ(unknown->Prefix, u"c15");
  EXPECT_EQ(unknown->Namespace, u"http://schemas.microsoft.com/office/drawing/2012/chart");
  EXPECT_EQ(unknown->Value, u"t");
  ASSERT_EQ(unknown->Attributes.size(), 1u);
  EXPECT_EQ(unknown->Attributes[0].Prefix, u"c15");
}

TEST(XlsxChartReader, ChartSheetsHoldTheirChartAndSettings) {
  TPackageParts parts;
  parts.ChartSheet = true;
  // A chart sheet places its chart with an absolute anchor, so the frame is cut out of its cell
  // anchor and wrapped anew, followed by the client data.
  parts.Anchors = "<xdr:absoluteAnchor><xdr:pos x=\"34018\" y=\"34018\"/><xdr:ext cx=\"8697232\" cy=\"6281964\"/>" +
                  Frame.substr(Frame.find("<xdr:graphicFrame"), Frame.find("<xdr:clientData/>") - Frame.find("<xdr:graphicFrame")) +
                  "<xdr:clientData/></xdr:absoluteAnchor>";
  TOpened f(parts);
  const TSheet& sheet = *f.Xls.GetWorkbook().Sheets->Get_Item(1);
  EXPECT_EQ(sheet.Get_SheetType(), TSheetType::Chart);
  // Nothing on the chart sheet was noted as left unread.
  EXPECT_TRUE(sheet.UnreadFeatures.empty());
  const TXlsxChartSpace& chart = OnlyChart(f.Xls, 1);
  ASSERT_TRUE(chart.Chart);
  // Index 1 is the reference to the values; index 0 is the series name in $A$1.
  EXPECT_EQ(Formula(f.Xls, *chart.Chart, 1), "Sheet1!$B$2:$B$4");
  ASSERT_TRUE(sheet.PageSetup);
  EXPECT_DOUBLE_EQ(sheet.PageSetup->LeftMargin, 0.7);
  EXPECT_EQ(f.Xls.GetSheetName(2), u"Chart1");
  // The sheet's own chart definition is empty: the chart API finds the sheet's chart.
  ASSERT_TRUE(sheet.Chart);
  EXPECT_TRUE(sheet.Chart->IsEmpty());
  // GetChart looks on the active sheet, so the chart sheet, number 2 for the API, has to be made
  // active first.
  f.Xls.Set_ActiveSheet(2);
  EXPECT_NE(f.Xls.GetChart(1, u""), nullptr);
}

TEST(XlsxChartReader, ChartsOnChartSheetsNeedNoExtent) {
  // The chart of a chart sheet fills the sheet: an anchor with no (or a negative) extent keeps it.
  // On a worksheet such an object has no place and is left out with a trace entry.
  const std::string frame =
      Frame.substr(Frame.find("<xdr:graphicFrame"), Frame.find("<xdr:clientData/>") - Frame.find("<xdr:graphicFrame")) +
      "<xdr:clientData/>";
  // Each anchor is given without its end tag. The last case has the same empty extent as the
  // first, but on a worksheet, so the kind of sheet alone decides whether the chart is kept.
  const struct {
    const char* Anchor;
    bool ChartSheet;
    int32_t Charts;
  } cases[] = {
      {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"0\" cy=\"0\"/>", true, 1},
      {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"-5\" cy=\"914400\"/>", true, 1},
      {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/>", true, 1},
      {"<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
       "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"0\" cy=\"0\"/>",
       true, 1},
      {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"0\" cy=\"0\"/>", false, 0},
  };
  for (const auto& c : cases) {
    std::string anchor = c.Anchor;
    // The text between the first "<" and the first ">", for example "xdr:absoluteAnchor". It gives
    // the matching end tag when the anchor is put together below.
    const std::string element = anchor.substr(1, anchor.find('>') - 1);
    TPackageParts parts;
    parts.ChartSheet = c.ChartSheet;
    parts.Anchors = anchor + frame + "</" + element + ">";
    TTraceLog trace;
    const TSarvexTrace::TListenerScope scope(trace);
    TOpened f(parts);
    const int32_t sheet = c.ChartSheet ? 1 : 0;
    EXPECT_EQ(ChartsOf(*f.Xls.GetWorkbook().Sheets->Get_Item(sheet)).size(), static_cast<size_t>(c.Charts)) << c.Anchor;
    // Exactly one message if the chart was left out and none if it was kept: 1 - 0 and 1 - 1.
    EXPECT_EQ(std::count_if(trace.Messages.begin(), trace.Messages.end(),
                            [](const std::string& m) { return m.find("no place") != std::string::npos; }),
              1 - c.Charts)
        << c.Anchor;
  }

  // A shape beside the chart, with no extent either, stays too and is kept by a save.
  const std::string none = "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"0\" cy=\"0\"/>";
  // Two anchors without an extent, first the chart and then a plain shape, so the shape is object
  // 2 in the counts below.
  TPackageParts parts;
  parts.ChartSheet = true;
  parts.Anchors = none + frame + "</xdr:absoluteAnchor>" + none +
                  "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"Box\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>"
                  "<a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:sp><xdr:clientData/></xdr:absoluteAnchor>";
  TOpened f(parts);
  f.Xls.Set_ActiveSheet(2);
  ASSERT_EQ(f.Xls.Get_ObjectCount(), 2);
  EXPECT_EQ(f.Xls.GetObjectName(2), u"Box");
  morvaine::test::TTempDir temp;
  f.Xls.Save(temp.U16("shape.xlsx"));
  // Read back into a separate file object, so what is found can come only from the saved package.
  TXlsFile back;
  Prepare(back);
  back.Open(temp.U16("shape.xlsx"));
  back.Set_ActiveSheet(2);
  ASSERT_EQ(back.Get_ObjectCount(), 2);
  EXPECT_EQ(back.GetObjectName(2), u"Box");
  EXPECT_EQ(ChartsOf(*back.GetWorkbook().Sheets->Get_Item(1)).size(), 1u);
}

TEST(XlsxChartReader, UserShapesAreReadIntoTheChart) {
  TPackageParts parts;
  parts.Chart = ChartSpace(LineChart + "<c:userShapes r:id=\"rIdShapes\"/>");
  // One shape of each anchor kind. The second anchor has no shape inside, yet it counts as an
  // entry with its position and size.
  parts.UserShapes = UserShape("Note") +
                     "<cdr:absSizeAnchor xmlns:cdr=\"" + CdrNs + "\"><cdr:from><cdr:x>0.1</cdr:x><cdr:y>0.2</cdr:y>"
                     "</cdr:from><cdr:ext cx=\"914400\" cy=\"457200\"/></cdr:absSizeAnchor>";
  TOpened f(parts);
  const TXlsxChartSpace& chart = OnlyChart(f.Xls);
  ASSERT_TRUE(chart.UserShapes);
  ASSERT_EQ(chart.UserShapes->Count(), 2);
  const TChartShapeProps& relative = *chart.UserShapes->Item(0);
  EXPECT_FALSE(relative.IsAbsolute);
  EXPECT_DOUBLE_EQ(relative.FromX, 0.25);
  EXPECT_DOUBLE_EQ(relative.FromY, 0.5);
  EXPECT_DOUBLE_EQ(relative.ToX, 0.75);
  EXPECT_DOUBLE_EQ(relative.ToY, 0.875);
  // A relative anchor has two corners and no extent, so the extent stays 0.
  EXPECT_EQ(relative.ExtX, 0);
  ASSERT_NE(relative.OptRec(), nullptr);
  EXPECT_EQ(relative.OptRec()->Get_ShapeName(), u"Note");
  const TChartShapeProps& absolute = *chart.UserShapes->Item(1);
  EXPECT_TRUE(absolute.IsAbsolute);
  // The extent is kept in the units of the file, without conversion to a fraction or to points.
  EXPECT_DOUBLE_EQ(absolute.ExtX, 914400);
  EXPECT_DOUBLE_EQ(absolute.ExtY, 457200);
  // The shapes belong to the chart, not to the sheet.
  EXPECT_EQ(f.Xls.Get_ObjectCount(), 1);
}

TEST(XlsxChartReader, SavesNeverLoseAChart) {
  for (const bool chartSheet : {false, true}) {
    SCOPED_TRACE(chartSheet ? "chart sheet" : "chart object");
    TPackageParts parts;
    parts.ChartSheet = chartSheet;
    // The default frame has a cell anchor, which suits only the worksheet; for the chart sheet the
    // same frame goes into an absolute one.
    if (chartSheet)
      parts.Anchors = "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"8697232\" cy=\"6281964\"/>" +
                      Frame.substr(Frame.find("<xdr:graphicFrame"),
                                   Frame.find("<xdr:clientData/>") - Frame.find("<xdr:graphicFrame")) +
                      "<xdr:clientData/></xdr:absoluteAnchor>";
    TOpened f(parts);
    morvaine::test::TTempDir temp;
    const std::u16string target = temp.U16("charts.xlsx");
    std::string message;
    // Two results are accepted. Either the save works and the chart is found on the same sheet
    // when the file is read back, or it raises an error that mentions the chart and leaves no file
    // behind. A save that reports success and drops the chart fails the test.
    const int32_t code = ErrorOf([&] { f.Xls.Save(target); }, &message);
    if (code == -1) {
      // Once the writer writes charts, the saved package must hold the chart part.
      TXlsFile back;
      Prepare(back);
      back.Open(target);
      EXPECT_EQ(ChartsOf(*back.GetWorkbook().Sheets->Get_Item(chartSheet ? 1 : 0)).size(), 1u);
    } else {
      EXPECT_NE(message.find("chart"), std::string::npos) << message;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(morvaine::runtime::Utf16ToUtf8(target))));
    }
  }
}

TEST(XlsxChartReader, BadChartPartsFailCleanly) {
  // The tags are balanced, 3000 opened and 3000 closed, so depth is the only thing the reader can
  // object to.
  const std::string deep = [] {
    std::string x;
    for (int i = 0; i < 3000; ++i) x += "<c:x>";
    for (int i = 0; i < 3000; ++i) x += "</c:x>";
    return x;
  }();
  // Each package is spoiled in one place. Where the code is known it has to match; -1 stands for a
  // case in which any error of the library will do. The text to look for names the id or formula
  // at fault, so that a user can find it.
  const struct {
    const char* What;
    TPackageParts Parts;
    int32_t Code; // -1: any error of the library
    const char* InMessage;
  } cases[] = {
      {"missing chart part", {.Chart = ""}, static_cast<int32_t>(XlsErr::ErrMissingPart), "rIdChart"},
      {"missing user shapes part", {.Chart = ChartSpace(LineChart + "<c:userShapes r:id=\"rIdNone\"/>")},
       static_cast<int32_t>(XlsErr::ErrMissingPart), "rIdNone"},
      {"formula that does not parse",
       {.Chart = ChartSpace("<c:chart><c:plotArea><c:lineChart><c:ser><c:val><c:numRef><c:f>Sheet1!$B$2:(</c:f>"
                            "</c:numRef></c:val></c:ser></c:lineChart></c:plotArea></c:chart>")},
       -1, "Sheet1!$B$2:("},
      {"document type", {.Chart = "<!DOCTYPE c [<!ENTITY e \"x\">]>" + ChartSpace(LineChart)}, -1, ""},
      {"nesting too deep", {.Chart = ChartSpace("<c:chart>" + deep + "</c:chart>")}, -1, ""},
      {"chart naming itself in its user shapes",
       {.Chart = ChartSpace(LineChart + "<c:userShapes r:id=\"rIdShapes\"/>"),
        .UserShapes = "<cdr:relSizeAnchor xmlns:cdr=\"" + CdrNs + "\"><cdr:from><cdr:x>0</cdr:x><cdr:y>0</cdr:y>"
                      "</cdr:from><cdr:to><cdr:x>1</cdr:x><cdr:y>1</cdr:y></cdr:to>" +
                      ChartDrawingFrame() + "</cdr:relSizeAnchor>"},
       static_cast<int32_t>(XlsErr::ErrExcelInvalid), ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    std::string message;
    // The object is made and dropped at once, since all that matters is what its constructor
    // raises.
    const int32_t code = ErrorOf([&] { TOpened f(test.Parts); }, &message);
    if (test.Code >= 0) EXPECT_EQ(code, test.Code) << message;
    else EXPECT_NE(code, -1);
    // An empty text to look for is found in every message, so those cases check only that there
    // was an error.
    EXPECT_NE(message.find(test.InMessage), std::string::npos) << message;
  }
}

TEST(XlsxChartReader, ChartsFollowRowEditsOfTheirCells) {
  for (const bool chartSheet : {false, true}) {
    SCOPED_TRACE(chartSheet ? "chart sheet" : "chart object");
    TPackageParts parts;
    parts.ChartSheet = chartSheet;
    if (chartSheet)
      parts.Anchors = "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"8697232\" cy=\"6281964\"/>" +
                      Frame.substr(Frame.find("<xdr:graphicFrame"),
                                   Frame.find("<xdr:clientData/>") - Frame.find("<xdr:graphicFrame")) +
                      "<xdr:clientData/></xdr:absoluteAnchor>";
    TOpened f(parts);
    const int32_t holder = chartSheet ? 1 : 0;
    // The same reference is used before and after the edits, so they have to change the chart in
    // place and not replace it.
    const TXlsxChart& chart = *OnlyChart(f.Xls, holder).Chart;
    f.Xls.Set_ActiveSheet(holder + 1);
    EXPECT_EQ(f.Xls.GetObjectProperties(1, u"", false)->Anchor.OnChartSheet, chartSheet);
    // Row edits act on the active sheet. In the chart sheet case the chart is on another sheet
    // than the edited cells, and its formulas have to follow all the same.
    f.Xls.Set_ActiveSheet(1);
    f.Xls.InsertAndCopyRange(TXlsCellRange(2, 1, 3, 1), 2, 1, 1, TVevInsertMode::InsertWholeRows);
    // A1 lies above the inserted rows and stays as it is; the values begin at row 2 and move down
    // by the two rows.
    EXPECT_EQ(Formula(f.Xls, chart, 0), "Sheet1!$A$1");
    EXPECT_EQ(Formula(f.Xls, chart, 1), "Sheet1!$B$4:$B$6");
    f.Xls.DeleteRange(TXlsCellRange(4, 1, 6, 2), TVevInsertMode::InsertWholeRows);
    // Rows 4 to 6 held all the values of the series by then, so the whole reference is lost.
    EXPECT_EQ(Formula(f.Xls, chart, 1), "Sheet1!#REF!");
  }
}

} // namespace file_XlsxChartReaderTest
