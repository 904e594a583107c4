// What a sheet carries besides cells (OLE objects, controls, tables) and the workbook's media,
// charts and web extensions. The model keeps none of them yet, so nothing is written here.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include "sarvex/core/SarvexConvert.h"

namespace sarvex {

void TXlsxRecordWriter::WriteOleObjects(TSheet&, int32_t&) {}
void TXlsxRecordWriter::WriteControls(TSheet&, int32_t&) {}
void TXlsxRecordWriter::WriteTableParts(TSheet&, int32_t&) {}
void TXlsxRecordWriter::WriteMedia() {}
void TXlsxRecordWriter::WriteCharts() {}
void TXlsxRecordWriter::WriteWebExtensions() {}

std::u16string TXlsxRecordWriter::UniqueTableName(std::u16string_view name,
                                                  const std::function<bool(std::u16string_view)>& isUsed) {
  if (!isUsed(name)) return std::u16string(name);
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9' && name.size() - digits < 9) --digits;
  const std::u16string_view stem = name.substr(0, digits);
  int64_t number = 1;
  for (size_t i = digits; i < name.size(); ++i) number = (i == digits ? 0 : number * 10) + (name[i] - u'0');
  for (int64_t n = number + 1;; ++n) {
    std::u16string candidate(stem);
    candidate += Convert::ToString(n);
    if (!isUsed(candidate)) return candidate;
  }
}

} // namespace sarvex
