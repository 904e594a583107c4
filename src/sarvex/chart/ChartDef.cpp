/*
 * Builds a chart's record tree from a BIFF8 stream, copies and edits it, and reads axes and
 * legends out of it. LoadFromStream or Clone fills Records and sets ChartRecord, a plain pointer
 * into that tree; the series, legend and axis methods start from ChartRecord and do nothing, or
 * return an empty result, while it is null. The child list of a loaded block holds the block's own
 * BEGIN and END too, so insert positions must allow for them. Series are numbered by their order
 * in the CHART record's list, and DATAFORMAT, SERPARENT and OBJECTLINK records refer to those
 * numbers, so removing a series means rewriting them. An XLSX chart part, when there is one, is
 * adjusted and cloned alongside the records.
 */
#include "sarvex/chart/ChartDef.h"

#include <algorithm>
#include <vector>

#include "sarvex/chart/ChartRecordFactory.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/chart/ChartTextRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {
constexpr int32_t Id_EOF = 0x000A;
constexpr int32_t Id_Series = 0x1003;
constexpr int32_t Id_DataFormat = 0x1006;
constexpr int32_t Id_Legend = 0x1015;
constexpr int32_t Id_Text = 0x1025;
constexpr int32_t Id_SerParent = 0x104A;
// Value of an OBJECTLINK's first word that marks the text as a data label; the word at byte offset
// 2 is then the 0-based file index of the series.
constexpr int32_t ObjectLinkDataLabel = 4;

// A null record gives -1, which equals none of the ids above, so callers can compare without a
// null test.
int32_t IdOf(const TBaseRecord* record) { return record ? record->Get_GetId() : -1; }

// Null for a null record and for one that is not a chart record, so the result must be tested
// before Children is used.
const TChartBaseRecord* AsChart(const TBaseRecord* record) { return dynamic_cast<const TChartBaseRecord*>(record); }

// The last direct child of a record with the id, or null.
TxBaseRecord* LastChild(const TBaseRecord* record, int32_t id) {
  // The search covers direct children only. The parent is const but the record returned is not:
  // DeleteSeries writes its new index through this pointer.
  const TChartBaseRecord* chart = AsChart(record);
  if (!chart || !chart->Children) return nullptr;
  for (int32_t i = chart->Children->Get_Count() - 1; i >= 0; --i)
    if (IdOf(chart->Children->Get_Item(i)) == id) return dynamic_cast<TxBaseRecord*>(chart->Children->Get_Item(i));
  return nullptr;
}

// The 0-based file index of the parent a series names, or -1.
int32_t ParentOf(const TBaseRecord* series) {
  // The stored number is 1-based: 1 gives file index 0, and 0 gives -1, the same answer as for a
  // series with no SERPARENT at all.
  const TxBaseRecord* parent = LastChild(series, Id_SerParent);
  if (!parent || parent->Get_DataSize() < 2) return -1;
  return parent->GetWord(0) - 1;
}

// The series a data label is linked to (its last OBJECTLINK), or -1 for any other text.
int32_t LabelSeriesOf(const TBaseRecord* text) {
  const TxBaseRecord* link = LastChild(text, ChartIds::ObjectLink);
  // Both words must be present, 4 bytes in all, before either is read; the size test has to stay
  // in front of GetWord.
  if (!link || link->Get_DataSize() < 4 || link->GetWord(0) != ObjectLinkDataLabel) return -1;
  return link->GetWord(2);
}
} // namespace

TChartDef::TChartDef(TWorkbookGlobals* globals) : Globals(globals), Records(std::make_unique<TChartRecordList>()) {}

// Records starts empty and ChartRecord stays null, so the record-based edits and readers find
// nothing to work on in such a chart.
TChartDef::TChartDef(TWorkbookGlobals* globals, std::unique_ptr<TXlsxChartSpace> xlsxChart)
    : Globals(globals), Records(std::make_unique<TChartRecordList>()), XlsxChart(std::move(xlsxChart)) {}

// Defined here and not in the header because the header only forward-declares TXlsxChartSpace, and
// unique_ptr needs the complete type to destroy it.
TChartDef::~TChartDef() = default;

void TChartDef::LoadFromStream(TBaseRecordLoader& loader, std::unique_ptr<TBaseRecord> chartRecord) {
  std::unique_ptr<TBaseRecord> chart = CreateChartRecord(std::move(chartRecord), Globals);
  if (!chart) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // The pointer is taken before ownership moves into Records; it stays valid because the list
  // holds the same object. It is null if the factory made a record of another class.
  ChartRecord = dynamic_cast<TChartChartRecord*>(chart.get());
  Records->Add(std::move(chart));

  TRCX rcx;
  // The lists that enclose current, innermost last; its size equals depth at the top of each pass.
  // For CHART, BEGIN, SERIES, BEGIN, END, END the depth runs 1, 2, 1, 0, and the last END ends the
  // loop.
  std::vector<TChartRecordList*> stack;
  TChartRecordList* current = Records.get();
  int32_t depth = 0;
  for (;;) {
    // The block must close before its substream does: an EOF (also the end of the stream) or
    // the BOF of another substream inside it makes the file invalid.
    const int32_t next = loader.RecordHeader.Id;
    // The header is tested before the record is loaded, so an EOF or BOF is refused without being
    // consumed.
    if (next == Id_EOF || next == TBOFRecord::Id_BOF) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    std::unique_ptr<TBaseRecord> record = CreateChartRecord(loader.LoadChartRecord(&rcx), Globals);
    if (!record) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    const int32_t id = record->Get_GetId();
    if (id == ChartIds::Begin) {
      // A BEGIN opens the block of the record just before it in the same list, so that record
      // becomes the owner. With an empty list there is no such record and the load fails.
      const int32_t last = current->Get_Count() - 1;
      auto* owner = last >= 0 ? dynamic_cast<TxChartBaseRecord*>(current->Get_Item(last)) : nullptr;
      if (!owner) XlsMessages::ThrowException(XlsErr{66});
      // Tested before depth goes up, so a block at exactly MaxChartDepth is still accepted. The
      // limit also bounds recursive walks over the tree, such as GetStartWithNoEnd.
      if (depth >= MaxChartDepth) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      // A second block after the same record joins the first one's list, so both are written
      // back as read and nothing the first block holds is freed while the cache lists it.
      if (!owner->Children) owner->CreateChildren(current->CreateNewInstance(current->GetCache()));
      // BEGIN becomes an item of the owner's child list, normally at index 0; AddSeries counts on
      // that when it inserts at position 1.
      owner->Children->Add(std::move(record));
      stack.push_back(current);
      current = owner->Children.get();
      ++depth;
    } else if (id == ChartIds::End) {
      // The END goes into the list of the block it closes, before current moves back to the
      // enclosing list. The negative depth test must come before stack.back(), since an END
      // without a BEGIN finds the stack empty.
      --depth;
      current->Add(std::move(record));
      if (depth < 0) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
      current = stack.back();
      stack.pop_back();
      if (depth == 0) break;
    } else {
      if (auto* fbi = dynamic_cast<TChartFBIRecord*>(record.get())) {
        // The font a chart's font basis names stays the chart's own.
        if (fbi->Get_DataSize() >= 10 && Globals && Globals->Fonts) {
          int32_t position = fbi->Get_FontId();
          // BIFF font numbering skips 4, so numbers above it lie one place lower in the font list:
          // font 5 is at position 4 and font 7 at position 6. Position 0 and positions past the
          // end of the list are left alone.
          if (position > 4) --position;
          if (position > 0 && position < Globals->Fonts->Get_Count()) Globals->Fonts->Get_Item(position)->Reusable = false;
        }
        // Set while fbi can still be reached by its own name; the object itself does not move when
        // its unique_ptr is handed to the list below.
        fbi->Globals = Globals;
      }
      current->Add(std::move(record));
    }
  }
  // Runs once the whole block is in the tree. Clone keeps the same order: records first, grouping
  // last.
  Get_Cache()->GroupPseudoSeries();
}

// Writes the records only; an XLSX chart part adds nothing here, nor to TotalSize, which measures
// the same list.
void TChartDef::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  Records->SaveToStream(dataStream, saveData, 0);
}

int64_t TChartDef::TotalSize() const { return Records->Get_TotalSize(); }

std::unique_ptr<TCoreChartDef> TChartDef::Clone(TSheetInfo& sheetInfo) const {
  // Without a destination workbook in sheetInfo the copy belongs to the same workbook as this
  // chart.
  auto copy = std::make_unique<TChartDef>(sheetInfo.DestGlobals ? sheetInfo.DestGlobals : Globals);
  copy->Records->CopyFrom(*Records, &sheetInfo);
  // The new chart starts with a null ChartRecord, and this chart's pointer would lead into the
  // wrong tree, so it is looked up again among the copied records.
  copy->FixCachePointers();
  copy->Get_Cache()->GroupPseudoSeries();
  if (XlsxChart) copy->XlsxChart = XlsxChart->Clone(sheetInfo);
  return copy;
}

void TChartDef::FixCachePointers() {
  // Cleared first, both because the loop runs only while it is null and so that a list without a
  // CHART record does not leave an old pointer behind.
  ChartRecord = nullptr;
  for (int32_t i = 0; i < Records->Get_Count() && !ChartRecord; ++i)
    ChartRecord = dynamic_cast<TChartChartRecord*>(Records->Get_Item(i));
}

void TChartDef::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  Records->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
  if (XlsxChart) XlsxChart->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
}

void TChartDef::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  Records->ArrangeCopySheet(sheetInfo);
  if (XlsxChart) XlsxChart->ArrangeCopySheet(sheetInfo);
}

void TChartDef::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                   TSheetInfo& sheetInfo) {
  Records->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  if (XlsxChart) XlsxChart->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TChartDef::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  Records->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  if (XlsxChart) XlsxChart->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TChartDef::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  Records->UpdateDeletedRanges(deletedRanges);
  // Names an XLSX chart's formulas use are in use, and follow when names go.
  if (XlsxChart) XlsxChart->UpdateDeletedRanges(deletedRanges);
}

bool TChartDef::HasExternRefs() const { return XlsxChart ? XlsxChart->HasExternRefs() : Records->HasExternRefs(); }

// Takes the series over; if the chart has no CHART record it is destroyed on return. The new
// series lands behind all the others and so gets the highest file index, which leaves the indexes
// stored in existing records correct.
void TChartDef::AddSeries(std::unique_ptr<TChartBaseRecord> series) {
  if (!ChartRecord || !series) return;
  // The series sits in the CHART record's block: the chart gets as deep as the series' own
  // levels and that block, or stays as deep as it was.
  if (std::max(ChartRecord->Depth(), series->Depth() + 1) > MaxChartDepth)
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (!ChartRecord->Children) ChartRecord->CreateChildren(Records->CreateNewInstance(Get_Cache()));
  TChartRecordList& children = *ChartRecord->Children;
  // Position 1 is the place just after BEGIN, used when there is no series yet. With BEGIN,
  // SERIES, SERIES, TEXT, END the last series is at 2 and the new one goes in at 3.
  int32_t position = 1;
  for (int32_t i = children.Get_Count() - 1; i >= 0; --i)
    if (IdOf(children.Get_Item(i)) == Id_Series) {
      position = i + 1;
      break;
    }
  // The limit matters for a child list created just above: it is empty, so position 1 becomes 0.
  children.Insert(std::min(position, children.Get_Count()), std::move(series));
}

// Works in two passes: the first numbers the series and decides which go, the second edits the
// list. Two numberings are in play: index counts series without a parent, while file indexes count
// every SERIES record. With A, a trend line of A, and B, index 1 means B, whose file index is 2.
void TChartDef::DeleteSeries(int32_t index) {
  if (!ChartRecord || !ChartRecord->Children || index < 0) return;
  TChartRecordList& children = *ChartRecord->Children;
  // File indexes of the series: the one the API index names, and the trend lines and error bars
  // that name it as their parent.
  std::vector<const TBaseRecord*> series;
  for (int32_t i = 0; i < children.Get_Count(); ++i)
    if (IdOf(children.Get_Item(i)) == Id_Series) series.push_back(children.Get_Item(i));
  int32_t target = -1;
  // n advances only for series without a parent, because the && stops before n++ for the others.
  // An index past the last one leaves target at -1, and the chart is unchanged.
  for (int32_t f = 0, n = 0; f < static_cast<int32_t>(series.size()); ++f)
    if (ParentOf(series[static_cast<size_t>(f)]) < 0 && n++ == index) {
      target = f;
      break;
    }
  if (target < 0) return;
  std::vector<bool> deleted(series.size(), false);
  deleted[static_cast<size_t>(target)] = true;
  // A series with a parent is one of its trend lines or error bars.
  for (size_t f = 0; f < series.size(); ++f)
    if (ParentOf(series[f]) == target) deleted[f] = true;
  // The new file index of a surviving series.
  std::vector<int32_t> newIndex(series.size(), -1);
  // With A, its trend line and B, deleting A also marks the trend line; newIndex becomes -1, -1,
  // 0, so B moves from file index 2 to 0.
  for (size_t f = 0, kept = 0; f < series.size(); ++f)
    if (!deleted[f]) newIndex[f] = static_cast<int32_t>(kept++);
  // Gives the new index of a surviving series, -1 for a deleted one, and the number unchanged when
  // it names no series of this chart. Callers write the result back only when it is not negative.
  auto remap = [&](int32_t oldIndex) {
    return oldIndex >= 0 && oldIndex < static_cast<int32_t>(series.size()) ? newIndex[static_cast<size_t>(oldIndex)]
                                                                           : oldIndex;
  };

  // Counts SERIES records as they stood before any deletion, so it stays in step with deleted and
  // newIndex. From here on only the size of series may be used, since its pointers can lead to
  // records already removed.
  int32_t fileIndex = 0;
  for (int32_t i = 0; i < children.Get_Count();) {
    TBaseRecord* child = children.Get_Item(i);
    const int32_t id = IdOf(child);
    if (id == Id_Series) {
      // The increment has to happen for removed and kept series alike, or later series would be
      // looked up under the wrong number.
      if (deleted[static_cast<size_t>(fileIndex++)]) {
        children.Delete(i);
        // Skips the ++i at the end of the loop, because the next child has moved into position i.
        continue;
      }
      const TChartBaseRecord* chart = AsChart(child);
      if (chart && chart->Children)
        for (int32_t c = 0; c < chart->Children->Get_Count(); ++c) {
          auto* record = dynamic_cast<TxBaseRecord*>(chart->Children->Get_Item(c));
          if (!record) continue;
          // A DATAFORMAT holds the 0-based file index at byte offset 2, so it goes through remap
          // as it is.
          if (record->Id == Id_DataFormat && record->Get_DataSize() >= 4) {
            const int32_t moved = remap(record->GetWord(2));
            if (moved >= 0) record->SetWord(2, moved);
          } else if (record->Id == Id_SerParent && record->Get_DataSize() >= 2) {
            // SERPARENT counts from 1, hence the subtraction here and the addition below. If the
            // series before the parent is deleted, a stored 3 means old index 2, which becomes 1
            // and is stored as 2. A stored 0 maps to -1 and is not rewritten.
            const int32_t moved = remap(record->GetWord(0) - 1);
            if (moved >= 0) record->SetWord(0, moved + 1);
          }
        }
    } else if (id == Id_Text) {
      const int32_t linked = LabelSeriesOf(child);
      if (linked >= 0 && linked < static_cast<int32_t>(series.size())) {
        if (deleted[static_cast<size_t>(linked)]) {
          children.Delete(i);
          continue;
        }
        // LastChild cannot return null here, as LabelSeriesOf has just found the same OBJECTLINK,
        // and remap cannot give -1, as labels of deleted series were removed above.
        static_cast<TxBaseRecord*>(LastChild(child, ChartIds::ObjectLink))->SetWord(2, remap(linked));
      }
    }
    ++i;
  }
}

void TChartDef::RemoveChartLegend() {
  if (!ChartRecord) return;
  for (TChartAxisParentRecord* axisParent : ChartRecord->FindAllRec<TChartAxisParentRecord>())
    for (TChartChartFormatRecord* chartFormat : axisParent->FindAllRec<TChartChartFormatRecord>()) {
      if (!chartFormat->Children) continue;
      TChartRecordList& list = *chartFormat->Children;
      int32_t p = -1;
      // Scans from the end among direct children; p stays -1 when this chart format has no legend.
      for (int32_t i = list.Get_Count() - 1; i >= 0 && p < 0; --i)
        if (IdOf(list.Get_Item(i)) == Id_Legend) p = i;
      if (p < 0) continue;
      std::set<int32_t> open;
      // A block opened inside the legend is closed by an ENDBLOCK that follows the legend in the
      // outer list. If none stands right behind it, there is nothing to remove besides the legend.
      const bool closing = p + 1 < list.Get_Count() && IdOf(list.Get_Item(p + 1)) == ChartIds::EndBlock;
      // The open kinds must be collected before the Delete below, because the STARTBLOCK records
      // go away with the legend.
      if (closing)
        if (const TChartBaseRecord* legend = AsChart(list.Get_Item(p))) GetStartWithNoEnd(*legend, open);
      list.Delete(p);
      if (!closing) continue;
      // After the deletion p is the record that followed the legend. ENDBLOCK records are removed
      // until one closes a block opened elsewhere: if the legend opened kind 5 and kinds 5 and 2
      // are closed behind it, the first is removed and the second stays with its own STARTBLOCK.
      while (p < list.Get_Count()) {
        auto* endBlock = dynamic_cast<TEndBlockRecord*>(list.Get_Item(p));
        if (!endBlock || endBlock->Get_DataSize() < 6 || !open.contains(endBlock->Get_ObjectKind())) break;
        list.Delete(p);
      }
    }
}

namespace {
// What one AXIS block says, before it becomes a category or a value axis.
struct TAxisParts {
  // The initial values here are what an axis reports when it lacks the matching record, for
  // example black outside major ticks when there is no TICK.
  TVevChartFont Font = TVevChartFont::Null();
  std::u16string NumberFormat;
  std::unique_ptr<TAxisLineOptions> Lines = std::make_unique<TAxisLineOptions>();
  std::unique_ptr<TAxisTickOptions> Ticks = std::make_unique<TAxisTickOptions>(
      TTickType::Outside, TTickType::None, TAxisLabelPosition::NextToAxis, TBackgroundMode::Transparent,
      TUIColor::FromArgb(0, 0, 0), 0);
  std::unique_ptr<TAxisRangeOptions> Range = std::make_unique<TAxisRangeOptions>(1, 1, false, false, false);
  int32_t CrossCategory = 1;
  // This pointer and ValueRange lead into the record tree and are not owned; they are good only
  // while the axis record exists. They stay null if the record is absent, and then GetChartAxis
  // builds no axis from these parts.
  const TChartAxcExtRecord* AxcExt = nullptr;
  const TChartValueRangeRecord* ValueRange = nullptr;
};

// Goes through the direct children once and fills parts in whatever order the records come; when a
// kind occurs twice, the later record wins.
void ReadAxisChildren(const TChartAxisRecord& axis, TExcelFile* workbook, TWorkbookGlobals* globals, double fontScale,
                      TAxisParts& parts) {
  if (!axis.Children) return;
  const TChartRecordList& children = *axis.Children;
  for (int32_t i = 0; i < children.Get_Count(); ++i) {
    const TBaseRecord* child = children.Get_Item(i);
    if (const auto* fontx = dynamic_cast<const TChartFontXRecord*>(child)) {
      parts.Font = fontx->GetFont(workbook, fontScale);
    } else if (const auto* ifmt = dynamic_cast<const TChartIFmtRecord*>(child)) {
      if (globals && globals->Formats) parts.NumberFormat = globals->Formats->Format(ifmt->Get_FormatIndex());
    } else if (const auto* tick = dynamic_cast<const TChartTickRecord*>(child)) {
      // Red is in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128 and blue
      // 255.
      const int64_t color = tick->GetCardinal(4);
      parts.Ticks = std::make_unique<TAxisTickOptions>(
          static_cast<TTickType>(tick->Get_MajorType()), static_cast<TTickType>(tick->Get_MinorType()),
          static_cast<TAxisLabelPosition>(tick->Get_LabelPosition()),
          static_cast<TBackgroundMode>(tick->Get_BackgroundMode()),
          TUIColor::FromArgb(static_cast<int32_t>(color & 0xFF), static_cast<int32_t>((color >> 8) & 0xFF),
                             static_cast<int32_t>((color >> 16) & 0xFF)),
          tick->Get_Rotation());
    } else if (const auto* catSer = dynamic_cast<const TChartCatSerRangeRecord*>(child)) {
      parts.CrossCategory = catSer->Get_CatCross();
      // Three separate switches in the low bits: flags of 5 set the first and third options and
      // leave the second off.
      const int32_t flags = catSer->Get_Flags();
      parts.Range = std::make_unique<TAxisRangeOptions>(catSer->Get_LabelFrequency(), catSer->Get_TickFrequency(),
                                                        (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0);
    } else if (const auto* axcExt = dynamic_cast<const TChartAxcExtRecord*>(child)) {
      parts.AxcExt = axcExt;
    } else if (const auto* valueRange = dynamic_cast<const TChartValueRangeRecord*>(child)) {
      parts.ValueRange = valueRange;
    } else if (const auto* axisLine = dynamic_cast<const TChartAxisLineFormatRecord*>(child)) {
      // An AXISLINEFORMAT only says which line is meant; the look is in the record right after it.
      // Without a line format in that place the pair is skipped and the defaults stay.
      const auto* line = i + 1 < children.Get_Count()
                             ? dynamic_cast<const TChartLineFormatRecord*>(children.Get_Item(i + 1))
                             : nullptr;
      if (!line) continue;
      switch (axisLine->Get_AxisType()) {
      case 0:
        parts.Lines->AxisLine = line->GetLineFormat();
        // Bit 2 of the line's flags draws the axis.
        if ((line->Get_Flags() & 4) == 0) parts.Lines->AxisHidden = true;
        break;
      case 1: parts.Lines->MajorGridLines = line->GetLineFormat(); break;
      case 2: parts.Lines->MinorGridLines = line->GetLineFormat(); break;
      case 3: parts.Lines->WallsAndFloor = line->GetLineFormat(); break;
      default: break;
      }
    }
  }
}

// Moves Lines, Ticks and Range out of parts, so parts can make one axis only. The caption is left
// null for GetChartAxis to fill in later.
std::unique_ptr<TValueAxis> ValueAxisOf(const TChartValueRangeRecord& range, TAxisParts& parts) {
  return std::make_unique<TValueAxis>(range.Get_Min(), range.Get_Max(), range.Get_Major(), range.Get_Minor(),
                                      range.Get_CrossValue(), static_cast<TValueAxisOptions>(range.Get_AxisOptions() & 0xFF),
                                      parts.Font, parts.NumberFormat, std::move(parts.Lines), std::move(parts.Ticks),
                                      std::move(parts.Range), nullptr);
}
} // namespace

std::vector<IChartAxisPtr> TChartDef::GetChartAxis(TExcelFile* workbook, int32_t sheet, const ICellList* cellList,
                                                   double fontScale, const TChartValueSource& source) const {
  std::vector<IChartAxisPtr> result;
  if (!ChartRecord) return result;
  for (const TChartAxisParentRecord* axisParent : ChartRecord->FindAllRec<TChartAxisParentRecord>()) {
    // Declared per axis group, so an axis or title of one AXISPARENT cannot carry over to the
    // next.
    std::unique_ptr<TCategoryAxis> categoryAxis;
    std::unique_ptr<TValueAxis> valueAxis;
    IDataLabelPtr categoryTitle;
    IDataLabelPtr valueTitle;
    const int32_t count = axisParent->Children ? axisParent->Children->Get_Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
      const TBaseRecord* child = axisParent->Children->Get_Item(i);
      if (const auto* text = dynamic_cast<const TChartTextRecord*>(child)) {
        // Axis titles need a real sheet number; with a lower one the axes are still returned,
        // without captions.
        if (sheet < 1) continue;
        IDataLabelPtr label = text->GetDataLabel(workbook, cellList, sheet, true, true, fontScale, source);
        if (!label) continue;
        if (label->Get_LinkedTo() == TLinkOption::CategoryAxisTitle) categoryTitle = label;
        else if (label->Get_LinkedTo() == TLinkOption::ValueAxisTitle) valueTitle = label;
        continue;
      }
      const auto* axis = dynamic_cast<const TChartAxisRecord*>(child);
      if (!axis) continue;
      // Fresh for each axis, because building an axis empties the parts it uses.
      TAxisParts parts;
      ReadAxisChildren(*axis, workbook, Globals, fontScale, parts);
      switch (axis->Get_AxisType()) {
      case 0:
        if (const TChartAxcExtRecord* ext = parts.AxcExt)
          categoryAxis = std::make_unique<TCategoryAxis>(
              ext->Get_Min(), ext->Get_Max(), ext->Get_MajorValue(), ext->Get_MajorUnits(), ext->Get_MinorValue(),
              ext->Get_MinorUnits(), ext->Get_BaseUnits(), parts.CrossCategory,
              static_cast<TCategoryAxisOptions>(ext->Get_AxisOptions() & 0xFF), parts.Font, parts.NumberFormat,
              std::move(parts.Lines), std::move(parts.Ticks), std::move(parts.Range), nullptr);
        // A value axis in the category place (the X axis of a scatter chart) has no place in an
        // axis group, which holds a category axis there.
        break;
      case 1:
        if (parts.ValueRange) valueAxis = ValueAxisOf(*parts.ValueRange, parts);
        break;
      default: break;
      }
    }
    // The titles go to the axes once the whole group is read, wherever the TEXT records stand.
    if (categoryAxis) categoryAxis->Caption = categoryTitle;
    if (valueAxis) valueAxis->Caption = valueTitle;
    const TChartAxisParentRecord::TRect rect = axisParent->Get_Rect();
    // A group is added even when it has no axis, with null in the missing places, so the result
    // has one entry per AXISPARENT in file order. The record keeps width and height while the
    // rectangle takes edges: X 100 with Width 300 gives a right edge of 400.
    result.push_back(TChartAxis_Create(axisParent->Get_Index(),
                                       TUIRectangle::FromLTRB(rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height),
                                       std::move(categoryAxis), std::move(valueAxis)));
  }
  return result;
}

// Returns at the first legend found, so later axis groups and chart formats are not looked at.
IChartLegendPtr TChartDef::GetChartLegend(TExcelFile* workbook, double fontScale) const {
  if (!ChartRecord) return nullptr;
  for (const TChartAxisParentRecord* axisParent : ChartRecord->FindAllRec<TChartAxisParentRecord>())
    for (const TChartChartFormatRecord* chartFormat : axisParent->FindAllRec<TChartChartFormatRecord>()) {
      const TChartLegendRecord* legend = chartFormat->FindRec<TChartLegendRecord>();
      if (!legend) continue;
      IChartFrameOptionsPtr frame;
      std::unique_ptr<TChartTextOptions> textOptions;
      // Frame and text options come from the legend's direct children and stay null when the
      // record is absent. The Children test in the loop condition covers a legend without a block.
      for (int32_t i = 0; legend->Children && i < legend->Children->Get_Count(); ++i) {
        const TBaseRecord* child = legend->Children->Get_Item(i);
        if (const auto* text = dynamic_cast<const TChartTextRecord*>(child)) textOptions = text->GetTextOptions(workbook, fontScale);
        else if (const auto* frameRecord = dynamic_cast<const TChartFrameRecord*>(child))
          frame = frameRecord->GetFrameOptions(workbook);
      }
      return TChartLegend_Create(legend->Get_xPos(), legend->Get_yPos(), legend->Get_xSize(), legend->Get_ySize(),
                                 legend->Get_xSizeInPoints(), legend->Get_ySizeInPoints(),
                                 static_cast<TChartLegendPos>(legend->Get_LegendType()), legend->Get_CanOverlap(),
                                 frame, std::move(textOptions));
    }
  return nullptr;
}

// Walks the tree in file order, adding a kind at its STARTBLOCK and taking it out at its ENDBLOCK:
// start 5, start 7, end 7 leaves 5. The set is not cleared first, so a caller that wants this
// record's kinds alone must pass an empty one.
void TChartDef::GetStartWithNoEnd(const TChartBaseRecord& record, std::set<int32_t>& kinds) {
  if (!record.Children) return;
  for (int32_t i = 0; i < record.Children->Get_Count(); ++i) {
    const TBaseRecord* child = record.Children->Get_Item(i);
    if (const auto* start = dynamic_cast<const TStartBlockRecord*>(child)) {
      if (start->Get_DataSize() >= 6) kinds.insert(start->Get_ObjectKind());
    } else if (const auto* end = dynamic_cast<const TEndBlockRecord*>(child)) {
      if (end->Get_DataSize() >= 6) kinds.erase(end->Get_ObjectKind());
    } else if (const TChartBaseRecord* chart = AsChart(child)) {
      // Nested records share the same set, so a block opened inside a child and closed later in
      // its parent counts as closed.
      GetStartWithNoEnd(*chart, kinds);
    }
  }
}

} // namespace sarvex
