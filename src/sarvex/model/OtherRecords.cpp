/*
 * Turns several small worksheet records, among them the tab colour extension and the background
 * picture, from raw bodies into values and back. The readers pick fields out at fixed offsets, and
 * the matching SaveToStream methods write them at the same offsets. The picture record joins its
 * continuation pieces while it is built, then makes its BIFF body on first use in ToBitmap and
 * caches it. TotalSize and SaveToStream both go through that cached body, so the size announced
 * and the bytes written agree.
 */
#include "sarvex/model/OtherRecords.h"

#include <algorithm>
#include <cstring>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/Biff8Text.h"
#include "sarvex/model/ExcelString.h"
#include "sarvex/model/SaveData.h"

namespace sarvex {

bool TQSIRecord::IsQuery(int32_t recordId) {
  switch (recordId) {
  case 0x00CD: case 0x00DC: case 0x01AD: case 0x0802: case 0x0803: case 0x0804: case 0x0805: case 0x0806:
  case 0x0807: case 0x080A: case 0x0864: case 0x0895:
    return true;
  default:
    return false;
  }
}

namespace {
// Get_SheetName reads this layout back: a two-byte character count, the option byte, then the
// characters.
std::vector<uint8_t> CodeNameBody(std::u16string_view name) {
  std::vector<uint8_t> body;
  AppendBiff8Text(body, name, 2);
  return body;
}
} // namespace

TCodeNameRecord::TCodeNameRecord(std::u16string_view name) : TRawRecordOf(RecordId, CodeNameBody(name)) {}

std::u16string TCodeNameRecord::Get_SheetName() const {
  // The characters may run on into continuation pieces.
  if (Data.size() < 3) return {};
  const int64_t count = static_cast<int64_t>(SafeWord(Data, 0));
  TxBaseRecord* record = const_cast<TCodeNameRecord*>(this);
  int32_t pos = 2;
  std::u16string text;
  uint8_t options = Data[2];
  uint8_t stored = options;
  ++pos;
  try {
    TExcelString::ReadStr(record, pos, text, options, stored, count);
  } catch (const ERangeError&) {
    // Running out of characters is reported as an invalid file, so callers do not have to handle
    // the range error themselves.
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  return text;
}

TInterfaceHdrRecord::TInterfaceHdrRecord(int32_t id, std::vector<uint8_t> data,
                                         std::unique_ptr<TContinueRecord>& continuation)
    : TRawRecordOf(id, std::move(data), continuation) {
  // A record built with an empty body gets two default bytes; SaveToStream takes its length from
  // Data, so such a record is written with a two-byte body.
  if (Data.empty()) Data = {0xB0, 0x04};
}

TInterfaceHdrRecord::TInterfaceHdrRecord(int32_t id, std::vector<uint8_t> data) : TRawRecordOf(id, std::move(data)) {
  if (Data.empty()) Data = {0xB0, 0x04};
}

void TInterfaceHdrRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(Data.size()));
  dataStream.WriteRaw(Data, static_cast<int32_t>(Data.size()));
}

TSheetExtRecord::TSheetExtRecord(int32_t id, std::span<const uint8_t> data) : FId(id) {
  const std::vector<uint8_t> body(data.begin(), data.end());
  // The palette index in the low seven bits at offset 16 is the fallback colour. A body shorter
  // than BodySize stops right after it and leaves both flags untouched.
  const uint32_t index = SafeWord(body, 16) & 0x7F;
  FTabColor = TExcelColor::FromBiff8ColorIndex(index);
  if (body.size() < BodySize) return;
  // The full colour at offset 24 counts only when the index repeated at 20 agrees with the one at
  // 16; otherwise the palette colour stays.
  if ((SafeWord(body, 20) & 0x7F) == index) FTabColor = TExcelColor::FromBiff8(body, 24, 32, -1, false, 28, 28);
  Calculated = (body[20] & 0x80) != 0;
  // Bit 0 of byte 21 is bit 8 of the little-endian value at offset 20, the 0x100 that SaveToStream
  // sets.
  NotPublished = (body[21] & 0x01) != 0;
}

TSheetExtRecord::TSheetExtRecord(const TExcelColor& tabColor) : FTabColor(tabColor) {}

void TSheetExtRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  int32_t index = FTabColor.GetBiff8ColorIndex(saveData.Workbook, TAutomaticColor::None);
  // An index outside 8 to 63 is written as 0x7F, which still fits the seven bits the constructor
  // masks out.
  if (index < 8 || index > 63) index = 0x7F;
  uint32_t type = 0, value = 0;
  switch (FTabColor.ColorType()) {
  case TColorType::Automatic: type = 0; break;
  case TColorType::Indexed: type = 1; value = static_cast<uint32_t>(index); break;
  case TColorType::RGB: {
    type = 2;
    const uint32_t rgb = FTabColor.RGB();
    // Swaps the first and third colour bytes and fills the top one: 0x112233 becomes 0xFF332211.
    value = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
    break;
  }
  case TColorType::Theme: type = 3; value = static_cast<uint32_t>(FTabColor.Theme()); break;
  default: XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  // The order of these writes is the layout the constructor reads. Id, zeros and size fill offsets
  // 0 to 15, then come the indexes at 16 and 20, the type at 24, the value at 28 and the tint at
  // 32, 40 bytes in all.
  dataStream.WriteHeader(RecordId, BodySize);
  dataStream.Write16(RecordId);
  const uint8_t zeros[10] = {};
  dataStream.Write(zeros, 0, 10);
  dataStream.Write32(static_cast<uint32_t>(BodySize));
  dataStream.Write32(static_cast<uint32_t>(index));
  dataStream.Write32(static_cast<uint32_t>(index) | (Calculated ? 0x80u : 0) | (NotPublished ? 0x100u : 0));
  dataStream.Write32(type);
  dataStream.Write32(value);
  uint8_t tint[8];
  const double t = FTabColor.Tint();
  std::memcpy(tint, &t, 8);
  dataStream.Write(tint, 0, 8);
}

} // namespace sarvex

namespace sarvex {

TBgPicRecord::TBgPicRecord(int32_t, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
    : FData(std::move(data)), FFromFile(true), FImageType(TXlsImgType::Bmp) {
  // Taking over the chain frees the pieces when the constructor ends; LoadContinues has copied
  // their bytes into FData by then.
  const std::unique_ptr<TContinueRecord> chain = std::move(continuation);
  if (FData.size() < HeaderSize) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // The length stored at offset 4 leaves out the header, so it is added to compare with FData,
  // which includes it.
  FBufferLength = BitOps::GetCardinal(FData, 4) + HeaderSize;
  LoadContinues(chain.get());
}

// The length comes from FData because picture has been moved from; this needs FData to be declared
// before FBufferLength.
TBgPicRecord::TBgPicRecord(TXlsImgType imageType, std::vector<uint8_t> picture)
    : FData(std::move(picture)), FBufferLength(static_cast<int64_t>(FData.size())), FImageType(imageType) {}

void TBgPicRecord::LoadContinues(const TContinueRecord* first) {
  for (const TContinueRecord* piece = first; piece; piece = piece->Continue.get()) {
    // The pieces fill a buffer of the declared size; more than it holds is a broken record.
    if (static_cast<int64_t>(FData.size() + piece->Data.size()) > FBufferLength)
      XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    FData.insert(FData.end(), piece->Data.begin(), piece->Data.end());
  }
  // Catches a first body that is already too long when no pieces follow. Too few bytes are
  // accepted here and dealt with by ToBitmap and GetXlsxData.
  if (static_cast<int64_t>(FData.size()) > FBufferLength) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FBodyMade = false;
}

const std::vector<uint8_t>& TBgPicRecord::ToBitmap() const {
  if (FBodyMade) return FBody;
  if (static_cast<int64_t>(FData.size()) != FBufferLength) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::vector<uint8_t> body;
  if (FFromFile && FImageType == TXlsImgType::Bmp) {
    body = FData;
  } else if (FImageType == TXlsImgType::Bmp && !TImageUtils::Is32BitBitmap(FData, 0)) {
    // The record holds a bitmap without its file header, so even a bitmap given as a file is
    // turned into one with a core header.
    std::vector<uint8_t> dib;
    if (TImageUtils::BmpToDibCoreHeader(FData, dib) && dib.size() <= UINT32_MAX - HeaderSize) {
      body = {9, 0, 1, 0, 0, 0, 0, 0};
      BitOps::SetCardinal(body, 4, static_cast<int64_t>(dib.size()));
      body.insert(body.end(), dib.begin(), dib.end());
    }
  }
  // Any other picture needs an image decoder to become a bitmap; without one nothing is written.
  FBody = std::move(body);
  // An empty result is cached too, so a picture that cannot be converted is tried only once.
  FBodyMade = true;
  return FBody;
}

int32_t TBgPicRecord::TotalSize() const {
  const int64_t length = static_cast<int64_t>(ToBitmap().size());
  if (length == 0) return 0;
  // Rounds up: one byte beyond MaxFirstBody gives one continuation, hence two 4-byte headers. The
  // split must stay the same as in SaveToStream.
  const int64_t continues = length > MaxFirstBody ? (length - MaxFirstBody + MaxContinueBody - 1) / MaxContinueBody : 0;
  return static_cast<int32_t>(length + 4 * (1 + continues));
}

void TBgPicRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  const std::vector<uint8_t>& body = ToBitmap();
  if (body.empty()) return;
  const int32_t total = static_cast<int32_t>(body.size());
  int32_t pos = std::min(total, MaxFirstBody);
  dataStream.WriteHeader(static_cast<uint16_t>(RecordId), static_cast<uint16_t>(pos));
  dataStream.Write(body, 0, pos);
  while (pos < total) {
    const int32_t n = std::min(total - pos, MaxContinueBody);
    dataStream.WriteHeader(static_cast<uint16_t>(ContinueId), static_cast<uint16_t>(n));
    dataStream.Write(body, pos, n);
    pos += n;
  }
}

std::vector<uint8_t> TBgPicRecord::GetXlsxData(TXlsImgType& imageType) const {
  // A picture supplied in another format goes out unchanged, although ToBitmap makes no BIFF body
  // for it.
  if (!FFromFile && FImageType != TXlsImgType::Bmp) {
    imageType = FImageType;
    return FData;
  }
  std::vector<uint8_t> bitmap;
  if (FFromFile) {
    // An incomplete picture from a file yields Unknown and no bytes here, where ToBitmap throws.
    if (static_cast<int64_t>(FData.size()) != FBufferLength) {
      imageType = TXlsImgType::Unknown;
      return {};
    }
    bitmap = TImageUtils::DibToBmp(FData, HeaderSize);
  } else {
    bitmap = FData;
  }
  imageType = TXlsImgType::Bmp;
  return TImageUtils::ImgConvert(bitmap, imageType);
}

} // namespace sarvex
