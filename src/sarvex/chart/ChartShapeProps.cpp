/*
 * Decodes chart formatting from three sources: DrawingML inside a stream record, an Escher option
 * table spread over a chain of records, and the children of a frame or drop bar. The stream record
 * parses its XML on the first query and keeps the result, so its accessors and both Fill methods
 * pass through Parse. GetFrameOptions is where the sources meet: it walks the children in order,
 * lets the stream overlay the line options already set, and has a gel frame gather its own
 * continuations.
 */
#include "sarvex/chart/ChartShapeProps.h"

#include <algorithm>
#include <span>

#include "runtime/Stream.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

[[noreturn]] void EscherLoadError() { XlsMessages::ThrowException(XlsErr{20}); }

constexpr size_t StreamHeaderSize = 24;
constexpr int32_t ContextOffset = 12;
constexpr int32_t XmlCountOffset = 20;

// Chart line styles of the DrawingML dash presets.
TChartLineStyle LineStyleOfDashing(TLineDashing dashing) {
  // DashSys, DashGEL and LongDashGEL all become Dash, as chart lines know no dash lengths. Without
  // a default, a value outside the listed presets ends at the Solid below.
  switch (dashing) {
  case TLineDashing::Solid: return TChartLineStyle::Solid;
  case TLineDashing::DashSys:
  case TLineDashing::DashGEL:
  case TLineDashing::LongDashGEL: return TChartLineStyle::Dash;
  case TLineDashing::DotSys:
  case TLineDashing::DotGEL: return TChartLineStyle::Dot;
  case TLineDashing::DashDotSys:
  case TLineDashing::DashDotGEL:
  case TLineDashing::LongDashDotGEL: return TChartLineStyle::DashDot;
  case TLineDashing::DashDotDotSys:
  case TLineDashing::LongDashDotDotGEL: return TChartLineStyle::DashDotDot;
  }
  return TChartLineStyle::Solid;
}

} // namespace

// ---- SHAPEPROPSSTREAM

TChartShapePropsStreamRecord::TChartShapePropsStreamRecord(int32_t id, std::vector<uint8_t> data,
                                                           std::unique_ptr<TContinueRecord>& continuation)
    : TxChartBaseRecord(id, std::move(data), continuation) {}

TChartShapePropsStreamRecord::TChartShapePropsStreamRecord(int32_t id, std::vector<uint8_t> data)
    : TxChartBaseRecord(id, std::move(data)) {}

TChartShapePropsStreamRecord::~TChartShapePropsStreamRecord() = default;

std::unique_ptr<TBaseRecord> TChartShapePropsStreamRecord::MemberwiseClone() const {
  // The clone starts with an empty body and leaves the base part to CopyBaseTo. Each decoded field
  // is copied by hand, so a new one has to be added here too.
  auto copy = std::make_unique<TChartShapePropsStreamRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  copy->FParsed = FParsed;
  copy->FObjectContext = FObjectContext;
  copy->FHasAutoFillColors = FHasAutoFillColors;
  copy->FHasAutoLineColors = FHasAutoLineColors;
  copy->FHasAutoMarkerShape = FHasAutoMarkerShape;
  copy->FObjProps = FObjProps;
  return copy;
}

// Fills the mutable cache from Data, which lets the const accessors call it. FParsed is set before
// the work, so the early returns for short bodies or bodies without XML count as done; only the
// catch at the end takes it back.
void TChartShapePropsStreamRecord::Parse() const {
  if (FParsed) return;
  FParsed = true;
  // A body under 16 bytes keeps the field defaults: context 0, all three automatic flags false and
  // no properties.
  if (Data.size() < 16) return;
  switch (BitOps::GetWord(Data, ContextOffset)) {
  case 0: FObjectContext = 1; break;
  case 1: FObjectContext = 2; break;
  default: FObjectContext = 0; break;
  }
  // Colours start as automatic and stay so unless the XML below gives them. The marker shape is
  // automatic only for a body of exactly 24 bytes, a header with no XML behind it.
  FHasAutoFillColors = true;
  FHasAutoLineColors = true;
  FHasAutoMarkerShape = Data.size() == StreamHeaderSize;
  if (Data.size() <= StreamHeaderSize) return;
  // The count may claim more than the body holds: only what is there is read.
  const size_t count =
      std::min<size_t>(BitOps::GetWord(Data, XmlCountOffset), Data.size() - StreamHeaderSize);
  // A body of 100 bytes that claims 200 gives min(200, 76) = 76 bytes of XML. With 0 the colours
  // stay automatic.
  if (count == 0) return;
  // XML that does not read raises from every query, not only the first.
  try {
    morvaine::runtime::TReadOnlyMemoryStream xml(std::span<const uint8_t>(Data.data() + StreamHeaderSize, count));
    const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(xml);
    if (!reader->NextTag() || reader->Eof() || reader->AtEndElement()) return;
    const TDefaultNamespaceScope scope(*reader, reader->Namespaces().DrawingMLNamespace);
    std::shared_ptr<TObjectProperties> props = TXlsxDrawingLoader::NewObjectProperties();
    TXlsxDrawingLoader(*reader).ReadSpPr(*props);
    // Colours the properties give are not automatic: a fill of any kind (no fill too), and a
    // line's fill.
    FHasAutoFillColors = !props->Get_ShapeFill();
    const IShapeLinePtr& border = props->Get_ShapeBorder();
    // No border, no line style or no fill in it each mean an automatic line colour, so a border
    // that gives only a width still counts as automatic.
    FHasAutoLineColors = !border || !border->Get_LineStyle() || !border->Get_LineStyle()->Get_Fill();
    // Stored last, so a failure while reading leaves no half-read properties behind.
    FObjProps = std::move(props);
  } catch (...) {
    FParsed = false;
    throw;
  }
}

int32_t TChartShapePropsStreamRecord::ObjectContext() const {
  Parse();
  return FObjectContext;
}

bool TChartShapePropsStreamRecord::HasAutoFillColors() const {
  Parse();
  return FHasAutoFillColors;
}

bool TChartShapePropsStreamRecord::HasAutoLineColors() const {
  Parse();
  return FHasAutoLineColors;
}

bool TChartShapePropsStreamRecord::HasAutoMarkerShape() const {
  Parse();
  return FHasAutoMarkerShape;
}

// Hands out the cached object itself: a change made through it shows in later queries and in
// clones that share it.
std::shared_ptr<TObjectProperties> TChartShapePropsStreamRecord::ObjProps() const {
  Parse();
  return FObjProps;
}

void TChartShapePropsStreamRecord::FillLine(TChartLineOptions* options, TExcelFile* workbook) const {
  if (!options) return;
  const std::shared_ptr<TObjectProperties> props = ObjProps();
  if (!props) return;
  const IShapeLinePtr& border = props->Get_ShapeBorder();
  if (!border || !border->Get_LineStyle()) return;
  const TLineStyle& line = *border->Get_LineStyle();
  // Only a solid fill has a single colour to take. For a missing fill the cast gives null and the
  // colour stays.
  if (const auto* solid = dynamic_cast<const TSolidFill*>(line.Get_Fill().get()))
    options->Color = solid->Get_Color().ToColor(workbook);
  // DrawingML widths are in EMU, 12700 to the point: 9525 / 12700.0 gives 0.75.
  if (line.Get_Width().GetHasValue()) options->Weight = line.Get_Width().GetValue() / 12700.0;
  if (line.Get_Dashing().GetHasValue()) options->Style = LineStyleOfDashing(line.Get_Dashing().GetValue());
}

void TChartShapePropsStreamRecord::FillMarker(TChartSeriesMarkerOptions* marker, TExcelFile* workbook) const {
  if (!marker) return;
  const std::shared_ptr<TObjectProperties> props = ObjProps();
  if (!props) return;
  if (props->Get_ShapeBorder()) FillLine(marker->LineOptions.get(), workbook);
  const IShapeFillPtr& shapeFill = props->Get_ShapeFill();
  if (!shapeFill || !shapeFill->Get_HasFill()) return;
  const IFillStylePtr& fill = shapeFill->Get_FillStyle();
  const auto* oldPicture = dynamic_cast<const TBlipFill*>(marker->Fill.get());
  const auto* newPicture = dynamic_cast<const TBlipFill*>(fill.get());
  if (oldPicture && newPicture) {
    // The marker keeps its picture and takes the stream's way of showing it.
    marker->Fill = std::make_shared<TBlipFill>(
        newPicture->Get_Dpi(), newPicture->Get_RotateWithShape(), oldPicture->Get_Blip() ? oldPicture->Get_Blip()->Clone() : nullptr,
        newPicture->Get_SourceRect(), newPicture->Get_FillMode() ? newPicture->Get_FillMode()->Copy() : nullptr);
  } else {
    // Also taken when only one fill is a picture. The marker then shares the fill object with the
    // cached properties.
    marker->Fill = fill;
  }
}

// ---- GELFRAME

std::shared_ptr<TShapeOptionList> TChartGelFrameRecord::ShapeProperties(const TChartBaseRecordList& list,
                                                                        int32_t nextIndex,
                                                                        TEscherDwgGroupCache* drawingContext) const {
  if (Data.size() < 8) EscherLoadError();
  const TEscherRecordHeader header{std::span<const uint8_t>(Data.data(), 8)};
  TEscherOPTRecord table(header, drawingContext, nullptr, nullptr);
  TEscherLoadContext context;
  context.DwgGroupCache = drawingContext;
  // The loader only reads the records it is handed.
  TxBaseRecord* current = const_cast<TChartGelFrameRecord*>(this);
  // In the starting record the table data begins after the 8-byte header; a continuation is all
  // data, so pos goes back to 0 for each.
  int32_t pos = 8;
  // A record that brings no bytes of the table adds nothing and is passed.
  const auto feed = [&] {
    if (!table.Loaded() && TEscherLoader::ChainSize(current, pos) > 0)
      TEscherLoader::LoadDataRecord(table, current, pos, context);
  };
  feed();
  int32_t index = nextIndex;
  // Each pass moves one record along the list; its end, or a record of another kind, raises
  // message 20 while the table is incomplete. With the start at position 3 and nextIndex 4, a
  // table spread over three records reads positions 3, 4 and 5.
  while (!table.Loaded()) {
    if (index < 0 || index >= list.Get_Count()) EscherLoadError();
    auto* next = dynamic_cast<TChartGelFrameRecord*>(list.Get_Item(index));
    if (!next) EscherLoadError();
    ++index;
    // feed captures current and pos by reference, so both are set before the call.
    current = next;
    pos = 0;
    feed();
  }
  table.AfterCreate();
  return table.ShapeOptions();
}

// ---- FRAME

IChartFrameOptionsPtr TChartFrameRecord::GetFrameOptions(TExcelFile* workbook,
                                                         TEscherDwgGroupCache* drawingContext) const {
  return GetFrameOptions(Children.get(), workbook, drawingContext);
}

IChartFrameOptionsPtr TChartFrameRecord::GetFrameOptions(const TChartBaseRecordList* children, TExcelFile* workbook,
                                                         TEscherDwgGroupCache* drawingContext) {
  IChartFrameOptionsPtr frame = TChartFrameOptions_Create(nullptr, nullptr, nullptr, false);
  if (!children) return frame;
  // Order counts: FillLine writes into the line options present at that moment, and a later line
  // format record replaces them along with the overlay.
  for (int32_t i = 0; i < children->Get_Count(); ++i) {
    TBaseRecord* child = children->Get_Item(i);
    if (const auto* line = dynamic_cast<const TChartLineFormatRecord*>(child)) {
      frame->Set_LineOptions(line->GetLineFormat());
    } else if (const auto* stream = dynamic_cast<const TChartShapePropsStreamRecord*>(child)) {
      stream->FillLine(frame->Get_LineOptions(), workbook);
    } else if (const auto* area = dynamic_cast<const TChartAreaFormatRecord*>(child)) {
      frame->Set_FillOptions(std::make_unique<TChartFillOptions>(area->Get_ForeColor(), area->Get_BackColor(),
                                                                 static_cast<TChartPatternStyle>(area->Get_Pattern())));
      frame->Set_RoundedCorners(area->Get_FrameRoundedCorners());
    } else if (const auto* gel = dynamic_cast<const TChartGelFrameRecord*>(child)) {
      // ShapeProperties has already read the continuations after the first GELFRAME, so once extra
      // options are set, later ones are passed over. The chain goes on at i + 1.
      if (!frame->Get_ExtraOptions()) frame->Set_ExtraOptions(gel->ShapeProperties(*children, i + 1, drawingContext));
    }
  }
  return frame;
}

// ---- DROPBAR

IChartFrameOptionsPtr TChartDropBarRecord::GetFrame(TExcelFile* workbook, TEscherDwgGroupCache* drawingContext) const {
  return TChartFrameRecord::GetFrameOptions(Children.get(), workbook, drawingContext);
}

// ---- creation

std::unique_ptr<TChartBaseRecord> CreateChartShapePropsRecord(int32_t id, std::vector<uint8_t> data,
                                                              std::unique_ptr<TContinueRecord>& continuation) {
  // An id not listed leaves continuation untouched in the caller's hands.
  switch (id) {
  case ChartIds::ShapePropsStream:
    return std::make_unique<TChartShapePropsStreamRecord>(id, std::move(data), continuation);
  case ChartIds::GelFrame: return std::make_unique<TChartGelFrameRecord>(id, std::move(data), continuation);
  case ChartIds::Frame: return std::make_unique<TChartFrameRecord>(id, std::move(data), continuation);
  case ChartIds::DropBar: return std::make_unique<TChartDropBarRecord>(id, std::move(data), continuation);
  default: return nullptr;
  }
}

} // namespace sarvex
