/*
 * Holds a chart's BIFF substream as sheet records, a chart definition and cached series values,
 * and reads, copies and writes them. On loading, the ids that TakesRecord accepts are handled by
 * LoadChartSheetRecord, which fills slots and lists or lets the chart definition or an SIINDEX
 * record read on from the loader. Save and TotalSheetSize walk the same parts under the same
 * conditions, so a part added to one must be added to the other, and to DoExtraCopy if copies are
 * to keep it. Charts on their own sheet and charts embedded in a drawing share this code; Embedded
 * decides whether window, custom views and a fallback chart block are written.
 */
#include "sarvex/chart/VevChart.h"

#include <algorithm>

#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSIIndexRecord.h"
#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

namespace Id {
constexpr int32_t Bof = 0x0809;
constexpr int32_t WriteProt = 0x0086;
constexpr int32_t Palette = 0x0092;
constexpr int32_t FrtInfo = 0x0850;
constexpr int32_t SxViewLink = 0x0858;
constexpr int32_t PivotChartBits = 0x0859;
constexpr int32_t CrtMlFrt = 0x089E;
constexpr int32_t Units = 0x1001;
constexpr int32_t Chart = 0x1002;
constexpr int32_t SBaseRef = 0x1048;
constexpr int32_t ClrtClient = 0x105C;
constexpr int32_t Fbi = 0x1060;
constexpr int32_t SIIndex = 0x1065;
constexpr int32_t Fbi2 = 0x1068;
} // namespace Id

// A missing optional record counts 0 bytes here and writes nothing in SaveRecord, so size and
// output agree without a null test at each call.
int64_t RecordSize(const TBaseRecord* record) { return record ? record->TotalSize() : 0; }
void SaveRecord(const TBaseRecord* record, IDataStream& dataStream, TSaveData& saveData) {
  if (record) record->SaveToStream(dataStream, saveData, 0);
}
// The same pairing for lists: a null list adds no bytes and writes none.
int64_t ListSize(const std::unique_ptr<TMiscRecordList>& list) { return list ? list->Get_TotalSize() : 0; }
void SaveList(const std::unique_ptr<TMiscRecordList>& list, IDataStream& dataStream, TSaveData& saveData) {
  if (list) list->SaveToStream(dataStream, saveData);
}

// A record read into a slot of its own: one already there goes.
void Slot(std::unique_ptr<TBaseRecord>& slot, std::unique_ptr<TBaseRecord> record) { slot = std::move(record); }

// Gives back a list even when the source is null, so the member of the copy can be used without a
// null test.
std::unique_ptr<TMiscRecordList> CopyList(const std::unique_ptr<TMiscRecordList>& list, TSheetInfo* sheetInfo) {
  auto copy = std::make_unique<TMiscRecordList>();
  if (list) copy->CopyFrom(*list, sheetInfo);
  return copy;
}

// 4 bytes of record header and a 2-byte value. TotalSheetSize adds it without a condition because
// Save writes the UNITS record even when Units is 0.
constexpr int32_t UnitsSize = 6;

// The smallest chart block a chart sheet's substream can hold: a pie chart without series, with
// automatic layout. Each record is its 4-byte header and body.
constexpr uint8_t EmptyChartBlock[] = {
    0x02, 0x10, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0x01, 0, 0, 0x5E, 0x01, // CHART: 500 x 350 points
    0x33, 0x10, 0, 0,                                                             // BEGIN
    0xA0, 0x00, 4, 0, 1, 0, 1, 0,                                                 // SCL: 1/1
    0x64, 0x10, 8, 0, 0, 0, 1, 0, 0, 0, 1, 0,                                     // PLOTGROWTH: 1, 1
    0x44, 0x10, 4, 0, 0x02, 0, 0, 0,                                              // SHTPROPS: visible cells only
    0x46, 0x10, 2, 0, 1, 0,                                                       // AXESUSED: 1
    0x41, 0x10, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // AXISPARENT: primary
    0x33, 0x10, 0, 0,                                                             // BEGIN
    0x4F, 0x10, 20, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // POS: in the chart
    0x14, 0x10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // CHARTFORMAT
    0x33, 0x10, 0, 0,                                                             // BEGIN
    0x19, 0x10, 6, 0, 0, 0, 0, 0, 0, 0,                                           // PIE
    0x22, 0x10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                              // CRTLINK
    0x34, 0x10, 0, 0,                                                             // END
    0x34, 0x10, 0, 0,                                                             // END
    0x34, 0x10, 0, 0};                                                            // END

} // namespace

// ---- TSeriesData

TSeriesData::TSeriesData() = default;
// Defined here, where TChartSIIndexRecord is a complete type: the header only declares it, and
// destroying the unique_ptrs of the list needs the full definition.
TSeriesData::~TSeriesData() = default;

// Records are written in the order they are added. A second record of the same kind is neither
// merged nor refused.
void TSeriesData::Add(std::unique_ptr<TChartSIIndexRecord> record) { FList.push_back(std::move(record)); }

// n counts from 1 while the records count series from 0: deleting series 3 asks each record to
// drop index 2.
void TSeriesData::DeleteSeries(int32_t n) {
  for (const auto& record : FList) record->DeleteSeries(n - 1);
}

std::unique_ptr<TSeriesData> TSeriesData::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TSeriesData>();
  copy->Range = Range.IsNull() ? TXlsCellRange(0, 0, 0, 0) : Range;
  copy->FList.reserve(FList.size());
  for (const auto& record : FList) {
    std::unique_ptr<TBaseRecord> clone = TBaseRecord::Clone(record.get(), sheetInfo);
    // Clone returns the base type, so the pointer is released and cast back, which relies on a
    // clone having the type of its source. Thanks to the reserve above the append does not
    // allocate, so the released pointer cannot be lost to a failed allocation.
    copy->FList.emplace_back(static_cast<TChartSIIndexRecord*>(clone.release()));
  }
  return copy;
}

void TSeriesData::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // The replacement is made in a local, as this method is const: a null Range stays null in the
  // object and is written as the single cell at row 0, column 0.
  const TXlsCellRange range = Range.IsNull() ? TXlsCellRange(0, 0, 0, 0) : Range;
  TCellList::WriteDimensions(dataStream, range);
  for (const auto& record : FList) record->SaveToStream(dataStream, saveData, 0);
}

int64_t TSeriesData::TotalSize() const {
  // DIMENSIONS is counted for a null range too, because SaveToStream writes it in that case as
  // well.
  int64_t size = TDimensionsRecord::DimensionsSize;
  for (const auto& record : FList) size += record->TotalSize();
  return size;
}

void TSeriesData::EnsureRequiredRecords() {
  if (Range.IsNull()) Range = TXlsCellRange(0, 0, 0, 0);
  // A list with three or more records is left as it is; kinds are only compared in a shorter one.
  // With just kind 2 present, 1 and then 3 are appended, so the list ends up as 2, 1, 3.
  if (FList.size() >= 3) return;
  for (int32_t kind = 1; kind <= 3; ++kind) {
    const bool present = std::any_of(FList.begin(), FList.end(), [kind](const auto& r) { return r->Kind == kind; });
    if (!present) FList.push_back(std::make_unique<TChartSIIndexRecord>(kind));
  }
}

// ---- TVevChart

TVevChart::TVevChart(TWorkbookGlobals* globals, bool embedded, bool skipSettings, bool skipAll, const TGuid& sheetGuid)
    : TSheet(globals, skipSettings, skipAll, sheetGuid, false),
      SeriesData(std::make_unique<TSeriesData>()),
      ChartRecords(std::make_unique<TMiscRecordList>()),
      Embedded(embedded) {}

// The constructor delegated to has already made SeriesData when this body runs.
// EnsureRequiredRecordsChart depends on that, since it uses SeriesData without a null test.
TVevChart::TVevChart(TWorkbookGlobals* globals, bool embedded, std::unique_ptr<TCoreChartDef> chart,
                     const TGuid& sheetGuid)
    : TVevChart(globals, embedded, false, false, sheetGuid) {
  Chart = std::move(chart);
  EnsureRequiredRecordsChart();
}

// Kept out of the header for the same reason as the destructor of TSeriesData: members own types
// that are only declared there.
TVevChart::~TVevChart() = default;

// Makes a sheet of the same kind, embedded or not, without chart contents; DoExtraCopy is what
// fills in the members special to charts.
std::unique_ptr<TSheet> TVevChart::CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                               const TGuid& sheetGuid) const {
  return std::make_unique<TVevChart>(globals, Embedded, skipSettings, skipAll, sheetGuid);
}

// The definition is made on first need. Without globals or a chart factory there is nothing to
// make it with, and the call throws instead of returning.
TCoreChartDef& TVevChart::EnsureChart() {
  if (!Chart) {
    const IChartFactory* factory = Globals ? Globals->ChartFactory : nullptr;
    if (!factory) ThrowUnsupportedMember(u"charts");
    Chart = factory->CreateChartDef(Globals);
  }
  return *Chart;
}

// The base class must read first: EOF_ and Dimensions, which the rest of the method looks at,
// belong to it and are filled by its read.
void TVevChart::LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) {
  TSheet::LoadFromStream(recordLoader, std::move(first));
  // The CONTINUE records after the EOF carry on the drawing this chart is embedded in; they are
  // never written with the chart.
  if (EOF_ && EOF_->Continue) FEofContinuation = std::move(EOF_->Continue);
  // Save writes DIMENSIONS from SeriesData and not from this record, so the area has to be carried
  // over here. Without a DIMENSIONS record the range stays as it was, and a null one is written as
  // a single cell.
  if (const auto* dimensions = dynamic_cast<const TDimensionsRecord*>(Dimensions.get())) {
    // DIMENSIONS keeps the last row and column as one past the end; an empty area (last -1)
    // is written back as read.
    const auto last = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v - 1, -1, 65535)); };
    // First row and column are already inclusive and are only held inside the BIFF8 grid of 65536
    // rows by 256 columns. A record with rows 0 and 12 and columns 0 and 4 becomes rows 0 to 11
    // and columns 0 to 3.
    SeriesData->Range = TXlsCellRange(static_cast<int32_t>(std::clamp<int64_t>(dimensions->FirstRow(), 0, 65535)),
                                      std::clamp(dimensions->FirstCol(), 0, 255), last(dimensions->LastRow()),
                                      last(dimensions->LastCol()));
  }
}

// Has to name the same ids as the switch in LoadChartSheetRecord: an id accepted here without a
// case there ends in that switch's internal error.
bool TVevChart::TakesRecord(int32_t id) const {
  switch (id) {
  case Id::Bof: case Id::WriteProt: case Id::Palette: case Id::FrtInfo: case Id::SxViewLink: case Id::PivotChartBits:
  case Id::CrtMlFrt: case Id::Units: case Id::Chart: case Id::SBaseRef: case Id::ClrtClient: case Id::Fbi:
  case Id::SIIndex: case Id::Fbi2:
    return true;
  default:
    return false;
  }
}

// What a repeated record does depends on its id. A slot and Units keep the last one, WRITEPROT
// keeps the first, ChartRecords, FontBases and SeriesData keep each one, and a second chart block
// is an error once the first has content.
void TVevChart::LoadChartSheetRecord(TBaseRecordLoader& loader, int32_t id, std::vector<uint8_t> body,
                                     std::unique_ptr<TContinueRecord>& chain) {
  // Moves body out when it is called, so a case can call it once at most and must finish its own
  // tests on body before that.
  auto raw = [&]() { return std::make_unique<TxBaseRecord>(id, std::move(body), chain); };
  switch (id) {
  // Bytes 2 and 3 of a BIFF8 BOF hold the substream type, low byte first: 0x20, 0x00 reads as
  // 0x0020, a chart. The size test comes before these bytes are touched.
  case Id::Bof:
    // Some writers (Gnumeric) open a chart substream with its BOF twice and close it once: the
    // repetition before the chart block is dropped, so the chart stays in its one substream.
    // Any other BOF here is kept as read.
    if (!chain && body.size() >= 4 && (body[2] | (body[3] << 8)) == TBOFRecord::Chart &&
        (!Chart || Chart->IsEmpty())) {
      // Listeners are asked for first so that no message is built when nobody receives it; the
      // record is dropped either way.
      if (TSarvexTrace::Get_HasListeners())
        TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
            SarvexError::RecoveryStrayRecord,
            u"A chart's BOF record is repeated before its chart; the repetition is left out"));
      return;
    }
    UnknownRecords->Add(raw());
    return;
  case Id::WriteProt:
    // The workbook's write reservation, which every chart sheet repeats: kept once, in the globals.
    if (Globals && Globals->FileEncryption && !Globals->FileEncryption->WriteProt())
      Globals->FileEncryption->SetWriteProt(std::make_unique<TWriteProtRecord>(id, std::move(body), chain));
    // Save takes the reservation from the globals again, so a repetition that is dropped here is
    // still written with the chart.
    return;
  case Id::Palette:
    // A palette continued in further records is kept as read; the colours of one are read.
    if (chain) Slot(Palette, raw());
    else Slot(Palette, std::make_unique<TPaletteRecord>(id, std::move(body)));
    return;
  case Id::FrtInfo: Slot(FrtInfo, std::make_unique<TFrtInfoRecord>(id, std::move(body), chain)); return;
  case Id::SxViewLink: Slot(SxViewLink, std::make_unique<TSxViewLinkRecord>(id, std::move(body), chain)); return;
  case Id::PivotChartBits:
    Slot(PivotChartBits, std::make_unique<TPivotChartBitsRecord>(id, std::move(body), chain));
    return;
  case Id::SBaseRef: Slot(SBaseRef, std::make_unique<TChartSBaseRefRecord>(id, std::move(body), chain)); return;
  case Id::ClrtClient: Slot(ClrtClient, std::make_unique<TClrtClientRecord>(id, std::move(body), chain)); return;
  // A body shorter than two bytes gives 0. Otherwise the word is read low byte first: 0x01, 0x02
  // gives 0x0201.
  case Id::Units: Units = body.size() >= 2 ? (body[0] | (body[1] << 8)) : 0; return;
  case Id::CrtMlFrt: ChartRecords->Add(raw()); return;
  case Id::Fbi:
  case Id::Fbi2: {
    auto fbi = std::make_unique<TChartFBIRecord>(id, std::move(body), chain);
    // The font a font basis names stays the chart's own: cell edits must not change it.
    if (fbi->Get_DataSize() >= 10 && Globals && Globals->Fonts) {
      // BIFF font ids skip 4, so ids above it sit one place lower in the font list: id 5 is at
      // position 4 and id 7 at position 6. Position 0 and positions past the end of the list are
      // left alone.
      int32_t position = fbi->Get_FontId();
      if (position > 4) --position;
      if (position > 0 && position < Globals->Fonts->Get_Count()) Globals->Fonts->Get_Item(position)->Reusable = false;
    }
    fbi->Globals = Globals;
    FontBases.push_back(std::move(fbi));
    return;
  }
  case Id::SIIndex: {
    // An SIINDEX is one word: continuation pieces after it would be lost.
    if (chain) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    auto record = std::make_unique<TChartSIIndexRecord>(id, std::span<const uint8_t>(body));
    // The reference stays valid after the move below: the list takes over the pointer, while the
    // record stays where it is. ReadCells then continues with the same loader to collect the
    // record's cells.
    TChartSIIndexRecord& added = *record;
    SeriesData->Add(std::move(record));
    TRCX rcx;
    added.ReadCells(loader, rcx);
    return;
  }
  case Id::Chart:
    // A second chart block replaces nothing: the sheet has one chart.
    if (Chart && !Chart->IsEmpty()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    // The definition reads on from the loader itself, so this one call takes in the block that the
    // CHART record opens.
    EnsureChart().LoadFromStream(loader, std::make_unique<TChartChartRecord>(id, std::move(body), chain));
    return;
  default:
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  }
}

// Hands the records over once; a later call gets null.
std::unique_ptr<TContinueRecord> TVevChart::TakeEofContinuation() { return std::move(FEofContinuation); }

// Null also when the sheet holds a definition of some type other than TChartDef.
TXlsxChartSpace* TVevChart::GetXlsxChart() const {
  const auto* chart = dynamic_cast<const TChartDef*>(Chart.get());
  return chart ? chart->GetXlsxChart() : nullptr;
}

// The fallback asks the embedded chart for GetXlsxChart and not for GetChartSpace, so the search
// stops one level down and does not go into that chart's own drawing.
TXlsxChartSpace* TVevChart::GetChartSpace() const {
  if (TXlsxChartSpace* own = GetXlsxChart()) return own;
  auto* drawing = dynamic_cast<TDrawing*>(Drawing.get());
  const ISheetObjects* objects = drawing ? drawing->Objects() : nullptr;
  if (!objects || objects->ObjectCount() < 1) return nullptr;
  const RUrObj* first = drawing->FindObj(0, u"");
  const auto* chart = first ? dynamic_cast<const TVevChart*>(first->Chart()) : nullptr;
  return chart ? chart->GetXlsxChart() : nullptr;
}

void TVevChart::AddAutoShape(TExcelFile& workbook, int32_t sheetIndex, const TShapeProperties& shape) {
  TXlsxChartSpace* space = GetXlsxChart();
  auto* drawing = dynamic_cast<TDrawing*>(&EnsureDrawing(false));
  if (!space || !drawing) {
    TSheet::AddAutoShape(shape, workbook);
    return;
  }
  // The position of a user shape comes from the anchor alone, so a null one is refused before a
  // new object is prepared.
  if (shape.Anchor.IsNull()) TVevMessages::ThrowException(VevErr::ParameterNull, {u"shapeProperties.Anchor"});
  // The entry is bound to the drawing's caches, which a drawing without objects makes first.
  drawing->PrepareNewObject();
  auto entry = std::make_unique<TChartShapeProps>(drawing->Get_DwgGroupCache(), drawing->DwgCache.get());
  drawing->AddAutoShapeInto(shape, workbook, sheetIndex, entry->Shape.get());
  if (!space->UserShapes) space->UserShapes = std::make_unique<TChartShapePropsList>();
  entry->IsAbsolute = false;
  const TClientAnchor& anchor = shape.Anchor;
  // Column 1000 gives 0.25, a quarter of the way across, and row 4000 gives 1.0, the bottom edge.
  // The divisor has to be a floating-point number: an integer division would turn 0 to 3999 into
  // 0.
  entry->FromX = anchor.Col1 / 4000.0;
  entry->FromY = anchor.Row1 / 4000.0;
  entry->ToX = anchor.Col2 / 4000.0;
  entry->ToY = anchor.Row2 / 4000.0;
  // Added as the last step, so an exception while the shape is built leaves the list of user
  // shapes as it was.
  space->UserShapes->Add(std::move(entry));
}

void TVevChart::EnsureRequiredRecordsChart() {
  EnsureRequiredRecordsSheet();
  // Only a PrintSize of -1 is replaced; another value, such as one read from a file, stays.
  if (PageSetup && PageSetup->PrintSize == -1) PageSetup->PrintSize = 3;
  SeriesData->EnsureRequiredRecords();
}

// Expects dest to be a chart as CreateSheet makes it. Its slots, lists and cached values are
// replaced, not merged, so nothing it held in them before remains.
void TVevChart::DoExtraCopy(TSheet& dest, TSheetInfo* sheetInfo, bool) const {
  auto* target = dynamic_cast<TVevChart*>(&dest);
  if (!target) XlsMessages::ThrowException(XlsErr::ErrInternal);
  target->FrtInfo = TBaseRecord::Clone(FrtInfo.get(), sheetInfo);
  target->ClrtClient = TBaseRecord::Clone(ClrtClient.get(), sheetInfo);
  target->Palette = TBaseRecord::Clone(Palette.get(), sheetInfo);
  target->SxViewLink = TBaseRecord::Clone(SxViewLink.get(), sheetInfo);
  target->PivotChartBits = TBaseRecord::Clone(PivotChartBits.get(), sheetInfo);
  target->SBaseRef = TBaseRecord::Clone(SBaseRef.get(), sheetInfo);
  // Each copy of a font basis gets a font of its own in the destination.
  target->FontBases.clear();
  for (const auto& fbi : FontBases) {
    std::unique_ptr<TChartBaseRecord> copy = fbi->CopyTo(nullptr, sheetInfo);
    // CopyTo returns the base type; the cast relies on the copy of a font basis being a font basis
    // too.
    target->FontBases.emplace_back(static_cast<TChartFBIRecord*>(copy.release()));
  }
  target->SeriesData = SeriesData->Clone(sheetInfo);
  // The units go with the copy: without them it would be drawn in other units.
  target->Units = Units;
  target->ChartRecords = CopyList(ChartRecords, sheetInfo);
  target->Embedded = Embedded;
  if (Chart) {
    // The definition's Clone takes the sheet info by reference, so copying a sheet with a chart
    // needs one. A sheet without a chart gets by with null here.
    if (!sheetInfo) XlsMessages::ThrowException(XlsErr::ErrInternal);
    target->Chart = Chart->Clone(*sheetInfo);
  }
}

// ---- writing

int64_t TVevChart::TotalSheetSize(TEncryptionData*, const TXlsCellRange*) const {
  // The sum leaves out the BOF and EOF that Save writes around these parts. Neither parameter is
  // used: a chart counts whole, whatever range is asked for.
  int64_t size = 0;
  const TFileEncryption* encryption = Globals ? Globals->FileEncryption.get() : nullptr;
  if (encryption) size += RecordSize(encryption->WriteProt());
  size += RecordSize(SheetExt.get());
  size += ListSize(WebPublish);
  if (HeaderImage) size += HeaderImage->TotalSize();
  size += RecordSize(FrtInfo.get());
  size += PageSetup->TotalSize();
  size += RecordSize(BackgroundPicture.get());
  for (const auto& fbi : FontBases) size += fbi->TotalSize();
  size += RecordSize(ClrtClient.get());
  // Counts just the first part of the protection records, to go with SaveFirstPart in Save.
  size += Protection->TotalSizeFirst();
  size += RecordSize(Palette.get()) + RecordSize(SxViewLink.get()) + RecordSize(PivotChartBits.get()) +
          RecordSize(SBaseRef.get());
  if (Drawing) size += Drawing->TotalSize();
  size += UnitsSize;
  if (WritesEmptyChart()) size += static_cast<int64_t>(sizeof(EmptyChartBlock));
  else if (Chart) size += Chart->TotalSize();
  size += SeriesData->TotalSize();
  if (!Embedded) size += Window->TotalSize(false) + CustomViews->TotalSize(nullptr);
  size += RecordSize(CodeName.get());
  size += ListSize(ChartRecords);
  size += ListSize(Features) + ListSize(Features11) + ListSize(UnknownRecords);
  return size;
}

void TVevChart::SaveToStream(IDataStream& dataStream, TSaveData& saveData) { Save(dataStream, saveData); }

bool TVevChart::WritesEmptyChart() const {
  // A BIFF8 chart sheet must hold a chart block; an embedded chart is written only with its records.
  return !Embedded && (!Chart || Chart->TotalSize() == 0);
}

void TVevChart::Save(IDataStream& dataStream, TSaveData& saveData) {
  // Tested before the first write, so this error leaves the stream untouched.
  if (!BOF || !EOF_) XlsMessages::ThrowException(XlsErr::ErrSectionNotLoaded);
  BOF->SaveToStream(dataStream, saveData, 0);
  const TFileEncryption* encryption = Globals ? Globals->FileEncryption.get() : nullptr;
  if (encryption) SaveRecord(encryption->WriteProt(), dataStream, saveData);
  SaveRecord(SheetExt.get(), dataStream, saveData);
  SaveList(WebPublish, dataStream, saveData);
  if (HeaderImage) HeaderImage->SaveToStream(dataStream, saveData);
  SaveRecord(FrtInfo.get(), dataStream, saveData);
  PageSetup->SaveToStream(dataStream, saveData, TViewId{});
  SaveRecord(BackgroundPicture.get(), dataStream, saveData);
  // The font bases stand where applications put them: after the page setup and its background.
  for (const auto& fbi : FontBases) fbi->SaveToStream(dataStream, saveData, 0);
  SaveRecord(ClrtClient.get(), dataStream, saveData);
  Protection->SaveFirstPart(dataStream, saveData);
  SaveRecord(Palette.get(), dataStream, saveData);
  SaveRecord(SxViewLink.get(), dataStream, saveData);
  SaveRecord(PivotChartBits.get(), dataStream, saveData);
  SaveRecord(SBaseRef.get(), dataStream, saveData);
  if (Drawing) Drawing->SaveToStream(dataStream, saveData);
  TUnitsRecord::SaveRecord(dataStream, Units);
  if (WritesEmptyChart()) dataStream.WriteRecords(EmptyChartBlock);
  else if (Chart) Chart->SaveToStream(dataStream, saveData);
  // Comes after the chart block and brings the DIMENSIONS record with it, for embedded charts as
  // well.
  SeriesData->SaveToStream(dataStream, saveData);
  if (!Embedded) {
    Window->SaveToStream(dataStream, saveData, false);
    CustomViews->SaveToStream(dataStream, saveData, nullptr);
  }
  SaveRecord(CodeName.get(), dataStream, saveData);
  SaveList(ChartRecords, dataStream, saveData);
  SaveList(Features, dataStream, saveData);
  SaveList(Features11, dataStream, saveData);
  SaveList(UnknownRecords, dataStream, saveData);
  // Closes the substream, so a new kind of record has to be written above this line.
  EOF_->SaveToStream(dataStream, saveData, 0);
}

// TotalSheetSize ignores the range as well, so the size it gives also fits this call.
void TVevChart::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t, const TXlsCellRange*) {
  Save(dataStream, saveData);
}

} // namespace sarvex
