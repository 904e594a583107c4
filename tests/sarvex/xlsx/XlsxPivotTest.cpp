// Pivot caches and pivot tables of XLSX packages built here: what a save writes for them, the
// clean-up after loading, their ranges following cell edits (and refusing an edit that would
// empty them), sheet copies, and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XlsxBytes.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxPivot.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxPivotTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

using sarvex::test::Open;
using sarvex::test::PartText;
using sarvex::test::Saved;

const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string Rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string Mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::string Xr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
const std::string Xr2 = "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2";

const std::u16string RecordsRelType =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords";

const TOpenXmlNamespaces& Ns() { return TOpenXmlNamespaces::GetNamespaces(false); }

std::string CacheXml(const std::string& source, const std::string& attributes = {}) {
  return "<pivotCacheDefinition xmlns=\"" + Main + "\" xmlns:r=\"" + Rels + "\" xmlns:mc=\"" + Mc +
         "\" mc:Ignorable=\"xr xr2\" xmlns:xr=\"" + Xr + "\" xmlns:xr2=\"" + Xr2 +
         "\" r:id=\"rId1\" refreshedBy=\"me\" refreshOnLoad=\"0\" recordCount=\"3\" xr:uid=\"{1}\"" + attributes + ">" +
         source +
         "<cacheFields count=\"1\"><cacheField name=\"Amount\" numFmtId=\"0\"><sharedItems/></cacheField>"
         "</cacheFields></pivotCacheDefinition>";
}

std::string WorksheetSource(const std::string& ref = "A1:C4", const std::string& sheet = "Data") {
  return "<cacheSource type=\"worksheet\"><worksheetSource ref=\"" + ref + "\" sheet=\"" + sheet +
         "\"/></cacheSource>";
}

std::string TableXml(const std::string& name, int cacheId, const std::string& location = "A3:D7") {
  return "<pivotTableDefinition xmlns=\"" + Main + "\" name=\"" + name + "\" cacheId=\"" + std::to_string(cacheId) +
         "\" dataCaption=\"Values\"><location ref=\"" + location +
         "\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"0\" rowPageCount=\"0\"/>"
         "<pivotFields count=\"1\"><pivotField showAll=\"0\"/></pivotFields></pivotTableDefinition>";
}

struct TCache {
  int Id;
  std::string Xml;
};

// Sheets "Data" and "Report"; the caches listed in pivotCaches (or, with timeline, in the timeline
// pivot-caches extension) each with a records part; the pivot tables on "Report".
// With onePart every cache of the list, and every table relationship, names the first part.
std::vector<uint8_t> Package(const std::vector<TCache>& caches, const std::vector<std::string>& tables,
                             bool timeline = false, const std::string& names = {}, bool onePart = false) {
  TMemoryStream s;
  {
    TPackageWriter p(s);
    const auto part = [&](std::u16string_view name, std::u16string_view type, const std::string& xml) {
      auto w = p.CreatePart(name, type);
      w->GetStream().Write(xml.data(), static_cast<int32_t>(xml.size()));
    };
    const auto n = [](size_t i) { return morvaine::runtime::Utf8ToUtf16(std::to_string(i)); };
    std::string list;
    for (size_t i = 0; i < caches.size(); ++i)
      list += "<pivotCache cacheId=\"" + std::to_string(caches[i].Id) + "\" r:id=\"rId" + std::to_string(10 + i) + "\"/>";
    const std::string lists =
        timeline ? "<extLst><ext uri=\"{A2CB5862-8E78-49c6-8D9D-AF26E26ADB89}\" "
                   "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
                   "<x15:timelineCachePivotCaches>" + list + "</x15:timelineCachePivotCaches></ext></extLst>"
                 : (list.empty() ? std::string() : "<pivotCaches>" + list + "</pivotCaches>");
    part(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rels +
             "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Report\" sheetId=\"2\" "
             "r:id=\"rId2\"/></sheets>" + names + lists + "</workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, Ns().OfficeDocumentRelType, u"rId1");
    for (int i = 1; i <= 2; ++i) {
      const std::u16string sheet = u"/xl/worksheets/sheet" + n(static_cast<size_t>(i)) + u".xml";
      part(sheet, u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
           "<worksheet xmlns=\"" + Main + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" + std::to_string(i) +
               "</v></c></row></sheetData></worksheet>");
      p.CreateRelationship(u"/xl/workbook.xml", sheet.substr(4), 0, Ns().WorksheetRelType, u"rId" + n(static_cast<size_t>(i)));
    }
    for (size_t i = 0; i < caches.size(); ++i) {
      const std::u16string def = u"/xl/pivotCache/pivotCacheDefinition" + n(i + 1) + u".xml";
      const std::u16string records = u"/xl/pivotCache/pivotCacheRecords" + n(i + 1) + u".xml";
      part(def, u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml", caches[i].Xml);
      part(records, u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml",
           "<pivotCacheRecords xmlns=\"" + Main + "\" count=\"0\"/>");
      const std::u16string target = onePart ? u"pivotCache/pivotCacheDefinition1.xml" : def.substr(4);
      p.CreateRelationship(u"/xl/workbook.xml", target, 0, Ns().PivotCacheDefinitionRelType, u"rId" + n(10 + i));
      p.CreateRelationship(def, u"pivotCacheRecords" + n(i + 1) + u".xml", 0,
                           RecordsRelType, u"rId1");
    }
    for (size_t i = 0; i < tables.size(); ++i) {
      const std::u16string name = u"/xl/pivotTables/pivotTable" + n(i + 1) + u".xml";
      part(name, u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml", tables[i]);
      const std::u16string table = u"../pivotTables/pivotTable" + n(onePart ? 1 : i + 1) + u".xml";
      p.CreateRelationship(u"/xl/worksheets/sheet2.xml", table, 0, Ns().PivotTableRelType, u"rId" + n(i + 1));
    }
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

TXlsxPivotTableList* TablesOf(TXlsFile& xls, int32_t sheet = 2) {
  return sarvex::test::ModelOf(xls).Sheets->Get_Item(sheet - 1)->XlsxPivotTables.get();
}

TXlsxPivotCacheList* CachesOf(TXlsFile& xls) { return sarvex::test::ModelOf(xls).Globals->XlsxPivotCaches.get(); }

TXlsCellRange LocationOf(TXlsFile& xls, int32_t index = 0) {
  return TablesOf(xls)->Item(index).Location()->Ref;
}

TXlsCellRange SourceOf(TXlsFile& xls, int32_t index = 0) {
  return CachesOf(xls)->Item(index).CacheSource()->WorksheetSource->Range;
}

struct TTrace : ISarvexTraceListener {
  std::vector<std::u16string> Messages;
  void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
};

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

} // namespace

// A saved cache is marked invalid, asks for a refresh on load, and has no records part; the table
// keeps its location and relates to its cache's part.
TEST(XlsxPivot, SaveWritesInvalidCachesThatRefreshAndTablesRelatedToThem) {
  TXlsFile xls;
  Open(xls, Package({{4, CacheXml(WorksheetSource())}}, {TableXml("Sales", 4)}));
  TMemoryStream saved;
  xls.Save(saved, TFileFormats::Xlsx);
  saved.SetPosition(0);
  TPackageReader out(saved);

  const std::string cache = PartText(out, u"/xl/pivotCache/pivotCacheDefinition1.xml");
  EXPECT_TRUE(Has(cache, "<pivotCacheDefinition xmlns=\"" + Main + "\" invalid=\"1\"") ||
              Has(cache, "<pivotCacheDefinition xmlns=\"" + Main + "\" invalid=\"true\""))
      << cache;
  EXPECT_TRUE(Has(cache, "refreshOnLoad=\"1\" upgradeOnRefresh=\"1\"")) << cache;
  EXPECT_FALSE(Has(cache, "r:id")) << cache;
  EXPECT_FALSE(Has(cache, "refreshOnLoad=\"0\"")) << cache;
  // The ignorable list keeps only the prefixes the written attributes declare.
  EXPECT_TRUE(Has(cache, "mc:Ignorable=\"xr\"") && Has(cache, "xr:uid=\"{1}\"")) << cache;
  EXPECT_TRUE(Has(cache, "<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:C4\" sheet=\"Data\" />")) << cache;
  EXPECT_TRUE(Has(cache, "count=\"1\"><cacheField name=\"Amount\"")) << cache;
  EXPECT_FALSE(out.PartExists(u"/xl/pivotCache/pivotCacheRecords1.xml"));
  EXPECT_TRUE(out.GetRelationshipsByType(u"/xl/pivotCache/pivotCacheDefinition1.xml",
                                         RecordsRelType).empty());

  const std::string workbook = PartText(out, u"/xl/workbook.xml");
  const auto cacheRels = out.GetRelationshipsByType(u"/xl/workbook.xml", Ns().PivotCacheDefinitionRelType);
  ASSERT_EQ(cacheRels.size(), 1u);
  EXPECT_TRUE(Has(workbook, "<pivotCaches><pivotCache cacheId=\"4\" r:id=\"" +
                                morvaine::runtime::Utf16ToUtf8(cacheRels[0].Id) + "\" /></pivotCaches>"))
      << workbook;

  const auto tableRels = out.GetRelationshipsByType(u"/xl/worksheets/sheet2.xml", Ns().PivotTableRelType);
  ASSERT_EQ(tableRels.size(), 1u);
  EXPECT_EQ(tableRels[0].Target, u"../pivotTables/pivotTable1.xml");
  const std::string table = PartText(out, u"/xl/pivotTables/pivotTable1.xml");
  EXPECT_TRUE(Has(table, "name=\"Sales\" cacheId=\"4\" dataCaption=\"Values\"")) << table;
  // firstDataCol is written at 0, rowPageCount is not.
  EXPECT_TRUE(Has(table, "<location ref=\"A3:D7\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"0\" />"))
      << table;
  const auto toCache = out.GetRelationshipsByType(u"/xl/pivotTables/pivotTable1.xml", Ns().PivotCacheDefinitionRelType);
  ASSERT_EQ(toCache.size(), 1u);
  EXPECT_EQ(toCache[0].Target, u"../pivotCache/pivotCacheDefinition1.xml");

  // The save reads back as it was.
  TXlsFile back;
  Open(back, {saved.Memory().begin(), saved.Memory().end()});
  ASSERT_NE(TablesOf(back), nullptr);
  EXPECT_EQ(TablesOf(back)->Item(0).Get_CacheId(), 4);
  EXPECT_EQ(LocationOf(back), TXlsCellRange(2, 0, 6, 3));
  EXPECT_EQ(SourceOf(back), TXlsCellRange(0, 0, 3, 2));
}

// Sources the model does not parse come back as read: an external source whole, a source without
// children as an element of its own (the definition needs one), consolidation ranges and pages.
TEST(XlsxPivot, CacheSourcesOfEveryKindAreWrittenBack) {
  const struct {
    std::string Source;
    std::string Expected;
  } cases[] = {
      {"<cacheSource type=\"external\" connectionId=\"3\"/>", "<cacheSource type=\"external\" connectionId=\"3\"/>"},
      {"<cacheSource type=\"scenario\"/>", "<cacheSource type=\"scenario\" />"},
      {"<cacheSource type=\"worksheet\"><worksheetSource name=\"Src\"/><extLst><ext uri=\"{u}\"/></extLst></cacheSource>",
       "<cacheSource type=\"worksheet\"><worksheetSource name=\"Src\" /><extLst><ext uri=\"{u}\" /></extLst></cacheSource>"},
      {"<cacheSource type=\"consolidation\"><consolidation autoPage=\"0\"><pages count=\"1\"><page count=\"0\"/></pages>"
       "<rangeSets count=\"1\"><rangeSet i1=\"0\" ref=\"A1:B2\" sheet=\"Data\"/></rangeSets></consolidation></cacheSource>",
       "<cacheSource type=\"consolidation\"><consolidation autoPage=\"0\"><pages count=\"1\"><page count=\"0\" /></pages>"
       "<rangeSets count=\"1\"><rangeSet i1=\"0\" ref=\"A1:B2\" sheet=\"Data\" /></rangeSets></consolidation></cacheSource>"},
  };
  for (const auto& c : cases) {
    TXlsFile xls;
    Open(xls, Package({{0, CacheXml(c.Source)}}, {TableXml("T", 0)}));
    TMemoryStream saved;
    xls.Save(saved, TFileFormats::Xlsx);
    saved.SetPosition(0);
    TPackageReader out(saved);
    const std::string cache = PartText(out, u"/xl/pivotCache/pivotCacheDefinition1.xml");
    const std::string expected = c.Expected;
    // Kept XML may differ in the spacing before "/>"; compare without it.
    // and in the main namespace declared again on a kept element.
    std::string flat = cache, want = expected;
    for (std::string* s : {&flat, &want})
      for (size_t at; (at = s->find(" />")) != std::string::npos;) s->replace(at, 3, "/>");
    for (size_t at; (at = flat.find(" xmlns=\"" + Main + "\"")) != std::string::npos;) flat.erase(at, Main.size() + 9);
    EXPECT_TRUE(Has(flat, want)) << c.Source << "\n" << cache;
  }
}

// After loading, a table whose cache id names no cache is dropped with a trace entry, and so is a
// cache no table uses, unless the timeline pivot caches list it; a repeated id takes the later
// cache.
TEST(XlsxPivot, CleanUpDropsTablesWithoutCacheAndUnusedCaches) {
  TTrace trace;
  TSarvexTrace::TListenerScope scope(trace);
  TXlsFile xls;
  Open(xls, Package({{1, CacheXml(WorksheetSource("A1:A2"))},
                     {2, CacheXml(WorksheetSource("A1:B2"))},
                     {2, CacheXml(WorksheetSource("A1:C2"))}},
                    {TableXml("Orphan", 9), TableXml("Kept", 2)}));
  ASSERT_NE(TablesOf(xls), nullptr);
  ASSERT_EQ(TablesOf(xls)->Count(), 1);
  EXPECT_EQ(TablesOf(xls)->Item(0).Name(), u"Kept");
  ASSERT_EQ(CachesOf(xls)->Count(), 1);
  EXPECT_EQ(SourceOf(xls), TXlsCellRange(0, 0, 1, 2));
  EXPECT_EQ(TablesOf(xls)->Item(0).Cache, &CachesOf(xls)->Item(0));
  bool orphanTraced = false, repeatTraced = false;
  for (const auto& m : trace.Messages) {
    orphanTraced = orphanTraced || m.find(u"\"Orphan\"") != std::u16string::npos;
    repeatTraced = repeatTraced || m.find(u"cache id 2") != std::u16string::npos;
  }
  EXPECT_TRUE(orphanTraced);
  EXPECT_TRUE(repeatTraced);

  TXlsFile timeline;
  Open(timeline, Package({{7, CacheXml(WorksheetSource())}}, {}, true));
  ASSERT_NE(CachesOf(timeline), nullptr);
  EXPECT_TRUE(CachesOf(timeline)->Item(0).ListedInTimelinePivotCaches);
  EXPECT_FALSE(CachesOf(timeline)->Item(0).ListedInPivotCaches);
}

// A definition part named by several caches of a list, or a table part related several times from
// its sheet, is read once: a package cannot make the model hold a part's content many times over.
// The caches after the first are left out with a trace entry, and the tables naming them with it.
TEST(XlsxPivot, APartNamedManyTimesIsReadOnce) {
  TTrace trace;
  TSarvexTrace::TListenerScope scope(trace);
  std::vector<TCache> caches;
  std::vector<std::string> tables;
  for (int id = 0; id < 4; ++id) {
    caches.push_back({id, CacheXml(WorksheetSource())});
    tables.push_back(TableXml("T" + std::to_string(id), id));
  }
  TXlsFile xls;
  Open(xls, Package(caches, tables, false, {}, true));
  ASSERT_NE(CachesOf(xls), nullptr);
  EXPECT_EQ(CachesOf(xls)->Count(), 1);
  EXPECT_EQ(CachesOf(xls)->Item(0).CacheId, 0);
  ASSERT_NE(TablesOf(xls), nullptr);
  ASSERT_EQ(TablesOf(xls)->Count(), 1);
  EXPECT_EQ(TablesOf(xls)->Item(0).Name(), u"T0");
  bool traced = false;
  for (const auto& m : trace.Messages) traced = traced || m.find(u"pivot cache 3") != std::u16string::npos;
  EXPECT_TRUE(traced);
}

// A location off the sheet, or no range at all, makes the file invalid; the refusal names the
// table's part, its location element and the range.
TEST(XlsxPivot, LocationsPastTheSheetMakeTheFileInvalid) {
  for (const std::string location : {"A1:XFE3", "A1048577:B1048578", "nonsense", "C5:A1"}) {
    TXlsFile xls;
    try {
      Open(xls, Package({{0, CacheXml(WorksheetSource())}}, {TableXml("T", 0, location)}));
      ADD_FAILURE() << location << " opened";
    } catch (const ESarvexException& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("Error reading Excel records. File invalid. Part /xl/pivotTables/", 0), 0u) << what;
      EXPECT_NE(what.find(", element <location>: its range ref=\"" + location + "\" "), std::string::npos) << what;
    }
  }
}

// Inserted rows move the location on the table's sheet and the source on the source's sheet
// (named in any case), not elsewhere; the new position is what the next save writes.
TEST(XlsxPivot, LocationsAndSourcesFollowInsertedAndMovedCells) {
  TXlsFile xls;
  Open(xls, Package({{0, CacheXml(WorksheetSource("A5:D20", "dATA"))}}, {TableXml("T", 0, "B3:D7")}));
  xls.Set_ActiveSheet(1);
  xls.InsertAndCopyRange(TXlsCellRange(2, 1, 4, 1), 2, 1, 1, TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(SourceOf(xls), TXlsCellRange(7, 0, 22, 3)); // A8:D23
  EXPECT_EQ(LocationOf(xls), TXlsCellRange(2, 1, 6, 3));
  xls.Set_ActiveSheet(2);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(LocationOf(xls), TXlsCellRange(4, 1, 8, 3)); // B5:D9
  EXPECT_EQ(SourceOf(xls), TXlsCellRange(7, 0, 22, 3));
  // Columns inserted left of the table; rows deleted inside it.
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1048576, 1), 1, 1, 1, TVevInsertMode::InsertWholeColumns);
  EXPECT_EQ(LocationOf(xls), TXlsCellRange(4, 2, 8, 4));
  xls.DeleteRange(TXlsCellRange(6, 1, 7, 16384), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(LocationOf(xls), TXlsCellRange(4, 2, 6, 4));
  // A move takes a table lying wholly inside the moved cells.
  xls.MoveRange(TXlsCellRange(5, 3, 7, 5), 11, 4, 0);
  EXPECT_EQ(LocationOf(xls), TXlsCellRange(10, 3, 12, 5));

  TXlsFile back;
  Open(back, Saved(xls));
  EXPECT_EQ(LocationOf(back), TXlsCellRange(10, 3, 12, 5));
  EXPECT_EQ(SourceOf(back), TXlsCellRange(7, 0, 22, 3));
}

// A deletion that takes every row of a location or a source is refused before anything changes,
// naming the pivot table; a location or source pushed off the sheet raises too many rows.
TEST(XlsxPivot, EditsThePivotsCannotFollowAreRefusedFirst) {
  TXlsFile xls;
  Open(xls, Package({{0, CacheXml(WorksheetSource("A10:D12"))}}, {TableXml("Sales", 0, "A10:C12")}));
  for (int32_t sheet : {1, 2}) {
    xls.Set_ActiveSheet(sheet);
    xls.SetCellValue(20, 1, TCellValue(5.0));
  }
  const auto refused = [&](int32_t sheet, const TXlsCellRange& range, const char* what) {
    xls.Set_ActiveSheet(sheet);
    try {
      xls.DeleteRange(range, TVevInsertMode::InsertWholeRows);
      ADD_FAILURE() << what << ": not refused";
    } catch (const ESarvexException& e) {
      EXPECT_NE(std::string(e.what()).find("pivot table \"Sales\""), std::string::npos) << what << ": " << e.what();
    }
    EXPECT_EQ(xls.GetCellValue(20, 1).AsNumber(), 5.0) << what;
  };
  refused(2, TXlsCellRange(9, 1, 12, 16384), "location rows 9-12");
  refused(2, TXlsCellRange(5, 1, 30, 16384), "location rows 5-30");
  refused(1, TXlsCellRange(9, 1, 12, 16384), "source rows 9-12");
  EXPECT_EQ(LocationOf(xls), TXlsCellRange(9, 0, 11, 2));
  EXPECT_EQ(SourceOf(xls), TXlsCellRange(9, 0, 11, 3));

  // Rows deleted across the top of the source leave the rows that remain.
  xls.Set_ActiveSheet(1);
  xls.DeleteRange(TXlsCellRange(9, 1, 10, 16384), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(SourceOf(xls), TXlsCellRange(8, 0, 9, 3));

  TXlsFile bottom;
  Open(bottom, Package({{0, CacheXml(WorksheetSource())}}, {TableXml("Low", 0, "A1048570:C1048576")}));
  bottom.Set_ActiveSheet(2);
  try {
    bottom.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 10, TVevInsertMode::InsertWholeRows);
    ADD_FAILURE() << "not refused";
  } catch (const ESarvexException& e) {
    EXPECT_NE(std::string(e.what()).find("Too many rows (1048580)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(LocationOf(bottom), TXlsCellRange(1048569, 0, 1048575, 2));
}

// A sheet copied within the workbook shares the cache; into another workbook it takes a copy of
// the cache under an id free there. An XLS save leaves pivots out, naming them.
TEST(XlsxPivot, SheetCopiesCarryTheirTablesAndXlsSavesLeaveThemOut) {
  TXlsFile xls;
  Open(xls, Package({{3, CacheXml(WorksheetSource())}}, {TableXml("T", 3)}));
  xls.InsertAndCopySheets(2, 3, 1);
  ASSERT_NE(TablesOf(xls, 3), nullptr);
  EXPECT_EQ(TablesOf(xls, 3)->Item(0).Cache, &CachesOf(xls)->Item(0));

  TXlsFile other;
  Open(other, Package({{3, CacheXml(WorksheetSource("A1:A9"))}}, {TableXml("U", 3)}));
  const int32_t from[] = {2};
  other.InsertAndCopySheets(from, 1, &xls);
  ASSERT_EQ(CachesOf(other)->Count(), 2);
  EXPECT_EQ(TablesOf(other, 1)->Item(0).Get_CacheId(), 4);
  EXPECT_EQ(SourceOf(other, 1), TXlsCellRange(0, 0, 3, 2));

  TXlsFile back;
  Open(back, Saved(other));
  EXPECT_EQ(TablesOf(back, 1)->Item(0).Get_CacheId(), 4);
  EXPECT_EQ(TablesOf(back, 3)->Item(0).Get_CacheId(), 3);

  // XLS has no form for XLSX pivots: each table and cache is left out with a trace entry, and
  // the cells are written.
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Items;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Items.push_back(left->Description());
    }
  } trace;
  TMemoryStream xlsOut;
  {
    TSarvexTrace::TListenerScope scope(trace);
    xls.Save(xlsOut, TFileFormats::Xls);
  }
  EXPECT_EQ(trace.Items, (std::vector<std::u16string>{
                             u"pivot cache 3 (Sarvex does not convert pivot caches between the formats)",
                             u"pivot table \"T\" on sheet \"Report\" (Sarvex does not convert pivot tables between the formats)",
                             u"pivot table \"T\" on sheet \"Sheet3\" (Sarvex does not convert pivot tables between the formats)"}));
  EXPECT_GT(xlsOut.Size(), 0);
}

// A cache whose source is a defined name keeps that name in use.
TEST(XlsxPivot, NamedSourcesKeepTheirNamesInUse) {
  TXlsFile xls;
  Open(xls, Package({{0, CacheXml("<cacheSource type=\"worksheet\"><worksheetSource name=\"src\"/></cacheSource>")}},
                    {TableXml("T", 0)}, false,
                    "<definedNames><definedName name=\"Other\">Data!$A$1</definedName>"
                    "<definedName name=\"Src\">Data!$A$1:$C$4</definedName></definedNames>"));
  EXPECT_EQ(xls.GetUsedNamedRanges(), (std::vector<bool>{false, true}));
}

// A renamed source sheet keeps its caches on it: the saved source names the new sheet name, and
// the source still follows edits there. Caches on other sheets keep their sheet text.
TEST(XlsxPivot, SourcesFollowTheirSheetWhenItIsRenamed) {
  TXlsFile xls;
  Open(xls, Package({{0, CacheXml(WorksheetSource("A1:C4", "dATA"))}, {1, CacheXml(WorksheetSource("A1:B2", "Report"))}},
                    {TableXml("T", 0, "B3:D7"), TableXml("U", 1, "F3:G7")}));
  xls.Set_ActiveSheet(1);
  xls.Set_SheetName(u"Amounts 2026");
  EXPECT_EQ(CachesOf(xls)->Item(0).CacheSource()->WorksheetSource->Sheet, u"Amounts 2026");
  EXPECT_EQ(CachesOf(xls)->Item(1).CacheSource()->WorksheetSource->Sheet, u"Report");
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(SourceOf(xls), TXlsCellRange(1, 0, 4, 2));

  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader saved(in);
  const std::string cache = PartText(saved, u"/xl/pivotCache/pivotCacheDefinition1.xml");
  EXPECT_TRUE(Has(cache, "<worksheetSource ref=\"A2:C5\" sheet=\"Amounts 2026\" />")) << cache;
}

} // namespace file_XlsxPivotTest
