// Pivot caches (listed in the workbook part) and pivot tables (related from their sheets) of an
// XLSX package, read into the kept model of XlsxPivot.h.
#include <memory>
#include <set>
#include <string>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxPivot.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// Restores the part that was current when a related part was selected.
struct TPopPart {
  // Declare it right after the push it balances. The destructor then pops on every way out of the
  // scope, including continue and exceptions.
  TOpenXmlReader& R;
  ~TPopPart() { R.PopPart(); }
};

// A range attribute on the sheet; null when absent. A range that is no range, or lies past the
// sheet, makes the file invalid.
TXlsCellRange SheetRange(TOpenXmlReader& r, std::u16string_view name) {
  // An attribute that is present but empty counts as absent too.
  if (r.GetAttribute(name).empty()) return TXlsCellRange::Null();
  TXlsCellRange range;
  try {
    // The conversion error is caught so that the failure is reported as an invalid file, naming
    // the attribute and its text.
    range = r.GetAttributeAsRange(name, false);
  } catch (const ESarvexException&) {
    r.FileInvalid(u"its range " + std::u16string(name) + u"=" + TOpenXmlReader::Quoted(r.GetAttribute(name)) +
                  u" is no range");
  }
  // Also rejects reversed ranges, where the top lies below the bottom or the left lies beyond the
  // right.
  if (range.Top < 0 || range.Left < 0 || range.Top > range.Bottom || range.Left > range.Right ||
      range.Bottom > TVevConsts::Get_Max_Rows() || range.Right > TVevConsts::Get_Max_Columns())
    r.FileInvalid(u"its range " + std::u16string(name) + u"=" + TOpenXmlReader::Quoted(r.GetAttribute(name)) +
                  u" lies outside the sheet");
  return range;
}

// The root attributes, in document order, without the relationship to the records part and the
// flags a save sets itself; a cache definition is marked invalid first.
void LoadAtts(TOpenXmlReader& r, TXlsxPivot& pivot, bool invalid) {
  // The file's own "invalid" is skipped below, so the attribute appears once. This entry also
  // guarantees that a definition that was read has at least one attribute, which LoadPivotCache
  // uses to tell it from a missing one.
  if (invalid) pivot.Attributes.push_back(TXlsxAttribute::Create(u"", u"invalid", u"true"));
  for (TXlsxAttribute& a : r.GetAttributes()) {
    if (a.LocalName == u"id" || a.LocalName == u"invalid" || a.LocalName == u"refreshOnLoad" ||
        a.LocalName == u"upgradeOnRefresh")
      continue;
    pivot.Attributes.push_back(std::move(a));
  }
}

// "ref", "name" and "sheet" of the element the cursor stands on; the cursor does not move.
TWorksheetSource ReadSource(TOpenXmlReader& r) {
  TWorksheetSource source;
  source.Range = SheetRange(r, u"ref");
  source.Name = r.GetAttribute(u"name");
  source.Sheet = r.GetAttribute(u"sheet");
  return source;
}

// Reports a problem that reading recovers from; the error object is built only when someone
// listens.
void Trace(std::u16string message) {
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(SarvexError::RecoveryPivot, std::move(message)));
}

} // namespace

// ---- caches

void TXlsxRecordLoader::ReadPivotCaches(TWorkbookGlobals& globals, bool timeline) {
  ForEachChild(u"pivotCache", [&] { LoadPivotCache(globals, timeline); });
}

void TXlsxRecordLoader::LoadPivotCache(TWorkbookGlobals& globals, bool timeline) {
  TOpenXmlReader& r = FDataStream;
  auto cache = std::make_unique<TXlsxPivotCache>();
  // The id and the relationship are read before the element is finished, as both are attributes of
  // it. A missing cacheId becomes -1.
  cache->CacheId = r.GetAttributeAsLong(u"cacheId", -1);
  const std::u16string id = r.GetRelationship(u"id");
  r.FinishTagAndIgnoreChildren();
  const TRelationship* rel = !id.empty() && r.CurrentPart() ? r.CurrentPart()->FindRelationship(id) : nullptr;
  // A definition part named again by the same list is not read again.
  const std::u16string part =
      rel && rel->TargetMode != 1 ? TOpenXmlManager::ResolvePartUri(r.CurrentPart()->PartName(), rel->Target) : u"";
  // Each of the two lists has its own set, so a part named once in either list is read both times,
  // and only a repeat within one list is left out. A relationship with TargetMode 1 has an empty
  // part name and skips this test.
  if (!part.empty() && !FPivotCacheParts[timeline ? 1 : 0].insert(part).second) {
    Trace(u"The pivot cache " + std::u16string(Convert::ToString(cache->CacheId)) +
          u" names the definition part of an earlier cache; it is left out.");
    return;
  }
  if (rel) {
    // Selecting the definition replaces the current part while the caller is still inside its list
    // of caches; the pop brings that part back for the next entry.
    r.SelectFromCurrentPartAndPush(id, Namespaces().MainNamespace);
    TPopPart pop{r};
    if (r.CurrentPart() && r.NextTag())
      while (!r.Eof()) {
        if (r.RecordName() == u"pivotCacheDefinition") ReadPivotCacheDefinition(*cache);
        else r.FinishTagAndIgnoreChildren();
      }
  }
  // Without its definition a cache has nothing to write; the tables using it go with it.
  if (cache->Attributes.empty()) {
    Trace(u"The pivot cache " + std::u16string(Convert::ToString(cache->CacheId)) +
          u" has no definition part; it is left out.");
    return;
  }
  if (timeline) cache->ListedInTimelinePivotCaches = true;
  else cache->ListedInPivotCaches = true;
  // Created only when there is a cache to keep, so a null list means the workbook has none.
  if (!globals.XlsxPivotCaches) globals.XlsxPivotCaches = std::make_unique<TXlsxPivotCacheList>();
  // Copied first, because the move below leaves cache null and the message still needs the id.
  const int64_t cacheId = cache->CacheId;
  if (!globals.XlsxPivotCaches->Add(std::move(cache)))
    Trace(u"The pivot cache id " + std::u16string(Convert::ToString(cacheId)) +
          u" is given twice; pivot tables use the later cache.");
}

void TXlsxRecordLoader::ReadPivotCacheDefinition(TXlsxPivotCache& cache) {
  TOpenXmlReader& r = FDataStream;
  // Must come before EnterChildren, which leaves the root element and its attributes.
  LoadAtts(r, cache, true);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    // Children other than the source are kept as XML, in document order. Both branches consume the
    // child, which is what moves the loop on.
    if (r.RecordName() == u"cacheSource") ReadCacheSource(cache);
    else cache.Records.push_back(std::make_unique<TXlsxPivotCacheRecord>(CurrentXml(r)));
  }
}

void TXlsxRecordLoader::ReadCacheSource(TXlsxPivotCache& cache) {
  TOpenXmlReader& r = FDataStream;
  // An external source is kept whole as XML; the other types are taken apart so that their ranges
  // and sheet names are available as values.
  const std::u16string type = r.GetAttribute(u"type");
  if (type == u"external") {
    cache.Records.push_back(std::make_unique<TXlsxPivotCacheRecord>(CurrentXml(r)));
    return;
  }
  // A source without children is a record too: the definition needs its cacheSource.
  auto source = std::make_unique<TCacheSourceRecord>();
  source->Type = type;
  source->ConnectionId = r.GetAttributeAsLong(u"connectionId", -1);
  std::u16string raw;
  if (EnterChildren(r, raw))
    while (!r.AtEndElement(raw)) {
      const std::u16string name = r.RecordName();
      if (name == u"worksheetSource") {
        source->WorksheetSource = ReadSource(r);
        // ReadSource leaves the cursor in place, so the element is finished here.
        // ReadConsolidation and CurrentXml consume theirs themselves.
        r.FinishTagAndIgnoreChildren();
      } else if (name == u"consolidation") {
        source->Consolidation = ReadConsolidation();
      } else {
        source->KeptChildren.push_back(CurrentXml(r));
      }
    }
  cache.Records.push_back(std::move(source));
}

TConsolidation TXlsxRecordLoader::ReadConsolidation() {
  TOpenXmlReader& r = FDataStream;
  TConsolidation consolidation;
  consolidation.AutoPage = r.GetAttributeAsBool(u"autoPage", false);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return consolidation;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"pages") {
      consolidation.Pages = CurrentXml(r);
    } else if (name == u"rangeSets") {
      // ForEachChild walks the rangeSets element, and the callback has to finish each rangeSet. An
      // index that is absent is stored as -1, distinct from a real index 0.
      ForEachChild(u"rangeSet", [&] {
        TRangeSet set;
        set.I1 = r.GetAttributeAsInt(u"i1", -1);
        set.I2 = r.GetAttributeAsInt(u"i2", -1);
        set.I3 = r.GetAttributeAsInt(u"i3", -1);
        set.I4 = r.GetAttributeAsInt(u"i4", -1);
        set.Source = ReadSource(r);
        r.FinishTagAndIgnoreChildren();
        consolidation.RangeSets.push_back(std::move(set));
      });
    } else {
      r.FinishTagAndIgnoreChildren();
    }
  }
  return consolidation;
}

// ---- pivot tables

void TXlsxRecordLoader::ReadPivotTables(TWorkbookGlobals& globals, TSheet& sheet) {
  // Expects the sheet's part to be current, and the pivot caches to have been read already,
  // because each table looks up its cache by id.
  TOpenXmlReader& r = FDataStream;
  std::set<std::u16string> read;
  for (const std::u16string& uri : r.GetUrisForCurrentPartRelationship(Namespaces().PivotTableRelType)) {
    // A table part related again adds nothing.
    if (!read.insert(uri).second) continue;
    // Saved before the table part is selected. The pop at the end of each pass, also after a
    // continue, makes the sheet's part current again.
    r.PushPart();
    TPopPart pop{r};
    r.SelectMasterPartFromUri(uri, Namespaces().MainNamespace);
    if (!r.CurrentPart() || !r.NextTag()) continue;
    while (!r.Eof()) {
      if (r.RecordName() != u"pivotTableDefinition") {
        r.FinishTagAndIgnoreChildren();
        continue;
      }
      // Created at the first table found, so a sheet without pivot tables keeps a null list.
      if (!sheet.XlsxPivotTables) sheet.XlsxPivotTables = std::make_unique<TXlsxPivotTableList>();
      ReadPivotTable(sheet.XlsxPivotTables->Add(), globals.XlsxPivotCaches.get());
    }
  }
}

void TXlsxRecordLoader::ReadPivotTable(TXlsxPivotTable& table, const TXlsxPivotCacheList* caches) {
  TOpenXmlReader& r = FDataStream;
  LoadAtts(r, table, false);
  const int64_t cacheId = r.GetAttributeAsLong(u"cacheId", -1);
  // Without an id, or without any caches, table.Cache is not touched. The id itself also stays
  // among the attributes, since LoadAtts does not filter it.
  if (cacheId >= 0 && caches) table.Cache = caches->FindCacheFromDisk(cacheId);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    // Only the location is taken apart into values. It goes into the same list as the XML records,
    // so the children keep their document order.
    if (r.RecordName() != u"location") {
      table.Records.push_back(std::make_unique<TXlsxPivotTableRecord>(CurrentXml(r)));
      continue;
    }
    auto location = std::make_unique<TXlsxPivotLocationRecord>();
    location->Ref = SheetRange(r, u"ref");
    location->FirstHeaderRow = r.GetAttributeAsInt(u"firstHeaderRow", 0);
    location->FirstDataRow = r.GetAttributeAsInt(u"firstDataRow", 0);
    location->FirstDataCol = r.GetAttributeAsInt(u"firstDataCol", 0);
    location->RowPageCount = r.GetAttributeAsInt(u"rowPageCount", 0);
    location->ColPageCount = r.GetAttributeAsInt(u"colPageCount", 0);
    // Reading attributes does not move the cursor; without this the loop would meet the same
    // location again.
    r.FinishTagAndIgnoreChildren();
    table.Records.push_back(std::move(location));
  }
}

} // namespace sarvex
