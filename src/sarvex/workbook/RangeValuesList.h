#pragma once
// The area of one sheet object (merged areas, the cells of a validation or of a conditional
// format) as a list of cell rectangles: kept right while cells are inserted, deleted, copied,
// moved and cleared, and read and written as BIFF8 range lists spread over records.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/ExcelRange.h"

namespace sarvex {

class IDataStream;
class TSheetInfo;
class TxBaseRecord;
struct TSaveData;

class TRangeValuesList : public TSarvexObject {
public:
  TRangeValuesList(int32_t maxRangesPerRecord, bool keepSingleCells, bool fitToBiff8, bool mergeAdjacent,
                   bool collectCopies);
  ~TRangeValuesList() override;

  // A list with these settings holding one rectangle per range, in order, without joining; with
  // oneBased the ranges count from 1.
  static std::unique_ptr<TRangeValuesList> FromXlsCellRange(int32_t maxRangesPerRecord, bool keepSingleCells,
                                                            bool fitToBiff8, bool mergeAdjacent, bool collectCopies,
                                                            std::span<const TXlsCellRange> ranges, bool oneBased);
  // An empty list with the same settings.
  std::unique_ptr<TRangeValuesList> CreateEmpty() const;

  int32_t Get_MaxRangesPerRecord() const noexcept { return FMaxRangesPerRecord; }
  bool Get_KeepSingleCells() const noexcept { return FKeepSingleCells; }
  bool Get_FitToBiff8() const noexcept { return FFitToBiff8; }
  bool Get_MergeAdjacent() const noexcept { return FMergeAdjacent; }
  bool Get_CollectCopies() const noexcept { return FCollectCopies; }

  int32_t Get_Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // "Index out of bounds" outside 0..Count-1.
  TExcelRange* Get_Item(int32_t index) const;
  virtual void Clear();
  void Delete(int32_t index);
  void AddForced(std::unique_ptr<TExcelRange> range);
  // Adds the rectangle, joining it into one it touches when the list joins areas.
  void AddAndMerge(std::unique_ptr<TExcelRange> range);
  std::vector<TXlsCellRange> GetXlsCellRanges(bool oneBased) const;
  // Appends a copy of every rectangle of source; a null source copies nothing.
  void CopyFrom(const TRangeValuesList* source);
  // The top-left cell of the area (0-based), or the null address for an empty list.
  TAddress MinCellBase0() const;

  // ---- BIFF8 range lists: a 2-byte count, then 8-byte rectangles
  // Reads a range list at byte position of the record's data, on into its continuation pieces.
  // A list running past them raises "Error reading record".
  void LoadFromBiff8(TxBaseRecord& record, int32_t position);
  int32_t RepeatCountR(int32_t count) const;
  int32_t RecordSizeR(int32_t recordIndex, int32_t count, int32_t otherDataLen) const;
  int64_t TotalSizeR(int32_t count, int32_t otherDataLen) const;
  void SaveToStreamR(IDataStream& dataStream, TSaveData& saveData, int32_t recordIndex) const;
  // Rectangles wholly inside cellRange, and the next of them after index (-1 when none).
  int32_t CountRangeRecords(const TXlsCellRange& cellRange) const;
  int32_t NextInRange(const TXlsCellRange& cellRange, int32_t index) const;
  void SaveRangeToStreamR(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& cellRange,
                          int32_t rangeCount, int32_t recordIndex) const;

  // ---- Following the sheet
  // Cells inserted (counts > 0) or deleted (counts < 0) at the top or left of block.
  void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  // The cells of block moved so that its top-left cell is (newRow, newCol); only for the sheet
  // where the cells move.
  void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  // Removes the part of the area inside block; true when anything went.
  bool ClearRange(const TXlsCellRange& block);
  // After rowCount (or colCount) copies of source were inserted at destRow (destCol): repeats
  // every rectangle wholly inside the source into each copy. Every new position is checked
  // before anything changes; one outside the grid raises and leaves the list as it was.
  void CopyRangeExclusive(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount);
  // The same for areas whose pieces may be cut: every rectangle meeting the source is copied as
  // its part inside it, and rectangles ending or starting at inserted copies are stretched.
  // The four bounds are widened to cover every rectangle made or stretched. sourceMoved tells
  // whether the copies were inserted (a source at or past them moved on by their size) or laid
  // onto free space by a repeat, which leaves the source where it is.
  void CopyRangeInclusive(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, bool sourceMoved, int32_t& minRow, int32_t& maxRow, int32_t& minCol,
                          int32_t& maxCol);
  // Replaces the list by the copies CopyRangeInclusive would make, without joining.
  void CopyRangeInclusiveWithoutMerge(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                      int32_t rowCount, int32_t colCount, bool sourceMoved, int32_t& minRow,
                                      int32_t& maxRow, int32_t& minCol, int32_t& maxCol);
  // Merging cells: removes every rectangle overlapping the area and grows the area over them;
  // then appends it. Both do nothing for an invalid or one-cell area.
  void PreAddNewRange(int32_t& firstRow, int32_t& firstCol, int32_t& lastRow, int32_t& lastCol);
  void AddNewRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol);

  // ---- Helpers of the operations above
  // Shifts one rectangle by the block's height (width) times count; false when nothing is left.
  static bool AddRows(TExcelRange& range, const TXlsCellRange& block, int32_t count);
  static bool AddCols(TExcelRange& range, const TXlsCellRange& block, int32_t count);
  // Split one rectangle, appending the other piece: H keeps FirstCol..col in place, H2 col..LastCol;
  // V keeps FirstRow..row, V2 row..LastRow.
  void SplitRangesH(TExcelRange& range, int32_t col);
  void SplitRangesH2(TExcelRange& range, int32_t col);
  void SplitRangesV(TExcelRange& range, int32_t row);
  void SplitRangesV2(TExcelRange& range, int32_t row);
  // Removes the rectangle at index when it covers one cell.
  void CheckOneCell(int32_t index);
  // Marks the rectangle and splits off its parts outside block; its intersection stays at index.
  void IsolateBlock(int32_t index, const TXlsCellRange& block);
  // With move, moves the parts inside block by the offsets; without, removes the parts of the
  // unmarked rectangles inside block.
  void SplitBlocks(const TXlsCellRange& block, int32_t rowOffset, int32_t colOffset, bool move);
  // A copy of range placed in copy (rowTimes, colTimes) of source at (destRow, destCol), added
  // with AddAndMerge. A position outside the grid raises.
  void CopyOneRange(const TExcelRange& range, const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                    int32_t rowTimes, int32_t colTimes);
  // The part of range inside source, copied into the inserted copies; to target when given,
  // else into this list.
  void CopyIntersectRange(TRangeValuesList* target, const TExcelRange& range, const TXlsCellRange& source,
                          int32_t destRow, int32_t destCol, int32_t rowCount, int32_t colCount, int32_t& minRow,
                          int32_t& maxRow, int32_t& minCol, int32_t& maxCol);
  // Where source lies after count copies of it were inserted at destRow (destCol); the inserted
  // height (width) in delta.
  static TXlsCellRange CalcInsertedRangesRow(const TXlsCellRange& source, int32_t destRow, int32_t count,
                                             int32_t& delta);
  static TXlsCellRange CalcInsertedRangesCol(const TXlsCellRange& source, int32_t destCol, int32_t count,
                                             int32_t& delta);

private:
  struct TStretch;
  void Prune(int32_t index);
  void Split(TExcelRange& range, int32_t TExcelRange::*copyBound, int32_t copyValue, int32_t TExcelRange::*keptBound,
             int32_t keptValue);
  void ArrangeAxis(const TXlsCellRange& block, int32_t count, bool rows);
  void RunInclusive(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                    int32_t colCount, bool sourceMoved, bool stretch, TRangeValuesList& copies,
                    std::vector<TStretch>& stretches,
                    int32_t& minRow, int32_t& maxRow, int32_t& minCol, int32_t& maxCol);

  std::vector<std::unique_ptr<TExcelRange>> FItems;
  int32_t FMaxRangesPerRecord;
  bool FKeepSingleCells;
  bool FFitToBiff8;
  bool FMergeAdjacent;
  bool FCollectCopies;
};

} // namespace sarvex
