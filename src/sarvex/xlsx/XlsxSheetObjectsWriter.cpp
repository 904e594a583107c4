// The workbook's media, charts and web extensions. Nothing is written here yet: the model keeps
// none of them. Tables are written by XlsxTableWriter.cpp, OLE objects and controls by
// XlsxControlsWriter.cpp.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include "sarvex/model/XlsxTable.h"

namespace sarvex {

void TXlsxRecordWriter::WriteMedia() {
  if (FDrawing) FDrawing->WriteMedia();
}
void TXlsxRecordWriter::WriteCharts() {}
void TXlsxRecordWriter::WriteWebExtensions() {}

std::u16string TXlsxRecordWriter::UniqueTableName(std::u16string_view name,
                                                  const std::function<bool(std::u16string_view)>& isUsed) {
  return TXlsxTableCache::NextFreeName(name, 0, isUsed);
}

} // namespace sarvex
