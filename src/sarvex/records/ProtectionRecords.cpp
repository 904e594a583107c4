/*
 * Reads and edits protection records directly in their body bytes, and converts protected ranges
 * to and from FEAT records. The flag, hash and user-name setters write into Data at fixed offsets,
 * so the body is always ready to save. Sheet protection keeps its action bits in one word, behind
 * fixed fields that let CreateAndCheck recognise the record when it is read again. For protected
 * ranges, GetProtectedRange, Biff8Size and SaveRecord share one byte layout and must be changed
 * together.
 */
#include "sarvex/records/ProtectionRecords.h"

#include <algorithm>
#include <cstdio>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/records/RecordBody.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {

using RecordBody::PutCardinal;
using RecordBody::PutWord;

// end is exclusive: a body of exactly end bytes passes.
void NeedBody(std::span<const uint8_t> body, size_t end) {
  if (body.size() < end) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

// BIFF8 holds 65536 rows and 256 columns; the last row and column of the large grid map to
// the last ones of BIFF8.
uint16_t ContractRow(int32_t row, bool last) {
  // Has to come before the range check, which would refuse the large grid's last row. Only an
  // area's end edge is mapped; a start edge there raises the error.
  if (last && row == TVevConsts::Get_Max_Rows()) return 0xFFFF;
  if (row < 0 || row > 0xFFFF) XlsMessages::ThrowException(XlsErr{49}, {row + 1, 65536});
  return static_cast<uint16_t>(row);
}

uint16_t ContractCol(int32_t col, bool last) {
  if (last && col == TVevConsts::Get_Max_Columns()) return 0xFF;
  if (col < 0 || col > 0xFF) XlsMessages::ThrowException(XlsErr{50}, {col + 1, 256});
  return static_cast<uint16_t>(col);
}

} // namespace

// Get_Protected accepts only the exact value 1, so no other non-zero value may be written here.
void TBaseProtectRecord::Set_Protected(bool value) { PutWord(Data, 0, value ? 1 : 0); }

void TPasswordHashRecord::SetPassword(std::u16string_view text) {
  // The empty text needs its own case: CalcHash would return 0xCE4B for it, and Get_HasValue would
  // then report a password.
  SetHash(text.empty() ? 0 : TPasswordHash::CalcHash(text));
}

void TPasswordHashRecord::SetHash(uint16_t hash) { PutWord(Data, 0, hash); }

TWriteAccessRecord::TWriteAccessRecord() : TRawRecordOf(RecordId, std::vector<uint8_t>(DefaultBodySize, 0x20)) {
  Set_UserName(u"");
}

std::u16string TWriteAccessRecord::Get_UserName() const {
  // A name needs at least its two length bytes and one flag byte; a shorter body reads as no name.
  if (Data.size() < 3) return {};
  int32_t pos = 0;
  try {
    return ReadBiff8Text(Data, pos, 2);
  } catch (const ERangeError&) {
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
}

void TWriteAccessRecord::Set_UserName(std::u16string_view text) {
  if (text.size() > static_cast<size_t>(MaxUserNameLength)) text = text.substr(0, MaxUserNameLength);
  std::vector<uint8_t> name;
  AppendBiff8Text(name, text, 2);
  // The body grows for a long name but never shrinks, so a record read from a file keeps its
  // length. The fill below then clears what remains of an earlier, longer name.
  if (Data.size() < name.size()) Data.resize(name.size());
  std::copy(name.begin(), name.end(), Data.begin());
  std::fill(Data.begin() + static_cast<std::ptrdiff_t>(name.size()), Data.end(), 0x20);
}

void TWriteAccessRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  if (saveData.ExcludedRecords & TExcludedRecords::WriteAccess) return;
  TxBaseRecord::SaveToStream(dataStream, saveData, row);
}

std::unique_ptr<TFeatHdrRecord> TFeatHdrRecord::CreateAndCheck(int32_t id, std::vector<uint8_t> data,
                                                               std::unique_ptr<TContinueRecord>& continuation) {
  // The size test comes first so that byte 12 exists when it is compared. FillFixedData writes the
  // same 2 there.
  if (data.size() >= 14 && data[12] == 2)
    return std::make_unique<TSheetProtectRecord>(id, std::move(data), continuation);
  return std::make_unique<TFeatHdrRecord>(id, std::move(data), continuation);
}

TSheetProtectRecord::TSheetProtectRecord(int32_t id, std::vector<uint8_t> data,
                                         std::unique_ptr<TContinueRecord>& continuation)
    : TFeatHdrRecord(id, std::move(data), continuation) {
  // Only a short body is repaired. One of 23 bytes or more is kept exactly as read, fixed fields
  // included.
  if (Data.size() < BodySize) {
    Data.resize(BodySize, 0);
    FillFixedData();
  }
}

TSheetProtectRecord::TSheetProtectRecord(int32_t id, std::vector<uint8_t> data) : TFeatHdrRecord(id, std::move(data)) {
  if (Data.size() < BodySize) {
    Data.resize(BodySize, 0);
    FillFixedData();
  }
}

TSheetProtectRecord::TSheetProtectRecord() : TFeatHdrRecord(RecordId, std::vector<uint8_t>(BodySize, 0)) {
  FillFixedData();
}

std::unique_ptr<TBaseRecord> TSheetProtectRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TSheetProtectRecord>();
  CopyBaseTo(*copy);
  return copy;
}

// Needs a body of at least 19 bytes. It leaves bytes 2 to 10 and the action bits from offset 19 on
// untouched, so bits already present in a short body survive.
void TSheetProtectRecord::FillFixedData() {
  PutWord(Data, 0, RecordId);
  Data[11] = 0x00;
  Data[12] = 0x02;
  Data[13] = 0x00;
  Data[14] = 0x01;
  PutCardinal(Data, 15, 0xFFFFFFFFu);
}

// Changes one bit and keeps the others: setting bit 3 in 0x0001 gives 0x0009. Only bits 0 to 15
// can be stored, as the mask drops higher ones.
void TSheetProtectRecord::SetProtect(int32_t bit, bool value) {
  uint32_t w = SafeWord(Data, 19);
  if (value)
    w |= 1u << bit;
  else
    w &= ~(1u << bit);
  PutWord(Data, 19, w & 0xFFFF);
}

bool TSheetProtectUserRangesRecord::IsProtectUserRangeRecord(std::span<const uint8_t> body) {
  // Both words are compared low byte first, and the size test guards the reads up to offset 13.
  return body.size() >= 14 && (body[0] | (body[1] << 8)) == RecordId && (body[12] | (body[13] << 8)) == 2;
}

TProtectedRange TSheetProtectUserRangesRecord::GetProtectedRange(std::span<const uint8_t> body) {
  std::vector<uint8_t> data(body.begin(), body.end());
  NeedBody(body, 27);
  const int32_t cref = static_cast<int32_t>(SafeWord(data, 19));
  // Covers the areas and the 8 bytes after them, so the reads in the loop and of the hash stay
  // inside the body. With two areas, they start at 27 and 35, the hash is at 47 and the name at
  // 51.
  NeedBody(body, 27 + 8 * static_cast<size_t>(cref) + 8);
  TProtectedRange range;
  std::vector<TXlsCellRange> cells;
  for (int32_t i = 0; i < cref; ++i) {
    const size_t p = 27 + 8 * static_cast<size_t>(i);
    int32_t lastRow = static_cast<int32_t>(SafeWord(data, p + 2));
    int32_t lastCol = static_cast<int32_t>(SafeWord(data, p + 6));
    // Undoes ContractRow and ContractCol. It must happen before the corners are put in order,
    // since it can change which one is larger.
    if (lastRow == 0xFFFF) lastRow = TVevConsts::Get_Max_Rows();
    if (lastCol == 0xFF) lastCol = TVevConsts::Get_Max_Columns();
    const int32_t firstRow = static_cast<int32_t>(SafeWord(data, p));
    const int32_t firstCol = static_cast<int32_t>(SafeWord(data, p + 4));
    // A reversed area covers the same cells put in order.
    cells.emplace_back(std::min(firstRow, lastRow), std::min(firstCol, lastCol), std::max(firstRow, lastRow),
                       std::max(firstCol, lastCol));
  }
  if (!cells.empty()) range.Set_Ranges(cells);
  const size_t after = 27 + 8 * static_cast<size_t>(cref);
  const uint32_t hash = SafeCardinal(data, after + 4);
  if (hash != 0) {
    char buf[16];
    // Writes at least four hexadecimal digits, so 0x4B becomes "004B"; SaveRecord parses this text
    // back. A zero hash leaves the range without one.
    std::snprintf(buf, sizeof buf, "%04X", hash);
    range.Set_PasswordHash(std::u16string(buf, buf + std::char_traits<char>::length(buf)));
  }
  int32_t pos = static_cast<int32_t>(after + 8);
  try {
    range.Name = ReadBiff8Text(body, pos, 2);
  } catch (const ERangeError&) {
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  // ReadBiff8Text has moved pos past the name; whatever is left is the security descriptor.
  if (static_cast<size_t>(pos) < body.size()) range.Set_SecurityDescriptorXLS(body.subspan(static_cast<size_t>(pos)));
  return range;
}

int32_t TSheetProtectUserRangesRecord::Biff8Size(const TProtectedRange& range) {
  // 31 is the 4-byte header plus the 27 bytes before the areas, and 8 is the descriptor flag and
  // the hash after them. One area therefore gives 47 bytes before name and descriptor.
  return 31 + 8 + 8 * static_cast<int32_t>(range.Get_Ranges().size()) + Biff8TextSize(range.Name, 2) +
         static_cast<int32_t>(range.Get_SecurityDescriptorXLS().size());
}

void TSheetProtectUserRangesRecord::SaveRecord(IDataStream& dataStream, const TProtectedRange& range) {
  const int32_t size = Biff8Size(range);
  CheckRecordBodySize(static_cast<size_t>(size - 4));
  // Everything is checked and converted before the first byte goes out.
  std::vector<uint16_t> cells;
  for (const TXlsCellRange& r : range.Get_Ranges()) {
    cells.push_back(ContractRow(r.Top, false));
    cells.push_back(ContractRow(r.Bottom, true));
    cells.push_back(ContractCol(r.Left, false));
    cells.push_back(ContractCol(r.Right, true));
  }
  uint32_t hash = 0;
  if (!range.Get_PasswordHash().empty()) {
    const int64_t v = VevMisc::HexToNumber(range.Get_PasswordHash());
    // Raised before the header is written, so a bad hash text leaves no partial record in the
    // stream.
    if (v < 0 || v > 0xFFFFFFFFLL) throw ERangeError(u"Range check error");
    hash = static_cast<uint32_t>(v);
  }
  std::vector<uint8_t> title;
  AppendBiff8Text(title, range.Name, 2);

  // The length field excludes the 4-byte header itself.
  dataStream.WriteHeader(RecordId, static_cast<uint16_t>(size - 4));
  dataStream.Write32(static_cast<uint32_t>(RecordId));
  const uint8_t zeros[8] = {};
  dataStream.Write(zeros, 0, 8);
  // Lands at body offset 12, where IsProtectUserRangeRecord looks for it; the area count below
  // lands at 19.
  dataStream.Write16(2);
  dataStream.Write(zeros, 0, 5);
  dataStream.Write16(static_cast<uint16_t>(range.Get_Ranges().size()));
  dataStream.Write(zeros, 0, 6);
  for (uint16_t v : cells) dataStream.Write16(v);
  const auto& sd = range.Get_SecurityDescriptorXLS();
  dataStream.Write32(static_cast<uint32_t>(sd.empty() ? 0 : 1));
  dataStream.Write32(hash);
  dataStream.Write(title, static_cast<int32_t>(title.size()));
  if (!sd.empty()) dataStream.Write(sd, static_cast<int32_t>(sd.size()));
}

} // namespace sarvex
