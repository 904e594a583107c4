// The workbook's media, charts and web extensions, which the drawing layer writes. Charts are not
// written yet: a workbook holding one is refused before. Tables are written by XlsxTableWriter.cpp,
// OLE objects and controls by XlsxControlsWriter.cpp.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

void TXlsxRecordWriter::WriteMedia() {
  if (FDrawing) FDrawing->WriteMedia();
}
void TXlsxRecordWriter::WriteCharts() {
  if (FDrawing) FDrawing->WriteCharts(*this);
}
void TXlsxRecordWriter::WriteWebExtensions() {
  if (FDrawing) FDrawing->WriteWebExtensions();
}

std::u16string TXlsxRecordWriter::UniqueTableName(std::u16string_view name,
                                                  const std::function<bool(std::u16string_view)>& isUsed) {
  return TXlsxTableCache::NextFreeName(name, 0, isUsed);
}

} // namespace sarvex
