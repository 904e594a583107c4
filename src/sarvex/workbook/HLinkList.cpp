/*
 * Keeps the hyperlinks of one sheet in a vector that owns them, and finds links by rectangle
 * through a quad tree of raw pointers to those records. Changes to the list set a dirty flag, and
 * Loop rebuilds the tree from the vector before it queries. Insertion and deletion first preview
 * the new positions, so an overflow is raised before a link has moved; copies are gathered in a
 * separate vector and appended at the end. Saving sorts the records and gives a link without a
 * description the text of its first cell, and the size calculation makes the same choices.
 */
#include "sarvex/workbook/HLinkList.h"

#include <algorithm>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevNumberFormat.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {
constexpr XlsErr HLinkListErrTooManyRows{49};
constexpr XlsErr HLinkListErrTooManyColumns{50};

bool Inside(const THLinkRecord& link, const TXlsCellRange& r) {
  return link.ContainedIn(r.Top, r.Left, r.Bottom, r.Right);
}

// The negative test comes first so that two unset sheet numbers do not count as a match.
bool OnThisSheet(const TSheetInfo& info) { return info.InsSheet >= 0 && info.InsSheet == info.SourceFormulaSheet; }
} // namespace

THLinkList::THLinkList() = default;
THLinkList::~THLinkList() = default;

void THLinkList::Add(std::unique_ptr<THLinkRecord> record) {
  FRecords.push_back(std::move(record));
  FDirty = true;
}

void THLinkList::Delete(int32_t index) {
  // Called for its bounds check alone: a negative index becomes a huge size_t and throws
  // std::out_of_range, whereas erase checks nothing.
  FRecords.at(static_cast<size_t>(index));
  FRecords.erase(FRecords.begin() + index);
  FDirty = true;
}

// The list keeps ownership, so the pointer lasts only until the record is removed. Moving a link
// through it does not mark the index stale; SetCellRange does.
THLinkRecord* THLinkList::Get_Item(int32_t index) const {
  return FRecords.at(static_cast<size_t>(index)).get();
}

// FDirty is left alone: only the owning pointers change places, and the index holds the addresses
// of the records, which stay the same.
void THLinkList::Sort() {
  std::stable_sort(FRecords.begin(), FRecords.end(),
                   [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
}

void THLinkList::SetCellRange(int32_t index, const TXlsCellRange& range) {
  Get_Item(index)->SetCellRange(range);
  FDirty = true;
}

void THLinkList::RebuildIndex() {
  if (!FDirty) return;
  // The tree may still point to records deleted since the last build, so it is emptied before
  // anything is added.
  FIndex.Clear();
  for (const auto& record : FRecords) FIndex.Add(record.get());
  FDirty = false;
}

void THLinkList::Loop(const TXlsCellRange& range, bool containedOnly, const TAction& action) {
  RebuildIndex();
  // The hits are gathered first: the action may add links, which changes the index.
  std::vector<THLinkRecord*> hits;
  FIndex.Loop(range.Top, range.Left, range.Bottom, range.Right, containedOnly,
              [&hits](THLinkRecord& link) { hits.push_back(&link); });
  // The hits are plain pointers, so the action must not remove links from this list.
  for (THLinkRecord* link : hits) action(*link);
}

void THLinkList::CopyFrom(const THLinkList& source, TSheetInfo*) {
  // Appending to the vector while walking it would invalidate the iterators of the loop below.
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  for (const auto& record : source.FRecords) FRecords.push_back(record->CloneLink());
  FDirty = true;
}

std::unique_ptr<THLinkList> THLinkList::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<THLinkList>();
  copy->CopyFrom(*this, sheetInfo);
  return copy;
}

void THLinkList::CopyObjectsFrom(THLinkList* source, const TXlsCellRange& range, int32_t rowOffset,
                                 int32_t colOffset, TSheetInfo*) {
  FDirty = true;
  if (!source) return;
  std::vector<std::unique_ptr<THLinkRecord>> copies;
  source->Loop(range, true, [&](THLinkRecord& link) {
    auto copy = link.CloneLink();
    copy->Offset(rowOffset, colOffset);
    copies.push_back(std::move(copy));
  });
  for (auto& copy : copies) FRecords.push_back(std::move(copy));
  // Set again because, when source is this same list, its Loop has just rebuilt the index and
  // cleared the flag.
  FDirty = true;
}

namespace {
// A link that starts past the last row or column of an XLS sheet has no place in it; the save
// reports it.
bool StartsPastXlsGrid(const THLinkRecord& link) {
  TXlsCellRange inGrid;
  return Biff8Utils::FitInXlsGrid(link.GetCellRange(), inGrid) == Biff8Utils::TXlsFit::StartsPast;
}

// What a link without a description of its own shows: the text of its first cell.
std::u16string LinkText(const TCellList* cells, const THLinkRecord& link) {
  if (!cells || !link.Description.empty() || StartsPastXlsGrid(link)) return {};
  return THLinkList::ShownText(*cells, link.FirstRow, link.FirstCol);
}
} // namespace

std::u16string THLinkList::ShownText(const TCellList& cells, int32_t row, int32_t col) {
  // The limits are themselves valid zero-based positions, hence > and not >=.
  if (row < 0 || col < 0 || row > TVevConsts::Get_Max_Rows() || col > TVevConsts::Get_Max_Columns()) return {};
  TCellValue value;
  int32_t xf = -1;
  cells.GetValue(row, col, -1, value, xf);
  if (value.IsEmpty()) return {};
  std::u16string format;
  // Without globals, or with an xf outside the list, the format stays empty and the value is
  // formatted with that.
  if (const TWorkbookGlobals* globals = cells.Get_Globals(); globals && xf >= 0 && xf < globals->CellXF->Get_Count())
    format = globals->Formats->Format(globals->CellXF->Get_Item(xf)->FormatIndex);
  return TVevNumberFormat::FormatValue(value, format, cells.Workbook());
}

// Without a range, links that start past the XLS grid are left out; with one, intersecting it is
// the only test.
void THLinkList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range,
                              const TCellList* cells) {
  Sort();
  for (const auto& record : FRecords) {
    if (!range || range->IsNull()) {
      if (!StartsPastXlsGrid(*record)) record->SaveToStream(dataStream, saveData, -1, LinkText(cells, *record));
    } else if (record->Intersects(range->Top, range->Left, range->Bottom, range->Right)) {
      record->SaveToStream(dataStream, saveData, -1, LinkText(cells, *record));
    }
  }
}

// Must pick the same records and the same text as SaveToStream, or the size would differ from what
// is written. Order has no effect on a sum, so nothing is sorted here.
int64_t THLinkList::TotalSize(const TXlsCellRange* range, const TCellList* cells) const {
  int64_t size = 0;
  for (const auto& record : FRecords) {
    if (!range || range->IsNull())
      size += StartsPastXlsGrid(*record) ? 0 : record->TotalSize(LinkText(cells, *record));
    else if (record->Intersects(range->Top, range->Left, range->Bottom, range->Right))
      size += record->TotalSize(LinkText(cells, *record));
  }
  return size;
}

// ---- range operations

void THLinkList::CheckArrange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                              const TSheetInfo& sheetInfo) const {
  if (!OnThisSheet(sheetInfo)) return;
  for (const auto& record : FRecords) {
    TExcelRange moved;
    bool row = false;
    int64_t value = 0;
    // True means the link fits. Otherwise row tells which axis overflowed and value holds the
    // zero-based position, which the messages count from 1: 99 is shown as 100.
    if (record->PreviewInsertRange(range, rowCount, colCount, moved, row, value)) continue;
    if (row) XlsMessages::ThrowException(HLinkListErrTooManyRows, {value + 1, int64_t{TVevConsts::Get_Max_Rows()} + 1});
    XlsMessages::ThrowException(HLinkListErrTooManyColumns, {value + 1, int64_t{TVevConsts::Get_Max_Columns()} + 1});
  }
}

void THLinkList::CheckInsertRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                  int32_t rowCount, int32_t colCount, TVevInsertMode insertMode,
                                  const TSheetInfo& sheetInfo) const {
  CheckArrange(sourceRange.OffsetForIns(destRow, destCol, insertMode), rowCount, colCount, sheetInfo);
}

void THLinkList::InsertAndCopyRange(const TXlsCellRange& sourceRange, TVevInsertMode insertMode, int32_t destRow,
                                    int32_t destCol, int32_t rowCount, int32_t colCount, int32_t copyMode,
                                    TSheetInfo& sheetInfo) {
  const TXlsCellRange block = sourceRange.OffsetForIns(destRow, destCol, insertMode);
  // Every new position is checked before the first link moves.
  CheckArrange(block, rowCount, colCount, sheetInfo);
  FDirty = true;
  for (const auto& record : FRecords) record->ArrangeInsertRange(block, rowCount, colCount, sheetInfo);
  // The links have been shifted by now in either case; only the cloning is skipped.
  if (IsCopyMode(copyMode, TRangeCopyMode::Nothing) || (rowCount <= 0 && colCount <= 0)) return;

  // Where the source stands after the insertion pushed it down or right.
  const int32_t rows = sourceRange.RowCount(), cols = sourceRange.ColCount();
  // With source rows 2 to 4 inserted twice at row 0, the source now starts at 2 + 3 * 2 = 8;
  // inserted at row 10 it would still start at 2.
  const int32_t top = sourceRange.Top + (destRow <= sourceRange.Top ? rows * rowCount : 0);
  const int32_t left = sourceRange.Left + (destCol <= sourceRange.Left ? cols * colCount : 0);
  const TXlsCellRange moved(top, left, top + rows - 1, left + cols - 1);
  std::vector<std::unique_ptr<THLinkRecord>> copies;
  Loop(moved, true, [&](THLinkRecord& link) {
    const auto addCopy = [&](int32_t rowDelta, int32_t colDelta) {
      auto copy = link.CloneLink();
      copy->Offset(rowDelta, colDelta);
      copies.push_back(std::move(copy));
    };
    // Continuing that example, the deltas are 0 - 8 = -8 and -8 + 3 = -5, so a link now in row 9
    // gets copies in rows 1 and 4.
    for (int32_t k = 0; k < rowCount; ++k) addCopy(destRow - top + k * rows, destCol - left);
    for (int32_t k = 0; k < colCount; ++k) addCopy(destRow - top, destCol - left + k * cols);
  });
  for (auto& copy : copies) FRecords.push_back(std::move(copy));
  // The Loop above cleared the flag while rebuilding the index, and the appended copies are not in
  // it yet.
  FDirty = true;
}

void THLinkList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                             const TSheetInfo& sheetInfo) {
  CheckArrange(range, -rowCount, -colCount, sheetInfo);
  FDirty = true;
  // The whole area that disappears: rows 5 to 6 with a rowCount of 3 give 6 + 2 * 2 = 10, so rows
  // 5 to 10. The max keeps the range itself when a count is 0 or 1.
  const TXlsCellRange deleted(range.Top, range.Left, range.Bottom + range.RowCount() * std::max(rowCount - 1, 0),
                              range.Right + range.ColCount() * std::max(colCount - 1, 0));
  // Walks backwards so that an erase does not shift records still to be visited.
  for (size_t i = FRecords.size(); i-- > 0;) {
    THLinkRecord& link = *FRecords[i];
    if (Inside(link, deleted)) {
      FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    link.ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
    // A link whose rectangle has turned inside out after the shift has no cells left.
    if (link.LastRow < link.FirstRow || link.LastCol < link.FirstCol)
      FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void THLinkList::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, const TSheetInfo& sheetInfo) {
  FDirty = true;
  if (!OnThisSheet(sheetInfo)) return;
  const TXlsCellRange dest = range.Offset(newRow, newCol);
  for (size_t i = FRecords.size(); i-- > 0;) {
    THLinkRecord& link = *FRecords[i];
    // The source is tested before the destination, since the two may overlap: when rows 0 to 3
    // move to row 2, a link in row 2 lies in both and must go to row 4, not be erased. Links only
    // partly inside either range stay as they are.
    if (Inside(link, range))
      link.Offset(newRow - range.Top, newCol - range.Left);
    else if (Inside(link, dest))
      FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// A link that reaches outside the range is kept whole, not trimmed.
void THLinkList::ClearRange(const TXlsCellRange& range) {
  FDirty = true;
  for (size_t i = FRecords.size(); i-- > 0;)
    if (Inside(*FRecords[i], range)) FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace sarvex
