/*
 * Builds and reads the bodies of external name records, and keeps lists of them and of cached
 * cells from external sheets. The four Create functions differ only in option bits, sheet index
 * and formula bytes, and all go through Build, whose layout Get_Name reads back: options, sheet
 * index, two zero bytes, then at byte 6 the name's length, its option byte and its characters. The
 * lists own their records and hand out plain pointers.
 */
#include "sarvex/workbook/ExternName.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/ExcelString.h"

namespace sarvex {

namespace {
// The formula of an add-in name: length 2, then the error constant #REF!.
constexpr uint8_t AddinFormula[] = {0x02, 0x00, 0x1C, 0x17};
// A formula length of zero, which is still written; OLE and DDE names get no formula bytes at all.
constexpr uint8_t NoFormula[] = {0x00, 0x00};
} // namespace

std::unique_ptr<TExternNameRecord> TExternNameRecord::Build(int32_t options, int32_t sheetIndex,
                                                            std::u16string_view name,
                                                            std::span<const uint8_t> formula) {
  // The length is stored in one byte, so 255 characters is the longest name that fits.
  if (name.size() > 0xFF) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
  std::vector<uint8_t> body{static_cast<uint8_t>(options), static_cast<uint8_t>(options >> 8),
                            static_cast<uint8_t>(sheetIndex), static_cast<uint8_t>(sheetIndex >> 8), 0, 0};
  AppendBiff8Text(body, name, 1);
  body.insert(body.end(), formula.begin(), formula.end());
  return std::make_unique<TExternNameRecord>(RecordId, std::move(body));
}

std::unique_ptr<TExternNameRecord> TExternNameRecord::CreateAddin(std::u16string_view name) {
  return Build(0, 0, name, AddinFormula);
}

std::unique_ptr<TExternNameRecord> TExternNameRecord::CreateExternName(int32_t sheetIndex, std::u16string_view name) {
  return Build(0, sheetIndex, name, NoFormula);
}

std::unique_ptr<TExternNameRecord> TExternNameRecord::CreateOleLink(std::u16string_view name, bool icon, bool advise,
                                                                    bool preferPicture) {
  // Bit 0x0010 marks the OLE link, and Get_IsDdeLink tests it. With advise and icon set the
  // options are 0xFFF2.
  const int32_t options =
      0x0010 | 0x7FE0 | (advise ? 0x0002 : 0) | (preferPicture ? 0x0004 : 0) | (icon ? 0x8000 : 0);
  return Build(options, 0, name, {});
}

std::unique_ptr<TExternNameRecord> TExternNameRecord::CreateDdeLink(std::u16string_view name, bool ole, bool advise,
                                                                    bool preferPicture) {
  // Bit 0x0010 stays clear here, as 0x7FE0 does not contain it; with advise and ole the options
  // are 0x7FEA.
  const int32_t options = 0x7FE0 | (advise ? 0x0002 : 0) | (preferPicture ? 0x0004 : 0) | (ole ? 0x0008 : 0);
  return Build(options, 0, name, {});
}

std::u16string TExternNameRecord::Get_Name() const {
  if (Data.size() <= 7) return {};
  const int32_t count = Data[6];
  const bool wide = (Data[7] & 1) != 0;
  const size_t charSize = wide ? 2 : 1;
  // Characters beyond the body are not read.
  const size_t available = (Data.size() - 8) / charSize;
  // A wide name of 4 characters in a body of 13 bytes has 5 bytes left, so 2 whole characters are
  // read and the odd byte is dropped.
  const size_t n = std::min<size_t>(static_cast<size_t>(count), available);
  std::u16string text(n, u'\0');
  for (size_t i = 0; i < n; ++i) {
    const size_t p = 8 + i * charSize;
    text[i] = wide ? static_cast<char16_t>(Data[p] | (Data[p + 1] << 8)) : static_cast<char16_t>(Data[p]);
  }
  return text;
}

// ---- list

void TExternNameRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  for (const auto& record : FList)
    if (record) record->SaveToStream(dataStream, saveData, 0);
}

// Skips null entries just as SaveToStream does, so the size agrees with what is written.
int64_t TExternNameRecordList::TotalSize() const {
  int64_t total = 0;
  for (const auto& record : FList)
    if (record) total += record->TotalSize();
  return total;
}

int64_t TExternNameRecordList::TotalSizeNoHeaders() const {
  int64_t total = 0;
  for (const auto& record : FList)
    if (record) total += record->TotalSizeNoHeaders();
  return total;
}

void TExternNameRecordList::CopyFrom(const TExternNameRecordList& source) {
  // Appending to the list while walking it would invalidate the loop's iterators, so a list cannot
  // be copied into itself.
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  for (const auto& record : source.FList) {
    if (!record) continue;
    std::unique_ptr<TBaseRecord> copy = record->DoCopyTo(nullptr);
    FList.emplace_back(static_cast<TExternNameRecord*>(copy.release()));
  }
}

// ---- cached external cells

TExternalSheetData::TExternalSheetData() = default;
// Defined here because the header only forward-declares TCellRecord, and deleting the cells needs
// the complete type.
TExternalSheetData::~TExternalSheetData() = default;

void TExternalSheetData::Add(int32_t row, int32_t col, std::unique_ptr<TCellRecord> cell) {
  FCells[{row, col}] = std::move(cell);
}

TCellRecord* TExternalSheetData::Get(int32_t row, int32_t col) const {
  const auto it = FCells.find({row, col});
  return it == FCells.end() ? nullptr : it->second.get();
}

TSheetDataSet::TSheetDataSet() = default;
TSheetDataSet::~TSheetDataSet() = default;

TExternalSheetData* TSheetDataSet::GetSheet(int32_t sheet) {
  if (sheet < 0 || sheet > MaxSheet) return nullptr;
  const auto index = static_cast<size_t>(sheet);
  // Slots that were skipped stay null until asked for: GetSheet(3) on an empty set makes Count 4
  // but creates one sheet. Growing moves only the owning pointers, so sheets handed out earlier
  // stay valid.
  if (FSheets.size() <= index) FSheets.resize(index + 1);
  if (!FSheets[index]) FSheets[index] = std::make_unique<TExternalSheetData>();
  return FSheets[index].get();
}

} // namespace sarvex
