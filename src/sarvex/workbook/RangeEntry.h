#pragma once
// The common base of the sheet objects whose only position is an area of cells (merged cells,
// data validations): the area as a range value list, and the operations every such object has
// for its BIFF8 records and for following the sheet's row and column operations.
#include <cstdint>
#include <memory>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/RangeValuesList.h"

namespace sarvex {

class IDataStream;
class TBaseRecordLoader;
class TDeletedRanges;
class TSheetInfo;
class TxBaseRecord;
struct TSaveData;

class TRangeEntry : public TSarvexObject {
public:
  TRangeEntry();
  ~TRangeEntry() override;

  // Null for a null entry, else DoCopyTo.
  static std::unique_ptr<TRangeEntry> Clone(const TRangeEntry* entry, TSheetInfo* sheetInfo);
  std::unique_ptr<TRangeEntry> Clone(TSheetInfo* sheetInfo) const { return DoCopyTo(sheetInfo); }
  // MemberwiseClone with a range value list of its own holding a copy of every rectangle.
  virtual std::unique_ptr<TRangeEntry> DoCopyTo(TSheetInfo* sheetInfo) const;
  // A new object of the same class with the fields of this one; its range value list is
  // replaced by DoCopyTo.
  virtual std::unique_ptr<TRangeEntry> MemberwiseClone() const = 0;

  // Fills the entry from a loaded record (the caller keeps the record); loader may be null.
  virtual void LoadFromStream(TBaseRecordLoader* loader, TxBaseRecord& record) = 0;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const = 0;
  // The records for the part of the sheet inside cellRange.
  virtual void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& cellRange) const = 0;
  // Bytes the two saves write, headers included.
  virtual int64_t TotalSize() const = 0;
  virtual int64_t TotalRangeSize(const TXlsCellRange& cellRange) const = 0;

  virtual void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo);
  virtual void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  virtual void InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                                  int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                                  TSheetInfo& sheetInfo);
  virtual void DeleteRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  virtual void MoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  // Marks the names the entry's formulas use; nothing in the base.
  virtual void UpdateDeletedRanges(TDeletedRanges& deletedRanges) {}

  // Removes the part of the area inside block; true when anything went.
  bool ClearRange(const TXlsCellRange& block);
  // Raises what InsertAndCopyRange would raise for the area (a copy outside the grid) without
  // changing anything, so a list of entries can refuse an insertion before any entry changes.
  void CheckInsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol, int32_t rowCount,
                               int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                               TSheetInfo& sheetInfo) const;

  // The entry's area; created by the descendant's constructor with the settings it needs.
  std::unique_ptr<TRangeValuesList> RangeValueList;

protected:
  // What an insertion with copying does to an area: the base shifts it; descendants add their
  // copies. Run on the entry's own list, or on a copy to check an insertion first.
  virtual void InsertAndCopyArea(TRangeValuesList& list, const TXlsCellRange& source, int32_t destRow,
                                 int32_t destCol, int32_t rowCount, int32_t colCount, int32_t copyMode,
                                 TVevInsertMode insertMode, TSheetInfo& sheetInfo) const;
};

} // namespace sarvex
