/*
 * Recognises pictures by their leading bytes, repackages bitmaps between file and headerless form,
 * converts pictures to PNG and finds a JPEG's Exif orientation. Type detection compares
 * signatures, and its result decides whether a picture is kept or converted. Conversion goes
 * through the built-in codec, decoding to RGBA and encoding again. Of its two callers, ToStorable
 * falls back to the original bytes when that fails, while CheckImgValid throws if no usable type
 * results. The byte helpers do no bounds checks, so each parser tests the remaining length before
 * it reads.
 */
#include "sarvex/styles/ImageUtils.h"

#include <algorithm>

#include "runtime/Stream.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/styles/ImageCodec.h"

namespace sarvex {

namespace {

uint32_t Get16(std::span<const uint8_t> d, size_t p) { return d[p] | d[p + 1] << 8; }
uint32_t Get32(std::span<const uint8_t> d, size_t p) {
  return d[p] | d[p + 1] << 8 | d[p + 2] << 16 | static_cast<uint32_t>(d[p + 3]) << 24;
}
// Appends the low 16 bits, low byte first; higher bits are dropped, so callers check the range
// beforehand.
void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

constexpr size_t FileHeaderSize = 14;
// A header of this size has 16-bit sides and 3-byte colour entries; longer ones have 32-bit sides
// and 4-byte entries.
constexpr uint32_t CoreHeaderSize = 12;
constexpr int32_t MaxCoreSide = 32766;

} // namespace

// Needs at least one byte after the signature: data of exactly FF D8 FF does not match the JPEG
// signature. The offset is tested first so that the subtraction cannot wrap.
bool TImageUtils::CompareHeader(std::span<const uint8_t> data, std::span<const uint8_t> signature, size_t offset) {
  if (offset >= data.size() || data.size() - offset <= signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

TXlsImgType TImageUtils::GetImageType(std::span<const uint8_t> data, size_t offset) {
  static constexpr uint8_t emf[] = {0x20, 0x45, 0x4D, 0x46};
  static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t wmf[] = {0xD7, 0xCD, 0xC6, 0x9A};
  static constexpr uint8_t bmp[] = {'B', 'M'};
  static constexpr uint8_t tiffMotorola[] = {'M', 'M', 0x00, 0x2A};
  static constexpr uint8_t tiffIntel[] = {'I', 'I', 0x2A, 0x00};
  static constexpr uint8_t gif[] = {'G', 'I', 'F'};
  // An EMF carries its signature 40 bytes into its header, so this test does not look at the first
  // bytes at all.
  if (CompareHeader(data, emf, offset + 40)) return TXlsImgType::Emf;
  if (CompareHeader(data, png, offset)) return TXlsImgType::Png;
  if (CompareHeader(data, jpeg, offset)) return TXlsImgType::Jpeg;
  if (CompareHeader(data, wmf, offset)) return TXlsImgType::Wmf;
  // A metafile without the placeable header starts with its own: type 1 (memory) or 2 (disk),
  // a header of 9 words and version 0x0100 or 0x0300.
  static constexpr uint8_t wmfMemory[] = {0x01, 0x00, 0x09, 0x00, 0x00};
  static constexpr uint8_t wmfDisk[] = {0x02, 0x00, 0x09, 0x00, 0x00};
  // The signature match has shown that offset lies inside data, so the subtraction cannot wrap.
  // More than 18 bytes means something follows the 9-word header; byte 5 is the high byte of the
  // version.
  if ((CompareHeader(data, wmfMemory, offset) || CompareHeader(data, wmfDisk, offset)) && data.size() - offset > 18 &&
      (data[offset + 5] == 0x01 || data[offset + 5] == 0x03))
    return TXlsImgType::Wmf;
  if (CompareHeader(data, bmp, offset)) return TXlsImgType::Bmp;
  if (CompareHeader(data, tiffMotorola, offset) || CompareHeader(data, tiffIntel, offset)) return TXlsImgType::Tiff;
  if (CompareHeader(data, gif, offset)) return TXlsImgType::Gif;
  return TXlsImgType::Unknown;
}

// Takes the start of the bitmap header, not of the file; gives 0 when the data is too short.
int32_t TImageUtils::CalcBitsPerPixel(std::span<const uint8_t> data, size_t headerStart) {
  if (headerStart > data.size() || data.size() - headerStart < 4) return 0;
  // The bit count follows the size, both sides and the plane count: 4 + 2 + 2 + 2 = 10 in a core
  // header, 4 + 4 + 4 + 2 = 14 in the longer ones.
  const size_t at = headerStart + (Get32(data, headerStart) <= CoreHeaderSize ? 10 : 14);
  if (at + 2 > data.size()) return 0;
  return static_cast<int32_t>(Get16(data, at));
}

bool TImageUtils::Is32BitBitmap(std::span<const uint8_t> data, size_t offset) {
  static constexpr uint8_t bmp[] = {'B', 'M'};
  return CompareHeader(data, bmp, offset) && CalcBitsPerPixel(data, offset + FileHeaderSize) > 24;
}

// Puts a 14-byte file header in front of the bitmap that begins at start. The result is empty when
// the header is cut short or the file would exceed the 32-bit length field.
std::vector<uint8_t> TImageUtils::DibToBmp(std::span<const uint8_t> dib, size_t start) {
  if (start > dib.size() || dib.size() - start < 4) return {};
  const uint32_t headerSize = Get32(dib, start);
  if (headerSize < CoreHeaderSize || headerSize > dib.size() - start) return {};
  const int32_t bits = CalcBitsPerPixel(dib, start);
  const uint64_t colours = bits < 16 ? uint64_t{1} << bits : 0;
  // For 8 bits and a 40-byte header the pixels begin at 14 + 40 + 256 * 4 = 1078; with a core
  // header at 14 + 12 + 256 * 3 = 794.
  const uint64_t pixelOffset = FileHeaderSize + headerSize + colours * (headerSize <= CoreHeaderSize ? 3 : 4);
  const uint64_t length = dib.size() - start + FileHeaderSize;
  if (length > UINT32_MAX) return {};
  std::vector<uint8_t> bmp{'B', 'M'};
  bmp.reserve(static_cast<size_t>(length));
  Put32(bmp, static_cast<uint32_t>(length));
  Put32(bmp, 0);
  Put32(bmp, static_cast<uint32_t>(std::min<uint64_t>(pixelOffset, UINT32_MAX)));
  bmp.insert(bmp.end(), dib.begin() + static_cast<std::ptrdiff_t>(start), dib.end());
  return bmp;
}

// Appends to output, and only after the checks have passed, so a false result leaves it as it was.
bool TImageUtils::BmpToDibCoreHeader(std::span<const uint8_t> bmp, std::vector<uint8_t>& output) {
  if (bmp.size() < FileHeaderSize + 4 || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const uint32_t headerSize = Get32(bmp, FileHeaderSize);
  if (headerSize < CoreHeaderSize || headerSize > bmp.size() - FileHeaderSize) return false;
  // Already in the wanted form; only the file header has to go.
  if (headerSize == CoreHeaderSize) {
    output.insert(output.end(), bmp.begin() + FileHeaderSize, bmp.end());
    return true;
  }
  // The bit count ends at byte 16 of the header, so a shorter one does not contain it.
  if (headerSize < 16) return false;
  const int32_t width = static_cast<int32_t>(Get32(bmp, 18)), height = static_cast<int32_t>(Get32(bmp, 22));
  // The sides must fit the 16-bit fields. A negative height, meaning rows from the top, cannot be
  // expressed there and is refused.
  if (width < 0 || width > MaxCoreSide || height < 0 || height > MaxCoreSide) return false;
  const uint32_t planes = Get16(bmp, 26), bits = Get16(bmp, 28);
  // A core header has neither compression nor a used-colour count: only plain pixels of 1, 4, 8 or
  // 24 bits, with a full colour table of 3-byte entries for the first three.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  // Header fields count only if the header is long enough to hold them: compression ends at its
  // byte 20, the used-colour count at byte 36.
  const uint32_t compression = headerSize >= 20 ? Get32(bmp, 30) : 0;
  if (compression != 0) return false;
  const uint32_t fullTable = bits < 16 ? 1u << bits : 0;
  const uint32_t usedColours = headerSize >= 36 ? Get32(bmp, 46) : 0;
  const uint32_t fileColours = usedColours != 0 ? usedColours : fullTable;
  const uint64_t tableStart = FileHeaderSize + headerSize;
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t pixelBytes = stride * static_cast<uint64_t>(height);
  uint64_t pixelStart = Get32(bmp, 10);
  // Pixels cannot begin inside the colour table. With a 40-byte header and 16 colours the earliest
  // start is 54 + 64 = 118. The size check that follows then also proves that the table entries
  // read below exist.
  if (pixelStart < tableStart + uint64_t{fileColours} * 4) pixelStart = tableStart + uint64_t{fileColours} * 4;
  if (pixelStart > bmp.size() || bmp.size() - pixelStart < pixelBytes) return false;

  Put32(output, CoreHeaderSize);
  Put16(output, static_cast<uint32_t>(width));
  Put16(output, static_cast<uint32_t>(height));
  Put16(output, planes);
  Put16(output, bits);
  // The reader of a core header expects 2^bits entries, so a shorter table is filled up with
  // black. The fourth byte of each source entry is dropped.
  for (uint32_t i = 0; i < fullTable; ++i) {
    if (i < fileColours) {
      const size_t at = static_cast<size_t>(tableStart + uint64_t{i} * 4);
      output.insert(output.end(), {bmp[at], bmp[at + 1], bmp[at + 2]});
    } else {
      output.insert(output.end(), {0, 0, 0});
    }
  }
  // Both forms pad rows to 4 bytes, so the pixels are copied unchanged.
  output.insert(output.end(), bmp.begin() + static_cast<std::ptrdiff_t>(pixelStart),
                bmp.begin() + static_cast<std::ptrdiff_t>(pixelStart + pixelBytes));
  return true;
}

// Returns PNG bytes, or nothing with the type set to Unknown when the picture cannot be decoded or
// encoded. Metafiles end that way, as the codec has no decoder for them.
std::vector<uint8_t> TImageUtils::ImgConvert(std::span<const uint8_t> data, TXlsImgType& imageType) {
  const IImageCodec& codec = BuiltInImageCodec();
  TDecodedImage image;
  std::vector<uint8_t> png;
  if (codec.Decode(data, MaxDecodedPixels, image)) png = codec.EncodePng(image);
  imageType = png.empty() ? TXlsImgType::Unknown : TXlsImgType::Png;
  return png;
}

TXlsImgType TImageUtils::GetImageType(morvaine::runtime::TStream& stream) {
  const int64_t position = stream.Position();
  // The deepest signature ends 44 bytes in, so 256 bytes suffice. A position past the end counts
  // as no data.
  const int64_t count = std::min<int64_t>(256, std::max<int64_t>(0, stream.Size() - position));
  std::vector<uint8_t> head(static_cast<size_t>(count));
  const int32_t read = count > 0 ? stream.Read(head.data(), static_cast<int32_t>(count)) : 0;
  head.resize(static_cast<size_t>(std::max(read, 0)));
  // Peeking must not consume anything: the caller goes on reading from where it was.
  stream.SetPosition(position);
  return GetImageType(head, 0);
}

namespace {

bool Unusable(TXlsImgType t) { return t == TXlsImgType::Unknown || t == TXlsImgType::Gif || t == TXlsImgType::Tiff; }

// PNG, JPEG and both metafile kinds stay as they are. A bitmap stays only if keepBitmaps is set
// and it has at most 24 bits per pixel.
bool NeedsConversion(std::span<const uint8_t> data, TXlsImgType type, bool keepBitmaps) {
  return Unusable(type) || (type == TXlsImgType::Bmp && (!keepBitmaps || TImageUtils::Is32BitBitmap(data, 0)));
}

} // namespace

// The returned span points into either data or converted, so the caller must keep both alive and
// unchanged while using it.
std::span<const uint8_t> TImageUtils::ToStorable(std::span<const uint8_t> data, TXlsImgType& imageType,
                                                 bool keepBitmaps, std::vector<uint8_t>& converted) {
  if (!NeedsConversion(data, imageType, keepBitmaps)) return data;
  // ImgConvert overwrites the type it is given, so it works on a copy; after a failure the caller
  // still has the original type with the original bytes.
  TXlsImgType type = imageType;
  std::vector<uint8_t> png = ImgConvert(data, type);
  if (png.empty()) return data;
  converted = std::move(png);
  imageType = type;
  return converted;
}

void TImageUtils::CheckImgValid(std::vector<uint8_t>& data, TXlsImgType& imageType, bool keepBitmaps) {
  if (!NeedsConversion(data, imageType, keepBitmaps)) return;
  // On failure data is already empty and imageType Unknown by the time the exception is thrown.
  data = ImgConvert(data, imageType);
  if (Unusable(imageType)) TVevMessages::ThrowException(VevErr{47});
}

// Exif counts orientations from 1 and the enum from 0, so 6 becomes the enum value 5. Values
// outside 1..8 count as Normal.
TJpegOrientation TImageUtils::JpegOrientationFromInt(int32_t value) {
  return value >= 1 && value <= 8 ? static_cast<TJpegOrientation>(value - 1) : TJpegOrientation::Normal;
}

namespace {

// Reads in the byte order of the Exif block ("MM" big-endian, "II" little-endian).
struct TExifReader {
  std::span<const uint8_t> Data;
  bool BigEndian = false;
  // The reads below do not check bounds; callers ask this first. It gives 0 for a position past
  // the end.
  size_t Remaining(size_t pos) const { return pos < Data.size() ? Data.size() - pos : 0; }
  uint32_t Read16(size_t& pos) const {
    const uint32_t a = Data[pos], b = Data[pos + 1];
    pos += 2;
    return BigEndian ? (a << 8 | b) : (b << 8 | a);
  }
  uint32_t ReadU32(size_t& pos) const {
    // The names fit big-endian data; in little-endian data the half read first is the low one.
    // Bytes 08 00 00 00 give 8 and 0, combined as 0 << 16 | 8 = 8.
    const uint32_t hi = Read16(pos), lo = Read16(pos);
    return BigEndian ? (hi << 16 | lo) : (lo << 16 | hi);
  }
};

// tiff is where the byte-order mark stands. Any malformed or cut-off structure gives Normal.
TJpegOrientation ReadExifOrientation(std::span<const uint8_t> data, size_t tiff) {
  if (tiff >= data.size() || data.size() - tiff < 9) return TJpegOrientation::Normal;
  TExifReader r{data};
  if (data[tiff] == 'M' && data[tiff + 1] == 'M') r.BigEndian = true;
  else if (!(data[tiff] == 'I' && data[tiff + 1] == 'I')) return TJpegOrientation::Normal;
  size_t pos = tiff + 2;
  if (r.Read16(pos) != 42) return TJpegOrientation::Normal;
  const uint64_t first = r.ReadU32(pos);
  // The directory offset counts from the byte-order mark, not from the start of the file; clamping
  // sends an oversized one to the end, where the next check stops.
  pos = static_cast<size_t>(std::min<uint64_t>(tiff + first, data.size()));
  if (r.Remaining(pos) < 5) return TJpegOrientation::Normal;
  const uint32_t entries = r.Read16(pos);
  for (uint32_t i = 0; i < entries; ++i) {
    if (r.Remaining(pos) < 13) return TJpegOrientation::Normal;
    // Reading through a copy leaves pos at the entry's start, so the step of 12 bytes to the next
    // entry holds however much was read.
    size_t at = pos;
    const uint32_t tag = r.Read16(at), type = r.Read16(at), count = r.ReadU32(at);
    if (tag == 0x0112) {
      // Type 3 is a 16-bit value; a single one is stored in the entry itself, right after the
      // count, where at now points.
      if (type != 3 || count != 1) return TJpegOrientation::Normal;
      return TImageUtils::JpegOrientationFromInt(static_cast<int32_t>(r.Read16(at)));
    }
    pos += 12;
  }
  return TJpegOrientation::Normal;
}

} // namespace

TJpegOrientation TImageUtils::GetJPEGOrientation(std::span<const uint8_t> data) {
  static constexpr uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
  if (!CompareHeader(data, jpeg, 0)) return TJpegOrientation::Normal;
  // Each round begins on the 0xFF of a marker and skips any fill bytes, leaving pos on the marker
  // code.
  size_t pos = 2;
  while (pos + 6 < data.size() && data[pos] == 0xFF) {
    while (pos + 6 < data.size() && data[pos] == 0xFF) ++pos;
    if (pos + 6 >= data.size()) break;
    const uint8_t marker = data[pos];
    // The code and the two length bytes take 3 bytes and the Exif tag 6, so the TIFF block begins
    // at pos + 9. An E1 segment without the tag is passed over like the others.
    if (marker == 0xE1 && pos + 9 <= data.size() && std::equal(std::begin(exif), std::end(exif), data.begin() + static_cast<std::ptrdiff_t>(pos + 3)))
      return ReadExifOrientation(data, pos + 9);
    // Only application and comment segments are searched; the first marker below E0 ends the
    // search.
    if (marker < 0xE0) return TJpegOrientation::Normal;
    // The segment's big-endian length counts from its length field.
    const size_t length = static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2];
    if (length < 2) return TJpegOrientation::Normal;
    // One byte for the marker code plus the length, which includes its own two bytes, lands on the
    // next 0xFF.
    pos += 1 + length;
  }
  return TJpegOrientation::Normal;
}

} // namespace sarvex
