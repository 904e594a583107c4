/*
 * Reads, copies and writes the record that holds an array formula's tokens and range. Reading
 * takes the fixed 14-byte part and hands the rest to the formula reader; writing puts the same
 * layout back, with the range moved to the owning cell given by the caller. Both copying methods
 * clone the tokens, so a copy can be changed without touching its source.
 */
#include "sarvex/workbook/ArrayRecord.h"

#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

TArrayRecord::TArrayRecord(int32_t recordId, std::unique_ptr<TParsedTokenList> formula, const TXlsCellRange& range,
                           int32_t options)
    : FirstRow(range.Top), LastRow(range.Bottom), FirstCol(range.Left), LastCol(range.Right),
      Formula(std::move(formula)), RecordId(recordId), Options(options) {
  // An empty token list replaces null, because cloning, sizing and writing dereference Formula
  // unchecked.
  if (!Formula) Formula = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
}

std::unique_ptr<TArrayRecord> TArrayRecord::CreateFromBiff8(TWorkbookGlobals* globals, int32_t recordId,
                                                            std::span<const uint8_t> body, int32_t row, int32_t col) {
  // This has to precede the reads below, which index the body without checks of their own.
  if (body.size() < 14) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  auto word = [&](size_t pos) { return static_cast<int32_t>(body[pos] | (body[pos + 1] << 8)); };
  bool hasSubtotal = false, hasAggregate = false;
  // The token length is the word at 12 and the tokens start at 14.
  std::unique_ptr<TParsedTokenList> formula =
      TFormulaBiff8::Read(globals, row, col, body, 14, word(12), false, hasSubtotal, hasAggregate);
  // Rows are words at 0 and 2, columns single bytes at 4 and 5; the range takes them as top, left,
  // bottom, right.
  auto result = std::make_unique<TArrayRecord>(recordId, std::move(formula),
                                               TXlsCellRange(word(0), body[4], word(2), body[5]), word(6));
  result->Reserved.assign(body.begin() + 8, body.begin() + 12);
  return result;
}

TArrayRecord::~TArrayRecord() = default;

std::unique_ptr<TBaseRecord> TArrayRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TArrayRecord>(RecordId, std::unique_ptr<TParsedTokenList>(Formula->Clone(false, nullptr)),
                                             Get_Range(), Options);
  // The constructor does not take these members, so the full clone carries them over one by one.
  copy->Reserved = Reserved;
  copy->Results = Results;
  copy->Recalculated = Recalculated;
  copy->Calculating = Calculating;
  return copy;
}

std::unique_ptr<TBaseRecord> TArrayRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  TFunctionCache* cache = nullptr;
  const bool other = sheetInfo && sheetInfo->DiffWorkbook();
  // The function cache of the destination is passed on only when the copy goes to a different
  // workbook; otherwise the tokens are cloned without one.
  if (other && sheetInfo->DestGlobals) cache = sheetInfo->DestGlobals->FunctionCache.get();
  auto copy = std::make_unique<TArrayRecord>(
      RecordId, std::unique_ptr<TParsedTokenList>(Formula->Clone(other && cache, cache)), Get_Range(), Options);
  copy->Reserved = Reserved;
  return copy;
}

void TArrayRecord::SaveToStream(IDataStream&, TSaveData&, int32_t) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}

void TArrayRecord::SaveToStream(IDataStream& dataStream, int32_t row, int32_t col, TSaveData& saveData) const {
  dataStream.WriteHeader(static_cast<uint16_t>(RecordId), static_cast<uint16_t>(TotalSizeNoHeaders()));
  dataStream.WriteRow(row);
  // Only the size of the stored range counts here: three rows written at row 10 give 10 and 12.
  dataStream.WriteRow(row + Get_RowCount() - 1);
  dataStream.WriteColByte(col);
  dataStream.WriteColByte(col + Get_ColCount() - 1);
  dataStream.Write16(static_cast<uint16_t>(Options));
  static constexpr uint8_t zeros[4] = {0, 0, 0, 0};
  // The bytes read are written back only while the formula has not been recalculated; otherwise,
  // or without exactly four of them, zeros fill the field.
  if (Recalculated || Reserved.size() != 4)
    dataStream.Write(std::span<const uint8_t>(zeros, 4), 4);
  else
    dataStream.Write(Reserved, 4);
  TFormulaBiff8::Write(saveData.Globals, dataStream, *Formula, row);
}

// The 14 bytes are rows, columns, options, reserved bytes and token length. The sum goes into the
// record header, so it has to match what SaveToStream writes.
int32_t TArrayRecord::TotalSizeNoHeaders() const { return 14 + TFormulaBiff8::Size(*Formula); }

void TArrayRecord::MoveTo(int32_t row, int32_t col) {
  // The last row and column are worked out before the first ones are overwritten: rows 2 to 4
  // moved to 10 become 10 to 12.
  LastRow = row + (LastRow - FirstRow);
  LastCol = col + (LastCol - FirstCol);
  FirstRow = row;
  FirstCol = col;
}

} // namespace sarvex
