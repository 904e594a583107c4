/*
 * Reads, holds and writes the text of a drawing object: a main record with fixed fields and an
 * optional linked formula, then continuation records with the characters and the formatting runs.
 * Loading clears the object, takes the fixed fields and walks the chain of continuations, keeping
 * what is left over in RemainingData. Saving rebuilds the pieces from the text and a normalised
 * run list, which the size calculation shares. Changes to cells and sheets affect only the linked
 * formula.
 */
#include "sarvex/drawing/Txo.h"

#include <algorithm>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/workbook/DrawingLayer.h"

namespace sarvex {

namespace {

[[noreturn]] void TxoInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// The size goes into a 16-bit header field, so callers must already have split the body into
// pieces that fit.
void WriteRecord(IDataStream& dataStream, int32_t id, const std::vector<uint8_t>& body) {
  dataStream.WriteHeader(static_cast<uint16_t>(id), static_cast<uint16_t>(body.size()));
  if (!body.empty()) dataStream.Write(body, static_cast<int32_t>(body.size()));
}

} // namespace

// ReadText appends to Text and Runs, so loading into a used object depends on this reset. Reserved
// must stay at six bytes, or SaveToStream raises.
void TTXO::Clear() {
  Options = 0x0212;
  Rotation = 0;
  Reserved.assign(6, 0);
  Text.clear();
  Runs.clear();
  FontForEmpty = 0;
  LinkedFormula.reset();
  RemainingData.reset();
}

std::unique_ptr<TBaseClientData> TTXO::DoCopyTo(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TTXO>();
  copy->Options = Options;
  copy->Rotation = Rotation;
  copy->Text = Text;
  copy->Runs = Runs;
  copy->FontForEmpty = FontForEmpty;
  if (LinkedFormula) copy->LinkedFormula = LinkedFormula->Clone(sheetInfo);
  return copy;
}

// Without a sheet there is nothing to resolve the formula against, and the link stays as it is.
void TTXO::ArrangeCopyRange(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo) {
  if (sheetInfo) WithLink([&](TFmlaObjSubrecord& link) { link.ArrangeCopyRange(rowOfs, colOfs, *sheetInfo); });
}

void TTXO::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                              TSheetInfo& sheetInfo) {
  WithLink([&](TFmlaObjSubrecord& link) { link.ArrangeInsertRange(range, rowCount, colCount, sheetInfo); });
}

void TTXO::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  WithLink([&](TFmlaObjSubrecord& link) { link.ArrangeMoveRange(range, newRow, newCol, sheetInfo); });
}

void TTXO::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  WithLink([&](TFmlaObjSubrecord& link) { link.UpdateDeletedRanges(deletedRanges); });
}

void TTXO::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  WithLink([&](TFmlaObjSubrecord& link) { link.ArrangeCopySheet(sheetInfo); });
}

// The record's codes are ordered differently from the API's values: 1, 2 and 3 read as 3, 1 and 2.
// Unknown codes read as 0, while the stored word is kept and written back.
int32_t TTXO::Get_TextRotation() const {
  switch (Rotation) {
  case 1: return 3;
  case 2: return 1;
  case 3: return 2;
  default: return 0;
  }
}

void TTXO::Set_TextRotation(int32_t value) {
  // The inverse of Get_TextRotation: value 1 stores code 2, which reads back as 1. A value outside
  // 0 to 3 leaves the rotation unchanged.
  static constexpr int32_t Codes[] = {0, 2, 3, 1};
  if (value >= 0 && value <= 3) Rotation = Codes[value];
}

void TTXO::LoadFromStream(TBaseRecordLoader&, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> record) {
  Clear();
  const std::vector<uint8_t>& d = record->Data;
  // The fixed fields take 16 bytes and the formula size word another two, which is present even
  // without a formula.
  if (d.size() < 18) TxoInvalid();
  Options = BitOps::GetWord(d, 0);
  Rotation = BitOps::GetWord(d, 2);
  Reserved.assign(d.begin() + 4, d.begin() + 10);
  FontForEmpty = BitOps::GetWord(d, 14);
  if (BitOps::GetWord(d, 16) != 0) {
    // Reading starts at the size word itself, not behind it, since the size belongs to the formula
    // block.
    int32_t pos = 16;
    LinkedFormula = TObjFormula::Read(globals, nullptr, d, pos);
  }
  ReadText(std::move(record->Continue), BitOps::GetWord(d, 10), BitOps::GetWord(d, 12));
}

void TTXO::ReadText(std::unique_ptr<TContinueRecord> chain, int32_t length, int32_t runBytes) {
  if (!chain) return;
  // With no characters there are no text or run pieces either, so the whole chain belongs to what
  // follows.
  if (length == 0) {
    RemainingData = std::move(chain);
    return;
  }
  // The characters: each piece starts with its option byte (bit 0: two bytes a character).
  std::unique_ptr<TContinueRecord> piece = std::move(chain);
  Text.reserve(static_cast<size_t>(length));
  while (static_cast<int32_t>(Text.size()) < length) {
    // The chain must not end before the promised length. An empty piece is refused because its
    // option byte is read next.
    if (!piece || piece->Id != TDrawingRecordId::Continue || piece->Data.empty()) TxoInvalid();
    const std::vector<uint8_t>& d = piece->Data;
    // Decided anew for each piece, so one text may mix one-byte and two-byte pieces.
    const bool wide = (d[0] & 1) != 0;
    const size_t width = wide ? 2 : 1;
    size_t at = 1;
    while (static_cast<int32_t>(Text.size()) < length && at + width <= d.size()) {
      Text.push_back(wide ? static_cast<char16_t>(d[at] | (d[at + 1] << 8)) : static_cast<char16_t>(d[at]));
      at += width;
    }
    // The next piece is detached first, because assigning to piece destroys the current one
    // together with the data d refers to.
    std::unique_ptr<TContinueRecord> next = std::move(piece->Continue);
    piece = std::move(next);
  }
  // The runs, 8 bytes each, from the next piece on.
  const int32_t runCount = runBytes / 8;
  // Lives across pieces, so a run may be split, with 5 bytes at the end of one piece and 3 at the
  // start of the next. Run pieces carry no option byte.
  std::vector<uint8_t> entry;
  Runs.reserve(static_cast<size_t>(runCount));
  while (static_cast<int32_t>(Runs.size()) < runCount) {
    if (!piece || piece->Id != TDrawingRecordId::Continue) TxoInvalid();
    for (size_t at = 0; static_cast<int32_t>(Runs.size()) < runCount && at < piece->Data.size(); ++at) {
      entry.push_back(piece->Data[at]);
      if (entry.size() == 8) {
        Runs.push_back({BitOps::GetWord(entry, 0), BitOps::GetWord(entry, 2),
                        static_cast<uint32_t>(BitOps::GetCardinal(entry, 4))});
        entry.clear();
      }
    }
    std::unique_ptr<TContinueRecord> next = std::move(piece->Continue);
    piece = std::move(next);
  }
  // What follows carries on the drawing.
  RemainingData = std::move(piece);
}

// Makes the run list cover the text exactly. With 5 characters and runs at 2 and 9, the run at 9
// is dropped and runs at 0 and 5 are added, giving 0, 2, 5. Runs must be in ascending order, as
// only the first and last are examined.
std::vector<TTXORun> TTXO::RunsToWrite() const {
  const int32_t n = static_cast<int32_t>(Text.size());
  std::vector<TTXORun> result;
  for (const TTXORun& run : Runs)
    if (run.FirstChar <= n) result.push_back(run);
  if (result.empty() || result.front().FirstChar != 0) result.insert(result.begin(), TTXORun{0, 0, 0});
  if (result.back().FirstChar != n) result.push_back(TTXORun{n, 0, 0});
  return result;
}

std::vector<std::vector<uint8_t>> TTXO::TextRecords() const {
  std::vector<std::vector<uint8_t>> records;
  if (Text.empty()) return records;
  // The length and the run positions are words: a longer text cannot be stored whole.
  if (Text.size() > 0xFFFF) XlsMessages::ThrowException(XlsErr{15});
  // One character above 0xFF makes every piece two bytes wide.
  const bool wide = std::any_of(Text.begin(), Text.end(), [](char16_t c) { return c > 0xFF; });
  const size_t width = wide ? 2 : 1;
  // One byte of each record is set aside for the option byte.
  const size_t perRecord = (MaxRecordData - 1) / width;
  // Each piece ends on a whole character: a surrogate pair never straddles two records.
  for (size_t from = 0, count = 0; from < Text.size(); from += count) {
    // May be less than perRecord when a pair would be cut, so the loop advances by the actual
    // count.
    count = WholeCharacterPiece(std::u16string_view(Text).substr(from), perRecord);
    std::vector<uint8_t> body;
    body.reserve(1 + count * width);
    body.push_back(wide ? 1 : 0);
    for (size_t i = from; i < from + count; ++i) {
      body.push_back(static_cast<uint8_t>(Text[i]));
      if (wide) body.push_back(static_cast<uint8_t>(Text[i] >> 8));
    }
    records.push_back(std::move(body));
  }
  const std::vector<TTXORun> runs = RunsToWrite();
  // Rounded down to whole runs, so none is split between records when writing.
  constexpr size_t RunsPerRecord = MaxRecordData / 8;
  for (size_t from = 0; from < runs.size(); from += RunsPerRecord) {
    const size_t count = std::min(RunsPerRecord, runs.size() - from);
    std::vector<uint8_t> body(count * 8, 0);
    for (size_t i = 0; i < count; ++i) {
      BitOps::SetWord(body, static_cast<int32_t>(i * 8), runs[from + i].FirstChar);
      BitOps::SetWord(body, static_cast<int32_t>(i * 8 + 2), runs[from + i].FontWord);
      BitOps::SetCardinal(body, static_cast<int32_t>(i * 8 + 4), runs[from + i].Reserved);
    }
    records.push_back(std::move(body));
  }
  return records;
}

void TTXO::SaveToStream(IDataStream& dataStream, TSaveData&) const {
  if (Reserved.size() != 6) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Without a formula only its zero size word is written, hence 2.
  const int32_t formulaSize = LinkedFormula ? LinkedFormula->BlockSize() : 2;
  // The 16 bytes are five words and the six reserved bytes.
  dataStream.WriteHeader(TDrawingRecordId::Txo, static_cast<uint16_t>(16 + formulaSize));
  dataStream.Write16(static_cast<uint16_t>(Options));
  dataStream.Write16(static_cast<uint16_t>(Rotation));
  dataStream.Write(Reserved, 6);
  const int32_t n = static_cast<int32_t>(Text.size());
  dataStream.Write16(static_cast<uint16_t>(n));
  // Must equal the bytes of run data that TextRecords produces, since a reader finds the end of
  // the runs by it. Both take the list from RunsToWrite.
  const size_t runBytes = n > 0 ? RunsToWrite().size() * 8 : 0;
  // The run size is a word: more runs than it counts cannot be stored.
  if (runBytes > 0xFFFF) XlsMessages::ThrowException(XlsErr::ErrInternal);
  dataStream.Write16(static_cast<uint16_t>(runBytes));
  dataStream.Write16(static_cast<uint16_t>(FontForEmpty));
  if (LinkedFormula)
    LinkedFormula->Write(dataStream);
  else
    dataStream.Write16(0);
  for (const std::vector<uint8_t>& body : TextRecords()) WriteRecord(dataStream, TDrawingRecordId::Continue, body);
}

// Must follow SaveToStream: 20 is the 4-byte header plus 16 fixed bytes, and each continuation
// adds its own 4. Five one-byte characters without runs or formula take 22 + (4 + 6) + (4 + 16) =
// 52, as two runs are added on writing. The records are built just to be measured, so a text that
// is too long raises here as well.
int64_t TTXO::TotalSize(TExcelFile*) const {
  int64_t size = 20 + (LinkedFormula ? LinkedFormula->BlockSize() : 2);
  for (const std::vector<uint8_t>& body : TextRecords()) size += 4 + static_cast<int64_t>(body.size());
  return size;
}

} // namespace sarvex
