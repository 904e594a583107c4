#pragma once
// The ARRAY record of an array formula: the range it covers, its options and its tokens. The
// formula cell at the range's first cell owns it and writes it right after itself, always with
// the range starting at that cell.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TWorkbookGlobals;

class TArrayRecord : public TBaseRecord {
public:
  // A formula entered in memory; the record takes the tokens.
  TArrayRecord(int32_t recordId, std::unique_ptr<TParsedTokenList> formula, const TXlsCellRange& range, int32_t options);
  // From the body of an ARRAY record read in a sheet of globals, whose formula is read as seen
  // from (row, col); a body shorter than 14 bytes or tokens running past it make the file invalid.
  static std::unique_ptr<TArrayRecord> CreateFromBiff8(TWorkbookGlobals* globals, int32_t recordId,
                                                       std::span<const uint8_t> body, int32_t row, int32_t col);
  ~TArrayRecord() override;

  // A copy for another place: its own tokens, no cached results, not recalculated.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return RecordId; }
  // Only the formula cell writes an ARRAY record: this form raises the internal error.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // The record with its range starting at the owning cell (row, col).
  void SaveToStream(IDataStream& dataStream, int32_t row, int32_t col, TSaveData& saveData) const;
  int32_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int32_t TotalSizeNoHeaders() const override;

  int32_t Get_RowCount() const { return LastRow - FirstRow + 1; }
  int32_t Get_ColCount() const { return LastCol - FirstCol + 1; }
  TXlsCellRange Get_Range() const { return TXlsCellRange(FirstRow, FirstCol, LastRow, LastCol); }
  // The range keeps its size and starts at the owning cell.
  void MoveTo(int32_t row, int32_t col);

  int32_t FirstRow = 0;
  int32_t LastRow = 0;
  int32_t FirstCol = 0;
  int32_t LastCol = 0;
  // Bytes 8 to 11 of the record read; empty for a record built in memory.
  std::vector<uint8_t> Reserved;
  std::unique_ptr<TParsedTokenList> Formula;
  int32_t RecordId = 0x0221;
  TFormulaValue Results;
  bool Recalculated = false;
  bool Calculating = false;
  int32_t Options = 0;
};

} // namespace sarvex
