// Picture types told from their bytes, and bitmaps moved between the file and the record form.
#include <gtest/gtest.h>

#include "sarvex/styles/ImageUtils.h"

using namespace sarvex;
using Bytes = std::vector<uint8_t>;

namespace {

void ImageUtilsPut16(Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void ImageUtilsPut32(Bytes& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); }

// A BMP file with a 40-byte header: width x height pixels of the given bit count, colours entries
// in its table (0: the full table for fewer than 16 bits), pixel bytes counting up.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t usedColours = 0, uint32_t compression = 0) {
  const uint32_t table = usedColours ? usedColours : bits < 16 ? 1u << bits : 0;
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t pixels = stride * static_cast<uint32_t>(height < 0 ? -height : height);
  const uint32_t offset = 14 + 40 + table * 4;
  Bytes v{'B', 'M'};
  ImageUtilsPut32(v, offset + pixels);
  ImageUtilsPut32(v, 0);
  ImageUtilsPut32(v, offset);
  ImageUtilsPut32(v, 40);
  ImageUtilsPut32(v, static_cast<uint32_t>(width));
  ImageUtilsPut32(v, static_cast<uint32_t>(height));
  ImageUtilsPut16(v, 1);
  ImageUtilsPut16(v, bits);
  ImageUtilsPut32(v, compression);
  ImageUtilsPut32(v, pixels);
  ImageUtilsPut32(v, 2835);
  ImageUtilsPut32(v, 2835);
  ImageUtilsPut32(v, usedColours);
  ImageUtilsPut32(v, 0);
  for (uint32_t i = 0; i < table; ++i) v.insert(v.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0});
  for (uint32_t i = 0; i < pixels; ++i) v.push_back(static_cast<uint8_t>(i * 3));
  return v;
}

} // namespace

TEST(ImageUtilsTest, TypesToldFromSignatures) {
  Bytes emf(60, 0);
  emf[0] = 0x89; // a PNG signature start does not hide the EMF mark at 40
  emf[40] = 0x20, emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
  const struct {
    Bytes Data;
    TXlsImgType Type;
  } cases[] = {
      {emf, TXlsImgType::Emf},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, TXlsImgType::Png},
      {{0xFF, 0xD8, 0xFF, 0xE0}, TXlsImgType::Jpeg},
      {{0xD7, 0xCD, 0xC6, 0x9A, 0}, TXlsImgType::Wmf},
      {{'B', 'M', 0}, TXlsImgType::Bmp},
      {{'M', 'M', 0, 0x2A, 0}, TXlsImgType::Tiff},
      {{'I', 'I', 0x2A, 0, 0}, TXlsImgType::Tiff},
      {{'G', 'I', 'F', '8'}, TXlsImgType::Gif},
      {{'G', 'I', 'F'}, TXlsImgType::Unknown}, // nothing after the signature
      {{'P', 'I', 'C', 'T'}, TXlsImgType::Unknown},
      {{}, TXlsImgType::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(TImageUtils::GetImageType(c.Data), c.Type) << c.Data.size();
  const Bytes shifted{0, 0, 'B', 'M', 0};
  EXPECT_EQ(TImageUtils::GetImageType(shifted, 2), TXlsImgType::Bmp);
  EXPECT_EQ(TImageUtils::GetImageType(shifted, 9), TXlsImgType::Unknown);
}

TEST(ImageUtilsTest, BitCountsAndThirtyTwoBitBitmaps) {
  EXPECT_TRUE(TImageUtils::Is32BitBitmap(Bmp(1, 1, 32), 0));
  EXPECT_FALSE(TImageUtils::Is32BitBitmap(Bmp(1, 1, 24), 0));
  EXPECT_FALSE(TImageUtils::Is32BitBitmap(Bytes{'B', 'M', 0}, 0)); // cut short
  EXPECT_EQ(TImageUtils::CalcBitsPerPixel(Bmp(2, 2, 8), 14), 8);
  const Bytes core{12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 4, 0};
  EXPECT_EQ(TImageUtils::CalcBitsPerPixel(core, 0), 4);
}

TEST(ImageUtilsTest, DibToBmpPutsThePixelOffsetPastTheColourTable) {
  const struct {
    uint16_t Bits;
    uint32_t Offset;
  } cases[] = {{24, 54}, {16, 54}, {8, 54 + 1024}, {1, 54 + 8}};
  for (const auto& c : cases) {
    const Bytes bmp = Bmp(3, 2, c.Bits);
    const Bytes dib(bmp.begin() + 14, bmp.end());
    const Bytes back = TImageUtils::DibToBmp(dib, 0);
    ASSERT_EQ(back.size(), dib.size() + 14);
    EXPECT_EQ(back[10] | back[11] << 8 | back[12] << 16, static_cast<int>(c.Offset)) << c.Bits;
    EXPECT_EQ(back[2] | back[3] << 8 | back[4] << 16, static_cast<int>(back.size()));
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), back.begin() + 14));
  }
  // A core header keeps 3-byte colour entries.
  Bytes core{12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 9, 9, 9, 0x80, 0, 0, 0};
  EXPECT_EQ(TImageUtils::DibToBmp(core, 0)[10], 14 + 12 + 6);
  EXPECT_TRUE(TImageUtils::DibToBmp(Bytes{200, 0, 0, 0, 0, 0}, 0).empty()); // header longer than the data
  EXPECT_TRUE(TImageUtils::DibToBmp(Bytes{12, 0}, 0).empty());
}

TEST(ImageUtilsTest, BmpToDibCoreHeader) {
  // A 24-bit bitmap: a core header, then the pixels unchanged.
  const Bytes bmp24 = Bmp(3, 2, 24);
  Bytes dib;
  ASSERT_TRUE(TImageUtils::BmpToDibCoreHeader(bmp24, dib));
  EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 12), (Bytes{12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 24, 0}));
  EXPECT_EQ(Bytes(dib.begin() + 12, dib.end()), Bytes(bmp24.begin() + 54, bmp24.end()));

  // A palette bitmap: the colour table becomes 3-byte entries, filled up to the full table.
  const Bytes bmp4 = Bmp(2, 1, 4, 3);
  dib.clear();
  ASSERT_TRUE(TImageUtils::BmpToDibCoreHeader(bmp4, dib));
  ASSERT_EQ(dib.size(), 12u + 16 * 3 + 4);
  EXPECT_EQ(Bytes(dib.begin() + 12, dib.begin() + 21), (Bytes{0, 1, 2, 1, 2, 3, 2, 3, 4}));
  EXPECT_EQ(Bytes(dib.begin() + 21, dib.begin() + 60), Bytes(39, 0));
  EXPECT_EQ(Bytes(dib.begin() + 60, dib.end()), Bytes(bmp4.end() - 4, bmp4.end()));
  // And back to a file that reads the same pixels.
  const Bytes file = TImageUtils::DibToBmp(dib, 0);
  EXPECT_EQ(file[10], 14 + 12 + 48);

  // A bitmap already with a core header is taken as it stands.
  Bytes core{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3, 0};
  dib.clear();
  ASSERT_TRUE(TImageUtils::BmpToDibCoreHeader(core, dib));
  EXPECT_EQ(dib, Bytes(core.begin() + 14, core.end()));

  // What a core header cannot hold.
  Bytes cut = bmp24;
  cut.resize(cut.size() - 1);
  for (const Bytes& bad : {Bmp(40000, 1, 24), Bmp(1, -2, 24), Bmp(2, 2, 32), Bmp(2, 2, 16), Bmp(2, 2, 8, 0, 1),
                           cut, Bytes{'B', 'M', 0, 0}, Bytes(60, 0)}) {
    dib.clear();
    EXPECT_FALSE(TImageUtils::BmpToDibCoreHeader(bad, dib)) << bad.size();
    EXPECT_TRUE(dib.empty());
  }
}

TEST(ImageUtilsTest, ConvertsWhatItCanDecodeToPngAndTheRestToNothing) {
  TXlsImgType type = TXlsImgType::Bmp;
  const std::vector<uint8_t> png = TImageUtils::ImgConvert(Bmp(1, 1, 24), type);
  EXPECT_EQ(type, TXlsImgType::Png);
  EXPECT_EQ(TImageUtils::GetImageType(png), TXlsImgType::Png);
  EXPECT_TRUE(TImageUtils::ImgConvert(std::vector<uint8_t>{1, 2, 3}, type).empty());
  EXPECT_EQ(type, TXlsImgType::Unknown);
}
