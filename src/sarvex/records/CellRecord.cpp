/*
 * Holds the values of cells and turns them into BIFF8, XLSX and Pocket Excel output. The BIFF8
 * readers take a whole record body, whose first 6 bytes are row, column and format, while
 * SaveToStream never writes those 6. Neighbouring blanks or RK numbers can share one record,
 * written by SaveFirstMul, then SaveMidMul for the cells between, then SaveLastMul.
 * GetNumericValue reports a value as a number together with a kind code and an error code.
 */
#include "sarvex/records/CellRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sarvex/core/RichString.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/CellRecordBytes.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/XlsxCellOutput.h"

namespace sarvex {

namespace {
void RequireSize(std::span<const uint8_t> data, size_t size) {
  // Called before bytes are read at fixed offsets, so a short body raises the invalid-file error
  // instead of being read past its end.
  if (data.size() < size) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

void WriteRowCol(IDataStream& dataStream, int32_t row, int32_t col) {
  // Row in the low half, column in the high half: row 5, column 2 gives 0x00020005. Higher bits
  // are masked off without an error, so the range must be checked elsewhere.
  dataStream.Write32(static_cast<uint32_t>(row & 0xFFFF) | (static_cast<uint32_t>(col & 0xFFFF) << 16));
}
} // namespace

// ---- blank

TBlankRecord* TBlankRecord::Shared() {
  // Built on the first call and handed to every caller, so it must hold nothing that belongs to
  // one cell; the format comes in as an argument when saving.
  static TBlankRecord instance;
  return &instance;
}

// Any other blank is deleted here through the unique_ptr, so it must have been created with new
// and must not be used after the call.
void TBlankRecord::ReleaseRecVirt() {
  if (this != Shared()) {
    std::unique_ptr<TBlankRecord> self(this); // the shared blank is never freed
  }
}

double TBlankRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  // The kinds in these methods are 0 blank, 1 number, 3 text, 4 boolean and 5 error; err is 255
  // when there is no error.
  kind = 0;
  err = 255;
  return 0;
}

void TBlankRecord::SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol,
                                int32_t xf, int32_t recordLength) const {
  // recordLength includes the 4 header bytes, which the header's own size leaves out. Three blanks
  // take 4 bytes of row and column, 3 * 2 of formats and 2 of last column: 12, so recordLength is
  // 16.
  dataStream.WriteHeader(0x00BE, static_cast<uint16_t>(recordLength - 4));
  WriteRowCol(dataStream, row, firstCol);
  dataStream.Write16(static_cast<uint16_t>(saveData.GetBiff8FromCellXF(xf)));
}

void TBlankRecord::SaveMidMul(IDataStream& dataStream, int32_t xf, TSaveData& saveData) const {
  dataStream.Write16(static_cast<uint16_t>(saveData.GetBiff8FromCellXF(xf)));
}

void TBlankRecord::SaveLastMul(IDataStream& dataStream, int32_t lastCol, int32_t xf, TSaveData& saveData) const {
  // Checked before the cast to 16 bits below; column 256 raises.
  Biff8Utils::CheckCol(lastCol);
  dataStream.Write16(static_cast<uint16_t>(saveData.GetBiff8FromCellXF(xf)));
  dataStream.Write16(static_cast<uint16_t>(lastCol));
}

// ---- number

std::unique_ptr<TNumberRecord> TNumberRecord::CreateFromBiff8(std::span<const uint8_t> data) {
  return std::make_unique<TNumberRecord>(ValueFromBiff8(data));
}

double TNumberRecord::ValueFromBiff8(std::span<const uint8_t> data) {
  // 6 bytes of cell header and 8 of the double.
  RequireSize(data, 14);
  uint64_t bits = 0;
  // Goes from the highest byte down, so the little-endian value is put together the same way on
  // any host.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[6 + i];
  return std::bit_cast<double>(bits);
}

void TNumberRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  const uint64_t bits = std::bit_cast<uint64_t>(Value);
  // Low half first, matching the order ValueFromBiff8 reads.
  dataStream.Write32(static_cast<uint32_t>(bits));
  dataStream.Write32(static_cast<uint32_t>(bits >> 32));
}

double TNumberRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 1;
  err = 255;
  return Value;
}

// ---- RK

TRKRecord::TRKRecord(double value) {
  // Raises for a value that has no exact RK form, such as 1.0 / 3; call EncodeRK first when that
  // can happen.
  if (!EncodeRK(value, RK)) TVevMessages::ThrowException(VevErr::InvalidCellValue, {value});
}

std::unique_ptr<TRKRecord> TRKRecord::CreateFromRK(int32_t rk) {
  std::unique_ptr<TRKRecord> r(new TRKRecord());
  // The bits are kept as given, without encoding them again.
  r->RK = rk;
  return r;
}

std::unique_ptr<TRKRecord> TRKRecord::CreateFromBiff8(std::span<const uint8_t> data) {
  RequireSize(data, 10);
  return CreateFromRK(static_cast<int32_t>(BitOps::GetCardinal(data, 6)));
}

// Packs a double into 32 bits, of which the low two are flags: 1 means divided by 100, 2 means a
// whole number. The forms are tried in the order 0, 2, 1, 3, and rk is written only when one fits.
bool TRKRecord::EncodeRK(double value, int32_t& rk) {
  // Also refuses NaN.
  if (!(value >= -1e300 && value <= 1e300)) return false;
  // Turns negative zero into plain zero, which would otherwise be encoded with its sign bit as
  // 0x80000000.
  if (value == 0) value = 0.0;
  // The value itself, in either form it reads back exactly: its top 30 bits when the other 34 are
  // zero, else a whole number of 30 bits.
  constexpr uint64_t lowBits = (uint64_t{1} << 34) - 1;
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  if ((bits & lowBits) == 0) {
    // 1.0 is 0x3FF0000000000000, so rk is 0x3FF00000; both flag bits are zero because the mask
    // covers them.
    rk = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    return true;
  }
  // The range is tested first because converting a double that does not fit an int32_t is
  // undefined. 1000001 has too many significant bits for the form above and becomes 1000001 * 4 +
  // 2 = 4000006.
  if (value >= -536870912.0 && value <= 536870911.0 && static_cast<int32_t>(value) == value) {
    rk = static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(value)) << 2) + 2);
    return true;
  }
  // A hundredfold value, kept only when reading it back (dividing by 100) gives the identical double.
  const double hundredfold = value * 100;
  // Compares bits, not rounded values, so a candidate off by the last bit is refused.
  auto exact = [&](int32_t candidate) { return std::bit_cast<uint64_t>(GetValue(candidate)) == bits; };
  const uint64_t hundredBits = std::bit_cast<uint64_t>(hundredfold);
  if ((hundredBits & lowBits) == 0) {
    // 1.23 * 100 is 123.0, or 0x405EC00000000000, so the candidate is 0x405EC001.
    const int32_t candidate = static_cast<int32_t>(static_cast<uint32_t>(hundredBits >> 32) + 1);
    if (exact(candidate)) {
      rk = candidate;
      return true;
    }
  }
  if (hundredfold >= -536870912.0 && hundredfold <= 536870911.0 && static_cast<int32_t>(hundredfold) == hundredfold) {
    // 12345.67 gives 1234567, and 1234567 * 4 + 3 = 4938271.
    const int32_t candidate = static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(hundredfold)) << 2) + 3);
    if (exact(candidate)) {
      rk = candidate;
      return true;
    }
  }
  // 1.1 ends here: 1.1 * 100 comes out as 110.00000000000001, which fits neither hundredfold form.
  return false;
}

void TRKRecord::SaveFirstMul(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol, int32_t xf,
                             int32_t recordLength, int32_t rk) {
  // Each cell takes 2 bytes of format and 4 of value. Three cells need 4 + 3 * 6 + 2 = 24 bytes,
  // so recordLength is 28.
  dataStream.WriteHeader(0x00BD, static_cast<uint16_t>(recordLength - 4));
  TCellRecordBytes bytes;
  bytes.PutRowCol(row, firstCol);
  bytes.Put16(static_cast<uint32_t>(saveData.GetBiff8FromCellXF(xf)));
  bytes.Put32(static_cast<uint32_t>(rk));
  bytes.WriteTo(dataStream);
}

void TRKRecord::SaveMidMul(IDataStream& dataStream, int32_t xf, TSaveData& saveData, int32_t rk) {
  TCellRecordBytes bytes;
  bytes.Put16(static_cast<uint32_t>(saveData.GetBiff8FromCellXF(xf)));
  bytes.Put32(static_cast<uint32_t>(rk));
  bytes.WriteTo(dataStream);
}

void TRKRecord::SaveLastMul(IDataStream& dataStream, int32_t lastCol, int32_t xf, TSaveData& saveData, int32_t rk) {
  Biff8Utils::CheckCol(lastCol);
  TCellRecordBytes bytes;
  bytes.Put16(static_cast<uint32_t>(saveData.GetBiff8FromCellXF(xf)));
  bytes.Put32(static_cast<uint32_t>(rk));
  bytes.Put16(static_cast<uint32_t>(lastCol));
  bytes.WriteTo(dataStream);
}

void TRKRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const { dataStream.Write32(RK); }

double TRKRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 1;
  err = 255;
  return GetValue(RK);
}

// ---- boolean or error

TVevFormulaErrorValue ErrCodeToVevFormulaErrorValue(uint8_t code) {
  // A code outside the enum becomes #N/A, so callers always get a valid error value.
  return TVevFormulaErrorValueRTTI(code) ? static_cast<TVevFormulaErrorValue>(code) : TVevFormulaErrorValue::ErrNA;
}

std::unique_ptr<TBoolErrRecord> TBoolErrRecord::CreateFromBiff8(std::span<const uint8_t> data) {
  RequireSize(data, 8);
  return std::make_unique<TBoolErrRecord>(data[6], data[7]);
}

void TBoolErrRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  const uint8_t bytes[2] = {Get_SavedValueByte(), ErrorFlag};
  dataStream.Write(bytes, 2);
}

TCellValue TBoolErrRecord::GetValue(TExcelFile*) const {
  if (IsError()) return TCellValue(ErrCodeToVevFormulaErrorValue(ValueByte));
  return TCellValue(Get_BoolValue());
}

double TBoolErrRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  if (IsError()) {
    kind = 5;
    err = static_cast<int32_t>(ErrCodeToVevFormulaErrorValue(ValueByte));
    return 0;
  }
  kind = 4;
  err = 255;
  return Get_BoolValue() ? 1 : 0;
}

// ---- text

TLabelRecord::TLabelRecord(std::vector<uint8_t> data) : Data(std::move(data)) {
  // 6 bytes of cell header and a 2-byte character count. SaveToStream relies on this when it
  // subtracts 6 from the size.
  if (Data.size() < 8) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

void TLabelRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  dataStream.Write(Data, 6, static_cast<int32_t>(Data.size()) - 6);
}

std::u16string TLabelRecord::ReadText(int32_t& endPos) const {
  // The string reader works on records, so the body is wrapped in a temporary one. It has no
  // continuation, and a piece that moved on means the text did not fit.
  TxBaseRecord body(Get_GetId(), Data);
  TxBaseRecord* piece = &body;
  endPos = 6;
  std::u16string text = TExcelString::Create(2, piece, endPos, false).Text;
  if (piece != &body) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  return text;
}

TCellValue TLabelRecord::GetValue(TExcelFile*) const {
  int32_t end = 0;
  return TCellValue(ReadText(end));
}

double TLabelRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 3;
  err = 255;
  int32_t end = 0;
  // Text has no number of its own: the result only tells empty (0) from non-empty (1).
  return ReadText(end).empty() ? 0 : 1;
}

TCellValue TRStringRecord::GetValue(TExcelFile* workbook) const {
  int32_t pos = 0;
  std::u16string text = ReadText(pos);
  // ReadText leaves pos just after the characters, where the formatting runs begin. Without a
  // workbook, or without room for the run count, the plain text is returned.
  if (!workbook || static_cast<size_t>(pos) + 2 > Data.size()) return TCellValue(std::move(text));
  const int64_t runCount = BitOps::GetWord(Data, pos);
  pos += 2;
  // Checked before the span is made: 3 runs need 12 bytes.
  if (static_cast<int64_t>(Data.size()) - pos < runCount * 4) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  const std::span<const uint8_t> runs(Data.data() + pos, static_cast<size_t>(runCount * 4));
  return TCellValue(TRichString::Create(std::move(text), runs, *workbook));
}

void TxLabelRecord::SaveToStream(IDataStream&, TSaveData&, int32_t) const {
  // This kind cannot be written as a BIFF8 cell of its own, so reaching this is an internal error.
  TVevMessages::ThrowException(VevErr::InternalError);
}

double TxLabelRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 3;
  err = 255;
  return Text.empty() ? 0 : 1;
}

// ---- XLSX ----

void TCellRecord::SaveToXlsx(IXlsxCellOutput&, int32_t, bool, const ICellList*) const {
  // The default for records that do not override it: they raise instead of writing an empty cell.
  TVevMessages::ThrowException(VevErr::InternalError);
}

void TNumberRecord::SaveToXlsx(IXlsxCellOutput& output, int32_t, bool, const ICellList*) const {
  // No t attribute is written, since XLSX takes a cell without one as a number.
  output.WriteElement(u"v", Value);
}

void TRKRecord::SaveToXlsx(IXlsxCellOutput& output, int32_t rk) { output.WriteElement(u"v", GetValue(rk)); }

void TBoolErrRecord::SaveToXlsx(IXlsxCellOutput& output, int32_t, bool, const ICellList*) const {
  if (IsError()) {
    // Written before the v element, because an attribute must go into the cell's start tag.
    output.WriteAtt(u"t", u"e");
    output.WriteElement(u"v", TFormulaMessages::ErrString(ErrCodeToVevFormulaErrorValue(ValueByte)));
    return;
  }
  output.WriteAtt(u"t", u"b");
  output.WriteElement(u"v", Get_BoolValue() ? std::u16string_view(u"1") : std::u16string_view(u"0"));
}

void TLabelRecord::SaveToXlsx(IXlsxCellOutput& output, int32_t, bool, const ICellList*) const {
  int32_t end = 0;
  output.WriteAtt(u"t", u"inlineStr");
  output.WriteInlineString(TExcelString::Create(2, ReadText(end), {}, false));
}

// ---- Pocket Excel ----

void PxlCellText(TPxlStream& pxlStream, std::u16string_view text, TPxlSaveData& saveData) {
  constexpr size_t PxlMaxText = 255;
  // Counts each cut text, so the loss can be reported: 300 units are written as the first 255 and
  // add 1.
  if (text.size() > PxlMaxText) ++saveData.CutTexts;
  pxlStream.WriteString16(text.substr(0, std::min(text.size(), PxlMaxText)));
}

void TNumberRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  uint8_t bytes[8];
  std::memcpy(bytes, &Value, 8);
  pxlStream.Write(bytes, 0, 8);
}

void TRKRecord::SaveToPxl(TPxlStream& pxlStream, int32_t rk) {
  // Expanded to the full double, so the output has the same 8-byte form as a number record.
  const double value = GetValue(rk);
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  pxlStream.Write(bytes, 0, 8);
}

void TBoolErrRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  pxlStream.WriteByte(Get_SavedValueByte());
  pxlStream.WriteByte(ErrorFlag);
}

void TLabelRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData& saveData) const {
  int32_t end = 0;
  PxlCellText(pxlStream, ReadText(end), saveData);
}

void TxLabelRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData& saveData) const {
  PxlCellText(pxlStream, Text, saveData);
}

} // namespace sarvex
