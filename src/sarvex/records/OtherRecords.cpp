/*
 * Converts a few BIFF8 records between stored bytes and usable values: code names, the code page,
 * the interface header, the tab colour and the background picture. The picture takes up most of
 * the code. FData holds either a record body or a picture file; ToBitmap derives the body to
 * write, while GetXlsxData and GetPicture turn the bytes back into picture files. SaveToStream and
 * TotalSize both work from ToBitmap, so the size announced matches the bytes written. The two
 * derived forms are cached in mutable members, and LoadContinues drops them when it changes FData.
 */
#include "sarvex/records/OtherRecords.h"

#include <algorithm>
#include <cstring>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/styles/ImageCodec.h"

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
// A free function because the bytes must be complete before the base class is constructed.
// Get_SheetName expects a 16-bit count, an option byte and then the characters.
std::vector<uint8_t> CodeNameBody(std::u16string_view name) {
  std::vector<uint8_t> body;
  AppendBiff8Text(body, name, 2);
  return body;
}
} // namespace

TCodeNameRecord::TCodeNameRecord(std::u16string_view name) : TRawRecordOf(RecordId, CodeNameBody(name)) {}

// ReadStr receives the record and the position as variables it can move along the chain, hence the
// const_cast. A body under three bytes cannot hold the count and the option byte, and gives an
// empty name.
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
    // Text that ends before its count is reached is reported as an invalid file, not as a range
    // error.
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  return text;
}

TInterfaceHdrRecord::TInterfaceHdrRecord(int32_t id, std::vector<uint8_t> data,
                                         std::unique_ptr<TContinueRecord>& continuation)
    : TRawRecordOf(id, std::move(data), continuation) {
  // Low byte first: 0x04B0 is 1200, the value of Utf16CodePage.
  if (Data.empty()) Data = {0xB0, 0x04};
}

TInterfaceHdrRecord::TInterfaceHdrRecord(int32_t id, std::vector<uint8_t> data) : TRawRecordOf(id, std::move(data)) {
  if (Data.empty()) Data = {0xB0, 0x04};
}

// Two body bytes and the four-byte header make the six of StandardSize; the two have to change
// together.
void TCodePageRecord::SaveBiff8Record(IDataStream& dataStream) {
  dataStream.WriteHeader(static_cast<uint16_t>(RecordId), 2);
  dataStream.Write16(Utf16CodePage);
}

// WriteRaw, unlike Write, keeps the body out of the encryption of the stream.
void TInterfaceHdrRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(Data.size()));
  dataStream.WriteRaw(Data, static_cast<int32_t>(Data.size()));
}

TSheetExtRecord::TSheetExtRecord(int32_t id, std::span<const uint8_t> data) : FId(id) {
  const std::vector<uint8_t> body(data.begin(), data.end());
  // The low seven bits at 16 are a palette index, which serves as the colour unless a fuller one
  // is accepted below.
  const uint32_t index = SafeWord(body, 16) & 0x7F;
  FTabColor = TExcelColor::FromBiff8ColorIndex(index);
  // A body under 40 bytes ends here with the palette colour and the default flags: Calculated
  // true, NotPublished false.
  if (body.size() < BodySize) return;
  // The full colour at 24 counts only when the index repeated at 20 agrees with the one at 16;
  // otherwise the palette colour stands.
  if ((SafeWord(body, 20) & 0x7F) == index) FTabColor = TExcelColor::FromBiff8(body, 24, 32, -1, false, 28, 28);
  // These two bits are 0x80 and 0x100 of the 32-bit value that SaveToStream writes at 20.
  Calculated = (body[20] & 0x80) != 0;
  NotPublished = (body[21] & 0x01) != 0;
}

TSheetExtRecord::TSheetExtRecord(const TExcelColor& tabColor) : FTabColor(tabColor) {}

void TSheetExtRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  int32_t index = FTabColor.GetBiff8ColorIndex(saveData.Workbook, TAutomaticColor::None);
  // An index outside 8 to 63 is written as 0x7F, in both index fields and as the value of an
  // indexed colour.
  if (index < 8 || index > 63) index = 0x7F;
  uint32_t type = 0, value = 0;
  switch (FTabColor.ColorType()) {
  case TColorType::Automatic: type = 0; break;
  case TColorType::Indexed: type = 1; value = static_cast<uint32_t>(index); break;
  case TColorType::RGB: {
    type = 2;
    const uint32_t rgb = FTabColor.RGB();
    // Swaps red and blue and sets the top byte: 0xFF8040 becomes 0xFF4080FF, so the file holds the
    // bytes FF 80 40 FF.
    value = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
    break;
  }
  case TColorType::Theme: type = 3; value = static_cast<uint32_t>(FTabColor.Theme()); break;
  // Raised before the header is written, so a refused colour leaves no partial record in the
  // stream.
  default: XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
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

namespace {

constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
// A core header stores each side in 16 bits, so a larger picture is refused instead of having its
// size cut.
constexpr int64_t MaxCoreSide = 32766;

// Both helpers append the low byte first on any host and drop the bits that do not fit.
void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

// Decoded pixels as a 24-bit bitmap with a core header, rows from the bottom; transparent pixels
// are laid over white, as a sheet shows them. Empty when a side does not fit a core header.
std::vector<uint8_t> RgbaToCoreDib(const TDecodedImage& image) {
  // The buffer must hold exactly four bytes per pixel, as the loop below reads it without further
  // checks.
  if (image.Width <= 0 || image.Height <= 0 || image.Width > MaxCoreSide || image.Height > MaxCoreSide ||
      image.Rgba.size() != static_cast<size_t>(image.Width * image.Height * 4))
    return {};
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
  const size_t stride = (static_cast<size_t>(image.Width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> dib;
  dib.reserve(CoreHeaderSize + stride * static_cast<size_t>(image.Height));
  Put32(dib, CoreHeaderSize);
  Put16(dib, static_cast<uint32_t>(image.Width));
  Put16(dib, static_cast<uint32_t>(image.Height));
  Put16(dib, 1);
  Put16(dib, 24);
  for (int64_t y = image.Height - 1; y >= 0; --y) {
    const uint8_t* p = image.Rgba.data() + static_cast<size_t>(y * image.Width * 4);
    for (int64_t x = 0; x < image.Width; ++x, p += 4) {
      const uint32_t a = p[3];
      // Blends over white with rounding: alpha 0 gives 255, alpha 255 gives the colour itself, and
      // black at alpha 128 gives (32385 + 127) / 255 = 127.
      const auto over = [a](uint32_t c) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
      dib.insert(dib.end(), {over(p[2]), over(p[1]), over(p[0])});
    }
    dib.resize(dib.size() + stride - static_cast<size_t>(image.Width) * 3, 0);
  }
  return dib;
}

// The device-independent bitmap at start as a BMP file that common readers take: a core header
// becomes a 40-byte header and its 3-byte colour entries 4-byte ones. Empty when cut short.
std::vector<uint8_t> DibToInfoBmp(std::span<const uint8_t> dib, size_t start) {
  // The first test keeps the unsigned subtraction in the second from wrapping round.
  if (start > dib.size() || dib.size() - start < CoreHeaderSize) return {};
  const auto get16 = [&](size_t at) { return static_cast<uint32_t>(dib[start + at] | dib[start + at + 1] << 8); };
  if (BitOps::GetCardinal(dib, static_cast<int32_t>(start)) != CoreHeaderSize) return TImageUtils::DibToBmp(dib, start);
  const uint32_t width = get16(4), height = get16(6), planes = get16(8), bits = get16(10);
  // Bitmaps of up to 8 bits carry a full colour table: 4 bits mean 16 entries, 48 bytes here and
  // 64 in the result. Deeper ones have none.
  const uint64_t colours = bits <= 8 ? uint64_t{1} << bits : 0;
  const uint64_t table = start + CoreHeaderSize;
  if (table + colours * 3 > dib.size()) return {};
  const uint64_t pixels = dib.size() - table - colours * 3;
  // Where the pixels begin: 54 without a table, 14 + 40 + 1024 = 1078 for 8 bits.
  const uint64_t offset = 14 + InfoHeaderSize + colours * 4;
  // The file size has a 32-bit field in the BMP header.
  if (offset + pixels > UINT32_MAX) return {};
  std::vector<uint8_t> bmp{'B', 'M'};
  bmp.reserve(static_cast<size_t>(offset + pixels));
  Put32(bmp, static_cast<uint32_t>(offset + pixels));
  Put32(bmp, 0);
  Put32(bmp, static_cast<uint32_t>(offset));
  Put32(bmp, InfoHeaderSize);
  Put32(bmp, width);
  Put32(bmp, height);
  Put16(bmp, planes);
  Put16(bmp, bits);
  // The remaining header fields as zero: no compression, no stated image size or resolution, and
  // the full colour table in use.
  for (int i = 0; i < 6; ++i) Put32(bmp, 0);
  for (uint64_t i = 0; i < colours; ++i) {
    const size_t at = static_cast<size_t>(table + i * 3);
    bmp.insert(bmp.end(), {dib[at], dib[at + 1], dib[at + 2], 0});
  }
  bmp.insert(bmp.end(), dib.begin() + static_cast<std::ptrdiff_t>(table + colours * 3), dib.end());
  return bmp;
}

} // namespace

TBgPicRecord::TBgPicRecord(int32_t, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
    : FData(std::move(data)), FFromFile(true), FImageType(TXlsImgType::Bmp) {
  // Taken over before the checks, so the chain is freed here even when the record is refused.
  const std::unique_ptr<TContinueRecord> chain = std::move(continuation);
  if (FData.size() < HeaderSize) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FBufferLength = BitOps::GetCardinal(FData, 4) + HeaderSize;
  LoadContinues(chain.get());
}

// FData is declared, and so initialised, before FBufferLength, which therefore measures the
// picture already moved in. The equal lengths let ToBitmap pass its size check.
TBgPicRecord::TBgPicRecord(TXlsImgType imageType, std::vector<uint8_t> picture)
    : FData(std::move(picture)), FBufferLength(static_cast<int64_t>(FData.size())), FImageType(imageType) {}

void TBgPicRecord::LoadContinues(const TContinueRecord* first) {
  for (const TContinueRecord* piece = first; piece; piece = piece->Continue.get()) {
    // The pieces fill a buffer of the declared size; more than it holds is a broken record.
    if (static_cast<int64_t>(FData.size() + piece->Data.size()) > FBufferLength)
      XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    FData.insert(FData.end(), piece->Data.begin(), piece->Data.end());
  }
  // Catches a first body that is already longer than declared when no pieces follow.
  if (static_cast<int64_t>(FData.size()) > FBufferLength) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // The cached forms were made from the shorter data and must be built again.
  FBodyMade = false;
  FXlsxMade = false;
}

// The reference returned is to the cache, so its contents change if LoadContinues runs and the
// body is rebuilt.
const std::vector<uint8_t>& TBgPicRecord::ToBitmap() const {
  if (FBodyMade) return FBody;
  if (static_cast<int64_t>(FData.size()) != FBufferLength) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  std::vector<uint8_t> dib;
  // A record from a file already has its 8-byte header and core bitmap, so its body is used
  // unchanged.
  if (FFromFile && FImageType == TXlsImgType::Bmp) {
    FBody = FData;
    FBodyMade = true;
    return FBody;
  }
  // A bitmap that takes a core header keeps its pixels as they are.
  if (FImageType != TXlsImgType::Bmp || TImageUtils::Is32BitBitmap(FData, 0) || !TImageUtils::BmpToDibCoreHeader(FData, dib)) {
    // Anything else the codec decodes (PNG, JPEG, GIF, TIFF, bitmaps of more bits or compressed)
    // becomes 24 bits per pixel; what it cannot decode leaves the body empty.
    dib.clear();
    TDecodedImage image;
    if (BuiltInImageCodec().Decode(FData, MaxDecodedPixels, image)) dib = RgbaToCoreDib(image);
  }
  std::vector<uint8_t> body;
  // The size field has 32 bits and the header adds 8 bytes, hence the limit.
  if (!dib.empty() && dib.size() <= UINT32_MAX - HeaderSize) {
    body = {9, 0, 1, 0, 0, 0, 0, 0};
    BitOps::SetCardinal(body, 4, static_cast<int64_t>(dib.size()));
    body.insert(body.end(), dib.begin(), dib.end());
  }
  FBody = std::move(body);
  // Set even when the body is empty, so a picture that cannot be decoded is tried just once.
  FBodyMade = true;
  return FBody;
}

// Adds a 4-byte header for each piece that SaveToStream writes. A body of 20000 bytes splits into
// 8220, 8212 and 3568, which makes 20012.
int32_t TBgPicRecord::TotalSize() const {
  const int64_t length = static_cast<int64_t>(ToBitmap().size());
  if (length == 0) return 0;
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
  if (!FFromFile && FImageType != TXlsImgType::Bmp) {
    imageType = FImageType;
    return FData;
  }
  if (!FXlsxMade) {
    // A bitmap goes into a package as PNG, which every reader takes.
    FXlsxData.clear();
    if (static_cast<int64_t>(FData.size()) == FBufferLength) {
      // A bitmap with a core header, as records hold them, gets the header common readers take.
      constexpr int32_t FileHeader = 14;
      // A BMP file has its bitmap header after 14 bytes, and that header starts with its own size;
      // 12 marks a core header. The length test keeps the 4-byte read inside the data.
      const bool coreFile = !FFromFile && FData.size() >= FileHeader + 4 &&
                            BitOps::GetCardinal(FData, FileHeader) == CoreHeaderSize;
      const std::vector<uint8_t> bitmap =
          FFromFile ? DibToInfoBmp(FData, HeaderSize) : coreFile ? DibToInfoBmp(FData, FileHeader) : FData;
      TXlsImgType converted = TXlsImgType::Bmp;
      FXlsxData = TImageUtils::ImgConvert(bitmap, converted);
    }
    // A failed conversion is remembered too; the empty bytes then give Unknown on each call.
    FXlsxMade = true;
  }
  imageType = FXlsxData.empty() ? TXlsImgType::Unknown : TXlsImgType::Png;
  return FXlsxData;
}

std::vector<uint8_t> TBgPicRecord::GetPicture(TXlsImgType& imageType) const {
  imageType = FImageType;
  if (!FFromFile) return FData;
  // Unlike ToBitmap, an incomplete record gives empty bytes here and no exception; imageType is
  // still set.
  if (static_cast<int64_t>(FData.size()) != FBufferLength) return {};
  return DibToInfoBmp(FData, HeaderSize);
}

} // namespace sarvex
