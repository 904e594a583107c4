// External links, connections and the macro project. The model keeps external links and
// connections as BIFF8 records until their models come, so they are not written yet.
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

void TXlsxRecordWriter::WriteExternalLinks() {}
void TXlsxRecordWriter::WriteConnections() {}

void TXlsxRecordWriter::WriteMacros(bool macros) {
  if (!macros || !FXls.HasMacroXlsm()) return;
  const std::vector<uint8_t> data = FXls.GetMacroData();
  TStream& part = FDataStream.CreateBinPart(OpenXmlUri::VbaProject, u"application/vnd.ms-office.vbaProject");
  FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook,
                                        std::u16string(OpenXmlNs::OfficeRelationships2006) + u"/vbaProject",
                                        SheetCount() + 5);
  part.Write(data.data(), static_cast<int32_t>(data.size()));
}

} // namespace sarvex
