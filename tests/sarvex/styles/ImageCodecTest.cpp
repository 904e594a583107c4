// Pictures the workbook cannot store as they are become PNG; pixel sizes are read without
// decoding; hostile sizes are refused before anything is allocated for them.
#include <gtest/gtest.h>

#include <zlib.h>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/styles/ImageUtils.h"

using namespace sarvex;

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

const std::vector<uint8_t> Gif1x1 = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                     0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                     0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// An uncompressed 2x1 grey TIFF in Intel byte order.
std::vector<uint8_t> Tiff2x1() {
  std::vector<uint8_t> t{'I', 'I', 0x2A, 0};
  Put32(t, 8);
  // Must equal the number of entry calls below, as the pixel offset is worked out from it.
  const uint16_t count = 8;
  Put16(t, count);
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    Put16(t, tag), Put16(t, type), Put32(t, 1);
    // The value field is four bytes wide; a 16-bit value (type 3) sits in its first two and is
    // padded with zeros.
    if (type == 3) Put16(t, value), Put16(t, 0);
    else Put32(t, value);
  };
  // 8 bytes of header, 2 for the count, 8 entries of 12 and 4 for the next-directory offset put
  // the pixels at byte 110.
  const uint32_t pixels = 8 + 2 + count * 12 + 4;
  entry(256, 3, 2), entry(257, 3, 1), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1);
  entry(273, 4, pixels), entry(278, 3, 1), entry(279, 4, 2);
  Put32(t, 0);
  t.insert(t.end(), {0x10, 0xF0});
  return t;
}

// A 32-bit or 24-bit BMP of 2x2 pixels.
std::vector<uint8_t> Bmp(uint32_t bits) {
  // BMP rows are padded to a multiple of four bytes. Two 24-bit pixels take 6 bytes, rounded up to
  // 8: (48 + 31) / 32 * 4. At 32 bits the result is 8 too.
  const uint32_t stride = (2 * bits + 31) / 32 * 4;
  std::vector<uint8_t> out{'B', 'M'};
  Put32(out, 54 + stride * 2), Put32(out, 0), Put32(out, 54), Put32(out, 40);
  Put32(out, 2), Put32(out, 2), Put16(out, 1), Put16(out, bits);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  out.resize(54 + stride * 2, 0x7F);
  return out;
}

std::vector<uint8_t> Png(int64_t width, int64_t height) {
  TDecodedImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4), 0x20)};
  return BuiltInImageCodec().EncodePng(image);
}

// The PNG with its IHDR claiming another size, checksum mended.
std::vector<uint8_t> Claiming(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  // IHDR follows the 8-byte signature and a 4-byte length, so its type is at 12, the width at 16
  // and the height at 20, high byte first; 60000 becomes 00 00 EA 60.
  for (int i = 0; i < 4; ++i) {
    png[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // The checksum covers the type and the 13 data bytes, 17 in all, and is stored at 29. Left
  // stale, it could get the file refused for the checksum instead of for its size.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// A JPEG start with one APP1 Exif segment holding an orientation entry of the given type.
std::vector<uint8_t> ExifJpeg(bool bigEndian, uint16_t type, uint16_t value) {
  std::vector<uint8_t> tiff;
  const auto w16 = [&](uint16_t v) {
    if (bigEndian) tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)});
    else tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  const auto w32 = [&](uint32_t v) {
    if (bigEndian) w16(static_cast<uint16_t>(v >> 16)), w16(static_cast<uint16_t>(v));
    else w16(static_cast<uint16_t>(v)), w16(static_cast<uint16_t>(v >> 16));
  };
  tiff.insert(tiff.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
  w16(42), w32(8), w16(1);
  w16(0x0112), w16(type), w32(1), w16(value), w16(0);
  w32(0);
  std::vector<uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1};
  // The length counts its own two bytes and the six-byte Exif prefix but not the marker: 2 + 6 +
  // 26 = 34. It is written high byte first, whatever order the TIFF part uses.
  const size_t length = 2 + 6 + tiff.size();
  out.insert(out.end(), {uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), {0xFF, 0xD9, 0, 0, 0, 0, 0, 0});
  return out;
}

} // namespace

TEST(ImageCodecTest, ProbesPixelSizesWithoutDecoding) {
  struct TCase {
    std::vector<uint8_t> Data;
    TXlsImgType Type;
    int64_t Width, Height;
  };
  // The second row is a 1x1 picture whose header claims 60000x60000; Probe must report the claimed
  // size.
  const TCase cases[] = {
      {Png(5, 3), TXlsImgType::Png, 5, 3},
      {Claiming(Png(1, 1), 60000, 60000), TXlsImgType::Png, 60000, 60000},
      {Gif1x1, TXlsImgType::Gif, 1, 1},
      {Tiff2x1(), TXlsImgType::Tiff, 2, 1},
      {Bmp(24), TXlsImgType::Bmp, 2, 2},
  };
  for (const auto& c : cases) {
    TImageInfo info;
    ASSERT_TRUE(BuiltInImageCodec().Probe(c.Data, info));
    EXPECT_EQ(info.Type, c.Type);
    EXPECT_EQ(info.Width, c.Width);
    EXPECT_EQ(info.Height, c.Height);
  }
}

TEST(ImageCodecTest, StoresOnlyWhatAWorkbookCanHoldConvertingTheRestToPng) {
  struct TCase {
    std::vector<uint8_t> Data;
    bool KeepBitmaps;
    bool Converted;
  };
  // KeepBitmaps decides whether the 24-bit BMP stays or is converted; the 32-bit one is converted
  // even when the flag is set.
  const TCase cases[] = {
      {Gif1x1, true, true},
      {Tiff2x1(), true, true},
      {Bmp(32), true, true},
      {Bmp(24), true, false},
      {Bmp(24), false, true},
      {Png(2, 2), true, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data = c.Data;
    TXlsImgType type = TImageUtils::GetImageType(data);
    // Changes data and type in place, so c.Data stays as the original to compare with.
    TImageUtils::CheckImgValid(data, type, c.KeepBitmaps);
    if (c.Converted) {
      EXPECT_EQ(type, TXlsImgType::Png);
      TImageInfo info;
      ASSERT_TRUE(BuiltInImageCodec().Probe(data, info));
      TImageInfo before;
      BuiltInImageCodec().Probe(c.Data, before);
      EXPECT_EQ(info.Width, before.Width);
    } else {
      EXPECT_EQ(data, c.Data);
    }
  }
  // Nothing decodable, or a picture to convert with too many pixels: refused before a pixel is
  // allocated.
  std::vector<uint8_t> hugeGif = Gif1x1;
  // Bytes 6 to 9 of a GIF hold width and height, so each becomes 0xEAEA, 60138, which makes about
  // 3.6 billion pixels.
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xEA;
  for (std::vector<uint8_t> bad : {std::vector<uint8_t>{1, 2, 3, 4, 5}, hugeGif}) {
    TXlsImgType type = TImageUtils::GetImageType(bad);
    try {
      TImageUtils::CheckImgValid(bad, type, true);
      ADD_FAILURE() << "an invalid picture was accepted";
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(e.Message(), u"Image is invalid.");
    }
  }
  TDecodedImage decoded;
  // 60000 x 60000 pixels at four bytes each would need 14.4 GB; Decode has to fail and leave the
  // output empty.
  EXPECT_FALSE(BuiltInImageCodec().Decode(Claiming(Png(1, 1), 60000, 60000), MaxDecodedPixels, decoded));
  EXPECT_TRUE(decoded.Rgba.empty());
}

TEST(ImageCodecTest, ReadsTheTypeFromAStreamAndLeavesItsPosition) {
  // Ten leading zeros hide the PNG signature from a read at the start, so the type must come from
  // the current position, and that position must be put back.
  std::vector<uint8_t> bytes(10, 0);
  const std::vector<uint8_t> png = Png(1, 1);
  bytes.insert(bytes.end(), png.begin(), png.end());
  morvaine::runtime::TMemoryStream stream(bytes);
  stream.SetPosition(10);
  EXPECT_EQ(TImageUtils::GetImageType(stream), TXlsImgType::Png);
  EXPECT_EQ(stream.Position(), 10);
}

TEST(ImageCodecTest, ReadsTheExifOrientationOfAJpeg) {
  // Orientation counts only as a 16-bit entry (type 3). The third check has type 4 and the fourth
  // the value 9, beyond the Exif range of 1 to 8, so both fall back to Normal.
  EXPECT_EQ(TImageUtils::GetJPEGOrientation(ExifJpeg(true, 3, 6)), TJpegOrientation::Rotate90);
  EXPECT_EQ(TImageUtils::GetJPEGOrientation(ExifJpeg(false, 3, 8)), TJpegOrientation::Rotate270);
  EXPECT_EQ(TImageUtils::GetJPEGOrientation(ExifJpeg(false, 4, 6)), TJpegOrientation::Normal);
  EXPECT_EQ(TImageUtils::GetJPEGOrientation(ExifJpeg(false, 3, 9)), TJpegOrientation::Normal);
  // A quantisation table first: no application segment can follow.
  std::vector<uint8_t> dqt = ExifJpeg(true, 3, 6);
  // Goes in right after the two-byte start marker; the length of 2 counts only itself, so the
  // table segment is empty.
  dqt.insert(dqt.begin() + 2, {0xFF, 0xDB, 0x00, 0x02});
  EXPECT_EQ(TImageUtils::GetJPEGOrientation(dqt), TJpegOrientation::Normal);
  // Cut anywhere: never past the end.
  const std::vector<uint8_t> whole = ExifJpeg(true, 3, 6);
  // No result is checked: each prefix sits in a vector of exactly n bytes, so a read beyond it can
  // show up under a memory checker.
  for (size_t n = 0; n < whole.size(); ++n)
    TImageUtils::GetJPEGOrientation(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
}
