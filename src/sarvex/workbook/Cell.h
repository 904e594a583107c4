#pragma once
// One cell of a row list: column, cell-format index and either an inline RK number or the
// cell's value record. Copied by value; the row list that holds it frees its record.
#include <cstdint>

#include "sarvex/records/CellRecord.h"

namespace sarvex {

class TSheetInfo;
class TSSTEntry;
class TFormulaRecord;
class TNoteRecord;
class TParsedTokenList;

struct TCell {
  // Bits 0-15 cell format, 16-29 column, 31 inline RK.
  uint32_t First = 0;
  // The record pointer, or the RK value when bit 31 of First is set, kept as two 32-bit halves so
  // that a cell takes 12 bytes of its row list instead of 16 (rows hold most of a sheet's memory).
  uint32_t SecondLow = 0, SecondHigh = 0;

  uintptr_t Second() const { return static_cast<uintptr_t>(SecondLow) | (static_cast<uintptr_t>(SecondHigh) << 32); }
  void SetSecond(uintptr_t value) {
    SecondLow = static_cast<uint32_t>(value);
    SecondHigh = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  }

  static TCell Create() { return {}; }
  // An RK record is folded into the entry (and freed); any other record is held. Made for every
  // cell a file loads, so built in place rather than returned from a call.
  static TCell Create(int32_t col, int32_t xf, TBaseRowColRecord* record) {
    if (record && record->CellType() == 1) return FoldRK(col, xf, record);
    TCell cell;
    cell.First = FirstWord(col, xf);
    cell.SetSecond(reinterpret_cast<uintptr_t>(record));
    return cell;
  }
  // Create for a record known to be no RK record (a string of the table): held as it is.
  static TCell Hold(int32_t col, int32_t xf, TBaseRowColRecord* record) {
    TCell cell;
    cell.First = FirstWord(col, xf);
    cell.SetSecond(reinterpret_cast<uintptr_t>(record));
    return cell;
  }
  static TCell Create(int32_t col, int32_t xf, int32_t rk) {
    TCell cell;
    cell.First = FirstWord(col, xf) | 0x80000000u;
    cell.SetSecond(static_cast<uint32_t>(rk));
    return cell;
  }
  // Create for an RK record: its value is folded into the entry and the record freed.
  static TCell FoldRK(int32_t col, int32_t xf, TBaseRowColRecord* record);
  static constexpr uint32_t FirstWord(int32_t col, int32_t xf) {
    return (static_cast<uint32_t>(col & 0x3FFF) << 16) | static_cast<uint32_t>(xf & 0xFFFF);
  }
  static TCell CreateBlank(int32_t col, int32_t xf) { return Create(col, xf, TBlankRecord::Shared()); }

  TCell Clone(TSheetInfo* sheetInfo) const { return Clone(sheetInfo, Get_Col(), Get_XF()); }
  TCell Clone(TSheetInfo* sheetInfo, int32_t newCol) const { return Clone(sheetInfo, newCol, Get_XF()); }
  TCell Clone(TSheetInfo* sheetInfo, int32_t newCol, int32_t newXF) const;
  TCell ChangeXF(int32_t xf) const;
  TCell ChangeCol(int32_t col) const;
  TCell IncCol(int32_t delta) const { return ChangeCol(Get_Col() + delta); }

  int32_t Get_Col() const { return static_cast<int32_t>((First >> 16) & 0x3FFF); }
  int32_t Get_XF() const { return static_cast<int32_t>(First & 0xFFFF); }
  bool IsRK() const { return (First & 0x80000000u) != 0; }
  int32_t Get_RK() const { return static_cast<int32_t>(SecondLow); }
  TBaseRowColRecord* Get_Rec() const { return IsRK() ? nullptr : reinterpret_cast<TBaseRowColRecord*>(Second()); }
  TCellRecord* Get_AsCell() const {
    TBaseRowColRecord* rec = Get_Rec();
    return rec ? rec->AsCellRecord() : nullptr;
  }
  TSSTEntry* Get_AsLabel() const;
  // The note record of an entry of a note list, or null (also for an inline RK).
  TNoteRecord* Get_AsNote() const;
  // The formula record, or null (also for an inline RK).
  TFormulaRecord* Get_AsFormula() const;
  // The tokens of a formula cell, or null.
  TParsedTokenList* GetFormulaTokens() const;
  bool Get_IsCell() const { return IsRK() || Get_AsCell() != nullptr; }
  bool Get_IsBlank() const { return Get_Rec() && Get_Rec()->CellType() == 2; }
  bool Get_IsEmpty() const { return First == 0 && Second() == 0; }
  bool Get_HasValue() const { return IsRK() || Second() != 0; }
  bool Get_NullValue() const { return !IsRK() && Second() == 0; }
  bool Get_AllowCopyOnOnlyFormula() const { return !IsRK() && Get_Rec() && Get_Rec()->Get_AllowCopyOnOnlyFormula(); }

  // Releases the record through its own release (shared records only drop a reference). Done for
  // every cell when a workbook is released, so an inline RK is passed over here without a call.
  void FreeRec() const {
    if (TBaseRowColRecord* rec = Get_Rec()) rec->FreeRec();
  }
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) const;

  TCellValue GetValue(TExcelFile* workbook) const;
  double GetNumericValue(int32_t& kind, int32_t& err) const;

  int32_t TotalSize() const;
  int32_t TotalSizeNoHeaders() const;
  int32_t TotalSizeFirst() const;
  int32_t TotalSizeMid() const;
  int32_t TotalSizeLast() const;
  // The next entry continues a MULRK or MULBLANK run that stays within lastCol. Asked of every
  // cell twice per save (size, then bytes), so the RK case is answered here without a call.
  bool CanJoinNext(const TCell& next, int32_t lastCol) const {
    if (next.Get_Col() != Get_Col() + 1 || next.Get_Col() > lastCol) return false;
    if (IsRK() || next.IsRK()) return IsRK() && next.IsRK();
    return Get_IsBlank() && next.Get_IsBlank();
  }

  // One BIFF8 cell record; xfMode 1 writes the mapped format, -1 writes 0, others no format.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t xfMode, int32_t row) const;
  void SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t recordLength) const;
  void SaveMidMul(IDataStream& dataStream, TSaveData& saveData) const;
  void SaveLastMul(IDataStream& dataStream, TSaveData& saveData) const;

  // The value inside the XLSX "c" element (inline RK as its number); nothing for an empty entry.
  void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const;

  bool PxlRecordIsValid(int32_t row) const { return row <= 16383 && Get_Col() <= 255; }
  // The cell in Pocket Excel layout: id, row, the column when writeCol is set, the mapped format
  // when xfMode is 1, then the value. Cells beyond row 16383 or column 255 write nothing.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, int32_t xfMode, bool writeCol, TPxlSaveData& saveData) const;
};

static_assert(sizeof(uintptr_t) == 8 && sizeof(TCell) == 12, "a cell entry is 12 bytes on 64-bit targets");

} // namespace sarvex
