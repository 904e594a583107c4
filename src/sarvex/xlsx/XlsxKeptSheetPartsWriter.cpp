// Parts written back as they were read: the query tables of a sheet and of its tables, the slicer
// and timeline references of a sheet with their parts, the workbook's slicer and timeline caches
// with their references in the workbook's extension list, and the connections part.
#include <string>

#include "runtime/Unicode.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/CustomDataStorage.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xlsx/XlsxKeptParts.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

constexpr std::u16string_view QueryTableContentType =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml";
constexpr std::u16string_view SlicerContentType = u"application/vnd.ms-excel.slicer+xml";
constexpr std::u16string_view TimelineContentType = u"application/vnd.ms-excel.timeline+xml";
constexpr std::u16string_view SlicerCacheContentType = u"application/vnd.ms-excel.slicerCache+xml";
constexpr std::u16string_view TimelineCacheContentType = u"application/vnd.ms-excel.timelineCache+xml";

// The uri of an ext element tells the consuming application which extension the content belongs
// to, so these values must match exactly, braces included.
constexpr std::u16string_view SlicerListUri = u"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}";
constexpr std::u16string_view TableSlicerListUri = u"{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}";
constexpr std::u16string_view TimelineRefsUri = u"{7E03D99C-DC04-49d9-9315-930204A7B6E9}";
constexpr std::u16string_view SlicerCaches2010Uri = u"{BBE1A952-AA13-448e-AADC-164F8A28A991}";
constexpr std::u16string_view SlicerCaches2013Uri = u"{46BE6895-7355-4a93-B00E-2C351335B9C9}";
constexpr std::u16string_view TimelineCacheRefsUri = u"{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}";

// SlicersOf returns a reference, so the empty result needs an object that outlives the call.
const std::vector<std::u16string> NoSlicers;

// Chooses between the two slicer lists of a sheet. Both the references and the parts are written
// from this one choice, which keeps their order equal.
const std::vector<std::u16string>& SlicersOf(const TSheet& sheet, bool is2013) {
  if (!sheet.XlsxParts) return NoSlicers;
  return is2013 ? sheet.XlsxParts->TableSlicers : sheet.XlsxParts->Slicers;
}

int32_t TimelineCount(const TSheet& sheet) { return sheet.XlsxParts ? sheet.XlsxParts->Timelines.Get_Count() : 0; }

} // namespace

// ---- the part writer's side

void TXlsxRecordWriter::WriteKeptXmlPart(std::u16string_view partName, std::u16string_view contentType,
                                         std::u16string_view xml, std::u16string_view sourceUri,
                                         std::u16string_view relType, int32_t relNumber) {
  // Creates the part, relates the source part to it and then fills it. The relationship call names
  // only the source, type and number and no target, so it must stay after the creation of the part
  // it is meant for.
  TStream& part = FDataStream.CreateBinPart(partName, contentType);
  FDataStream.CreateRelationshipFromUri(sourceUri, relType, relNumber);
  // Kept XML is the bare root element as a UTF-16 string. The declaration is added here and names
  // UTF-8, so the text has to be converted to match it.
  const std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" +
                            morvaine::runtime::Utf16ToUtf8(xml);
  part.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// ---- query tables

void TXlsxRecordWriter::WriteQueryTableParts(TSheet& sheet, int32_t& relCounter) {
  // Query tables of the sheet itself are related to the sheet part. The caller's relCounter moves
  // on by one per part, so later relationships of the sheet do not reuse a number.
  if (!sheet.XlsxParts) return;
  const TXlsxQueryTableList& list = sheet.XlsxParts->QueryTables;
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    // The file number runs on across sheets and is shared with the query tables of tables, because
    // part names must be unique in the whole package while relationship numbers need to be unique
    // only within their source part.
    const std::u16string name = TOpenXmlWriter::GetFileUri(OpenXmlUri::QueryTablePrefix, ++FPartNames.QueryTables);
    WriteKeptXmlPart(name, QueryTableContentType, list.Get_Item(i).Xml, FSheetUri,
                     FDataStream.Namespaces().QueryTableRelType, ++relCounter);
  }
}

void TXlsxRecordWriter::WriteQueryTablePartsForTable(std::u16string_view tablePartName, const TXlsxTable& table) {
  if (!table.QueryTable) return;
  const std::u16string name = TOpenXmlWriter::GetFileUri(OpenXmlUri::QueryTablePrefix, ++FPartNames.QueryTables);
  // The source is the table part, which has its own relationship numbering; with at most one query
  // table per table, the fixed number 1 is enough here.
  WriteKeptXmlPart(name, QueryTableContentType, table.QueryTable->Xml, tablePartName,
                   FDataStream.Namespaces().QueryTableRelType, 1);
}

// ---- slicers and timelines of a sheet

bool TXlsxRecordWriter::HasSlicersOrTimelines(const TSheet& sheet) {
  return sheet.XlsxParts && (sheet.XlsxParts->SlicerCount() > 0 || TimelineCount(sheet) > 0);
}

// Writes only the references; WriteSlicerAndTimelineParts later creates the parts they point to.
// The ids agree only if both passes start from the same counter value and go through the older
// slicers, the table slicers and the timelines in that order.
void TXlsxRecordWriter::WriteSlicers(TSheet& sheet, int32_t& relCounter, bool is2013) {
  const std::vector<std::u16string>& slicers = SlicersOf(sheet, is2013);
  if (slicers.empty()) return;
  FDataStream.WriteStartElement(u"ext", false);
  if (is2013) FDataStream.WriteAtt(u"xmlns", u"x15", u"", OpenXmlNs::SpreadsheetML2010);
  else FDataStream.WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
  FDataStream.WriteAtt(u"uri", is2013 ? TableSlicerListUri : SlicerListUri);
  {
    // Child elements written without a prefix get x14 while this scope lives. The braces end it
    // before the surrounding ext is closed. Table slicers use the x14 slicerList too, although
    // their ext declares x15.
    TDefaultPrefixScope prefix(FDataStream, u"x14");
    FDataStream.WriteStartElement(u"slicerList", u"x14", false, OpenXmlNs::SpreadsheetML2009);
    for (size_t i = 0; i < slicers.size(); ++i) {
      FDataStream.WriteStartElement(u"slicer", false);
      // The counter is raised before use, so it holds the last number taken: coming in at 4, two
      // slicers get 5 and 6 and it leaves at 6.
      FDataStream.WriteRelationship(u"id", ++relCounter);
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// Timeline references take the numbers after those of both slicer lists, so this belongs after the
// two WriteSlicers calls.
void TXlsxRecordWriter::WriteTimelines(TSheet& sheet, int32_t& relCounter) {
  const int32_t count = TimelineCount(sheet);
  if (count == 0) return;
  FDataStream.WriteStartElement(u"ext", false);
  FDataStream.WriteAtt(u"xmlns", u"x15", u"", OpenXmlNs::SpreadsheetML2010);
  FDataStream.WriteAtt(u"uri", TimelineRefsUri);
  {
    TDefaultPrefixScope prefix(FDataStream, u"x15");
    FDataStream.WriteStartElement(u"timelineRefs", false);
    for (int32_t i = 0; i < count; ++i) {
      FDataStream.WriteStartElement(u"timelineRef", false);
      FDataStream.WriteRelationship(u"id", ++relCounter);
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// Creates the parts in the order the references need. If the counter starts at 4 with 2 slicers, 1
// table slicer and 1 timeline, the parts get 5, 6, 7 and 8, and the references must have been
// given the same numbers.
void TXlsxRecordWriter::WriteSlicerAndTimelineParts(TSheet& sheet, int32_t& relCounter) {
  const std::u16string slicerType = KeptPartTypes::Cat(KeptPartTypes::OfficeRelationships2007, u"/slicer");
  for (const bool is2013 : {false, true})
    for (const std::u16string& xml : SlicersOf(sheet, is2013)) {
      // Both slicer lists share one file counter, so a table slicer never takes the name of an
      // ordinary one.
      const std::u16string name = TOpenXmlWriter::GetFileUri(u"/xl/slicers/slicer", ++FPartNames.Slicers);
      WriteKeptXmlPart(name, SlicerContentType, xml, FSheetUri, slicerType, ++relCounter);
    }
  const std::u16string timelineType = KeptPartTypes::Cat(KeptPartTypes::OfficeRelationships2011, u"/timeline");
  for (int32_t i = 0; i < TimelineCount(sheet); ++i) {
    const std::u16string name = TOpenXmlWriter::GetFileUri(u"/xl/timelines/timeline", ++FPartNames.Timelines);
    WriteKeptXmlPart(name, TimelineContentType, sheet.XlsxParts->Timelines.Get_Item(i).Xml, FSheetUri, timelineType,
                     ++relCounter);
  }
}

// ---- the workbook's slicer and timeline caches

int32_t TXlsxRecordWriter::CalcSlicerLastRel(bool is2013) const {
  // Returns the number before the first cache, since callers raise it before use. With connections
  // at 20 and 2 older caches, those get 22 and 23; the 2013 caches then start from 23 and the
  // first gets 24.
  const int32_t last = ConnectionsRelNumber() + 1;
  return is2013 ? last + static_cast<int32_t>(Get_Globals().SlicerCaches.size()) : last;
}

int32_t TXlsxRecordWriter::CalcTimelineLastRel() const {
  const TWorkbookGlobals& g = Get_Globals();
  // Counts past both slicer cache lists. With connections at 20, 2 older caches and 1 of 2013, the
  // slicer caches end at 24, this gives 25 and the first timeline cache gets 26.
  return ConnectionsRelNumber() + static_cast<int32_t>(g.SlicerCaches.size() + g.SlicerCacheExtensions.size()) + 2;
}

void TXlsxRecordWriter::WriteConnections() {
  const std::u16string& xml = Get_Globals().XlsxConnections;
  // Without connections neither part nor relationship is written, but the cache numbers are still
  // counted from ConnectionsRelNumber.
  if (xml.empty()) return;
  WriteKeptXmlPart(OpenXmlUri::Connections,
                   u"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml", xml,
                   OpenXmlUri::Workbook, FDataStream.Namespaces().ConnectionsRelType, ConnectionsRelNumber());
}

void TXlsxRecordWriter::WriteWorkbook_ExtLst() {
  const TWorkbookGlobals& g = Get_Globals();
  // With no caches to add, the kept extensions go out through the ordinary path. Otherwise the
  // extLst is built by hand, because caches and kept extensions must share a single list element.
  if (g.SlicerCaches.empty() && g.SlicerCacheExtensions.empty() && g.TimelineCaches.empty()) {
    FDataStream.WriteFutureStorage(g.WorkbookExtensions.get());
    return;
  }
  FDataStream.WriteStartElement(u"extLst", false);
  WriteSlicerCache(false);
  WriteSlicerCache(true);
  // The kept extensions were read as one list; their elements go between the slicer caches and
  // the timeline caches.
  for (int32_t i = 0; g.WorkbookExtensions && i < g.WorkbookExtensions->Count(); ++i) {
    std::u16string_view xml = g.WorkbookExtensions->Item(i).Xml();
    constexpr std::u16string_view open = u"<extLst>", close = u"</extLst>";
    // The length test comes first, as subtracting from a shorter size would wrap around. An item
    // that is not wrapped in exactly these two tags is passed over.
    if (xml.size() < open.size() + close.size() || xml.substr(0, open.size()) != open ||
        xml.substr(xml.size() - close.size()) != close)
      continue;
    // Strips the wrapper so that no extLst ends up inside another: from <extLst><ext/></extLst>,
    // 23 characters, 8 are cut in front and 9 behind, leaving <ext/>.
    FDataStream.WriteRaw(xml.substr(open.size(), xml.size() - open.size() - close.size()));
  }
  WriteTimelineCachePivotCaches();
  WriteTimelineCache();
  FDataStream.WriteEndElement();
}

// Writes the references to one generation of slicer caches into the workbook's extension list.
// WriteSlicerCacheParts creates the parts, and the two meet through the relationship numbers
// alone.
void TXlsxRecordWriter::WriteSlicerCache(bool is2013) {
  const std::vector<std::u16string>& caches = is2013 ? Get_Globals().SlicerCacheExtensions : Get_Globals().SlicerCaches;
  if (caches.empty()) return;
  FDataStream.WriteStartElement(u"ext", false);
  if (is2013) FDataStream.WriteAtt(u"xmlns", u"x15", u"", OpenXmlNs::SpreadsheetML2010);
  else FDataStream.WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
  FDataStream.WriteAtt(u"uri", is2013 ? SlicerCaches2013Uri : SlicerCaches2010Uri);
  {
    TDefaultPrefixScope prefix(FDataStream, u"x14");
    if (is2013) {
      // The 2013 list element is x15 but its slicerCache children are x14. The ext declares only
      // x15 in this case, so x14 is declared on the list.
      FDataStream.WriteStartElement(u"slicerCaches", u"x15", false, OpenXmlNs::SpreadsheetML2010);
      FDataStream.WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
    } else {
      FDataStream.WriteStartElement(u"slicerCaches", false);
    }
    // Same start and same vector order as in WriteSlicerCacheParts, so entry i gets the same
    // number in both. The cache lists must not change size between the two calls.
    int32_t number = CalcSlicerLastRel(is2013);
    for (size_t i = 0; i < caches.size(); ++i) WriteOneCacheRef(u"slicerCache", ++number);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteTimelineCache() {
  const std::vector<std::u16string>& caches = Get_Globals().TimelineCaches;
  if (caches.empty()) return;
  FDataStream.WriteStartElement(u"ext", false);
  FDataStream.WriteAtt(u"xmlns", u"x15", u"", OpenXmlNs::SpreadsheetML2010);
  FDataStream.WriteAtt(u"uri", TimelineCacheRefsUri);
  {
    TDefaultPrefixScope prefix(FDataStream, u"x15");
    FDataStream.WriteStartElement(u"timelineCacheRefs", false);
    // Must start from the same value as WriteTimelineCacheParts, or the references would lead to
    // other parts.
    int32_t number = CalcTimelineLastRel();
    for (size_t i = 0; i < caches.size(); ++i) WriteOneCacheRef(u"timelineCacheRef", ++number);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteOneCacheRef(std::u16string_view element, int32_t number) {
  FDataStream.WriteStartElement(element, false);
  FDataStream.WriteRelationship(u"id", number);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteSlicerCacheParts(bool is2013) {
  const TWorkbookGlobals& g = Get_Globals();
  const std::vector<std::u16string>& caches = is2013 ? g.SlicerCacheExtensions : g.SlicerCaches;
  // File names of the 2013 caches go on after the older ones: with 2 older caches, the first 2013
  // cache is number 3. Without the offset both lists would claim number 1.
  const int32_t offset = is2013 ? static_cast<int32_t>(g.SlicerCaches.size()) : 0;
  const std::u16string relType = KeptPartTypes::Cat(KeptPartTypes::OfficeRelationships2007, u"/slicerCache");
  int32_t number = CalcSlicerLastRel(is2013);
  for (size_t i = 0; i < caches.size(); ++i) {
    const std::u16string name =
        TOpenXmlWriter::GetFileUri(u"/xl/slicerCaches/slicerCache", static_cast<int32_t>(i) + 1 + offset);
    WriteKeptXmlPart(name, SlicerCacheContentType, caches[i], OpenXmlUri::Workbook, relType, ++number);
  }
}

void TXlsxRecordWriter::WriteTimelineCacheParts() {
  const std::vector<std::u16string>& caches = Get_Globals().TimelineCaches;
  const std::u16string relType = KeptPartTypes::Cat(KeptPartTypes::OfficeRelationships2011, u"/timelineCache");
  // Repeats the numbering of WriteTimelineCache, one number per cache in list order. File numbers
  // start at 1 independently, as timeline caches have a folder of their own.
  int32_t number = CalcTimelineLastRel();
  for (size_t i = 0; i < caches.size(); ++i) {
    const std::u16string name =
        TOpenXmlWriter::GetFileUri(u"/xl/timelineCaches/timelineCache", static_cast<int32_t>(i) + 1);
    WriteKeptXmlPart(name, TimelineCacheContentType, caches[i], OpenXmlUri::Workbook, relType, ++number);
  }
}

} // namespace sarvex
