// Conditional formats in worksheet parts: both forms read into one list (a 2006 data bar completed
// by its x14 twin, rules that live in the extension alone), every rule kind written back in the
// form it needs and read again unchanged, and odd or hostile rules read or refused.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/xlsx/ZippyReader.h"
#include "SheetPartPackage.h"
#include "tools/CondFmtDump.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using sarvex::test::ErrorCodeOf;

namespace {

// Load binds these two URIs to the prefixes x14 and xm on the worksheet root, so a test body can
// use both prefixes without declaring them. XML compares namespace names character by character,
// so a changed letter here would turn the extension's elements into unknown ones.
const std::string X14Ns = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string XmNs = "http://schemas.microsoft.com/office/excel/2006/main";

// The sheet of a new one-sheet workbook replaced by a sheet part holding the body.
TWorkbook& Load(TXlsFile& xls, const std::string& body) {
  // The empty sheetData stands before the body because the schema places conditional formats after
  // the cells. A body therefore holds just what follows the cells: conditionalFormatting elements
  // first, then the extension list.
  return sarvex::test::Load(xls, "<worksheet xmlns=\"" + sarvex::test::MainNs + "\" xmlns:x14=\"" + X14Ns +
                                     "\" xmlns:xm=\"" + XmNs + "\"><sheetData/>" + body + "</worksheet>");
}

// Wraps x14 formats in the worksheet's own extension list, under the uri that marks conditional
// formats there. The lists inside a 2006 cfRule carry a different uri and hold just the id of the
// twin. The schema has extLst as the last child of the worksheet, so the result is appended after
// the 2006 elements.
std::string Ext(const std::string& formats) {
  return "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>" + formats +
         "</x14:conditionalFormattings></ext></extLst>";
}

// Gives a reference into the model, not a copy, so the TXlsFile that was loaded has to stay alive
// while the list is in use. Sheet indexes here start at 0, while the rows and columns of cell
// references start at 1.
TConditionalFormatDXFList& Formats(TWorkbook& model) { return *model.Sheets->Get_Item(0)->ConditionalFormats; }

// The text form serves as the equality test of these tests: two models count as the same when
// their dumps match. A property that the dump does not print would be lost in a save without a
// failure here, so a new rule setting has to be added to the dump as well.
std::string Dump(TWorkbook& model) {
  std::string out;
  morvaine::test::DumpConditionalFormats(model, out);
  return out;
}

// Saves as XLSX; gives the sheet part and the saved file opened again.
std::string SaveAndReopen(TXlsFile& xls, TXlsFile& back) {
  // One memory stream serves both results: the raw XML of the sheet part, to see which form was
  // written, and the reopened workbook, to see what is read from it.
  TMemoryStream bytes;
  xls.Save(bytes, TFileFormats::Xlsx, u'\t', nullptr);
  // Saving leaves the position behind the written bytes, so the stream is rewound before the
  // package is opened from it.
  bytes.SetPosition(0);
  std::string sheet;
  {
    // The block ends the life of the zip reader and its entry stream before the same bytes are
    // handed to the workbook reader below.
    TZippyReader r(false);
    r.Open(&bytes, false);
    auto s = r.GetFile(u"xl/worksheets/sheet1.xml");
    char buf[4096];
    // Read may fill less than the buffer, so only the n bytes it reports are appended. The loop
    // ends at the first result that is zero or negative, which makes a part of 5000 bytes take at
    // least two rounds and a last empty one.
    for (int32_t n; (n = s->Read(buf, sizeof buf)) > 0;) sheet.append(buf, static_cast<size_t>(n));
  }
  // The zip reader has moved the position of the shared stream, so it is set to the start once
  // more before the workbook is opened from it.
  bytes.SetPosition(0);
  // The caller passes a plain TXlsFile, so the XLSX reader has to be set before Open. The writer
  // is set too, which lets a caller save the reopened file again.
  back.XlsxReader = &BuiltInXlsxReader();
  back.XlsxWriter = &BuiltInXlsxWriter();
  back.Open(bytes);
  return sheet;
}

// Gives the first capture group of each match, in the order of the text. The pattern needs at
// least one pair of parentheses, as without it group 1 is unmatched and gives empty strings.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  // The iterator keeps a pointer to the regex, so the regex is a named local that lives through
  // the whole loop.
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// A 2006 data bar and its x14 twin (the id in other capitals), a cell-is rule with one formula
// too many, an icon set without a set name; in the extension alone a 3-stars set with custom
// icons and a thresholds formula, and a text rule whose text is an expression, with its
// differential format inline.
const std::string BothForms =
    "<conditionalFormatting sqref=\"E2:E17\"><cfRule type=\"dataBar\" priority=\"3\"><dataBar><cfvo type=\"min\"/>"
    "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar><extLst>"
    "<ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>{9B4F274F-F774-40EE-9C50-A8B810847010}</x14:id>"
    "</ext></extLst></cfRule></conditionalFormatting>"
    "<conditionalFormatting sqref=\"B2:B5 D1\"><cfRule type=\"cellIs\" priority=\"1\" operator=\"between\">"
    "<formula>B1</formula><formula>$A$1*2</formula><formula>99</formula></cfRule>"
    "<cfRule type=\"iconSet\" priority=\"2\"><iconSet><cfvo type=\"percent\" val=\"0\"/><cfvo type=\"percent\" "
    "val=\"33\"/><cfvo type=\"formula\" val=\"C1\"/></iconSet></cfRule></conditionalFormatting>" +
    Ext("<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{9b4f274f-f774-40ee-9c50-a8b810847010}\">"
        "<x14:dataBar minLength=\"0\" maxLength=\"100\" border=\"1\" axisPosition=\"middle\" direction=\"rightToLeft\">"
        "<x14:cfvo type=\"autoMin\"/><x14:cfvo type=\"autoMax\"/><x14:borderColor rgb=\"FF000000\"/>"
        "<x14:negativeFillColor rgb=\"FFFF0000\"/><x14:axisColor rgb=\"FF00FF00\"/></x14:dataBar></x14:cfRule>"
        "<xm:sqref>E2:E17</xm:sqref></x14:conditionalFormatting>"
        "<x14:conditionalFormatting><x14:cfRule type=\"iconSet\" priority=\"4\" id=\"{00000000-0000-0000-0000-0000000000A1}\">"
        "<x14:iconSet iconSet=\"3Stars\" custom=\"1\"><x14:cfvo type=\"percent\"><xm:f>0</xm:f></x14:cfvo>"
        "<x14:cfvo type=\"num\"><xm:f>G3</xm:f></x14:cfvo><x14:cfvo type=\"num\"><xm:f>$A$9</xm:f></x14:cfvo>"
        "<x14:cfIcon iconSet=\"3Flags\" iconId=\"1\"/><x14:cfIcon iconSet=\"NoIcons\" iconId=\"0\"/>"
        "<x14:cfIcon iconSet=\"3Stars\" iconId=\"2\"/></x14:iconSet></x14:cfRule>"
        "<x14:cfRule type=\"containsText\" priority=\"5\" operator=\"containsText\" id=\"{00000000-0000-0000-0000-0000000000A2}\">"
        "<xm:f>NOT(ISERROR(SEARCH($A$1,G2)))</xm:f><xm:f>$A$1</xm:f><x14:dxf><font><b/></font></x14:dxf></x14:cfRule>"
        "<xm:sqref>G2:G9</xm:sqref></x14:conditionalFormatting>");

} // namespace

// The test goes through the whole path: it loads both forms, looks at the model, keeps a dump,
// saves, looks at the written XML and then compares the dump of the reopened file with the one
// kept. The model checks show that the forms were merged, the XML checks that they were split
// again in the right way.
TEST(XlsxCondFmtTest, BothFormsReadIntoOneListAndWriteBack) {
  TXlsFile xls;
  TWorkbook& model = Load(xls, BothForms);
  TConditionalFormatDXFList& list = Formats(model);
  // BothForms has four formatting elements, two of each form. The x14 data bar joins the 2006
  // format on E2:E17 instead of adding an entry, which leaves three: E2:E17, B2:B5 with D1, and
  // G2:G9.
  ASSERT_EQ(list.Get_Count(), 3);

  // The data bar is one rule: the 2006 fill colour with the x14 settings and thresholds.
  const TConditionalFormatDXF& bar = *list.Get_Item(0);
  ASSERT_EQ(bar.Rules.size(), 1u);
  const TConditionalFormatDefDataBarDXF& def = *bar.Rules[0]->DataBarDef;
  // From here to the lengths the values come from the x14 twin, as the 2006 element sets none of
  // them.
  EXPECT_EQ(def.AxisPosition, TDataBarAxisPosition::Middle);
  EXPECT_EQ(def.Direction, TDataBarDirection::RightToLeft);
  EXPECT_TRUE(def.Border);
  EXPECT_EQ(def.MinLength, 0);
  EXPECT_EQ(def.MaxLength, 100);
  // The twin names no fill colour, so the one of the 2006 element has to survive the merge.
  EXPECT_EQ(def.Colors->FillColor, TExcelColor::FromArgb(0xFF638EC6));
  EXPECT_EQ(def.Colors->BorderColor, TExcelColor::FromArgb(0xFF000000));
  // Both forms give thresholds for this bar, min in the 2006 form and autoMin in the extension.
  // The extension wins, as the older form cannot express the automatic kind.
  EXPECT_EQ(def.Values->Items(0).ValueType, TCfvoType::AutoMin);

  // The dump is taken before the save, so that the comparison at the end of the test has the state
  // as it was loaded.
  const std::string dump = Dump(model);
  // Each fragment is searched for on its own, so the order of the rules in the dump is not checked
  // here. The text rule gives its expression $A$1 as formula1 and not the SEARCH condition, which
  // is the first of its two formulas in the XML.
  for (const char* expected :
       {R"("ranges":"B2:B5 D1","priority":1,"stopIfTrue":false,"type":"cellIs","operator":"between","formula1":"B1","formula2":"$A$1*2")",
        R"("thresholds":["percent 0","percent 33","formula C1"],"iconSet":"3TrafficLights1")",
        R"("ranges":"G2:G9","priority":4,"stopIfTrue":false,"type":"iconSet")",
        R"("thresholds":["percent 0","num G3","num $A$9"],"iconSet":"3Stars")",
        R"("type":"containsText","operator":null,"formula1":"$A$1")", R"("bold":true)", R"("text":"$A$1","form":"x14")",
        // The section each rule is saved in.
        R"("minLength":0,"maxLength":100,"form":"both")", R"("italic":null,"form":"2006")",
        R"("iconSet":"3Stars","reverse":false,"showValue":true,"form":"x14")"})
    EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
  const TConditionalFormatDXF& stars = *list.Get_Item(2);
  // Both rules came in one x14 element over G2:G9, so they share one format and keep their order:
  // the icon set at 0, the text rule at 1.
  ASSERT_EQ(stars.Rules.size(), 2u);
  // There is one entry for each threshold, in the order of the document. NoIcons takes a place
  // too: without it the star would move from the third threshold to the second.
  EXPECT_EQ(stars.Rules[0]->IconSetDef->CustomIcons,
            (std::vector<TConditionalFormatCustomIconDef>{{TCondFmtIconSet::Icons3Flags, 1},
                                                          {TCondFmtIconSet::NoIcons, 0},
                                                          {TCondFmtIconSet::Icons3Stars, 2}}));

  TXlsFile back;
  const std::string sheet = SaveAndReopen(xls, back);
  // One GUID ties the 2006 data bar to the one x14 data bar.
  const std::vector<std::string> twins = AllMatches(sheet, "<x14:id>([^<]*)</x14:id>");
  // The pattern wants the id straight after the type, so a bar written with a priority between
  // them would not match and the count below would fail.
  const std::vector<std::string> x14Bars = AllMatches(sheet, "<x14:cfRule type=\"dataBar\" id=\"([^\"]*)\"");
  ASSERT_EQ(twins.size(), 1u) << sheet;
  ASSERT_EQ(x14Bars.size(), 1u) << sheet;
  // The two ids differ in capitals in the input, yet in the saved part they have to be the same
  // string, letter for letter.
  EXPECT_EQ(twins[0], x14Bars[0]);
  // A GUID in braces has 32 hexadecimal digits, 4 hyphens and 2 braces, which makes 38 characters.
  EXPECT_EQ(twins[0].size(), 38u);
  // Lengths of the 2010 model: none in the 2006 form, both in the x14 one.
  EXPECT_NE(sheet.find("<dataBar><cfvo type=\"min\" />"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<x14:dataBar minLength=\"0\" maxLength=\"100\""), std::string::npos) << sheet;
  // Rules of the extension alone keep their priority there; the 2006 form does not hold them.
  EXPECT_NE(sheet.find("<x14:cfRule type=\"iconSet\" priority=\"4\""), std::string::npos) << sheet;
  // The text in front of the first extension list that declares x14 is searched. If there were no
  // such list, find would give npos and substr the whole sheet, so the check would become
  // stricter, not empty.
  EXPECT_EQ(sheet.substr(0, sheet.find("<extLst><ext xmlns:x14")).find("3Stars"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<x14:dxf><font><b"), std::string::npos) << sheet;
  // The order of the two formulas carries meaning: the condition comes first, the expression that
  // yields the text second. Swapped, the rule would search for the wrong thing when read again.
  EXPECT_NE(sheet.find("<xm:f>NOT(ISERROR(SEARCH($A$1,G2)))</xm:f><xm:f>$A$1</xm:f>"), std::string::npos) << sheet;

  // This compares everything the dump prints, including the form of each rule, so a rule that
  // moved to the other section during the save would fail here.
  EXPECT_EQ(Dump(sarvex::test::ModelOf(back)), dump);
}

// Each kind in its 2006 form: what the writer makes of it, and the same rules read back.
TEST(XlsxCondFmtTest, EveryKindWritesItsOwnForm) {
  const struct {
    // Conditions count from B2, the first cell of the range, and the formulas written for text,
    // blank, error and period rules all name it. A beginsWith condition on $B$2 is therefore
    // recognised and written with B2, while the endsWith condition on C3 looks at another cell and
    // stays a plain expression.
    const char* Rule;    // inside a conditionalFormatting over B2:C5
    // Attribute order and the blank before the closing slash are the writer's own: bottom,
    // percent, rank in the input comes back as percent, bottom, rank. Where a text rule has its
    // literal, the formula is built from that, so the input formula "ignored" does not appear
    // again.
    const char* Written; // found in the saved sheet part
  } cases[] = {
      {R"(<cfRule type="expression" priority="1" stopIfTrue="1"><formula>B2&gt;C$1</formula></cfRule>)",
       R"(<cfRule type="expression" priority="1" stopIfTrue="1"><formula>B2&gt;C$1</formula></cfRule>)"},
      {R"(<cfRule type="cellIs" priority="2" operator="notEqual"><formula>"x"</formula></cfRule>)",
       R"(<cfRule type="cellIs" priority="2" operator="notEqual"><formula>&quot;x&quot;</formula></cfRule>)"},
      {R"(<cfRule type="colorScale" priority="3"><colorScale><cfvo type="num" val="1"/><cfvo type="max"/><color rgb="FFFF0000"/><color theme="4" tint="0.5"/></colorScale></cfRule>)",
       R"(<colorScale><cfvo type="num" val="1" /><cfvo type="max" /><color rgb="FFFF0000" /><color tint="0.5" theme="4" /></colorScale>)"},
      {R"(<cfRule type="dataBar" priority="4"><dataBar minLength="5" showValue="0"><cfvo type="percentile" val="10" gte="0"/><cfvo type="max"/><color rgb="FF00FF00"/></dataBar></cfRule>)",
       R"(<dataBar minLength="5" showValue="0"><cfvo type="percentile" val="10" gte="0" /><cfvo type="max" /><color rgb="FF00FF00" /></dataBar><extLst>)"},
      {R"(<cfRule type="iconSet" priority="5"><iconSet iconSet="4Rating" reverse="1" showValue="0"><cfvo type="percent" val="0"/><cfvo type="percent" val="25"/><cfvo type="percent" val="50"/><cfvo type="percent" val="75"/></iconSet></cfRule>)",
       R"(<iconSet iconSet="4Rating" showValue="0" reverse="1"><cfvo type="percent" val="0" />)"},
      {R"(<cfRule type="top10" priority="6" bottom="1" percent="1" rank="7"/>)",
       R"(<cfRule type="top10" priority="6" percent="1" bottom="1" rank="7" />)"},
      {R"(<cfRule type="uniqueValues" priority="7"/>)", R"(<cfRule type="uniqueValues" priority="7" />)"},
      {R"(<cfRule type="duplicateValues" priority="8"/>)", R"(<cfRule type="duplicateValues" priority="8" />)"},
      {R"(<cfRule type="containsText" priority="9" operator="containsText" text="abc"><formula>ignored</formula></cfRule>)",
       R"(operator="containsText" text="abc"><formula>NOT(ISERROR(SEARCH(&quot;abc&quot;,B2)))</formula></cfRule>)"},
      // Without its literal a text rule searches for what its condition searches for; a condition
      // of another shape stays the condition it is.
      {R"(<cfRule type="containsText" priority="9" operator="containsText"><formula>NOT(ISERROR(SEARCH("3",B2)))</formula></cfRule>)",
       R"(operator="containsText" text="3"><formula>NOT(ISERROR(SEARCH(&quot;3&quot;,B2)))</formula></cfRule>)"},
      {R"(<cfRule type="beginsWith" priority="11"><formula>LEFT($B$2,LEN("a,b"))="a,b"</formula></cfRule>)",
       R"(operator="beginsWith" text="a,b"><formula>LEFT(B2,LEN(&quot;a,b&quot;))=&quot;a,b&quot;</formula>)"},
      {R"(<cfRule type="endsWith" priority="12"><formula>RIGHT(C3,LEN("x"))="x"</formula></cfRule>)",
       R"(<cfRule type="expression" priority="12"><formula>RIGHT(C3,LEN(&quot;x&quot;))=&quot;x&quot;</formula></cfRule>)"},
      {R"(<cfRule type="notContainsText" priority="10" text="a b"/>)",
       R"(operator="notContains" text="a b"><formula>ISERROR(SEARCH(&quot;a b&quot;,B2))</formula>)"},
      {R"(<cfRule type="beginsWith" priority="11" text="Q"/>)",
       R"(operator="beginsWith" text="Q"><formula>LEFT(B2,LEN(&quot;Q&quot;))=&quot;Q&quot;</formula>)"},
      {R"(<cfRule type="endsWith" priority="12" text=""/>)",
       R"(operator="endsWith" text=""><formula>RIGHT(B2,LEN(&quot;&quot;))=&quot;&quot;</formula>)"},
      {R"(<cfRule type="containsBlanks" priority="13"/>)", R"(<formula>LEN(TRIM(B2))=0</formula>)"},
      {R"(<cfRule type="notContainsBlanks" priority="14"/>)", R"(<formula>LEN(TRIM(B2))&gt;0</formula>)"},
      {R"(<cfRule type="containsErrors" priority="15"/>)", R"(<formula>ISERROR(B2)</formula>)"},
      {R"(<cfRule type="notContainsErrors" priority="16"/>)", R"(<formula>NOT(ISERROR(B2))</formula>)"},
      {R"(<cfRule type="timePeriod" priority="17" timePeriod="last7Days"/>)",
       R"(timePeriod="last7Days"><formula>AND(TODAY()-FLOOR(B2,1)&lt;=6,FLOOR(B2,1)&lt;=TODAY())</formula>)"},
      {R"(<cfRule type="timePeriod" priority="18" timePeriod="lastMonth"/>)",
       R"(<formula>AND(MONTH(B2)=MONTH(EDATE(TODAY(),0-1)),YEAR(B2)=YEAR(EDATE(TODAY(),0-1)))</formula>)"},
      {R"(<cfRule type="aboveAverage" priority="19" aboveAverage="0" equalAverage="1" stdDev="2"/>)",
       R"(<cfRule type="aboveAverage" priority="19" aboveAverage="0" equalAverage="1" stdDev="2" />)"},
  };
  for (const auto& c : cases) {
    // Each case starts from a new workbook, so the fragment looked for cannot come from the rule
    // of an earlier case.
    TXlsFile xls;
    TWorkbook& model = Load(xls, std::string("<conditionalFormatting sqref=\"B2:C5\">") + c.Rule +
                                     "</conditionalFormatting>");
    ASSERT_EQ(Formats(model).Get_Count(), 1) << c.Rule;
    TXlsFile back;
    const std::string sheet = SaveAndReopen(xls, back);
    EXPECT_NE(sheet.find(c.Written), std::string::npos) << c.Rule << "\n" << sheet;
    // The reopened model is compared with the loaded one, not with the input. A rule that changes
    // its kind, such as the endsWith condition on C3, must therefore have changed while it was
    // read, and not first in the writer.
    EXPECT_EQ(Dump(sarvex::test::ModelOf(back)), Dump(model)) << c.Rule;
  }
}

// An add-in function (ISODD, a name of the add-in book to the formula model) is a plain call, which
// the 2006 form holds; a reference to another workbook, or to one of its names, needs the x14 form.
TEST(XlsxCondFmtTest, OnlyReferencesToOtherWorkbooksNeedTheExtension) {
  const struct {
    const char* Formula;
    bool X14;
  } cases[] = {
      {"ISODD($A$1)", false},
      {"AND(ISEVEN(B2),ISODD(C2))", false},
      {"[Book2.xlsx]Sheet1!$A$1>2", true},
  };
  for (const auto& c : cases) {
    TXlsFile xls;
    const std::string rule = std::string(R"(<cfRule type="expression" dxfId="0" priority="1"><formula>)") +
                             c.Formula + "</formula></cfRule>";
    TWorkbook& model = Load(xls, "<conditionalFormatting sqref=\"B2:C5\">" + rule + "</conditionalFormatting>");
    ASSERT_EQ(Formats(model).Get_Count(), 1) << c.Formula;
    TXlsFile back;
    const std::string sheet = SaveAndReopen(xls, back);
    // None of these rules is a data bar, so no extension list inside a rule can cut the text
    // short. Without any list the search gives npos and base is the whole sheet part.
    const std::string base = sheet.substr(0, sheet.find("<extLst"));
    // The formula is compared as it stands, which works for the two plain calls because they hold
    // no character that XML escapes. The ">" of the third case would be written as &gt;.
    const std::string written = std::string("<formula>") + c.Formula + "</formula>";
    // This check and the next one together demand exactly one form: a rule written in both
    // sections fails, and so does one written in neither.
    EXPECT_EQ(base.find("<conditionalFormatting") != std::string::npos, !c.X14) << c.Formula << "\n" << sheet;
    EXPECT_EQ(sheet.find("<x14:conditionalFormatting") != std::string::npos, c.X14) << c.Formula << "\n" << sheet;
    // The formula text is looked for in the 2006 case alone. For the reference to the other
    // workbook the section and the equal dumps are the proof.
    if (!c.X14) EXPECT_NE(base.find(written), std::string::npos) << c.Formula << "\n" << sheet;
    EXPECT_EQ(Dump(sarvex::test::ModelOf(back)), Dump(model)) << c.Formula;
  }
}

// Odd rules are read as far as they go or skipped; hostile ones give a clear error.
TEST(XlsxCondFmtTest, OddRulesAreReadSkippedOrRefused) {
  const struct {
    const char* Name;
    // The formula "1+" appears twice on purpose. In an expression rule it stops the load with code
    // 20, while under the unknown kind "sparkle" it does no harm, and the duplicateValues rule
    // after it is still read.
    std::string Body;
    int32_t Code;    // -1: read
    // Counts formats, not rules: the last case has two data bars in one conditionalFormatting
    // element and expects 1. A refused case has 0 here, which is not compared.
    int32_t Formats; // when read
  } cases[] = {
      {"cfvo of unknown type",
       R"(<conditionalFormatting sqref="A1"><cfRule type="colorScale" priority="1"><colorScale><cfvo type="middle"/></colorScale></cfRule></conditionalFormatting>)",
       1004, 0},
      {"x14 cfvo of unknown type",
       Ext(R"(<x14:conditionalFormatting><x14:cfRule type="dataBar" id="{1}"><x14:dataBar><x14:cfvo type="avg"/></x14:dataBar></x14:cfRule><xm:sqref>A1</xm:sqref></x14:conditionalFormatting>)"),
       1004, 0},
      {"unknown period",
       R"(<conditionalFormatting sqref="A1"><cfRule type="timePeriod" priority="1" timePeriod="nextYear"/></conditionalFormatting>)",
       1004, 0},
      {"range cut off", R"(<conditionalFormatting sqref="A1:"><cfRule type="uniqueValues"/></conditionalFormatting>)",
       1004, 0},
      {"column past XFD", R"(<conditionalFormatting sqref="XFE1"><cfRule type="uniqueValues"/></conditionalFormatting>)",
       1004, 0},
      {"formula that does not parse",
       R"(<conditionalFormatting sqref="A1"><cfRule type="expression"><formula>1+</formula></cfRule></conditionalFormatting>)",
       20, 0},
      {"unknown kind skipped, the known one kept",
       R"(<conditionalFormatting sqref="A1"><cfRule type="sparkle"><formula>1+</formula></cfRule><cfRule type="duplicateValues"/></conditionalFormatting>)",
       -1, 1},
      {"no usable rule adds nothing",
       R"(<conditionalFormatting sqref="A1"><cfRule type="sparkle"/><other/></conditionalFormatting>)", -1, 0},
      {"no cells adds nothing", R"(<conditionalFormatting><cfRule type="uniqueValues"/></conditionalFormatting>)", -1,
       0},
      {"self-closing elements",
       R"(<conditionalFormatting sqref="A1"/>)" + Ext(R"(<x14:conditionalFormatting/>)") +
           R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"/></extLst>)",
       -1, 0},
      {"x14 data bar whose twin is missing stands alone",
       Ext(R"(<x14:conditionalFormatting><x14:cfRule type="dataBar" id="{2}"><x14:dataBar/></x14:cfRule><xm:sqref>A1</xm:sqref></x14:conditionalFormatting>)"),
       -1, 1},
      {"2006 data bar alone, an empty extension list and a foreign one",
       R"(<conditionalFormatting sqref="A1"><cfRule type="dataBar"><dataBar><cfvo type="min"/><cfvo type="max"/></dataBar><extLst/></cfRule><cfRule type="dataBar"><extLst><ext uri="{other}"><x14:id>{3}</x14:id></ext></extLst></cfRule></conditionalFormatting>)",
       -1, 1},
  };
  for (const auto& c : cases) {
    TXlsFile xls;
    // Starts at -1, which is no possible count, so a load that fails against expectation also
    // shows up in the count check below.
    int32_t formats = -1;
    // Loading and counting both run inside the lambda, so an exception from either becomes a code.
    // The assignment is reached only if the load returns.
    EXPECT_EQ(ErrorCodeOf([&] { formats = Formats(Load(xls, c.Body)).Get_Count(); }), c.Code) << c.Name;
    if (c.Code == -1) EXPECT_EQ(formats, c.Formats) << c.Name;
  }

  // Defaults: no set name is the traffic lights, a 2006 data bar alone has no axis and the 2006
  // lengths, a differential format the styles do not hold is no format.
  TXlsFile xls;
  TWorkbook& model =
      Load(xls, R"(<conditionalFormatting sqref="A1:A3"><cfRule type="iconSet" dxfId="7"><iconSet/></cfRule>)"
                R"(<cfRule type="dataBar"><dataBar/></cfRule></conditionalFormatting>)");
  const TConditionalFormatDXF& format = *Formats(model).Get_Item(0);
  EXPECT_EQ(format.Rules[0]->IconSetDef->IconSet, TCondFmtIconSet::Icons3TrafficLights1);
  EXPECT_TRUE(format.Rules[0]->IconSetDef->ShowValue);
  // The icon set asks for format 7, but the rule holds -1, the value for no format, instead of an
  // index that points to nothing.
  EXPECT_EQ(format.Rules[0]->DxfId, -1);
  const TConditionalFormatDefDataBarDXF& bar = *format.Rules[1]->DataBarDef;
  EXPECT_EQ(bar.AxisPosition, TDataBarAxisPosition::None);
  // 10 and 90 are the defaults of the 2006 schema for a bar without length attributes, in contrast
  // to the 0 and 100 that the twin in BothForms sets explicitly.
  EXPECT_EQ(bar.MinLength, 10);
  EXPECT_EQ(bar.MaxLength, 90);
  EXPECT_TRUE(bar.GradientFill);
  EXPECT_TRUE(bar.NegativeBarBorderColorSameAsPositive);

  // A rule of a kind without formulas keeps the format it holds inline in the extension.
  TXlsFile x14;
  const std::string dump =
      Dump(Load(x14, Ext(R"(<x14:conditionalFormatting><x14:cfRule type="uniqueValues" priority="3" id="{4}">)"
                         R"(<x14:dxf><font><i/></font></x14:dxf></x14:cfRule><xm:sqref>B1</xm:sqref>)"
                         R"(</x14:conditionalFormatting>)")));
  EXPECT_NE(dump.find(R"("type":"uniqueValues")"), std::string::npos) << dump;
  // An i element without a val attribute means true. A rule whose inline format was lost would not
  // show this, as an unset property is printed as null.
  EXPECT_NE(dump.find(R"("italic":true)"), std::string::npos) << dump;
}

// Many rules load in one pass: the extension's data bars find their twins by id, not by a walk
// over the list. 2,000 twins and 2,000 rules of the extension alone.
TEST(XlsxCondFmtTest, ManyTwinsPairByTheirIds) {
  std::string body, ext;
  for (int i = 0; i < 2000; ++i) {
    const std::string cell = "A" + std::to_string(i + 1);
    // Pads the number with zeros to the 12 digits of the last GUID group: 7 gets 11 zeros and 1999
    // gets 8. An int has at most 10 digits, so the subtraction cannot go below zero here.
    const std::string id = "{00000000-0000-0000-0000-" + std::string(12 - std::to_string(i).size(), '0') +
                           std::to_string(i) + "}";
    body += "<conditionalFormatting sqref=\"" + cell + "\"><cfRule type=\"dataBar\" priority=\"" +
            std::to_string(i + 1) + "\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/></dataBar><extLst><ext uri="
            "\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>" + id + "</x14:id></ext></extLst></cfRule>"
            "</conditionalFormatting>";
    // Each x14 element stands on column B but holds the twin of a bar on column A, so the ranges
    // give no hint and the id alone can pair them. The icon set has no twin and stays on B. Its
    // priorities run from 5000 to 6999, clear of the 1 to 2000 of the bars.
    ext += "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"" + id +
           "\"><x14:dataBar border=\"1\"/></x14:cfRule><x14:cfRule type=\"iconSet\" priority=\"" +
           std::to_string(5000 + i) + "\"><x14:iconSet iconSet=\"5Boxes\"/></x14:cfRule><xm:sqref>B" +
           std::to_string(i + 1) + "</xm:sqref></x14:conditionalFormatting>";
  }
  TXlsFile xls;
  TConditionalFormatDXFList& list = Formats(Load(xls, body + Ext(ext)));
  // 2,000 formats on column A and 2,000 on column B. The x14 data bars add no format of their own,
  // and the B formats exist because of their icon sets.
  ASSERT_EQ(list.Get_Count(), 4000);
  for (int32_t i = 0; i < 2000; ++i) {
    // The 2006 elements come before the extension in the body, so the first 2,000 entries are the
    // bars on column A. One rule in each shows that the twin was merged into the bar and not put
    // beside it.
    ASSERT_EQ(list.Get_Item(i)->Rules.size(), 1u) << i;
    // The border is set in the extension alone, so finding it on the bar shows that the settings
    // of the twin arrived.
    ASSERT_TRUE(list.Get_Item(i)->Rules[0]->DataBarDef->Border) << i;
  }
  // The index by id must be gone once the load is over, so that code which changes the list later
  // cannot meet stale entries.
  EXPECT_EQ(list.IdIndex, nullptr);
}
