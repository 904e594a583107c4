/*
 * Keeps a sheet's cells as a sparse, ordered list of rows, each an array of cells in strictly
 * rising column order, and turns them into BIFF8 records. Edits go through the row list to one
 * row, where Find locates a column by binary search and Insert, Replace and RemoveAt pair the
 * array change with the OnAdd and OnDelete hooks. Both the searches and the joining of cell runs
 * rely on that order, so a change that breaks it makes lookups miss. Saving walks the stored rows
 * and hands each to SaveAndCalcRange, which measures when it has no buffer and writes when it has
 * one.
 */
#include "sarvex/workbook/BaseRowColList.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/uList.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/RecordBuffer.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
[[noreturn]] void IndexOutOfBounds() { throw EArgumentOutOfRangeException(u"Index out of bounds"); }
} // namespace

// ---- the cells of a row

void TCellArray::MoveTo(size_t capacity) {
  // FCapacity has 31 bits, so a larger capacity could not be stored.
  if (capacity > INT32_MAX) throw std::bad_alloc();
  // Callers pass a capacity of at least FSize, as the copy below takes over all the cells held;
  // zero therefore means an empty array, which ends up with no room at all.
  TCell* const room = capacity == 0 ? nullptr : new TCell[capacity];
  std::copy(FData, FData + FSize, room);
  // Borrowed room belongs to its lender, so only room from new[] is deleted. The flag is cleared
  // below because the new room is the array's own.
  if (!FBorrowed) delete[] FData;
  FData = room;
  FCapacity = static_cast<uint32_t>(capacity);
  FBorrowed = false;
}

TCell* TCellArray::insert(TCell* at, const TCell* first, const TCell* last) {
  // The position is kept as an index because MoveTo replaces the room and leaves the pointer
  // passed in dangling. For the same reason first and last must not point into this array.
  const size_t index = static_cast<size_t>(at - FData);
  const size_t count = static_cast<size_t>(last - first);
  if (index > FSize) std::abort();
  // At least doubling keeps repeated insertions from moving the cells each time: a full array of 8
  // that takes 1 more gets room for 16, one that takes 20 more gets 28.
  if (FSize + count > FCapacity) MoveTo(std::max<size_t>(FSize + count, 2 * size_t{FCapacity}));
  // The old and new places of the tail overlap, so it is copied from its last cell backwards; a
  // forward copy would overwrite cells not yet moved.
  std::copy_backward(FData + index, FData + FSize, FData + FSize + count);
  std::copy(first, last, FData + index);
  FSize += static_cast<uint32_t>(count);
  return FData + index;
}

TCell* TCellArray::erase(TCell* at) {
  const size_t index = static_cast<size_t>(at - FData);
  // Checked aborts when the position is the end, where there is no cell to remove. The record of
  // the removed cell is not freed here; callers do that first if they own it.
  std::copy(FData + Checked(index) + 1, FData + FSize, FData + index);
  --FSize;
  return FData + index;
}

// ---- one row

TBaseRowColRecordList::TBaseRowColRecordList(int32_t capacity) {
  if (capacity > 0) FList.reserve(static_cast<size_t>(capacity));
}

TBaseRowColRecordList::~TBaseRowColRecordList() {
  // Frees the records without OnDelete: during a base destructor a virtual call would no longer
  // reach the derived row's override.
  for (auto it = FList.rbegin(); it != FList.rend(); ++it) it->FreeRec();
}

void TBaseRowColRecordList::RaiseIndexOutOfBounds() { IndexOutOfBounds(); }

bool TBaseRowColRecordList::AppendValues(std::span<const TCell> cells) {
  // Starting at -1 lets a cell in column 0 go into an empty row.
  int32_t last = FList.empty() ? -1 : FList.back().Get_Col();
  for (const TCell& cell : cells) {
    // The whole span is checked before anything is added. Equal columns are refused too, since a
    // column may appear only once in a row.
    if (cell.Get_Col() <= last) return false;
    last = cell.Get_Col();
  }
  const size_t size = FList.size();
  if (size + cells.size() > FList.capacity()) FList.reserve(std::max(size + cells.size(), 2 * size));
  FList.insert(FList.end(), cells.data(), cells.data() + cells.size());
  return true;
}

void TBaseRowColRecordList::Grow() {
  if (FList.size() == FList.capacity()) FList.reserve(static_cast<size_t>(GetNextCapacity(Count())));
}

bool TBaseRowColRecordList::Find(int32_t col, int32_t& index) const {
  // Rows are mostly dense, so the first guess is the position equal to the column, and each
  // miss jumps by the column difference.
  int32_t lo = 0, hi = Count() - 1, pos = col;
  // Each miss drops the tried position from lo..hi, so the loop ends even when a jump overshoots.
  // With columns 0, 1, 2, 5, 6 and col 5, the guess 5 is cut to position 4 (column 6), the
  // difference of -1 leads to position 3, and that is the match.
  for (;;) {
    if (pos > hi) pos = hi;
    if (pos < lo) pos = lo;
    // Nothing is left to try, and lo is where the column belongs: looking for 3 among 0, 1, 2, 5,
    // 6 ends with index 3. An empty row comes here at once with index 0.
    if (lo > hi) {
      index = lo;
      return false;
    }
    const int32_t c = FList[static_cast<size_t>(pos)].Get_Col();
    if (c == col) {
      index = pos;
      return true;
    }
    if (c > col)
      hi = pos - 1;
    else
      lo = pos + 1;
    pos += col - c;
  }
}

void TBaseRowColRecordList::Add(TCell cell) {
  // Cells mostly arrive in column order: one after the last needs no search.
  if (FList.empty() || FList.back().Get_Col() < cell.Get_Col()) {
    Grow();
    FList.push_back(cell);
    OnAdd(cell, Count() - 1);
    return;
  }
  // A cell already in this column is replaced and its record freed, so the row never gets two
  // cells of one column through here.
  int32_t index = 0;
  if (Find(cell.Get_Col(), index))
    Replace(index, cell);
  else
    Insert(index, cell);
}

// An index equal to Count appends. The column is not compared with its neighbours, so the caller
// must pass the index Find gave for it.
void TBaseRowColRecordList::Insert(int32_t index, TCell cell) {
  if (index < 0 || index > Count()) IndexOutOfBounds();
  Grow();
  FList.insert(FList.begin() + index, cell);
  OnAdd(cell, index);
}

void TBaseRowColRecordList::Replace(int32_t index, TCell cell) {
  const size_t i = CheckIndex(index);
  const TCell old = FList[i];
  // OnDelete has to see the old cell while its record is still alive, so it comes before FreeRec;
  // OnAdd follows once the new cell is in place.
  OnDelete(old, index);
  old.FreeRec();
  FList[i] = cell;
  OnAdd(cell, index);
}

void TBaseRowColRecordList::RemoveAt(int32_t index) {
  const size_t i = CheckIndex(index);
  const TCell old = FList[i];
  // The hook runs while the cell is still at this index, and the record is freed only after it.
  OnDelete(old, index);
  old.FreeRec();
  FList.erase(FList.begin() + static_cast<ptrdiff_t>(i));
}

// The hook still runs, so the row forgets the cell, but the record lives on and the caller must
// place or free it.
void TBaseRowColRecordList::DeleteAndNotDestroy(int32_t index) {
  const size_t i = CheckIndex(index);
  OnDelete(FList[i], index);
  FList.erase(FList.begin() + static_cast<ptrdiff_t>(i));
}

void TBaseRowColRecordList::Clear() {
  // Every OnDelete runs before the first record is freed, so a hook never meets a row with records
  // already released.
  for (int32_t i = Count() - 1; i >= 0; --i) OnDelete(FList[static_cast<size_t>(i)], i);
  FreeRecs();
  FList.clear();
}

// The cells stay in the array with their records released, so the array must be emptied
// afterwards, as Clear does; otherwise the destructor would release them again.
void TBaseRowColRecordList::FreeRecs() {
  for (auto it = FList.rbegin(); it != FList.rend(); ++it) it->FreeRec();
}

void TBaseRowColRecordList::ArrangeInsertRangeCols(int32_t row, const TXlsCellRange& range, int32_t count,
                                                   const TSheetInfo& sheetInfo) {
  // Columns move only when the insertion concerns a real sheet and that sheet is also the source
  // of the formulas.
  if (sheetInfo.InsSheet < 0 || sheetInfo.InsSheet != sheetInfo.SourceFormulaSheet) return;
  if (!range.HasRow(row) || count == 0 || FList.empty()) return;
  // A range 2 columns wide with count 3 moves cells by 6; a negative count moves them left, and
  // the columns they move into must then be free already. The 64-bit product cannot overflow.
  const int64_t delta = static_cast<int64_t>(range.ColCount()) * count;
  // The cells that move are those at or right of the range's first column; check the two ends
  // before moving any, so a refused move leaves the row as it was.
  const auto first = std::lower_bound(FList.begin(), FList.end(), range.Left,
                                      [](const TCell& c, int32_t col) { return c.Get_Col() < col; });
  if (first == FList.end()) return;
  // The highest column index, not a number of columns, which is why the message below adds 1 to
  // both of its figures.
  const int32_t maxCol = TVevConsts::Get_Max_Columns();
  for (const int64_t moved : {static_cast<int64_t>(FList.back().Get_Col()) + delta,
                              static_cast<int64_t>(first->Get_Col()) + delta})
    if (moved < 0 || moved > maxCol) XlsMessages::ThrowException(XlsErr{50}, {moved + 1, static_cast<int64_t>(maxCol) + 1});
  // All the cells move by the same distance, so they keep their order and can be changed in place,
  // with no search and no hook.
  for (auto it = FList.end(); it != first;) {
    --it;
    *it = it->ChangeCol(static_cast<int32_t>(it->Get_Col() + delta));
  }
}

int64_t TBaseRowColRecordList::Get_TotalSize() const {
  int64_t total = 0;
  for (const TCell& c : FList) total += c.TotalSize();
  return total;
}

int64_t TBaseRowColRecordList::Get_TotalSizeNoHeaders() const {
  int64_t total = 0;
  for (const TCell& c : FList) total += c.TotalSizeNoHeaders();
  return total;
}

int64_t TBaseRowColRecordList::TotalRangeSize(const TXlsCellRange& range) const {
  int64_t total = 0;
  for (const TCell& c : FList)
    if (range.HasCol(c.Get_Col())) total += c.TotalSize();
  return total;
}

void TBaseRowColRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  for (const TCell& c : FList) c.SaveToStream(dataStream, saveData, Get_SaveXF(), row);
}

void TBaseRowColRecordList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData, int32_t row) const {
  for (const TCell& c : FList) c.SaveToPxl(pxlStream, row, Get_SaveXF(), true, saveData);
}

void TBaseRowColRecordList::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range,
                                              int32_t row) const {
  if (!range.HasRow(row)) return;
  for (const TCell& c : FList)
    if (range.HasCol(c.Get_Col())) c.SaveToStream(dataStream, saveData, Get_SaveXF(), row);
}

void TBaseRowColRecordList::CopyFrom(const TBaseRowColRecordList* source, TSheetInfo* sheetInfo) {
  // Copying a row into itself would give every column twice.
  if (source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  if (!source) return;
  FList.reserve(FList.size() + source->FList.size());
  for (const TCell& c : source->FList) {
    FList.push_back(c.Clone(sheetInfo));
    // Clones are appended without a search, so this row must be empty or end left of the source's
    // first column. The hook gets the clone's index in this row, not the one in the source.
    OnAdd(FList.back(), Count() - 1);
  }
}

// ---- a row of cells

namespace {
// Both limits are the last valid indexes, so the range takes in the final row and column.
TXlsCellRange WholeGrid() { return TXlsCellRange(0, 0, TVevConsts::Get_Max_Rows(), TVevConsts::Get_Max_Columns()); }
} // namespace

int64_t TCellRecordList::Get_TotalSize() const { return TotalRangeSize(WholeGrid()); }

int64_t TCellRecordList::TotalRangeSize(const TXlsCellRange& range) const {
  // A row does not know its own number, so the range's top row stands in for it and passes the row
  // test. Only the columns are filtered here; the caller chooses which rows to ask.
  return SaveAndCalcRange(static_cast<TRecordBuffer*>(nullptr), nullptr, range, range.Top);
}

void TCellRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  SaveAndCalcRange(&dataStream, &saveData, WholeGrid(), row);
}

void TCellRecordList::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range,
                                        int32_t row) const {
  SaveAndCalcRange(&dataStream, &saveData, range, row);
}

int64_t TCellRecordList::SaveAndCalcRange(IDataStream* dataStream, TSaveData* saveData, const TXlsCellRange& range,
                                          int32_t row) const {
  // Without a stream there is nothing to buffer, and the cells are only measured.
  if (!dataStream) return SaveAndCalcRange(static_cast<TRecordBuffer*>(nullptr), saveData, range, row);
  TRecordBuffer buffer(*dataStream);
  const int64_t total = SaveAndCalcRange(&buffer, saveData, range, row);
  // The other overload leaves its last records in the buffer, so they must be flushed before it
  // goes out of scope.
  buffer.Flush();
  return total;
}

namespace {

// What the writer of a row needs to know of a cell entry, asked of its record once.
enum class TSavedCell : uint8_t { Nothing, RK, Blank, Text, Number, Other };

// The answer decides which class the writer casts the record to: Text is read as TSSTEntry and
// Number as TNumberRecord. A numeric record with an id other than 0x0203 therefore has to be Other
// and write itself.
TSavedCell SavedCellOf(const TCell& cell) {
  if (cell.IsRK()) return TSavedCell::RK;
  const TBaseRowColRecord* rec = cell.Get_Rec();
  if (!rec) return TSavedCell::Nothing;
  switch (rec->CellType()) {
  case 2: return TSavedCell::Blank;
  case 4: return TSavedCell::Text;
  case 0: return rec->Get_GetId() == 0x0203 ? TSavedCell::Number : TSavedCell::Other;
  default: return TSavedCell::Other;
  }
}

// Record sizes, headers included: a lone RK, LABELSST, BLANK or NUMBER, and a MULRK or MULBLANK of
// count cells (row, first column, per cell the format and for RK the value, the last column).
// No record of a cell takes more than NumberSize bytes per cell it holds.
constexpr int32_t RKSize = 14, TextSize = 14, BlankSize = 10, NumberSize = 18;
int32_t MulSize(TSavedCell kind, size_t count) {
  // The fixed 10 bytes are the 4-byte header, the row and the first and last columns. Three RK
  // cells take 10 + 3 × 6 = 28 bytes, three blanks 10 + 3 × 2 = 16.
  return 10 + static_cast<int32_t>(count) * (kind == TSavedCell::RK ? 6 : 2);
}

// The header of a cell record and its row, column and format.
uint8_t* PutCellStart(uint8_t* p, uint16_t id, int32_t size, int32_t row, int32_t col, uint32_t xf) {
  p = TRecordBuffer::Put16(p, id);
  // The length field leaves out the 4 header bytes: a NUMBER of 18 bytes states 14.
  p = TRecordBuffer::Put16(p, static_cast<uint32_t>(size - 4));
  p = TRecordBuffer::Put16(p, static_cast<uint32_t>(row));
  p = TRecordBuffer::Put16(p, static_cast<uint32_t>(col));
  return TRecordBuffer::Put16(p, xf);
}

} // namespace

// Measuring and writing share this one path, so the size announced beforehand and the bytes
// written follow the same choices. With a buffer, saveData must not be null.
int64_t TCellRecordList::SaveAndCalcRange(TRecordBuffer* buffer, TSaveData* saveData, const TXlsCellRange& range,
                                          int32_t row) const {
  if (!range.HasRow(row) || FList.empty()) return 0;
  // The row is sorted by column: the cells inside the range's columns are one stretch of it.
  const TCell* const cells = FList.data();
  const TCell* first = cells;
  const TCell* end = cells + FList.size();
  // The searches run only when the range really cuts the row; saving a whole row skips both.
  if (first->Get_Col() < range.Left)
    first = std::lower_bound(first, end, range.Left, [](const TCell& c, int32_t col) { return c.Get_Col() < col; });
  if (first == end) return 0;
  if (end[-1].Get_Col() > range.Right)
    end = std::upper_bound(first, end, range.Right, [](int32_t col, const TCell& c) { return col < c.Get_Col(); });
  // The range can fall into a gap: with cells in columns 2 and 9 and a range of 4 to 6, both
  // searches stop at 9.
  if (first == end) return 0;
  const bool join = Get_CanJoinRecords();
  // A lone cell writes its mapped format (mode 1) or 0 (mode -1); a row list of another mode
  // writes its cells as their records do.
  const int32_t xfMode = Get_SaveXF();
  // In any other mode the switch below sends each lone cell to Other.
  const bool withXF = xfMode == 1 || xfMode == -1;
  // The mapping of cell formats to BIFF8 ones, as TSaveData::GetBiff8FromCellXF does it, without a
  // call per cell.
  const int32_t xfShift = buffer ? saveData->GetBiff8FromCellXF(1) - 1 : 0;
  const auto biff8XF = [xfShift](const TCell& c) -> uint32_t {
    const int32_t xf = c.Get_XF();
    return static_cast<uint16_t>(xf == 0 ? 15 : xf + xfShift);
  };
  // The records go straight into the buffer, which has room for the whole stretch at once; a
  // record that writes itself to the stream empties the buffer first, and the room is taken again.
  uint8_t* p = nullptr;
  const auto takeRoom = [&](const TCell* from) {
    // The Put calls below advance p without checking for space, so the room is taken for the worst
    // case: 100 cells left ask for 1800 bytes. A new kind of record larger than NumberSize per
    // cell would overrun it.
    p = buffer->Room(static_cast<int32_t>(end - from) * NumberSize);
  };
  if (buffer) {
    // The columns rise along the row: the last one inside the grid means all are.
    Biff8Utils::CheckRow(row);
    // Both checks come before any record of the row is put into the buffer.
    Biff8Utils::CheckCol(end[-1].Get_Col());
    takeRoom(first);
  }
  // The kind of one cell, kept so that the cell ending a run is not asked again.
  const TCell* kindAt = nullptr;
  TSavedCell kindOf = TSavedCell::Nothing;
  const auto kindFor = [&](const TCell* c) {
    if (c->IsRK()) return TSavedCell::RK;
    if (c != kindAt) {
      kindAt = c;
      kindOf = SavedCellOf(*c);
    }
    return kindOf;
  };
  int64_t total = 0;
  for (const TCell* cur = first; cur < end;) {
    const TSavedCell curKind = kindFor(cur);
    // A run of RK cells or of blank cells in consecutive columns is one record.
    const TCell* last = cur;
    // Blanks in columns 3, 4, 5 and 7 become one MULBLANK of 16 bytes for 3 to 5 and one BLANK of
    // 10 for 7, because the gap at 6 ends the run.
    if (join && (curKind == TSavedCell::RK || curKind == TSavedCell::Blank)) {
      while (last + 1 < end && last[1].Get_Col() == last->Get_Col() + 1 && kindFor(last + 1) == curKind) ++last;
    }
    if (last > cur) {
      const int32_t size = MulSize(curKind, static_cast<size_t>(last - cur) + 1);
      if (buffer) {
        const bool rk = curKind == TSavedCell::RK;
        // The start already holds the first cell's column and format, so only its value is added
        // here and the loop goes on from the second cell.
        p = PutCellStart(p, rk ? 0x00BD : 0x00BE, size, row, cur->Get_Col(), biff8XF(*cur));
        if (rk) p = TRecordBuffer::Put32(p, static_cast<uint32_t>(cur->Get_RK()));
        for (const TCell* c = cur + 1; c <= last; ++c) {
          p = TRecordBuffer::Put16(p, biff8XF(*c));
          if (rk) p = TRecordBuffer::Put32(p, static_cast<uint32_t>(c->Get_RK()));
        }
        // The closing column lets a reader work out how many cells the record holds.
        p = TRecordBuffer::Put16(p, static_cast<uint32_t>(last->Get_Col()));
      }
      total += size;
    } else {
      switch (withXF ? curKind : TSavedCell::Other) {
      case TSavedCell::Nothing: break;
      case TSavedCell::Other:
        if (buffer) {
          // The order matters: the records built so far are committed and flushed so that they
          // precede this one in the stream, and only then does the cell write itself. Flushing
          // ends the use of p, so room is taken again for the cells after this one.
          buffer->Commit(p);
          buffer->Flush();
          cur->SaveToStream(buffer->Stream(), *saveData, xfMode, row);
          takeRoom(cur + 1);
        }
        // The record's own figure is trusted here, so TotalSize must agree with what its
        // SaveToStream writes.
        total += cur->TotalSize();
        break;
      case TSavedCell::RK:
        if (buffer) {
          p = PutCellStart(p, 0x027E, RKSize, row, cur->Get_Col(), xfMode == 1 ? biff8XF(*cur) : 0u);
          p = TRecordBuffer::Put32(p, static_cast<uint32_t>(cur->Get_RK()));
        }
        total += RKSize;
        break;
      case TSavedCell::Text:
        if (buffer) {
          p = PutCellStart(p, 0x00FD, TextSize, row, cur->Get_Col(), xfMode == 1 ? biff8XF(*cur) : 0u);
          // The string's position is written as it stands now, so the string table must have
          // settled its positions before the rows are saved.
          p = TRecordBuffer::Put32(p, static_cast<uint32_t>(static_cast<const TSSTEntry*>(cur->Get_Rec())->PosInTable));
        }
        total += TextSize;
        break;
      case TSavedCell::Number:
        if (buffer) {
          p = PutCellStart(p, 0x0203, NumberSize, row, cur->Get_Col(), xfMode == 1 ? biff8XF(*cur) : 0u);
          // The double goes out as its raw 64 bits, low half first; the inner Put32 runs first and
          // gives the outer one its place.
          const auto bits = std::bit_cast<uint64_t>(static_cast<const TNumberRecord*>(cur->Get_Rec())->Value);
          p = TRecordBuffer::Put32(TRecordBuffer::Put32(p, static_cast<uint32_t>(bits)), static_cast<uint32_t>(bits >> 32));
        }
        total += NumberSize;
        break;
      case TSavedCell::Blank:
        // A blank is nothing but the common start, 10 bytes in all.
        if (buffer) p = PutCellStart(p, 0x0201, BlankSize, row, cur->Get_Col(), xfMode == 1 ? biff8XF(*cur) : 0u);
        total += BlankSize;
        break;
      }
    }
    // For a lone cell last is still cur, so this steps by one; after a run it steps past the whole
    // run.
    cur = last + 1;
  }
  // The records are only committed; flushing is left to the owner of the buffer, who can gather
  // many rows before writing.
  if (buffer) buffer->Commit(p);
  return total;
}

// ---- the rows

size_t TBaseRowColList::LowerBound(int32_t row) const {
  // Sheets mostly store every row, and rows are mostly added at the end: both answers need no
  // search (the stored rows are unique and in order, so a row found at its own position has
  // only smaller rows before it).
  const auto index = static_cast<size_t>(row);
  if (row >= 0 && index < FRows.size() && FRows[index].first == row) return index;
  if (FRows.empty() || FRows.back().first < row) return FRows.size();
  // With rows 0, 1, 5 and 9 stored, row 5 gives position 2 and row 7 gives 3, the place where it
  // would be inserted.
  return static_cast<size_t>(
      std::lower_bound(FRows.begin(), FRows.end(), row, [](const auto& entry, int32_t r) { return entry.first < r; }) -
      FRows.begin());
}

TBaseRowColRecordList* TBaseRowColList::Get_Item(int32_t row) const {
  if (row < 0 || row >= FCount) IndexOutOfBounds();
  const size_t i = LowerBound(row);
  // LowerBound may land on a later row, so the number is compared before the list is returned.
  return i < FRows.size() && FRows[i].first == row ? FRows[i].second.get() : nullptr;
}

TRowListPtr TBaseRowColRecordList::TakenOutOfRoom() { return nullptr; }

void TBaseRowColList::Insert(int32_t index, TRowListPtr rowList) {
  if (index < 0 || index > FCount) IndexOutOfBounds();
  const int64_t newCount = static_cast<int64_t>(FCount) + 1;
  const int32_t maxRows = TVevConsts::Get_Max_Rows();
  if (newCount > static_cast<int64_t>(maxRows) + 1) XlsMessages::ThrowException(XlsErr{49}, {newCount, static_cast<int64_t>(maxRows) + 1});
  const size_t at = LowerBound(index);
  // Later rows are renumbered before the new entry goes in, so that it is not counted up itself.
  // With rows 2 and 5 stored, inserting at 3 turns 5 into 6 and puts 3 between them.
  for (size_t i = at; i < FRows.size(); ++i) ++FRows[i].first;
  // A null list stores nothing, yet the rows below have moved and Count grows: that is how an
  // empty row is inserted.
  if (rowList) FRows.insert(FRows.begin() + static_cast<ptrdiff_t>(at), {index, std::move(rowList)});
  FCount = static_cast<int32_t>(newCount);
}

void TBaseRowColList::AddRow(int32_t row, TRowListPtr rowList) {
  const int32_t maxRows = TVevConsts::Get_Max_Rows();
  if (row < 0 || row > maxRows) XlsMessages::ThrowException(XlsErr{49}, {static_cast<int64_t>(row) + 1, static_cast<int64_t>(maxRows) + 1});
  const size_t at = LowerBound(row);
  if (at < FRows.size() && FRows[at].first == row) {
    // A null list empties a stored row by dropping its entry, so FRows never gets a null list
    // through here.
    if (rowList)
      FRows[at].second = std::move(rowList);
    else
      FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(at));
  } else if (rowList) {
    FRows.insert(FRows.begin() + static_cast<ptrdiff_t>(at), {row, std::move(rowList)});
  }
  // Count covers the row even when nothing was stored: AddRow(4, null) on an empty list gives a
  // Count of 5.
  FCount = std::max(FCount, row + 1);
}

void TBaseRowColList::RemoveAt(int32_t index) {
  if (index < 0 || index >= FCount) IndexOutOfBounds();
  size_t at = LowerBound(index);
  if (at < FRows.size() && FRows[at].first == index) {
    TBaseRowColRecordList& list = *FRows[at].second;
    // The hooks must see the cells before the erase below releases the row and its records.
    for (int32_t i = list.Count() - 1; i >= 0; --i) list.OnDelete(list.Get_Item(i), i);
    FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(at));
  }
  // After the erase, at is the next stored row; if the row was never stored, LowerBound already
  // gave that one. Either way the rows from here on move up by one.
  for (size_t i = at; i < FRows.size(); ++i) --FRows[i].first;
  --FCount;
}

// Unlike RemoveAt, this keeps Count and the numbers of the later rows.
TRowListPtr TBaseRowColList::NilRecord(int32_t index) {
  if (index < 0 || index >= FCount) IndexOutOfBounds();
  const size_t at = LowerBound(index);
  if (at >= FRows.size() || FRows[at].first != index) return nullptr;
  TRowListPtr taken = std::move(FRows[at].second);
  FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(at));
  // Room the list lends its rows goes with the list, not with a row given away.
  if (taken) {
    // First the cells leave borrowed room, then a row object that itself lies in lent room is
    // exchanged for one from the heap; the assignment releases the emptied original.
    taken->OwnRoom();
    if (TRowListPtr own = taken->TakenOutOfRoom()) taken = std::move(own);
  }
  return taken;
}

// Gives the number of cells in the row above, not its room, and 0 where there is no such row, so
// that Get_Item is never asked for a bad index.
int32_t TBaseRowColList::LastRowCapacity(int32_t row) const {
  if (row <= 0 || row - 1 >= FCount) return 0;
  const TBaseRowColRecordList* list = Get_Item(row - 1);
  return list ? list->Count() : 0;
}

void TBaseRowColList::Clear() {
  FRows.clear();
  FCount = 0;
}

void TBaseRowColList::CopyFrom(const TBaseRowColList& source, TSheetInfo* sheetInfo) {
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  for (const auto& [row, list] : source.FRows) {
    // The virtual CreateRecord lets the target build its own kind of row, with room for as many
    // cells as the source row has.
    TRowListPtr copy = CreateRecord(list->Capacity());
    copy->CopyFrom(list.get(), sheetInfo);
    // A row already at this number is replaced, while rows the source does not store stay as they
    // are.
    AddRow(row, std::move(copy));
  }
  // Empty rows at the end count as well: a source with Count 10 whose last stored row is 6 would
  // otherwise leave an empty target with Count 7.
  FCount = std::max(FCount, source.FCount);
}

void TBaseRowColList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  for (const auto& [row, list] : FRows) {
    if (range)
      list->SaveRangeToStream(dataStream, saveData, *range, row);
    else
      list->SaveToStream(dataStream, saveData, row);
  }
}

int64_t TBaseRowColList::TotalSizeAll() const {
  int64_t total = 0;
  for (const auto& entry : FRows) total += entry.second->Get_TotalSize();
  return total;
}

int64_t TBaseRowColList::TotalRangeSize(const TXlsCellRange& range) const {
  int64_t total = 0;
  // The rows are picked here because a row's TotalRangeSize filters by column only; asking rows
  // outside Top to Bottom would count their cells as well.
  for (size_t i = LowerBound(range.Top); i < FRows.size() && FRows[i].first <= range.Bottom; ++i)
    total += FRows[i].second->TotalRangeSize(range);
  return total;
}

int64_t TBaseRowColList::TotalSizeNoHeaders() const {
  int64_t total = 0;
  for (const auto& entry : FRows) total += entry.second->Get_TotalSizeNoHeaders();
  return total;
}

} // namespace sarvex
