// Table parts read from and written to XLSX packages built here: defaults, the registry's unique
// names, kept filter criteria and unknown XML, totals and calculated-column formulas, and table
// parts that are bad input (no range, a range off the grid, a relationship that is not there).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/TableDefinition.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string Rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A table part of the tests: its name and XML.
struct TTablePart {
  std::u16string Name;
  std::string Xml;
};

// A workbook of `sheets` sheets; sheet 1 holds a header row Region, Amount, Note in A1:C1, two
// data rows, a totals row (A4 "Total", B4 the sum of Sales[Amount]) and the tableParts element naming rId1.. for the parts given (relIds as given).
std::vector<uint8_t> Package(const std::vector<TTablePart>& tables, const std::vector<std::string>& relIds,
                             int32_t sheets = 1) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  {
    TPackageWriter p(s);
    const auto part = [&](std::u16string_view name, std::u16string_view type, const std::string& xml) {
      auto w = p.CreatePart(name, type);
      w->GetStream().Write(xml.data(), static_cast<int32_t>(xml.size()));
    };
    std::string list;
    for (int32_t i = 1; i <= sheets; ++i)
      list += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId" +
              std::to_string(i) + "\"/>";
    part(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rels + "\"><sheets>" + list + "</sheets></workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    std::string parts;
    for (const std::string& id : relIds) parts += "<tablePart r:id=\"" + id + "\"/>";
    for (int32_t i = 1; i <= sheets; ++i) {
      const std::u16string sheetPart = u"/xl/worksheets/sheet" + morvaine::runtime::Utf8ToUtf16(std::to_string(i)) + u".xml";
      part(sheetPart, u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
           "<worksheet xmlns=\"" + Main + "\" xmlns:r=\"" + Rels +
               "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Region</t></is></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>Amount</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Note</t></is></c></row>"
               "<row r=\"2\"><c r=\"B2\"><v>10</v></c></row><row r=\"3\"><c r=\"B3\"><v>20</v></c></row>"
               "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>Total</t></is></c>"
               "<c r=\"B4\"><f>SUBTOTAL(109,Sales[Amount])</f><v>30</v></c></row></sheetData>" +
               (i == 1 && !parts.empty() ? "<tableParts count=\"" + std::to_string(relIds.size()) + "\">" + parts + "</tableParts>"
                                         : std::string()) +
               "</worksheet>");
      p.CreateRelationship(u"/xl/workbook.xml", sheetPart.substr(4), 0, ns.WorksheetRelType,
                           u"rId" + morvaine::runtime::Utf8ToUtf16(std::to_string(i)));
    }
    for (size_t i = 0; i < tables.size(); ++i) {
      part(tables[i].Name, u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", tables[i].Xml);
      p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u".." + tables[i].Name.substr(3), 0, ns.TableRelType,
                           u"rId" + morvaine::runtime::Utf8ToUtf16(std::to_string(i + 1)));
    }
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

std::string Table(const std::string& attributes, const std::string& children = {}) {
  return "<table xmlns=\"" + Main + "\" " + attributes + (children.empty() ? "/>" : ">" + children + "</table>");
}

void Open(TXlsFile& xls, const std::vector<uint8_t>& bytes) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  TReadOnlyMemoryStream in(bytes);
  xls.Open(in);
}

std::vector<uint8_t> Saved(TXlsFile& xls) {
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx);
  return {out.Memory().begin(), out.Memory().end()};
}

TXlsxTableList& TablesOf(TXlsFile& xls, int32_t sheet = 1) {
  return *sarvex::test::ModelOf(xls).Sheets->Get_Item(sheet - 1)->Tables;
}

struct TTrace : ISarvexTraceListener {
  std::vector<std::u16string> Messages;
  void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
};

} // namespace

// A table element with only its range and display name takes every default; an empty totals
// formula gives none, and a totals function text in the wrong case is none.
TEST(XlsxTable, AbsentAttributesTakeTheirDefaults) {
  TXlsFile xls;
  Open(xls, Package({{u"/xl/tables/table1.xml",
                      Table("ref=\"A1:C3\" displayName=\"Sales\"",
                            "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Region\" totalsRowFunction=\"Sum\">"
                            "<totalsRowFormula></totalsRowFormula></tableColumn>"
                            "<tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"count\"/></tableColumns>")}},
                    {"rId1"}));
  ASSERT_EQ(TablesOf(xls).Count(), 1);
  const TXlsxTable& t = TablesOf(xls).Item(0);
  EXPECT_EQ(t.Id, -1);
  EXPECT_EQ(t.Name, u"Sales"); // the registry makes the name the display name
  EXPECT_EQ(t.HeaderRowCount, 1);
  EXPECT_EQ(t.TotalsRowCount, 0);
  EXPECT_TRUE(t.TotalsRowShown);
  EXPECT_EQ(t.TableType, TTableType::Worksheet);
  EXPECT_EQ(t.DataDxfId, -1);
  EXPECT_EQ(t.ConnectionId, -1);
  EXPECT_EQ(t.StyleInfo, nullptr);
  EXPECT_EQ(t.AutoFilter, nullptr);
  ASSERT_EQ(t.Columns.Count(), 2);
  EXPECT_EQ(t.Columns.Item(0).TotalsRowFunction, TTotalsRowFunction::None);
  EXPECT_EQ(t.Columns.Item(0).TotalsRowFormula, nullptr);
  EXPECT_EQ(t.Columns.Item(1).TotalsRowFunction, TTotalsRowFunction::Count);
  EXPECT_TRUE(xls.HasTable(u"SALES"));
}

// Display names are unique in the workbook ignoring case; a name whose neighbours in the sorted
// registry are of another prefix still gets a free number.
TEST(XlsxTable, DisplayNamesAreMadeUniqueAcrossTheWorkbook) {
  const auto part = [](int n, const std::string& name) {
    return TTablePart{u"/xl/tables/table" + morvaine::runtime::Utf8ToUtf16(std::to_string(n)) + u".xml",
                      Table("id=\"" + std::to_string(n) + "\" ref=\"A1:C3\" name=\"x\" displayName=\"" + name + "\"",
                            "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Region\"/><tableColumn id=\"2\" "
                            "name=\"Amount\"/><tableColumn id=\"3\" name=\"Note\"/></tableColumns>")};
  };
  TXlsFile xls;
  Open(xls, Package({part(1, "Sales"), part(2, "SALES"), part(3, "Table1"), part(4, "Table1A"), part(5, "Table2"),
                     part(6, "Table1")},
                    {"rId1", "rId2", "rId3", "rId4", "rId5", "rId6"}));
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < TablesOf(xls).Count(); ++i) names.push_back(TablesOf(xls).Item(i).Name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Sales", u"SALES2", u"Table1", u"Table1A", u"Table2", u"Table3"}));
}

// Bad table parts add no table: a missing or unreadable range, one off the grid (each with a
// trace entry naming the part) and a tablePart whose id names no relationship.
TEST(XlsxTable, TablesWithoutAUsableRangeAreLeftOutAndTraced) {
  TTrace trace;
  TSarvexTrace::TListenerScope scope(trace);
  TXlsFile xls;
  Open(xls, Package({{u"/xl/tables/table1.xml", Table("displayName=\"NoRef\"")},
                     {u"/xl/tables/table2.xml", Table("ref=\"A1:XFE3\" displayName=\"OffGrid\"")},
                     {u"/xl/tables/table3.xml", Table("ref=\"what\" displayName=\"Garbled\"")},
                     {u"/xl/tables/table4.xml", Table("ref=\"A1:C3\" displayName=\"Good\"")}},
                    {"rId1", "rId2", "rId3", "rId4", "rId9"}));
  ASSERT_EQ(TablesOf(xls).Count(), 1);
  EXPECT_EQ(TablesOf(xls).Item(0).Name, u"Good");
  int32_t traced = 0;
  for (const std::u16string& m : trace.Messages)
    if (m.find(u"/xl/tables/table") != std::u16string::npos) ++traced;
  EXPECT_EQ(traced, 3);
}

// A read leaves out a table without a range, and (with recovery on) a formula that does not read,
// with the structured references their formulas held: completing the others after the tables are
// known must not reach the ones that went (the sanitizer build sees it).
TEST(XlsxTable, StructuredReferencesLeftOutWithTheirFormulasAreNotCompleted) {
  const std::string columns =
      "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"B\">"
      "<calculatedColumnFormula>Good[[#This Row],[A]]*2</calculatedColumnFormula>"
      "<totalsRowFormula>SUBTOTAL(109,Good[B])+</totalsRowFormula></tableColumn></tableColumns>";
  TXlsFile xls;
  xls.IgnoreErrorActions = true;
  Open(xls, Package({{u"/xl/tables/table1.xml", Table("displayName=\"NoRef\" totalsRowCount=\"1\"", columns)},
                     {u"/xl/tables/table2.xml", Table("ref=\"A1:B4\" displayName=\"Good\" totalsRowCount=\"1\"", columns)}},
                    {"rId1", "rId2"}));
  ASSERT_EQ(TablesOf(xls).Count(), 1);
  const std::vector<uint8_t> saved = Saved(xls);
  TXlsFile again;
  Open(again, saved);
  EXPECT_EQ(TablesOf(again).Count(), 1);
}

// Header and totals row counts beyond the table's range, or negative, are cut to the range with a
// trace entry naming the part; the table itself is kept and saves with the counts it holds.
TEST(XlsxTable, RowCountsOutsideTheRangeAreCutToIt) {
  TTrace trace;
  TSarvexTrace::TListenerScope scope(trace);
  TXlsFile xls;
  Open(xls, Package({{u"/xl/tables/table1.xml", Table("ref=\"A1:C4\" displayName=\"Huge\" headerRowCount=\"2147483647\"")},
                     {u"/xl/tables/table2.xml",
                      Table("ref=\"E1:F2\" displayName=\"Negative\" headerRowCount=\"-1\" totalsRowCount=\"-7\"")},
                     {u"/xl/tables/table3.xml", Table("ref=\"H1:I9\" displayName=\"Fine\" headerRowCount=\"2\" totalsRowCount=\"1\"")}},
                    {"rId1", "rId2", "rId3"}));
  ASSERT_EQ(TablesOf(xls).Count(), 3);
  const auto counts = [](const TXlsxTable& t) { return std::pair(t.HeaderRowCount, t.TotalsRowCount); };
  EXPECT_EQ(counts(TablesOf(xls).Item(0)), std::pair(4, 0));
  EXPECT_EQ(counts(TablesOf(xls).Item(1)), std::pair(0, 0));
  EXPECT_EQ(counts(TablesOf(xls).Item(2)), std::pair(2, 1));
  std::vector<std::u16string> traced;
  for (const std::u16string& m : trace.Messages)
    for (const std::u16string part : {u"/xl/tables/table1.xml", u"/xl/tables/table2.xml", u"/xl/tables/table3.xml"})
      if (m.find(part) != std::u16string::npos) traced.push_back(part);
  EXPECT_EQ(traced, (std::vector<std::u16string>{u"/xl/tables/table1.xml", u"/xl/tables/table2.xml"}));
  trace.Messages.clear();
  TXlsFile back;
  Open(back, Saved(xls));
  EXPECT_EQ(counts(TablesOf(back).Item(0)), std::pair(4, 0));
  EXPECT_TRUE(trace.Messages.empty());
}

// A save writes every table back: attributes, style, columns with totals functions, labels and
// formulas, and the filter criteria and sort state that were read with it. The totals follow
// the totals row: a text is a label, SUBTOTAL(109,[Amount]) in the column Amount a sum.
TEST(XlsxTable, TablesAndTheirFilterCriteriaSurviveASave) {
  const std::string columns =
      "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Region\" totalsRowLabel=\"Total\"/>"
      "<tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"sum\" dataDxfId=\"-1\"/>"
      "<tableColumn id=\"5\" name=\"Note\"><calculatedColumnFormula>Sales[[#This Row],[Amount]]*2</calculatedColumnFormula>"
      "<xmlColumnPr mapId=\"1\" xpath=\"/r/n\" xmlDataType=\"string\"/></tableColumn></tableColumns>";
  const std::string xml = Table(
      "id=\"3\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:C4\" totalsRowCount=\"1\" comment=\"c\"",
      "<autoFilter ref=\"A1:C3\"><filterColumn colId=\"1\"><filters><filter val=\"10\"/></filters></filterColumn>"
      "</autoFilter><sortState ref=\"A2:C3\"><sortCondition ref=\"B2:B3\"/></sortState>" +
          columns +
          "<tableStyleInfo name=\"TableStyleMedium9\" showFirstColumn=\"0\" showLastColumn=\"0\" showRowStripes=\"1\" "
          "showColumnStripes=\"0\"/><extLst><ext uri=\"{x}\"/></extLst>");
  TXlsFile xls;
  Open(xls, Package({{u"/xl/tables/table1.xml", xml}}, {"rId1"}));
  TXlsFile back;
  Open(back, Saved(xls));
  ASSERT_EQ(TablesOf(back).Count(), 1);
  const TXlsxTable& t = TablesOf(back).Item(0);
  EXPECT_EQ(t.Id, 3);
  EXPECT_EQ(t.Comment, u"c");
  EXPECT_EQ(t.GetRange(), TXlsCellRange(0, 0, 3, 2));
  EXPECT_EQ(t.TotalsRowCount, 1);
  ASSERT_NE(t.StyleInfo, nullptr);
  EXPECT_EQ(t.StyleInfo->Name, u"TableStyleMedium9");
  EXPECT_TRUE(t.StyleInfo->ShowRowStripes);
  ASSERT_EQ(t.Columns.Count(), 3);
  EXPECT_EQ(t.Columns.Item(0).TotalsRowLabel, u"Total");
  EXPECT_EQ(t.Columns.Item(1).TotalsRowFunction, TTotalsRowFunction::Sum);
  EXPECT_EQ(t.Columns.Item(2).Id, 5);
  ASSERT_NE(t.Columns.Item(2).CalculatedColumnFormula, nullptr);
  ASSERT_NE(t.Columns.Item(2).XmlColumnPr, nullptr);
  EXPECT_EQ(t.Columns.Item(2).XmlColumnPr->XPath, u"/r/n");
  ASSERT_NE(t.AutoFilter, nullptr);
  EXPECT_EQ(t.AutoFilter->Range, TXlsCellRange(0, 0, 2, 2));
  ASSERT_NE(t.AutoFilter->FutureStorage, nullptr);
  ASSERT_EQ(t.AutoFilter->FutureStorage->Count(), 1);
  EXPECT_NE(t.AutoFilter->FutureStorage->Item(0).Xml().find(u"<filter val=\"10\"/>"), std::u16string::npos);
  ASSERT_NE(t.FutureStorage, nullptr);
  std::vector<std::u16string_view> kept;
  for (int32_t i = 0; i < t.FutureStorage->Count(); ++i) kept.push_back(KeptElementName(t.FutureStorage->Item(i).Xml()));
  EXPECT_EQ(kept, (std::vector<std::u16string_view>{u"sortState", u"extLst"}));
  // The calculated column formula names its table by the structured reference it was read with.
  const std::shared_ptr<TTableDefinition> definition = back.GetTable(u"sales");
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->Get_Range(), TXlsCellRange(1, 1, 4, 3));
}

// Tables added through the workbook API are saved and read back; the XLSX saves no longer
// refuse them.
TEST(XlsxTable, TablesAddedThroughTheApiAreSaved) {
  TXlsFile xls;
  Open(xls, Package({}, {}, 2));
  TTableDefinition definition;
  definition.Set_Name(u"Table1");
  definition.Set_Range(TXlsCellRange(1, 1, 3, 3));
  definition.Set_HasHeaderRow(true);
  definition.Set_HasAutofilter(true);
  definition.Set_Style(TTableStyle::Create(u"TableStyleLight1", false, true, false, true));
  xls.AddTable(definition);
  xls.AddTable(definition);
  EXPECT_EQ(xls.GetTableName(1, 2), u"Table2");
  TXlsFile back;
  Open(back, Saved(xls));
  ASSERT_EQ(back.Get_TableCountInWorkbook(), 2);
  const std::shared_ptr<TTableDefinition> t = back.GetTable(1, 1);
  EXPECT_EQ(t->Get_Name(), u"Table1");
  EXPECT_EQ(t->Get_Style(), definition.Get_Style());
  EXPECT_TRUE(t->Get_HasAutofilter());
  ASSERT_EQ(t->Get_ColumnCount(), 3);
  EXPECT_EQ(t->ColumnFromPos(2).Name, u"Note");
}
