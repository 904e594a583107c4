/*
 * Writes a sheet's conditional formats as BIFF8 records, or only adds up their size when there is
 * no stream. SaveToStream makes two passes over one shared TWriteState: SaveFormat puts out the
 * headers of a format with the rule records behind them and queues an entry for headers with CF
 * records, then SaveCFEx works through that queue after the last header. Queue entries hold plain
 * pointers to formats and range lists, so the saved list and the state must outlive the second
 * pass. CalcNeedsCondFmt12 decides which record form a rule takes.
 */
#include "sarvex/condfmt/XlsConditionalFormatWriter.h"

#include <algorithm>

#include "sarvex/condfmt/CF12Record.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/XlsConditionalFormatLeftOut.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/RangeValuesList.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

// A CONDFMT header takes at most three CF records, so the slots run from 0 to 2 and any other
// position throws.
void TPendingCFEx::SetRule(int32_t position, const TConditionalFormatRuleDXF* rule) {
  if (position < 0 || position > 2) XlsMessages::ThrowException(XlsErr::ErrInternal);
  Rules[static_cast<size_t>(position)] = rule;
}

// Gives the slot of the rule, compared by address, or -1 when it got no CF record. A null rule
// also gives -1, so it cannot match an empty slot.
int32_t TPendingCFEx::CFPos(const TConditionalFormatRuleDXF* rule) const {
  for (int32_t i = 0; i < 3; ++i)
    if (rule && Rules[static_cast<size_t>(i)] == rule) return i;
  return -1;
}

namespace {

using TKind = TConditionalFormatKind;

// One call: where the records go (null when only counting), what the record builders need, and
// the CFEX entries waiting for the end of the headers.
struct TWriteState {
  IDataStream* Stream = nullptr;
  TSaveData* Save = nullptr;
  TExcelFile* Workbook = nullptr;  // null: the builders only size
  const TDXFRecordList* DxfTable = nullptr;
  TFunctionCache* Cache = nullptr;
  INameRecordList* Names = nullptr;
  // Null when the whole list is saved. When set, only the part of each format within this range
  // counts, and the cut to the XLS grid is skipped.
  const TXlsCellRange* SavedRange = nullptr;
  // Number of the next header. It goes up across all formats of the call, and the CFEX records
  // repeat it to name the header they belong to.
  int32_t NID = 1;
  std::vector<std::unique_ptr<TPendingCFEx>> Pending;
  // The range lists cut to the XLS grid, kept for the CFEX records.
  std::vector<std::unique_ptr<TRangeValuesList>> CutRanges;
  int64_t Total = 0;

  bool OnlySize() const { return Stream == nullptr; }

  // A record of id with data: written when writing, counted always.
  void Record(int32_t id, const std::vector<uint8_t>& data, int32_t size) {
    if (Stream) {
      Stream->WriteHeader(static_cast<uint16_t>(id), static_cast<uint16_t>(size));
      if (size > 0) Stream->Write(data, size);
    }
    // The 4 is the record's own header, two 16-bit fields for id and size: 30 bytes of data add
    // 34. It is counted without a stream too, which keeps both modes in step.
    Total += size + 4;
  }
};

struct TRuleRecord {
  int32_t Id = 0;
  int32_t Size = 0;
  std::vector<uint8_t> Data;
};

TRuleRecord CF12Record(TWriteState& state, const TRangeValuesList& ranges, const TConditionalFormatRuleDXF& rule) {
  TRuleRecord result{TXlsConditionalFormatWriter::CF12Id};
  TCF12Record::ToBiff8(state.Cache, state.DxfTable, const_cast<TConditionalFormatRuleDXF&>(rule), &ranges,
                       state.Names, state.Workbook, state.OnlySize(), result.Size, result.Data);
  return result;
}

// The rules as CF records, in ascending priority, skipping those that need CF12 and stopping at
// three; the pending entry receives the slot of each (null when no CF record was made).
std::vector<TRuleRecord> CFRecords(TWriteState& state, const TConditionalFormatDXF& format,
                                   const TRangeValuesList& ranges, std::unique_ptr<TPendingCFEx>& pending) {
  std::vector<const TConditionalFormatRuleDXF*> sorted;
  for (const auto& rule : format.Rules)
    if (rule) sorted.push_back(rule.get());
  // The sort is stable, so rules that compare equal stay in list order and take the same slots in
  // each run.
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->CompareTo(b) < 0; });
  std::vector<TRuleRecord> records;
  for (const TConditionalFormatRuleDXF* rule : sorted) {
    // Tested before the limit, so a rule that needs CF12 uses up no slot. With rules A, a colour
    // scale, B, C and D in priority order, A, B and C take slots 0, 1 and 2. The colour scale and
    // D get none, and SaveCFEx writes them as CF12 records.
    if (TXlsConditionalFormatWriter::CalcNeedsCondFmt12(state.DxfTable, *rule, ranges)) continue;
    if (records.size() == 3) break;
    TRuleRecord record{TXlsConditionalFormatWriter::CFId};
    TCFRecord::ToBiff8(state.Cache, state.DxfTable, const_cast<TConditionalFormatRuleDXF&>(*rule), &ranges,
                       state.Names, state.Workbook, state.OnlySize(), record.Size, record.Data);
    if (!pending) pending = std::make_unique<TPendingCFEx>();
    // The slot is the index the record is about to get, so this has to come before the push.
    pending->SetRule(static_cast<int32_t>(records.size()), rule);
    records.push_back(std::move(record));
  }
  return records;
}

void SaveFormat(TWriteState& state, const TConditionalFormatDXF& format) {
  if (format.Rules.empty() || !format.Ranges) return;
  // Ranges past the last row or column of an XLS sheet are left out or cut at its edge, and a
  // format with nothing left is left out (the save reports each format).
  const TRangeValuesList* kept = format.Ranges.get();
  TExcelRange allRange = format.AllRange;
  if (!state.SavedRange) {
    std::vector<TXlsCellRange> parts;
    switch (TXlsConditionalFormatWriter::XlsRanges(*format.Ranges, parts)) {
    case Biff8Utils::TXlsFit::Whole: break;
    case Biff8Utils::TXlsFit::Cut: {
      const TRangeValuesList& all = *format.Ranges;
      // The list is held by unique pointer, so the address taken below stays valid when later
      // formats add to the vector.
      state.CutRanges.push_back(TRangeValuesList::FromXlsCellRange(
          all.Get_MaxRangesPerRecord(), all.Get_KeepSingleCells(), all.Get_FitToBiff8(), all.Get_MergeAdjacent(),
          all.Get_CollectCopies(), parts, false));
      kept = state.CutRanges.back().get();
      // Starts from the first part and grows to the box around all of them: rows 1 to 5 in columns
      // 1 to 2, joined with rows 10 to 12 in column 4, give rows 1 to 12 and columns 1 to 4.
      allRange = TExcelRange(parts[0].Top, parts[0].Left, parts[0].Bottom, parts[0].Right);
      for (const TXlsCellRange& p : parts) {
        allRange.FirstRow = std::min(allRange.FirstRow, p.Top);
        allRange.FirstCol = std::min(allRange.FirstCol, p.Left);
        allRange.LastRow = std::max(allRange.LastRow, p.Bottom);
        allRange.LastCol = std::max(allRange.LastCol, p.Right);
      }
      break;
    }
    // Nothing lies inside the grid, so the format leaves no records and uses no header number.
    default: return;
    }
  }
  const TRangeValuesList& ranges = *kept;
  const int32_t n = state.SavedRange ? ranges.CountRangeRecords(*state.SavedRange) : ranges.Get_Count();
  if (n == 0) return;
  const int32_t headers = ranges.RepeatCountR(n);
  const bool is12 = TXlsConditionalFormatWriter::CalcNeedsCondFmt12(state.DxfTable, format.Rules, ranges);
  // The fixed part before the ranges: rule count, identifier and bounds take 2 + 2 + 8 = 12 bytes.
  // The CONDFMT12 form puts 12 more in front, two 16-bit values and the bounds again. The length
  // must match the writes below, or the size in the record header would be wrong.
  const int32_t headerLength = is12 ? 24 : 12;

  // The rule records are the same under every header of the format.
  std::unique_ptr<TPendingCFEx> pending;
  std::vector<TRuleRecord> records;
  // Here the rules keep their list order with no limit of three, and pending stays null, so no
  // CFEX records follow for this format.
  if (is12) {
    for (const auto& rule : format.Rules)
      if (rule) records.push_back(CF12Record(state, ranges, *rule));
  } else {
    records = CFRecords(state, format, ranges, pending);
  }
  const int32_t ruleCount = static_cast<int32_t>(records.size());
  // Only a writing run reports, otherwise a size calculation before the save would trace the same
  // losses twice. A rule without a CF slot counts as CF12, since that is how SaveCFEx writes it.
  if (!state.OnlySize()) {
    for (const auto& rule : format.Rules)
      if (rule) TXlsConditionalFormatLeftOut::TraceRule(*rule, state.DxfTable, is12 || pending == nullptr ||
                                                                                   pending->CFPos(rule.get()) < 0);
  }

  const std::array<uint8_t, 8> bounds = allRange.Data(true);
  for (int32_t k = 0; k < headers; ++k) {
    const int32_t size = ranges.RecordSizeR(k, n, headerLength);
    if (state.Stream) {
      IDataStream& out = *state.Stream;
      out.WriteHeader(static_cast<uint16_t>(is12 ? TXlsConditionalFormatWriter::CondFmt12Id
                                                 : TXlsConditionalFormatWriter::CondFmtId),
                      static_cast<uint16_t>(size));
      if (is12) {
        out.Write16(TXlsConditionalFormatWriter::CondFmt12Id);
        out.Write16(1);
        out.Write(bounds, 8);
      }
      out.Write16(static_cast<uint16_t>(ruleCount));
      // The number is shifted up by one bit, leaving the lowest bit clear: header 3 is stored as
      // 6.
      out.Write16(static_cast<uint16_t>((state.NID * 2) & 0xFFFF));
      out.Write(bounds, 8);
      if (state.SavedRange) ranges.SaveRangeToStreamR(out, *state.Save, *state.SavedRange, n, k);
      else ranges.SaveToStreamR(out, *state.Save, k);
    }
    state.Total += size + 4;
    for (const TRuleRecord& record : records) state.Record(record.Id, record.Data, record.Size);
    if (pending) {
      // Each header needs its own copy because the number differs, while the slots are the same
      // under all headers of the format.
      auto entry = pending->Clone();
      entry->NID = state.NID;
      entry->Format = &format;
      entry->Ranges = &ranges;
      state.Pending.push_back(std::move(entry));
    }
    // Headers of the CONDFMT12 form use up a number too, although no CFEX entry refers to them.
    ++state.NID;
  }
}

// The CFEX records of one CONDFMT header: one per rule of its format, a second-form one with the
// rule as a CF12 record for each rule that has no CF record there.
void SaveCFEx(TWriteState& state, const TPendingCFEx& entry) {
  const TConditionalFormatDXF& format = *entry.Format;
  for (const auto& rule : format.Rules) {
    if (!rule) continue;
    const int32_t position = entry.CFPos(rule.get());
    TRuleRecord cfex{TXlsConditionalFormatWriter::CFExId};
    // A position of -1 selects the second form. It is raised to 0 for the record's position field,
    // which has no meaning for a rule without a CF record.
    TCFExRecord::ToBiff8(state.Workbook, state.DxfTable, *rule, format.AllRange, state.OnlySize(), position < 0, entry.NID,
                         std::max(position, 0), cfex.Size, cfex.Data);
    state.Record(cfex.Id, cfex.Data, cfex.Size);
    if (position < 0) {
      // Must come directly after its CFEX: the loader gives the next CF12 record to the header
      // that CFEX named, and then forgets the header.
      const TRuleRecord cf12 = CF12Record(state, *entry.Ranges, *rule);
      state.Record(cf12.Id, cf12.Data, cf12.Size);
    }
  }
}

} // namespace

// Reports whether the ranges fit the XLS grid whole, cut or not at all, and fills inGrid with the
// parts that do. An empty list counts as whole; the early return also keeps area[0] from being
// read when there is none.
Biff8Utils::TXlsFit TXlsConditionalFormatWriter::XlsRanges(const TRangeValuesList& ranges,
                                                           std::vector<TXlsCellRange>& inGrid) {
  const std::vector<TXlsCellRange> area = ranges.GetXlsCellRanges(false);
  if (area.empty()) {
    inGrid.clear();
    return Biff8Utils::TXlsFit::Whole;
  }
  return Biff8Utils::FitInXlsGrid(area, area[0].Top, area[0].Left, true, inGrid);
}

// Colour scales, data bars and icon sets need CF12 in any case, and the kinds built on a
// single-range formula need it once there are two or more ranges. Whatever is left depends on a
// number format in the differential format, and without a table that test gives false.
bool TXlsConditionalFormatWriter::CalcNeedsCondFmt12(const TDXFRecordList* dxfTable,
                                                     const TConditionalFormatRuleDXF& rule,
                                                     const TRangeValuesList& ranges) {
  switch (rule.Kind) {
  case TKind::ColorScale:
  case TKind::DataBar:
  case TKind::IconSet:
    return true;
  case TKind::TopN:
  case TKind::UniqueValues:
  case TKind::DuplicateValues:
  case TKind::ContainsText:
  case TKind::NotContainsText:
  case TKind::BeginsWith:
  case TKind::EndsWith:
  case TKind::ContainsBlanks:
  case TKind::NotContainsBlanks:
  case TKind::ContainsErrors:
  case TKind::NotContainsErrors:
  case TKind::TimePeriod:
  case TKind::AboveAverage:
    // Their formulas refer to one range.
    if (ranges.Get_Count() > 1) return true;
    break;
  default:
    break;
  }
  return dxfTable && rule.HasNumericBlock(*dxfTable);
}

// True only when there is at least one rule and all of them need CF12. A single plain rule makes
// it false, so a colour scale beside a cell-value rule goes under a CONDFMT header and reaches the
// file through a CFEX record. Null entries are passed over, and a list of nothing else gives
// false.
bool TXlsConditionalFormatWriter::CalcNeedsCondFmt12(const TDXFRecordList* dxfTable,
                                                     const TConditionalFormatRuleArray& rules,
                                                     const TRangeValuesList& ranges) {
  bool any = false;
  for (const auto& rule : rules) {
    if (!rule) continue;
    if (!CalcNeedsCondFmt12(dxfTable, *rule, ranges)) return false;
    any = true;
  }
  return any;
}

int32_t TXlsConditionalFormatWriter::CountRules(const TDXFRecordList* dxfTable, const TConditionalFormatRuleArray& rules,
                                                const TRangeValuesList& ranges, bool is12) {
  int32_t count = 0;
  for (const auto& rule : rules)
    if (rule && (is12 || !CalcNeedsCondFmt12(dxfTable, *rule, ranges))) ++count;
  // Follows the limit in CFRecords: five plain rules count as 3 under a CONDFMT header, but as 5
  // under a CONDFMT12 one.
  return is12 ? count : std::min(count, 3);
}

int64_t TXlsConditionalFormatWriter::SaveToStream(const TConditionalFormatDXFList& list, IDataStream* dataStream,
                                                  TSaveData& saveData, const TXlsCellRange* savedRange) {
  TWriteState state;
  state.Stream = dataStream;
  state.Save = &saveData;
  state.Workbook = saveData.Workbook;
  if (TWorkbookGlobals* globals = saveData.Globals) {
    state.DxfTable = globals->DXFList.get();
    state.Cache = globals->FunctionCache.get();
    state.Names = globals->Names.get();
  }
  // A range object without a value means the same as no range, so later code only has to test for
  // null.
  state.SavedRange = savedRange && savedRange->HasValue ? savedRange : nullptr;
  for (const auto& format : list.Formats)
    if (format) SaveFormat(state, *format);
  // Runs after the loop above because the queue is complete only then, which places the CFEX
  // records behind all headers of the sheet.
  for (const auto& entry : state.Pending) SaveCFEx(state, *entry);
  return state.Total;
}

// Takes the same path as a real save with a null stream, so a change to the records written
// changes this size with them. Both calls need the same savedRange for the totals to agree.
int64_t TXlsConditionalFormatWriter::TotalSize(const TConditionalFormatDXFList& list, TWorkbookGlobals* globals,
                                               const TXlsCellRange* savedRange) {
  TSaveData saveData(0, nullptr, nullptr, globals, 0);
  return SaveToStream(list, nullptr, saveData, savedRange);
}

} // namespace sarvex
