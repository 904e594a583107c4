/*
 * Moves the ranges and the rule formulas of one conditional format together whenever cells shift.
 * AllRange, the box around all ranges, serves as a quick overlap test, and its top-left cell is
 * the anchor handed to the rules. An edit therefore has to give the rules the old anchor and
 * refresh the box only afterwards. Deleting runs through the insert path with negative counts, and
 * both kinds of copy share CopyWith.
 */
#include "sarvex/condfmt/ConditionalFormatDXF.h"

#include <algorithm>
#include <utility>

#include "sarvex/core/VevMessages.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

// A null range list becomes an empty one, because the other methods dereference Ranges without a
// check.
TConditionalFormatDXF::TConditionalFormatDXF(bool pivot, TConditionalFormatRuleArray rules,
                                             std::unique_ptr<TRangeValuesList> ranges)
    : Rules(std::move(rules)), Pivot(pivot), Ranges(std::move(ranges)) {
  if (!Ranges) Ranges = NewRangeList();
  FixAllRange();
}

// The box is taken as given and not checked against the ranges. CopyWith uses this form so that a
// copy keeps the formula anchor of its source.
TConditionalFormatDXF::TConditionalFormatDXF(bool pivot, TConditionalFormatRuleArray rules,
                                             std::unique_ptr<TRangeValuesList> ranges, const TExcelRange& allRange)
    : Rules(std::move(rules)), Pivot(pivot), Ranges(std::move(ranges)),
      AllRange(allRange.FirstRow, allRange.FirstCol, allRange.LastRow, allRange.LastCol) {
  if (!Ranges) Ranges = NewRangeList();
}

TConditionalFormatDXF::~TConditionalFormatDXF() = default;

// FromConditionalFormat passes the same limit and flags when it builds its list, so a change here
// has to be made there too.
std::unique_ptr<TRangeValuesList> TConditionalFormatDXF::NewRangeList() {
  return std::make_unique<TRangeValuesList>(MaxRangesPerRecord, true, true, true, true);
}

// Ranges on rows 2-5, column 1 and rows 4-9, columns 0-3 give a box of rows 2-9, columns 0-3.
void TConditionalFormatDXF::FixAllRange() {
  if (Ranges->Get_Count() == 0) {
    // This equals the box of a format on the very first cell, so emptiness must be read from the
    // range count, as DeleteRange does, and not from the box.
    AllRange = TExcelRange(0, 0, 0, 0);
    return;
  }
  const TExcelRange& first = *Ranges->Get_Item(0);
  AllRange = TExcelRange(first.FirstRow, first.FirstCol, first.LastRow, first.LastCol);
  for (int32_t i = 1; i < Ranges->Get_Count(); ++i) {
    const TExcelRange& r = *Ranges->Get_Item(i);
    AllRange.FirstRow = std::min(AllRange.FirstRow, r.FirstRow);
    AllRange.FirstCol = std::min(AllRange.FirstCol, r.FirstCol);
    AllRange.LastRow = std::max(AllRange.LastRow, r.LastRow);
    AllRange.LastCol = std::max(AllRange.LastCol, r.LastCol);
  }
}

bool TConditionalFormatDXF::NeedsToBeCopied() const {
  return std::any_of(Rules.begin(), Rules.end(), [](const auto& r) { return r && r->NeedsToBeCopied(); });
}

// Tests the box, not the single ranges. With ranges on cells (0,0) and (2,2), a source of just
// (1,1) gives true although neither range holds it, so callers must cope with a copy that finds
// nothing.
bool TConditionalFormatDXF::IncludesCellsFromRange(const TXlsCellRange& sourceRange) const {
  return AllRange.Intersects(sourceRange.Top, sourceRange.Left, sourceRange.Bottom, sourceRange.Right);
}

void TConditionalFormatDXF::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (auto& rule : Rules)
    if (rule) rule->UpdateDeletedRanges(deletedRanges);
}

// ---- range operations

void TConditionalFormatDXF::ArrangeInsertRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount,
                                               TSheetInfo& sheetInfo) {
  // Formulas are anchored at the top-left cell of the ranges as they were.
  const int32_t fmlaRow = AllRange.FirstRow, fmlaCol = AllRange.FirstCol;
  Ranges->ArrangeInsertRange(cellRange, rowCount, colCount, sheetInfo);
  for (auto& rule : Rules)
    if (rule) rule->ArrangeInsertRange(cellRange, fmlaRow, fmlaCol, rowCount, colCount, sheetInfo);
  // The box is out of date from the moment the ranges shift until this call.
  FixAllRange();
}

namespace {
// The insert modes make room for the copies, moving what lies past them; the repeats (0 and 1)
// lay the copies onto free space and move nothing.
bool Inserts(int32_t insertMode) {
  // Any value other than the two repeats counts as inserting.
  return insertMode != static_cast<int32_t>(TVevInsertMode::RepeatDown) &&
         insertMode != static_cast<int32_t>(TVevInsertMode::RepeatRight);
}
} // namespace

void TConditionalFormatDXF::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                               int32_t rowCount, int32_t colCount, int32_t copyMode,
                                               int32_t insertMode, TSheetInfo& sheetInfo) {
  // Asked before the insert, since sourceRange is in the coordinates from before it. Inserting one
  // copy of rows 0-1 at row 0 pushes a format on rows 0-1 to rows 2-3, where it would no longer
  // meet its own source.
  const bool intersects = IncludesCellsFromRange(sourceRange);
  if (Inserts(insertMode))
    ArrangeInsertRange(sourceRange.OffsetForIns(destRow, destCol, static_cast<TVevInsertMode>(insertMode)), rowCount,
                       colCount, sheetInfo);
  // FixAllRange does not run after this copy: the box's own fields go into the call, and the box
  // is whatever the call leaves in them.
  if (intersects && !IsCopyMode(copyMode, TRangeCopyMode::Nothing))
    Ranges->CopyRangeInclusive(sourceRange, destRow, destCol, rowCount, colCount, Inserts(insertMode),
                               AllRange.FirstRow, AllRange.LastRow, AllRange.FirstCol, AllRange.LastCol);
}

// StageInsertAndCopyRange calls this on a duplicate that has already been through the insert. The
// rules are left as they are, and the range list may come out empty, which the caller has to
// check.
void TConditionalFormatDXF::ReplaceCopiedRanges(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                                int32_t rowCount, int32_t colCount, int32_t insertMode) {
  // Local copies of the bounds go to the call, so AllRange changes only when it is recomputed from
  // the resulting ranges.
  int32_t minRow = AllRange.FirstRow, maxRow = AllRange.LastRow, minCol = AllRange.FirstCol,
          maxCol = AllRange.LastCol;
  Ranges->CopyRangeInclusiveWithoutMerge(sourceRange, destRow, destCol, rowCount, colCount, Inserts(insertMode),
                                         minRow, maxRow, minCol, maxCol);
  FixAllRange();
}

// Removing 2 rows is passed on as inserting -2. The flag is set either way, and the caller is the
// one who drops a format left without ranges.
void TConditionalFormatDXF::DeleteRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount,
                                        TSheetInfo& sheetInfo, bool& empty) {
  ArrangeInsertRange(cellRange, -rowCount, -colCount, sheetInfo);
  empty = Ranges->Get_Count() == 0;
}

void TConditionalFormatDXF::ArrangeMoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol,
                                             TSheetInfo& sheetInfo) {
  // Saved before the ranges move, for the same reason as in ArrangeInsertRange.
  const int32_t fmlaRow = AllRange.FirstRow, fmlaCol = AllRange.FirstCol;
  Ranges->ArrangeMoveRange(cellRange, newRow, newCol, sheetInfo);
  for (auto& rule : Rules)
    if (rule) rule->ArrangeMoveRange(cellRange, fmlaRow, fmlaCol, newRow, newCol, sheetInfo);
  FixAllRange();
}

// ---- copies

template <class F>
std::unique_ptr<TConditionalFormatDXF> TConditionalFormatDXF::CopyWith(F&& copyRule) const {
  std::unique_ptr<TRangeValuesList> ranges = Ranges->CreateEmpty();
  ranges->CopyFrom(Ranges.get());
  TConditionalFormatRuleArray rules;
  rules.reserve(Rules.size());
  // A null rule stays null in the copy, so rule positions match those of the source.
  for (const auto& rule : Rules) rules.push_back(rule ? copyRule(*rule) : nullptr);
  // DuplicateCells is not passed on, so a copy starts without an evaluation cache.
  return std::make_unique<TConditionalFormatDXF>(Pivot, std::move(rules), std::move(ranges), AllRange);
}

std::unique_ptr<TConditionalFormatDXF> TConditionalFormatDXF::Clone(TSheetInfo* sheetInfo) {
  // The rule arrives as a non-const reference even though CopyWith is const, because a const
  // unique_ptr does not make its target const.
  return CopyWith([&](TConditionalFormatRuleDXF& rule) { return rule.Clone(sheetInfo); });
}

std::unique_ptr<TConditionalFormatDXF> TConditionalFormatDXF::Duplicate() const {
  return CopyWith([](const TConditionalFormatRuleDXF& rule) { return rule.Duplicate(); });
}

// ---- the public model

TConditionalFormat TConditionalFormatDXF::ToConditionalFormat(const TWorkbookGlobals& globals) const {
  // Null rules are left out, so positions in the public format can differ from those in Rules.
  std::vector<IConditionalFormatRulePtr> rules;
  rules.reserve(Rules.size());
  for (const auto& rule : Rules)
    if (rule) rules.push_back(rule->ToPublicRule(globals));
  return TConditionalFormat(Ranges->GetXlsCellRanges(true), std::move(rules), Pivot);
}

std::unique_ptr<TConditionalFormatDXF> TConditionalFormatDXF::FromConditionalFormat(TExcelFile* context,
                                                                                    TWorkbookGlobals& globals,
                                                                                    const TConditionalFormat& format) {
  const CondFmtError error = format.CheckIsValid();
  if (error != CondFmtError::NoError) TVevMessages::ThrowException(error);
  std::unique_ptr<TRangeValuesList> ranges = TRangeValuesList::FromXlsCellRange(
      MaxRangesPerRecord, true, true, true, true, format.Ranges, true);
  TConditionalFormatRuleArray rules;
  rules.reserve(format.Rules.size());
  for (const IConditionalFormatRulePtr& rule : format.Rules)
    rules.push_back(TConditionalFormatRuleDXF::FromPublicRule(*rule, context, globals));
  // The public format is converted without a box, so the constructor that computes one is used.
  return std::make_unique<TConditionalFormatDXF>(format.Pivot, std::move(rules), std::move(ranges));
}

} // namespace sarvex
