/*
 * Holds the column information of a sheet as runs of adjacent columns that share width, format and
 * options, next to two parallel run lists for autofit marks and for keep-together levels. Columns
 * are 0-based here, and a column without a run takes the default width, format 0 and no options.
 * The setters go through SetProp with two callbacks: one changes existing runs, the other makes a
 * run for uncovered columns, or gives null where none is needed. Inserting, deleting, moving and
 * copying columns must be applied to all three lists, so they stay aligned. The save methods turn
 * the runs into XLS or PXL records, which reach fewer columns than the sheet may have.
 */
#include "sarvex/workbook/ColInfoList.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {
// The cast is unchecked. It holds because this code puts nothing but TColInfo items into FColumns,
// so use it for items of that list and not for those of FAutofit or FKeepTogether.
TColInfo& AsCol(TRleItem& item) { return static_cast<TColInfo&>(item); }
// An edit is also announced to sheets whose formulas merely refer to the edited one. Columns may
// change just when the sheet being arranged is the one where the edit happens.
bool ChangesThisSheet(const TSheetInfo& info) { return info.SourceFormulaSheet == info.InsSheet; }
} // namespace

// The largest 0-based column index, not a count: messages and column blocks add 1 to it to get the
// 1-based last column.
int32_t TColInfoList::MaxCol() { return TVevConsts::Get_Max_Columns(); }

TColInfoList::TColInfoList(TWorkbookGlobals* globals, bool isWorksheet)
    : Globals(globals), IsWorksheet(isWorksheet), FColumns(MaxCol() + 1), FAutofit(MaxCol() + 1),
      FKeepTogether(MaxCol() + 1) {}

int32_t TColInfoList::GetXF(int32_t col) const {
  const TColInfo* run = ColumnAtCol(col);
  return run ? run->XF : 0;
}

// Leaves xf untouched when no run covers the column, so the caller's own default survives, whereas
// the other overload returns 0.
void TColInfoList::GetXF(int32_t col, int32_t& xf) const {
  if (const TColInfo* run = ColumnAtCol(col)) xf = run->XF;
}

int32_t TColInfoList::GetColOptions(int32_t col) const {
  const TColInfo* run = ColumnAtCol(col);
  return run ? run->Options : 0;
}

void TColInfoList::AddBiff8Record(const TColInfoRecord& record) {
  const int32_t first = record.FirstColumn();
  int32_t last = record.LastColumn();
  // XLS files count 256 columns, so a run that reaches 255 or 256 there means "to the end of the
  // sheet" and is stretched to the end of this wider grid. A run of 10 to 255 thus also covers
  // columns past 255.
  if (last >= 255) last = MaxCol() + 1;
  // A record with reversed or out-of-range bounds is dropped without an error.
  if (first < 0 || last > MaxCol() + 1 || last < first) return;
  FColumns.Add(std::make_unique<TColInfo>(first, last, record.Width(), record.XF(), record.Options(), true));
}

void TColInfoList::SetColWidth(int32_t first, int32_t last, int32_t width) {
  const int32_t def = Get_DefColWidth();
  FColumns.SetProp(
      first, last,
      [&](TRleItem& r) {
        AsCol(r).Width = width;
        AsCol(r).Options |= 0x02;
      },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        // Uncovered columns already show the default width, so no run is needed. Existing runs
        // still get the width and the 0x02 flag, even if the width equals the default.
        if (width == def) return nullptr;
        return std::make_unique<TColInfo>(f, l, width, 0, 0, false);
      });
}

void TColInfoList::SetColHidden(int32_t first, int32_t last, bool hidden) {
  const int32_t def = Get_DefColWidth();
  FColumns.SetProp(
      first, last,
      [&](TRleItem& r) {
        if (hidden)
          AsCol(r).Options |= 0x01;
        else
          AsCol(r).Options &= ~0x01;
      },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        // A column without a run is visible already, so unhiding it creates nothing. Hiding needs
        // a run, and that run carries the default width so the column has it when shown again.
        if (!hidden) return nullptr;
        return std::make_unique<TColInfo>(f, l, def, 0, 1, true);
      });
}

// Replaces the whole options value of existing runs, so the hidden bit and the 0x02 flag set by
// other setters are lost unless the caller passes them in.
void TColInfoList::SetColOptions(int32_t first, int32_t last, int32_t options) {
  const int32_t def = Get_DefColWidth();
  FColumns.SetProp(
      first, last, [&](TRleItem& r) { AsCol(r).Options = options; },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (options == 0) return nullptr;
        return std::make_unique<TColInfo>(f, l, def, 0, options, true);
      });
}

// A negative xf resets existing runs to format 0 and creates no runs. An xf of 0 does create runs
// over uncovered columns.
void TColInfoList::SetColFormat(int32_t first, int32_t last, int32_t xf) {
  const int32_t def = Get_DefColWidth();
  FColumns.SetProp(
      first, last, [&](TRleItem& r) { AsCol(r).XF = std::max(xf, 0); },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (xf < 0) return nullptr;
        return std::make_unique<TColInfo>(f, l, def, xf, 0, true);
      });
}

void TColInfoList::SetColOutlineLevel(int32_t first, int32_t last, int32_t level) {
  const int32_t def = Get_DefColWidth();
  FColumns.SetProp(
      first, last, [&](TRleItem& r) { AsCol(r).SetColOutlineLevel(level % 8); },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (level <= 0) return nullptr;
        return std::make_unique<TColInfo>(f, l, def, 0, 0, true);
      });
}

// StandardWidth counts only on a worksheet, and only while DefColWidth is unset (-1) or 8. Another
// DefColWidth takes precedence over it.
bool TColInfoList::UsesStdWidth256() const {
  return IsWorksheet && StandardWidth >= 0 && (DefColWidth < 0 || DefColWidth == 8);
}

// The sources are tried in order: the fixed width of 256, then StandardWidth, then DefColWidth
// converted by the metrics, with 8 in place of an unset value.
int32_t TColInfoList::Get_DefColWidth() const {
  if (FixedWidth) return 256;
  if (UsesStdWidth256()) return StandardWidth;
  return TExcelMetrics::DefColWidthAdapt(DefColWidth < 0 ? 8 : DefColWidth);
}

void TColInfoList::Set_DefColWidth(int32_t width) {
  if (IsWorksheet) {
    // Must be read before DefColWidth becomes 8, because UsesStdWidth256 depends on that field and
    // the runs need to know which kind of default they are leaving.
    const bool fromStandard = UsesStdWidth256();
    DefColWidth = 8;
    for (int32_t i = 0; i < FColumns.Count(); ++i) ColumnAtPos(i)->ChangeStandardWidth(width, fromStandard);
    StandardWidth = width;
  } else {
    StandardWidth = -1;
    DefColWidth = TExcelMetrics::InverseDefColWidthAdapt(width);
  }
}

// For a merged cell the autofit flag goes to the separate merged field. Such a column then answers
// false to IsColMarkedForAutofit but true to MarkedOrMerged.
void TColInfoList::MarkColForAutofit(int32_t col, bool autofit, double adjustment, int32_t adjustmentFixed,
                                     int32_t minWidth, int32_t maxWidth, bool merged) {
  FAutofit.Add(std::make_unique<TColAutofitInfo>(col, col, merged ? false : autofit, merged ? autofit : false, adjustment,
                                                 adjustmentFixed, minWidth, maxWidth));
}

bool TColInfoList::IsColMarkedForAutofit(int32_t col) const {
  const auto* run = static_cast<const TColAutofitInfo*>(FAutofit.AtCol(col));
  return run && run->Autofit;
}

// Unlike IsColMarkedForAutofit, a column nobody marked counts as needing autofit; just an explicit
// mark with autofit off excludes it.
bool TColInfoList::ColNeedsAutofit(int32_t col) const {
  const auto* run = static_cast<const TColAutofitInfo*>(FAutofit.AtCol(col));
  return !run || run->Autofit;
}

bool TColInfoList::MarkedOrMerged(int32_t col) const {
  const auto* run = static_cast<const TColAutofitInfo*>(FAutofit.AtCol(col));
  return run && (run->Autofit || run->AutofitMerged);
}

void TColInfoList::GetAutofitInfo(int32_t col, double& adjustment, int32_t& adjustmentFixed, int32_t& minWidth,
                                  int32_t& maxWidth) const {
  const auto* run = static_cast<const TColAutofitInfo*>(FAutofit.AtCol(col));
  adjustment = run ? run->Adjustment : 0;
  adjustmentFixed = run ? run->AdjustmentFixed : 0;
  minWidth = run ? run->MinWidth : 0;
  maxWidth = run ? run->MaxWidth : 0;
}

// With replace the new level overwrites what was there, even with a lower one. Otherwise the
// higher level wins: asking for 1 on columns at level 2 leaves them at 2.
void TColInfoList::KeepColsTogether(int32_t first, int32_t last, int32_t level, bool replace) {
  if (replace) {
    FKeepTogether.Add(std::make_unique<TKeepTogetherInfo>(first, last, level));
    return;
  }
  FKeepTogether.SetProp(
      first, last,
      [&](TRleItem& r) {
        auto& k = static_cast<TKeepTogetherInfo&>(r);
        k.Level = std::max(k.Level, level);
      },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (level <= 0) return nullptr;
        return std::make_unique<TKeepTogetherInfo>(f, l, level);
      });
}

int32_t TColInfoList::GetKeepColsTogether(int32_t col) const {
  const auto* run = static_cast<const TKeepTogetherInfo*>(FKeepTogether.AtCol(col));
  return run ? run->Level : 0;
}

// Having runs is not enough, since replacing with level 0 stores runs that keep nothing together.
bool TColInfoList::HasKeepColsTogether() const {
  for (int32_t i = 0; i < FKeepTogether.Count(); ++i)
    if (static_cast<const TKeepTogetherInfo*>(FKeepTogether.AtPos(i))->Level != 0) return true;
  return false;
}

void TColInfoList::ArrangeInsertCols(const TXlsCellRange& range, int32_t count, const TSheetInfo& sheetInfo) {
  if (!ChangesThisSheet(sheetInfo)) return;
  // A negative count deletes: a range of 2 columns with count -1 gives -2, so 2 columns go,
  // starting at range.Left. The product is 64-bit so that a large count reaches the limit check
  // below instead of overflowing.
  const int64_t number = static_cast<int64_t>(range.ColCount()) * count;
  if (number < 0) {
    DeleteColumns(range.Left, static_cast<int32_t>(-number));
    return;
  }
  if (range.Left + number > MaxCol())
    XlsMessages::ThrowException(XlsErr{50}, {range.Left + number + 1, static_cast<int64_t>(MaxCol()) + 1});
  InsertColumns(range.Left, static_cast<int32_t>(number));
}

void TColInfoList::ArrangeMoveCols(const TXlsCellRange& range, int32_t newFirstCol, const TSheetInfo& sheetInfo) {
  if (!ChangesThisSheet(sheetInfo) || newFirstCol == range.Left) return;
  const int32_t delta = newFirstCol - range.Left;
  // Columns move one at a time, so the order must keep a move from overwriting a column still
  // waiting. Moving 3..5 to 2 runs 3 to 2, 4 to 3, 5 to 4; moving right starts from the last
  // column.
  if (delta < 0) {
    for (int32_t c = range.Left; c <= range.Right; ++c) MoveColumns(c, c + delta);
  } else {
    for (int32_t c = range.Right; c >= range.Left; --c) MoveColumns(c, c + delta);
  }
}

// Places count copies side by side: columns 2..3 copied twice to 6 fill 6..7 and then 8..9.
void TColInfoList::CopyCols(const TXlsCellRange& range, int32_t destCol, int32_t count, const TSheetInfo&) {
  for (int32_t k = 0; k < count; ++k)
    for (int32_t c = range.Left; c <= range.Right; ++c)
      CopyColumns(c, destCol + (c - range.Left) + k * range.ColCount());
}

void TColInfoList::DeleteColumns(int32_t col, int32_t count) {
  FColumns.DeleteRange(col, count);
  FAutofit.DeleteRange(col, count);
  FKeepTogether.DeleteRange(col, count);
}

void TColInfoList::InsertColumns(int32_t col, int32_t count) {
  FColumns.InsertRange(col, count);
  FAutofit.InsertRange(col, count);
  FKeepTogether.InsertRange(col, count);
}

void TColInfoList::MoveColumns(int32_t source, int32_t destination) {
  FColumns.MoveCol(source, destination);
  FAutofit.MoveCol(source, destination);
  FKeepTogether.MoveCol(source, destination);
}

void TColInfoList::CopyColumns(int32_t source, int32_t destination) {
  FColumns.CopyCol(source, destination);
  FAutofit.CopyCol(source, destination);
  FKeepTogether.CopyCol(source, destination);
}

void TColInfoList::CopyColBlock(TExcelFile& sourceWorkbook, TExcelFile& destWorkbook, int32_t sourceSheet,
                                int32_t firstSourceCol, int32_t destCol, int32_t count) {
  if (count <= 0) return;
  const int32_t lastSource =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(firstSourceCol) + count - 1, 0, MaxCol()));
  // The workbook's method takes 1-based columns, hence the + 1 on both bounds.
  CopyColBlock(sourceWorkbook.GetColumnBlocks(sourceSheet, firstSourceCol + 1, lastSource + 1), sourceWorkbook,
               destWorkbook, firstSourceCol, destCol, count);
}

void TColInfoList::CopyColBlock(const std::vector<TColumnBlock>& blocks, TExcelFile& sourceWorkbook,
                                TExcelFile& destWorkbook, int32_t firstSourceCol, int32_t destCol, int32_t count) {
  if (count <= 0) return;
  const int32_t maxCol = MaxCol();
  const auto clampCol = [&](int64_t col) { return static_cast<int32_t>(std::clamp<int64_t>(col, 0, maxCol)); };
  const int64_t offset = static_cast<int64_t>(destCol) - firstSourceCol;
  const int32_t lastSource = clampCol(static_cast<int64_t>(firstSourceCol) + count - 1);
  const int64_t lastDest = std::min<int64_t>(static_cast<int64_t>(destCol) + count - 1, maxCol);
  // Source columns first..last lose their information at their destination.
  const auto clear = [&](int64_t first, int64_t last) {
    // Ranges that land wholly outside the sheet must be skipped before clamping, which would
    // otherwise squeeze them onto the first or last column and clear it.
    if (first + offset > maxCol || last + offset < 0) return;
    FColumns.SetNull(clampCol(first + offset), clampCol(last + offset));
  };
  const bool sameWorkbook = &sourceWorkbook == &destWorkbook;
  const int32_t sourceDefault = sourceWorkbook.Get_DefaultColWidth();
  const int32_t destDefault = destWorkbook.Get_DefaultColWidth();

  int64_t next = firstSourceCol; // the first source column not handled yet
  for (const TColumnBlock& block : blocks) {
    // A block may begin before the requested columns, as GetColumnBlocks does not trim its first
    // run, so it is cut here to the part not handled yet.
    const int64_t first = std::max<int64_t>(block.FirstCol - 1, std::max(next, static_cast<int64_t>(firstSourceCol)));
    const int64_t last = std::min<int64_t>(block.LastCol - 1, lastSource);
    if (last < first) continue;
    if (first > next) clear(next, first - 1);
    // A format index has meaning only within its own workbook, so between workbooks the format
    // itself is added to the destination and the new index used.
    const int32_t xf = sameWorkbook ? block.XF : destWorkbook.AddFormat(sourceWorkbook.GetFormat(block.XF));
    int32_t options = block.Options;
    // A width that differs from either workbook's default gets the same flag SetColWidth sets.
    if (block.Width != sourceDefault || block.Width != destDefault) options |= 0x02;
    if (first + offset <= maxCol && last + offset >= 0)
      FColumns.Add(std::make_unique<TColInfo>(clampCol(first + offset), clampCol(last + offset), block.Width, xf, options,
                                              true));
    next = last + 1;
    if (last + offset >= lastDest) break;
  }
  if (next <= lastSource) clear(next, lastSource);
}

// Takes 0-based bounds and returns 1-based blocks. The runs at either edge come back whole, not
// cut to firstCol and lastCol.
std::vector<TColumnBlock> TColInfoList::GetColumnBlocks(int32_t firstCol, int32_t lastCol) const {
  std::vector<TColumnBlock> blocks;
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, MaxCol());
  int32_t index = 0;
  const TRleItem* covering = FColumns.GetItem(firstCol, index);
  // No run covers firstCol, so the search continues with the run after the position found.
  if (!covering) ++index;
  for (int32_t i = std::max(index, 0); i < Get_Count(); ++i) {
    const TColInfo* run = ColumnAtPos(i);
    if (run->FirstCol > lastCol) break;
    blocks.push_back({run->FirstCol + 1, std::min(run->LastCol + 1, MaxCol() + 1), run->Width, run->Options, run->XF});
  }
  return blocks;
}

// A last run reaching the end of the sheet is taken as formatting for the rest of the sheet and
// not counted. Runs 0..4 and 8..MaxCol give 5; a single run up to MaxCol gives 0.
int32_t TColInfoList::Get_ColCount() const {
  const int32_t n = Get_Count();
  if (n == 0) return 0;
  const TColInfo* last = ColumnAtPos(n - 1);
  if (last->LastCol + 1 < MaxCol() + 1) return last->LastCol + 1;
  return n == 1 ? 0 : ColumnAtPos(n - 2)->LastCol + 1;
}

// The format that fills the sheet to its last column, or 0 if the last run stops earlier.
// MinFormattedCol and MaxFormattedCol measure other columns against it.
int32_t TColInfoList::CalcLastXF() const {
  const int32_t n = Get_Count();
  if (n == 0) return 0;
  const TColInfo* last = ColumnAtPos(n - 1);
  return last->LastCol >= MaxCol() ? last->XF : 0;
}

int32_t TColInfoList::MinFormattedCol() const {
  const int32_t lastXF = CalcLastXF();
  int32_t remembered = -1;
  bool found = false;
  for (int32_t i = 0; i < Get_Count(); ++i) {
    const TColInfo* run = ColumnAtPos(i);
    if (run->XF != lastXF) return run->FirstCol;
    // A gap between runs has format 0, which stands out when the trailing format is not 0. With
    // runs 0..4 and 10..MaxCol both in format 3, column 5 is remembered.
    if (!found && (i == Get_Count() - 1 || ColumnAtPos(i + 1)->FirstCol != run->LastCol + 1)) {
      remembered = run->LastCol + 1;
      found = true;
    }
  }
  return lastXF != 0 ? remembered : -1;
}

// Mirrors MinFormattedCol from the right: in that same example it remembers column 9, the last one
// of the gap.
int32_t TColInfoList::MaxFormattedCol() const {
  const int32_t lastXF = CalcLastXF();
  int32_t remembered = -1;
  bool found = false;
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    const TColInfo* run = ColumnAtPos(i);
    if (run->XF != lastXF) return run->LastCol;
    if (!found && (i == 0 || ColumnAtPos(i - 1)->LastCol != run->FirstCol - 1)) {
      remembered = run->FirstCol - 1;
      found = true;
    }
  }
  return lastXF != 0 ? remembered : -1;
}

void TColInfoList::CalcGuts(TGutsRecord& guts) const {
  int32_t level = 0;
  for (int32_t i = 0; i < Get_Count(); ++i) level = std::max(level, ColumnAtPos(i)->GetColOutlineLevel());
  guts.Set_ColLevel(level);
}

void TColInfoList::Clear() {
  FColumns.Clear();
  FAutofit.Clear();
  FKeepTogether.Clear();
  // -1 marks both widths as unset, which makes Get_DefColWidth fall back to 8.
  DefColWidth = -1;
  StandardWidth = -1;
}

void TColInfoList::CopyFrom(const TColInfoList& source) {
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  DefColWidth = source.DefColWidth;
  StandardWidth = source.StandardWidth;
  FColumns.CopyFrom(source.FColumns);
  FAutofit.CopyFrom(source.FAutofit);
  FKeepTogether.CopyFrom(source.FKeepTogether);
}

// Shared by SaveToStream and TotalSizeNoStdWidth so that the bytes written and the size announced
// come from the same runs. Runs are cut to the range, or to 0..256 without one, so a run of
// 10..MaxCol is saved as 10..256 and AddBiff8Record stretches it again on reading.
template <class F>
void TColInfoList::ForSavedRuns(const TXlsCellRange* range, F&& each) const {
  const int32_t first = range ? range->Left : 0;
  const int32_t last = range ? range->Right : 256;
  for (int32_t i = 0; i < Get_Count(); ++i) {
    const TColInfo* run = ColumnAtPos(i);
    if (run->LastCol < first) continue;
    // Runs are in column order, so nothing after this one can qualify either.
    if (run->FirstCol > last || run->FirstCol > 255) break;
    each(std::max(run->FirstCol, first), std::min(run->LastCol, last), *run);
  }
}

void TColInfoList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  SaveDefColWidth(dataStream);
  ForSavedRuns(range, [&](int32_t first, int32_t last, const TColInfo& run) {
    // The 12 bytes are the six 16-bit fields that follow; changing them means changing the 16 per
    // run in TotalSizeNoStdWidth too.
    dataStream.WriteHeader(0x007D, 12);
    dataStream.Write16(static_cast<uint16_t>(first));
    dataStream.Write16(static_cast<uint16_t>(last));
    dataStream.Write16(static_cast<uint16_t>(run.Width));
    dataStream.Write16(static_cast<uint16_t>(saveData.GetBiff8FromCellXF(run.XF)));
    dataStream.Write16(static_cast<uint16_t>(run.Options));
    dataStream.Write16(0);
  });
}

int64_t TColInfoList::TotalSizeNoStdWidth(const TXlsCellRange* range) const {
  // 6 bytes for the default width record, then 16 per run: a 4-byte header and 12 bytes of data.
  int64_t size = 6;
  ForSavedRuns(range, [&](int32_t, int32_t, const TColInfo&) { size += 16; });
  return size;
}

void TColInfoList::SaveStandardWidth(IDataStream& dataStream) const {
  // Asks the same method that gives the record's size, so a record counted as zero bytes is not
  // written.
  if (StandardWidthSize() == 0) return;
  dataStream.WriteHeader(0x0099, 2);
  dataStream.Write16(static_cast<uint16_t>(StandardWidth));
}

// Covers columns 0..255 without gaps, filling those between runs with a default width. One run
// over 3..5 gives three records: 0..2, 3..5 and 6..255.
void TColInfoList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  TDefColWidthRecord::SaveToPxl(pxlStream, DefColWidth);
  const auto write = [&](int32_t first, int32_t last, int32_t width, uint16_t xf, int32_t options) {
    pxlStream.WriteByte(0x7D);
    pxlStream.Write16(static_cast<uint16_t>(first));
    pxlStream.Write16(static_cast<uint16_t>(last));
    pxlStream.Write16(static_cast<uint16_t>(width));
    pxlStream.Write16(xf);
    pxlStream.WriteByte(static_cast<uint8_t>(options & 1));
  };
  constexpr int32_t LastPxlCol = 255;
  constexpr int32_t DefaultPxlWidth = 0x0900;
  int32_t next = 0;
  for (int32_t i = 0; i < Get_Count(); ++i) {
    const TColInfo& run = *ColumnAtPos(i);
    if (run.FirstCol > LastPxlCol) break;
    // Starting no earlier than next keeps a column from being written twice.
    const int32_t first = std::max(run.FirstCol, next);
    const int32_t last = std::min(run.LastCol, LastPxlCol);
    if (last < first) continue;
    if (first > next) write(next, first - 1, DefaultPxlWidth, 0, 0);
    write(first, last, run.Width, saveData.GetBiff8FromCellXF(run.XF), run.Options);
    next = last + 1;
  }
  if (next <= LastPxlCol) write(next, LastPxlCol, DefaultPxlWidth, 0, 0);
}

} // namespace sarvex
