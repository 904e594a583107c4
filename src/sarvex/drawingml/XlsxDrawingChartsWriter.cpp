// Charts in drawing parts: the graphic frame of a chart object, the queue of chart parts written
// after the sheets, and the user-shapes part of a chart.
#include "sarvex/drawingml/XlsxDrawingWriter.h"

#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/xlsx/OpenXmlManager.h"

namespace sarvex {

namespace {
constexpr std::u16string_view ChartContentType = u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::u16string_view ChartShapesContentType =
    u"application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml";
// Any culture selector but 1 picks the invariant settings.
constexpr int32_t XlsxDrawingChartsWriterInvariantCulture = 0;
} // namespace

// Gives null when the object has no chart sheet, when that sheet's chart is not a TChartDef, or
// when the definition keeps no XLSX chart. WriteChartFrame treats all three alike.
const TXlsxChartSpace* TXlsxDrawingWriter::XlsxChartOf(const RUrObj& obj) {
  const TSheet* chartSheet = obj.Chart();
  const auto* chart = chartSheet ? dynamic_cast<const TChartDef*>(chartSheet->Chart.get()) : nullptr;
  return chart ? chart->GetXlsxChart() : nullptr;
}

// Writes the frame with a reference to the chart inside it. The chart's own part is only queued
// here, and WritePendingCharts writes it later.
void TXlsxDrawingWriter::WriteChartFrame(const TEscherOPTRecord& opt, const RUrObj& obj) {
  const TXlsxChartSpace* chart = XlsxChartOf(obj);
  // The save check lets only objects that keep their chart part through.
  if (!chart) XlsMessages::ThrowException(XlsErr::ErrInternal);
  WriteGraphicFrameStart(opt, obj, FDataStream.Namespaces().ChartNamespace);
  WriteChartDef(*chart);
  // These three ends close graphicData, graphic and graphicFrame, which WriteGraphicFrameStart
  // leaves open.
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Names the chart part by its place in the queue: with two charts pending, the next becomes
// chart3.xml. Entries must therefore stay in PendingCharts while charts are still being added, or
// a name would be used twice.
void TXlsxDrawingWriter::WriteChartDef(const TXlsxChartSpace& chart) {
  const std::u16string current = FDataStream.Get_CurrentUri();
  const std::u16string relative =
      u"../charts/chart" + Convert::ToString(static_cast<int32_t>(PendingCharts.size()) + 1) + u".xml";
  // The full URI is resolved now, while the writer still stands in the drawing part that the
  // relative path starts from. The entry holds a pointer to the chart, so the chart must live
  // until the queue is written. The sheet and the formula context are stored as well, since both
  // belong to this moment.
  PendingCharts.push_back(
      TXlsxChartAndUri{TOpenXmlManager::ResolvePartUri(current, relative), &chart, CurrentSheet, FGlobals});
  // The same id goes into the relationship and into the r:id attribute below; that is what ties
  // the frame to the chart part.
  const std::u16string id = FDataStream.GetRId(++RelationshipCounter);
  FDataStream.CreateRelationshipToUri(relative, 0, FDataStream.Namespaces().ChartRelType, id);
  FDataStream.WriteStartElement(u"chart", u"c", false, FDataStream.Namespaces().ChartNamespace);
  FDataStream.WriteAtt(u"r", u"id", FDataStream.Namespaces().RelationshipsNamespace, id);
  FDataStream.WriteEndElement();
}

// Runs through the queue, writing the chart part of an entry and then, if it has user shapes, the
// part that holds them. The size is read again on each pass, so entries added on the way are
// reached by the same loop.
void TXlsxDrawingWriter::WritePendingCharts(TXlsxRecordWriter* records) {
  // By position: a chart written here may queue more (a chart drawn among user shapes).
  for (size_t i = 0; i < PendingCharts.size(); ++i) {
    // A copy, not a reference: writing user shapes can push to PendingCharts, and a vector that
    // grows may move its elements and leave a reference dangling.
    const TXlsxChartAndUri pending = PendingCharts[i];
    InitImages();
    FDataStream.CreatePart(pending.Uri, ChartContentType);
    // This number comes from the relationship counter, not from the queue position used in the
    // chart's file name. WriteChartPart and WriteChartDrawing must get the same value, because it
    // names the user-shapes part on both sides.
    const int32_t chartId = ++RelationshipCounter;
    TXlsxChartWriter::Create(FDataStream, records, this, pending.FormulaContext, pending.SheetAndId)
        .WriteChartPart(*pending.Chart, chartId);
    // The dereference below relies on HasUserShapes being true only when UserShapes is set.
    if (TXlsxChartWriter::HasUserShapes(*pending.Chart))
      WriteChartDrawing(pending.SheetAndId, chartId, *pending.Chart->UserShapes);
  }
}

// Writes the user shapes with the same shape code as sheet drawings. That code reads FSheetType
// and FSizes, so both are switched to the chart's sheet for the duration and put back at the end.
void TXlsxDrawingWriter::WriteChartDrawing(const TSheetAndId& sheetAndId, int32_t chartId,
                                           const TChartShapePropsList& shapes) {
  InitImages();
  FDataStream.CreatePart(ChartDrawingName(chartId), ChartShapesContentType);
  const TSheetType previousType = FSheetType;
  const IRowColSize* previousSizes = FSizes;
  std::unique_ptr<RowColSize> sizes;
  // Without a workbook there is nothing to take the scaling from, and FSizes becomes null while
  // the shapes are written.
  if (Xls)
    sizes = std::make_unique<RowColSize>(Xls->Get_ScreenScaling(), Xls->Get_HeightCorrection(),
                                         Xls->Get_WidthCorrection(), sheetAndId.Sheet);
  FSheetType = sheetAndId.Sheet ? sheetAndId.Sheet->Get_SheetType() : TSheetType::Worksheet;
  FSizes = sizes.get();
  {
    // The inner block limits the "cdr" default prefix to this document. Elements started without a
    // prefix of their own, such as "from" and "to", depend on it.
    TDefaultPrefixScope prefix(FDataStream, u"cdr");
    FDataStream.WriteStartDocument(u"userShapes", u"c", FDataStream.Namespaces().ChartNamespace);
    FDataStream.WriteAtt(u"xmlns", u"a", u"", FDataStream.Namespaces().DrawingMLNamespace);
    // Items that are null or have no option record are left out, which lets
    // WriteActualChartDrawing dereference the record unchecked.
    for (const auto& item : shapes.Items)
      if (item && item->OptRec()) WriteActualChartDrawing(sheetAndId, *item);
    FDataStream.WriteEndDocument();
  }
  // FSizes must be put back before the local sizes object is destroyed on return, or it would
  // point to freed memory.
  FSheetType = previousType;
  FSizes = previousSizes;
}

// Writes one user shape inside its anchor: a start point, then either a fixed extent or a second
// point, then the shape itself.
void TXlsxDrawingWriter::WriteActualChartDrawing(const TSheetAndId& sheetAndId, const TChartShapeProps& item) {
  const TEscherOPTRecord& opt = *item.OptRec();
  const TSheetType sheetType = sheetAndId.Sheet ? sheetAndId.Sheet->Get_SheetType() : TSheetType::Worksheet;
  // Tested before the anchor element is opened, so a shape that is not saved leaves no empty
  // anchor behind.
  if (!DrawingMustBeSaved(sheetType, opt.GetObj(), &opt, FDataStream.Namespaces().Strict)) return;
  // Coordinates are formatted with the invariant settings, so a half is written 0.5 with a point
  // whatever the user's locale is.
  const auto number = [this](std::u16string_view name, double value) {
    FDataStream.WriteElement(name, Convert::ToString(XlsxDrawingChartsWriterInvariantCulture, value));
  };
  FDataStream.WriteStartElement(item.IsAbsolute ? u"absSizeAnchor" : u"relSizeAnchor", u"cdr", false,
                                FDataStream.Namespaces().ChartDrawingNamespace);
  FDataStream.WriteStartElement(u"from", false);
  number(u"x", item.FromX);
  number(u"y", item.FromY);
  FDataStream.WriteEndElement();
  if (item.IsAbsolute) {
    FDataStream.WriteStartElement(u"ext", false);
    // The extent is written as whole numbers; the cast drops any fraction.
    FDataStream.WriteAtt(u"cx", static_cast<int64_t>(item.ExtX));
    FDataStream.WriteAtt(u"cy", static_cast<int64_t>(item.ExtY));
    FDataStream.WriteEndElement();
  } else {
    FDataStream.WriteStartElement(u"to", false);
    number(u"x", item.ToX);
    number(u"y", item.ToY);
    FDataStream.WriteEndElement();
  }
  WriteEG_ObjectChoices(sheetType, opt);
  FDataStream.WriteEndElement();
}

} // namespace sarvex
