// The comment operations of the workbook object that return comment boxes: the API layer below
// cannot complete (nor free) that type, so they are defined here.
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/model/NoteList.h"
#include "sarvex/model/Sheet.h"

namespace sarvex {

std::unique_ptr<TCommentProperties> TXlsFile::GetCommentPropertiesRow(int32_t row, int32_t commentIndex) {
  int32_t col = 0;
  NoteAtPosition(row, commentIndex, col);
  return GetCommentProperties(row, col);
}

std::unique_ptr<TCommentProperties> TXlsFile::GetCommentProperties(int32_t row, int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  const TNoteRecord* note = sheet.Notes->Find(row - 1, col - 1);
  // A note without a drawing has no box to describe.
  if (!note || !sheet.Drawing) return nullptr;
  return sheet.Drawing->GetCommentProperties(*note, *this);
}

} // namespace sarvex
