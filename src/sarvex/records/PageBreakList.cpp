/*
 * Keeps the page breaks of a sheet in one direction, rows or columns as FHorizontal says, and
 * carries them to and from BIFF8 records. Find is the centre: it sorts the list when needed and
 * gives the place of an id, which adding, deleting, loading records and shifting for inserted or
 * deleted rows or columns all start from. Saving selects the breaks of the whole sheet or of a
 * range, reports when there are too many, and leaves the writing to SaveToStreamExt.
 */
#include "sarvex/records/PageBreakList.h"

#include <algorithm>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

// With expand, a break that reaches the last BIFF8 column is widened to the last column of the
// model; a shorter one keeps its end.
THPageBreak::THPageBreak(int32_t row, int32_t minCol, int32_t maxCol, bool expand, bool pinned)
    : TPageBreak(row, minCol, expand && maxCol == Biff8Utils::MaxCol ? TVevConsts::Get_Max_Columns() : maxCol, pinned) {}

// The end is clamped to the BIFF8 limit, undoing the widening, while row and start are checked.
void THPageBreak::Biff8Data(IDataStream& dataStream) const {
  Biff8Utils::CheckRow(FId);
  Biff8Utils::CheckCol(FMin);
  dataStream.Write16(static_cast<uint16_t>(FId));
  dataStream.Write16(static_cast<uint16_t>(FMin));
  dataStream.Write16(static_cast<uint16_t>(std::min(FMax, Biff8Utils::MaxCol)));
}

TVPageBreak::TVPageBreak(int32_t col, int32_t minRow, int32_t maxRow, bool expand, bool pinned)
    : TPageBreak(col, minRow, expand && maxRow == Biff8Utils::MaxRow ? TVevConsts::Get_Max_Rows() : maxRow, pinned) {}

void TVPageBreak::Biff8Data(IDataStream& dataStream) const {
  Biff8Utils::CheckCol(FId);
  Biff8Utils::CheckRow(FMin);
  // The last row of the large grid maps back to the last BIFF8 row; any other end has to pass
  // CheckRow. The checks precede the first write, so a refused break leaves no partial entry.
  const int32_t last = FMax == 1048575 ? Biff8Utils::MaxRow : FMax;
  Biff8Utils::CheckRow(last);
  dataStream.Write16(static_cast<uint16_t>(FId));
  dataStream.Write16(static_cast<uint16_t>(FMin));
  dataStream.Write16(static_cast<uint16_t>(last));
}

// The first test makes sure the count can be read before the second uses it. Three breaks need 2 +
// 18 = 20 bytes; extra bytes are accepted.
TBiff8PageBreakRecord::TBiff8PageBreakRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  if (Data.size() < 2 || Data.size() < 2 + 6 * static_cast<size_t>(Count()))
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

// Entries take six bytes after the count, so entry 1 has its start at 10 and its end at 12. Ends
// are expanded because they come from a BIFF8 file.
std::unique_ptr<TPageBreak> TBiff8HPageBreakRecord::CreatePageBreak(int32_t i) const {
  return std::make_unique<THPageBreak>(Entry(i), GetWord(4 + 6 * i), GetWord(6 + 6 * i), true, false);
}

std::unique_ptr<TPageBreak> TBiff8VPageBreakRecord::CreatePageBreak(int32_t i) const {
  return std::make_unique<TVPageBreak>(Entry(i), GetWord(4 + 6 * i), GetWord(6 + 6 * i), true, false);
}

// No expanding here: the caller's limits are already those of the model.
std::unique_ptr<TPageBreak> TPageBreakList::MakeBreak(int32_t id, int32_t min, int32_t max, bool pinned) const {
  if (FHorizontal) return std::make_unique<THPageBreak>(id, min, max, false, pinned);
  return std::make_unique<TVPageBreak>(id, min, max, false, pinned);
}

// CompareTo has to order by ascending id, because Find does a binary search on Id.
void TPageBreakList::Sort() const {
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
  Sorted = true;
}

// On a miss, index is where the id would go: with 5 and 10 held, 7 gives 1 and 12 gives 2, the end
// of the list.
bool TPageBreakList::Find(int32_t id, int32_t& index) const {
  if (!Sorted) Sort();
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), id, [](const auto& b, int32_t v) { return b->Id() < v; });
  index = static_cast<int32_t>(it - FItems.begin());
  return it != FItems.end() && (*it)->Id() == id;
}

void TPageBreakList::AddBreak(int32_t id, int32_t min, int32_t max, bool pinned) {
  FItems.push_back(MakeBreak(id, min, max, pinned));
}

// An existing break is left as it is, including its Pinned flag. Inserting at the index found
// keeps the list sorted.
void TPageBreakList::AddBreak(int32_t id, bool pinned) {
  int32_t index;
  if (Find(id, index)) return;
  const int32_t max = FHorizontal ? TVevConsts::Get_Max_Columns() : TVevConsts::Get_Max_Rows();
  FItems.insert(FItems.begin() + index, MakeBreak(id, 0, max, pinned));
}

void TPageBreakList::DeleteBreak(int32_t id) {
  int32_t index;
  if (Find(id, index)) FItems.erase(FItems.begin() + index);
}

void TPageBreakList::CopyFrom(const TPageBreakList* other) {
  if (!other) return;
  // Appending to the list while looping over it would invalidate the loop's iterators.
  if (other == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  FItems.reserve(FItems.size() + other->FItems.size());
  for (const auto& b : other->FItems) FItems.push_back(b->CopyTo());
  // The copies go to the end whatever their ids, so the next search has to sort first.
  Sorted = false;
}

void TPageBreakList::AddRecord(const TBiff8PageBreakRecord& record) {
  const int32_t n = record.Count();
  for (int32_t i = 0; i < n; ++i) {
    int32_t index;
    // The first break with an id wins, whether it was held before or came earlier in the record.
    if (Find(record.Entry(i), index)) continue;
    FItems.insert(FItems.begin() + index, record.CreatePageBreak(i));
  }
}

int32_t TPageBreakList::MaxId() const { return FHorizontal ? TVevConsts::Get_Max_Rows() : TVevConsts::Get_Max_Columns(); }

void TPageBreakList::RaiseTooFar(int32_t id) const {
  if (FHorizontal) XlsMessages::ThrowException(XlsErr{49}, {id + 1, TVevConsts::Get_MaxRowCount()});
  XlsMessages::ThrowException(XlsErr{50}, {id + 1, TVevConsts::Get_MaxColCount()});
}

// Moves the breaks from at onwards by count. With 5, 10 and 20, inserting 3 at 10 gives 5, 13 and
// 23; a pinned break at 10 stays, giving 5, 10 and 23.
void TPageBreakList::Insert(int32_t at, int32_t count) {
  int32_t index;
  Find(at, index);
  if (index < RealCount() && FItems[index]->Pinned && FItems[index]->Id() == at) ++index;
  // An empty list also leaves here, so back() below has an element.
  if (index >= RealCount()) return;
  // The list is sorted: the last break goes furthest, so checking it first keeps the list whole.
  const int64_t furthest = static_cast<int64_t>(FItems.back()->Id()) + count;
  // Capped one below INT32_MAX because RaiseTooFar adds 1 for its one-based message.
  if (furthest > MaxId()) RaiseTooFar(static_cast<int32_t>(std::min<int64_t>(furthest, INT32_MAX - 1)));
  for (size_t i = static_cast<size_t>(index); i < FItems.size(); ++i) FItems[i]->SetSearchId(FItems[i]->Id() + count);
}

// Drops the breaks inside the deleted span and moves later ones back. Deleting 5 at 10 turns 5,
// 10, 12 and 20 into 5 and 15; a pinned break at 10 survives.
void TPageBreakList::Delete(int32_t at, int32_t count) {
  int32_t index;
  Find(at, index);
  if (index < RealCount() && FItems[index]->Pinned && FItems[index]->Id() == at) ++index;
  // Runs from the end so that erasing does not shift entries still to be visited.
  for (int32_t i = RealCount() - 1; i >= index; --i) {
    if (FItems[i]->Id() < static_cast<int64_t>(at) + count)
      FItems.erase(FItems.begin() + i);
    else
      FItems[i]->SetSearchId(FItems[i]->Id() - count);
  }
}

// Relies on the sorted order to describe the range as one run, both bounds included. For ids 5, 10
// and 20, the range 8 to 25 gives first 1 and count 2; 11 to 15 gives first 2 after last 1, hence
// nothing.
void TPageBreakList::CalcIncludedRangeRecords(const TXlsCellRange& range, int32_t& first, int32_t& count) const {
  Sort();
  const int32_t lo = FHorizontal ? range.Top : range.Left;
  const int32_t hi = FHorizontal ? range.Bottom : range.Right;
  const int32_t n = VirtualCount();
  int32_t f = -1;
  int32_t l = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (f < 0 && FItems[i]->Id() >= lo) f = i;
    if (FItems[i]->Id() <= hi) l = i;
  }
  if (f >= 0 && l >= 0 && f <= l) {
    first = f;
    count = l - f + 1;
  } else {
    first = 0;
    count = 0;
  }
}

// Either throws or tells the trace listeners; when it returns, the caller goes on saving.
void TPageBreakList::ReportTooMany(IDataStream& dataStream, TSaveData& saveData) const {
  if (saveData.Get_ThrowExceptionOnTooManyPageBreaks()) XlsMessages::ThrowException(XlsErr::ErrTooManyPageBreaks);
  if (TSarvexTrace::Get_HasListeners())
    TSarvexTrace::Write(std::make_unique<TXlsTooManyPageBreaksError>(
        XlsMessages::GetString(XlsErr::ErrTooManyPageBreaks), dataStream.FileName()));
}

void TPageBreakList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  if (range)
    SaveRangeToStream(dataStream, saveData, *range);
  else
    SaveAllToStream(dataStream, saveData);
}

void TPageBreakList::SaveAllToStream(IDataStream& dataStream, TSaveData& saveData) const {
  if (TooManyPageBreaks()) ReportTooMany(dataStream, saveData);
  SaveToStreamExt(dataStream, 0, VirtualCount());
}

void TPageBreakList::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range) const {
  int32_t first;
  int32_t count;
  CalcIncludedRangeRecords(range, first, count);
  if (count > MaxBreaks) {
    ReportTooMany(dataStream, saveData);
    // Keeps the first MaxBreaks of the range; TotalRangeSize applies the same cap, so size and
    // output agree.
    count = MaxBreaks;
  }
  SaveToStreamExt(dataStream, first, count);
}

void TPageBreakList::SaveToStreamExt(IDataStream& dataStream, int32_t first, int32_t count) const {
  // Without breaks no record is written at all, not even an empty one.
  if (count <= 0) return;
  // Needed for a whole-sheet save; the range path has sorted already, and first refers to that
  // order.
  Sort();
  dataStream.WriteHeader(static_cast<uint16_t>(RecordId), static_cast<uint16_t>(2 + 6 * count));
  dataStream.Write16(static_cast<uint16_t>(count));
  for (int32_t i = first; i < first + count; ++i) FItems[static_cast<size_t>(i)]->Biff8Data(dataStream);
}

int64_t TPageBreakList::TotalRangeSize(const TXlsCellRange& range) const {
  int32_t first;
  int32_t count;
  CalcIncludedRangeRecords(range, first, count);
  return TotalSizeExt(std::min(count, MaxBreaks));
}

} // namespace sarvex
