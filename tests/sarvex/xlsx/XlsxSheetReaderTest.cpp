// The worksheet part reader and its cell reader, over small packages built here: cells of every
// kind, shared, array and data-table formulas, sheet settings, kept and unread elements, and
// hostile input.
#include <gtest/gtest.h>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/LargeBlock.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/styles/HyperLink.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/TableRecord.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "ExceptionText.h"
#include "SheetPartPackage.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using sarvex::test::ErrorCodeOf;
using sarvex::test::Load;
using sarvex::test::MainNs;
using sarvex::test::Package;
using sarvex::test::RelNs;

namespace {


std::string Utf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }

// The root binds the main namespace as the default and the relationships namespace to the prefix
// r, so test bodies can write plain element names and r:id without declaring either. Children with
// another prefix, such as zz, have to declare it themselves. The body goes in as it stands, with
// no escaping, which lets tests pass broken markup through.
std::string Sheet(const std::string& body) {
  return "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\">" + body + "</worksheet>";
}
// Shortcut for tests that care about rows alone. The text given becomes the whole content of
// sheetData, so settings that stand before or after the rows need Sheet instead.
std::string Data(const std::string& rows) { return Sheet("<sheetData>" + rows + "</sheetData>"); }

// The first worksheet part of the workbook saved as XLSX, as UTF-8.
std::string SavedSheetXml(TXlsFile& xls) {
  // The model is checked by what it writes: the workbook is saved to memory as a complete package,
  // and that package is opened again with the part reader rather than the workbook reader. The
  // text returned is therefore the writer's own XML, not a second interpretation of it. The caller
  // needs an XLSX writer set on the workbook.
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx, u'\t', nullptr);
  // The save and the read share one stream, so the position goes back to the start before the
  // package is opened.
  out.SetPosition(0);
  bool strict = false;
  TOpenXmlReader reader(out, true, nullptr, u"o.xlsx", 0, false, true, strict);
  // The part is picked by its fixed URI, so the result is the sheet written as sheet1.xml,
  // whatever other sheets the workbook has. NextTag then steps onto the root element, and GetXml
  // copies the XML from there, which lets tests search for whole elements.
  reader.SelectMasterPartFromUri(u"/xl/worksheets/sheet1.xml", reader.Namespaces().MainNamespace);
  std::u16string xml;
  reader.NextTag();
  reader.GetXml(xml);
  return Utf8(xml);
}

// Sheets are counted from 0 in the model but from 1 in the TXlsFile calls, so this is the sheet
// that Describe reads as sheet 1. The reference points into the workbook's model, so the TXlsFile
// has to outlive it.
TSheet& FirstSheet(TWorkbook& model) { return *model.Sheets->Get_Item(0); }

// A cell as "kind:value", formulas as "=text|result".
std::string Describe(TXlsFile& xls, int32_t row, int32_t col) {
  // GetCellValue hands back the cell's format through xf. It is dropped here, since the text
  // describes content alone; Cells asks for it separately where formats matter.
  int32_t xf = 0;
  const TCellValue v = xls.GetCellValue(1, row, col, xf);
  // The prefix keeps kinds apart that would otherwise print alike: the number 1 is "n:1", the text
  // 1 is "s:1" and true is "b:TRUE". A cell with no value gives the empty string, while an empty
  // text gives "s:", so the two can be told from each other.
  switch (v.Kind) {
  case TCellContentKind::Empty: return "";
  case TCellContentKind::Number: {
    char buf[64];
    // Seventeen significant digits identify a double exactly, so two values that differ in the
    // last bit print differently. The price is that 0.1 prints as 0.10000000000000001, which is
    // what the tests expect for it, while 1.5 and 3 stay short because they are exact in binary.
    std::snprintf(buf, sizeof buf, "n:%.17g", v.Value);
    return buf;
  }
  case TCellContentKind::StringValue: return "s:" + Utf8(v.Text.Value());
  case TCellContentKind::Boolean: return v.Value != 0 ? "b:TRUE" : "b:FALSE";
  // Errors print as their numeric code, not their name. In these tests #DIV/0! is 7, #VALUE! is 15
  // and #N/A is 42.
  case TCellContentKind::Error: return "e:" + std::to_string(static_cast<int>(v.Value));
  case TCellContentKind::Formula: {
    // The result stays empty when the formula holds none of the four kinds checked below, so a
    // formula without a cached result ends in a bare bar, as in "=1/0|".
    std::string result;
    const TSingleFormulaValue& r = v.FormulaResult;
    if (r.IsNumber()) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", r.AsNumber());
      result = buf;
    } else if (r.IsString()) {
      // A text result is quoted, so the text 3 shows as '3' and cannot be taken for the number 3.
      result = "'" + Utf8(r.AsString()) + "'";
    } else if (r.IsBoolean()) {
      result = r.AsBoolean() ? "TRUE" : "FALSE";
    } else if (r.IsError()) {
      result = "#" + std::to_string(static_cast<int>(r.AsError()));
    }
    // The formula text comes from the workbook with its leading equals sign, or with braces around
    // it for an array formula, as in "{=A1:B2*2}|4". Nothing is added here but the bar and the
    // result.
    return Utf8(v.Text.Value()) + "|" + result;
  }
  default: return "?";
  }
}

} // namespace

// One row holds a cell for each type attribute, with and without a value, and a second row has no
// row number. The checks go through Describe, so both the kind and the exact value have to match.
TEST(XlsxSheetReaderTest, CellsOfEveryKind) {
  TXlsFile xls;
  Load(xls, Data("<row r=\"1\">"
                 "<c r=\"A1\"><v>1.5</v></c>"
                 "<c r=\"B1\" t=\"n\"><v>3</v></c>"
                 "<c r=\"C1\" t=\"b\"><v>1</v></c>"
                 "<c r=\"D1\" t=\"e\"><v>#N/A</v></c>"
                 "<c r=\"E1\" t=\"d\"><v>2020-01-01T00:00:00</v></c>"
                 "<c r=\"F1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
                 "<c r=\"G1\" t=\"str\"><v>plain</v></c>"
                 "<c r=\"H1\" s=\"0\"/>"
                 "<c r=\"I1\" t=\"n\"><v></v></c>"
                 "<c r=\"J1\"><v>0.1</v></c>"
                 // An empty text is a text; an inline-string cell without its "is" holds nothing.
                 "<c r=\"K1\" t=\"str\"><v></v></c>"
                 "<c r=\"L1\" t=\"inlineStr\"><v>v2</v></c>"
                 "</row>"
                 // Rows and cells without r follow the previous ones; the row part of r is not used.
                 "<row><c><v>7</v></c><c r=\"C7\"><v>8</v></c><c><v>9</v></c></row>"));
  // Keys are row and column, both counted from 1. The date cell becomes the serial number 43831,
  // which is 2020-01-01 in the 1900 date system, and no date kind survives. I1 is a number cell
  // with an empty value and reads as empty, whereas K1, a text cell with an empty value, reads as
  // an empty text. In the second row the first cell takes column 1, C7 sets column 3, and the next
  // cell follows in column 4, which leaves column 2 empty.
  const std::vector<std::pair<std::pair<int, int>, std::string>> expected = {
      {{1, 1}, "n:1.5"},    {{1, 2}, "n:3"},         {{1, 3}, "b:TRUE"},       {{1, 4}, "e:42"},
      {{1, 5}, "n:43831"},  {{1, 6}, "s:inline"},    {{1, 7}, "s:plain"},      {{1, 8}, ""},
      {{1, 9}, ""},         {{1, 10}, "n:0.10000000000000001"}, {{1, 11}, "s:"},    {{1, 12}, ""},
      {{2, 1}, "n:7"},      {{2, 3}, "n:8"},         {{2, 4}, "n:9"},          {{2, 2}, ""}};
  for (const auto& [at, text] : expected)
    EXPECT_EQ(Describe(xls, at.first, at.second), text) << at.first << "," << at.second;
}

// The last argument of Load switches the workbook to the 1904 date system. The same day is then
// 42369 instead of 43831: the two systems lie 1462 days apart. A date cell thus has to be
// converted with the workbook's setting in hand, not with a fixed epoch.
TEST(XlsxSheetReaderTest, DateCellsFollowTheDateSystem) {
  TXlsFile xls;
  Load(xls, Data("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2020-01-01T00:00:00</v></c></row>"), true);
  EXPECT_EQ(Describe(xls, 1, 1), "n:42369");
}

// Covers each way a formula cell can state its text and its result. A dependent of a shared
// formula may have a self-closed f or an empty one, a formula may have an empty value or none, and
// one formula text already starts with an equals sign, which must not be doubled.
TEST(XlsxSheetReaderTest, FormulasSharedArrayAndDataTable) {
  TXlsFile xls;
  Load(xls, Data("<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" si=\"0\">A1+1</f><v>1</v></c>"
                 "<c r=\"C2\" t=\"str\"><f>\"a\"&amp;\"bc\"</f><v>abc</v></c>"
                 "<c r=\"D2\"><f>1/0</f></c>"
                 "<c r=\"E2\"><f>=2+2</f><v></v></c>"
                 "<c r=\"F2\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
                 "<c r=\"G2\" t=\"e\"><f>NA()</f><v>#N/A</v></c></row>"
                 "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"
                 "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"></f><v>3</v></c></row>"
                 // The application writes the other cells of an array's range with their results.
                 "<row r=\"6\"><c r=\"C6\"><f t=\"array\" ref=\"C6:D7\">A1:B2*2</f><v>4</v></c>"
                 "<c r=\"D6\"><v>6</v></c></row><row r=\"7\"><c r=\"C7\" t=\"b\"><v>1</v></c></row>"
                 // A dependent whose si was never defined and whose text is empty is a plain value.
                 "<row r=\"9\"><c r=\"A9\"><f t=\"shared\" si=\"5\"/><v>12</v></c></row>"));
  // B2 holds the shared text A1+1, so B3, one row lower, reads A2+1 and B4 reads A3+1, each with
  // its own cached result. The array over C6:D7 shows in its four cells with the results found in
  // the file: D7 is not written there, so it has the formula and an empty result. A9 names shared
  // index 5, which nothing defined, and keeps just its value 12.
  const std::vector<std::pair<std::pair<int, int>, std::string>> expected = {
      {{2, 2}, "=A1+1|1"},   {{3, 2}, "=A2+1|2"},      {{4, 2}, "=A3+1|3"},
      {{2, 3}, "=\"a\"&\"bc\"|'abc'"}, {{2, 4}, "=1/0|"}, {{2, 5}, "=2+2|"},
      {{2, 6}, "=TRUE()|TRUE"}, {{2, 7}, "=NA()|#42"},
      {{6, 3}, "{=A1:B2*2}|4"}, {{6, 4}, "{=A1:B2*2}|6"}, {{7, 3}, "{=A1:B2*2}|TRUE"}, {{7, 4}, "{=A1:B2*2}|"},
      {{9, 1}, "n:12"}};
  for (const auto& [at, text] : expected)
    EXPECT_EQ(Describe(xls, at.first, at.second), text) << at.first << "," << at.second;
}

// A shared formula's references into a sheet, relative to each cell, become plain references of
// that cell: the XLS save writes them where they point, not as the offsets the sharing held.
TEST(XlsxSheetReaderTest, SharedFormulasIntoASheetPointAtTheirCellsInTheXlsSave) {
  // The second shared formula mixes relative and fixed parts. From D1 to E1 is one column, so
  // A$1:B1 becomes B$1:C1 while $A2 stays. From D1 to E2 is one column and one row, so the range
  // becomes B$1:C2, its row fixed by the dollar sign, and $A2 becomes $A3.
  const std::string sheet = Data(
      "<row r=\"1\"><c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">Sheet1!A1*3</f></c>"
      "<c r=\"D1\"><f t=\"shared\" ref=\"D1:E2\" si=\"1\">SUM(Sheet1!A$1:B1,Sheet1!$A2)</f></c>"
      "<c r=\"E1\"><f t=\"shared\" si=\"1\"/></c></row>"
      "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/></c><c r=\"E2\"><f t=\"shared\" si=\"1\"/></c></row>"
      "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/></c></row>");
  // The whole file, with its one sheet listed in the workbook.
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream xlsx;
  {
    // The writer is closed and destroyed inside this block, before the stream is rewound and
    // opened. Closing finishes the package, so opening it any earlier would read an incomplete
    // file.
    TPackageWriter p(xlsx);
    sarvex::test::Part(p, u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                       "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
                           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // The empty source means the package itself, which points to the workbook part; the workbook
    // part in turn points to the sheet. The second relationship uses the id rId1 because the sheet
    // element names that id, and the two have to agree for the sheet to be found.
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    sarvex::test::Part(p, u"/xl/worksheets/sheet1.xml",
                       u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", sheet);
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
    p.Close();
  }
  xlsx.SetPosition(0);
  TXlsFile xls;
  // A TXlsFile gets its XLSX support through these two pointers, so they are set before Open.
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Open(xlsx);
  const std::vector<std::pair<std::pair<int, int>, std::string>> expected = {
      {{1, 3}, "=Sheet1!A1*3"}, {{2, 3}, "=Sheet1!A2*3"}, {{3, 3}, "=Sheet1!A3*3"},
      {{1, 4}, "=SUM(Sheet1!A$1:B1,Sheet1!$A2)"}, {{1, 5}, "=SUM(Sheet1!B$1:C1,Sheet1!$A2)"},
      {{2, 5}, "=SUM(Sheet1!B$1:C2,Sheet1!$A3)"}};
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xls, u'\t', nullptr);
  out.SetPosition(0);
  // This workbook gets no XLSX reader or writer, since it opens the XLS bytes written just above.
  TXlsFile back;
  back.Open(out);
  // Both the workbook read from XLSX and the one read back from its XLS save have to show the same
  // formulas. The comparison takes the formula and the bar after it and leaves out the cached
  // result. Keeping the bar matters: without it "=Sheet1!A1*3" would also match the start of
  // "=Sheet1!A1*30".
  for (TXlsFile* file : {&xls, &back}) {
    for (const auto& [at, text] : expected)
      EXPECT_EQ(Describe(*file, at.first, at.second).substr(0, text.size() + 1), text + "|")
          << (file == &back ? "saved: " : "read: ") << at.first << "," << at.second;
  }
}

// Other writers cache a formula's text result as a shared string, or an error literal they made
// up: the first reads the string's text, the second no result, each with a trace entry.
TEST(XlsxSheetReaderTest, FormulaResultsOfOtherWriters) {
  // Collects the text of each trace entry in the order it is reported. The listener is declared
  // before the scope that registers it, so the scope ends first and no report can reach a
  // destroyed listener.
  struct TCollect : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
  } listener;
  TSarvexTrace::TListenerScope scope(listener);
  TXlsFile xls;
  // The steps of loading are spelled out here because the shared strings have to be in the table
  // before the sheet is read. LoadXmlTexts fills the table in order, so index 0 is "first" and
  // index 1 is "second".
  xls.NewFile(1, TExcelFileFormat::v2016);
  TWorkbook& model = sarvex::test::ModelOf(xls);
  const std::u16string_view strings[] = {u"first", u"second"};
  model.Globals->SST->LoadXmlTexts(strings);
  TMemoryStream s = Package(Data("<row r=\"1\"><c r=\"A1\" t=\"s\"><f>\"sec\"&amp;\"ond\"</f><v>1</v></c>"
                                 "<c r=\"B1\" t=\"e\"><f>SUBTOTAL(9,A2)</f><v>#\"SUBTOTAL(9,A2)\"</v></c>"
                                 "<c r=\"C1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"));
  bool strict = false;
  TOpenXmlReader reader(s, true, nullptr, u"t.xlsx", 0, false, true, strict);
  TXlsxRecordLoader loader(reader, &xls, model.Globals->SST.get());
  // The new workbook comes with one sheet of its own. It is deleted before reading, so the sheet
  // from the package becomes the first one, where Describe looks.
  model.Sheets->DeleteSheets(0, 1);
  loader.ReadSheet(u"rId1", *model.Sheets, *model.Globals);
  // A1 caches the value 1 with type s, which is looked up as an index and gives 'second', not the
  // number 1. B1's made-up error literal leaves the bar with nothing after it. C1 has a real
  // literal, #DIV/0!, and keeps it as code 7.
  EXPECT_EQ(Describe(xls, 1, 1), "=\"sec\"&\"ond\"|'second'");
  EXPECT_EQ(Describe(xls, 1, 2), "=SUBTOTAL(9,A2)|");
  EXPECT_EQ(Describe(xls, 1, 3), "=1/0|#7");
  // Two entries for three cells: C1 is read without a report. The entries come in cell order, and
  // each has to name its cell, which is how a user finds the place in the sheet.
  ASSERT_EQ(listener.Messages.size(), 2u);
  EXPECT_NE(listener.Messages[0].find(u"A1"), std::u16string::npos);
  EXPECT_NE(listener.Messages[1].find(u"B1"), std::u16string::npos);
  // An index past the shared strings is still refused.
  TXlsFile other;
  // ErrorCodeOf gives -1 when nothing is thrown, so any other value means that the load was
  // refused. The tolerance shown above covers indexes that exist, not ones beyond the table.
  EXPECT_NE(ErrorCodeOf([&] { Load(other, Data("<row r=\"1\"><c r=\"A1\" t=\"s\"><f>1</f><v>5</v></c></row>")); }), -1);
}

// The model counts rows and columns from 0, the file from 1. The table's range B2:C3 therefore
// starts at (1, 1), with its last column at 2; the input cell A1 gives row 0, and E5 gives row 4
// and column 4.
TEST(XlsxSheetReaderTest, DataTableKeepsItsInputs) {
  TXlsFile xls;
  TWorkbook& model = Load(xls, Data("<row r=\"2\"><c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"1\" dtr=\"1\" r1=\"A1\" "
                 "r2=\"E5\"/><v>1</v></c></row>"));
  TCellList& cells = *FirstSheet(model).Cells;
  const TTableRecord& table = cells.GetTableFormula(1, 1);
  // The file sets both dt2D and dtr, and both bits of the mask have to be on. Comparing with the
  // whole mask catches the case where just one of them was taken over.
  EXPECT_EQ(table.OptionFlags & 0x0C, 0x0C);
  EXPECT_EQ(table.FirstRow, 1);
  EXPECT_EQ(table.LastCol, 2);
  EXPECT_EQ(table.FirstInputRow, 0);
  EXPECT_EQ(table.SecondInputRow, 4);
  EXPECT_EQ(table.SecondInputCol, 4);
  // C3, at (2, 2), has no cell element in the file. It still has a formula, because the table's
  // range is filled from the one cell that defines it.
  EXPECT_NE(cells.GetFormula(2, 2), nullptr); // the range is filled
}

// One sheet states a setting in nearly each place the reader knows, mostly with values that differ
// from the default, so a setting that is skipped shows up as a failed check.
TEST(XlsxSheetReaderTest, SheetSettings) {
  TXlsFile xls;
  TWorkbook& model = Load(xls, Sheet("<sheetPr codeName=\"Code1\"><tabColor rgb=\"FFFF0000\"/><outlinePr summaryBelow=\"0\"/>"
                  "<pageSetUpPr fitToPage=\"1\"/></sheetPr>"
                  "<dimension ref=\"A1:B2\"/>"
                  "<sheetViews><sheetView showGridLines=\"0\" tabSelected=\"1\" zoomScale=\"150\" workbookViewId=\"0\">"
                  "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\"/>"
                  "<selection pane=\"bottomRight\" activeCell=\"C4\" sqref=\"C4\"/></sheetView></sheetViews>"
                  "<sheetFormatPr baseColWidth=\"8\" defaultRowHeight=\"15\"/>"
                  "<cols><col min=\"2\" max=\"4\" width=\"10\" customWidth=\"1\"/><col min=\"6\" max=\"6\"/></cols>"
                  "<sheetData/>"
                  "<sheetProtection sheet=\"1\" formatCells=\"0\" password=\"CC3D\"/>"
                  "<mergeCells count=\"1\"><mergeCell ref=\"A10:B11\"/></mergeCells>"
                  "<printOptions gridLines=\"1\"/>"
                  "<pageMargins left=\"0.5\" right=\"0.5\" top=\"1\" bottom=\"1\" header=\"0.25\" footer=\"0.3\"/>"
                  "<pageSetup orientation=\"landscape\" errors=\"NA\" cellComments=\"atEnd\" horizontalDpi=\"4294967292\" verticalDpi=\"300\"/>"
                  "<headerFooter><oddHeader>&amp;CTitle</oddHeader></headerFooter>"
                  "<rowBreaks count=\"2\"><brk id=\"5\" max=\"16383\" man=\"1\"/><brk id=\"9\"/></rowBreaks>"));
  TSheet& sheet = FirstSheet(model);
  EXPECT_EQ(Utf8(sheet.Get_CodeName()), "Code1");
  EXPECT_FALSE(sheet.SheetGlobals->WsBool.RowSumsBelow);
  EXPECT_TRUE(sheet.SheetGlobals->WsBool.FitToPage);
  EXPECT_FALSE(sheet.Window->Window2->Get_ShowGridLines());
  EXPECT_TRUE(sheet.Window->Window2->Get_Selected());
  EXPECT_TRUE(sheet.Window->Window2->Get_IsFrozen());
  EXPECT_TRUE(sheet.Window->Window2->Get_IsFrozenButNoSplit());
  EXPECT_EQ(sheet.Get_Zoom(), 150);
  EXPECT_EQ(sheet.Window->Pane->RowSplit, 2);
  // In the model pane 0 is the bottom right one, so the selection written for bottomRight is
  // looked up with index 0 in the next check. Its active cell C4 gives row 4, counted from 1 by
  // this call.
  EXPECT_EQ(sheet.Window->Pane->ActivePane, 0);
  EXPECT_EQ(sheet.Window->Selection->GetActiveCellBase1(0).Row(), 4);
  // Row heights are held in twentieths of a point: 15 points are 15 × 20 = 300.
  EXPECT_EQ(sheet.Get_DefRowHeight(), 300);
  // Column widths are held in 1/256 of a character. The default of 2340 is 9.140625 characters,
  // which comes from the base width of 8. The explicit width 10 gives 10 × 256 = 2560.
  EXPECT_EQ(sheet.Columns->Get_DefColWidth(), 2340);
  EXPECT_EQ(sheet.Columns->ColumnAtCol(1)->Width, 2560);
  // Columns are counted from 0 here, so index 3 is column D, the last of the group from 2 to 4,
  // and carries the custom-width bit that customWidth set for the group.
  EXPECT_EQ(sheet.Columns->ColumnAtCol(3)->Options & 2, 2);
  // Column F is listed without a width. It gets 2158, about 8.43 characters, and not the sheet's
  // default of 2340, and it does not count as having a custom width.
  EXPECT_EQ(sheet.Columns->ColumnAtCol(5)->Width, 2158);
  EXPECT_EQ(sheet.Columns->ColumnAtCol(5)->Options & 2, 0);
  const TSheetProtectionOptions protection = sheet.GetSheetProtectionOptions();
  EXPECT_TRUE(protection.Contents);
  // The protection attributes say what is locked, the options say what is allowed, so the meaning
  // turns round: formatCells="0" gives a true CellFormatting. An attribute left out counts as
  // locked, which is why RowFormatting is false.
  EXPECT_TRUE(protection.CellFormatting);
  EXPECT_FALSE(protection.RowFormatting);
  EXPECT_EQ(sheet.MergedAreas().size(), 1u);
  EXPECT_TRUE(sheet.SheetGlobals->PrintGridLines);
  EXPECT_DOUBLE_EQ(sheet.PageSetup->LeftMargin, 0.5);
  EXPECT_DOUBLE_EQ(sheet.PageSetup->Setup->Get_FooterMargin(), 0.3);
  // Page settings come back packed in one number. The 0x02 bit stands for portrait, so landscape
  // shows as its absence; comments at the end need both 0x20 and 0x200; and the error setting is a
  // two-bit field starting at bit 10, of which 3 is the highest value.
  const int32_t bits = sheet.PageSetup->Setup->GetPrintOptions(true);
  EXPECT_EQ(bits & 0x02, 0);                  // landscape
  EXPECT_EQ(bits & (0x20 | 0x200), 0x220);    // comments at the end
  EXPECT_EQ((bits >> 10) & 3, 3);             // errors as #N/A
  EXPECT_EQ(sheet.PageSetup->Setup->Get_HPrintRes(), 600); // a resolution no record holds is not kept
  EXPECT_EQ(sheet.PageSetup->Setup->Get_VPrintRes(), 300);
  EXPECT_EQ(Utf8(sheet.PageSetup->HeaderAndFooter.Get_DefaultHeader()), "&CTitle");
  // The part lists two breaks, but the one at 9 is not marked as manual, so just the break at 5 is
  // counted.
  EXPECT_EQ(sheet.SheetGlobals->HPageBreaks.RealCount(), 1);
  // Each element above has to be claimed by some reader. An entry left in this list would make
  // later saves refuse, as the test for unread elements below shows with a drawing.
  EXPECT_TRUE(sheet.UnreadFeatures.empty());
}

// A selection that leaves out sqref selects A1, the attribute's default: the frozen view's
// selection stays in its pane through the XLSX save.
TEST(XlsxSheetReaderTest, SelectionWithoutRangesSelectsA1InItsPane) {
  TXlsFile xls;
  TWorkbook& model = Load(xls, Sheet("<sheetViews><sheetView workbookViewId=\"0\">"
                                     "<pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"frozen\"/>"
                                     "<selection pane=\"bottomRight\"/></sheetView></sheetViews><sheetData/>"));
  // GetSelection gives ranges counted from 0 and GetActiveCellBase1 gives a cell counted from 1,
  // so the same A1 is 0 and 0 in one and 1 and 1 in the other. The size is asserted first because
  // the next lines index into the list.
  const TSheetSelection& selection = *FirstSheet(model).Window->Selection;
  ASSERT_EQ(selection.GetSelection(0).size(), 1u);
  EXPECT_EQ(selection.GetSelection(0)[0].Bottom, 0);
  EXPECT_EQ(selection.GetSelection(0)[0].Right, 0);
  EXPECT_EQ(selection.GetActiveCellBase1(0).Row(), 1);
  EXPECT_EQ(selection.GetActiveCellBase1(0).Col(), 1);
  const std::string saved = SavedSheetXml(xls);
  // The loaded selection has no activeCell and no sqref, yet the save spells out both. The pane
  // name has to be there as well, otherwise the selection would belong to the top left pane when
  // the file is opened.
  EXPECT_NE(saved.find("<selection pane=\"bottomRight\" activeCell=\"A1\" sqref=\"A1\""), std::string::npos) << saved;
}

TEST(XlsxSheetReaderTest, DefaultColumnWidthFromTheDigitWidth) {
  // Base width 8 with the 7-pixel digit of the default font: 9.140625 characters.
  for (const char* attr : {"baseColWidth=\"8\"", "defaultColWidth=\"9.140625\""}) {
    // Each attribute gets a workbook of its own, so the second cannot pass on a width left by the
    // first. Both have to end at the same number: 9.140625 × 256 = 2340.
    TXlsFile xls;
    TWorkbook& model = Load(xls, Sheet(std::string("<sheetFormatPr ") + attr + " defaultRowHeight=\"15\"/>"));
    EXPECT_EQ(FirstSheet(model).Columns->Get_DefColWidth(), 2340) << attr;
  }
}

// A drawing is content that this reader does not take over. Loading still succeeds and the cells
// are usable, but a save would silently lose the drawing, so it is refused in both formats with a
// message that names what would be lost.
TEST(XlsxSheetReaderTest, UnreadElementsRefuseEverySaveNamingThem) {
  TXlsFile xls;
  Load(xls, Sheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                  "<drawing r:id=\"rId9\"/>"));
  EXPECT_EQ(Describe(xls, 1, 1), "n:1");
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TMemoryStream out;
    try {
      // The save is expected to throw, so reaching the line after it is the failure. An exception
      // of another kind is not caught here and fails the test by itself.
      xls.Save(out, format, u'\t', nullptr);
      ADD_FAILURE() << "saved";
    } catch (const ESarvexException& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("drawing objects"), std::string::npos) << text;
    }
    // The refusal has to come before the first byte is written, so that a caller's target is not
    // left with half a file.
    EXPECT_EQ(out.Size(), 0);
  }
}

// Hyperlinks take their targets from the sheet's relationships, never opened; a network path
// loses the "file:///" it was written with; an r:id that names no relationship leaves the link
// without a target and reports it; a hyperlink without a ref is skipped.
TEST(XlsxSheetReaderTest, HyperlinksTakeTheirTargetsFromTheSheetRelationships) {
  // Takes only reports of a missing part and ignores other trace entries, so unrelated reports
  // cannot upset the exact comparison at the end.
  struct TCollect : ISarvexTraceListener {
    std::vector<std::u16string> Parts;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* missing = dynamic_cast<const TXlsxMissingPartError*>(&e)) Parts.push_back(missing->PartName);
    }
  } listener;
  TSarvexTrace::TListenerScope scope(listener);
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TXlsFile xls;
  Load(xls,
       Sheet("<sheetData/><hyperlinks>"
             "<hyperlink ref=\"B2:C3\" r:id=\"rId1\" location=\"top\" tooltip=\"tip\" display=\"Site\"/>"
             "<hyperlink ref=\"A1\" r:id=\"rId2\"/><hyperlink ref=\"A2\" r:id=\"rId3\"/>"
             "<hyperlink ref=\"A3\" r:id=\"rId4\"/><hyperlink ref=\"A4\" location=\"Sheet1!A1\"/>"
             "<hyperlink ref=\"A5\" r:id=\"rId9\" location=\"X1\"/><hyperlink location=\"nowhere\"/>"
             "</hyperlinks>"),
       false, [&](TPackageWriter& p) {
         const std::u16string sheet = u"/xl/worksheets/sheet1.xml";
         // Hyperlink targets are created with mode 1, as targets outside the package, whereas
         // links between parts use 0. The four ids cover a web address, a mail address, a network
         // path and a relative file. No relationship is made for rId9, which one hyperlink names
         // on purpose.
         p.CreateRelationship(sheet, u"https://example.com/a?b=1", 1, ns.HyperlinkRelType, u"rId1");
         p.CreateRelationship(sheet, u"mailto:me@example.com", 1, ns.HyperlinkRelType, u"rId2");
         p.CreateRelationship(sheet, u"file:///\\\\server\\share", 1, ns.HyperlinkRelType, u"rId3");
         p.CreateRelationship(sheet, u"../docs/b.xlsx", 1, ns.HyperlinkRelType, u"rId4");
       });
  // Seven hyperlink elements are written and six links are expected, since the one without a ref
  // has no cells to belong to.
  ASSERT_EQ(xls.Get_HyperLinkCount(), 6);
  struct TExpected {
    TXlsCellRange Range;
    THyperLink Link;
  };
  const TExpected expected[] = {
      {TXlsCellRange(2, 2, 3, 3),
       THyperLink::Create(THyperLinkType::URL, u"https://example.com/a?b=1", u"Site", u"", u"top", u"tip")},
      {TXlsCellRange(1, 1, 1, 1), THyperLink::Create(THyperLinkType::URL, u"mailto:me@example.com", u"", u"", u"")},
      {TXlsCellRange(2, 1, 2, 1), THyperLink::Create(THyperLinkType::UNC, u"\\\\server\\share", u"", u"", u"")},
      {TXlsCellRange(3, 1, 3, 1), THyperLink::Create(THyperLinkType::LocalFile, u"../docs/b.xlsx", u"", u"", u"")},
      {TXlsCellRange(4, 1, 4, 1), THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"", u"", u"Sheet1!A1")},
      {TXlsCellRange(5, 1, 5, 1), THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"", u"", u"X1")},
  };
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Links are numbered from 1 by the workbook and from 0 in the table here. They have to come
    // back in file order for the comparison to hold.
    EXPECT_EQ(xls.GetHyperLinkCellRange(i + 1), expected[i].Range);
    EXPECT_EQ(*xls.GetHyperLink(i + 1), expected[i].Link);
  }
  // One report in all, written as the sheet's part name, a number sign and the id that could not
  // be found.
  EXPECT_EQ(listener.Parts, std::vector<std::u16string>{u"/xl/worksheets/sheet1.xml#rId9"});
}

TEST(XlsxSheetReaderTest, CellMetadataAndUnknownElementsAreWrittenBack) {
  TXlsFile xls;
  Load(xls, Sheet("<sheetData><row r=\"1\"><c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1\">SEQUENCE(1)</f><v>1</v></c>"
                  "<c r=\"B1\" vm=\"2\" t=\"e\"><v>#VALUE!</v></c></row></sheetData>"
                  "<zz:custom xmlns:zz=\"urn:zz\" a=\"1\"/>"));
  // The cm and vm attributes are indexes that the model does not interpret for these checks; what
  // counts is that they and the unknown element come back in the saved XML with their values.
  const std::string saved = SavedSheetXml(xls);
  EXPECT_NE(saved.find("cm=\"1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("vm=\"2\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("urn:zz"), std::string::npos) << saved;

  // The indexes go with their cells when rows are inserted above them.
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  // One row goes in above row 1, so B1 is now B2. Its error, #VALUE! with code 15, is checked
  // first, to show that the cell itself moved. The saved XML then has to show each index right
  // after the new reference, which ties it to the cell and not to the old address.
  EXPECT_EQ(Describe(xls, 2, 2), "e:15");
  const std::string moved = SavedSheetXml(xls);
  EXPECT_NE(moved.find("r=\"A2\" cm=\"1\""), std::string::npos) << moved;
  EXPECT_NE(moved.find("r=\"B2\" vm=\"2\""), std::string::npos) << moved;
}

// Unknown XML of a sheet view is kept on the window and written back at the end of the view, where
// openpyxl reads the file; an XLS save leaves it out with one report.
TEST(XlsxSheetReaderTest, UnknownSheetViewXmlIsWrittenBackInItsPlace) {
  // The two lists use different namespaces, urn:zz for the view and urn:yy for the views element,
  // so the saved text shows which one ended up where.
  const std::string ext = "<extLst><ext uri=\"{0A1B}\" xmlns:zz=\"urn:zz\"><zz:view a=\"1\"/></ext></extLst>";
  // The views element has an extension list of its own, after its views.
  const std::string viewsExt = "<extLst><ext uri=\"{0C2D}\" xmlns:yy=\"urn:yy\"><yy:views b=\"2\"/></ext></extLst>";
  TXlsFile xls;
  Load(xls, Sheet("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                  "<selection activeCell=\"B2\" sqref=\"B2\"/>" + ext + "</sheetView>" + viewsExt + "</sheetViews>"
                  "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"));
  const TWindow& window = *FirstSheet(xls.GetWorkbook()).Window;
  ASSERT_TRUE(window.FutureStorage);
  // Each list holds one ext, and each storage counts one fragment. Two in one storage and none in
  // the other would mean that the lists were mixed up on reading.
  EXPECT_EQ(window.FutureStorage->Count(), 1);
  ASSERT_TRUE(window.ViewsFutureStorage);
  EXPECT_EQ(window.ViewsFutureStorage->Count(), 1);

  morvaine::test::TTempDir dir;
  const std::filesystem::path file = dir.Path / "views.xlsx";
  // This save goes to a real file because it is opened twice later on, once by a new workbook and
  // once by a separate Python process. The XML checks just below use a save to memory.
  xls.Save(file.u16string(), TFileFormats::Xlsx, u'\t', nullptr);
  const std::string saved = SavedSheetXml(xls);
  // Positions in the text stand for order in the part: selection, then the view's own list, then
  // the end of the view, then the list of the views, then the end of the views. The assertions
  // that a fragment was found come first, because a failed search gives the largest possible
  // position and would make the comparisons meaningless.
  const size_t selection = saved.find("<selection ");
  const size_t kept = saved.find("urn:zz");
  const size_t viewEnd = saved.find("</sheetView>");
  ASSERT_NE(kept, std::string::npos) << saved;
  EXPECT_LT(selection, kept) << saved;
  EXPECT_LT(kept, viewEnd) << saved;
  EXPECT_LT(saved.find("<extLst"), viewEnd) << saved;
  const size_t viewsKept = saved.find("urn:yy");
  ASSERT_NE(viewsKept, std::string::npos) << saved;
  EXPECT_LT(viewEnd, viewsKept) << saved;
  EXPECT_LT(viewsKept, saved.find("</sheetViews>")) << saved;

  // Keeps the names of the members that a save reports as left out and skips other entries, so the
  // list can be compared as a whole.
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
    }
  } leftOut;
  {
    // The saved file opened as a whole keeps the view's XML again.
    TXlsFile reopened;
    reopened.XlsxReader = &BuiltInXlsxReader();
    reopened.XlsxWriter = &BuiltInXlsxWriter();
    reopened.Open(file.u16string());
    const TWindow& again = *FirstSheet(sarvex::test::ModelOf(reopened)).Window;
    ASSERT_TRUE(again.FutureStorage);
    EXPECT_EQ(again.FutureStorage->Count(), 1);
    ASSERT_TRUE(again.ViewsFutureStorage);
    EXPECT_EQ(again.ViewsFutureStorage->Count(), 1);
    // The scope begins after the file has been opened, so reports from the reading are not
    // collected, just those of the XLS save.
    TSarvexTrace::TListenerScope scope(leftOut);
    TMemoryStream xlsOut;
    reopened.Save(xlsOut, TFileFormats::Xls, u'\t', nullptr);
    EXPECT_GT(xlsOut.Size(), 0);
  }
  // One entry for each kept fragment.
  EXPECT_EQ(leftOut.Members, (std::vector<std::u16string>{u"sheet view extensions", u"sheet view extensions"}));

  // The import is tried by itself first. Where the module is not installed the rest is skipped as
  // a missing requirement instead of failing, and the checks above have already run by then.
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  const auto read = morvaine::test::Shell(
      "/usr/bin/python3 -c 'import openpyxl,sys; print(openpyxl.load_workbook(sys.argv[1]).active[\"A1\"].value)' '" +
      file.string() + "'");
  // The script prints the value of A1, so the output has to be 1 and a line break. A file that
  // openpyxl cannot read would end the script with an error, and its output is shown with the
  // failed status.
  EXPECT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out, "1\n");
}

TEST(XlsxSheetReaderTest, RootElementDecidesTheKindOfSheet) {
  struct Case {
    std::string Xml;
    TSheetType Type;
  };
  // The element's name decides, and the macro sheet comes with its own namespace and a prefix. An
  // unknown root does not fail the load: the sheet is there with the type Other, its child ignored
  // by this check.
  const Case cases[] = {
      {"<worksheet xmlns=\"" + MainNs + "\"/>", TSheetType::Worksheet},
      {"<dialogsheet xmlns=\"" + MainNs + "\"/>", TSheetType::Dialog},
      {"<xm:macrosheet xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"/>", TSheetType::Macro},
      {"<foo xmlns=\"" + MainNs + "\"><bar/></foo>", TSheetType::Other},
  };
  for (const Case& c : cases) {
    TXlsFile xls;
    EXPECT_EQ(FirstSheet(Load(xls, c.Xml)).Get_SheetType(), c.Type) << c.Xml;
  }
}

// Each input breaks one limit, and the expected code tells which check refused it. Checking the
// range before filling it matters most for the array and the data table, where a few bytes of XML
// name an enormous number of cells.
TEST(XlsxSheetReaderTest, HostileInputIsRefusedBeforeAllocating) {
  struct Case {
    const char* Name;
    std::string Xml;
    int32_t Code; // 1000 + XlsMessages code, or the TVevMessages code
  };
  // The limits are met closely: the grid has 1048576 rows and 16384 columns, so row 1048577,
  // column XFE and max 16385 are each one too far. A1:B1048576 is 2 × 2^20 cells, twice what an
  // array may have, although it lies within the grid. The data table names the whole grid, 2^34
  // cells. The last case ends in the middle of a cell.
  const Case cases[] = {
      {"row past the grid", Data("<row r=\"1048577\"><c><v>1</v></c></row>"), 1004},
      {"column past XFD", Data("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), 1004},
      {"column without letters", Data("<row r=\"1\"><c r=\"11\"><v>1</v></c></row>"), 26},
      {"col max past the grid", Sheet("<cols><col min=\"1\" max=\"16385\" width=\"3\"/></cols>"), 1004},
      {"array over 2^20 cells", Data("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:B1048576\">1</f></c></row>"),
       1004},
      {"data table over 2^20 cells",
       Data("<row r=\"1\"><c r=\"A1\"><f t=\"dataTable\" ref=\"A1:XFD1048576\"/></c></row>"), 1004},
      {"ref naming a sheet", Data("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"S!A1\">1</f></c></row>"), 1004},
      {"string result of a formula", Data("<row r=\"1\"><c r=\"A1\" t=\"s\"><f>1</f><v>0</v></c></row>"), 1004},
      {"shared string out of the table", Data("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"), 1004},
      {"cell cut off", "<worksheet xmlns=\"" + MainNs + "\"><sheetData><row><c>", 1004},
  };
  for (const Case& c : cases) {
    TXlsFile xls;
    // A new workbook for each case, so a load that was broken off cannot affect the next one.
    EXPECT_EQ(ErrorCodeOf([&] { Load(xls, c.Xml); }), c.Code) << c.Name;
  }
}

// The sheet's auto-filter takes its range and keeps its children; protected ranges keep their
// hashes as given; malformed ones are refused as an invalid file.
TEST(XlsxSheetReader, AutoFilterAndProtectedRanges) {
  TXlsFile xls;
  TSheet& sheet = FirstSheet(Load(
      xls, Sheet("<sheetData/><protectedRanges><protectedRange sqref=\"N1:N5 P2\" name=\"Entry\" password=\"CC1A\"/>"
                 "<protectedRange sqref=\"B2\" name=\"Hashed\" algorithmName=\"SHA-512\" hashValue=\"aA==\" "
                 "saltValue=\"cw==\" spinCount=\"10\"/></protectedRanges><autoFilter ref=\"B2:D9\"><filterColumn "
                 "colId=\"1\"><filters blank=\"1\"/></filterColumn><sortState ref=\"B3:D9\"/></autoFilter>")));
  // The filter's range is counted from 0, so B2:D9 is rows 1 to 8 and columns 1 to 3. The model
  // does not take the filter column and the sort state apart here; they are two kept fragments.
  EXPECT_EQ(sheet.GetAutoFilterRange(0), TXlsCellRange(1, 1, 8, 3));
  ASSERT_NE(sheet.SortAndFilter->AutoFilter->FutureStorage, nullptr);
  EXPECT_EQ(sheet.SortAndFilter->AutoFilter->FutureStorage->Count(), 2);
  const TProtectedRangeList& ranges = *sheet.Protection->ProtectedRanges;
  // The first range has two areas and an old-style hash that stays the text it was. The second
  // names an algorithm, and its hash details are found under the same index as the range, here 1.
  ASSERT_EQ(ranges.Get_Count(), 2);
  EXPECT_EQ(ranges.Get_Item(0).Get_Ranges().size(), 2u);
  EXPECT_EQ(ranges.Get_Item(0).Get_PasswordHash(), u"CC1A");
  EXPECT_EQ(ranges.Get_Hash(1).Algorithm, u"SHA-512");
  EXPECT_EQ(ranges.Get_Hash(1).SpinCount, 10);

  // A reference that is no range is not an error for the auto-filter: the sheet simply has no
  // filter. The filter column inside it is dropped too, since there is no range left that it could
  // belong to.
  TXlsFile noRange;
  TSheet& plain = FirstSheet(Load(noRange, Sheet("<sheetData/><autoFilter ref=\"not a range\"><filterColumn "
                                                  "colId=\"0\"/></autoFilter>")));
  EXPECT_FALSE(plain.HasAutoFilter());
  EXPECT_EQ(plain.SortAndFilter->AutoFilter->FutureStorage, nullptr);

  // One fault in each: a range without its end, a row 0, a password hash with characters that are
  // not hexadecimal, and an empty name. Unlike the auto-filter above, a protected range is refused
  // rather than dropped.
  for (const char* bad : {"<protectedRange sqref=\"A1:\" name=\"X\"/>", "<protectedRange sqref=\"A0\" name=\"X\"/>",
                          "<protectedRange sqref=\"A1\" name=\"X\" password=\"not hex\"/>",
                          "<protectedRange sqref=\"A1\" name=\"\"/>"}) {
    SCOPED_TRACE(bad);
    TXlsFile broken;
    EXPECT_THROW(Load(broken, Sheet(std::string("<sheetData/><protectedRanges>") + bad + "</protectedRanges>")),
                 ESarvexException);
  }
}

namespace {
// The count says 9, which no test using this helper matches, so the number of rules has to come
// from the elements themselves. Text given as ext lands after the validations, where the sheet's
// extension list stands.
std::string Validations(const std::string& rules, const std::string& ext = "") {
  return Sheet("<sheetData/><dataValidations count=\"9\" xWindow=\"12\" disablePrompts=\"1\">" + rules +
               "</dataValidations>" + ext);
}
} // namespace

// Both forms of validation are read, written back in their places, and their settings kept.
TEST(XlsxSheetReaderTest, DataValidationsInBothForms) {
  TXlsFile xls;
  TWorkbook& model = Load(
      xls, Validations("<dataValidation type=\"whole\" operator=\"notBetween\" allowBlank=\"1\" showDropDown=\"1\" "
                       "errorStyle=\"warning\" imeMode=\"fullAlpha\" showInputMessage=\"1\" promptTitle=\"P\" "
                       "prompt=\"Say &quot;1&quot;\" error=\"E\" sqref=\"A1:A5 C1\"><formula1>1</formula1>"
                       "<formula2>B1*2</formula2></dataValidation>"
                       "<dataValidation type=\"list\" sqref=\"E1\"><formula1>\"a,b\"</formula1></dataValidation>"
                       "<dataValidation type=\"textLength\" operator=\"lessThan\" sqref=\"C6:C9\"><formula1>E6+$A$1"
                       "</formula1></dataValidation>",
                       "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" "
                       "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
                       "<x14:dataValidations count=\"1\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
                       "<x14:dataValidation type=\"list\" allowBlank=\"1\"><x14:formula1><xm:f>Sheet1!$B$1:$B$3</xm:f>"
                       "</x14:formula1><xm:sqref>D1:D4 F2</xm:sqref></x14:dataValidation></x14:dataValidations>"
                       "</ext></extLst>"));
  // Three rules in the plain form and one in the extension make four, with the extension's rule
  // last. The third rule starts at C6 and refers to E6, two columns to the right in the same row;
  // moved to A1 that reads C1, while $A$1 does not move.
  ASSERT_EQ(xls.Get_DataValidationCount(), 4);
  const TDataValidationInfo whole = xls.GetDataValidationInfo(1);
  // The words of the file become numbers: whole is 1, notBetween is 1, warning is 1 and fullAlpha
  // is 7. Formulas get a leading equals sign that the file does not have.
  EXPECT_EQ(whole.ValidationType, 1);
  EXPECT_EQ(whole.Condition, 1);
  EXPECT_EQ(whole.FirstFormula, u"=1");
  EXPECT_EQ(whole.SecondFormula, u"=B1*2");
  EXPECT_TRUE(whole.IgnoreEmptyCells);
  // The attribute works the other way round from its name: showDropDown="1" hides the arrow in the
  // cell, so the option is false.
  EXPECT_FALSE(whole.InCellDropDown);
  EXPECT_EQ(whole.ErrorIcon, 1);
  EXPECT_EQ(whole.ImeMode, 7);
  EXPECT_EQ(whole.InputBoxText, u"Say \"1\"");
  EXPECT_EQ(xls.GetDataValidationRanges(1).size(), 2u);
  EXPECT_EQ(xls.GetDataValidationInfo(2).FirstFormula, u"=\"a,b\"");
  // Relative references are kept from the rule's first cell; the API gives them from A1.
  EXPECT_EQ(xls.GetDataValidationInfo(3).FirstFormula, u"=C1+$A$1");
  EXPECT_EQ(xls.GetDataValidationInfo(4).FirstFormula, u"=Sheet1!$B$1:$B$3");
  // The extension gives its cells in an element of its own, not in an attribute. The second area,
  // F2, is row 2 and column 6, counted from 1 in this call.
  EXPECT_EQ(xls.GetDataValidationRanges(4)[1], TXlsCellRange(2, 6, 2, 6));
  EXPECT_EQ(FirstSheet(model).DataValidations->Get_xWindow(), 12);
  EXPECT_TRUE(FirstSheet(model).DataValidations->Get_DisablePrompts());

  // Saved as XLSX every rule comes back, and so does that file saved as XLS (a DV record holds
  // the list's reference with its sheet).
  TXlsFile back, again;
  // Both workbooks get the XLSX reader and writer, although the second opens XLS bytes and would
  // not need them.
  for (TXlsFile* file : {&back, &again}) {
    file->XlsxReader = &BuiltInXlsxReader();
    file->XlsxWriter = &BuiltInXlsxWriter();
  }
  // The rules travel in a chain: the first workbook is saved as XLSX and opened, and that copy is
  // saved as XLS and opened. A loss in the second step can therefore come from either format.
  TMemoryStream out, xlsOut;
  xls.Save(out, TFileFormats::Xlsx, u'\t', nullptr);
  out.SetPosition(0);
  back.Open(out);
  back.Save(xlsOut, TFileFormats::Xls, u'\t', nullptr);
  xlsOut.SetPosition(0);
  again.Open(xlsOut);
  ASSERT_EQ(back.Get_DataValidationCount(), 4);
  ASSERT_EQ(again.Get_DataValidationCount(), 4);
  // Both copies are compared with the first workbook and not with each other, so a change made by
  // the XLSX step cannot hide behind an equal change in the XLS step. Rules are numbered from 1.
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(back.GetDataValidationInfo(i), xls.GetDataValidationInfo(i)) << i;
    EXPECT_EQ(back.GetDataValidationRanges(i), xls.GetDataValidationRanges(i)) << i;
    EXPECT_EQ(again.GetDataValidationInfo(i), xls.GetDataValidationInfo(i)) << i;
    EXPECT_EQ(again.GetDataValidationRanges(i), xls.GetDataValidationRanges(i)) << i;
  }
}

// Hostile or odd validations: a clear error, or a rule read as far as it goes, never a crash or
// an unbounded allocation.
TEST(XlsxSheetReaderTest, OddDataValidationsAreReadOrRefused) {
  // Unknown words and a rule without cells are tolerated, while a broken range or formula is not.
  // Code 1004 is the invalid file, and 20 comes from the formula parser.
  const struct {
    const char* Name;
    std::string Rule;
    int32_t Code; // -1: read
  } cases[] = {
      {"range cut off", "<dataValidation sqref=\"A1:\"/>", 1004},
      {"column past XFD", "<dataValidation sqref=\"XFE1\"/>", 1004},
      {"unknown words", "<dataValidation type=\"huge\" operator=\"near\" sqref=\"A1\"/>", -1},
      {"formula that does not parse", "<dataValidation type=\"whole\" sqref=\"A1\"><formula1>1+</formula1></dataValidation>", 20},
      {"no cells", "<dataValidation type=\"whole\"><formula1>1</formula1></dataValidation>", -1},
  };
  for (const auto& c : cases) {
    TXlsFile xls;
    EXPECT_EQ(ErrorCodeOf([&] { Load(xls, Validations(c.Rule)); }), c.Code) << c.Name;
  }
  // 100,000 areas in one sqref are read and written to both formats.
  std::string sqref;
  // Separate cells inside the XLS grid: every other row and column.
  for (int i = 0; i < 100000; ++i) {
    // Index i gives one of 100 columns and 1000 rows, each two apart so that no areas touch. The
    // last one, i = 99999, has column 198: 198 / 26 is 7, which gives G, and the remainder 16
    // gives Q, so GQ, within the 256 columns of XLS. Its row is 999 × 2 + 1 = 1999. Columns below
    // 26 have a single letter.
    const int col = (i % 100) * 2;
    std::string letters = col >= 26 ? std::string(1, static_cast<char>('A' + col / 26 - 1)) : "";
    letters += static_cast<char>('A' + col % 26);
    sqref += (i ? " " : "") + letters + std::to_string((i / 100) * 2 + 1);
  }
  TXlsFile xls;
  Load(xls, Validations("<dataValidation type=\"decimal\" operator=\"greaterThan\" sqref=\"" + sqref +
                        "\"><formula1>0</formula1></dataValidation>"));
  // However many areas there are, it stays one rule when read, with the areas counted separately.
  ASSERT_EQ(xls.Get_DataValidationCount(), 1);
  EXPECT_EQ(xls.GetDataValidationRanges(1).size(), 100000u);
  TMemoryStream out, xlsOut;
  xls.Save(out, TFileFormats::Xlsx, u'\t', nullptr);
  TXlsFile back;
  back.XlsxReader = &BuiltInXlsxReader();
  out.SetPosition(0);
  back.Open(out);
  // The reopened workbook has an XLSX reader and no writer, which is enough because this save is
  // XLS.
  back.Save(xlsOut, TFileFormats::Xls, u'\t', nullptr);
  // An area takes eight bytes in XLS, four numbers of two bytes, so 100,000 areas need at least
  // 800,000 bytes. A smaller file would have lost some of them.
  EXPECT_GT(xlsOut.Size(), 100000 * 8);
  EXPECT_EQ(back.GetDataValidationRanges(1).size(), 100000u);
}

// An extension no reader takes is kept with its URI; another child of the list without one.
TEST(XlsxSheetReaderTest, UnknownExtensionsKeepTheirUri) {
  TXlsFile xls;
  TSheet& sheet = FirstSheet(Load(xls, Sheet("<extLst><ext uri=\"{00000000-AAAA-4000-8000-000000000001}\">"
                                             "<zz:x xmlns:zz=\"urn:zz\"/></ext><zz:y xmlns:zz=\"urn:zz\"/></extLst>")));
  ASSERT_NE(sheet.SheetExtensions, nullptr);
  // Two children, two fragments, in file order. The first is an ext and keeps its URI apart from
  // its XML. The second stands directly in the list, so it has an empty URI and no parent tag that
  // would have to be written around it.
  ASSERT_EQ(sheet.SheetExtensions->Count(), 2);
  EXPECT_EQ(sheet.SheetExtensions->Item(0).ExtUri(), u"{00000000-AAAA-4000-8000-000000000001}");
  EXPECT_NE(Utf8(sheet.SheetExtensions->Item(0).Xml()).find("urn:zz"), std::string::npos);
  EXPECT_EQ(sheet.SheetExtensions->Item(1).ExtUri(), u"");
  EXPECT_TRUE(sheet.SheetExtensions->Item(1).ParentTag().IsEmpty());
}

// Functions unknown to Sarvex keep the "_xlfn." (and "_xlws.") they were read with, so the application still
// knows them after a save; known future functions get theirs from the function table.
TEST(XlsxSheetReaderTest, FutureFunctionNamesKeepTheirPrefix) {
  TXlsFile xls;
  Load(xls, Data("<row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                 "<c r=\"B1\"><f>_xlfn.UNIQUE(A1:A2)</f></c>"
                 "<c r=\"C1\"><f>_xlfn.FIELDVALUE(A1,\"Name\")</f></c>"
                 "<c r=\"D1\"><f>_xlfn.DISPIMG(\"ID_1\",1)</f></c>"
                 "<c r=\"E1\"><f>_xlfn.CONCAT(A1)</f></c>"
                 "<c r=\"F1\"><f>_xlfn._xlws.SORT(A1:A2)</f></c></row>"));
  // The saved text is searched for complete f elements, so a prefix that is lost, doubled or put
  // on the wrong function fails. Quotes inside a formula are written as &quot;, and the expected
  // texts follow that.
  const std::string saved = SavedSheetXml(xls);
  for (const char* formula : {"<f>_xlfn.UNIQUE(A1:A2)</f>", "<f>_xlfn.FIELDVALUE(A1,&quot;Name&quot;)</f>",
                              "<f>_xlfn.DISPIMG(&quot;ID_1&quot;,1)</f>", "<f>_xlfn.CONCAT(A1)</f>",
                              "<f>_xlfn._xlws.SORT(A1:A2)</f>"})
    EXPECT_NE(saved.find(formula), std::string::npos) << formula << "\n" << saved;
}

// A row of custom height keeps its ht even when it equals the sheet's default height: plain rows
// and rows with kept XML alike.
TEST(XlsxSheetReaderTest, CustomRowHeightIsWrittenAtTheDefaultHeight) {
  TXlsFile xls;
  Load(xls, Sheet("<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>"
                  "<row r=\"1\" ht=\"15\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                  "<row r=\"2\" ht=\"15\" customHeight=\"1\"><zz:k xmlns:zz=\"urn:zz\"/></row>"
                  "<row r=\"3\" ht=\"15\"><c r=\"A3\"><v>3</v></c></row></sheetData>"));
  // Rows 1 and 2 have the default height of 15 but mark it as custom, so ht stays. Row 3 has the
  // same height without the mark, so nothing about it needs writing, and the element is down to
  // its number.
  const std::string saved = SavedSheetXml(xls);
  EXPECT_NE(saved.find("<row r=\"1\" ht=\"15\" customHeight=\"1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<row r=\"2\" ht=\"15\" customHeight=\"1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<row r=\"3\">"), std::string::npos) << saved;
}
// Children of a cell other than its value and formula (an extension list) are written back inside
// the same cell; an XLS save leaves them out with one report each, and they move with their cells.
TEST(XlsxSheetReaderTest, CellExtensionXmlIsWrittenBackInItsCell) {
  const std::string ext = "<extLst><ext uri=\"{00000000-AAAA-4000-8000-000000000002}\"><zz:q xmlns:zz=\"urn:zz\"/>"
                          "</ext></extLst>";
  TXlsFile xls;
  Load(xls, Data("<row r=\"1\"><c r=\"A1\"><v>1</v>" + ext + "</c><c r=\"B1\"><f>A1+1</f><v>2</v>" + ext +
                 "</c><c r=\"C1\"><v>3</v></c></row>"));
  EXPECT_EQ(Describe(xls, 1, 1), "n:1");
  EXPECT_EQ(Describe(xls, 1, 2), "=A1+1|2");
  const std::string saved = SavedSheetXml(xls);
  // The search text has a space after extLst: the saved element carries attributes there that the
  // source did not have. The list has to follow the value directly, inside the same cell, and for
  // B1 that means after both the formula and the value.
  for (const std::string cell : {"<c r=\"A1\"><v>1</v><extLst ", "<c r=\"B1\"><f>A1+1</f><v>2</v><extLst "})
    EXPECT_NE(saved.find(cell), std::string::npos) << cell << "\n" << saved;
  EXPECT_NE(saved.find("<c r=\"C1\"><v>3</v></c>"), std::string::npos) << saved;

  // The saved file opened as a whole keeps them again.
  TXlsFile reopened;
  sarvex::test::Open(reopened, sarvex::test::Saved(xls));
  const std::string again = SavedSheetXml(reopened);
  // An opening brace occurs once in each URI and nowhere else in this sheet, so counting braces
  // counts the extensions. Two means that none was lost and none was written twice by the second
  // save.
  EXPECT_EQ(std::count(again.begin(), again.end(), '{'), 2) << again;
  EXPECT_NE(again.find("<c r=\"A1\"><v>1</v><extLst "), std::string::npos) << again;

  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
    }
  } leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    TMemoryStream xlsOut;
    reopened.Save(xlsOut, TFileFormats::Xls, u'\t', nullptr);
    EXPECT_GT(xlsOut.Size(), 0);
  }
  // Two cells have an extension, and each is reported by itself under the same words.
  EXPECT_EQ(leftOut.Members, (std::vector<std::u16string>{u"cell extensions", u"cell extensions"}));
  // A row inserted above takes them down with their cells.
  reopened.InsertAndCopyRange(TXlsCellRange(5, 1, 5, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
  const std::string moved = SavedSheetXml(reopened);
  // The new row goes in above row 1, so both cells are now in row 2. The formula of B2 follows its
  // cell and reads A2+1, and the extensions stay behind the values they came with.
  for (const std::string cell : {"<c r=\"A2\"><v>1</v><extLst ", "<c r=\"B2\"><f>A2+1</f><v>2</v><extLst "})
    EXPECT_NE(moved.find(cell), std::string::npos) << cell << "\n" << moved;
}

namespace {

// The sheet read into a new workbook whose shared strings hold the texts given, as a file's
// strings part would have given them.
void LoadWithStrings(TXlsFile& xls, const std::string& sheetXml, const std::vector<std::u16string>& strings) {
  // The order matters: the strings go into the table before the loader reads a cell that may refer
  // to them, and the workbook's own sheet is deleted before the new one is read in its place. The
  // index of a string is its position in the list given, and the strings are plain, with no
  // formatted runs.
  xls.NewFile(1, TExcelFileFormat::v2016);
  TWorkbook& model = sarvex::test::ModelOf(xls);
  for (const std::u16string& s : strings) model.Globals->SST->LoadXml(&xls, s, {});
  TMemoryStream s = Package(sheetXml);
  bool strict = false;
  TOpenXmlReader reader(s, true, nullptr, u"t.xlsx", 0, false, true, strict);
  TXlsxRecordLoader loader(reader, &xls, model.Globals->SST.get());
  model.Sheets->DeleteSheets(0, 1);
  loader.ReadSheet(u"rId1", *model.Sheets, *model.Globals);
}

// Rows of cells as written, or with a comment before each cell, which the cells' fast reading
// leaves to the general one.
std::string RowsOf(const std::vector<std::vector<std::string>>& rows, bool general) {
  std::string xml;
  for (size_t r = 0; r < rows.size(); ++r) {
    xml += "<row r=\"" + std::to_string(r + 1) + "\">";
    // An empty comment changes nothing in the meaning of the XML, so both forms describe the same
    // cells and can be compared one to one. The cell texts go in as they are, broken ones
    // included, and the row number is the position in the list.
    for (const std::string& cell : rows[r]) xml += (general ? "<!---->" : "") + cell;
    xml += "</row>";
  }
  return Data(xml);
}

std::vector<std::string> Cells(TXlsFile& xls, int32_t rows, int32_t cols) {
  std::vector<std::string> out;
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) {
      // The output runs row by row, so the cell at row r and column c has the index (r - 1) × cols
      // + c - 1. The format is added to each text because Describe leaves it out, and a difference
      // in formats alone has to show.
      int32_t xf = -1;
      xls.GetCellValue(1, r, c, xf);
      out.push_back(Describe(xls, r, c) + " xf " + std::to_string(xf));
    }
  return out;
}

} // namespace

// Cells in the plain form programs write (attributes r, s and t, one "v") are read in place, the
// rest through the reader's elements: both give the same cells, formats, order and errors.
TEST(XlsxSheetReaderTest, PlainCellsReadAsTheGeneralReadingReadsThem) {
  // Two strings, so index 1 is "one" and index 2 is already past the table. The cell written with
  // 001 has to give the same string as the one written with 1.
  const std::vector<std::u16string> strings = {u"zero", u"one"};
  const std::vector<std::vector<std::string>> rows = {
      {"<c r=\"A1\"><v>1.5</v></c>", "<c r=\"B1\" s=\"1\" t=\"n\"><v> 3 </v></c>", "<c t=\"b\" r='C1'><v>1</v></c>",
       "<c r=\"D1\" t=\"e\"><v>#N/A</v></c>", "<c r=\"E1\" t=\"d\"><v>2020-01-01T00:00:00</v></c>",
       "<c r=\"F1\" t=\"str\"><v>plain text</v></c>", "<c r=\"G1\" t=\"str\"><v></v></c>",
       "<c r=\"H1\" t=\"s\"><v>1</v></c>", "<c r=\"I1\" s=\"1\"/>", "<c r=\"J1\" s=\"2\"></c>",
       "<c r=\"K1\" t=\"inlineStr\"><v>v</v></c>", "<c><v>7</v></c>", "<c r=\"M1\" t=\"s\">\n  <v>0</v>\n</c>",
       "<c r=\"N1\" t=\"n\"><v></v></c>", "<c r=\"$O$1\"><v>10</v></c>", "<c r=\"p1\"><v>11</v></c>",
       // Out of order and again: the later one replaces the earlier.
       "<c r=\"B1\"><v>9</v></c>", "<c r=\"Q1\" t=\"s\"><v>001</v></c>", "<c r=\"R1\" t=\"str\"><v>1&amp;2</v></c>",
       "<c r=\"S1\" t=\"str\"><v>a_x0041_b\r\nc</v></c>", "<c r=\"T1\" t=\"zz\"><v>4</v></c>"},
      // An array formula's members: a plain cell in its range keeps the formula.
      {"<c r=\"A2\"><f t=\"array\" ref=\"A2:B3\">1+1</f><v>2</v></c>", "<c r=\"B2\" s=\"1\"><v>2</v></c>",
       "<c r=\"C2\"><v>5</v></c>"},
      {"<c r=\"A3\"><v>2</v></c>", "<c r=\"B3\" s=\"2\" t=\"e\"><v>#DIV/0!</v></c>", "<c r=\"C3\"/>",
       "<c r=\"D3\"><v>6</v></c>"},
  };
  TXlsFile plain, general;
  LoadWithStrings(plain, RowsOf(rows, false), strings);
  LoadWithStrings(general, RowsOf(rows, true), strings);
  // The widest row ends in column T, the twentieth, so 21 columns take in one empty cell past it.
  // Comparing the whole lists also catches a cell that landed in the wrong place.
  const std::vector<std::string> cells = Cells(plain, 3, 21);
  EXPECT_EQ(cells, Cells(general, 3, 21));
  // B1 occurs twice in its row, first as 3 with format 1 and later as 9 without a format. The
  // later one replaces the value and the format too, so the format is 0 and not 1.
  EXPECT_EQ(cells[1], "n:9 xf 0");
  EXPECT_EQ(cells[7], "s:one xf 0");
  // Index 21 + 1 is row 2, column B. It lies in the array A2:B3, so its plain value 2 becomes the
  // cached result under the array's formula, and its own format 1 is kept. B3, one row further
  // down, does the same with an error and format 2.
  EXPECT_EQ(cells[21 + 1], "{=1+1}|2 xf 1");
  EXPECT_EQ(cells[2 * 21 + 1], "{=1+1}|#7 xf 2");

  // A second row element of a row: its cells replace those of the first, formulas too.
  const std::string again = "<row r=\"1\"><c r=\"A1\"><f>1+2</f><v>3</v></c><c r=\"B1\"><v>1</v></c></row>";
  TXlsFile plainAgain, generalAgain;
  // The second row element gives A1 as a plain 4. The formula 1+2 that stood there has to go with
  // its result, otherwise the cell would still describe itself as a formula.
  LoadWithStrings(plainAgain, Data(again + "<row r=\"1\"><c r=\"A1\"><v>4</v></c><c r=\"B1\"><v>5</v></c></row>"), {});
  LoadWithStrings(generalAgain,
                  Data(again + "<row r=\"1\"><!----><c r=\"A1\"><v>4</v></c><!----><c r=\"B1\"><v>5</v></c></row>"), {});
  EXPECT_EQ(Cells(plainAgain, 1, 2), Cells(generalAgain, 1, 2));
  EXPECT_EQ(Describe(plainAgain, 1, 1), "n:4");

  // Cells the general reading refuses are refused alike.
  for (const char* bad :
       {"<c r=\"A1\" s=\"70000\"><v>1</v></c>", "<c r=\"1\"><v>1</v></c>", "<c r=\"XFE1\"><v>1</v></c>",
        "<c r=\"A1\"><v>x</v></c>", "<c r=\"A1\" t=\"s\"><v>2</v></c>", "<c r=\"A1\" t=\"s\"><v>-1</v></c>",
        "<c r=\"A1\" t=\"s\"><v>99999999999</v></c>", "<c r=\"A1\" t=\"b\"><v>maybe</v></c>",
        "<c r=\"A1\"><v>1</v></x>", "<c r=\"A1\"><v>1</v>"}) {
    // The faulty cell comes after a good one, so the reading is already under way in the row when
    // it meets the fault. The result is the error code, or -1 if the sheet was read.
    const auto read = [&](bool general) {
      return ErrorCodeOf([&] {
        TXlsFile xls;
        LoadWithStrings(xls, RowsOf({{"<c r=\"A1\"><v>1</v></c>", std::string(bad)}}, general), strings);
      });
    };
    // The general reading sets the standard. It first has to refuse the cell at all, since two
    // equal codes of -1 would pass the second check without proving anything.
    const int32_t code = read(true);
    EXPECT_NE(code, -1) << bad;
    EXPECT_EQ(read(false), code) << bad;
  }
}

// Cells are read in place from the reader's buffer: cells cut by the end of what it holds read
// the same at every place around it.
TEST(XlsxSheetReaderTest, PlainCellsReadTheSameAtEveryPlaceAroundABlockBoundary) {
  // Each row is roughly 100 bytes, so the sheet is about 150 KB long. It has a number cell with a
  // format, a shared string and an empty cell, and the row number makes the references grow from
  // two characters to five.
  std::string rows;
  for (int32_t r = 1; r <= 1500; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" s=\"1\"><v>" +
            std::to_string(r * 7) + ".25</v></c><c r=\"B" + std::to_string(r) + "\" t=\"s\"><v>" +
            std::to_string(r % 2) + "</v></c><c r=\"C" + std::to_string(r) + "\"/></row>";
  // A comment of 0, 3, 6 and so on up to 39 characters in front of the rows moves all of them by
  // that much, so a fixed boundary in the buffer falls on a different character of a cell in each
  // of the 14 rounds.
  for (int shift = 0; shift < 40; shift += 3) {
    TXlsFile xls;
    LoadWithStrings(xls, Data("<!--" + std::string(static_cast<size_t>(shift), 'x') + "-->" + rows), {u"a", u"b"});
    for (int32_t r = 1; r <= 1500; ++r) {
      // A quarter is exact in binary, so the number prints as it was written: row 3 gives n:21.25.
      // The string index is the row number modulo 2, so odd rows show b and even rows a.
      ASSERT_EQ(Describe(xls, r, 1), "n:" + std::to_string(r * 7) + ".25") << "shift " << shift << " row " << r;
      ASSERT_EQ(Describe(xls, r, 2), r % 2 ? "s:b" : "s:a") << "shift " << shift << " row " << r;
      // The third cell has neither a value nor a format and still counts, so a row cut short at
      // the boundary shows up here.
      ASSERT_EQ(xls.ColCountInRow(1, r), 3) << "shift " << shift << " row " << r;
    }
  }
}

// The dimension a sheet declares only reserves room for its cells: whatever it says (nothing,
// the cells' range, fewer or more cells than there are, the whole grid, not a range), every cell
// is read where it stands, and a dimension saying more than the part can hold reserves no more
// than its bytes allow.
TEST(XlsxSheetReaderTest, TheDimensionOnlyReservesRoomForTheCells) {
  constexpr int32_t Rows = 1000, Cols = 100;
  std::string rows;
  // The value is row × 1000 + column. With at most 100 columns no two cells share a value, so a
  // cell that was read into the wrong place gives a wrong number. Rows and cells carry no column
  // references, so their places come from their order.
  for (int32_t r = 1; r <= Rows; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    // Row 500 is short, so that the room a row leaves goes to the next.
    for (int32_t c = 1; c <= (r == 500 ? 3 : Cols); ++c) rows += "<c><v>" + std::to_string(r * 1000 + c) + "</v></c>";
    rows += "</row>";
  }
  // CV is column 100. The list has no dimension, the right one, one that is 100 rows short, one
  // twice as long, one with its corners swapped, ten million cells, the whole grid, a single cell,
  // a range with a sheet name and a text that is no range.
  for (const char* dimension : {"", "<dimension ref=\"A1:CV1000\"/>", "<dimension ref=\"A1:CV900\"/>",
                                "<dimension ref=\"A1:CV2000\"/>", "<dimension ref=\"CV1000:A1\"/>",
                                "<dimension ref=\"A1:CV100000\"/>", "<dimension ref=\"A1:XFD1048576\"/>", "<dimension ref=\"A1\"/>",
                                "<dimension ref=\"Sheet1!A1:B2\"/>", "<dimension ref=\"x\"/>"}) {
    // The counter covers the whole process, so it is read before and after, and the difference is
    // taken while the workbook is still alive.
    const size_t mappedBefore = morvaine::runtime::TLargeBlock::MappedBytes();
    TXlsFile xls;
    Load(xls, Sheet(std::string(dimension) + "<sheetData>" + rows + "</sheetData>"));
    // The part holds about 1.6 MB: a cell takes at least four of its bytes. The cells' own range
    // is room for them in one block.
    const size_t mapped = morvaine::runtime::TLargeBlock::MappedBytes() - mappedBefore;
    // At four bytes a cell, 1.6 MB can hold some 400,000 cells at the most. The limit of 7 MiB
    // leaves room for that many, whereas the ten million cells or the whole grid that two of the
    // dimensions claim would go far beyond it.
    EXPECT_LT(mapped, size_t{7} << 20) << dimension;
    // With the exact dimension the room for 1000 × 100 cells is there from the start. Row 500 is
    // 97 cells short, so 99,903 cells use it; the reservation follows the declared range and not
    // the cells found later.
    if (std::string(dimension) == "<dimension ref=\"A1:CV1000\"/>")
      EXPECT_GE(mapped, size_t{Rows} * Cols * sizeof(TCell));
    ASSERT_EQ(xls.GetRowCount(1), Rows) << dimension;
    for (int32_t r = 1; r <= Rows; ++r) {
      const int32_t cols = r == 500 ? 3 : Cols;
      ASSERT_EQ(xls.ColCountInRow(1, r), cols) << dimension << " row " << r;
      // Steps of 33 look at columns 1, 34, 67 and 100, so the first and the last cell of a full
      // row are among those checked.
      for (int32_t c = 1; c <= cols; c += 33)
        ASSERT_EQ(Describe(xls, r, c), "n:" + std::to_string(r * 1000 + c)) << dimension << " row " << r;
    }
  }
}

// A refusal of a sheet part names the part, the element and what is wrong with it: the cell, row
// or range and the value that does not fit.
TEST(XlsxSheetReaderTest, RefusalsNameTheirPlace) {
  // The messages are compared whole, word for word, so a change to any of these texts has to be
  // made here as well. The part's name is the same in each case because the package is always
  // built with its sheet as sheet1.xml.
  const std::string part = "Part /xl/worksheets/sheet1.xml";
  // The common start of refusals where the value could be read but does not fit. Values that
  // cannot be converted to their type begin with the conversion's own text instead and name the
  // attribute or the cell after the part.
  const std::string invalid = "Error reading Excel records. File invalid. " + part;
  // Limits in the texts follow from how values are held: styles go up to 65535, and a row height
  // of 65535 twentieths of a point is 3276.75 points. The shared-string case is reported at the
  // row and not at the cell element, yet still names C4. In the case of the long text, A1:A with
  // 80 nines is cut to its first 64 characters, A1:A and 60 nines, and three dots follow.
  const struct {
    const char* Name;
    std::string Xml;
    std::string Error;
  } cases[] = {
      // Cells and rows.
      {"row past the grid", Data("<row r=\"1048577\"><c><v>1</v></c></row>"),
       invalid + ", element <row>: row number 1048577 is outside 1 to 1048576."},
      {"row style", Data("<row r=\"3\" s=\"70000\"/>"),
       invalid + ", element <row>: row 3: its style index 70000 is outside 0 to 65535."},
      {"column past XFD", Data("<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>"),
       invalid + ", element <c>: row 2: the cell reference \"XFE2\" lies past the last column."},
      {"cell style", Data("<row r=\"2\"><c r=\"B2\" s=\"-1\"><v>1</v></c></row>"),
       invalid + ", element <c>: cell B2: its style index -1 is outside 0 to 65535."},
      {"shared string out of the table", Data("<row r=\"4\"><c r=\"C4\" t=\"s\"><v>5</v></c></row>"),
       invalid + ", element <row>: cell C4: it names shared string 5, which the shared-string table does not hold."},
      {"array range naming a sheet", Data("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"S!A1\">1</f></c></row>"),
       invalid + ", element <f>: cell A1: the formula's range \"S!A1\" is no range reference."},
      {"array not at its cell", Data("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"B1:B2\">1</f></c></row>"),
       invalid + ", element <f>: cell A1: the array formula's range does not start at it."},
      {"data table input", Data("<row r=\"1\"><c r=\"A1\"><f t=\"dataTable\" ref=\"A1:B2\" r1=\"Q\"/></c></row>"),
       invalid + ", element <f>: cell A1: the data table's input cell r1=\"Q\" is no cell reference."},
      {"inline string result", Data("<row r=\"1\"><c r=\"D1\" t=\"inlineStr\"><f>1</f><v>x</v></c></row>"),
       invalid + ", element <c>: cell D1: its formula result is given as an inline string, which a formula cannot hold."},
      // Sheet settings.
      {"columns out of order", Sheet("<cols><col min=\"5\" max=\"2\" width=\"3\"/></cols>"),
       invalid + ", element <col>: the columns 5 to 2 are not in order within 1 to 16384."},
      {"column style", Sheet("<cols><col min=\"1\" max=\"2\" style=\"65536\"/></cols>"),
       invalid + ", element <col>: the style index 65536 of columns 1 to 2 is outside 0 to 65535."},
      {"default row height", Sheet("<sheetFormatPr defaultRowHeight=\"-3\"/>"),
       invalid + ", element <sheetFormatPr>: the default row height is not a number of points from 0 to 3276.75."},
      {"pane split", Sheet("<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"1e12\"/></sheetView></sheetViews>"),
       invalid + ", element <pane>: the pane's split (xSplit \"1e12\", ySplit \"\") lies past a billion."},
      {"merged cells", Sheet("<sheetData/><mergeCells><mergeCell ref=\"B2:A1\"/></mergeCells>"),
       invalid + ", element <mergeCell>: the merged cells \"B2:A1\" lie outside the sheet."},
      // Ranges of the sheet's other members.
      {"hyperlink", Sheet("<sheetData/><hyperlinks><hyperlink ref=\"B1:A1\"/></hyperlinks>"),
       invalid + ", element <hyperlink>: the hyperlink's cells \"B1:A1\" lie outside the sheet."},
      {"protected range",
       Sheet("<sheetData/><protectedRanges><protectedRange sqref=\"A1\" name=\"P\" password=\"XYZ\"/></protectedRanges>"),
       invalid + ", element <protectedRange>: the password hash \"XYZ\" of protected range \"P\" is not one to eight "
                 "hexadecimal digits."},
      {"data validation", Sheet("<sheetData/><dataValidations><dataValidation sqref=\"XFE1\"/></dataValidations>"),
       invalid + ", element <dataValidations>: the data validation's cells \"XFE1\" are no list of ranges."},
      {"conditional format",
       Sheet("<sheetData/><conditionalFormatting sqref=\"A1\"><cfRule type=\"timePeriod\" priority=\"1\" "
             "timePeriod=\"someday\"/></conditionalFormatting>"),
       invalid + ", element <conditionalFormatting>: the time-period rule's period \"someday\" is none of the known "
                 "ones."},
      {"long text is cut short",
       Sheet("<sheetData/><dataValidations><dataValidation sqref=\"A1:A" + std::string(80, '9') +
             "\"/></dataValidations>"),
       invalid + ", element <dataValidations>: the data validation's cells \"A1:A" + std::string(60, '9') +
           "...\" are no list of ranges."},
      // Values that do not read as their type: the conversion's text, then the part, the element
      // and the attribute or the cell whose value it is.
      {"row number", Data("<row r=\"1x\"/>"),
       "\"1x\" is not a valid integer value. " + part + ", element <row>, attribute r."},
      {"row height", Data("<row r=\"1\" ht=\"tall\"/>"),
       "\"tall\" is not a valid floating point value. " + part + ", element <row>, attribute ht."},
      {"row flag", Data("<row r=\"1\" customFormat=\"maybe\"/>"),
       "Invalid cell value: \"maybe\". " + part + ", element <row>, attribute customFormat."},
      {"cell style text", Data("<row r=\"2\"><c r=\"B2\" s=\"x\"><v>1</v></c></row>"),
       "\"x\" is not a valid integer value. " + part + ", element <c>, attribute s."},
      {"number cell", Data("<row r=\"2\"><c r=\"B2\"><v>1..5</v></c></row>"),
       "\"1..5\" is not a valid floating point value. " + part + ", element <v>, the value of cell B2."},
      {"boolean cell", Data("<row r=\"2\"><c r=\"C2\" t=\"b\"><v>yes</v></c></row>"),
       "Invalid cell value: \"yes\". " + part + ", element <v>, the value of cell C2."},
      {"formula result", Data("<row r=\"3\"><c r=\"A3\"><f>1+1</f><v>two</v></c></row>"),
       "\"two\" is not a valid floating point value. " + part + ", element <v>, the value of cell A3."},
      {"hyperlink range", Sheet("<sheetData/><hyperlinks><hyperlink ref=\"A1:?\"/></hyperlinks>"),
       "Invalid Cell: \"A1:?\". " + part + ", element <hyperlink>, attribute ref."},
      {"view corner", Sheet("<sheetViews><sheetView workbookViewId=\"0\" topLeftCell=\"#\"/></sheetViews>"),
       "Invalid Cell: \"#\". " + part + ", element <sheetView>, attribute topLeftCell."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    // WhatOf gives the message of the exception, or "(no error)" if there was none, so a case that
    // is read by mistake fails with a clear difference instead of an escaped exception.
    EXPECT_EQ(sarvex::test::WhatOf([&] { Load(xls, c.Xml); }), c.Error);
  }
}

// Opened as a file, markup that is not well-formed names the part and the last tag read before it.
TEST(XlsxSheetReaderTest, MarkupThatIsNotWellFormedNamesItsPart) {
  // Builds a complete workbook around the rows and opens it through the workbook's own Open,
  // because the wording tested here belongs to opening a file. The package is closed and the
  // stream rewound before that.
  const auto openError = [&](const std::string& rows) {
    TMemoryStream s;
    TPackageWriter p(s);
    sarvex::test::OneSheetWorkbook(p, Data(rows));
    p.Close();
    s.SetPosition(0);
    TXlsFile xls;
    xls.XlsxReader = &BuiltInXlsxReader();
    return sarvex::test::WhatOf([&] { xls.Open(s); });
  };
  // The same row without the fault opens, which shows that the package itself is in order and that
  // the error in the next check comes from the markup.
  EXPECT_EQ(openError("<row r=\"2\"><c r=\"B2\"><v>1</v></c></row>"), "(no error)");
  // The tag of C2 is never closed before the next one begins. The message gives no cell, just the
  // part and the tag name to look after.
  EXPECT_EQ(openError("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\" <v>2</v></c></row>"),
            "Invalid XML file. Part /xl/worksheets/sheet1.xml, after <c>.");
}
