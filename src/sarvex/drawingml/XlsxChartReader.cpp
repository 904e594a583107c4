/*
 * Walks one chart part with a forward-only reader and fills a TXlsxChartSpace child by child.
 * ReadChart opens the part, ReadChartSpace picks a method by element name, and that method has to
 * leave the reader just past its own element, because the loops do not advance by themselves.
 * Simple settings become typed fields, shape and text properties are kept as XML text, and the
 * chart element, print settings and user shapes are handed to other readers. The methods share the
 * single position of XmlReader, so attributes must be read before anything moves it on.
 */
#include "sarvex/drawingml/XlsxChartReader.h"

#include <memory>
#include <string>

#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/DrawingMLNames.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// Accepts the transitional and the strict namespace whatever kind the package is, since a chart
// part may differ from the package around it.
bool XlsxChartReaderIsChartNamespace(const std::u16string& ns) {
  return ns == TOpenXmlNamespaces::GetNamespaces(false).ChartNamespace ||
         ns == TOpenXmlNamespaces::GetNamespaces(true).ChartNamespace;
}

// Leaves the chart part on every way out.
class TChartPartScope {
public:
  // Create this only after the push has succeeded: if selecting the part throws, no scope exists
  // and nothing is popped.
  explicit TChartPartScope(TOpenXmlReader& reader) : FReader(reader) {}
  ~TChartPartScope() { FReader.PopPart(); }
  // A copy would pop the part a second time, so copying is ruled out.
  TChartPartScope(const TChartPartScope&) = delete;
  TChartPartScope& operator=(const TChartPartScope&) = delete;

private:
  TOpenXmlReader& FReader;
};

// Moves into the children of the current element; false (reader past it) when it is empty.
bool EnterChildren(TOpenXmlReader& r, std::u16string& raw) {
  // The raw name has to be saved before the reader moves, because the caller's loop compares it
  // with AtEndElement to find the end of this element.
  raw = r.RecordRawName();
  if (r.IsSimpleTag()) {
    r.NextTag();
    return false;
  }
  r.NextTag();
  return true;
}

std::u16string WholeXml(TOpenXmlReader& r) {
  std::u16string xml;
  r.GetXml(xml);
  return xml;
}

// The whole current element as one kept fragment of storage.
void KeepFragment(TOpenXmlReader& r, std::unique_ptr<TFutureStorage>& storage) {
  TFutureStorage::Add(storage, std::make_unique<TFutureStorageRecord>(WholeXml(r)));
}

} // namespace

// The reader and its namespaces are held by reference and the other objects by plain pointer. None
// is owned, so they must outlive this object.
TXlsxChartReader::TXlsxChartReader(TOpenXmlReader& xmlReader, TExcelFile* workbook, TXlsxRecordLoader* recordLoader,
                                   IChartDrawingReader* drawingLoader, TSheet* sheet, int32_t sheetIndex)
    : Workbook(workbook), XmlReader(xmlReader), RecordLoader(recordLoader), DrawingLoader(drawingLoader),
      Namespaces(xmlReader.Namespaces()), Sheet(sheet), SheetIndex(sheetIndex) {}

void TXlsxChartReader::ReadChart(std::u16string_view relationshipId, TXlsxChartSpace& chartSpace) {
  TOpenXmlReader& r = XmlReader;
  r.SelectFromCurrentPartAndPush(relationshipId, Namespaces.ChartNamespace);
  TChartPartScope part(r);
  // Declared after the part scope and so destroyed before it: lenient reading ends while the chart
  // part is still the current one.
  TLenientValuesScope lenient(r);
  if (!r.NextTag()) return;
  while (!r.Eof()) {
    if (r.RecordLocalName() == u"chartSpace" && XlsxChartReaderIsChartNamespace(r.RecordNamespace())) ReadChartSpace(chartSpace);
    else r.FinishTag();
  }
}

void TXlsxChartReader::ReadChartSpace(TXlsxChartSpace& chartSpace) {
  TOpenXmlReader& r = XmlReader;
  // Set before reading, so that a chart without a style element, or an empty chartSpace, still
  // ends up with style 2, the same fallback that ReadStyle uses.
  chartSpace.Style = 2;
  // Children are named bare in the part's own chart namespace (a strict chart in a transitional
  // package as well).
  const TDefaultNamespaceScope scope(r, r.RecordNamespace());
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"date1904") ReadDate1904(chartSpace);
    else if (name == u"lang") ReadLang(chartSpace);
    else if (name == u"roundedCorners") ReadRoundedCorners(chartSpace);
    else if (name == u"style") ReadStyle(chartSpace);
    else if (name == u"clrMapOvr") ReadClrMapOvr(chartSpace);
    else if (name == u"pivotSource") ReadPivotSource(chartSpace);
    else if (name == u"protection") ReadProtection(chartSpace);
    else if (name == u"chart") ReadChartElement(chartSpace);
    else if (name == u"spPr") ReadSpPr(chartSpace);
    else if (name == u"txPr") ReadTxPr(chartSpace);
    else if (name == u"externalData") ReadExternalData(chartSpace);
    else if (name == u"printSettings") ReadPrintSettings(chartSpace);
    else if (name == u"userShapes") ReadUserShapes(chartSpace);
    else if (name == u"extLst") ReadExtLst(chartSpace);
    else r.FinishTag();
  }
}

// "date1904" and "roundedCorners" without "val" are true, as the schema's default says.
void TXlsxChartReader::ReadDate1904(TXlsxChartSpace& chartSpace) {
  chartSpace.Date1904 = XmlReader.GetAttributeAsBool(u"val", true);
  XmlReader.FinishTag();
}

void TXlsxChartReader::ReadLang(TXlsxChartSpace& chartSpace) {
  chartSpace.Lang = XmlReader.GetAttribute(u"val");
  XmlReader.FinishTag();
}

void TXlsxChartReader::ReadRoundedCorners(TXlsxChartSpace& chartSpace) {
  chartSpace.RoundedCorners = XmlReader.GetAttributeAsBool(u"val", true);
  XmlReader.FinishTag();
}

void TXlsxChartReader::ReadStyle(TXlsxChartSpace& chartSpace) {
  chartSpace.Style = XmlReader.GetAttributeAsInt(u"val", 2);
  XmlReader.FinishTag();
}

// The mapping sits in attributes, so it is read before EnterChildren leaves the start tag. With
// bg1="dk1", Bg1 becomes TThemeColor::dk1; a text that names no theme colour stores the -1
// placeholder.
void TXlsxChartReader::ReadClrMapOvr(TXlsxChartSpace& chartSpace) {
  TOpenXmlReader& r = XmlReader;
  auto map = std::make_unique<TColorMapOvr>();
  const struct {
    std::u16string_view Name;
    TThemeColor TColorMapOvr::*Field;
  } colours[] = {{u"bg1", &TColorMapOvr::Bg1},         {u"tx1", &TColorMapOvr::Tx1},
                 {u"bg2", &TColorMapOvr::Bg2},         {u"tx2", &TColorMapOvr::Tx2},
                 {u"accent1", &TColorMapOvr::Accent1}, {u"accent2", &TColorMapOvr::Accent2},
                 {u"accent3", &TColorMapOvr::Accent3}, {u"accent4", &TColorMapOvr::Accent4},
                 {u"accent5", &TColorMapOvr::Accent5}, {u"accent6", &TColorMapOvr::Accent6},
                 {u"hlink", &TColorMapOvr::Hlink},     {u"folHlink", &TColorMapOvr::FolHlink}};
  for (const auto& colour : colours)
    (*map).*colour.Field = DrawingMLNames::ThemeColorFromName(r.GetAttribute(colour.Name));
  // Taken before the move, after which map is null. The object itself stays where it is, so the
  // reference remains good. Storing it ahead of the children also keeps the map of an element
  // without any.
  TColorMapOvr& target = *map;
  chartSpace.ClrMapOvr = std::move(map);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    if (r.RecordLocalName() == u"extLst") KeepFragment(r, target.ExtLst);
    else r.FinishTag();
  }
}

// An element without children creates no object, so PivotSource stays as it was, unlike the colour
// map above.
void TXlsxChartReader::ReadPivotSource(TXlsxChartSpace& chartSpace) {
  TOpenXmlReader& r = XmlReader;
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  auto source = std::make_unique<TPivotSource>();
  TPivotSource& target = *source;
  chartSpace.PivotSource = std::move(source);
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"name") {
      // ReadValueAsString already consumes the element. A FinishTag here as well would swallow the
      // next sibling, whereas fmtId keeps its value in an attribute and needs one.
      target.Name = r.ReadValueAsString();
    } else if (name == u"fmtId") {
      target.FmtId = r.GetAttributeAsInt(u"val", 0);
      r.FinishTag();
    } else if (name == u"extLst") {
      KeepFragment(r, target.ExtLst);
    } else {
      r.FinishTag();
    }
  }
}

void TXlsxChartReader::ReadProtection(TXlsxChartSpace& chartSpace) {
  TOpenXmlReader& r = XmlReader;
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  auto protection = std::make_unique<TChartProtection>();
  TChartProtection& target = *protection;
  chartSpace.Protection = std::move(protection);
  const struct {
    std::u16string_view Name;
    bool TChartProtection::*Flag;
  } flags[] = {{u"chartObject", &TChartProtection::ChartObject},
               {u"data", &TChartProtection::Data},
               {u"formatting", &TChartProtection::Formatting},
               {u"selection", &TChartProtection::Selection},
               {u"userInterface", &TChartProtection::UserInterface}};
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    // The table ties element names to flags. A child that is present without "val" sets its flag
    // to true, and a flag whose element is missing keeps the default of TChartProtection.
    // FinishTag follows for known and unknown names alike.
    for (const auto& flag : flags)
      if (name == flag.Name) target.*flag.Flag = r.GetAttributeAsBool(u"val", true);
    r.FinishTag();
  }
}

// The chart is stored only once it has loaded completely, so an exception on the way leaves
// chartSpace.Chart untouched.
void TXlsxChartReader::ReadChartElement(TXlsxChartSpace& chartSpace) {
  auto chart = std::make_unique<TXlsxChart>();
  // Formulas naming tables of sheets not read yet are completed once every table is known.
  chart->LoadFromStream(XmlReader, Workbook, SheetIndex, RecordLoader ? &RecordLoader->PendingStructRefs() : nullptr);
  chartSpace.Chart = std::move(chart);
}

void TXlsxChartReader::ReadSpPr(TXlsxChartSpace& chartSpace) { chartSpace.SpPr = WholeXml(XmlReader); }

void TXlsxChartReader::ReadTxPr(TXlsxChartSpace& chartSpace) { chartSpace.TxPr = WholeXml(XmlReader); }

void TXlsxChartReader::ReadExternalData(TXlsxChartSpace&) {
  // The workbook embedded for the chart's data is not kept: the chart shows this workbook's cells.
  const std::u16string id = XmlReader.GetRelationship(u"id");
  XmlReader.FinishTag();
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::XlsxMissingPart, u"The chart's embedded data (relationship \"" + id +
                                          u"\") is not kept; the chart is saved without it."));
}

void TXlsxChartReader::ReadPrintSettings(TXlsxChartSpace& chartSpace) {
  // The element must be skipped even when nobody can read it, otherwise the loop in ReadChartSpace
  // would meet it again and never end.
  if (!RecordLoader) {
    XmlReader.FinishTag();
    return;
  }
  chartSpace.PrintSettings = RecordLoader->ReadChartPrintSettings();
}

void TXlsxChartReader::ReadUserShapes(TXlsxChartSpace& chartSpace) {
  const std::u16string id = XmlReader.GetRelationship(u"id");
  XmlReader.FinishTag();
  // The list is created even when there is no drawing reader or no id, so a null list means that
  // the chart had no userShapes element. The id belongs to the chart part, so the drawing has to
  // be read before ReadChart leaves that part.
  chartSpace.UserShapes = std::make_unique<TChartShapePropsList>();
  if (DrawingLoader && !id.empty()) DrawingLoader->ReadChartDrawing(id, *chartSpace.UserShapes);
}

void TXlsxChartReader::ReadExtLst(TXlsxChartSpace& chartSpace) { KeepFragment(XmlReader, chartSpace.ExtLst); }

} // namespace sarvex
