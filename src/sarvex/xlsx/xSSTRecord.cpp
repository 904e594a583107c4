#include "sarvex/xlsx/xSSTRecord.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"

namespace sarvex {

std::unique_ptr<TxSSTRecord> TxSSTRecord::LoadFromXml(TOpenXmlReader& reader) {
  auto record = std::make_unique<TxSSTRecord>();
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return record;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    switch (reader.RecordNameChar()) {
    case u't': record->Text += reader.ReadValueAsString(); break;
    case u'r': {
      TRTFRun run{static_cast<int32_t>(record->Text.size()), TVevFont::Null()};
      LoadRichTextRun(reader, run, *record);
      if (!run.Font.IsNull()) record->Runs.push_back(std::move(run));
      break;
    }
    default: reader.FinishTagAndIgnoreChildren(); break;
    }
  }
  return record;
}

void TxSSTRecord::LoadRichTextRun(TOpenXmlReader& reader, TRTFRun& run, TxSSTRecord& record) {
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    const std::u16string& name = reader.RecordLocalName();
    if (name == u"t") {
      record.Text += reader.ReadValueAsString();
    } else if (name == u"rPr") {
      run.Font = TVevFont::Create();
      TVevApplyFont inactive = TVevApplyFont::Null();
      TXlsxFontReaderWriter::ReadFont(reader, run.Font, inactive);
      // A run font must not read as the null font.
      if (run.Font.Name.empty()) run.Font.Name = TVevFont::Create().Name;
    } else {
      reader.FinishTagAndIgnoreChildren();
    }
  }
}

void TxSSTRecord::LoadRichStringFromXml(TOpenXmlReader& reader, TRichString& value) {
  value = LoadFromXml(reader)->ToRichString();
}

void CheckSharedStringIndex(int64_t index, size_t count) {
  if (index < 0 || static_cast<uint64_t>(index) >= count) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

} // namespace sarvex
