#pragma once
// The base of records that live inside a row of a sheet's cell storage (cells, rows, notes): the
// extra operations the cell storage calls on them, with their defaults.
#include <cstdint>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TCellRecord;

class TBaseRowColRecord : public TBaseRecord {
public:
  // A member-wise copy, which must itself be a row-and-column record.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  int32_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int32_t TotalSizeNoHeaders() const override { return 4; }
  virtual bool Get_AllowCopyOnOnlyFormula() const { return false; }
  virtual int32_t GetPxlId() const = 0;
  virtual void FreeRec() { TBaseRecord* self = this; self->ReleaseRecVirt(); }
  // What a cell entry holds, so the cell store tells its kinds apart without a type search:
  // 1 RK number, 2 blank, 3 formula, 4 shared string, 0 anything else.
  virtual int32_t CellType() const { return 0; }
  // The record as a cell value record, or null (rows and notes): the cell store asks this for
  // every value it reads, so it is a virtual call rather than a type search.
  virtual TCellRecord* AsCellRecord() { return nullptr; }
  // A copy placed rowOffset rows and colOffset columns from its source, under the copy context:
  // formulas adjust their references, also into another workbook.
  virtual void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {}

  // Adds delta to a 0-based row or column; out of 0..max raises errorCode with the new number
  // and max, both 1-based. The number keeps the new value either way.
  static void IncRef(int32_t& number, int32_t delta, int32_t max, XlsErr errorCode);
};

} // namespace sarvex
