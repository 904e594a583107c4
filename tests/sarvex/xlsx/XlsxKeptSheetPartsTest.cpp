// Parts an XLSX workbook keeps as read and writes back: connections, query tables (of a sheet and
// of a table), slicers and timelines with the workbook's caches, OLE objects and ActiveX controls
// with the parts they relate to; the relationship numbers they take, the edits and the XLS save
// that cannot carry them, and packages whose relationships point back at themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionText.h"
#include "MissingRequirement.h"
#include "SheetPartPackage.h"
#include "XlsxBytes.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxKeptSheetPartsTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::Utf16ToUtf8;
using sarvex::test::PartText;

namespace {

using sarvex::test::Open;
using sarvex::test::PartText;
using sarvex::test::Saved;

const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string Rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string X15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
const std::string Mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::u16string OfficeRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

const TOpenXmlNamespaces& Ns() { return TOpenXmlNamespaces::GetNamespaces(false); }

struct TPart {
  std::u16string Name;
  std::u16string ContentType;
  std::string Bytes;
};
struct TRel {
  std::u16string Source;
  std::u16string Target;
  std::u16string Type;
  std::u16string Id;
};

// A one-sheet package: the workbook part (with the extension list given), the sheet part (sheet
// children after its sheetData), and the other parts and relationships given.
std::vector<uint8_t> Package(const std::string& workbookExt, const std::string& sheetChildren,
                             const std::vector<TPart>& parts, const std::vector<TRel>& rels) {
  TMemoryStream s;
  {
    TPackageWriter p(s);
    const auto part = [&](const TPart& x) {
      auto w = p.CreatePart(x.Name, x.ContentType);
      w->GetStream().Write(x.Bytes.data(), static_cast<int32_t>(x.Bytes.size()));
    };
    part({u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
          "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rels +
              "\"><sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + workbookExt + "</workbook>"});
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, Ns().OfficeDocumentRelType, u"rId1");
    part({u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
          "<worksheet xmlns=\"" + Main + "\" xmlns:r=\"" + Rels + "\" xmlns:mc=\"" + Mc +
              "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
              "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row></sheetData>" +
              sheetChildren + "</worksheet>"});
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, Ns().WorksheetRelType, u"rId1");
    for (const TPart& x : parts) part(x);
    for (const TRel& r : rels) p.CreateRelationship(r.Source, r.Target, 0, r.Type, r.Id);
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

// An empty element as the reader gives it back ("<a />" for "<a/>").
std::string Same(std::string xml) {
  for (size_t at; (at = xml.find(" />")) != std::string::npos;) xml.erase(at, 1);
  return xml;
}
std::string Same(const std::u16string& xml) { return Same(Utf16ToUtf8(xml)); }

// The text after the XML declaration a kept part is written with, empty elements as read.
std::string Body(const std::string& text) {
  const size_t end = text.find("?>\r\n");
  return Same(end == std::string::npos ? text : text.substr(end + 4));
}

// "id type target" of every relationship of the part, in id order.
std::vector<std::string> RelsOf(TPackageReader& package, std::u16string_view part) {
  std::vector<std::string> out;
  for (const auto& rel : package.GetRelations(part).Items()) {
    const std::u16string type = rel.RelType.substr(rel.RelType.rfind(u'/') + 1);
    out.push_back(Utf16ToUtf8(rel.Id + u" " + type + u" " + rel.Target));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TSheet& SheetOf(TXlsFile& xls) { return *sarvex::test::ModelOf(xls).Sheets->Get_Item(0); }

std::u16string U(const std::string& s) { return morvaine::runtime::Utf8ToUtf16(s); }

const std::string QueryA = "<queryTable xmlns=\"" + Main + "\" name=\"A\" connectionId=\"1\"/>";
const std::string QueryB = "<queryTable xmlns=\"" + Main + "\" name=\"B\" connectionId=\"2\" autoFormatId=\"16\"/>";
const std::string QueryT = "<queryTable xmlns=\"" + Main + "\" name=\"T\" connectionId=\"1\"/>";
const std::string Connections = "<connections xmlns=\"" + Main + "\"><connection id=\"1\" name=\"c\" type=\"1\"/></connections>";

TPart QueryPart(std::u16string name, const std::string& xml) {
  return {std::move(name), u"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml", xml};
}

} // namespace

// Two query tables of the sheet, in relationship order, and one behind a table, with the
// workbook's connections; a relationship of the sheet to itself and a second relationship to a
// query table already read add nothing. The save writes each once, the table's related from the
// table part as its first relationship, and the connections part takes the number after the
// custom XML items.
TEST(XlsxKeptSheetParts, QueryTablesAndConnectionsSurviveASave) {
  const std::u16string query = Ns().QueryTableRelType;
  const std::string table = "<table xmlns=\"" + Main + "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:B2\" "
                            "tableType=\"queryTable\" connectionId=\"1\"><tableColumns count=\"2\">"
                            "<tableColumn id=\"1\" name=\"1\" queryTableFieldId=\"1\"/>"
                            "<tableColumn id=\"2\" name=\"2\" queryTableFieldId=\"2\"/></tableColumns></table>";
  TXlsFile xls;
  Open(xls, Package("", "<tableParts count=\"1\"><tablePart r:id=\"rId9\"/></tableParts>",
                    {QueryPart(u"/xl/queryTables/queryTable1.xml", QueryA),
                     QueryPart(u"/xl/queryTables/queryTable2.xml", QueryB),
                     QueryPart(u"/xl/queryTables/queryTable3.xml", QueryT),
                     {u"/xl/tables/table1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", table},
                     {u"/xl/connections.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml", Connections},
                     {u"/customXml/item1.xml", u"application/xml", "<a/>"}},
                    {{u"/xl/worksheets/sheet1.xml", u"../queryTables/queryTable1.xml", query, u"rId2"},
                     {u"/xl/worksheets/sheet1.xml", u"../queryTables/queryTable2.xml", query, u"rId3"},
                     {u"/xl/worksheets/sheet1.xml", u"../queryTables/queryTable2.xml", query, u"rId4"},
                     {u"/xl/worksheets/sheet1.xml", u"sheet1.xml", query, u"rId5"},
                     {u"/xl/worksheets/sheet1.xml", u"../tables/table1.xml", Ns().TableRelType, u"rId9"},
                     {u"/xl/tables/table1.xml", u"../queryTables/queryTable3.xml", query, u"rId1"},
                     {u"/xl/workbook.xml", u"connections.xml", Ns().ConnectionsRelType, u"rId5"},
                     {u"/xl/workbook.xml", u"../customXml/item1.xml", Ns().CustomXmlRelType, u"rId6"}}));
  const TSheet& sheet = SheetOf(xls);
  ASSERT_TRUE(sheet.XlsxParts);
  ASSERT_EQ(sheet.XlsxParts->QueryTables.Get_Count(), 2);
  EXPECT_EQ(Same(sheet.XlsxParts->QueryTables.Get_Item(0).Xml), QueryA);
  EXPECT_EQ(Same(sheet.XlsxParts->QueryTables.Get_Item(1).Xml), QueryB);
  ASSERT_TRUE(sheet.Tables->Item(0).QueryTable);
  EXPECT_EQ(Same(sheet.Tables->Item(0).QueryTable->Xml), QueryT);

  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader saved(in);
  // The table part is written first, with the query table behind it; the sheet's follow.
  EXPECT_EQ(Body(PartText(saved, u"/xl/queryTables/queryTable1.xml")), QueryT);
  EXPECT_EQ(Body(PartText(saved, u"/xl/queryTables/queryTable2.xml")), QueryA);
  EXPECT_EQ(Body(PartText(saved, u"/xl/queryTables/queryTable3.xml")), QueryB);
  EXPECT_FALSE(saved.PartExists(u"/xl/queryTables/queryTable4.xml"));
  EXPECT_EQ(RelsOf(saved, u"/xl/tables/table1.xml"), std::vector<std::string>{"flId1 queryTable ../queryTables/queryTable1.xml"});
  EXPECT_EQ(RelsOf(saved, u"/xl/worksheets/sheet1.xml"),
            (std::vector<std::string>{"flId1 table ../tables/table1.xml", "flId2 queryTable ../queryTables/queryTable2.xml",
                                      "flId3 queryTable ../queryTables/queryTable3.xml"}));
  EXPECT_EQ(Body(PartText(saved, u"/xl/connections.xml")), Connections);
  // One sheet, no links, one custom XML item: the item takes 7, the connections 1 + 0 + 1 + 0 + 0 + 7.
  std::vector<std::string> workbook;
  for (const std::string& rel : RelsOf(saved, u"/xl/workbook.xml"))
    if (rel.find("customXml") != std::string::npos || rel.find("connections") != std::string::npos) workbook.push_back(rel);
  EXPECT_EQ(workbook, (std::vector<std::string>{"flId7 customXml ../customXml/item1.xml", "flId9 connections connections.xml"}));

  TXlsFile back;
  Open(back, bytes);
  ASSERT_TRUE(SheetOf(back).XlsxParts);
  EXPECT_EQ(SheetOf(back).XlsxParts->QueryTables.Get_Count(), 2);
  EXPECT_TRUE(SheetOf(back).Tables->Item(0).QueryTable);
  EXPECT_EQ(Same(sarvex::test::ModelOf(back).Globals->XlsxConnections), Connections);
}

// Slicers of both lists and timelines of a sheet, with the workbook's slicer caches of both kinds,
// its timeline caches and a kept extension between them: every text comes back in order, the
// sheet part names them in its extension list and the workbook part its caches, with the numbers
// the workbook part's plan gives.
TEST(XlsxKeptSheetParts, SlicersAndTimelinesSurviveASave) {
  const std::string slicer1 = "<slicers xmlns=\"" + X14 + "\"><slicer name=\"s1\" cache=\"Slicer_a\"/></slicers>";
  const std::string slicer2 = "<slicers xmlns=\"" + X14 + "\"><slicer name=\"s2\" cache=\"Slicer_b\"/></slicers>";
  const std::string slicer3 = "<slicers xmlns=\"" + X14 + "\"><slicer name=\"s3\" cache=\"Slicer_c\"/></slicers>";
  const std::string timeline = "<timelines xmlns=\"" + X15 + "\"><timeline name=\"t\" cache=\"Timeline_d\"/></timelines>";
  const std::string cache2010 = "<slicerCacheDefinition xmlns=\"" + X14 + "\" name=\"Slicer_a\" sourceName=\"a\"/>";
  const std::string cache2013 = "<slicerCacheDefinition xmlns=\"" + X14 + "\" name=\"Slicer_c\" sourceName=\"c\"/>";
  const std::string timelineCache = "<timelineCacheDefinition xmlns=\"" + X15 + "\" name=\"Timeline_d\"/>";
  const std::u16string slicerType = u"http://schemas.microsoft.com/office/2007/relationships/slicer";
  const std::u16string slicerCacheType = u"http://schemas.microsoft.com/office/2007/relationships/slicerCache";
  const std::u16string timelineType = u"http://schemas.microsoft.com/office/2011/relationships/timeline";
  const std::u16string timelineCacheType = u"http://schemas.microsoft.com/office/2011/relationships/timelineCache";
  const std::string sheetExt =
      "<extLst><ext uri=\"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}\" xmlns:x14=\"" + X14 +
      "\"><x14:slicerList><x14:slicer r:id=\"rId2\"/><x14:slicer r:id=\"rId3\"/><x14:slicer r:id=\"rId2\"/>"
      "</x14:slicerList></ext><ext uri=\"{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}\" xmlns:x15=\"" + X15 +
      "\"><x14:slicerList xmlns:x14=\"" + X14 + "\"><x14:slicer r:id=\"rId4\"/></x14:slicerList></ext>"
      "<ext uri=\"{7E03D99C-DC04-49d9-9315-930204A7B6E9}\" xmlns:x15=\"" + X15 +
      "\"><x15:timelineRefs><x15:timelineRef r:id=\"rId5\"/></x15:timelineRefs></ext></extLst>";
  const std::string workbookExt =
      "<extLst><ext uri=\"{BBE1A952-AA13-448e-AADC-164F8A28A991}\" xmlns:x14=\"" + X14 +
      "\"><x14:slicerCaches><x14:slicerCache r:id=\"rId7\"/></x14:slicerCaches></ext>"
      "<ext uri=\"{46BE6895-7355-4a93-B00E-2C351335B9C9}\" xmlns:x15=\"" + X15 +
      "\"><x15:slicerCaches xmlns:x14=\"" + X14 + "\"><x14:slicerCache r:id=\"rId8\"/></x15:slicerCaches></ext>"
      "<ext uri=\"{11111111-2222-3333-4444-555555555555}\"><kept xmlns=\"urn:k\"/></ext>"
      "<ext uri=\"{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}\" xmlns:x15=\"" + X15 +
      "\"><x15:timelineCacheRefs><x15:timelineCacheRef r:id=\"rId9\"/></x15:timelineCacheRefs></ext></extLst>";
  TXlsFile xls;
  Open(xls, Package(workbookExt, sheetExt,
                    {{u"/xl/slicers/slicer1.xml", u"application/vnd.ms-excel.slicer+xml", slicer1},
                     {u"/xl/slicers/slicer2.xml", u"application/vnd.ms-excel.slicer+xml", slicer2},
                     {u"/xl/slicers/slicer3.xml", u"application/vnd.ms-excel.slicer+xml", slicer3},
                     {u"/xl/timelines/timeline1.xml", u"application/vnd.ms-excel.timeline+xml", timeline},
                     {u"/xl/slicerCaches/slicerCache1.xml", u"application/vnd.ms-excel.slicerCache+xml", cache2010},
                     {u"/xl/slicerCaches/slicerCache2.xml", u"application/vnd.ms-excel.slicerCache+xml", cache2013},
                     {u"/xl/timelineCaches/timelineCache1.xml", u"application/vnd.ms-excel.timelineCache+xml", timelineCache}},
                    {{u"/xl/worksheets/sheet1.xml", u"../slicers/slicer1.xml", slicerType, u"rId2"},
                     {u"/xl/worksheets/sheet1.xml", u"../slicers/slicer2.xml", slicerType, u"rId3"},
                     {u"/xl/worksheets/sheet1.xml", u"../slicers/slicer3.xml", slicerType, u"rId4"},
                     {u"/xl/worksheets/sheet1.xml", u"../timelines/timeline1.xml", timelineType, u"rId5"},
                     {u"/xl/workbook.xml", u"slicerCaches/slicerCache1.xml", slicerCacheType, u"rId7"},
                     {u"/xl/workbook.xml", u"slicerCaches/slicerCache2.xml", slicerCacheType, u"rId8"},
                     {u"/xl/workbook.xml", u"timelineCaches/timelineCache1.xml", timelineCacheType, u"rId9"}}));
  const TXlsxKeptSheetParts& parts = *SheetOf(xls).XlsxParts;
  ASSERT_EQ(parts.Slicers.size(), 2u);
  EXPECT_EQ(Same(parts.Slicers[1]), slicer2);
  ASSERT_EQ(parts.TableSlicers.size(), 1u);
  ASSERT_EQ(parts.Timelines.Get_Count(), 1);

  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader saved(in);
  for (const auto& [name, xml] : std::vector<std::pair<std::u16string, std::string>>{
           {u"/xl/slicers/slicer1.xml", slicer1}, {u"/xl/slicers/slicer2.xml", slicer2},
           {u"/xl/slicers/slicer3.xml", slicer3}, {u"/xl/timelines/timeline1.xml", timeline},
           {u"/xl/slicerCaches/slicerCache1.xml", cache2010}, {u"/xl/slicerCaches/slicerCache2.xml", cache2013},
           {u"/xl/timelineCaches/timelineCache1.xml", timelineCache}})
    EXPECT_EQ(Body(PartText(saved, name)), xml) << Utf16ToUtf8(name);
  EXPECT_EQ(RelsOf(saved, u"/xl/worksheets/sheet1.xml"),
            (std::vector<std::string>{"flId1 slicer ../slicers/slicer1.xml", "flId2 slicer ../slicers/slicer2.xml",
                                      "flId3 slicer ../slicers/slicer3.xml", "flId4 timeline ../timelines/timeline1.xml"}));
  const std::string sheetXml = PartText(saved, u"/xl/worksheets/sheet1.xml");
  const size_t slicers = sheetXml.find("{A8765BA9"), tableSlicers = sheetXml.find("{3A4CF648"),
               timelines = sheetXml.find("{7E03D99C");
  ASSERT_NE(timelines, std::string::npos) << sheetXml;
  EXPECT_LT(slicers, tableSlicers);
  EXPECT_LT(tableSlicers, timelines);
  EXPECT_NE(sheetXml.find("<x14:slicer r:id=\"flId3\""), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("<x15:timelineRef r:id=\"flId4\""), std::string::npos) << sheetXml;
  // One sheet, nothing else: slicer caches from 1 + 9, timeline caches from 1 + 2 + 10.
  const std::string workbookXml = PartText(saved, u"/xl/workbook.xml");
  const size_t first = workbookXml.find("<x14:slicerCache r:id=\"flId10\""),
               second = workbookXml.find("<x14:slicerCache r:id=\"flId11\""), kept = workbookXml.find("urn:k"),
               refs = workbookXml.find("<x15:timelineCacheRef r:id=\"flId13\"");
  ASSERT_NE(refs, std::string::npos) << workbookXml;
  EXPECT_LT(first, second);
  EXPECT_LT(second, kept);
  EXPECT_LT(kept, refs);
  std::vector<std::string> caches;
  for (const std::string& rel : RelsOf(saved, u"/xl/workbook.xml"))
    if (rel.find("Cache") != std::string::npos) caches.push_back(rel);
  EXPECT_EQ(caches, (std::vector<std::string>{"flId10 slicerCache slicerCaches/slicerCache1.xml",
                                              "flId11 slicerCache slicerCaches/slicerCache2.xml",
                                              "flId13 timelineCache timelineCaches/timelineCache1.xml"}));

  TXlsFile back;
  Open(back, bytes);
  EXPECT_EQ(SheetOf(back).XlsxParts->SlicerCount(), 3);
  EXPECT_EQ(sarvex::test::ModelOf(back).Globals->TimelineCaches.size(), 1u);
}

namespace {

const std::string Xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::u16string ControlType = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/control";
const std::u16string ActiveXBinType = u"http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary";

// A sheet with an embedded object (shown as an icon, its picture and anchor in objectPr, inside
// the markup-compatibility block Excel writes), a linked one without a part, an ActiveX control
// whose part relates to its binary and back to itself, and a form control when asked for.
std::vector<uint8_t> ObjectsPackage(bool formControl = false) {
  const std::string sheet =
      "<mc:AlternateContent><mc:Choice Requires=\"x14\" xmlns:x14=\"" + X14 + "\"><oleObjects>"
      "<mc:AlternateContent><mc:Choice Requires=\"x14\"><oleObject progId=\"Word.Document.8\" "
      "dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" r:id=\"rId2\"><objectPr defaultSize=\"0\" autoPict=\"0\" "
      "r:id=\"rId3\"><anchor moveWithCells=\"1\"><from><xdr:col xmlns:xdr=\"" + Xdr + "\">1</xdr:col></from>"
      "</anchor></objectPr></oleObject></mc:Choice><mc:Fallback><oleObject progId=\"Word.Document.8\" "
      "shapeId=\"1025\" r:id=\"rId2\"/></mc:Fallback></mc:AlternateContent>"
      "<oleObject progId=\"Excel.Sheet.8\" link=\"[1]!'!x'\" oleUpdate=\"OLEUPDATE_ALWAYS\" shapeId=\"1026\"/>"
      "</oleObjects></mc:Choice></mc:AlternateContent>"
      "<controls><control shapeId=\"1027\" r:id=\"rId4\" name=\"CommandButton1\"/>" +
      std::string(formControl ? "<control shapeId=\"1028\" r:id=\"rId5\" name=\"Check Box 1\"/>" : "") +
      "</controls>";
  return Package(
      "", sheet,
      {{u"/xl/embeddings/oleObject1.bin", u"application/vnd.openxmlformats-officedocument.oleObject", "OLE\x01\x02"},
       {u"/xl/media/image1.emf", u"image/x-emf", "EMF-bytes"},
       {u"/xl/activeX/activeX1.xml", u"application/vnd.ms-office.activeX+xml", "<ax:ocx xmlns:ax=\"urn:ax\"/>"},
       {u"/xl/activeX/activeX1.bin", u"application/vnd.ms-office.activeX", "AXBIN"},
       {u"/xl/ctrlProps/ctrlProp1.xml", u"application/vnd.ms-excel.controlproperties+xml",
        "<formControlPr xmlns=\"" + X14 + "\" objectType=\"CheckBox\"/>"}},
      {{u"/xl/worksheets/sheet1.xml", u"../embeddings/oleObject1.bin", Ns().OleObjectRelType, u"rId2"},
       {u"/xl/worksheets/sheet1.xml", u"../media/image1.emf", Ns().ImageRelType, u"rId3"},
       {u"/xl/worksheets/sheet1.xml", u"../activeX/activeX1.xml", ControlType, u"rId4"},
       {u"/xl/worksheets/sheet1.xml", u"../ctrlProps/ctrlProp1.xml", OfficeRel + u"ctrlProp", u"rId5"},
       {u"/xl/activeX/activeX1.xml", u"activeX1.bin", ActiveXBinType, u"rId1"},
       {u"/xl/activeX/activeX1.xml", u"activeX1.xml", ControlType, u"rId2"}});
}

} // namespace

// The objects are read under their shape ids, the parts kept whole (a part relating to itself
// read once); a form control is left to its own reader and named by every save.
TEST(XlsxKeptSheetParts, OleObjectsAndActiveXControlsAreKeptWhole) {
  TXlsFile xls;
  Open(xls, ObjectsPackage());
  const TSheet& sheet = SheetOf(xls);
  ASSERT_TRUE(sheet.XlsxParts);
  const auto& controls = sheet.XlsxParts->Controls;
  ASSERT_EQ(controls.size(), 3u);
  const TControlDefinition& icon = *controls.at(1025);
  EXPECT_FALSE(icon.IsControl);
  EXPECT_TRUE(icon.DisplayAsIcon);
  EXPECT_EQ(icon.ProgId, u"Word.Document.8");
  ASSERT_TRUE(icon.KeptParts && icon.Properties);
  EXPECT_FALSE(icon.Properties->DefaultSize);
  EXPECT_EQ(icon.Properties->Cf, u"pict");
  ASSERT_TRUE(icon.Properties->PictureData);
  EXPECT_EQ(icon.Properties->PictureTarget, u"/xl/media/image1.emf");
  EXPECT_NE(icon.Properties->AnchorXml.find(u"moveWithCells"), std::u16string::npos);
  const TControlDefinition& linked = *controls.at(1026);
  EXPECT_EQ(linked.OleUpdate, u"OLEUPDATE_ALWAYS");
  EXPECT_FALSE(linked.KeptParts);
  const TControlDefinition& button = *controls.at(1027);
  EXPECT_TRUE(button.IsControl);
  EXPECT_EQ(button.Name, u"CommandButton1");
  const auto& tree = static_cast<const TPartsAndRelationships&>(*button.KeptParts);
  ASSERT_EQ(tree.Children->size(), 2u);

  TXlsFile withForm;
  Open(withForm, ObjectsPackage(true));
  const std::string error = sarvex::test::WhatOf([&] { Saved(withForm); });
  EXPECT_NE(error.find("form controls on sheet \"S1\""), std::string::npos) << error;
}

// The objects save: the sheet names each under its shape id, the
// fallback with the same id as the choice, and every kept part comes back byte for byte, the
// ActiveX part with its binary and the relationship to itself.
TEST(XlsxKeptSheetParts, OleObjectsAndActiveXControlsSurviveASave) {
  TXlsFile xls;
  Open(xls, ObjectsPackage());
  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader saved(in);
  const std::string sheetXml = PartText(saved, u"/xl/worksheets/sheet1.xml");
  EXPECT_NE(sheetXml.find("<oleObject progId=\"Word.Document.8\" dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" "
                          "r:id=\"flId1\"><objectPr defaultSize=\"0\" autoPict=\"0\" r:id=\"flId2\"><anchor"),
            std::string::npos)
      << sheetXml;
  EXPECT_NE(sheetXml.find("<mc:Fallback><oleObject progId=\"Word.Document.8\" dvAspect=\"DVASPECT_ICON\" "
                          "shapeId=\"1025\" r:id=\"flId1\" /></mc:Fallback>"),
            std::string::npos)
      << sheetXml;
  EXPECT_NE(sheetXml.find("<controls>"), std::string::npos) << sheetXml;
  EXPECT_NE(sheetXml.find("name=\"CommandButton1\" shapeId=\"1027\" r:id=\"flId3\""), std::string::npos) << sheetXml;
  EXPECT_EQ(RelsOf(saved, u"/xl/worksheets/sheet1.xml"),
            (std::vector<std::string>{"flId1 oleObject ../embeddings/oleObject1.bin", "flId2 image ../media/image1.emf",
                                      "flId3 control ../activeX/activeX1.xml"}));
  EXPECT_EQ(PartText(saved, u"/xl/embeddings/oleObject1.bin"), "OLE\x01\x02");
  EXPECT_EQ(PartText(saved, u"/xl/media/image1.emf"), "EMF-bytes");
  EXPECT_EQ(PartText(saved, u"/xl/activeX/activeX1.bin"), "AXBIN");
  EXPECT_EQ(RelsOf(saved, u"/xl/activeX/activeX1.xml"),
            (std::vector<std::string>{"rId1 activeXControlBinary activeX1.bin", "rId2 control activeX1.xml"}));

  TXlsFile back;
  Open(back, bytes);
  ASSERT_TRUE(SheetOf(back).XlsxParts);
  EXPECT_EQ(SheetOf(back).XlsxParts->OleObjectCount(), 2);
  EXPECT_EQ(SheetOf(back).XlsxParts->ActiveXControlCount(), 1);
}

// Many objects naming one part hold its bytes once, and it is written once.
TEST(XlsxKeptSheetParts, ObjectsSharingAPartHoldItOnce) {
  std::string objects;
  for (int i = 0; i < 50; ++i)
    objects += "<oleObject progId=\"Package\" shapeId=\"" + std::to_string(2000 + i) + "\" r:id=\"rId2\"/>";
  TXlsFile xls;
  Open(xls, Package("", "<oleObjects>" + objects + "</oleObjects>",
                    {{u"/xl/embeddings/oleObject1.bin", u"application/vnd.openxmlformats-officedocument.oleObject",
                      std::string(100000, 'x')}},
                    {{u"/xl/worksheets/sheet1.xml", u"../embeddings/oleObject1.bin", Ns().OleObjectRelType, u"rId2"}}));
  const auto& controls = SheetOf(xls).XlsxParts->Controls;
  ASSERT_EQ(controls.size(), 50u);
  const auto data = [](const TControlDefinition& d) {
    return static_cast<const TPartsAndRelationships&>(*d.KeptParts).Data.get();
  };
  for (const auto& entry : controls) EXPECT_EQ(data(*entry.second), data(*controls.begin()->second));
  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader saved(in);
  EXPECT_EQ(RelsOf(saved, u"/xl/worksheets/sheet1.xml").size(), 50u);
  EXPECT_FALSE(saved.PartExists(u"/xl/embeddings/oleObject2.bin"));
}

// An object whose shape id another object of the sheet already gave, or that gives none, cannot be
// kept beside it: the one left out is named on the trace, not dropped unseen.
TEST(XlsxKeptSheetParts, ObjectsLeftOutForTheirShapeIdAreTraced) {
  struct TTrace : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
  } trace;
  TSarvexTrace::TListenerScope scope(trace);
  TXlsFile xls;
  Open(xls, Package("",
                    "<oleObjects><oleObject progId=\"First\" shapeId=\"2000\"/><oleObject progId=\"Second\" "
                    "shapeId=\"2000\"/><oleObject progId=\"None\"/></oleObjects>",
                    {}, {}));
  ASSERT_EQ(SheetOf(xls).XlsxParts->Controls.size(), 1u);
  EXPECT_EQ(SheetOf(xls).XlsxParts->Controls.at(2000)->ProgId, u"Second");
  int traced = 0;
  for (const std::u16string& m : trace.Messages) traced += m.find(u"OLE object") != std::u16string::npos;
  EXPECT_EQ(traced, 2);
}

// Opened with missing parts tolerated, an object whose part or picture is missing saves with no
// relationship id left dangling and no empty part: every id the sheet names is one of its
// relationships.
TEST(XlsxKeptSheetParts, ObjectsWhosePartsAreMissingSaveWithoutDanglingIds) {
  const std::string objects =
      "<oleObjects><oleObject progId=\"Package\" shapeId=\"2000\" r:id=\"rId2\"><objectPr r:id=\"rId3\">"
      "<anchor/></objectPr></oleObject></oleObjects>";
  TXlsFile xls;
  xls.ErrorActions &= static_cast<TExcelFileErrorActions>(~ErrorAction::ErrorOnMissingPart);
  Open(xls, Package("", objects, {},
                    {{u"/xl/worksheets/sheet1.xml", u"../embeddings/gone.bin", Ns().OleObjectRelType, u"rId2"},
                     {u"/xl/worksheets/sheet1.xml", u"../media/gone.emf", Ns().ImageRelType, u"rId3"}}));
  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream in(bytes);
  TPackageReader saved(in);
  const std::string sheetXml = PartText(saved, u"/xl/worksheets/sheet1.xml");
  std::vector<std::string> ids;
  for (const auto& rel : saved.GetRelations(u"/xl/worksheets/sheet1.xml").Items()) ids.push_back(Utf16ToUtf8(rel.Id));
  for (size_t at = 0; (at = sheetXml.find("r:id=\"", at)) != std::string::npos;) {
    at += 6;
    const std::string id = sheetXml.substr(at, sheetXml.find('"', at) - at);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id << " in " << sheetXml;
  }
  EXPECT_FALSE(saved.PartExists(u"/xl/media/gone.emf"));
}

// Parts related in a chain far deeper than any real package are refused as an invalid file rather
// than walked one call deeper per part; a chain of a few parts is kept whole.
TEST(XlsxKeptSheetParts, ARelationshipChainTooDeepMakesTheFileInvalid) {
  const std::u16string OleType = u"application/vnd.openxmlformats-officedocument.oleObject";
  const auto chain = [&](int length) {
    std::vector<TPart> parts;
    std::vector<TRel> rels{{u"/xl/worksheets/sheet1.xml", u"../embeddings/p1.bin", Ns().OleObjectRelType, u"rId2"}};
    for (int i = 1; i <= length; ++i) {
      const std::u16string n = U(std::to_string(i));
      parts.push_back({u"/xl/embeddings/p" + n + u".bin", OleType, "x"});
      if (i < length)
        rels.push_back({u"/xl/embeddings/p" + n + u".bin", u"p" + U(std::to_string(i + 1)) + u".bin",
                        Ns().OleObjectRelType, u"rId1"});
    }
    return Package("", "<oleObjects><oleObject progId=\"Package\" shapeId=\"2000\" r:id=\"rId2\"/></oleObjects>",
                   parts, rels);
  };
  TXlsFile shallow;
  Open(shallow, chain(5));
  const auto* tree =
      static_cast<const TPartsAndRelationships*>(SheetOf(shallow).XlsxParts->Controls.at(2000)->KeptParts.get());
  int depth = 0;
  for (; tree; ++depth) tree = tree->Children->empty() ? nullptr : tree->Children->front().get();
  EXPECT_EQ(depth, 5);

  TXlsFile deep;
  const std::string error = sarvex::test::WhatOf([&] { Open(deep, chain(200)); });
  EXPECT_NE(error.find("invalid"), std::string::npos) << error;
}

// Sarvex does not convert the parts to XLS: an XLS save leaves each out, one trace entry per item,
// and writes the cells; a sheet copy that would leave slicers behind is refused, while inserted
// rows move the objects.
TEST(XlsxKeptSheetParts, XlsSavesLeaveThemOutAndEditsThatCannotCarryThemAreRefused) {
  TXlsFile xls;
  Open(xls, ObjectsPackage());
  TSheet& sheet = SheetOf(xls);
  sheet.XlsxParts->QueryTables.Add(TXlsxQueryTable::Create(U(QueryA)));
  sheet.XlsxParts->Slicers.push_back(u"<slicers/>");
  sarvex::test::ModelOf(xls).Globals->XlsxConnections = U(Connections);
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
    }
  } trace;
  {
    TSarvexTrace::TListenerScope scope(trace);
    EXPECT_EQ(sarvex::test::WhatOf([&] { Saved(xls, TFileFormats::Xls); }), "(no error)");
  }
  for (const std::u16string member : {u"slicers", u"query table \"A\"", u"data connection \"c\""})
    EXPECT_EQ(std::count(trace.Members.begin(), trace.Members.end(), member), 1) << Utf16ToUtf8(member);
  const auto kind = [&](std::u16string_view prefix) {
    return std::count_if(trace.Members.begin(), trace.Members.end(),
                         [&](const std::u16string& m) { return m.starts_with(prefix); });
  };
  EXPECT_EQ(kind(u"OLE object"), static_cast<int64_t>(sheet.XlsxParts->OleObjectCount()));
  EXPECT_EQ(kind(u"ActiveX control"), static_cast<int64_t>(sheet.XlsxParts->ActiveXControlCount()));
  EXPECT_EQ(sarvex::test::WhatOf(
                [&] { xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows); }),
            "(no error)");
  const std::string copy = sarvex::test::WhatOf([&] { xls.InsertAndCopySheets(1, 2, 1, nullptr); });
  EXPECT_NE(copy.find("slicers on sheet"), std::string::npos) << copy;
  EXPECT_EQ(xls.Get_SheetCount(), 1);
}

// A sheet without slicers, timelines or objects copies with its query tables, each copy its own.
TEST(XlsxKeptSheetParts, ASheetCopyCarriesItsQueryTables) {
  TXlsFile xls;
  Open(xls, Package("", "", {QueryPart(u"/xl/queryTables/queryTable1.xml", QueryA)},
                    {{u"/xl/worksheets/sheet1.xml", u"../queryTables/queryTable1.xml", Ns().QueryTableRelType, u"rId2"}}));
  xls.InsertAndCopySheets(1, 2, 1, nullptr);
  TWorkbook& model = sarvex::test::ModelOf(xls);
  const TSheet& copy = *model.Sheets->Get_Item(1);
  ASSERT_TRUE(copy.XlsxParts);
  ASSERT_EQ(copy.XlsxParts->QueryTables.Get_Count(), 1);
  EXPECT_NE(&copy.XlsxParts->QueryTables.Get_Item(0), &model.Sheets->Get_Item(0)->XlsxParts->QueryTables.Get_Item(0));
  EXPECT_EQ(Same(copy.XlsxParts->QueryTables.Get_Item(0).Xml), QueryA);
}

namespace {

const std::u16string VmlType = u"application/vnd.openxmlformats-officedocument.vmlDrawing";

// A legacy picture shape as Excel writes one for an OLE object: no objectPr, the picture and the
// anchor only in the VML part.
std::string PictShape(int id, int rel, const std::string& anchor, bool sizeWithCells) {
  return "<v:shape id=\"_x0000_s" + std::to_string(id) +
         "\" type=\"#_x0000_t75\" style=\"position:absolute;margin-left:1pt;width:50pt;height:40pt\">"
         "<v:imagedata o:relid=\"rId" + std::to_string(rel) + "\" o:title=\"\"/><x:ClientData ObjectType=\"Pict\">" +
         (sizeWithCells ? "<x:SizeWithCells/>" : "") + "<x:Anchor>" + anchor + "</x:Anchor><x:CF>Pict</x:CF>"
         "</x:ClientData></v:shape>";
}

// Two embedded objects shown by legacy pictures, and a note on A1 whose box the drawing numbers
// itself (taking the first shape id of the sheet, which the first object also gives).
// With mirror, a DrawingML drawing holds the hidden shape Excel 2010 writes beside the legacy
// picture of the second object.
std::vector<uint8_t> LegacyPicturePackage(bool mirror = false) {
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shapetype id=\"_x0000_t75\" o:spt=\"75\" "
      "coordsize=\"21600,21600\"/>" +
      PictShape(1025, 1, "3, 0, 4, 0, 5, 10, 8, 5", false) + PictShape(1030, 2, "0, 0, 10, 0, 2, 0, 12, 0", true) +
      "<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t202\" style=\"position:absolute;visibility:hidden\">"
      "<x:ClientData ObjectType=\"Note\"><x:Anchor>1, 15, 0, 2, 3, 15, 3, 13</x:Anchor><x:Row>0</x:Row>"
      "<x:Column>0</x:Column></x:ClientData></v:shape></xml>";
  const std::string comments = "<comments xmlns=\"" + Main + "\"><authors><author>a</author></authors><commentList>"
                               "<comment ref=\"A1\" authorId=\"0\"><text><t>note</t></text></comment></commentList>"
                               "</comments>";
  const std::string drawing =
      "<xdr:wsDr xmlns:xdr=\"" + Xdr + "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:mc=\"" + Mc + "\"><mc:AlternateContent><mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/"
      "drawing/2010/main\" Requires=\"a14\"><xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0"
      "</xdr:colOff><xdr:row>10</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col>"
      "<xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp macro=\"\" "
      "textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"1030\" name=\"Object 6\" hidden=\"1\"><a:extLst><a:ext "
      "uri=\"{63B3BB69-23CF-44E3-9099-C40C66FF867C}\"><a14:compatExt spid=\"_x0000_s1030\"/></a:ext></a:extLst>"
      "</xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
      "</xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor></mc:Choice><mc:Fallback/></mc:AlternateContent>"
      "</xdr:wsDr>";
  std::vector<TPart> parts = {
      {u"/xl/embeddings/doc1.doc", u"application/msword", "DOC\x01"},
      {u"/xl/embeddings/oleObject1.bin", u"application/vnd.openxmlformats-officedocument.oleObject", "PKG\x02"},
      {u"/xl/drawings/vmlDrawing1.vml", VmlType, vml},
      {u"/xl/media/image1.emf", u"image/x-emf", "EMF-one"},
      {u"/xl/media/image2.png", u"image/png", "PNG-two"},
      {u"/xl/comments1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml", comments}};
  std::vector<TRel> rels = {
      {u"/xl/worksheets/sheet1.xml", u"../embeddings/doc1.doc", Ns().OleObjectRelType, u"rId2"},
      {u"/xl/worksheets/sheet1.xml", u"../embeddings/oleObject1.bin", Ns().OleObjectRelType, u"rId3"},
      {u"/xl/worksheets/sheet1.xml", u"../drawings/vmlDrawing1.vml", OfficeRel + u"vmlDrawing", u"rId6"},
      {u"/xl/worksheets/sheet1.xml", u"../comments1.xml", Ns().CommentsRelType, u"rId7"},
      {u"/xl/drawings/vmlDrawing1.vml", u"../media/image1.emf", Ns().ImageRelType, u"rId1"},
      {u"/xl/drawings/vmlDrawing1.vml", u"../media/image2.png", Ns().ImageRelType, u"rId2"}};
  if (mirror) {
    parts.push_back({u"/xl/drawings/drawing1.xml", u"application/vnd.openxmlformats-officedocument.drawing+xml", drawing});
    rels.push_back({u"/xl/worksheets/sheet1.xml", u"../drawings/drawing1.xml", OfficeRel + u"drawing", u"rId8"});
  }
  return Package("",
                 std::string(mirror ? "<drawing r:id=\"rId8\"/>" : "") +
                     "<legacyDrawing r:id=\"rId6\"/><oleObjects><oleObject progId=\"Word.Document.8\" "
                     "dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" r:id=\"rId2\"/><oleObject progId=\"Package\" "
                     "shapeId=\"1030\" r:id=\"rId3\"/></oleObjects>",
                 parts, rels);
}

// "id anchor target" of every picture shape of a saved VML part, the target read through the
// part's relationships.
std::vector<std::string> PictureShapes(TPackageReader& package, std::u16string_view vmlPart) {
  std::vector<std::string> out;
  const std::string vml = PartText(package, vmlPart);
  const auto& rels = package.GetRelations(vmlPart);
  for (size_t at = 0; (at = vml.find("type=\"#_x0000_t75\"", at)) != std::string::npos; ++at) {
    const size_t start = vml.rfind("<v:shape ", at);
    const size_t end = vml.find("</v:shape>", at);
    const std::string shape = vml.substr(start, end - start);
    const auto value = [&shape](const std::string& before, const std::string& after) {
      const size_t from = shape.find(before) + before.size();
      return shape.substr(from, shape.find(after, from) - from);
    };
    std::string target;
    for (const auto& rel : rels.Items())
      if (Utf16ToUtf8(rel.Id) == value("o:relid=\"", "\"")) target = Utf16ToUtf8(rel.Target);
    out.push_back(value("id=\"", "\"") + " " + value("<x:Anchor>", "<") + " " + target);
  }
  return out;
}

// The shape id of each OLE object by its program id; "mixed" where its choice and its fallback
// differ.
std::map<std::string, std::string> ObjectShapeIds(const std::string& sheetXml) {
  std::map<std::string, std::string> out;
  for (size_t at = 0; (at = sheetXml.find("<oleObject ", at)) != std::string::npos; ++at) {
    const auto value = [&](const std::string& name) {
      const size_t from = sheetXml.find(name + "=\"", at) + name.size() + 2;
      return sheetXml.substr(from, sheetXml.find('"', from) - from);
    };
    const auto [entry, added] = out.emplace(value("progId"), value("shapeId"));
    if (!added && entry->second != value("shapeId")) entry->second = "mixed";
  }
  return out;
}

} // namespace

// Objects Excel shows through legacy picture shapes save with those shapes: each object's picture
// bytes and anchor come back in the VML part under the object's shape id, and an id the note's box
// took is replaced by a free one in the sheet and in the VML part alike. Saved twice, nothing moves.
TEST(XlsxKeptSheetParts, ObjectsShownByLegacyPicturesSaveWithThem) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  Open(xls, LegacyPicturePackage());
  // The hidden DrawingML twin of a picture leaves the picture to its object.
  TXlsFile mirrored;
  mirrored.Drawings = &BuiltInDrawings();
  Open(mirrored, LegacyPicturePackage(true));
  ASSERT_TRUE(SheetOf(mirrored).XlsxParts->Controls.at(1030)->LegacyPicture);
  EXPECT_EQ(SheetOf(mirrored).XlsxParts->Controls.at(1030)->LegacyPicture->Anchor, u"0, 0, 10, 0, 2, 0, 12, 0");
  {
    const std::vector<uint8_t> bytes = Saved(mirrored);
    TReadOnlyMemoryStream in(bytes);
    TPackageReader saved(in);
    EXPECT_EQ(PictureShapes(saved, u"/xl/drawings/vmlDrawing1.vml").size(), 2u);
  }
  const auto& controls = SheetOf(xls).XlsxParts->Controls;
  ASSERT_TRUE(controls.at(1025)->LegacyPicture && controls.at(1030)->LegacyPicture);
  EXPECT_EQ(controls.at(1025)->LegacyPicture->Anchor, u"3, 0, 4, 0, 5, 10, 8, 5");
  EXPECT_TRUE(controls.at(1030)->LegacyPicture->SizeWithCells);

  std::vector<uint8_t> bytes = Saved(xls);
  for (int round = 0; round < 2; ++round) {
    TReadOnlyMemoryStream in(bytes);
    TPackageReader saved(in);
    const std::string sheetXml = PartText(saved, u"/xl/worksheets/sheet1.xml");
    std::map<std::string, std::string> byProgId = ObjectShapeIds(sheetXml);
    ASSERT_EQ(byProgId.size(), 2u) << sheetXml;
    const std::string doc = byProgId["Word.Document.8"], package = byProgId["Package"];
    const std::string vml = PartText(saved, u"/xl/drawings/vmlDrawing1.vml");
    EXPECT_EQ(package, "1030");
    if (round == 0) EXPECT_NE(doc, "1025") << "the note took 1025: " << vml;
    // By shape id: "anchor target".
    std::map<std::string, std::string> pictures;
    for (const std::string& p : PictureShapes(saved, u"/xl/drawings/vmlDrawing1.vml"))
      pictures[p.substr(8, p.find(' ') - 8)] = p.substr(p.find(' ') + 1);
    ASSERT_EQ(pictures.size(), 2u) << vml;
    ASSERT_TRUE(pictures.count(doc) && pictures.count(package)) << vml;
    EXPECT_EQ(pictures[doc].substr(0, 24), "3, 0, 4, 0, 5, 10, 8, 5 ");
    size_t uses = 0;
    for (size_t at = 0; (at = vml.find("id=\"_x0000_s" + doc + "\"", at)) != std::string::npos; ++at) ++uses;
    EXPECT_EQ(uses, 1u) << vml;
    const auto target = [](const std::string& p) { return u"/xl/media/" + U(p.substr(p.rfind('/') + 1)); };
    EXPECT_EQ(PartText(saved, target(pictures[doc])), "EMF-one");
    EXPECT_EQ(PartText(saved, target(pictures[package])), "PNG-two");
    EXPECT_EQ(PartText(saved, u"/xl/embeddings/doc1.doc"), "DOC\x01");
    TXlsFile back;
    back.Drawings = &BuiltInDrawings();
    Open(back, bytes);
    ASSERT_EQ(SheetOf(back).XlsxParts->Controls.size(), 2u);
    bytes = Saved(back);
  }
}

// The corpus workbook with four embedded objects (two Word documents, a chart, a presentation)
// saves as XLSX: every embedded part and picture byte for byte, each object's shape id on a
// picture shape of the VML part and on no other shape of the sheet.
TEST(XlsxKeptSheetParts, CorpusEmbeddedObjectsSaveByteForByte) {
  const std::filesystem::path path =
      std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-ExcelWithAttachments.xlsm";
  if (!std::filesystem::exists(path)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << path;
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> original{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  Open(xls, original);
  ASSERT_EQ(SheetOf(xls).XlsxParts->OleObjectCount(), 4);
  const std::vector<uint8_t> bytes = Saved(xls);
  TReadOnlyMemoryStream inOriginal(original), inSaved(bytes);
  TPackageReader before(inOriginal), saved(inSaved);
  for (const char16_t* part :
       {u"/xl/embeddings/oleObject1.bin", u"/xl/embeddings/_________Microsoft_Office_Word_97_-_20031.doc",
        u"/xl/embeddings/_________Microsoft_Office_Word_97_-_20032.doc",
        u"/xl/embeddings/____________Microsoft_Office_PowerPoint1.pptx"})
    EXPECT_EQ(PartText(saved, part), PartText(before, part)) << Utf16ToUtf8(part);
  const std::string sheetXml = PartText(saved, u"/xl/worksheets/sheet1.xml");
  std::vector<std::string> ids;
  for (size_t at = 0; (at = sheetXml.find("<oleObject ", at)) != std::string::npos; ++at) {
    const size_t from = sheetXml.find("shapeId=\"", at) + 9;
    ids.push_back(sheetXml.substr(from, sheetXml.find('"', from) - from));
  }
  ASSERT_EQ(ids.size(), 8u);  // each in its choice and its fallback
  const std::string vml = PartText(saved, u"/xl/drawings/vmlDrawing1.vml");
  const std::vector<std::string> pictures = PictureShapes(saved, u"/xl/drawings/vmlDrawing1.vml");
  ASSERT_EQ(pictures.size(), 4u) << vml;
  std::vector<std::string> originalPictures = PictureShapes(before, u"/xl/drawings/vmlDrawing1.vml");
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string& p = pictures[i];
    const std::string& o = originalPictures.at(i);
    EXPECT_EQ(PartText(saved, u"/xl/media/" + U(p.substr(p.rfind('/') + 1))),
              PartText(before, u"/xl/media/" + U(o.substr(o.rfind('/') + 1))));
    const std::string id = p.substr(8, p.find(' ') - 8);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << p;
    size_t uses = 0;
    for (size_t at = 0; (at = vml.find("id=\"_x0000_s" + id + "\"", at)) != std::string::npos; ++at) ++uses;
    EXPECT_EQ(uses, 1u) << id << " in " << vml;
  }
}

} // namespace file_XlsxKeptSheetPartsTest
