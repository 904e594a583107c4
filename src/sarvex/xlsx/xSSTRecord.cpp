/*
 * Builds a record from one SpreadsheetML string item by walking its child elements until the
 * item's end tag. Plain t elements go straight into the record's text, and each r element adds its
 * own text and may leave a formatting run. ReadItem stops on the last tag, and LoadFromXml takes
 * one step more for callers that want the cursor past the item.
 */
#include "sarvex/xlsx/xSSTRecord.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"

namespace sarvex {

namespace {
// The text of a "t" element added to the record's, within maxLength in all.
void AppendText(TOpenXmlReader& reader, std::u16string& text, size_t maxLength) {
  // With a limit of 10 and 4 characters already held, 6 remain. The min keeps the subtraction from
  // wrapping below zero, and SIZE_MAX means no limit.
  const size_t room = maxLength == SIZE_MAX ? SIZE_MAX : maxLength - std::min(maxLength, text.size());
  // The first piece, mostly the only one, is read straight into the text.
  if (text.empty()) return reader.ReadValueAsString(text, room);
  std::u16string piece;
  reader.ReadValueAsString(piece, room);
  text += piece;
}
} // namespace

std::unique_ptr<TxSSTRecord> TxSSTRecord::LoadFromXml(TOpenXmlReader& reader, size_t maxLength) {
  std::unique_ptr<TxSSTRecord> record = ReadItem(reader, maxLength);
  reader.NextTag();
  return record;
}

std::unique_ptr<TxSSTRecord> TxSSTRecord::ReadItem(TOpenXmlReader& reader, size_t maxLength) {
  auto record = std::make_unique<TxSSTRecord>();
  if (reader.IsSimpleTag()) return record;
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.OnEndElement(raw)) {
    switch (reader.RecordNameChar()) {
    case u't': AppendText(reader, record->Text, maxLength); break;
    case u'r': {
      // The run starts at the length of the text so far: after "ab" it starts at 2.
      TRTFRun run{static_cast<int32_t>(record->Text.size()), TVevFont::Null()};
      LoadRichTextRun(reader, run, *record, maxLength);
      if (!run.Font.IsNull()) record->Runs.push_back(std::move(run));
      break;
    }
    default: reader.FinishTagAndIgnoreChildren(); break;
    }
  }
  return record;
}

void TxSSTRecord::LoadRichTextRun(TOpenXmlReader& reader, TRTFRun& run, TxSSTRecord& record, size_t maxLength) {
  // An empty r element has no end tag for the loop to find.
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  reader.NextTag();
  while (!reader.AtEndElement(raw)) {
    const std::u16string& name = reader.RecordLocalName();
    if (name == u"t") {
      AppendText(reader, record.Text, maxLength);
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

void TxSSTRecord::LoadRichStringFromXml(TOpenXmlReader& reader, TRichString& value, size_t maxLength) {
  value = LoadFromXml(reader, maxLength)->ToRichString();
}

void CheckSharedStringIndex(int64_t index, size_t count) {
  // With a count of 3, indexes 0 to 2 pass, and -1 or 3 throws. An empty table refuses every
  // index.
  if (index < 0 || static_cast<uint64_t>(index) >= count) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

} // namespace sarvex
