// The XLSX chart part model: the "chart" element kept as records, its formulas following sheet
// edits, its data caches computed again from the cells, and copies of a chart space.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxChartModelTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

// The namespaces of a transitional package. They serve both to build the test input and as the
// search strings of the strict case below, which swaps each one for its strict counterpart, so
// ChartXml has to go on spelling them through these constants.
const std::string ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const std::string MainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Sheet1: B2 10 and B4 30.5 as "0.00", B3 empty; A2 a date-like text, A3 #N/A, A4 5; D2:D4 empty.
struct TBook {
  // Cell addresses here are 1-based with the row first, so SetCellValue(4, 2, ...) fills B4.
  // Nearly every expected cache in these tests is worked out from these five cells, so a changed
  // value, format or address changes those strings too.
  TBook() {
    Xls.NewFile(1);
    // The new format starts from the default one, so that the number format string is the only
    // difference. The cells without it show up as "General" in the expected caches.
    TVevFormat f = Xls.GetFormat(Xls.Get_DefaultFormatId());
    f.Format = u"0.00";
    const int32_t twoDecimals = Xls.AddFormat(f);
    Xls.SetCellValue(2, 2, TCellValue(10.0), twoDecimals);
    Xls.SetCellValue(4, 2, TCellValue(30.5), twoDecimals);
    // Passed as a string value, so it stays text. The string cache test expects the same
    // characters back, and the number cache test expects no point for it.
    Xls.SetCellValue(2, 1, TCellValue(std::u16string(u"1/1/2007")), -1);
    Xls.SetCellValue(3, 1, TCellValue(TVevFormulaErrorValue::ErrNA), -1);
    Xls.SetCellValue(4, 1, TCellValue(5.0), -1);
  }
  // The workbook keeps ownership; the pointer is good only while this TBook lives.
  TWorkbookGlobals* Globals() { return Xls.GetWorkbook().Globals.get(); }
  // The sheet list counts from 0, while the calls on Xls and the sheet argument of the chart's
  // load and save use 1 for the same sheet.
  TSheet* Sheet() { return Xls.GetWorkbook().Sheets->Get_Item(0); }
  TXlsFile Xls;
};

// Copies character by character without any conversion, so the XML literals reach the reader as
// the bytes they are written with.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The "chart" element around the fragment, with the chart namespace under prefix "c" or as the
// default namespace (as python3-openpyxl writes it).
std::string ChartXml(const std::string& inner, bool prefixed = true) {
  // In this form the prefix "c" is not declared at all, so the fragment must not use it; "a" is
  // declared either way.
  if (!prefixed) return "<chart xmlns=\"" + ChartNs + "\" xmlns:a=\"" + MainNs + "\">" + inner + "</chart>";
  return "<c:chart xmlns:c=\"" + ChartNs + "\" xmlns:a=\"" + MainNs + "\">" + inner + "</c:chart>";
}

// Loads one "chart" element given as a complete document. Stream and reader are gone when this
// returns, so the chart has to hold everything it needs itself. Errors of the load pass through to
// the caller, which the tests of bad input depend on.
std::unique_ptr<TXlsxChart> ReadChart(TBook& book, const std::string& xml) {
  TMemoryStream stream(Bytes(xml));
  TOpenXmlReader reader(stream);
  // Puts the reader on the "chart" start tag, where LoadFromStream expects it. The end-of-file
  // check afterwards shows that the load also went past the matching end tag and stopped there.
  reader.NextTag();
  auto chart = std::make_unique<TXlsxChart>();
  chart->LoadFromStream(reader, &book.Xls, 1, nullptr);
  EXPECT_TRUE(reader.Eof());
  return chart;
}

// The chart as a chart part writes it: what the writer puts inside the root element.
std::string Written(TBook& book, const TXlsxChart& chart) {
  // Writes a "chartSpace" root around the chart and cuts the chart out again. The null drawing
  // writer is enough for charts without pictures; one that holds a picture makes the save throw.
  TMemoryStream s;
  {
    // The writer has a block of its own, so that it is destroyed before the stream's bytes are
    // looked at and nothing still pending in it can be missed.
    TOpenXmlWriter w(nullptr, true, TOpenXmlNamespaces::GetNamespaces(false));
    w.CreatePart(s, false);
    w.WriteStartDocument(u"chartSpace", u"c", w.Namespaces().ChartNamespace);
    // With "a" declared on the root, elements of that namespace need no declaration of their own
    // inside the chart, and so the expected strings carry none.
    w.WriteAtt(u"xmlns", u"a", u"", w.Namespaces().DrawingMLNamespace);
    chart.SaveToStream(w, book.Globals(), nullptr, 1);
    w.WriteEndDocument();
  }
  const std::string xml(reinterpret_cast<const char*>(s.Memory().data()), s.Memory().size());
  // The search is for the start tag without attributes. If it or the root's end tag is not found,
  // the whole document is returned, so that a failed comparison shows what was written instead of
  // an empty string.
  const size_t start = xml.find("<c:chart>");
  const size_t end = xml.rfind("</c:chartSpace>");
  return start == std::string::npos || end == std::string::npos ? xml : xml.substr(start, end - start);
}

// Makes the text from the formula's present tokens, with the book's globals for the sheet names,
// so it shows what an edit did and not the text that was read. An index past the end throws from
// at().
std::string Formula(TBook& book, const TXlsxChart& chart, size_t index) {
  return morvaine::runtime::Utf16ToUtf8(chart.Formulas.at(index)->FormulaText(book.Globals()));
}

// Wraps the formula in the smallest series that holds a numeric reference. The formula goes in
// without a leading "=" and without escaping, so a caller must not pass "&" or "<". With the
// default cache the reference has only its formula.
std::string NumRef(const std::string& formula, const std::string& cache = "") {
  return "<c:plotArea><c:barChart><c:ser><c:val><c:numRef><c:f>" + formula + "</c:f>" + cache +
         "</c:numRef></c:val></c:ser></c:barChart></c:plotArea>";
}

// No cell of the book holds 99 or 98, and no tested range has two cells. Finding these values in
// the output therefore proves that the cache was kept, and finding others proves that it was
// computed.
const std::string StaleCache = "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/>"
                               "<c:pt idx=\"0\"><c:v>99</c:v></c:pt><c:pt idx=\"1\"><c:v>98</c:v></c:pt>"
                               "</c:numCache>";

// Returns what stands between the first formula's end tag and the end of its reference; the 6 is
// the length of "</c:f>". A reference without a cache gives an empty string, since both tags then
// touch. If a tag is not found the whole text comes back and is shown by the failing comparison.
std::string CacheOf(const std::string& written) {
  const size_t start = written.find("</c:f>");
  const size_t end = written.find("</c:numRef>");
  if (start == std::string::npos || end == std::string::npos) return written;
  return written.substr(start + 6, end - start - 6);
}

} // namespace

// Each case takes a formula through a load and a save and compares the cache element character by
// character. The book is shared by the cases, which works because reading and writing a chart
// changes none of its cells.
TEST(XlsxChartModel, DataCacheIsComputedFromTheCellsOrKeptWhenItCannotBe) {
  TBook book;
  struct TCase {
    // Printed with a failure only; the same text tells why the case is in the table.
    const char* What;
    std::string Formula;
    std::string Cache;
    std::string Expected;
  };
  // The index of a point is the cell's offset in the range. For $B$2:$B$4 that is B2 at 0 and B4
  // at 2, with 1 left out for the empty B3, while the count stays 3. For $B:$B the range begins at
  // B1, so the same cells are at 1 and 3, the count is 4 for the last used row, and the format is
  // that of the empty B1, General, not the 0.00 of B2.
  const TCase cases[] = {
      {"stale cache: first format, every cell counted, a point per non-empty cell", "Sheet1!$B$2:$B$4", StaleCache,
       "<c:numCache><c:formatCode>0.00</c:formatCode><c:ptCount val=\"3\" />"
       "<c:pt idx=\"0\"><c:v>10</c:v></c:pt><c:pt idx=\"2\"><c:v>30.5</c:v></c:pt></c:numCache>"},
      {"three empty cells: the count and no point", "Sheet1!$D$2:$D$4", "",
       "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\" /></c:numCache>"},
      {"text and errors have no point in a number cache", "Sheet1!$A$2:$A$4", "",
       "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\" />"
       "<c:pt idx=\"2\"><c:v>5</c:v></c:pt></c:numCache>"},
      {"a whole column: the used rows only", "Sheet1!$B:$B", "",
       "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"4\" />"
       "<c:pt idx=\"1\"><c:v>10</c:v></c:pt><c:pt idx=\"3\"><c:v>30.5</c:v></c:pt></c:numCache>"},
      // No calculation engine: a formula that is no plain reference keeps the cache it came with.
      {"not a plain reference: the cache as read", "Sheet1!$B$2:$B$4*2", StaleCache,
       "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"2\" />"
       "<c:pt idx=\"0\"><c:v>99</c:v></c:pt><c:pt idx=\"1\"><c:v>98</c:v></c:pt></c:numCache>"},
      {"no values and no cache read: no cache element", "Sheet1!$B$2:$B$4*2", "", ""},
  };
  for (const TCase& c : cases) {
    const auto chart = ReadChart(book, ChartXml(NumRef(c.Formula, c.Cache)));
    // A fatal check, since the written cache means nothing if the reference was not recognised as
    // a formula.
    ASSERT_EQ(chart->Formulas.size(), 1u) << c.What;
    EXPECT_EQ(CacheOf(Written(book, *chart)), c.Expected) << c.What;
  }

  // A string cache takes every non-empty value as its text.
  const auto strings = ReadChart(book, ChartXml("<c:tx><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f></c:strRef></c:tx>"));
  // The cells that gave no point in the number cache have one here: the text at 0, the error as
  // its display text at 1, and the number 5 as "5" at 2. A string cache has no format code.
  EXPECT_EQ(Written(book, *strings),
            "<c:chart><c:tx><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f><c:strCache><c:ptCount val=\"3\" />"
            "<c:pt idx=\"0\"><c:v>1/1/2007</c:v></c:pt><c:pt idx=\"1\"><c:v>#N/A</c:v></c:pt>"
            "<c:pt idx=\"2\"><c:v>5</c:v></c:pt></c:strCache></c:strRef></c:tx></c:chart>");
}

TEST(XlsxChartModel, CachesListTheStoredCellsOnly) {
  // The sparse values agree with the dense ones the chart API reads, point for point.
  TBook book;
  // The shapes of reference that can order or count cells differently: one column, a block of two
  // columns, a union of two areas, a whole column, a range without values, and a row that has just
  // its first cell filled.
  for (const char16_t* formula : {u"=Sheet1!$B$2:$B$4", u"=Sheet1!$A$2:$B$4", u"=Sheet1!$A$2:$A$4,Sheet1!$B$4",
                                  u"=Sheet1!$B:$B", u"=Sheet1!$D$2:$D$4", u"=Sheet1!$A$3:$C$3"}) {
    // The parser takes a formula with its "=", unlike the text in a chart part. Parse has to run
    // before GetTokens, which hands the list over to the caller.
    TFormulaConvertTextToInternal parser(&book.Xls, 1, false, formula, true);
    parser.Parse();
    const std::unique_ptr<TParsedTokenList> tokens = parser.GetTokens();
    bool byRows = true;
    const TChartLinkedValues dense =
        TChartAIRecord::CalcValues(tokens.get(), &book.Xls, 1, true, false, byRows, 0, TChartValueSource{});
    // Works on the same tokens as the dense call above, so a difference between the two can only
    // come from the way the values are collected.
    const TChartStoredValues sparse = TChartAIRecord::CalcStoredValues(tokens.get(), &book.Xls, 1);
    const std::string what = morvaine::runtime::Utf16ToUtf8(formula);
    ASSERT_TRUE(sparse.FromCells) << what;
    // Count is the number of cells in the reference, the empty ones included, and not the number
    // of points.
    ASSERT_EQ(static_cast<size_t>(sparse.Count), dense.Values.size()) << what;
    // The first format belongs to the first cell of the reference even if that cell is empty and
    // has no point, as B1 in $B:$B.
    EXPECT_EQ(sparse.FirstFormat, dense.Formats.at(0)) << what;
    // Walks the points in step with the dense list. For $B$2:$B$4 the dense values are 10, empty,
    // 30.5: position 0 matches the first point, position 1 is skipped, and position 2 matches the
    // second point, whose index must be 2. This checks the order of the points as well as their
    // values.
    size_t next = 0;
    for (size_t i = 0; i < dense.Values.size(); ++i) {
      if (dense.Values[i].IsEmpty()) continue;
      ASSERT_LT(next, sparse.Points.size()) << what;
      EXPECT_EQ(sparse.Points[next].first, static_cast<int32_t>(i)) << what;
      EXPECT_EQ(sparse.Points[next].second, dense.Values[i]) << what;
      ++next;
    }
    // Catches points left over at the end, which the loop would not notice.
    EXPECT_EQ(next, sparse.Points.size()) << what;
  }

  // A whole column whose last row is used: every row counted, a point per stored cell.
  TBook far;
  // Get_Max_Rows is the 0-based index of the last row, 1048575, so the 1-based row of the API is
  // one more. The expected count of 1048576 and the last point's index of 1048575 come from the
  // same two numbers.
  far.Xls.SetCellValue(TVevConsts::Get_Max_Rows() + 1, 2, TCellValue(7.0), -1);
  const auto chart = ReadChart(far, ChartXml(NumRef("Sheet1!$B:$B")));
  EXPECT_EQ(CacheOf(Written(far, *chart)),
            "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"1048576\" />"
            "<c:pt idx=\"1\"><c:v>10</c:v></c:pt><c:pt idx=\"3\"><c:v>30.5</c:v></c:pt>"
            "<c:pt idx=\"1048575\"><c:v>7</c:v></c:pt></c:numCache>");
}

TEST(XlsxChartModel, UnknownElementsAreWrittenBackWithPrefixNamespaceAttributesAndText) {
  TBook book;
  // The fragment mixes what a record has to keep: a foreign element with its own prefix, a
  // prefixed and a plain attribute with escaped characters, text that begins with a space, and an
  // extension whose namespace is declared one level above its first use.
  const std::string inner =
      "<c:autoTitleDeleted val=\"1\"/>"
      "<x:note xmlns:x=\"urn:example:note\" x:kind=\"a&amp;b\" plain=\"&lt;p&gt;\" xml:space=\"preserve\"> "
      "text &amp; more</x:note>"
      "<c:extLst><c:ext uri=\"{56B9EC1D-385E-4148-901F-78D8002777C0}\" "
      "xmlns:c16r3=\"http://schemas.microsoft.com/office/drawing/2017/03/chart\">"
      "<c16r3:dataDisplayOptions16><c16r3:dispNaAsBlank val=\"1\"/></c16r3:dataDisplayOptions16>"
      "</c:ext></c:extLst>";
  // Two things differ from the input by design of the writer: empty elements end in " />", and the
  // c16r3 declaration moves from "ext", which does not use it, to the first element that does.
  const std::string expected =
      "<c:chart><c:autoTitleDeleted val=\"1\" />"
      "<x:note xmlns:x=\"urn:example:note\" x:kind=\"a&amp;b\" plain=\"&lt;p&gt;\" xml:space=\"preserve\"> "
      "text &amp; more</x:note>"
      "<c:extLst><c:ext uri=\"{56B9EC1D-385E-4148-901F-78D8002777C0}\">"
      "<c16r3:dataDisplayOptions16 xmlns:c16r3=\"http://schemas.microsoft.com/office/drawing/2017/03/chart\">"
      "<c16r3:dispNaAsBlank val=\"1\" /></c16r3:dataDisplayOptions16></c:ext></c:extLst></c:chart>";
  EXPECT_EQ(Written(book, *ReadChart(book, ChartXml(inner))), expected);

  // A part whose chart namespace is the default one is written with the "c" prefix.
  std::string unprefixed = inner;
  // Removes the prefix from start and end tags. The "c:" is the last two characters of each match,
  // so it starts at at + 1 for "<c:" and at at + 2 for "</c:". Tags such as "<c16r3:" do not match
  // and keep their prefix.
  for (const std::string from : {"<c:", "</c:"})
    for (size_t at = unprefixed.find(from); at != std::string::npos; at = unprefixed.find(from, at))
      unprefixed.erase(at + from.size() - 2, 2);
  EXPECT_EQ(Written(book, *ReadChart(book, ChartXml(unprefixed, false))), expected);

  // A chart of a strict package goes into a transitional one with its elements in the
  // transitional namespaces, its formulas understood.
  std::string strict = ChartXml(inner + "<c:tx><c:strRef><c:f>Sheet1!$A$4</c:f></c:strRef></c:tx>");
  // Each namespace occurs once, in the declaration on the root, so replacing the first find is
  // enough. If the string were absent, replace would throw for a position out of range.
  for (const std::string& ns : {ChartNs, MainNs}) {
    const std::string purl = ns == ChartNs ? "http://purl.oclc.org/ooxml/drawingml/chart"
                                           : "http://purl.oclc.org/ooxml/drawingml/main";
    strict.replace(strict.find(ns), ns.size(), purl);
  }
  const auto fromStrict = ReadChart(book, strict);
  // The reference was found although its namespace is the strict one.
  EXPECT_EQ(fromStrict->Formulas.size(), 1u);
  // The 10 characters cut off are the closing "</c:chart>", so that the added title can be put
  // before it. Its cache was not in the input: it is the 5 of cell A4.
  EXPECT_EQ(Written(book, *fromStrict),
            expected.substr(0, expected.size() - 10) +
                "<c:tx><c:strRef><c:f>Sheet1!$A$4</c:f><c:strCache><c:ptCount val=\"1\" />"
                "<c:pt idx=\"0\"><c:v>5</c:v></c:pt></c:strCache></c:strRef></c:tx></c:chart>");
}

TEST(XlsxChartModel, FormulasFollowRowEditsAndMultiLevelCachesAreKept) {
  TBook book;
  // "North" is in no cell, so finding it in the output shows that this cache is written back as
  // read and not computed.
  const std::string multiLevelCache =
      "<c:multiLvlStrCache><c:ptCount val=\"1\"/><c:lvl><c:pt idx=\"0\"><c:v>North</c:v></c:pt></c:lvl>"
      "</c:multiLvlStrCache>";
  const std::string xml = ChartXml(
      NumRef("Sheet1!$B$2:$B$4", StaleCache) + "<c:cat><c:multiLvlStrRef><c:f>Sheet1!$A$2:$B$4</c:f>" +
      multiLevelCache + "</c:multiLvlStrRef></c:cat>");
  auto space = std::make_unique<TXlsxChartSpace>();
  space->Chart = ReadChart(book, xml);
  // Stays valid after the chart space is moved into the chart definition below: the move passes on
  // the pointer, and the chart itself keeps its address. The edits can so be watched through this
  // reference.
  const TXlsxChart& chart = *space->Chart;
  ASSERT_EQ(chart.Formulas.size(), 2u);
  // Reached through the sheet's chart, as every chart of the sheet is.
  book.Sheet()->Chart = std::make_unique<TChartDef>(book.Globals(), std::move(space));

  // Copies the two rows 2 and 3 in front of row 2. Both references begin at row 2, so they move
  // down by two as a whole: $B$2:$B$4 becomes $B$4:$B$6.
  book.Xls.InsertAndCopyRange(TXlsCellRange(2, 1, 3, 1), 2, 1, 1, TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(Formula(book, chart, 0), "Sheet1!$B$4:$B$6");
  EXPECT_EQ(Formula(book, chart, 1), "Sheet1!$A$4:$B$6");
  const std::string written = Written(book, chart);
  EXPECT_NE(written.find("<c:f>Sheet1!$A$4:$B$6</c:f><c:multiLvlStrCache><c:ptCount val=\"1\" /><c:lvl>"
                         "<c:pt idx=\"0\"><c:v>North</c:v></c:pt></c:lvl></c:multiLvlStrCache>"),
            std::string::npos)
      << written;
  // The moved cells: B4 and B6 hold the values now.
  EXPECT_NE(written.find("<c:ptCount val=\"3\" /><c:pt idx=\"0\"><c:v>10</c:v></c:pt>"
                         "<c:pt idx=\"2\"><c:v>30.5</c:v></c:pt>"),
            std::string::npos)
      << written;

  // Rows 4 to 6 are now exactly the rows of both references, so nothing of them is left. The sheet
  // name stays in front of the error.
  book.Xls.DeleteRange(TXlsCellRange(4, 1, 6, 2), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(Formula(book, chart, 0), "Sheet1!#REF!");
  EXPECT_EQ(Formula(book, chart, 1), "Sheet1!#REF!");
}

TEST(XlsxChartModel, BadFormulasAndTokensGiveTheirErrors) {
  TBook book;
  // A formula that does not parse ends the load with the parser's message.
  std::string parserMessage;
  // Runs the parser directly on the same unfinished range to learn its message, so that the test
  // does not repeat the wording.
  try {
    TFormulaConvertTextToInternal parser(&book.Xls, 1, false, u"=Sheet1!$B$2:", true);
    parser.Parse();
  } catch (const ESarvexException& e) {
    parserMessage = e.what();
  }
  // Makes sure the parser did raise an error; otherwise the comparison below would have no message
  // to compare with.
  ASSERT_NE(parserMessage, "");
  try {
    ReadChart(book, ChartXml(NumRef("Sheet1!$B$2:")));
    ADD_FAILURE() << "no error";
  } catch (const ESarvexException& e) {
    EXPECT_EQ(std::string(e.what()), parserMessage);
  }

  // Elements nested deeper than the XML reader allows end the load; so does a part that ends
  // inside the chart.
  std::string deep;
  for (int i = 0; i < 1500; ++i) deep += "<x:e xmlns:x=\"urn:x\">";
  EXPECT_THROW(ReadChart(book, ChartXml(deep)), ESarvexException);
  // The cut falls inside the formula's text: the root's start tag takes 138 characters and the
  // tags down to "<c:f>" another 53, which leaves 9 of the 200 for "Sheet1!$B".
  EXPECT_THROW(ReadChart(book, ChartXml(NumRef("Sheet1!$B$2")).substr(0, 200)), ESarvexException);

  // A token the adjusters cannot follow names itself.
  struct TNoRef : TBaseParsedToken {
    TNoRef() : TBaseParsedToken(0) {}
    TBaseParsedToken* MemberwiseClone() const override { return new TNoRef(); }
    int32_t Get_GetId() const override { return 0x44; }
  };
  const auto chart = ReadChart(book, ChartXml(NumRef("Sheet1!$B$2:$B$4")));
  // The tokens are replaced after a normal load, because no formula text is known here that would
  // give a token of this made-up type.
  chart->Formulas[0]->Tokens = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{new TNoRef()});
  TSheetInfo info(0, 1, 1, book.Globals(), book.Globals(), book.Sheet(), book.Sheet(), false);
  try {
    // Ranges of the Arrange calls are 0-based, unlike those of the API: this is one row inserted
    // before the first, across all columns. The adjuster has to visit every token of the formula
    // and so meets the unknown one.
    chart->ArrangeInsertRange(TXlsCellRange(0, 0, 0, TVevConsts::Get_Max_Columns()), 1, 0, info);
    ADD_FAILURE() << "no error";
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr::ErrBadChartFormula);
    EXPECT_STREQ(e.what(), "Error in Chart formula. Token Id: 0x44");
  }
}

// Every optional part of the chart space is filled with a value that is not its default, so that a
// part left out by a copy, or shared with it, is noticed.
TEST(XlsxChartModel, CopiesOwnTheirPartsAndFormulas) {
  TBook book;
  auto space = std::make_unique<TXlsxChartSpace>();
  space->Style = 26;
  space->Lang = u"en-US";
  space->SpPr = u"<c:spPr/>";
  space->ClrMapOvr = std::make_unique<TColorMapOvr>();
  space->ClrMapOvr->Bg1 = TThemeColor::dk1;
  TFutureStorage::Add(space->ClrMapOvr->ExtLst, std::make_unique<TFutureStorageRecord>(u"<a:extLst/>"));
  space->PivotSource = std::make_unique<TPivotSource>();
  space->PivotSource->Name = u"[Book.xlsx]Sheet1!PivotTable1";
  space->Protection = std::make_unique<TChartProtection>();
  space->Protection->Data = true;
  space->PrintSettings = std::make_unique<TPageSetup>();
  space->PrintSettings->LeftMargin = 0.7;
  space->UserShapes = std::make_unique<TChartShapePropsList>();
  space->UserShapes->Add(std::make_unique<TChartShapeProps>(nullptr, nullptr));
  space->UserShapes->Item(0)->ToX = 0.5;
  space->Chart = ReadChart(book, ChartXml(NumRef("Sheet1!$B$2:$B$4")));

  TSheetInfo info(0, 1, 1, book.Globals(), book.Globals(), book.Sheet(), book.Sheet(), false);
  // There are two ways to copy: with the sheet information, and through the base class without it.
  // The base version is hidden by the derived one and has to be called by its qualified name; its
  // result must still be a whole TXlsxChartSpace, which the cast checks.
  const std::unique_ptr<TXlsxChartSpace> copy = space->Clone(info);
  const std::unique_ptr<TXlsxObjectExtension> same = space->TXlsxObjectExtension::Clone();
  const auto* sameSpace = dynamic_cast<const TXlsxChartSpace*>(same.get());
  ASSERT_NE(sameSpace, nullptr);
  for (const TXlsxChartSpace* c : {static_cast<const TXlsxChartSpace*>(copy.get()), sameSpace}) {
    EXPECT_EQ(c->Kind, TExtensionType::ChartSpace);
    EXPECT_EQ(c->Style, 26);
    EXPECT_EQ(c->Lang, u"en-US");
    EXPECT_EQ(c->SpPr, u"<c:spPr/>");
    // Fatal, since the checks after it go through all of these pointers.
    ASSERT_TRUE(c->ClrMapOvr && c->ClrMapOvr->ExtLst && c->PivotSource && c->Protection && c->PrintSettings &&
                c->UserShapes && c->Chart);
    EXPECT_EQ(c->ClrMapOvr->Bg1, TThemeColor::dk1);
    // Each copy holds its own kept XML.
    EXPECT_NE(c->ClrMapOvr->ExtLst.get(), space->ClrMapOvr->ExtLst.get());
    // The records in the list have to be separate too; a new list that shares its records would
    // pass the check before this one.
    EXPECT_NE(&c->ClrMapOvr->ExtLst->Item(0), &space->ClrMapOvr->ExtLst->Item(0));
    EXPECT_EQ(c->ClrMapOvr->ExtLst->Item(0).Xml(), u"<a:extLst/>");
    EXPECT_EQ(c->PivotSource->Name, u"[Book.xlsx]Sheet1!PivotTable1");
    EXPECT_TRUE(c->Protection->Data);
    EXPECT_EQ(c->PrintSettings->LeftMargin, 0.7);
    EXPECT_EQ(c->UserShapes->Item(0)->ToX, 0.5);
    EXPECT_NE(c->UserShapes->Item(0)->Shape.get(), space->UserShapes->Item(0)->Shape.get());
    ASSERT_EQ(c->Chart->Formulas.size(), 1u);
    EXPECT_NE(c->Chart->Formulas[0], space->Chart->Formulas[0]);
  }

  // The copy's formulas are its own: an edit of the copy leaves the source alone, and the copy
  // outlives the source.
  copy->ArrangeInsertRange(TXlsCellRange(0, 0, 0, TVevConsts::Get_Max_Columns()), 2, 0, info);
  // Two rows were inserted before the first row, so the copy's range moves from rows 2 to 4 to
  // rows 4 to 6.
  EXPECT_EQ(Formula(book, *copy->Chart, 0), "Sheet1!$B$4:$B$6");
  EXPECT_EQ(Formula(book, *space->Chart, 0), "Sheet1!$B$2:$B$4");
  // The source goes away before the copy is written once more, so anything the copy still borrowed
  // from it would be gone by then.
  space.reset();
  EXPECT_NE(Written(book, *copy->Chart).find("<c:f>Sheet1!$B$4:$B$6</c:f>"), std::string::npos);
}

TEST(XlsxChartModel, PicturesAndHyperlinksGetRelationshipsOfTheWrittenPart) {
  TBook book;
  // The bytes only have to come back unchanged; the content type is given separately when the blip
  // is made.
  const std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  TXlsxChart chart;
  chart.Root = std::make_unique<TXlsxChartRecord>();
  chart.Root->LocalName = u"chart";
  chart.Root->Namespace = u"http://schemas.openxmlformats.org/drawingml/2006/chart";
  auto blip = std::make_unique<TXlsxChartBlipRecord>();
  blip->Blip = TBlip_Create(TBlipCompression::Print, picture, u"image1.png", u"image/png");
  chart.Root->Children.push_back(std::move(blip));
  chart.Root->Children.push_back(std::make_unique<TXlsxChartBlipRecord>()); // no picture: nothing
  const std::u16string rels = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Makes an element with the relationship id as its first attribute and a plain tooltip as its
  // second. The checks at the end of the test count on this order.
  const auto element = [&](const char16_t* name, const char16_t* id) {
    auto record = std::make_unique<TXlsxChartRecord>();
    record->LocalName = name;
    record->Namespace = u"http://schemas.openxmlformats.org/drawingml/2006/main";
    record->Prefix = u"a";
    record->Attributes.push_back(TXlsxAttribute::Create(rels, u"id", id, u"r"));
    record->Attributes.push_back(TXlsxAttribute::Create(u"", u"tooltip", u"Go"));
    return record;
  };
  // A hyperlink gets a relationship of the written part; a relationship to a part that is not
  // kept cannot come back.
  chart.Root->Children.push_back(element(u"hlinkClick", u"rIdOld"));
  chart.Root->Children.back()->Links.push_back(TXlsxChartRecord::TLink{0, u"https://example.com/a"});
  chart.Root->Children.push_back(element(u"other", u"rIdPart"));

  const std::u16string partName = u"/xl/charts/chart1.xml";
  TMemoryStream package;
  {
    // The first pass writes a real package, because relationships belong to a part and can be
    // resolved again only by a reader that opens that part.
    TOpenXmlWriter w(&package, true, TOpenXmlNamespaces::GetNamespaces(false));
    TThemeRecord theme;
    TXlsxDrawingWriter drawing(w, theme, 1);
    w.CreatePart(partName, u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
    w.WriteStartDocument(u"chartSpace", u"c", w.Namespaces().ChartNamespace);
    w.WriteAtt(u"xmlns", u"a", u"", w.Namespaces().DrawingMLNamespace);
    w.WriteAtt(u"xmlns", u"r", u"", w.Namespaces().RelationshipsNamespace);
    chart.SaveToStream(w, book.Globals(), &drawing, 1);
    // The id exists in the written part, but its target is an embedded file that is not in the
    // package. So the id does resolve, yet to something the chart does not keep.
    w.CreateRelationshipToUri(u"../embeddings/x.bin", 0, w.Namespaces().OleObjectRelType, u"rIdPart");
    w.WriteEndDocument();
    // Completes the package; its bytes are read from the stream only afterwards.
    w.Close();
  }
  // Without a drawing writer a picture cannot be written: the save fails instead of losing it.
  EXPECT_THROW(Written(book, chart), ESarvexException);

  TMemoryStream input(std::vector<uint8_t>(package.Memory().begin(), package.Memory().end()));
  bool strict = false;
  TOpenXmlReader reader(input, true, nullptr, u"c.xlsx", 0, false, false, strict);
  reader.SelectMasterPartFromUri(partName, reader.Namespaces().ChartNamespace);
  ASSERT_TRUE(reader.NextTag()); // chartSpace
  ASSERT_TRUE(reader.NextTag()); // chart
  TXlsxChart again;
  again.LoadFromStream(reader, &book.Xls, 1, nullptr);
  // Four children were added and three come back, in the same order: the picture record without a
  // picture wrote nothing.
  ASSERT_EQ(again.Root->Children.size(), 3u);
  const auto* read = dynamic_cast<const TXlsxChartBlipRecord*>(again.Root->Children[0].get());
  ASSERT_TRUE(read && read->Blip);
  EXPECT_EQ(read->Blip->Get_PictureData(), picture);
  EXPECT_EQ(read->Blip->Get_CompressionState(), TBlipCompression::Print);
  const TXlsxChartRecord& link = *again.Root->Children[1];
  ASSERT_EQ(link.Links.size(), 1u);
  EXPECT_EQ(link.Links[0].Target, u"https://example.com/a");
  ASSERT_EQ(link.Attributes.size(), 2u);
  // The old id meant something only in the part it came from. The target is what survives, under
  // an id the writer gave out.
  EXPECT_NE(link.Attributes[0].Value, u"rIdOld");
  const TXlsxChartRecord& other = *again.Root->Children[2];
  // Only the tooltip is left, since the id of a part that is not kept would point nowhere.
  ASSERT_EQ(other.Attributes.size(), 1u);
  EXPECT_EQ(other.Attributes[0].LocalName, u"tooltip");
}

TEST(XlsxChartModel, CorpusChartsAreWrittenBackAsRead) {
  // The sample charts' caches match their cells, so a chart read and written again is the same
  // element, caches included.
  namespace fs = std::filesystem;
  const struct {
    const char* File;
    int Charts;
  } samples[] = {{"poi-WithThreeCharts.xlsx", 3}, {"poi-chart_sheet.xlsx", 1}};
  for (const auto& sample : samples) {
    const fs::path file = fs::path(morvaine::test::CorpusDir()) / "xlsx" / sample.File;
    if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << file << " missing";
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TBook book;
    // The sample is opened in the book first, because the formulas need its sheets and the caches
    // are computed from its cells. The reader has to be set before Open.
    book.Xls.XlsxReader = &BuiltInXlsxReader();
    {
      TMemoryStream input(bytes);
      book.Xls.Open(input);
    }
    for (int n = 1; n <= sample.Charts; ++n) {
      const std::string what = std::string(sample.File) + " chart" + std::to_string(n);
      // The same bytes are opened a second time, now on the level of the package, to get at the
      // XML of the single chart part.
      TMemoryStream input(bytes);
      bool strict = false;
      TOpenXmlReader reader(input, true, nullptr, u"c.xlsx", 0, false, false, strict);
      const std::u16string part = u"/xl/charts/chart" + morvaine::runtime::Utf8ToUtf16(std::to_string(n)) + u".xml";
      reader.SelectMasterPartFromUri(part, reader.Namespaces().ChartNamespace);
      ASSERT_TRUE(reader.NextTag()) << what; // chartSpace
      // The first child of the chart space. The loop after it skips whole elements until it stands
      // on "chart".
      ASSERT_TRUE(reader.NextTag()) << what;
      while (reader.RecordLocalName() != u"chart") reader.FinishTag();
      std::u16string xml;
      reader.GetXml(xml);
      const std::string original = morvaine::runtime::Utf16ToUtf8(xml);
      const auto chart = ReadChart(book, original);
      EXPECT_FALSE(chart->Formulas.empty()) << what;
      std::string written = Written(book, *chart);
      // Brings the writer's "<x />" to the "<x/>" of the samples. The search goes on from the same
      // position, as the erased space has moved the rest of the text there.
      for (size_t at = written.find(" />"); at != std::string::npos; at = written.find(" />", at)) written.erase(at, 1);
      // The declarations the kept start tag carries are the part root's in a written part.
      const auto content = [](const std::string& element) { return element.substr(element.find('>') + 1); };
      EXPECT_EQ(content(written), content(original)) << what;
    }
  }
}

TEST(XlsxChartModel, UserShapeOptionsAreThoseOfItsFirstShape) {
  // Shape containers with an option table each, in a group or not.
  const auto shape = [](TEscherContainerRecord* parent, TEscherOPTRecord*& opt) {
    auto container = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x0F, 0xF004, 0), nullptr,
                                                                nullptr, parent);
    auto table = std::make_unique<TEscherOPTRecord>(nullptr, nullptr, container.get());
    // Taken before the table is moved into the container, which owns it from then on. The pointer
    // is good as long as that container is.
    opt = table.get();
    container->ContainedRecords->Add(std::move(table));
    return container;
  };
  TChartShapeProps single(nullptr, nullptr);
  TEscherOPTRecord* first = nullptr;
  TEscherOPTRecord* second = nullptr;
  EXPECT_EQ(single.OptRec(), nullptr); // no shape yet
  single.Shape->ContainedRecords->Add(shape(single.Shape.get(), first));
  single.Shape->ContainedRecords->Add(shape(single.Shape.get(), second));
  // With two shapes in the container the first one counts.
  EXPECT_EQ(single.OptRec(), first);

  TChartShapeProps grouped(nullptr, nullptr);
  auto group = std::make_unique<TEscherSpgrContainerRecord>(TEscherRecordHeader(0x0F, 0xF003, 0), nullptr, nullptr,
                                                            grouped.Shape.get());
  TEscherOPTRecord* inGroup = nullptr;
  // The option table is now two levels down, in a shape within the group, and has to be found
  // there.
  group->ContainedRecords->Add(shape(group.get(), inGroup));
  grouped.Shape->ContainedRecords->Add(std::move(group));
  EXPECT_EQ(grouped.OptRec(), inGroup);

  // A copy has its own container, whose option table is its own.
  const std::unique_ptr<TChartShapeProps> copy = grouped.Clone(nullptr, nullptr, nullptr);
  ASSERT_NE(copy->OptRec(), nullptr);
  EXPECT_NE(copy->OptRec(), inGroup);
  // Ends the life of the group and its table, so inGroup must not be used after this. Without a
  // container there is no option table, and asking for it gives null.
  grouped.Shape.reset();
  EXPECT_EQ(grouped.OptRec(), nullptr);
}

TEST(XlsxChartModel, ChartDefinitionOwnsAndCopiesItsXlsxChart) {
  TBook book;
  auto space = std::make_unique<TXlsxChartSpace>();
  // Kept from before the move, to show that the definition holds this same object and not a copy.
  TXlsxChartSpace* own = space.get();
  TChartDef empty(book.Globals(), std::move(space));
  EXPECT_TRUE(empty.IsXlsxChart());
  EXPECT_FALSE(empty.IsEmpty()); // no BIFF8 records, but a chart part
  EXPECT_EQ(empty.GetXlsxChart(), own);
  EXPECT_FALSE(empty.HasExternRefs()); // a chart part without "chart" element has no formulas
  EXPECT_FALSE(TChartDef(book.Globals()).IsXlsxChart());

  auto withChart = std::make_unique<TXlsxChartSpace>();
  withChart->Chart = ReadChart(book, ChartXml(NumRef("Sheet1!$B$2:$B$4")));
  TChartDef def(book.Globals(), std::move(withChart));
  TSheetInfo info(0, 1, 1, book.Globals(), book.Globals(), book.Sheet(), book.Sheet(), false);
  // The clone comes back as the base type, so the cast also checks that it is still a full chart
  // definition.
  const std::unique_ptr<TCoreChartDef> copy = def.Clone(info);
  const auto* copied = dynamic_cast<const TChartDef*>(copy.get());
  ASSERT_TRUE(copied && copied->IsXlsxChart());
  EXPECT_NE(copied->GetXlsxChart(), def.GetXlsxChart());
  EXPECT_EQ(Formula(book, *copied->GetXlsxChart()->Chart, 0), "Sheet1!$B$2:$B$4");
  // The edits of the definition reach its chart part.
  def.ArrangeMoveRange(TXlsCellRange(1, 1, 3, 1), 9, 3, info);
  // The moved range is 0-based: rows 1 to 3 of column 1 are B2:B4, and row 9, column 3 is D10. The
  // reference keeps its three rows and becomes $D$10:$D$12.
  EXPECT_EQ(Formula(book, *def.GetXlsxChart()->Chart, 0), "Sheet1!$D$10:$D$12");
  // The clone was made before the move and does not take part in it.
  EXPECT_EQ(Formula(book, *copied->GetXlsxChart()->Chart, 0), "Sheet1!$B$2:$B$4");
}

} // namespace file_XlsxChartModelTest
