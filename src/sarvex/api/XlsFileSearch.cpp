// Find and replace over the cells of the active sheet.
#include "sarvex/api/SearchAndReplace.h"
#include "sarvex/api/XlsFile.h"

namespace sarvex {

// A null range stands for the used area; a set one must lie on the sheet.
void TXlsFile::CheckSearchRange(const TXlsCellRange& range) {
  if (range.IsNull()) return;
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
}

TCellAddress TXlsFile::Find(const TCellValue& searchItem, const TXlsCellRange& range, const TCellAddress& start,
                            bool byRows, bool caseInsensitive, bool searchInFormulas, bool wholeCellContents) {
  CheckFileOpen();
  CheckSearchRange(range);
  if (start.HasValue()) CheckRowAndCol(start.Row(), start.Col());
  TSearch search(*this, Culture(), searchItem, caseInsensitive, searchInFormulas, wholeCellContents);
  TSearchAndReplace::Search(*this, range, start, byRows, search);
  return search.Cell;
}

int32_t TXlsFile::Replace(const TCellValue& searchItem, const TCellValue& newValue, const TXlsCellRange& range,
                          bool caseInsensitive, bool searchInFormulas, bool wholeCellContents,
                          const TReplaceCallback& action) {
  CheckFileOpen();
  CheckSearchRange(range);
  TReplace replace(*this, Culture(), searchItem, newValue, caseInsensitive, searchInFormulas, wholeCellContents,
                   action);
  TSearchAndReplace::Search(*this, range, TCellAddress(), false, replace);
  return replace.Apply();
}

} // namespace sarvex
