/*
 * Copies a cell entry, reads its value, and sizes and writes it as BIFF8, XLSX or Pocket Excel.
 * Nearly every method splits the same way: an inline RK is handled through static TRKRecord
 * functions or fixed sizes, since it has no record, and anything else is passed to the held
 * record. The size methods must agree with the save methods, because record headers state their
 * length before the body follows.
 */
#include "sarvex/workbook/Cell.h"

#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/CellRecordBytes.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/SST.h"

namespace sarvex {

TCell TCell::FoldRK(int32_t col, int32_t xf, TBaseRowColRecord* record) {
  // The value is read before the release, after which the record may no longer exist.
  const int32_t rk = static_cast<TRKRecord*>(record)->RK;
  record->ReleaseRecVirt();
  return Create(col, xf, rk);
}

TCell TCell::Clone(TSheetInfo* sheetInfo, int32_t newCol, int32_t newXF) const {
  TCell cell;
  // Bit 31 is carried over because it decides whether the second word is read as a number or as a
  // pointer.
  cell.First = FirstWord(newCol, newXF) | (First & 0x80000000u);
  if (IsRK()) {
    cell.SetSecond(Second());
  } else if (TBaseRowColRecord* rec = Get_Rec(); rec && rec->CellType() == 2) {
    // Blanks carry no data of their own, so copies point at the shared record instead of a new
    // one.
    cell.SetSecond(reinterpret_cast<uintptr_t>(TBlankRecord::Shared()));
  } else if (rec) {
    // Ownership leaves the smart pointer here; whoever holds the new entry must call FreeRec on
    // it. The cast to TBaseRowColRecord comes before the conversion to an integer because Get_Rec
    // turns the integer back into that type.
    TBaseRecord* copy = TBaseRecord::Clone(rec, sheetInfo).release();
    cell.SetSecond(reinterpret_cast<uintptr_t>(static_cast<TBaseRowColRecord*>(copy)));
  }
  return cell;
}

TCell TCell::ChangeXF(int32_t xf) const {
  // The result points at the same record as this entry, so it is meant to replace it: freeing both
  // would release the record twice. ChangeCol shares it in the same way.
  TCell cell = *this;
  cell.First = (First & 0xFFFF0000u) | static_cast<uint32_t>(xf & 0xFFFF);
  return cell;
}

TCell TCell::ChangeCol(int32_t col) const {
  TCell cell = *this;
  // The mask clears only the column bits 16-29, so the format and the RK flag survive: 0x80050002
  // moved to column 7 becomes 0x80070002. Columns wrap at 14 bits, 16384 turning into 0.
  cell.First = (First & 0xC000FFFFu) | (static_cast<uint32_t>(col & 0x3FFF) << 16);
  return cell;
}

// By the entry's kind: a type search on every cell read would cost more than the read.
TSSTEntry* TCell::Get_AsLabel() const {
  TBaseRowColRecord* rec = Get_Rec();
  return rec && rec->CellType() == 4 ? static_cast<TSSTEntry*>(rec) : nullptr;
}

TNoteRecord* TCell::Get_AsNote() const { return dynamic_cast<TNoteRecord*>(Get_Rec()); }

TFormulaRecord* TCell::Get_AsFormula() const {
  TBaseRowColRecord* rec = Get_Rec();
  return rec && rec->CellType() == 3 ? static_cast<TFormulaRecord*>(rec) : nullptr;
}

TParsedTokenList* TCell::GetFormulaTokens() const {
  const TFormulaRecord* formula = Get_AsFormula();
  return formula ? formula->GetData() : nullptr;
}

void TCell::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) const {
  // An inline RK has no record and holds nothing that depends on position, so it is passed over.
  if (TBaseRowColRecord* rec = Get_Rec()) rec->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
}

void TCell::SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const {
  if (IsRK()) {
    TRKRecord::SaveToXlsx(output, Get_RK());
    return;
  }
  if (TCellRecord* rec = Get_AsCell()) rec->SaveToXlsx(output, row, dates1904, cells);
}

TCellValue TCell::GetValue(TExcelFile* workbook) const {
  if (IsRK()) return TCellValue(TRKRecord::GetValue(Get_RK()));
  if (TCellRecord* rec = Get_AsCell()) return rec->GetValue(workbook);
  return TCellValue::Empty();
}

double TCell::GetNumericValue(int32_t& kind, int32_t& err) const {
  if (IsRK()) {
    kind = 1;
    err = 255;
    return TRKRecord::GetValue(Get_RK());
  }
  if (TCellRecord* rec = Get_AsCell()) return rec->GetNumericValue(kind, err);
  // The 0 returned here looks like a stored 0, so callers have to check kind: it is 0 for an entry
  // without a cell record and 1 for an inline RK.
  kind = 0;
  err = 255;
  return 0;
}

int32_t TCell::TotalSize() const {
  // A lone RK record: 4 bytes of header, then row 2, column 2, format 2 and value 4.
  // TotalSizeNoHeaders leaves out the first 4.
  if (IsRK()) return 14;
  return Get_Rec() ? Get_Rec()->TotalSize() : 0;
}

int32_t TCell::TotalSizeNoHeaders() const {
  if (IsRK()) return 10;
  return Get_Rec() ? Get_Rec()->TotalSizeNoHeaders() : 0;
}

int32_t TCell::TotalSizeFirst() const {
  // Share of the first cell in a MULRK run: header 4, row 2, first column 2, then format and value
  // 6. A middle cell adds 6 and the last one 8, as the closing column follows it. Three cells thus
  // take 14 + 6 + 8 = 28 bytes, against 42 as separate records.
  if (IsRK()) return 14;
  if (TCellRecord* rec = Get_AsCell()) return rec->TotalSizeFirst();
  return TotalSize();
}

int32_t TCell::TotalSizeMid() const {
  if (IsRK()) return 6;
  if (TCellRecord* rec = Get_AsCell()) return rec->TotalSizeMid();
  return TotalSize();
}

int32_t TCell::TotalSizeLast() const {
  if (IsRK()) return 8;
  if (TCellRecord* rec = Get_AsCell()) return rec->TotalSizeLast();
  return TotalSize();
}

void TCell::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t xfMode, int32_t row) const {
  TBaseRowColRecord* rec = Get_Rec();
  if (!IsRK() && !rec) return;
  // Row and column are checked ahead of the header, so a position refused here leaves no
  // half-written record in the stream.
  Biff8Utils::CheckRow(row);
  Biff8Utils::CheckCol(Get_Col());
  if (IsRK())
    dataStream.WriteHeader(0x027E, 10);
  else
    dataStream.WriteHeader(static_cast<uint16_t>(rec->Get_GetId()), static_cast<uint16_t>(rec->TotalSizeNoHeaders()));
  // The fixed fields go in one write; a string cell's index is one of them.
  TCellRecordBytes bytes;
  bytes.PutRowCol(row, Get_Col());
  if (xfMode == 1)
    bytes.Put16(static_cast<uint32_t>(saveData.GetBiff8FromCellXF(Get_XF())));
  else if (xfMode == -1)
    bytes.Put16(0);
  if (IsRK()) {
    bytes.Put32(static_cast<uint32_t>(Get_RK()));
    bytes.WriteTo(dataStream);
  } else if (rec->CellType() == 4) {
    // The index is taken from the entry as it stands, so table positions must be settled before
    // cells are saved.
    bytes.Put32(static_cast<uint32_t>(static_cast<const TSSTEntry*>(rec)->PosInTable));
    bytes.WriteTo(dataStream);
  } else {
    // The buffered fields have to reach the stream before the record appends its own data behind
    // them.
    bytes.WriteTo(dataStream);
    rec->SaveToStream(dataStream, saveData, row);
  }
}

void TCell::SaveToPxl(TPxlStream& pxlStream, int32_t row, int32_t xfMode, bool writeCol,
                      TPxlSaveData& saveData) const {
  if (!PxlRecordIsValid(row)) return;
  TBaseRowColRecord* rec = Get_Rec();
  if (!IsRK() && !rec) return;
  const int32_t id = IsRK() ? 3 : rec->GetPxlId();
  // Formula cells have a writer of their own that needs the column and format.
  if (id == 6) {
    // Nothing has been written yet at this point, so the formula writer produces the whole record,
    // including id, row and column.
    if (const auto* formula = dynamic_cast<const TFormulaRecord*>(rec))
      formula->SaveToPxl(pxlStream, row, Get_Col(), Get_XF(), saveData);
    return;
  }
  pxlStream.WriteByte(static_cast<uint8_t>(id));
  pxlStream.Write16(static_cast<uint16_t>(row));
  if (writeCol) pxlStream.WriteByte(static_cast<uint8_t>(Get_Col()));
  // Any other mode leaves the format out altogether, whereas SaveToStream writes a 0 for mode -1.
  if (xfMode == 1) pxlStream.Write16(saveData.GetBiff8FromCellXF(Get_XF()));
  if (IsRK())
    TRKRecord::SaveToPxl(pxlStream, Get_RK());
  else
    rec->SaveToPxl(pxlStream, row, saveData);
}

// Opens a run of adjacent cells that CanJoinNext has joined. The order is this once, SaveMidMul
// for each cell between, then SaveLastMul; for columns 3 to 5 that is one call of each.
// recordLength must already cover the whole run, as the header precedes the cells.
void TCell::SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t recordLength) const {
  Biff8Utils::CheckRow(row);
  Biff8Utils::CheckCol(Get_Col());
  if (IsRK())
    TRKRecord::SaveFirstMul(dataStream, saveData, row, Get_Col(), Get_XF(), recordLength, Get_RK());
  else if (TCellRecord* rec = Get_AsCell())
    rec->SaveFirstMul(dataStream, saveData, row, Get_Col(), Get_XF(), recordLength);
}

void TCell::SaveMidMul(IDataStream& dataStream, TSaveData& saveData) const {
  // No column is passed on: a middle cell's column follows from its place after the first.
  if (IsRK())
    TRKRecord::SaveMidMul(dataStream, Get_XF(), saveData, Get_RK());
  else if (TCellRecord* rec = Get_AsCell())
    rec->SaveMidMul(dataStream, Get_XF(), saveData);
}

void TCell::SaveLastMul(IDataStream& dataStream, TSaveData& saveData) const {
  // The column is passed again because the run ends with the number of its last column.
  if (IsRK())
    TRKRecord::SaveLastMul(dataStream, Get_Col(), Get_XF(), saveData, Get_RK());
  else if (TCellRecord* rec = Get_AsCell())
    rec->SaveLastMul(dataStream, Get_Col(), Get_XF(), saveData);
}

} // namespace sarvex
