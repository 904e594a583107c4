/*
 * Writes the XML of one chart part from a chart space held in memory. Create binds the writer to
 * its output and helpers, WriteChartPart opens the document and declares the namespaces, and
 * WriteChartSpace then emits the children one after another. Typed settings go through
 * StartElement and WriteVal, the chart tree saves itself, and the shape and text properties are
 * copied out as raw XML. The output writer is shared by all these steps, so the order of the calls
 * is the order in the part.
 */
#include "sarvex/drawingml/XlsxChartWriter.h"

#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

// Only the addresses of the output writer and the helpers are kept, so they must outlive the
// result. recordWriter may be null; see WritePrintSettings.
TXlsxChartWriter TXlsxChartWriter::Create(TOpenXmlWriter& writer, TXlsxRecordWriter* recordWriter,
                                          TXlsxDrawingWriter* drawingWriter, const IFormulaGlobals* formulaContext,
                                          const TSheetAndId& sheetAndId) {
  TXlsxChartWriter result;
  result.Writer = &writer;
  result.Namespaces = &writer.Namespaces();
  result.RecordWriter = recordWriter;
  result.DrawingWriter = drawingWriter;
  result.FormulaContext = formulaContext;
  result.SheetAndId = sheetAndId;
  return result;
}

// A list that is null and one that is empty both count as no shapes.
bool TXlsxChartWriter::HasUserShapes(const TXlsxChartSpace& chartSpace) {
  return chartSpace.UserShapes && chartSpace.UserShapes->Count() > 0;
}

void TXlsxChartWriter::StartElement(std::u16string_view localName, bool deferred) {
  Writer->WriteStartElement(localName, u"c", deferred, Namespaces->ChartNamespace);
}

// An empty value writes no "val". What remains depends on deferred: an empty "lang" passed with
// true leaves no element at all, while "data" passed with false leaves a bare element, whose value
// is the schema default.
void TXlsxChartWriter::WriteVal(std::u16string_view localName, std::u16string_view value, bool deferred) {
  StartElement(localName, deferred);
  if (!value.empty()) Writer->WriteAtt(u"val", value);
  Writer->WriteEndElement();
}

void TXlsxChartWriter::WriteChartPart(const TXlsxChartSpace& chartSpace, int32_t chartNumber) {
  Writer->WriteStartDocument(u"chartSpace", u"c", Namespaces->ChartNamespace);
  Writer->WriteAtt(u"xmlns", u"a", u"", Namespaces->DrawingMLNamespace);
  Writer->WriteAtt(u"xmlns", u"r", u"", Namespaces->RelationshipsNamespace);
  {
    // The braces end this scope before WriteEndDocument, so the default prefix holds for the
    // children only.
    TDefaultPrefixScope prefix(*Writer, u"c");
    WriteChartSpace(chartSpace, chartNumber);
  }
  Writer->WriteEndDocument();
}

// The schema defines these children as a sequence, so a new one must be added at its schema
// position, not at the end.
void TXlsxChartWriter::WriteChartSpace(const TXlsxChartSpace& chartSpace, int32_t chartNumber) {
  WriteDate1904(chartSpace);
  WriteLang(chartSpace);
  WriteRoundedCorners(chartSpace);
  WriteStyle(chartSpace);
  WriteClrMapOvr(chartSpace);
  WritePivotSource(chartSpace);
  WriteProtection(chartSpace);
  WriteChart(chartSpace);
  WriteSpPr(chartSpace);
  WriteTxPr(chartSpace);
  WritePrintSettings(chartSpace);
  WriteUserShapes(chartSpace, chartNumber);
  WriteExtLst(chartSpace);
}

void TXlsxChartWriter::WriteDate1904(const TXlsxChartSpace& chartSpace) {
  // Both states are spelled out, because an element without "val" would mean true.
  WriteVal(u"date1904", chartSpace.Date1904 ? u"1" : u"0", false);
}

void TXlsxChartWriter::WriteLang(const TXlsxChartSpace& chartSpace) { WriteVal(u"lang", chartSpace.Lang, true); }

void TXlsxChartWriter::WriteRoundedCorners(const TXlsxChartSpace& chartSpace) {
  WriteVal(u"roundedCorners", chartSpace.RoundedCorners ? u"1" : u"0", false);
}

void TXlsxChartWriter::WriteStyle(const TXlsxChartSpace& chartSpace) {
  // Style 2 is what a part without the element means.
  WriteVal(u"style", chartSpace.Style == 2 ? std::u16string() : Convert::ToString(chartSpace.Style), true);
}

void TXlsxChartWriter::WriteClrMapOvr(const TXlsxChartSpace& chartSpace) {
  const TColorMapOvr* map = chartSpace.ClrMapOvr.get();
  if (!map) return;
  StartElement(u"clrMapOvr", true);
  const std::pair<std::u16string_view, TThemeColor> colors[] = {
      {u"bg1", map->Bg1},         {u"tx1", map->Tx1},         {u"bg2", map->Bg2},
      {u"tx2", map->Tx2},         {u"accent1", map->Accent1}, {u"accent2", map->Accent2},
      {u"accent3", map->Accent3}, {u"accent4", map->Accent4}, {u"accent5", map->Accent5},
      {u"accent6", map->Accent6}, {u"hlink", map->Hlink},     {u"folHlink", map->FolHlink}};
  // A colour set to None gets no attribute. The defaults are written like any other colour, so an
  // untouched map still names all twelve.
  for (const auto& [name, color] : colors)
    if (color != TThemeColor::None) Writer->WriteAtt(name, TXlsxDrawingWriter::GetThemeColor(color), true);
  // Must follow the attributes, as an XML start tag cannot take more of them once child content
  // has begun.
  Writer->WriteFutureStorage(map->ExtLst.get());
  Writer->WriteEndElement();
}

void TXlsxChartWriter::WritePivotSource(const TXlsxChartSpace& chartSpace) {
  const TPivotSource* source = chartSpace.PivotSource.get();
  if (!source) return;
  StartElement(u"pivotSource", true);
  // The schema requires "name" and "fmtId", so both are written even when the name is empty or the
  // id is 0.
  StartElement(u"name", false);
  if (!source->Name.empty()) Writer->WriteString(source->Name, false);
  Writer->WriteEndElement();
  WriteVal(u"fmtId", Convert::ToString(source->FmtId), false);
  Writer->WriteFutureStorage(source->ExtLst.get());
  Writer->WriteEndElement();
}

void TXlsxChartWriter::WriteProtection(const TXlsxChartSpace& chartSpace) {
  const TChartProtection* protection = chartSpace.Protection.get();
  if (!protection) return;
  StartElement(u"protection", true);
  // "val" defaults to true: only the flags that are off carry it.
  const std::pair<std::u16string_view, bool> flags[] = {{u"chartObject", protection->ChartObject},
                                                        {u"data", protection->Data},
                                                        {u"formatting", protection->Formatting},
                                                        {u"selection", protection->Selection},
                                                        {u"userInterface", protection->UserInterface}};
  // Passing false for deferred matters here: a flag that is on has an empty value, and its bare
  // element is what says true.
  for (const auto& [name, on] : flags) WriteVal(name, on ? u"" : u"0", false);
  Writer->WriteEndElement();
}

void TXlsxChartWriter::WriteChart(const TXlsxChartSpace& chartSpace) {
  if (!chartSpace.Chart || !chartSpace.Chart->Root) return;
  // The sheet id goes along because the caches of number and string references are computed again
  // for that sheet during the save.
  chartSpace.Chart->SaveToStream(*Writer, FormulaContext, DrawingWriter, SheetAndId.Id);
}

void TXlsxChartWriter::WriteSpPr(const TXlsxChartSpace& chartSpace) {
  // The text already holds the whole element, so no start or end is written around it.
  if (!chartSpace.SpPr.empty()) Writer->WriteRaw(chartSpace.SpPr);
}

void TXlsxChartWriter::WriteTxPr(const TXlsxChartSpace& chartSpace) {
  if (!chartSpace.TxPr.empty()) Writer->WriteRaw(chartSpace.TxPr);
}

void TXlsxChartWriter::WritePrintSettings(const TXlsxChartSpace& chartSpace) {
  // Written for every chart, with the defaults when the chart has none of its own.
  StartElement(u"printSettings", false);
  // Without a record writer the element is still written, but empty.
  if (RecordWriter) RecordWriter->WriteChartPrintSettings(chartSpace.PrintSettings.get(), true);
  Writer->WriteEndElement();
}

void TXlsxChartWriter::WriteUserShapes(const TXlsxChartSpace& chartSpace, int32_t chartNumber) {
  if (!HasUserShapes(chartSpace)) return;
  // The same id must go into the relationship and into the "r:id" attribute below, as that is how
  // a reader gets from the element to the drawing part.
  const std::u16string id = Writer->GetRId(chartNumber);
  // The target is relative to the chart part being written. The drawing part's name is made from
  // chartNumber, so that part has to be saved under the same number.
  const std::u16string target = TOpenXmlWriter::MakeRelativeUri(Writer->Get_CurrentUri(),
                                                                TXlsxDrawingWriter::ChartDrawingName(chartNumber));
  Writer->CreateRelationshipToUri(target, 0, Namespaces->ChartUserShapesRelType, id);
  StartElement(u"userShapes", false);
  Writer->WriteAtt(u"r", u"id", Namespaces->RelationshipsNamespace, id);
  Writer->WriteEndElement();
}

void TXlsxChartWriter::WriteExtLst(const TXlsxChartSpace& chartSpace) {
  Writer->WriteFutureStorage(chartSpace.ExtLst.get());
}

} // namespace sarvex
