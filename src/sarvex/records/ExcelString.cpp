/*
 * Reads BIFF8 strings out of record bodies, builds them from text for writing, and lays them out
 * as bytes again. Reading goes in stored order: count, option byte, the optional run count and
 * phonetic size, the characters, then the two blocks those sizes announced. The caller's record
 * and pos are passed by reference and move along, so after a string that crosses pieces they point
 * into a later piece. TotalSize and CopyToPtr describe the same layout and have to change
 * together.
 */
#include "sarvex/records/ExcelString.h"

#include <algorithm>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
// Only the characters are hashed, so strings that differ just in runs or flags share a hash and
// are told apart by Equals.
void ComputeHash(TExcelString& s) { s.Hash = SarvexHash(std::u16string_view(s.Text)); }

uint8_t ReadByte(TxBaseRecord*& record, int32_t& pos) {
  uint8_t b = 0;
  BitOps::ReadMem(record, pos, &b, 0, 1, nullptr);
  return b;
}
} // namespace

TExcelString TExcelString::Create(int32_t lengthSize, TxBaseRecord*& record, int32_t& pos, bool readData) {
  TExcelString s;
  s.LengthSize = lengthSize;
  uint8_t countBytes[2] = {0, 0};
  BitOps::ReadMem(record, pos, countBytes, 0, lengthSize, nullptr);
  // The count is in characters, not bytes, and is stored low byte first: bytes 2C 01 give 300.
  const int32_t count = lengthSize == 2 ? countBytes[0] | (countBytes[1] << 8) : countBytes[0];
  // A LABEL record may store an empty string without its option byte.
  if (count == 0 && !record->Continue && record->Data.size() == 8) return s;
  s.OptionFlags = ReadByte(record, pos);
  if (s.Get_HasRichText()) {
    uint8_t runs[2];
    BitOps::ReadMem(record, pos, runs, 0, 2, nullptr);
    // The file stores the number of runs and each takes 4 bytes, so 3 runs make a block of 12.
    s.RichTextSize = 4 * (runs[0] | (runs[1] << 8));
  }
  if (s.Get_HasFarInfo()) {
    uint8_t size[4];
    BitOps::ReadMem(record, pos, size, 0, 4, nullptr);
    const uint32_t far = size[0] | (size[1] << 8) | (size[2] << 16) | (static_cast<uint32_t>(size[3]) << 24);
    // The size is kept in a signed 32-bit field, so anything above 0x7FFFFFFF is refused instead
    // of turning negative.
    if (far > 0x7FFFFFFFu) throw ERangeError(u"Range check error");
    s.FarInfoSize = static_cast<int32_t>(far);
  }
  uint8_t pieceOptions = s.OptionFlags;
  ReadStr(record, pos, s.Text, pieceOptions, s.OptionFlags, count);
  // Without readData the sizes are still recorded, but the blocks stay empty and pos is left just
  // after the characters.
  if (readData) {
    // The blocks are allocated only once their bytes are known to be there.
    auto readBlock = [&](std::vector<uint8_t>& block, int32_t size) {
      if (size == 0) return;
      int64_t available = static_cast<int64_t>(record->Data.size()) - pos;
      // Piece lengths are added up only until they cover the block, so a size larger than the rest
      // of the chain fails before any allocation.
      for (const TxBaseRecord* p = record->Continue.get(); p && available < size; p = p->Continue.get())
        available += static_cast<int64_t>(p->Data.size());
      if (available < size) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
      block.resize(static_cast<size_t>(size));
      BitOps::ReadMem(record, pos, block.data(), 0, size, nullptr);
    };
    readBlock(s.RichText, s.RichTextSize);
    readBlock(s.FarInfo, s.FarInfoSize);
  }
  ComputeHash(s);
  return s;
}

void TExcelString::ReadStr(TxBaseRecord*& record, int32_t& pos, std::u16string& text, uint8_t& pieceOptions,
                           uint8_t& storedOptions, int64_t count) {
  int64_t left = count;
  // The characters are there or the read fails below, so room for them is not a promise the file
  // can break.
  const int64_t available = static_cast<int64_t>(record->Data.size()) - pos;
  if (available > 0) text.reserve(text.size() + static_cast<size_t>(std::min(count, available)));
  for (;;) {
    int64_t room = static_cast<int64_t>(record->Data.size()) - pos;
    // A pos beyond the end of the piece is an error; exactly at the end is normal and leads to the
    // next piece.
    if (room < 0) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
    if (room == 0 && left > 0) {
      if (!record->Continue) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
      record = record->Continue.get();
      if (record->Data.empty()) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
      const uint8_t previous = pieceOptions;
      // A new piece begins with an option byte that sets the width for its characters, so one
      // string can mix 1-byte and 2-byte pieces. The characters start after it, at offset 1.
      pieceOptions = record->Data[0];
      pos = 1;
      if ((pieceOptions & 1) && !(storedOptions & 1)) storedOptions = previous | 1;
      room = static_cast<int64_t>(record->Data.size()) - pos;
    }
    const int32_t width = (pieceOptions & 1) ? 2 : 1;
    const int64_t need = left * width;
    int64_t take = std::min(room, need);
    // Only whole characters are taken: with 5 bytes of room and 4 wide characters left, take is 4
    // and the odd byte raises the error below.
    take -= take % width;
    const uint8_t* p = record->Data.data() + pos;
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(take / width));
    char16_t* out = text.data() + start;
    if (width == 1) {
      for (int64_t i = 0; i < take; ++i) out[i] = p[i];
    } else {
      for (int64_t i = 0; i < take; i += 2) out[i / 2] = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    }
    pos += static_cast<int32_t>(take);
    left -= take / width;
    if (left == 0) return;
    // A 2-byte character cut by the end of a piece cannot be read.
    if (room - take != 0) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  }
}

TExcelString TExcelString::Create(int32_t lengthSize, std::u16string text, std::span<const uint8_t> runs,
                                  bool forceWide) {
  // A 1-byte count cannot express more than 255 characters.
  if (lengthSize == 1 && text.size() > 255) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
  TExcelString s;
  s.LengthSize = lengthSize;
  s.OptionFlags = forceWide || IsWide(text) ? 0x01 : 0;
  if (!runs.empty()) {
    s.OptionFlags |= 0x08;
    s.RichText.assign(runs.begin(), runs.end());
    // The size is in bytes here, and CopyToPtr divides it by 4 to get the run count, so runs must
    // come as whole 4-byte entries.
    s.RichTextSize = static_cast<int32_t>(runs.size());
  }
  s.Text = std::move(text);
  ComputeHash(s);
  return s;
}

TExcelString TExcelString::Create(TExcelFile& workbook, int32_t lengthSize, std::u16string text,
                                  std::span<const TRTFRun> runs, bool forceWide) {
  // Checked before the runs are converted, so a text that is too long never gets as far as the
  // workbook's fonts.
  if (lengthSize == 1 && text.size() > 255) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
  const std::vector<uint8_t> raw = runs.empty() ? std::vector<uint8_t>() : TRTFRun::ToRawByteArray(workbook, runs);
  return Create(lengthSize, std::move(text), raw, forceWide);
}

int32_t TExcelString::TotalSize() const {
  // Summed in 64 bits so the overflow test below can work. Three narrow characters with a 2-byte
  // count take 3 + 2 + 1 = 6 bytes; two runs add 2 + 8 and make it 16.
  int64_t size = static_cast<int64_t>(Text.size()) * Get_CharSize() + LengthSize + 1;
  if (Get_HasRichText()) size += 2 + RichTextSize;
  if (Get_HasFarInfo()) size += 4 + static_cast<int64_t>(FarInfoSize);
  if (size > 0x7FFFFFFF) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(size);
}

void TExcelString::CopyToPtr(std::span<uint8_t> dest, int32_t pos, bool writeLength) const {
  // Room for the whole string is checked once up front; the writes that follow rely on it.
  const int32_t needed = TotalSize() - (writeLength ? 0 : LengthSize);
  if (pos < 0 || static_cast<size_t>(pos) + needed > dest.size()) throw ERangeError(u"Range check error");
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) dest[pos++] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (writeLength) put(static_cast<uint32_t>(Text.size()), LengthSize);
  put(OptionFlags, 1);
  if (Get_HasRichText()) put(static_cast<uint32_t>(RichTextSize / 4), 2);
  if (Get_HasFarInfo()) put(static_cast<uint32_t>(FarInfoSize), 4);
  if (Get_CharSize() == 1) {
    // Fails when the text holds a character above 0xFF while the width bit is clear.
    if (!CompressUnicode(Text, dest, pos)) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
    pos += static_cast<int32_t>(Text.size());
  } else {
    for (char16_t c : Text) put(c, 2);
  }
  if (Get_HasRichText()) {
    // A string read without its blocks has a size but no bytes, so the copy is limited to what is
    // held, while pos still advances by the full size.
    std::copy_n(RichText.begin(), std::min<size_t>(RichText.size(), RichTextSize), dest.begin() + pos);
    pos += RichTextSize;
  }
  if (Get_HasFarInfo()) std::copy_n(FarInfo.begin(), std::min<size_t>(FarInfo.size(), FarInfoSize), dest.begin() + pos);
}

bool TExcelString::Equals(const TExcelString& other) const {
  // The flags take part, so the same text stored narrow and wide is not equal. LengthSize does
  // not: a string read with a 1-byte count can equal one read with a 2-byte count.
  return OptionFlags == other.OptionFlags && Text == other.Text && RichTextSize == other.RichTextSize &&
         FarInfoSize == other.FarInfoSize && RichText == other.RichText && FarInfo == other.FarInfo;
}

void TExcelString::Dispose() {
  RichText.clear();
  FarInfo.clear();
  RichTextSize = 0;
  FarInfoSize = 0;
}

bool TExcelString::IsWide(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// The caller provides text.size() bytes from pos. On false, the characters before the wide one
// have already been written.
bool TExcelString::CompressUnicode(std::u16string_view text, std::span<uint8_t> dest, int32_t pos) {
  for (char16_t c : text) {
    if (c > 0xFF) return false;
    dest[pos++] = static_cast<uint8_t>(c);
  }
  return true;
}

} // namespace sarvex
