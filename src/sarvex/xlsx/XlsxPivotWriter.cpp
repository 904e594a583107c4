// Pivot caches and pivot tables of the XLSX save: the workbook's pivotCaches element, one cache
// definition part per cache and one pivot-table part per table. Caches are written without their
// records part, marked invalid and refreshed by the program that opens the file.
#include <set>
#include <string>

#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxPivot.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {

// Attributes in this namespace are prefix declarations. SavePivotToXlsx does not copy them and
// hands the prefix and namespace of each remaining attribute to the writer instead.
constexpr std::u16string_view XmlnsNamespace = u"http://www.w3.org/2000/xmlns/";
constexpr std::u16string_view MarkupCompatibility = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::u16string_view TimelinePivotCachesUri = u"{A2CB5862-8E78-49c6-8D9D-AF26E26ADB89}";

// The prefixes an ignorable list may name: only those the written attributes declare.
std::u16string DeclaredIgnorable(std::u16string_view value, const std::vector<TXlsxAttribute>& attributes) {
  // Prefixes are gathered from the attributes themselves, so a prefix that only an xmlns
  // declaration introduced does not count. With the value "x14ac xr" and the attributes
  // mc:Ignorable and xr:uid, the set holds mc and xr and the result is "xr". An Ignorable list
  // that names an undeclared prefix makes the document invalid.
  std::set<std::u16string> declared;
  for (const TXlsxAttribute& a : attributes)
    if (!a.Prefix.empty()) declared.insert(a.Prefix);
  std::u16string result;
  size_t i = 0;
  // Splits on spaces only. Trailing spaces end in one empty prefix, which the test below drops,
  // and i then equals the length, so the loop stops.
  while (i < value.size()) {
    while (i < value.size() && value[i] == u' ') ++i;
    size_t j = i;
    while (j < value.size() && value[j] != u' ') ++j;
    const std::u16string prefix(value.substr(i, j - i));
    if (!prefix.empty() && declared.count(prefix)) {
      if (!result.empty()) result += u' ';
      result += prefix;
    }
    i = j;
  }
  return result;
}

// Shared by worksheetSource and by each rangeSet, which name their cells with the same three
// attributes. The start tag must still be open when this is called.
void WriteSourceAtts(TOpenXmlWriter& w, const TWorksheetSource& source) {
  w.WriteAttAsRange(u"ref", source.Range, false);
  w.WriteAtt(u"name", std::u16string_view(source.Name), true);
  w.WriteAtt(u"sheet", std::u16string_view(source.Sheet), true);
}

// Worksheet source and consolidation are rebuilt from their fields, while the other children go
// out as the XML that was stored, after these two.
void WriteCacheSource(TOpenXmlWriter& w, const TCacheSourceRecord& source) {
  w.WriteStartElement(u"cacheSource", false);
  w.WriteAtt(u"type", std::u16string_view(source.Type), true);
  // An id of zero or less means that the cache uses no connection, so the attribute is left out.
  if (source.ConnectionId > 0) w.WriteAtt(u"connectionId", source.ConnectionId);
  if (source.WorksheetSource) {
    w.WriteStartElement(u"worksheetSource", false);
    WriteSourceAtts(w, *source.WorksheetSource);
    w.WriteEndElement();
  }
  if (source.Consolidation) {
    const TConsolidation& consolidation = *source.Consolidation;
    w.WriteStartElement(u"consolidation", false);
    w.WriteAtt(u"autoPage", consolidation.AutoPage);
    // Pages holds finished XML. It has to come before rangeSets, because the schema fixes the
    // order of the two.
    if (!consolidation.Pages.empty()) w.WriteRaw(consolidation.Pages);
    if (!consolidation.RangeSets.empty()) {
      w.WriteStartElement(u"rangeSets", false);
      w.WriteAtt(u"count", static_cast<int32_t>(consolidation.RangeSets.size()));
      for (const TRangeSet& set : consolidation.RangeSets) {
        w.WriteStartElement(u"rangeSet", false);
        // The page item indexes of the set. Zero is a real index and is written, a negative one
        // stands for an absent attribute: 0, 2, -1, -1 gives i1="0" and i2="2" only.
        const int32_t items[] = {set.I1, set.I2, set.I3, set.I4};
        const char16_t* names[] = {u"i1", u"i2", u"i3", u"i4"};
        for (int k = 0; k < 4; ++k)
          if (items[k] >= 0) w.WriteAtt(names[k], items[k]);
        WriteSourceAtts(w, set.Source);
        w.WriteEndElement();
      }
      w.WriteEndElement();
    }
    w.WriteEndElement();
  }
  for (const std::u16string& xml : source.KeptChildren) w.WriteRaw(xml);
  w.WriteEndElement();
}

void WriteLocation(TOpenXmlWriter& w, const TXlsxPivotLocationRecord& location) {
  w.WriteStartElement(u"location", false);
  w.WriteAttAsRange(u"ref", location.Ref, false);
  w.WriteAtt(u"firstHeaderRow", location.FirstHeaderRow);
  w.WriteAtt(u"firstDataRow", location.FirstDataRow);
  w.WriteAtt(u"firstDataCol", location.FirstDataCol);
  // The page counts are optional in the format, with 0 as their default, which is passed along as
  // the last argument. The attributes above are required.
  w.WriteAtt(u"rowPageCount", location.RowPageCount, 0);
  w.WriteAtt(u"colPageCount", location.ColPageCount, 0);
  w.WriteEndElement();
}

// One definition part's content: the kept root attributes with the current cache id, the refresh
// flags of a cache, and the records in order.
void SavePivotToXlsx(TOpenXmlWriter& w, const TXlsxPivot& pivot, std::u16string_view rootName, bool refresh) {
  if (pivot.Attributes.empty()) return;
  w.WriteStartDocument(rootName, false);
  for (const TXlsxAttribute& a : pivot.Attributes) {
    if (a.Namespace == XmlnsNamespace) continue;
    // The number kept from reading may no longer be the cache's id, so the current one takes its
    // place at the same position. A root without this attribute does not get one.
    if (a.Namespace.empty() && a.LocalName == u"cacheId") {
      w.WriteAtt(u"cacheId", pivot.Get_CacheId());
      continue;
    }
    // Since the xmlns declarations are not copied, some listed prefixes may no longer be declared.
    // The list is cut down to those that are, and left out when nothing remains.
    if (a.Namespace == MarkupCompatibility && a.LocalName == u"Ignorable") {
      const std::u16string prefixes = DeclaredIgnorable(a.Value, pivot.Attributes);
      if (!prefixes.empty()) w.WriteAttRaw(a.Prefix, a.Namespace, a.LocalName, prefixes);
      continue;
    }
    w.WriteAttRaw(a.Prefix, a.Namespace, a.LocalName, a.Value);
  }
  // Set for cache definitions only. The kept attributes must not hold these two names as well,
  // since XML allows an attribute once per element.
  if (refresh) {
    w.WriteAtt(u"refreshOnLoad", true);
    w.WriteAtt(u"upgradeOnRefresh", true);
  }
  // Child order is fixed by the schema, so the records go out in list order. The two types with
  // fields of their own are rebuilt, the others give their stored XML.
  for (const auto& record : pivot.Records) {
    if (const auto* source = dynamic_cast<const TCacheSourceRecord*>(record.get())) WriteCacheSource(w, *source);
    else if (const auto* location = dynamic_cast<const TXlsxPivotLocationRecord*>(record.get())) WriteLocation(w, *location);
    else w.WriteRaw(record->Xml());
  }
  w.WriteEndDocument();
}

} // namespace

// Cache relationships follow those of the custom data stores in the workbook's numbering. If
// CustomDataRelNumber() is 7 and there are two stores, caches 0 and 1 get 9 and 10. The index is
// the 0-based place in the whole cache list, and every user of the number must count the same way.
int32_t TXlsxRecordWriter::PivotCacheRelNumber(int32_t index) const {
  return CustomDataRelNumber() + Get_Globals().CustomData->Get_Count() + index;
}

// Stays above every cache's number, so it shifts as caches are added; a null list counts as zero
// caches. With two caches at 9 and 10 the result is 12.
int32_t TXlsxRecordWriter::ConnectionsRelNumber() const {
  const TXlsxPivotCacheList* caches = Get_Globals().XlsxPivotCaches.get();
  return PivotCacheRelNumber(caches ? caches->Count() : 0) + 1;
}

void TXlsxRecordWriter::WritePivotCaches() {
  const TXlsxPivotCacheList* caches = Get_Globals().XlsxPivotCaches.get();
  if (!caches) return;
  // The parent element is opened at the first listed cache, so a list with none of them leaves no
  // empty pivotCaches behind.
  bool started = false;
  for (int32_t i = 0; i < caches->Count(); ++i) {
    const TXlsxPivotCache& cache = caches->Item(i);
    // A cache that is passed over still uses up its index. Numbering only the listed ones would
    // make the ids point at the wrong parts.
    if (!cache.ListedInPivotCaches) continue;
    if (!started) FDataStream.WriteStartElement(u"pivotCaches", false);
    started = true;
    FDataStream.WriteStartElement(u"pivotCache", false);
    FDataStream.WriteAtt(u"cacheId", cache.CacheId);
    FDataStream.WriteRelationship(u"id", PivotCacheRelNumber(i));
    FDataStream.WriteEndElement();
  }
  if (started) FDataStream.WriteEndElement();
}

// Has to run before WritePivotTableParts, which reads the PartName set here. Every cache gets a
// part and a relationship, whichever list names it.
void TXlsxRecordWriter::WritePivotCacheParts() {
  TXlsxPivotCacheList* caches = Get_Globals().XlsxPivotCaches.get();
  if (!caches) return;
  for (int32_t i = 0; i < caches->Count(); ++i) {
    TXlsxPivotCache& cache = caches->Item(i);
    // Part names count from 1, relationship indexes from 0, hence i + 1 here and i below.
    cache.PartName = TOpenXmlWriter::GetFileUri(u"/xl/pivotCache/pivotCacheDefinition", i + 1);
    FDataStream.CreatePart(cache.PartName,
                           u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml");
    FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook, FDataStream.Namespaces().PivotCacheDefinitionRelType,
                                          PivotCacheRelNumber(i));
    SavePivotToXlsx(FDataStream, cache, u"pivotCacheDefinition", true);
  }
}

void TXlsxRecordWriter::WritePivotTableParts(TSheet& sheet, int32_t& relCounter) {
  if (!sheet.XlsxPivotTables) return;
  for (const auto& table : *sheet.XlsxPivotTables) {
    // A table without a cache is dropped before either counter moves, so the numbers stay without
    // gaps.
    if (!table->Cache) continue;
    ++relCounter;
    // Two counters run side by side: relCounter numbers relationships of the sheet and goes back
    // to the caller, while FPartNames numbers parts across the sheets. One table on each of two
    // sheets gives pivotTable1 and pivotTable2.
    const int32_t number = ++FPartNames.PivotTables;
    const std::u16string partName = TOpenXmlWriter::GetFileUri(u"/xl/pivotTables/pivotTable", number);
    FDataStream.CreatePart(partName, u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml");
    FDataStream.CreateRelationshipFromUri(FSheetUri, FDataStream.Namespaces().PivotTableRelType, relCounter);
    // Links the table part just created to its cache definition, by a path relative to the table
    // part.
    FDataStream.CreateRelationshipToUri(TOpenXmlWriter::MakeRelativeUri(partName, table->Cache->PartName), 0,
                                        FDataStream.Namespaces().PivotCacheDefinitionRelType, FDataStream.GetRId(1));
    SavePivotToXlsx(FDataStream, *table, u"pivotTableDefinition", false);
  }
}

void TXlsxRecordWriter::WriteTimelineCachePivotCaches() {
  const TXlsxPivotCacheList* caches = Get_Globals().XlsxPivotCaches.get();
  // Timelines decide whether the extension is written, not pivot caches. With timelines but a null
  // cache list the loop makes no pass and the element stays empty.
  if (Get_Globals().TimelineCaches.empty()) return;
  FDataStream.WriteStartElement(u"ext", false);
  FDataStream.WriteAtt(u"xmlns", u"x15", u"", OpenXmlNs::SpreadsheetML2010);
  FDataStream.WriteAtt(u"uri", TimelinePivotCachesUri);
  FDataStream.WriteStartElement(u"timelineCachePivotCaches", u"x15", true, OpenXmlNs::SpreadsheetML2010);
  for (int32_t i = 0; caches && i < caches->Count(); ++i) {
    const TXlsxPivotCache& cache = caches->Item(i);
    if (!cache.ListedInTimelinePivotCaches) continue;
    // The parent is an x15 element but this child belongs to the main namespace, so its namespace
    // is given explicitly. A cache in both lists gets the same relationship id in each.
    FDataStream.WriteStartElement(u"pivotCache", u"", false, FDataStream.Namespaces().MainNamespace);
    FDataStream.WriteAtt(u"cacheId", cache.CacheId);
    FDataStream.WriteRelationship(u"id", PivotCacheRelNumber(i));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

} // namespace sarvex
