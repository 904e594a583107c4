/*
 * Keeps column properties as runs of adjacent columns, sorted by first column, with gaps where
 * columns have none. For a column of the sheet, GetItem finds the last run starting at or before
 * it, so index + 1 is where the next run sits or a new one goes. SplitColumn cuts a hole in a run
 * and leaves index in that same sense, and Add, SetNull and DeleteRange carry on from there.
 * SetProp and CopyCol store their results through Add, which joins equal neighbours. Edits shift
 * positions, so an index found earlier must be looked up again.
 */
#include "sarvex/workbook/RleList.h"

#include <algorithm>

#include "sarvex/core/SarvexException.h"

namespace sarvex {

bool TColInfo::IsEqual(const TRleItem& other) const {
  const auto* o = dynamic_cast<const TColInfo*>(&other);
  // The cast gives null for a run that is not a TColInfo, which then counts as different.
  return o && o->Width == Width && o->XF == XF && o->Options == Options;
}

void TColInfo::ChangeStandardWidth(int32_t newWidth, bool follow) {
  // Bit 0x02 marks a custom width, which a new default must not overwrite. Not following sets that
  // bit, so later calls leave the run alone too.
  if (Options & 0x02) return;
  if (follow)
    Width = newWidth;
  else
    Options |= 0x02;
}

bool TColAutofitInfo::IsEqual(const TRleItem& other) const {
  const auto* o = dynamic_cast<const TColAutofitInfo*>(&other);
  // Adjustment is compared exactly, so runs whose values differ only by rounding are not joined.
  return o && o->Autofit == Autofit && o->AutofitMerged == AutofitMerged && o->Adjustment == Adjustment &&
         o->AdjustmentFixed == AdjustmentFixed && o->MinWidth == MinWidth && o->MaxWidth == MaxWidth;
}

bool TKeepTogetherInfo::IsEqual(const TRleItem& other) const {
  const auto* o = dynamic_cast<const TKeepTogetherInfo*>(&other);
  return o && o->Level == Level;
}

TRleItem* TRleList::AtPos(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  return FItems[static_cast<size_t>(index)].get();
}

TRleItem* TRleList::GetItem(int32_t col, int32_t& index) const {
  if (col < 0 || col > MaxCol) {
    index = 0;
    return nullptr;
  }
  // With runs 2-4 and 8-9, column 5 gives index 0 and null: run 2-4 starts before it but ends too
  // early. Column 1 gives index -1.
  const auto after = std::upper_bound(FItems.begin(), FItems.end(), col,
                                      [](int32_t c, const std::unique_ptr<TRleItem>& r) { return c < r->FirstCol; });
  index = static_cast<int32_t>(after - FItems.begin()) - 1;
  if (index >= 0 && FItems[static_cast<size_t>(index)]->LastCol >= col) return FItems[static_cast<size_t>(index)].get();
  return nullptr;
}

int32_t TRleList::ColBinarySearch(int32_t col) const {
  const auto at = std::lower_bound(FItems.begin(), FItems.end(), col,
                                   [](const std::unique_ptr<TRleItem>& r, int32_t c) { return r->FirstCol < c; });
  const auto pos = static_cast<int32_t>(at - FItems.begin());
  // Only a run's first column matches. With runs starting at 2 and 8, column 8 gives 1, while 3
  // and 5 both give ~1, which is -2.
  return at != FItems.end() && (*at)->FirstCol == col ? pos : ~pos;
}

// Expects run to sit at index and to cover first. Cutting 4-6 out of 2-9 leaves 2-3 and 7-9. The
// run may be erased here, so callers must not use the pointer afterwards.
void TRleList::SplitColumn(TRleItem* run, int32_t& index, int32_t first, int32_t last) {
  if (run->FirstCol < first) {
    if (last < run->LastCol) {
      // The tail is cloned while the run still has its old LastCol, which the tail keeps.
      std::unique_ptr<TRleItem> tail = run->Clone();
      tail->FirstCol = last + 1;
      FItems.insert(FItems.begin() + index + 1, std::move(tail));
    }
    run->LastCol = first - 1;
  } else {
    if (last < run->LastCol)
      run->FirstCol = last + 1;
    else
      Erase(index);
    // Nothing is left before first at this position, so index steps back to the preceding run, or
    // to -1.
    --index;
  }
}

void TRleList::Add(std::unique_ptr<TRleItem> run) {
  run->FirstCol = std::max(run->FirstCol, 0);
  run->LastCol = std::min(run->LastCol, MaxCol);
  if (run->FirstCol > run->LastCol) return;
  int32_t index = 0;
  TRleItem* prev = GetItem(run->FirstCol, index);
  if (index >= 0 && index < Count()) {
    TRleItem* at = FItems[static_cast<size_t>(index)].get();
    if (at->LastCol == run->FirstCol - 1 && at->IsEqual(*run)) prev = at;
  }
  // When the new run begins exactly where an existing one does, the left neighbour is one position
  // back. Adding 3-3 equal to 0-2 in front of a different 3-5 extends the first to 0-3, and the
  // loop below trims the other to 4-5.
  if (index >= 1) {
    TRleItem* before = FItems[static_cast<size_t>(index - 1)].get();
    if (before->LastCol == run->FirstCol - 1 && before->IsEqual(*run)) {
      --index;
      prev = before;
    }
  }
  TRleItem* current;
  if (prev && run->IsEqual(*prev)) {
    // The maximum matters when the new run lies inside an equal one: adding 3-4 to 0-9 must not
    // shorten it.
    prev->LastCol = std::max(prev->LastCol, run->LastCol);
    current = prev;
  } else {
    if (prev) SplitColumn(prev, index, run->FirstCol, run->LastCol);
    ++index;
    // The pointer is taken before the move, which leaves run null.
    current = run.get();
    FItems.insert(FItems.begin() + index, std::move(run));
  }
  // The position stays fixed because each erase brings the following run into it.
  const int32_t i = index + 1;
  while (i < Count()) {
    TRleItem* next = FItems[static_cast<size_t>(i)].get();
    if (next->LastCol <= current->LastCol) {
      Erase(i);
      continue;
    }
    if (next->FirstCol > current->LastCol + 1) break;
    if (next->IsEqual(*current)) {
      current->LastCol = next->LastCol;
      Erase(i);
      break;
    }
    next->FirstCol = current->LastCol + 1;
    if (next->FirstCol > next->LastCol) Erase(i);
    break;
  }
}

void TRleList::SetProp(int32_t first, int32_t last, const TApply& apply, const TCreate& create) {
  first = std::max(first, 0);
  last = std::min(last, MaxCol);
  int32_t cur = first;
  while (cur <= last) {
    int32_t index = 0;
    TRleItem* run = GetItem(cur, index);
    int32_t end;
    std::unique_ptr<TRleItem> piece;
    if (!run) {
      // A gap ends just before the next run. Setting 0-6 over a single run 2-4 handles 0-1, 2-4
      // and 5-6 in turn; create may return null to leave a gap empty.
      end = index + 1 < Count() ? std::min(FItems[static_cast<size_t>(index + 1)]->FirstCol - 1, last) : last;
      piece = create(cur, end);
    } else {
      end = std::min(run->LastCol, last);
      // Changing a clone keeps the run's columns outside the piece as they were; Add then cuts the
      // piece in or joins it.
      piece = run->Clone();
      piece->FirstCol = cur;
      piece->LastCol = end;
    }
    if (piece) {
      apply(*piece);
      Add(std::move(piece));
    }
    cur = end + 1;
  }
}

void TRleList::SetNull(int32_t first, int32_t last) {
  first = std::max(first, 0);
  if (first > last || first > MaxCol) return;
  int32_t index = 0;
  if (TRleItem* run = GetItem(first, index)) SplitColumn(run, index, first, last);
  const int32_t i = index + 1;
  while (i < Count() && FItems[static_cast<size_t>(i)]->LastCol <= last) Erase(i);
  // The remaining overlap can only be a run that continues past last, so just its front is cut
  // off.
  if (i < Count() && FItems[static_cast<size_t>(i)]->FirstCol <= last) FItems[static_cast<size_t>(i)]->FirstCol = last + 1;
}

void TRleList::InsertRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  int32_t index = 0;
  TRleItem* run = GetItem(first, index);
  int32_t from = index + 1;
  // A run that straddles first is split so that only its right part moves. Inserting 2 columns at
  // 4 turns 2-5 into 2-3 and 6-7, with the new columns in no run.
  if (run && run->FirstCol < first) {
    std::unique_ptr<TRleItem> tail = run->Clone();
    tail->FirstCol = first;
    run->LastCol = first - 1;
    FItems.insert(FItems.begin() + index + 1, std::move(tail));
  } else if (run) {
    from = index;
  }
  // Runs pushed past the last column fall off the sheet; a run that reached it still does.
  for (int32_t i = std::max(from, 0); i < Count();) {
    TRleItem* r = FItems[static_cast<size_t>(i)].get();
    // The sum is taken in 64 bits so that a large count cannot overflow before the comparison with
    // MaxCol.
    const int64_t newFirst = static_cast<int64_t>(r->FirstCol) + count;
    if (newFirst > MaxCol) {
      Erase(i);
      continue;
    }
    r->FirstCol = static_cast<int32_t>(newFirst);
    r->LastCol = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(r->LastCol) + count, MaxCol));
    ++i;
  }
}

void TRleList::DeleteRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  first = std::max(first, 0);
  if (first > MaxCol) return;
  const int32_t last = first + count - 1;
  int32_t index = 0;
  if (TRleItem* run = GetItem(first, index)) SplitColumn(run, index, first, last);
  std::vector<int32_t> removed;
  for (int32_t i = index + 1; i < Count(); ++i) {
    TRleItem* r = FItems[static_cast<size_t>(i)].get();
    if (r->LastCol <= last) {
      removed.push_back(i);
      continue;
    }
    // The clamp serves runs that begin inside the deleted columns: deleting 3-5 moves the start of
    // run 4-10 to 3, not 1.
    if (r->FirstCol <= MaxCol) r->FirstCol = std::max(r->FirstCol - count, first);
    if (r->LastCol < MaxCol - 1) r->LastCol -= count;
  }
  // Erasing from the back keeps the positions still to be erased valid.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) Erase(*it);
  // Closing the hole can bring two equal runs together, such as both halves of a run cut in its
  // middle.
  if (index >= 0 && index + 1 < Count()) {
    TRleItem* a = FItems[static_cast<size_t>(index)].get();
    TRleItem* b = FItems[static_cast<size_t>(index + 1)].get();
    if (a->LastCol + 1 == b->FirstCol && a->IsEqual(*b)) {
      a->LastCol = b->LastCol;
      Erase(index + 1);
    }
  }
}

void TRleList::CopyCol(int32_t source, int32_t destination) {
  if (destination < 0 || destination > MaxCol) return;
  if (const TRleItem* run = AtCol(source)) {
    std::unique_ptr<TRleItem> copy = run->Clone();
    copy->FirstCol = destination;
    copy->LastCol = destination;
    Add(std::move(copy));
  } else {
    SetNull(destination, destination);
  }
}

void TRleList::MoveCol(int32_t source, int32_t destination) {
  // Without this return, the SetNull below would wipe the column that was just copied onto itself.
  if (source == destination) return;
  CopyCol(source, destination);
  SetNull(source, source);
}

void TRleList::CopyFrom(const TRleList& other) {
  // Clones are appended without clearing, sorting or joining, so this list should be empty
  // beforehand.
  for (const auto& run : other.FItems) FItems.push_back(run->Clone());
}

} // namespace sarvex
