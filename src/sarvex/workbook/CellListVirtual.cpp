// The cell store's side of virtual-mode reading: loaded cells are handed to the virtual reader
// instead of being stored.
#include "sarvex/core/ExcelFile.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/VirtualReader.h"

namespace sarvex {

void TCellList::AddRecord(TCell cell, int32_t row, bool checkValue, TVirtualReader* virtualReader) {
  if (virtualReader) {
    AddVirtualRecord(cell, row, checkValue, *virtualReader);
    return;
  }
  try {
    AddRecord(cell, row, checkValue);
  } catch (...) {
    cell.FreeRec();
    throw;
  }
}

void TCellList::AddMultipleCells(TMultipleValueRecord& mulRecord, int32_t row, TVirtualReader* virtualReader) {
  if (!virtualReader) {
    AddMultipleCells(mulRecord, row);
    return;
  }
  while (!mulRecord.Eof()) {
    AddVirtualRecord(mulRecord.ExtractOneRecord(), row, true, *virtualReader);
    if (virtualReader->Get_StopReading()) return;
  }
}

void TCellList::AddVirtualRecord(TCell cell, int32_t row, bool checkValue, TVirtualReader& virtualReader) {
  (void)checkValue;
  try {
    CheckRowCol(row, cell.Get_Col());
    if (cell.Get_NullValue()) {
      // An empty entry carries nothing to report.
      cell.FreeRec();
      return;
    }
    TExcelFile* workbook = Workbook();
    const int32_t sheet = workbook ? workbook->PartialSheetCount() : 1;
    virtualReader.Read(sheet, row + 1, cell);
  } catch (...) {
    // Read takes the cell only when it succeeds.
    cell.FreeRec();
    throw;
  }
}

} // namespace sarvex
