/*
 * Builds a small XLSX package in memory and returns its bytes. Each part is written whole from
 * literals and then tied by a relationship to the part that owns it. Three kinds of link must
 * agree: relationship ids quoted in the owner's XML, names shared between parts, and numeric ids
 * such as connection 1. Relationship ids count per owner, so rId4 is the slicer cache for the
 * workbook but the embedded object for the sheet. Changing one end of a link means changing the
 * other end too.
 */
#pragma once
// An XLSX package holding the parts a workbook keeps as read (connections, query tables of a sheet
// and of a table, a slicer and a timeline with their caches, an embedded object and an ActiveX
// control), for the round-trip check: no sample file holds them all.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageWriter.h"

namespace sarvex::test {

inline std::vector<uint8_t> KeptPartsPackage() {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
  const std::string x15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
  const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  const std::u16string office = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::u16string office2007 = u"http://schemas.microsoft.com/office/2007/relationships/";
  const std::u16string office2011 = u"http://schemas.microsoft.com/office/2011/relationships/";
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  // Declared outside the block so that it outlives the writer, which is closed and destroyed
  // before the bytes are read.
  morvaine::runtime::TMemoryStream s;
  {
    TPackageWriter p(s);
    // The part's writer is released when the lambda returns, so one part is finished before the
    // next part or relationship is begun.
    const auto part = [&](std::u16string_view name, std::u16string_view type, const std::string& bytes) {
      auto w = p.CreatePart(name, type);
      w->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    };
    // The name ExternalData_1 is local to sheet index 0, the sheet Data, and covers D1:D3; the
    // sheet's own query table bears the same name. The two extension blocks quote rId4 and rId5,
    // which the relationships to the slicer and timeline caches must use.
    part(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rels +
             "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
             "<definedNames><definedName name=\"ExternalData_1\" localSheetId=\"0\" hidden=\"1\">Data!$D$1:$D$3"
             "</definedName></definedNames><extLst>"
             "<ext uri=\"{BBE1A952-AA13-448e-AADC-164F8A28A991}\" xmlns:x14=\"" + x14 +
             "\"><x14:slicerCaches><x14:slicerCache r:id=\"rId4\"/></x14:slicerCaches></ext>"
             "<ext uri=\"{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}\" xmlns:x15=\"" + x15 +
             "\"><x15:timelineCacheRefs><x15:timelineCacheRef r:id=\"rId5\"/></x15:timelineCacheRefs></ext>"
             "</extLst></workbook>");
    // The empty source stands for the package itself, so this rId1 does not clash with the
    // workbook's own rId1.
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, ns.OfficeDocumentRelType, u"rId1");
    // A1:B3 holds the table's header and two rows, D1:D3 the values 7, 8 and 9 of the external
    // range. Text is inline, so the package needs no shared strings part. The embedded object sits
    // in a Choice that requires x14 and has no Fallback, so a reader that does not take that
    // branch finds no object.
    part(u"/xl/worksheets/sheet1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
         "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rels + "\" xmlns:mc=\"" + mc +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Region</t></is></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>Amount</t></is></c><c r=\"D1\"><v>7</v></c></row>"
             "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>North</t></is></c><c r=\"B2\"><v>10</v></c>"
             "<c r=\"D2\"><v>8</v></c></row><row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>South</t></is></c>"
             "<c r=\"B3\"><v>20</v></c><c r=\"D3\"><v>9</v></c></row></sheetData>"
             "<mc:AlternateContent><mc:Choice Requires=\"x14\" xmlns:x14=\"" + x14 + "\"><oleObjects>"
             "<oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId4\"/></oleObjects></mc:Choice>"
             "</mc:AlternateContent><controls><control shapeId=\"1026\" r:id=\"rId5\" name=\"Button1\"/></controls>"
             "<tableParts count=\"1\"><tablePart r:id=\"rId2\"/></tableParts><extLst>"
             "<ext uri=\"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}\" xmlns:x14=\"" + x14 +
             "\"><x14:slicerList><x14:slicer r:id=\"rId6\"/></x14:slicerList></ext>"
             "<ext uri=\"{7E03D99C-DC04-49d9-9315-930204A7B6E9}\" xmlns:x15=\"" + x15 +
             "\"><x15:timelineRefs><x15:timelineRef r:id=\"rId7\"/></x15:timelineRefs></ext></extLst></worksheet>");
    p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, ns.WorksheetRelType, u"rId1");
    // Connection id 1 is what the table and both query tables quote as connectionId.
    part(u"/xl/connections.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml",
         "<connections xmlns=\"" + main + "\"><connection id=\"1\" name=\"Query\" type=\"5\" refreshedVersion=\"6\">"
         "<dbPr connection=\"Provider=Example\" command=\"SELECT 1\"/></connection></connections>");
    // The workbook XML never quotes rId3, so the part can be found only through its relationship
    // type.
    p.CreateRelationship(u"/xl/workbook.xml", u"connections.xml", 0, ns.ConnectionsRelType, u"rId3");
    // The name Slicer_Region is the key by which the slicer part finds this cache.
    part(u"/xl/slicerCaches/slicerCache1.xml", u"application/vnd.ms-excel.slicerCache+xml",
         "<slicerCacheDefinition xmlns=\"" + x14 + "\" name=\"Slicer_Region\" sourceName=\"Region\"/>");
    p.CreateRelationship(u"/xl/workbook.xml", u"slicerCaches/slicerCache1.xml", 0, office2007 + u"slicerCache", u"rId4");
    part(u"/xl/timelineCaches/timelineCache1.xml", u"application/vnd.ms-excel.timelineCache+xml",
         "<timelineCacheDefinition xmlns=\"" + x15 + "\" name=\"NativeTimeline_Date\" sourceName=\"Date\"/>");
    p.CreateRelationship(u"/xl/workbook.xml", u"timelineCaches/timelineCache1.xml", 0, office2011 + u"timelineCache",
                         u"rId5");
    // The column names repeat the header texts in A1 and B1. Each queryTableFieldId pairs with a
    // field of queryTable1, whose tableColumnId points back: column 2, Amount, has field 2, and
    // field 2 names column 2.
    part(u"/xl/tables/table1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
         "<table xmlns=\"" + main + "\" id=\"1\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:B3\" "
         "tableType=\"queryTable\" connectionId=\"1\"><tableColumns count=\"2\"><tableColumn id=\"1\" "
         "uniqueName=\"1\" name=\"Region\" queryTableFieldId=\"1\"/><tableColumn id=\"2\" uniqueName=\"2\" "
         "name=\"Amount\" queryTableFieldId=\"2\"/></tableColumns></table>");
    // Targets resolve from the source part's folder: from /xl/worksheets, ../tables/table1.xml
    // gives /xl/tables/table1.xml.
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../tables/table1.xml", 0, ns.TableRelType, u"rId2");
    // With fields 1 and 2 taken, nextId is 3, the next free id.
    part(u"/xl/queryTables/queryTable1.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml",
         "<queryTable xmlns=\"" + main + "\" name=\"Query\" connectionId=\"1\" autoFormatId=\"16\">"
         "<queryTableRefresh nextId=\"3\"><queryTableFields count=\"2\"><queryTableField id=\"1\" name=\"Region\" "
         "tableColumnId=\"1\"/><queryTableField id=\"2\" name=\"Amount\" tableColumnId=\"2\"/></queryTableFields>"
         "</queryTableRefresh></queryTable>");
    // This query table hangs from the table, the second one from the sheet, so both kinds of owner
    // are covered.
    p.CreateRelationship(u"/xl/tables/table1.xml", u"../queryTables/queryTable1.xml", 0, ns.QueryTableRelType, u"rId1");
    part(u"/xl/queryTables/queryTable2.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml",
         "<queryTable xmlns=\"" + main + "\" name=\"ExternalData_1\" connectionId=\"1\" fillFormulas=\"1\"/>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../queryTables/queryTable2.xml", 0, ns.QueryTableRelType,
                         u"rId3");
    // The length counts 4 leading bytes, 16 characters of text with its spaces, and 3 trailing
    // bytes; a larger number would read past the literal.
    part(u"/xl/embeddings/attachment.bin", u"application/vnd.openxmlformats-officedocument.oleObject",
         std::string("\xD0\xCF\x11\xE0 embedded bytes \x01\x02\x03", 23));
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../embeddings/attachment.bin", 0, ns.OleObjectRelType, u"rId4");
    // The control has two levels: the sheet's rId5 leads to this XML, whose own rId1 leads to the
    // binary state.
    part(u"/xl/activeX/activeX1.xml", u"application/vnd.ms-office.activeX+xml",
         "<ax:ocx xmlns:ax=\"http://schemas.microsoft.com/office/2006/activeX\" "
         "ax:classid=\"{D7053240-CE69-11CD-A777-00DD01143C57}\" ax:persistence=\"persistStream\" r:id=\"rId1\" "
         "xmlns:r=\"" + rels + "\"/>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../activeX/activeX1.xml", 0, office + u"control", u"rId5");
    part(u"/xl/activeX/activeX1.bin", u"application/vnd.ms-office.activeX", std::string("\x01\x02 control state", 15));
    p.CreateRelationship(u"/xl/activeX/activeX1.xml", u"activeX1.bin", 0,
                         u"http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary", u"rId1");
    // The cache attribute must equal the name in slicerCache1.xml, since no relationship joins the
    // two parts.
    part(u"/xl/slicers/slicer1.xml", u"application/vnd.ms-excel.slicer+xml",
         "<slicers xmlns=\"" + x14 + "\"><slicer name=\"Region\" cache=\"Slicer_Region\" caption=\"Region\" "
         "rowHeight=\"241300\"/></slicers>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../slicers/slicer1.xml", 0, office2007 + u"slicer", u"rId6");
    // As with the slicer, the cache is found by name, here NativeTimeline_Date.
    part(u"/xl/timelines/timeline1.xml", u"application/vnd.ms-excel.timeline+xml",
         "<timelines xmlns=\"" + x15 + "\"><timeline name=\"Date\" cache=\"NativeTimeline_Date\" caption=\"Date\" "
         "level=\"2\" selectionLevel=\"2\"/></timelines>");
    p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../timelines/timeline1.xml", 0, office2011 + u"timeline",
                         u"rId7");
    // Must follow the last part and relationship, and come before the stream is read.
    p.Close();
  }
  // Copies the bytes out, as the stream ends with the function. Both iterators must come from the
  // same buffer, so nothing may write to the stream between the two calls.
  return {s.Memory().begin(), s.Memory().end()};
}

} // namespace sarvex::test
