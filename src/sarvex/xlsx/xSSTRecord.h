#pragma once
// One string item of SpreadsheetML (a shared string, an inline string, a comment's text): its
// text and the formatting runs that rich text carries.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/RichString.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

class TxSSTRecord : public TXlsxBaseRecord {
public:
  std::u16string Text;
  std::vector<TRTFRun> Runs;

  // Reads the item the cursor stands on; the cursor ends after it. A text of more than maxLength
  // characters in all is refused before it is read whole.
  static std::unique_ptr<TxSSTRecord> LoadFromXml(TOpenXmlReader& reader, size_t maxLength = SIZE_MAX);
  // The same, the cursor ending on the item's last tag (its end tag, or the start tag itself when
  // the item is empty).
  static std::unique_ptr<TxSSTRecord> ReadItem(TOpenXmlReader& reader, size_t maxLength = SIZE_MAX);
  static void LoadRichStringFromXml(TOpenXmlReader& reader, TRichString& value, size_t maxLength = SIZE_MAX);
  // Reads an "r" element: its text goes to the record, an rPr gives the run its font.
  static void LoadRichTextRun(TOpenXmlReader& reader, TRTFRun& run, TxSSTRecord& record, size_t maxLength);

  TRichString ToRichString() const { return TRichString(Text, Runs); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override {
    return std::unique_ptr<TBaseRecord>(new TxSSTRecord(*this));
  }
};

// The most characters a cell's text holds.
inline constexpr size_t MaxCellTextLength = 32767;

// A shared-string index read from a cell, checked against the table's size before it is used:
// one past the table makes the file invalid.
void CheckSharedStringIndex(int64_t index, size_t count);

} // namespace sarvex
