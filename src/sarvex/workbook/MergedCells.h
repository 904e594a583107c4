#pragma once
// The merged areas of a sheet, in entries of the sheet's list: one entry per MERGEDCELLS record
// read, or the entry merges go to. Each rectangle of the entry's area is one merged area.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/RangeRecord.h"
#include "sarvex/workbook/RangeEntry.h"

namespace sarvex {

// A MERGEDCELLS record as loaded.
class TCellMergingRecord : public TRangeRecord {
public:
  using TRangeRecord::TRangeRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override {
    return std::make_unique<TCellMergingRecord>(Id, Data);
  }
};

class TMergedCells : public TRangeEntry {
public:
  static constexpr int32_t RecordId = 0x00E5;
  // The most areas one MERGEDCELLS record holds.
  static constexpr int32_t MaxAreasPerRecord = 513;

  TMergedCells();
  std::unique_ptr<TRangeEntry> MemberwiseClone() const override;

  // Bytes a MERGEDCELLS record carries before its range list.
  static constexpr int32_t OtherDataLen() noexcept { return 0; }
  void Clear();

  // Reads the areas from the record's range list (on into its continuation pieces). Areas whose
  // last row or column lies before the first merge nothing: each is dropped with a trace entry.
  void LoadFromStream(TBaseRecordLoader* loader, TxBaseRecord& record) override;
  // One MERGEDCELLS record per 513 areas of XlsAreas; nothing for an entry without them.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const override;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& cellRange) const override;
  int64_t TotalSize() const override;
  int64_t TotalRangeSize(const TXlsCellRange& cellRange) const override;

  // The area as an XLS sheet holds it, in inGrid: false when it has no place there, as it starts
  // past the grid's last row or column, or only one of its cells lies inside (which merges
  // nothing). An area that ends past the grid is cut at its edge.
  static bool FitInXls(const TXlsCellRange& area, TXlsCellRange& inGrid);
  // Every area as FitInXls puts it into an XLS sheet, in list order; those it leaves out are
  // missing. (The XLS save reports each area left out or cut.)
  std::vector<TXlsCellRange> XlsAreas() const;

  // First area (in list order) holding the cell, 0-based.
  bool CheckCell(int32_t row, int32_t col, TXlsCellRange& range) const;
  int32_t MergedCount() const { return RangeValueList->Get_Count(); }
  TXlsCellRange MergedCellOneBased(int32_t index) const { return RangeValueList->Get_Item(index)->ToXlsCellRange(true); }
  TRangeValuesList* GetRangeValueList() const { return RangeValueList.get(); }

  // Removes every area overlapping the bounds and grows the bounds over them.
  void PreMerge(int32_t& firstRow, int32_t& firstCol, int32_t& lastRow, int32_t& lastCol);
  // Adds the area unless it is a single cell or invalid.
  void MergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol);
  // Removes every area equal to the bounds; wholly inside them; meeting them.
  void UnMergeCells(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol);
  void UnMergeCellsInRangeFullyInside(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol);
  void UnMergeCellsInRangeIncludeAll(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol);

  // The areas inside block move with the cells; every other area loses its part where they land,
  // also the parts of a moved area that lay outside the block, so that no two areas overlap.
  void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;

protected:
  // The shift, then (unless copyMode is 2) the areas wholly inside the source repeated into
  // every inserted copy.
  void InsertAndCopyArea(TRangeValuesList& list, const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                         int32_t rowCount, int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                         TSheetInfo& sheetInfo) const override;
};

} // namespace sarvex
