#pragma once
// The two-level grid of a sheet: a list of rows, each a list of entries sorted by column.
// TBaseRowColRecordList is one row, TCellRecordList a row of cells (it joins runs of RK and
// blank cells into MULRK and MULBLANK records), TBaseRowColList the rows. Rows are stored
// sparsely: only rows that were set cost an entry.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/Cell.h"

namespace sarvex {

class TSSTEntryAreas;
class TBaseRowColRecordList;
struct TRowListRelease;
using TRowListPtr = std::unique_ptr<TBaseRowColRecordList, TRowListRelease>;

class TSheetInfo;
class TFormulaCache;
class TRecordBuffer;

// The cells of one row in column order: a vector of cells whose room is its own, from the heap,
// or borrowed from its sheet's room for the cells of a file (TCellList::BorrowLoadingRoom), so
// that a large sheet's rows fill a few large blocks instead of a heap allocation each. A row
// that outgrows borrowed room moves to room of its own; borrowed room is never freed here.
class TCellArray {
public:
  TCellArray() = default;
  TCellArray(const TCellArray&) = delete;
  TCellArray& operator=(const TCellArray&) = delete;
  ~TCellArray() {
    if (!FBorrowed) delete[] FData;
  }

  size_t size() const { return FSize; }
  size_t capacity() const { return FCapacity; }
  bool empty() const { return FSize == 0; }
  TCell* data() { return FData; }
  const TCell* data() const { return FData; }
  TCell* begin() { return FData; }
  TCell* end() { return FData + FSize; }
  const TCell* begin() const { return FData; }
  const TCell* end() const { return FData + FSize; }
  std::reverse_iterator<TCell*> rbegin() { return std::reverse_iterator<TCell*>(end()); }
  std::reverse_iterator<TCell*> rend() { return std::reverse_iterator<TCell*>(begin()); }
  std::reverse_iterator<const TCell*> rbegin() const { return std::reverse_iterator<const TCell*>(end()); }
  std::reverse_iterator<const TCell*> rend() const { return std::reverse_iterator<const TCell*>(begin()); }
  // Checked, as the standard containers are in this build.
  TCell& operator[](size_t i) { return FData[Checked(i)]; }
  const TCell& operator[](size_t i) const { return FData[Checked(i)]; }
  TCell& back() { return FData[Checked(FSize - 1)]; }
  const TCell& back() const { return FData[Checked(FSize - 1)]; }

  // Room for count cells without moving again.
  void reserve(size_t count) {
    if (count > FCapacity) MoveTo(count);
  }
  // Room of its own for exactly the cells held; borrowed room is kept (it cannot be given back).
  void shrink_to_fit() {
    if (!Borrowed() && FCapacity > FSize) MoveTo(FSize);
  }
  void push_back(TCell cell) {
    if (FSize == FCapacity) MoveTo(FCapacity < 4 ? 4 : 2 * static_cast<size_t>(FCapacity));
    FData[FSize++] = cell;
  }
  TCell* insert(TCell* at, TCell cell) { return insert(at, &cell, &cell + 1); }
  TCell* insert(TCell* at, const TCell* first, const TCell* last);
  TCell* erase(TCell* at);
  void clear() { FSize = 0; }

  // Takes borrowed room for capacity cells; only an array without room takes it.
  bool Borrow(TCell* room, size_t capacity) {
    if (FData) return false;
    FData = room;
    FCapacity = static_cast<uint32_t>(capacity);
    FBorrowed = true;
    return true;
  }
  bool Borrowed() const { return FBorrowed; }
  // Borrowed room whose end is given back to its lender: the array keeps room for its cells only.
  void CutBorrowedRoom() {
    if (Borrowed()) FCapacity = FSize;
  }
  // Moves borrowed cells into room of its own (the row leaves its sheet, and the room stays).
  void Own() {
    if (Borrowed()) MoveTo(FSize);
  }
  void Swap(TCellArray& other) noexcept {
    std::swap(FData, other.FData);
    std::swap(FSize, other.FSize);
    const uint32_t capacity = FCapacity;
    FCapacity = other.FCapacity;
    other.FCapacity = capacity;
    const bool borrowed = FBorrowed;
    FBorrowed = other.FBorrowed;
    other.FBorrowed = borrowed;
  }

private:
  size_t Checked(size_t i) const {
    if (i >= FSize) [[unlikely]]
      std::abort();
    return i;
  }
  // Moves the cells into room of their own for capacity cells.
  void MoveTo(size_t capacity);

  // The cells, in room of the array's own (from new[]) unless FBorrowed: 16 bytes a row, as a
  // sheet holds one array for every row.
  TCell* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity : 31 = 0;
  uint32_t FBorrowed : 1 = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(TCellArray) == 16, "a row's cell array is 16 bytes on 64-bit targets");

class TBaseRowColRecordList : public TSarvexObject {
public:
  explicit TBaseRowColRecordList(int32_t capacity = 0);
  ~TBaseRowColRecordList() override;
  TBaseRowColRecordList(const TBaseRowColRecordList&) = delete;
  TBaseRowColRecordList& operator=(const TBaseRowColRecordList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
  // Raises "Index out of bounds" outside 0..Count-1. Read for every cell a walk visits, so
  // answered here without a call.
  TCell Get_Item(int32_t index) const { return FList[CheckIndex(index)]; }
  // The cell at the index, or null outside 0..Count-1: one comparison for a caller that answers a
  // bad index itself.
  const TCell* CellAt(int32_t index) const {
    return static_cast<size_t>(index) < FList.size() ? FList.data() + index : nullptr;
  }
  void Set_Item(int32_t index, TCell cell) { Replace(index, cell); }
  // The column of the last cell; the row must hold one.
  int32_t LastCol() const { return FList.back().Get_Col(); }

  // Whether a cell of the column is there; index is its position or where it belongs.
  bool Find(int32_t col, int32_t& index) const;
  void Add(TCell cell);
  // Adds a cell that is no formula when it lies right of the last one, as Add would (the row's
  // OnAdd has nothing to do for it); false, with nothing changed, when it does not lie there.
  // Part of each caller: it runs once per cell set or loaded.
  [[gnu::always_inline]] bool AppendValue(TCell cell) {
    if (!FList.empty() && FList.back().Get_Col() >= cell.Get_Col()) return false;
    if (FList.size() == FList.capacity()) Grow();
    FList.push_back(cell);
    return true;
  }
  // Appends cells that are no formulas when they lie right of the last one in rising columns, as
  // AppendValue would one by one; false, with nothing changed, when they do not.
  bool AppendValues(std::span<const TCell> cells);
  void Insert(int32_t index, TCell cell);
  void Replace(int32_t index, TCell cell);
  void RemoveAt(int32_t index);
  // Takes the entry out without freeing its record (it moves to another row).
  void DeleteAndNotDestroy(int32_t index);
  virtual void Clear();
  void FreeRecs();

  void SetXF(int32_t index, int32_t xf) { FList[CheckIndex(index)] = FList[static_cast<size_t>(index)].ChangeXF(xf); }
  void SetCol(int32_t index, int32_t col) { FList[CheckIndex(index)] = FList[static_cast<size_t>(index)].ChangeCol(col); }
  void DecCol(int32_t index) { FList[CheckIndex(index)] = FList[static_cast<size_t>(index)].IncCol(-1); }

  // Moves the cells at and right of the range's first column by the range's width × count.
  // A move that would leave the grid raises "too many columns" before any cell moves.
  void ArrangeInsertRangeCols(int32_t row, const TXlsCellRange& range, int32_t count, const TSheetInfo& sheetInfo);

  virtual int32_t Get_SaveXF() const { return 1; }
  virtual int64_t Get_TotalSize() const;
  int64_t Get_TotalSizeNoHeaders() const;
  virtual void OnAdd(const TCell& cell, int32_t index) {}
  virtual void OnDelete(const TCell& cell, int32_t index) {}
  virtual int64_t TotalRangeSize(const TXlsCellRange& range) const;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const;
  // Every entry of the row in Pocket Excel layout, its column and format included.
  virtual void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData, int32_t row) const;
  virtual void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range,
                                 int32_t row) const;
  virtual void UpdateCopy(TBaseRowColRecordList* source, TSheetInfo* sheetInfo, bool withRow) {}
  virtual void UpdateRow(TBaseRowColRecordList* source) {}
  virtual bool HasData() const { return !FList.empty(); }
  virtual void CopyFrom(const TBaseRowColRecordList* source, TSheetInfo* sheetInfo);
  // Ends the row when its owner lets it go (TRowListPtr): a row from the heap is deleted; a row
  // made in room its sheet lends only ends there.
  virtual void Release() noexcept { std::unique_ptr<TBaseRowColRecordList> owned(this); }
  // A row leaving its store (NilRecord) takes what it holds out of room the store lends: a row in
  // lent room gives a row of its own from the heap holding all it held, and is left empty; any
  // other row gives null.
  virtual TRowListPtr TakenOutOfRoom();

  void TrimToSize() { FList.shrink_to_fit(); }
  // Takes room for capacity cells that its sheet lends (TCellArray); only a row without room
  // takes it.
  bool BorrowRoom(TCell* room, int32_t capacity) { return FList.Borrow(room, static_cast<size_t>(capacity)); }
  // Where the borrowed room ends, null for room of its own.
  const TCell* BorrowedRoomEnd() const { return FList.Borrowed() ? FList.data() + FList.capacity() : nullptr; }
  // The borrowed room past the row's cells goes back to the lender.
  void CutBorrowedRoom() { FList.CutBorrowedRoom(); }
  // The row's cells in room of their own, not in room borrowed from its sheet.
  void OwnRoom() { FList.Own(); }
  // Room for count entries without growing again.
  void Reserve(int32_t count) {
    if (count > 0) FList.reserve(static_cast<size_t>(count));
  }

protected:
  size_t CheckIndex(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseIndexOutOfBounds();
    return static_cast<size_t>(index);
  }
  [[noreturn]] static void RaiseIndexOutOfBounds();
  void Grow();

  TCellArray FList;
};

// Owns a row: releases it as the row itself says (TBaseRowColRecordList::Release).
struct TRowListRelease {
  TRowListRelease() = default;
  template <class U>
  TRowListRelease(const std::default_delete<U>&) noexcept {}
  void operator()(TBaseRowColRecordList* list) const noexcept { list->Release(); }
};

class TCellRecordList : public TBaseRowColRecordList {
public:
  TCellRecordList(TFormulaCache* formulaCache, int32_t capacity) : TBaseRowColRecordList(capacity), FormulaCache(formulaCache) {}
  ~TCellRecordList() override;

  // Formula cells join the formula cache when they enter the row and leave it when they go.
  void OnAdd(const TCell& cell, int32_t index) override;
  void OnDelete(const TCell& cell, int32_t index) override;
  // The row's formulas move to another formula cache (the row moves to another store).
  void MoveToCache(TFormulaCache* formulaCache);
  // Empties the row as its release does, except that the entries of a string table released
  // together with it are passed over: only the table would read their reference counts.
  void ReleaseBeside(const TSSTEntryAreas& strings);

  virtual bool Get_CanJoinRecords() const { return false; }
  int64_t Get_TotalSize() const override;
  int64_t TotalRangeSize(const TXlsCellRange& range) const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range,
                         int32_t row) const override;
  // Writes (with a stream) and measures the row's cells inside the range.
  int64_t SaveAndCalcRange(IDataStream* dataStream, TSaveData* saveData, const TXlsCellRange& range, int32_t row) const;
  // The same through the caller's record buffer (measuring only when it is null): numbers, texts
  // and blanks, alone or joined into MULRK and MULBLANK records, go into the buffer; any other
  // record writes itself to the stream after the buffer is flushed.
  int64_t SaveAndCalcRange(TRecordBuffer* buffer, TSaveData* saveData, const TXlsCellRange& range, int32_t row) const;

  // The sheet's formula cache; not owned.
  TFormulaCache* FormulaCache;
};

class TBaseRowColList : public TSarvexObject {
public:
  TBaseRowColList() = default;
  ~TBaseRowColList() override = default;
  TBaseRowColList(const TBaseRowColList&) = delete;
  TBaseRowColList& operator=(const TBaseRowColList&) = delete;

  virtual TRowListPtr CreateRecord(int32_t capacity) const = 0;

  // One past the last row index; rows below it that were never set are null.
  int32_t Get_Count() const { return FCount; }
  // The rows actually stored.
  int32_t Get_StoredCount() const { return static_cast<int32_t>(FRows.size()); }
  // The row list at row, or null; raises "Index out of bounds" outside 0..Count-1.
  TBaseRowColRecordList* Get_Item(int32_t row) const;
  // The stored rows in order, as (row, list).
  const std::vector<std::pair<int32_t, TRowListPtr>>& Rows() const { return FRows; }

  void Add(TRowListPtr rowList) { AddRow(FCount, std::move(rowList)); }
  // Inserts a row at index, moving the rows below down by one. Raises "too many rows" before
  // anything moves when a row would leave the grid.
  void Insert(int32_t index, TRowListPtr rowList);
  // Puts the list at row (replacing and freeing a list already there); Count grows to row + 1.
  void AddRow(int32_t row, TRowListPtr rowList);
  void RemoveAt(int32_t index);
  // Gives the row list to the caller and leaves the row empty.
  TRowListPtr NilRecord(int32_t index);
  int32_t LastRowCapacity(int32_t row) const;
  virtual void Clear();
  void CopyFrom(const TBaseRowColList& source, TSheetInfo* sheetInfo);

  // Null range: every row whole.
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;
  int64_t TotalSize(const TXlsCellRange* range) const { return range ? TotalRangeSize(*range) : TotalSizeAll(); }
  virtual int64_t TotalSizeAll() const;
  virtual int64_t TotalRangeSize(const TXlsCellRange& range) const;
  int64_t TotalSizeNoHeaders() const;

protected:
  // Position in FRows of the first stored row at or after row.
  size_t LowerBound(int32_t row) const;

  std::vector<std::pair<int32_t, TRowListPtr>> FRows;
  int32_t FCount = 0;
};

} // namespace sarvex
