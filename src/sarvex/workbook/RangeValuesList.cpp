/*
 * Keeps a list of cell rectangles, each held by its own unique_ptr, makes it follow the shifting,
 * moving, clearing and copying of cells, and reads and writes it as BIFF8 data. Shifts and moves
 * cut a rectangle at the edges of the affected block, so that only the part inside changes, and
 * append the pieces cut off to the end of the list; the loops that cut therefore run backwards.
 * Copies are built in a separate list and checked against the grid before this one changes.
 * Constructor flags decide whether single cells survive and whether neighbours merge.
 */
#include "sarvex/workbook/RangeValuesList.h"

#include <algorithm>
#include <array>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {
constexpr XlsErr ErrTooManyRows{49};
constexpr XlsErr ErrTooManyColumns{50};

// A rectangle must lie inside the grid of the current limits.
void CheckInGrid(const TExcelRange& r) {
  // The limits are the last valid 0-based indexes, so the messages add one to both the position
  // and the limit. With first not after last, testing the low side of the first bound and the high
  // side of the last one covers the whole rectangle.
  const int64_t maxRow = TVevConsts::Get_Max_Rows();
  const int64_t maxCol = TVevConsts::Get_Max_Columns();
  if (r.FirstRow < 0) XlsMessages::ThrowException(ErrTooManyRows, {static_cast<int64_t>(r.FirstRow) + 1, maxRow + 1});
  if (r.LastRow > maxRow) XlsMessages::ThrowException(ErrTooManyRows, {static_cast<int64_t>(r.LastRow) + 1, maxRow + 1});
  if (r.FirstCol < 0) XlsMessages::ThrowException(ErrTooManyColumns, {static_cast<int64_t>(r.FirstCol) + 1, maxCol + 1});
  if (r.LastCol > maxCol) XlsMessages::ThrowException(ErrTooManyColumns, {static_cast<int64_t>(r.LastCol) + 1, maxCol + 1});
}

int32_t Clamp64(int64_t value, int64_t low, int64_t high) {
  // The low bound wins if the two bounds cross. The cast loses nothing as long as both bounds fit
  // in 32 bits.
  return static_cast<int32_t>(std::max(low, std::min(high, value)));
}

// One axis of the grid: the bounds along it (rows or columns) and across it.
struct TAxis {
  // True when the axis runs down the rows: First and Last are then row bounds and CrossFirst and
  // CrossLast column bounds; false swaps them. The accessors for TExcelRange return references, so
  // callers also write through them.
  bool Rows;
  int32_t& First(TExcelRange& r) const { return Rows ? r.FirstRow : r.FirstCol; }
  int32_t& Last(TExcelRange& r) const { return Rows ? r.LastRow : r.LastCol; }
  int32_t& CrossFirst(TExcelRange& r) const { return Rows ? r.FirstCol : r.FirstRow; }
  int32_t& CrossLast(TExcelRange& r) const { return Rows ? r.LastCol : r.LastRow; }
  int32_t First(const TXlsCellRange& r) const { return Rows ? r.Top : r.Left; }
  int32_t Last(const TXlsCellRange& r) const { return Rows ? r.Bottom : r.Right; }
  int32_t CrossFirst(const TXlsCellRange& r) const { return Rows ? r.Left : r.Top; }
  int32_t CrossLast(const TXlsCellRange& r) const { return Rows ? r.Right : r.Bottom; }
  int32_t Size(const TXlsCellRange& r) const { return Last(r) - First(r) + 1; }
  int32_t CrossSize(const TXlsCellRange& r) const { return CrossLast(r) - CrossFirst(r) + 1; }
};

} // namespace

// A bound of an existing rectangle to set once every copy is known to fit.
struct TRangeValuesList::TStretch {
  TExcelRange* Range;
  // Points into a rectangle held by unique_ptr, so it stays valid while the list grows but not
  // once that rectangle is deleted.
  int32_t* Bound;
  int32_t Value;
};

// The record capacity is raised to at least one because RepeatCountR divides by it.
TRangeValuesList::TRangeValuesList(int32_t maxRangesPerRecord, bool keepSingleCells, bool fitToBiff8,
                                   bool mergeAdjacent, bool collectCopies)
    : FMaxRangesPerRecord(std::max(1, maxRangesPerRecord)), FKeepSingleCells(keepSingleCells),
      FFitToBiff8(fitToBiff8), FMergeAdjacent(mergeAdjacent), FCollectCopies(collectCopies) {}

TRangeValuesList::~TRangeValuesList() = default;

// The ranges are taken as they come, in the same order: nothing is merged, pruned or checked
// against the grid here.
std::unique_ptr<TRangeValuesList> TRangeValuesList::FromXlsCellRange(int32_t maxRangesPerRecord, bool keepSingleCells,
                                                                     bool fitToBiff8, bool mergeAdjacent,
                                                                     bool collectCopies,
                                                                     std::span<const TXlsCellRange> ranges,
                                                                     bool oneBased) {
  auto result = std::make_unique<TRangeValuesList>(maxRangesPerRecord, keepSingleCells, fitToBiff8, mergeAdjacent,
                                                   collectCopies);
  result->FItems.reserve(ranges.size());
  for (const TXlsCellRange& r : ranges) {
    auto item = std::make_unique<TExcelRange>();
    item->FromXlsCellRange(r, oneBased);
    result->FItems.push_back(std::move(item));
  }
  return result;
}

std::unique_ptr<TRangeValuesList> TRangeValuesList::CreateEmpty() const {
  return std::make_unique<TRangeValuesList>(FMaxRangesPerRecord, FKeepSingleCells, FFitToBiff8, FMergeAdjacent,
                                            FCollectCopies);
}

// The list keeps ownership of the result, which is valid until that item is deleted or merged away
// by its removal.
TExcelRange* TRangeValuesList::Get_Item(int32_t index) const {
  if (index < 0 || index >= Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  return FItems[static_cast<size_t>(index)].get();
}

void TRangeValuesList::Clear() { FItems.clear(); }

void TRangeValuesList::Delete(int32_t index) {
  // Called only for its bounds check, since erasing at an index outside the vector is undefined.
  Get_Item(index);
  FItems.erase(FItems.begin() + index);
}

void TRangeValuesList::AddForced(std::unique_ptr<TExcelRange> range) {
  if (range) FItems.push_back(std::move(range));
}

// With merging on, a range that has the same columns as an existing one and overlaps or touches
// its rows is absorbed by it, and likewise with rows and columns swapped. The newest match wins
// and the search stops there: adding row 2 to a list of rows 0-1 and 3-4 gives 0-1 and 2-4, not
// one range. An absorbed range is freed on return.
void TRangeValuesList::AddAndMerge(std::unique_ptr<TExcelRange> range) {
  if (!range) return;
  if (FMergeAdjacent) {
    const TExcelRange& n = *range;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
      TExcelRange& r = **it;
      if (r.FirstCol == n.FirstCol && r.LastCol == n.LastCol && n.FirstRow <= r.LastRow + 1 &&
          r.FirstRow <= n.LastRow + 1) {
        r.FirstRow = std::min(r.FirstRow, n.FirstRow);
        r.LastRow = std::max(r.LastRow, n.LastRow);
        return;
      }
      if (r.FirstRow == n.FirstRow && r.LastRow == n.LastRow && n.FirstCol <= r.LastCol + 1 &&
          r.FirstCol <= n.LastCol + 1) {
        r.FirstCol = std::min(r.FirstCol, n.FirstCol);
        r.LastCol = std::max(r.LastCol, n.LastCol);
        return;
      }
    }
  }
  FItems.push_back(std::move(range));
}

std::vector<TXlsCellRange> TRangeValuesList::GetXlsCellRanges(bool oneBased) const {
  std::vector<TXlsCellRange> result;
  result.reserve(FItems.size());
  for (const auto& item : FItems) result.push_back(item->ToXlsCellRange(oneBased));
  return result;
}

// Clones are appended to what the list already holds, so a plain duplicate needs an empty list to
// start from.
void TRangeValuesList::CopyFrom(const TRangeValuesList* source) {
  if (!source) return;
  if (source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  FItems.reserve(FItems.size() + source->FItems.size());
  for (const auto& item : source->FItems) FItems.push_back(item->Clone());
}

// The result is the first cell of one of the ranges, not a corner built from the smallest row and
// the smallest column. A later range takes over when either its first row or its first column is
// smaller than the current one: starts at (5, 0) and then (0, 3) give (0, 3).
TAddress TRangeValuesList::MinCellBase0() const {
  if (FItems.empty()) return TAddress::Null();
  int32_t row = FItems[0]->FirstRow, col = FItems[0]->FirstCol;
  for (size_t i = 1; i < FItems.size(); ++i) {
    const TExcelRange& r = *FItems[i];
    if (r.FirstCol < col || r.FirstRow < row) {
      row = r.FirstRow;
      col = r.FirstCol;
    }
  }
  return TAddress::Create(nullptr, -1, row, col);
}

// ---- BIFF8

void TRangeValuesList::LoadFromBiff8(TxBaseRecord& record, int32_t position) {
  TxBaseRecord* piece = &record;
  int32_t pos = position;
  std::array<uint8_t, 8> bytes{};
  // The record holds a two-byte count followed by eight bytes per rectangle; piece and pos carry
  // the reading position from one call to the next. The rectangles are added to those already in
  // the list.
  BitOps::ReadMem(piece, pos, bytes.data(), 0, 2, nullptr);
  const int32_t count = BitOps::GetWord(bytes, 0);
  // Read one rectangle at a time: a count past the data stops at the first missing byte, so
  // nothing is allocated for rectangles that are not there.
  for (int32_t i = 0; i < count; ++i) {
    BitOps::ReadMem(piece, pos, bytes.data(), 0, 8, nullptr);
    auto item = std::make_unique<TExcelRange>();
    item->LoadFromBiff8(bytes, FFitToBiff8);
    FItems.push_back(std::move(item));
  }
}

// An empty list still takes one record. With three ranges per record, six ranges need (6 - 1) / 3
// + 1 = 2 records and seven need 3.
int32_t TRangeValuesList::RepeatCountR(int32_t count) const {
  if (count <= 0) return 1;
  return (count - 1) / FMaxRangesPerRecord + 1;
}

// Size of one record without its header: the caller's other data, the two-byte count and eight
// bytes per range. With three ranges per record and seven in all, record 2 holds 7 - 6 = 1 range
// and takes 10 bytes plus otherDataLen.
int32_t TRangeValuesList::RecordSizeR(int32_t recordIndex, int32_t count, int32_t otherDataLen) const {
  int32_t n = FMaxRangesPerRecord;
  if (count < (recordIndex + 1) * FMaxRangesPerRecord) n = count - recordIndex * FMaxRangesPerRecord;
  return otherDataLen + 2 + 8 * std::max(0, n);
}

int64_t TRangeValuesList::TotalSizeR(int32_t count, int32_t otherDataLen) const {
  // Six bytes per record are the four of the BIFF header and the two of the count. Seven ranges at
  // three per record take 3 * 6 + 56 = 74 bytes when there is no other data.
  return static_cast<int64_t>(RepeatCountR(count)) * (otherDataLen + 6) + 8 * static_cast<int64_t>(std::max(0, count));
}

void TRangeValuesList::SaveToStreamR(IDataStream& dataStream, TSaveData&, int32_t recordIndex) const {
  const int32_t first = recordIndex * FMaxRangesPerRecord;
  // The number of ranges is worked back from RecordSizeR, so the count written agrees with the
  // size computed for the same record. The header and any other data are not written here.
  const int32_t n = (RecordSizeR(recordIndex, Get_Count(), 0) - 2) / 8;
  dataStream.Write16(static_cast<uint16_t>(n));
  for (int32_t i = first; i < first + n; ++i) {
    const std::array<uint8_t, 8> bytes = Get_Item(i)->Data(FFitToBiff8);
    dataStream.Write(bytes, 8);
  }
}

// Counts ranges, not records, and only those lying entirely inside the area; one that sticks out
// is not saved with it.
int32_t TRangeValuesList::CountRangeRecords(const TXlsCellRange& cellRange) const {
  int32_t result = 0;
  for (const auto& item : FItems)
    if (item->ContainedIn(cellRange.Top, cellRange.Left, cellRange.Bottom, cellRange.Right)) ++result;
  return result;
}

// The search starts after index, so -1 begins at the first range, and -1 comes back when there are
// no more.
int32_t TRangeValuesList::NextInRange(const TXlsCellRange& cellRange, int32_t index) const {
  for (int32_t i = std::max(-1, index) + 1; i < Get_Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->ContainedIn(cellRange.Top, cellRange.Left, cellRange.Bottom, cellRange.Right))
      return i;
  return -1;
}

// rangeCount has to be what CountRangeRecords gives for the same area; a larger one makes
// NextInRange run out and raises the internal error.
void TRangeValuesList::SaveRangeToStreamR(IDataStream& dataStream, TSaveData&, const TXlsCellRange& cellRange,
                                          int32_t rangeCount, int32_t recordIndex) const {
  const int32_t n = (RecordSizeR(recordIndex, rangeCount, 0) - 2) / 8;
  dataStream.Write16(static_cast<uint16_t>(n));
  int32_t index = -1;
  // Ranges that went into earlier records are passed over: with three per record, record 2 skips
  // the first six matches.
  for (int32_t skip = recordIndex * FMaxRangesPerRecord; skip > 0; --skip) index = NextInRange(cellRange, index);
  for (int32_t written = 0; written < n; ++written) {
    index = NextInRange(cellRange, index);
    if (index < 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
    const std::array<uint8_t, 8> bytes = Get_Item(index)->Data(FFitToBiff8);
    dataStream.Write(bytes, 8);
  }
}

// ---- shifting and splitting

namespace {
// Shifts the bounds of a rectangle along one axis by the block's size times count, stopping at
// the block's first line and at the grid's edge.
bool ShiftAlong(TExcelRange& range, const TXlsCellRange& block, int32_t count, const TAxis& a, int64_t maxIndex) {
  // With a block of rows 5-6, count 1 turns 5-8 into 7-10 and 3-8 into 3-10, while a range ending
  // at row 4 stays. Count -1 turns 5-8 into 5-6 and 3-5 into 3-4.
  const int64_t d = static_cast<int64_t>(a.Size(block)) * count;
  const int64_t top = a.First(block);
  int32_t& first = a.First(range);
  int32_t& last = a.Last(range);
  if (first >= top) first = Clamp64(first + d, top, maxIndex);
  // The lower limit is one line before the block, so a range deleted whole ends before it starts:
  // 5-6 becomes 5-4 and the result is false.
  if (last >= top) last = Clamp64(last + d, top - 1, maxIndex);
  return last >= first;
}
} // namespace

bool TRangeValuesList::AddRows(TExcelRange& range, const TXlsCellRange& block, int32_t count) {
  return ShiftAlong(range, block, count, TAxis{true}, TVevConsts::Get_Max_Rows());
}

bool TRangeValuesList::AddCols(TExcelRange& range, const TXlsCellRange& block, int32_t count) {
  return ShiftAlong(range, block, count, TAxis{false}, TVevConsts::Get_Max_Columns());
}

// The copy, appended, gets copyBound = copyValue; the rectangle in place keptBound = keptValue.
void TRangeValuesList::Split(TExcelRange& range, int32_t TExcelRange::*copyBound, int32_t copyValue,
                             int32_t TExcelRange::*keptBound, int32_t keptValue) {
  // The clone must be taken before the kept bound changes, since it needs the far edge of the
  // original. Appending it leaves existing indexes alone, and range stays valid because the vector
  // holds only pointers.
  auto copy = range.Clone();
  (*copy).*copyBound = copyValue;
  range.*keptBound = keptValue;
  FItems.push_back(std::move(copy));
}

void TRangeValuesList::SplitRangesH(TExcelRange& range, int32_t col) {
  // The left part stays in place: columns 2-7 split at 4 become 2-4, with 5-7 appended. The column
  // must lie in the range and before its last one, or a piece would be empty.
  Split(range, &TExcelRange::FirstCol, col + 1, &TExcelRange::LastCol, col);
}

void TRangeValuesList::SplitRangesH2(TExcelRange& range, int32_t col) {
  // The right part stays in place: columns 2-7 split at 4 become 4-7, with 2-3 appended.
  Split(range, &TExcelRange::LastCol, col - 1, &TExcelRange::FirstCol, col);
}

void TRangeValuesList::SplitRangesV(TExcelRange& range, int32_t row) {
  Split(range, &TExcelRange::FirstRow, row + 1, &TExcelRange::LastRow, row);
}

void TRangeValuesList::SplitRangesV2(TExcelRange& range, int32_t row) {
  Split(range, &TExcelRange::LastRow, row - 1, &TExcelRange::FirstRow, row);
}

void TRangeValuesList::CheckOneCell(int32_t index) {
  if (Get_Item(index)->Get_IsOneCell()) Delete(index);
}

// This may delete the item, which moves later indexes down by one and kills references to it.
// Callers prune a new piece right after the split, while it is still the last item.
void TRangeValuesList::Prune(int32_t index) {
  if (!FKeepSingleCells) CheckOneCell(index);
}

// Columns are arranged after rows, on rectangles the rows may already have shifted or split.
// Negative counts delete.
void TRangeValuesList::ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                          TSheetInfo&) {
  if (rowCount != 0) ArrangeAxis(block, rowCount, true);
  if (colCount != 0) ArrangeAxis(block, colCount, false);
}

// Only cells within the block's cross bounds move, so a range that is wider than the block is cut
// first and just its inner part is shifted. Ranges that end before the block, or lie wholly beside
// it, are left alone.
void TRangeValuesList::ArrangeAxis(const TXlsCellRange& block, int32_t count, bool rows) {
  const TAxis a{rows};
  const int32_t top = a.First(block);
  const int32_t crossLow = a.CrossFirst(block), crossHigh = a.CrossLast(block);
  const auto shiftAt = [&](int32_t index) {
    TExcelRange& r = *Get_Item(index);
    // A range with no lines left goes away; one that shrank to a single cell is pruned.
    if (!(rows ? AddRows(r, block, count) : AddCols(r, block, count))) Delete(index);
    else Prune(index);
  };
  // Splits keep the near part in place: at a column (row) for rows (columns).
  const auto split = [&](TExcelRange& r, int32_t at) {
    if (rows) SplitRangesH(r, at);
    else SplitRangesV(r, at);
  };
  // Going down keeps the loop off the pieces appended during it, and a deletion at i or above does
  // not disturb the indexes still to come.
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    TExcelRange& r = *Get_Item(i);
    if (a.Last(r) < top) continue;
    const int32_t low = a.CrossFirst(r), high = a.CrossLast(r);
    const bool lowIn = low >= crossLow && low <= crossHigh;
    const bool highIn = high >= crossLow && high <= crossHigh;
    if (lowIn && highIn) {
      shiftAt(i);
    } else if (lowIn && high > crossHigh) {
      split(r, crossHigh);
      Prune(Get_Count() - 1);
      shiftAt(i);
    } else if (highIn && low < crossLow) {
      // Here the split keeps the outer part at i, so the part to shift is the piece just appended.
      // It is still the last item after Prune(i), whose index has to be looked up afresh.
      split(r, crossLow - 1);
      Prune(i);
      shiftAt(Get_Count() - 1);
    } else if (low < crossLow && high > crossHigh) {
      // For rows inserted in columns 2-4, a range over columns 1-7 is first cut to 1-4 with 5-7
      // appended, then to 1 with 2-4 appended, and only 2-4 shifts.
      split(r, crossHigh);
      Prune(Get_Count() - 1);
      split(r, crossLow - 1);
      Prune(i);
      shiftAt(Get_Count() - 1);
    }
  }
}

// ---- moving and clearing

void TRangeValuesList::IsolateBlock(int32_t index, const TXlsCellRange& block) {
  // The range must meet the block. Whatever sticks out is cut off in the order right, bottom,
  // left, top and appended, until r is exactly the common part. A range over rows and columns 0-9
  // around a block of 3-5 each way leaves four pieces: columns 6-9, rows 6-9, columns 0-2 and rows
  // 0-2. Pieces are pruned at the end of the list, so index still refers to r.
  TExcelRange& r = *Get_Item(index);
  r.Marked = true;
  if (r.LastCol > block.Right) {
    SplitRangesH(r, block.Right);
    Prune(Get_Count() - 1);
  }
  if (r.LastRow > block.Bottom) {
    SplitRangesV(r, block.Bottom);
    Prune(Get_Count() - 1);
  }
  if (r.FirstCol < block.Left) {
    SplitRangesH2(r, block.Left);
    Prune(Get_Count() - 1);
  }
  if (r.FirstRow < block.Top) {
    SplitRangesV2(r, block.Top);
    Prune(Get_Count() - 1);
  }
}

// Used twice for one move. With move set, the marks are reset and the part of each range inside
// the block is shifted by the offsets; without it, the part inside the block is deleted.
void TRangeValuesList::SplitBlocks(const TXlsCellRange& block, int32_t rowOffset, int32_t colOffset, bool move) {
  if (move)
    for (auto& item : FItems) item->Marked = false;
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    TExcelRange& r = *Get_Item(i);
    // Ranges just moved now stand in the destination block, and without the mark this clearing
    // pass would delete them.
    if (!move && r.Marked) continue;
    if (!r.Intersects(block.Top, block.Left, block.Bottom, block.Right)) continue;
    IsolateBlock(i, block);
    if (move) {
      r.FirstRow += rowOffset;
      r.LastRow += rowOffset;
      r.FirstCol += colOffset;
      r.LastCol += colOffset;
      Prune(i);
    } else {
      Delete(i);
    }
  }
}

void TRangeValuesList::ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                                        TSheetInfo& sheetInfo) {
  // The list stays as it is when sheetInfo names two different sheets.
  if (sheetInfo.SourceFormulaSheet != sheetInfo.InsSheet) return;
  // The move has to come before the clearing, because the marks it sets protect the ranges that
  // arrive. Moving rows 2-3 to row 10 turns a range over 2-5 into 10-11 and 4-5.
  SplitBlocks(block, newRow - block.Top, newCol - block.Left, true);
  SplitBlocks(block.Offset(newRow, newCol), 0, 0, false);
}

bool TRangeValuesList::ClearRange(const TXlsCellRange& block) {
  bool result = false;
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    if (!Get_Item(i)->Intersects(block.Top, block.Left, block.Bottom, block.Right)) continue;
    // Cutting first means that just the common part is deleted; the pieces outside the block
    // remain, except single cells when these are not kept.
    IsolateBlock(i, block);
    Delete(i);
    result = true;
  }
  return result;
}

// ---- copying after an insertion

namespace {
// The source after count copies of it were inserted at dest along one axis (first and last are
// the source's bounds along it).
TXlsCellRange Inserted(const TXlsCellRange& source, int32_t dest, int32_t count, int32_t& delta,
                       int32_t TXlsCellRange::*first, int32_t TXlsCellRange::*last) {
  // For a source at rows 5-6 and two copies, delta is 4. Inserting at row 5 moves it to 9-10, at
  // row 8 leaves it alone, and at row 6 stretches it to 5-10.
  delta = (source.*last - source.*first + 1) * count;
  TXlsCellRange result = source;
  if (source.*first >= dest) result.*first += delta;
  if (source.*last >= dest) result.*last += delta;
  return result;
}
} // namespace

TXlsCellRange TRangeValuesList::CalcInsertedRangesRow(const TXlsCellRange& source, int32_t destRow, int32_t count,
                                                      int32_t& delta) {
  return Inserted(source, destRow, count, delta, &TXlsCellRange::Top, &TXlsCellRange::Bottom);
}

TXlsCellRange TRangeValuesList::CalcInsertedRangesCol(const TXlsCellRange& source, int32_t destCol, int32_t count,
                                                      int32_t& delta) {
  return Inserted(source, destCol, count, delta, &TXlsCellRange::Left, &TXlsCellRange::Right);
}

void TRangeValuesList::CopyOneRange(const TExcelRange& range, const TXlsCellRange& source, int32_t destRow,
                                    int32_t destCol, int32_t rowTimes, int32_t colTimes) {
  auto copy = range.Clone();
  // The offset leads from the source to the destination plus whole source sizes: rows 5-6 copied
  // to row 10 with rowTimes 1 move by 2 + 5 = 7. Negative times serve ranges that the insertion
  // has already pushed along.
  const int64_t dc = static_cast<int64_t>(source.ColCount()) * colTimes + (static_cast<int64_t>(destCol) - source.Left);
  const int64_t dr = static_cast<int64_t>(source.RowCount()) * rowTimes + (static_cast<int64_t>(destRow) - source.Top);
  const int64_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  // Saturate outside the grid so the check below reports the position without overflowing.
  copy->FirstRow = Clamp64(copy->FirstRow + dr, -1, maxRow + 1);
  copy->LastRow = Clamp64(copy->LastRow + dr, -1, maxRow + 1);
  copy->FirstCol = Clamp64(copy->FirstCol + dc, -1, maxCol + 1);
  copy->LastCol = Clamp64(copy->LastCol + dc, -1, maxCol + 1);
  CheckInGrid(*copy);
  AddAndMerge(std::move(copy));
}

void TRangeValuesList::CopyRangeExclusive(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                          int32_t rowCount, int32_t colCount) {
  int32_t dRows = 0, dCols = 0;
  // The list is expected to have followed the insertion already, so its ranges are looked up where
  // the source stands now.
  TXlsCellRange shifted = CalcInsertedRangesRow(source, destRow, std::max(0, rowCount), dRows);
  shifted = CalcInsertedRangesCol(shifted, destCol, std::max(0, colCount), dCols);
  const bool belowRows = source.Top >= destRow;
  const bool rightCols = source.Left >= destCol;
  // The copies go to a list of their own first: every position is checked before this list
  // changes.
  auto copies = CreateEmpty();
  copies->FMergeAdjacent = false;
  const int32_t initial = Get_Count();
  for (int32_t i = 0; i < initial; ++i) {
    const TExcelRange& r = *Get_Item(i);
    // A range that only partly lies in the source is not copied.
    if (!r.ContainedIn(shifted.Top, shifted.Left, shifted.Bottom, shifted.Right)) continue;
    // When the source was pushed down, its copies lie above it. Two copies of rows 5-6 inserted at
    // row 5 leave the source at 9-10, and times -1 and -2 place the copies at 7-8 and 5-6.
    for (int32_t k = 0; k < rowCount; ++k)
      copies->CopyOneRange(r, source, destRow, destCol, belowRows ? -(k + 1) : k, 0);
    for (int32_t k = 0; k < colCount; ++k)
      copies->CopyOneRange(r, source, destRow, destCol, 0, rightCols ? -(k + 1) : k);
  }
  for (auto& copy : copies->FItems) AddAndMerge(std::move(copy));
}

void TRangeValuesList::CopyIntersectRange(TRangeValuesList* target, const TExcelRange& range,
                                          const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                          int32_t rowCount, int32_t colCount, int32_t& minRow, int32_t& maxRow,
                                          int32_t& minCol, int32_t& maxCol) {
  const bool rows = rowCount > 0;
  const int32_t count = rows ? rowCount : colCount;
  if (count <= 0) return;
  const TAxis a{rows};
  // The axis accessors need a range they can change, so a const one is read through a copy.
  TExcelRange probe = range;
  const int32_t dest = rows ? destRow : destCol;
  const int32_t crossDest = rows ? destCol : destRow;
  const int32_t h = a.Size(source);
  const int64_t d = static_cast<int64_t>(h) * count;
  const int32_t sFirst = a.First(source), sLast = a.Last(source);
  const int32_t rFirst = a.First(probe), rLast = a.Last(probe);
  // Across the axis the overlap keeps its offset within the source and is clipped to the source's
  // width: source columns 2-4, destination column 10 and a range over 3-8 give columns 11-12.
  const int64_t crossLow = std::max<int64_t>(static_cast<int64_t>(a.CrossFirst(probe)) + crossDest - a.CrossFirst(source),
                                             crossDest);
  const int64_t crossHigh = std::min<int64_t>(static_cast<int64_t>(a.CrossLast(probe)) + crossDest - a.CrossFirst(source),
                                              static_cast<int64_t>(crossDest) + a.CrossSize(source) - 1);
  const auto add = [&](int64_t first, int64_t last) {
    auto piece = std::make_unique<TExcelRange>();
    piece->Marked = range.Marked;
    a.First(*piece) = static_cast<int32_t>(first);
    a.Last(*piece) = static_cast<int32_t>(last);
    a.CrossFirst(*piece) = static_cast<int32_t>(crossLow);
    a.CrossLast(*piece) = static_cast<int32_t>(crossHigh);
    minRow = std::min(minRow, piece->FirstRow);
    maxRow = std::max(maxRow, piece->LastRow);
    minCol = std::min(minCol, piece->FirstCol);
    maxCol = std::max(maxCol, piece->LastCol);
    if (target) target->AddAndMerge(std::move(piece));
    else AddAndMerge(std::move(piece));
  };
  // A range covering the source from end to end would give copies that touch, so one piece spans
  // them all: three copies of rows 5-6 at row 10 become 10-15.
  if (rFirst <= sFirst && rLast >= sLast) {
    add(dest, dest + d - 1);
    return;
  }
  // Otherwise each copy gets its own piece, shortened by what the range leaves free at either end
  // of the source. A range from row 6 on, with the source at 5-6 and three copies at row 10, gives
  // rows 11, 13 and 15.
  for (int32_t k = 0; k < count; ++k)
    add(static_cast<int64_t>(dest) + static_cast<int64_t>(h) * k + std::max(0, rFirst - sFirst),
        static_cast<int64_t>(dest) + static_cast<int64_t>(h) * (k + 1) - 1 - std::max(0, sLast - rLast));
}

// Collects copies and stretches without touching the list itself, so the caller can check them
// first. Rows take precedence when both counts are positive.
void TRangeValuesList::RunInclusive(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                                    int32_t colCount, bool sourceMoved, bool stretch, TRangeValuesList& copies,
                                    std::vector<TStretch>& stretches, int32_t& minRow, int32_t& maxRow,
                                    int32_t& minCol, int32_t& maxCol) {
  const bool rows = rowCount > 0;
  const int32_t count = rows ? rowCount : colCount;
  if (count <= 0) return;
  const TAxis a{rows};
  int32_t d = 0;
  TXlsCellRange shifted =
      rows ? CalcInsertedRangesRow(source, destRow, count, d) : CalcInsertedRangesCol(source, destCol, count, d);
  // A repeat inserts nothing: a source past the copies is read where it stands.
  if (!sourceMoved) shifted = source;
  const int32_t dest = rows ? destRow : destCol;
  // Stretching an existing range works only if the copies land in line with the source across the
  // axis; otherwise pieces are added.
  const bool sameCross = a.CrossFirst(source) == (rows ? destCol : destRow);
  const bool below = a.First(source) >= dest;
  const int32_t newTop = a.First(shifted), newBottom = a.Last(shifted);
  int32_t& minAlong = rows ? minRow : minCol;
  int32_t& maxAlong = rows ? maxRow : maxCol;
  const int32_t initial = Get_Count();
  for (int32_t i = 0; i < initial; ++i) {
    TExcelRange& r = *Get_Item(i);
    const bool meets = a.First(r) <= newBottom && newTop <= a.Last(r) && a.CrossFirst(r) <= a.CrossLast(source) &&
                       a.CrossFirst(source) <= a.CrossLast(r);
    if (!meets) continue;
    // Inserted copies stretch the ranges that end or start at them and leave those reaching
    // across to the insert; a repeat moves nothing, so every range meeting the source is copied.
    if (stretch && sourceMoved && below) {
      // A range starting above the end of the inserted lines already reaches over them.
      if (a.First(r) < dest + d && sameCross) continue;
      // One copy of rows 5-6 inserted at row 5 leaves the source at 7-8. A range over 7-9 starts
      // right after the new lines and covers the source, so its first row goes back to 5 instead
      // of a copy being added.
      if (a.First(r) == dest + d && a.Last(r) >= newBottom && sameCross) {
        stretches.push_back(TStretch{&r, &a.First(r), a.First(r) - d});
        minAlong = std::min(minAlong, a.First(r) - d);
        continue;
      }
    } else if (stretch && sourceMoved) {
      if (a.Last(r) > dest - 1 && sameCross) continue;
      // The mirror case: with rows 5-6 copied once to row 7, a range over 3-6 ends just before the
      // insert and is extended to row 8.
      if (a.Last(r) == dest - 1 && a.First(r) <= newTop && sameCross) {
        stretches.push_back(TStretch{&r, &a.Last(r), a.Last(r) + d});
        maxAlong = std::max(maxAlong, a.Last(r) + d);
        continue;
      }
    }
    CopyIntersectRange(&copies, r, shifted, destRow, destCol, rows ? rowCount : 0, rows ? 0 : colCount, minRow,
                       maxRow, minCol, maxCol);
  }
}

void TRangeValuesList::CopyRangeInclusive(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                          int32_t rowCount, int32_t colCount, bool sourceMoved, int32_t& minRow,
                                          int32_t& maxRow, int32_t& minCol, int32_t& maxCol) {
  auto copies = CreateEmpty();
  // The copies merge among themselves before joining the list only when both settings ask for it.
  copies->FMergeAdjacent = FMergeAdjacent && FCollectCopies;
  std::vector<TStretch> stretches;
  // The caller's bounds are updated through locals, so an exception leaves them as they were.
  int32_t r0 = minRow, r1 = maxRow, c0 = minCol, c1 = maxCol;
  RunInclusive(source, destRow, destCol, rowCount, colCount, sourceMoved, true, *copies, stretches, r0, r1, c0, c1);
  // Nothing changes before every new position is known to fit the grid.
  for (const auto& copy : copies->FItems) CheckInGrid(*copy);
  // Stretches go first, so that AddAndMerge compares the copies with the final bounds.
  for (const TStretch& s : stretches) *s.Bound = s.Value;
  for (auto& copy : copies->FItems) AddAndMerge(std::move(copy));
  minRow = r0;
  maxRow = r1;
  minCol = c0;
  maxCol = c1;
}

// The list ends up holding only the copies: the original ranges are replaced, not extended. No
// stretches are collected, since every range meeting the source has to yield a copy.
void TRangeValuesList::CopyRangeInclusiveWithoutMerge(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                                      int32_t rowCount, int32_t colCount, bool sourceMoved,
                                                      int32_t& minRow, int32_t& maxRow, int32_t& minCol,
                                                      int32_t& maxCol) {
  auto copies = CreateEmpty();
  copies->FMergeAdjacent = false;
  std::vector<TStretch> stretches;
  int32_t r0 = minRow, r1 = maxRow, c0 = minCol, c1 = maxCol;
  RunInclusive(source, destRow, destCol, rowCount, colCount, sourceMoved, false, *copies, stretches, r0, r1, c0, c1);
  for (const auto& copy : copies->FItems) CheckInGrid(*copy);
  FItems = std::move(copies->FItems);
  minRow = r0;
  maxRow = r1;
  minCol = c0;
  maxCol = c1;
}

// ---- merging

namespace {
bool ValidNewRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
  if (firstRow < 0 || lastRow < firstRow || lastRow > TVevConsts::Get_Max_Rows()) return false;
  if (firstCol < 0 || lastCol < firstCol || lastCol > TVevConsts::Get_Max_Columns()) return false;
  // A single cell does not count as a new range.
  return firstRow != lastRow || firstCol != lastCol;
}
} // namespace

// Grows the given bounds to take in each range it finds meeting them and deletes that range, so
// that one rectangle can replace them all. Rows 2-4 and columns 0-1 meeting rows 4-6 and columns
// 1-3 become rows 2-6 and columns 0-3. Invalid bounds come back unchanged.
void TRangeValuesList::PreAddNewRange(int32_t& firstRow, int32_t& firstCol, int32_t& lastRow, int32_t& lastCol) {
  if (!ValidNewRange(firstRow, firstCol, lastRow, lastCol)) return;
  for (int32_t i = Get_Count() - 1; i >= 0; --i) {
    const TExcelRange& r = *Get_Item(i);
    if (!r.Intersects(firstRow, firstCol, lastRow, lastCol)) continue;
    firstRow = std::min(firstRow, r.FirstRow);
    firstCol = std::min(firstCol, r.FirstCol);
    lastRow = std::max(lastRow, r.LastRow);
    lastCol = std::max(lastCol, r.LastCol);
    Delete(i);
  }
}

// Adds without merging or looking for overlaps, so PreAddNewRange has to run first where ranges
// must not overlap. Invalid bounds and single cells are ignored without an error.
void TRangeValuesList::AddNewRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol) {
  if (!ValidNewRange(firstRow, firstCol, lastRow, lastCol)) return;
  FItems.push_back(std::make_unique<TExcelRange>(firstRow, firstCol, lastRow, lastCol));
}

} // namespace sarvex
