/*
 * Turns the raw records of a chart block into objects of their own classes, chosen by record id.
 * The overload that takes a record unpacks a raw one into id, body and continuation and hands
 * these to the overload with the switch. Most ids lead straight to a constructor, while series,
 * text and shape ids go on to factories of their own. An id without a case is no error: it yields
 * a generic record built from the same body.
 */
#include "sarvex/chart/ChartRecordFactory.h"

#include <typeinfo>

#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSeriesRecord.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"

namespace sarvex {

namespace {

// T needs a constructor taking these three parameters. The body comes in by reference and is moved
// from, so a caller must not read its vector afterwards; the switch keeps to this by returning at
// once.
template <class T>
std::unique_ptr<TBaseRecord> Make(int32_t id, std::vector<uint8_t>& data, std::unique_ptr<TContinueRecord>& continuation) {
  return std::make_unique<T>(id, std::move(data), continuation);
}
} // namespace

std::unique_ptr<TBaseRecord> CreateChartRecord(int32_t id, std::vector<uint8_t> data,
                                               std::unique_ptr<TContinueRecord>& continuation,
                                               TWorkbookGlobals* globals) {
  using namespace ChartIds;
  // Each case returns except linked data with a continuation, which breaks out with the body still
  // whole, so the fallback after the switch never sees a moved-from vector.
  switch (id) {
  case Chart: return Make<TChartChartRecord>(id, data, continuation);
  case Begin: return Make<TBeginRecord>(id, data, continuation);
  case End: return Make<TEndRecord>(id, data, continuation);
  case StartBlock: return Make<TStartBlockRecord>(id, data, continuation);
  case EndBlock: return Make<TEndBlockRecord>(id, data, continuation);
  case CrtLayout12: return Make<TCrtLayout12Record>(id, data, continuation);
  case CrtMlFrt: return Make<TCrtMlFrtRecord>(id, data, continuation);
  case CrtLayout12A: return Make<TCrtLayout12ARecord>(id, data, continuation);
  case LineFormat: return Make<TChartLineFormatRecord>(id, data, continuation);
  case MarkerFormat: return Make<TChartMarkerFormatRecord>(id, data, continuation);
  case AreaFormat: return Make<TChartAreaFormatRecord>(id, data, continuation);
  case PieFormat: return Make<TChartPieFormatRecord>(id, data, continuation);
  case AttachedLabel: return Make<TChartAttachedLabelRecord>(id, data, continuation);
  case SeriesText: return Make<TChartSeriesTextRecord>(id, data, continuation);
  case ChartFormat: return Make<TChartChartFormatRecord>(id, data, continuation);
  case Bar: return Make<TChartBarRecord>(id, data, continuation);
  case Line: return Make<TChartLineRecord>(id, data, continuation);
  case Pie: return Make<TChartPieRecord>(id, data, continuation);
  case Area: return Make<TChartAreaRecord>(id, data, continuation);
  case Scatter: return Make<TChartScatterRecord>(id, data, continuation);
  case Radar: return Make<TChartRadarRecord>(id, data, continuation);
  case Surface: return Make<TChartSurfaceRecord>(id, data, continuation);
  case CrtLine: return Make<TChartChartLineRecord>(id, data, continuation);
  case Axis: return Make<TChartAxisRecord>(id, data, continuation);
  case Tick: return Make<TChartTickRecord>(id, data, continuation);
  case ValueRange: return Make<TChartValueRangeRecord>(id, data, continuation);
  case CatSerRange: return Make<TChartCatSerRangeRecord>(id, data, continuation);
  case AxisLine: return Make<TChartAxisLineFormatRecord>(id, data, continuation);
  case FontX: return Make<TChartFontXRecord>(id, data, continuation);
  case ObjectLink: return Make<TChartObjectLinkRecord>(id, data, continuation);
  case PlotArea: return Make<TChartPlotAreaRecord>(id, data, continuation);
  case AxisParent: return Make<TChartAxisParentRecord>(id, data, continuation);
  case ShtProps: return Make<TChartShtPropsRecord>(id, data, continuation);
  case IFmt: return Make<TChartIFmtRecord>(id, data, continuation);
  case Pos: return Make<TChartPosRecord>(id, data, continuation);
  case ALRuns: return Make<TChartALRunsRecord>(id, data, continuation);
  case SerFmt: return Make<TChartSerFmtRecord>(id, data, continuation);
  // Built without Make because Globals has to be set on the concrete type before the object is
  // returned as a base pointer. CopyTo of this class raises an error while Globals is null.
  case FBI: {
    auto fbi = std::make_unique<TChartFBIRecord>(id, std::move(data), continuation);
    fbi->Globals = globals;
    return fbi;
  }
  case AxcExt: return Make<TChartAxcExtRecord>(id, data, continuation);
  case PlotGrowth: return Make<TChartPlotGrowthRecord>(id, data, continuation);
  case TChartAIRecord::Id_BRAI:
    // Linked data is decoded and rebuilt when written; a body continued in another record is kept
    // as read instead, so nothing of it is lost.
    if (!continuation) return TChartAIRecord::CreateFromBiff8(globals, id, data);
    // The result is then a generic record and not a TChartAIRecord, which code looking for linked
    // data by class has to expect.
    break;
  // The id is passed on because several ids share one factory here and in the two groups below.
  case TChartSeriesRecord::Id_SERIES:
  case TChartDataFormatRecord::Id_DATAFORMAT:
  case TChartSerParentRecord::Id_SERPARENT:
  case TChartSerAuxErrBarRecord::Id_SERAUXERRBAR: return CreateChartSeriesRecord(id, std::move(data), continuation);
  case DataLabExtContents:
  case Legend:
  case DefaultText:
  case Text:
  case LegendException: return CreateChartTextRecord(id, std::move(data), continuation);
  case ShapePropsStream:
  case GelFrame:
  case Frame:
  case DropBar: return CreateChartShapePropsRecord(id, std::move(data), continuation);
  default: break;
  }
  // The comparison is strict: without a case, 0x1001 gives the chart class and 0x1000 the plain
  // one. Chart ids below that, such as CrtLayout12 at 0x089D, need their own case, or they would
  // end up as plain records.
  if (id > 0x1000) return Make<TxChartBaseRecord>(id, data, continuation);
  return Make<TxBaseRecord>(id, data, continuation);
}

std::unique_ptr<TBaseRecord> CreateChartRecord(std::unique_ptr<TBaseRecord> record, TWorkbookGlobals* globals) {
  // Only records exactly of the raw class are turned into their classes.
  auto* raw = dynamic_cast<TxBaseRecord*>(record.get());
  // The cast also accepts classes derived from TxBaseRecord, so the typeid test is what keeps
  // those from being rebuilt. A null record fails the cast and comes back as null.
  if (!raw || typeid(*raw) != typeid(TxBaseRecord)) return record;
  std::unique_ptr<TContinueRecord> continuation = std::move(raw->Continue);
  // raw points into record, which lives until this function returns, so its members can still be
  // read and moved from here.
  return CreateChartRecord(raw->Id, std::move(raw->Data), continuation, globals);
}

} // namespace sarvex
