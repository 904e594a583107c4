// Unmerging every merged range of a rectangle and walking the merged ranges of the active sheet.
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

// Corners arrive 1-based and inclusive. Both are checked before the sheet is touched, then moved
// to the sheet's 0-based counting, so rows 1 to 3 become 0 to 2.
void TXlsFile::UnMergeAllCellsInRange(int32_t firstRow, int32_t firstCol, int32_t lastRow, int32_t lastCol,
                                      bool onlyFullyInside) {
  TSheet& s = Sheet(FActiveSheet);
  CheckRowAndCol(firstRow, firstCol);
  CheckRowAndCol(lastRow, lastCol);
  s.UnMergeAllCellsInRange(firstRow - 1, firstCol - 1, lastRow - 1, lastCol - 1, onlyFullyInside);
}

void TXlsFile::UnMergeAllCellsInRange(const TXlsCellRange& range) {
  // With false, merged areas that only partly overlap the range are not held back by the
  // fully-inside condition.
  UnMergeAllCellsInRange(range.Top, range.Left, range.Bottom, range.Right, false);
}

TXlsCellRange TXlsFile::CellMergedNext(TMergedCellPosition& position) {
  return Sheet(FActiveSheet).CellMergedNext(position);
}

void TXlsFile::RefuseMergedCellsOutsideXls() const {
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < FWorkbook->Sheets->Get_Count(); ++i) {
    int32_t outside = 0;
    // Testing Bottom and Right is enough, because an area's far corner is the first to pass a
    // limit. One ending exactly on MaxRow and MaxCol still fits.
    for (const TXlsCellRange& a : FWorkbook->Sheets->Get_Item(i)->MergedAreas())
      if (a.Bottom > Biff8Utils::MaxRow || a.Right > Biff8Utils::MaxCol) ++outside;
    TMemberGuard::Add(uses, u"merged cells", i, outside);
  }
  // Called after the loop, so that one refusal covers the uses gathered from all the sheets.
  TMemberGuard::RefuseAny(*FWorkbook, uses, u"beyond the last row or column of an XLS sheet");
}

} // namespace sarvex
