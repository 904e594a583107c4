#pragma once
// The values a chart keeps cached in the file: an SIINDEX record (one per kind of data) followed by
// plain cell records whose row is the data point and whose column the series.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/records/BaseRecord.h"
#include "sarvex/workbook/BaseRowColList.h"

namespace sarvex {

class TBaseRecordLoader;
class TRCX;

// One row of cached cells: written with cell format 0 whatever format they were read with.
class TChartCellRecordList : public TCellRecordList {
public:
  explicit TChartCellRecordList(int32_t capacity) : TCellRecordList(nullptr, capacity) {}
  int32_t Get_SaveXF() const override { return -1; }
};

// The cached cells of one SIINDEX, by point (row) and series (column).
class TChartCellList : public TBaseRowColList {
public:
  TRowListPtr CreateRecord(int32_t capacity) const override;
  // Puts the cell at row, replacing (and freeing) one already in its column; rows are added as needed.
  void SetCell(int32_t row, TCell cell);
};

class TChartSIIndexRecord : public TBaseRecord {
public:
  static constexpr int32_t Id_SIINDEX = 0x1065;

  explicit TChartSIIndexRecord(int32_t kind);
  // The loader's form: the kind is the word at offset 0; a body shorter than that is invalid.
  TChartSIIndexRecord(int32_t id, std::span<const uint8_t> body);

  // True for the records a cache is made of: BLANK, NUMBER, LABEL and BOOLERR.
  static bool IsCacheCellId(int32_t id);
  // Reads the cell records that follow while the loader's next record is one of them.
  void ReadCells(TBaseRecordLoader& loader, TRCX& rcx);
  // Removes the series' column; the series after it move one column left.
  void DeleteSeries(int32_t seriesIndex);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  // The same kind over the same cells.
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return Id_SIINDEX; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;

  // 1 series values, 2 category labels, 3 bubble sizes.
  int32_t Kind;
  // Shared only between a record and its member-wise clone.
  std::shared_ptr<TChartCellList> Cells;
};

} // namespace sarvex
