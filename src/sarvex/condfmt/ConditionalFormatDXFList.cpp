/*
 * Holds the conditional formats of a sheet in order and changes them in two phases. The Stage
 * methods apply an edit to duplicates and collect them in a TStaged, and Commit then swaps them
 * in, so an edit that throws leaves the formats as they were. Priorities are renumbered late:
 * PrioritiesDirty records that it is due and FixPriorities does it. Extension rules are matched to
 * rules already present by identifier: AddIds fills the index, Mix looks rules up in it, and
 * ClearIds drops it. That index holds plain pointers, so it must not outlive the rules it was
 * filled from.
 */
#include "sarvex/condfmt/ConditionalFormatDXFList.h"

#include <algorithm>
#include <utility>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {
// Folds only a to z: u'b' becomes u'B', while digits, braces and accented letters stay as they
// are. The result does not depend on the locale.
char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }
} // namespace

// Identifiers that differ only in ASCII case are one key in the index. When one is a prefix of the
// other, the shorter sorts first.
bool TConditionalFormatDXFList::TCaseInsensitiveLess::operator()(const std::u16string& a,
                                                                 const std::u16string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
}

TConditionalFormatDXFList::TConditionalFormatDXFList() = default;

TConditionalFormatDXFList::~TConditionalFormatDXFList() = default;

void TConditionalFormatDXFList::Clear() {
  Formats.clear();
  // An empty list has nothing to renumber.
  PrioritiesDirty = false;
  IndexDirty = true;
}

void TConditionalFormatDXFList::Add(std::unique_ptr<TConditionalFormatDXF> format) {
  Formats.push_back(std::move(format));
  // The priorities of the new rules may tie with existing ones, which the next FixPriorities
  // settles.
  PrioritiesDirty = true;
  IndexDirty = true;
}

namespace {
void CheckIndex(int32_t index, int32_t count) {
  // Valid indexes run from 0 to count - 1, so an empty list rejects every index.
  if (index < 0 || index >= count) throw EArgumentOutOfRangeException(u"Index out of bounds");
}
} // namespace

void TConditionalFormatDXFList::RemoveAt(int32_t index) {
  CheckIndex(index, Get_Count());
  Formats.erase(Formats.begin() + index);
  // PrioritiesDirty is not raised: a removal leaves at most a gap in the numbers, and
  // FixPriorities keeps gaps anyway.
  IndexDirty = true;
}

void TConditionalFormatDXFList::SetEntry(int32_t index, std::unique_ptr<TConditionalFormatDXF> format) {
  CheckIndex(index, Get_Count());
  Formats[static_cast<size_t>(index)] = std::move(format);
  IndexDirty = true;
}

// The list keeps ownership. Commit replaces the formats with duplicates, so a pointer obtained
// here must not be used after an insert, delete or move.
TConditionalFormatDXF* TConditionalFormatDXFList::Get_Item(int32_t index) const {
  CheckIndex(index, Get_Count());
  return Formats[static_cast<size_t>(index)].get();
}

// ---- saving

bool TConditionalFormatDXFList::CFNeeds2010(int32_t index) const {
  // A single rule that needs it is enough to make the whole format count.
  const TConditionalFormatDXF& format = *Get_Item(index);
  return std::any_of(format.Rules.begin(), format.Rules.end(), [](const auto& r) { return r && r->RuleNeeds2010(); });
}

bool TConditionalFormatDXFList::Has2010Entries() const {
  for (int32_t i = Get_Count() - 1; i >= 0; --i)
    if (CFNeeds2010(i)) return true;
  return false;
}

// The question goes to each rule until one says yes, so a format with mixed rules can be wanted
// both with and without inExtension.
bool TConditionalFormatDXFList::NeedsToBeSaved(int32_t index, bool inExtension) const {
  const TConditionalFormatDXF& format = *Get_Item(index);
  return std::any_of(format.Rules.begin(), format.Rules.end(),
                     [&](const auto& r) { return r && r->NeedsToBeSaved(inExtension); });
}

// ---- 2010 extension rules

void TConditionalFormatDXFList::AddIds(const TConditionalFormatRuleArray& rules) {
  for (const auto& rule : rules) {
    // Rules without an identifier cannot be matched later, so they stay out of the index.
    if (!rule || rule->Id.empty()) continue;
    // Created with the first identifier, so a list without any keeps a null index, which Mix has
    // to check for. If an identifier occurs twice, the later rule replaces the earlier one.
    if (!IdIndex) IdIndex = std::make_unique<std::map<std::u16string, TConditionalFormatRuleDXF*, TCaseInsensitiveLess>>();
    (*IdIndex)[rule->Id] = rule.get();
  }
}

// Leaves the index null, which Mix treats as no match for any rule.
void TConditionalFormatDXFList::ClearIds() { IdIndex.reset(); }

// Lookups use this list's index, while unmatched rules go to target. Given one rule with a known
// identifier, one with an unknown one and one with none, the first is merged and the other two
// form a single new format in target. Afterwards every slot of extensionRules is null.
void TConditionalFormatDXFList::Mix(TConditionalFormatDXFList& target, bool pivot,
                                    std::unique_ptr<TRangeValuesList> ranges,
                                    TConditionalFormatRuleArray& extensionRules) {
  TConditionalFormatRuleArray kept;
  for (auto& rule : extensionRules) {
    if (!rule) continue;
    if (!rule->Id.empty() && IdIndex) {
      const auto found = IdIndex->find(rule->Id);
      if (found != IdIndex->end()) {
        // The extension rule is destroyed right after this call, so MixWith2010 must not keep the
        // pointer.
        found->second->MixWith2010(rule.get());
        rule.reset();
        continue;
      }
    }
    kept.push_back(std::move(rule));
  }
  // The ranges are used only if some rule was left unmatched; otherwise they are freed on return.
  if (!kept.empty()) target.Add2010(pivot, std::move(kept), std::move(ranges));
}

void TConditionalFormatDXFList::Add2010(bool pivot, TConditionalFormatRuleArray rules,
                                        std::unique_ptr<TRangeValuesList> ranges) {
  Add(std::make_unique<TConditionalFormatDXF>(pivot, std::move(rules), std::move(ranges)));
}

// ---- priorities and copies

void TConditionalFormatDXFList::FixPriorities() {
  // Makes priorities unique and at least 1 across all formats while changing as few numbers as
  // possible. Sorted priorities 0, 3, 3, 5 become 1, 3, 4, 5: the first is raised to 1, the second
  // 3 to 4, and 5 already exceeds its predecessor.
  if (!PrioritiesDirty) return;
  PrioritiesDirty = false;
  std::vector<TConditionalFormatRuleDXF*> rules;
  for (const auto& format : Formats)
    for (const auto& rule : format->Rules)
      if (rule) rules.push_back(rule.get());
  // Only pointers are sorted, so the formats keep their places. The sort must be stable: on a tie,
  // the rule that comes first in the list keeps the smaller number.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const TConditionalFormatRuleDXF* a, const TConditionalFormatRuleDXF* b) {
                     return a->Priority < b->Priority;
                   });
  if (rules.empty()) return;
  if (rules[0]->Priority < 1) rules[0]->Priority = 1;
  for (size_t i = 1; i < rules.size(); ++i)
    if (rules[i]->Priority <= rules[i - 1]->Priority) rules[i]->Priority = rules[i - 1]->Priority + 1;
}

// The copies join whatever the list already holds, as nothing is cleared first.
void TConditionalFormatDXFList::CopyFrom(TConditionalFormatDXFList& source, TSheetInfo* sheetInfo) {
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Every copy is made before any joins, so a failing one adds nothing.
  std::vector<std::unique_ptr<TConditionalFormatDXF>> copies;
  copies.reserve(source.Formats.size());
  for (const auto& format : source.Formats) copies.push_back(format->Clone(sheetInfo));
  for (auto& copy : copies) Add(std::move(copy));
  PrioritiesDirty = source.PrioritiesDirty;
  IndexDirty = true;
}

// ---- following the sheet

void TConditionalFormatDXFList::Commit(TStaged staged) noexcept {
  // Only moves happen here, so nothing can fail once staging is complete. The former formats are
  // destroyed, and with them any rule the identifier index still points to.
  Formats = std::move(staged.Formats);
  IndexDirty = true;
  // The flag is raised but not lowered, so a renumbering that was already due stays due.
  if (staged.CopyInserted) PrioritiesDirty = true;
}

// Calls f on a duplicate of each format, in list order. Returning false drops that format, and f
// may push extra formats into staged, which then stand in front of the current one. If f throws,
// the staged duplicates are freed and Formats has not been touched.
template <class F>
TConditionalFormatDXFList::TStaged TConditionalFormatDXFList::Stage(F&& f) const {
  TStaged staged;
  staged.Formats.reserve(Formats.size());
  for (const auto& original : Formats) {
    std::unique_ptr<TConditionalFormatDXF> format = original->Duplicate();
    if (f(format, staged)) staged.Formats.push_back(std::move(format));
  }
  return staged;
}

void TConditionalFormatDXFList::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  // Marking names changes no token; renumbering only follows names already removed.
  for (auto& format : Formats) format->UpdateDeletedRanges(deletedRanges);
}

bool TConditionalFormatDXFList::CopiedOutsideRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                                   int32_t insertMode) {
  // For source rows 2-5, mode 2 counts destination rows 3-5 as inside and row 2 as outside, while
  // mode 0 counts row 2 as inside too. The column must also lie within the source, and only the
  // destination's first cell is tested.
  const int32_t rowAllowance = insertMode == 2 || insertMode == 4 ? 1 : 0;
  const int32_t colAllowance = insertMode == 3 || insertMode == 5 ? 1 : 0;
  const bool inside = sourceRange.Top + rowAllowance <= destRow && destRow <= sourceRange.Bottom &&
                      sourceRange.Left + colAllowance <= destCol && destCol <= sourceRange.Right;
  return !inside;
}

TConditionalFormatDXFList::TStaged
TConditionalFormatDXFList::StageInsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                                   int32_t rowCount, int32_t colCount, int32_t copyMode,
                                                   int32_t insertMode, TSheetInfo& sheetInfo) const {
  return Stage([&](std::unique_ptr<TConditionalFormatDXF>& format, TStaged& staged) {
    // If any of these conditions fails, the copied cells simply join the format's own ranges in
    // the else branch.
    if (format->NeedsToBeCopied() && !IsCopyMode(copyMode, TRangeCopyMode::Nothing) &&
        format->IncludesCellsFromRange(sourceRange) && CopiedOutsideRange(sourceRange, destRow, destCol, insertMode)) {
      // Rules that depend on all the values of their ranges: the copied cells form a format of
      // their own, standing in front of the format they came from, which takes the identifiers.
      format->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount,
                                 static_cast<int32_t>(TRangeCopyMode::Nothing), insertMode, sheetInfo);
      // Duplicated after the insert, so both formats start from ranges and formulas that have
      // already shifted. The Nothing mode above made the original shift without gaining the copied
      // cells.
      std::unique_ptr<TConditionalFormatDXF> copy = format->Duplicate();
      for (auto& rule : format->Rules)
        if (rule) rule->Id.clear();
      copy->ReplaceCopiedRanges(sourceRange, destRow, destCol, rowCount, colCount, insertMode);
      // The overlap test used only the box, so the source may have covered no actual range. Such a
      // copy has nothing to apply to and is not added.
      if (copy->Ranges->Get_Count() > 0) {
        staged.Formats.push_back(std::move(copy));
        // The copy has the same priorities as its original. With this flag Commit makes a
        // renumbering due, and as the copy stands in front, two rules tied at 4 become 4 for the
        // copy and 5 for the original.
        staged.CopyInserted = true;
      }
    } else {
      format->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
    }
    return true;
  });
}

void TConditionalFormatDXFList::InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                                   int32_t rowCount, int32_t colCount, int32_t copyMode,
                                                   int32_t insertMode, TSheetInfo& sheetInfo) {
  // If staging throws, Commit is not reached.
  Commit(StageInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo));
}

TConditionalFormatDXFList::TStaged TConditionalFormatDXFList::StageDeleteRange(const TXlsCellRange& cellRange,
                                                                               int32_t rowCount, int32_t colCount,
                                                                               TSheetInfo& sheetInfo) const {
  return Stage([&](std::unique_ptr<TConditionalFormatDXF>& format, TStaged&) {
    bool empty = false;
    format->DeleteRange(cellRange, rowCount, colCount, sheetInfo, empty);
    // Returning false makes Stage leave out a format whose ranges were all deleted.
    return !empty;
  });
}

void TConditionalFormatDXFList::DeleteRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount,
                                            TSheetInfo& sheetInfo) {
  Commit(StageDeleteRange(cellRange, rowCount, colCount, sheetInfo));
}

TConditionalFormatDXFList::TStaged TConditionalFormatDXFList::StageMoveRange(const TXlsCellRange& cellRange,
                                                                             int32_t newRow, int32_t newCol,
                                                                             TSheetInfo& sheetInfo) const {
  return Stage([&](std::unique_ptr<TConditionalFormatDXF>& format, TStaged&) {
    format->MoveRange(cellRange, newRow, newCol, sheetInfo);
    // A move keeps every format in the list, even one left without ranges.
    return true;
  });
}

void TConditionalFormatDXFList::MoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol,
                                          TSheetInfo& sheetInfo) {
  Commit(StageMoveRange(cellRange, newRow, newCol, sheetInfo));
}

TConditionalFormatDXFList::TStaged
TConditionalFormatDXFList::StageArrangeFormulasInsertRange(const TXlsCellRange& cellRange, int32_t rowCount,
                                                           int32_t colCount, TSheetInfo& sheetInfo) const {
  // Adjusts formulas only. The ranges and the box stay put, so the anchor can be read straight
  // from AllRange instead of being saved first. The result takes effect only when it is passed to
  // Commit.
  return Stage([&](std::unique_ptr<TConditionalFormatDXF>& format, TStaged&) {
    for (auto& rule : format->Rules)
      if (rule)
        rule->ArrangeInsertRange(cellRange, format->AllRange.FirstRow, format->AllRange.FirstCol, rowCount, colCount,
                                 sheetInfo);
    return true;
  });
}

TConditionalFormatDXFList::TStaged
TConditionalFormatDXFList::StageArrangeFormulasMoveRange(const TXlsCellRange& cellRange, int32_t newRow,
                                                         int32_t newCol, TSheetInfo& sheetInfo) const {
  // The move counterpart, likewise leaving ranges and box alone, so each rule sees the same
  // anchor.
  return Stage([&](std::unique_ptr<TConditionalFormatDXF>& format, TStaged&) {
    for (auto& rule : format->Rules)
      if (rule)
        rule->ArrangeMoveRange(cellRange, format->AllRange.FirstRow, format->AllRange.FirstCol, newRow, newCol,
                               sheetInfo);
    return true;
  });
}

} // namespace sarvex
