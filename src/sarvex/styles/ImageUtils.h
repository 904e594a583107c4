#pragma once
// Picture types and the helpers that tell a picture's type from its bytes and move bitmaps
// between the file form (BMP) and the device-independent form that XLS records hold (DIB).
// They depend on nothing but bytes, so every layer that meets pictures can use them: the
// workbook API, the sheet-background record and the drawing objects.
#include <cstdint>
#include <span>
#include <vector>

namespace morvaine::runtime {
class TStream;
}

namespace sarvex {

// The type of a picture file (the workbook API declares it opaquely with the same base type).
enum class TXlsImgType : int32_t { Emf = 0, Wmf = 1, Jpeg = 2, Png = 3, Bmp = 4, Pict = 5, Tiff = 6, Gif = 7, Unknown = 8 };

// The Exif orientation of a JPEG, minus one.
enum class TJpegOrientation : int32_t {
  Normal = 0,
  FlipHorizontal = 1,
  Rotate180 = 2,
  FlipVertical = 3,
  Transpose = 4,
  Rotate90 = 5,
  Transverse = 6,
  Rotate270 = 7,
};

struct TImageUtils {
  // The type from the signature at offset: EMF (" EMF" at offset + 40), PNG, JPEG, placeable WMF,
  // BMP, TIFF (either byte order), GIF; anything else, PICT included, is Unknown.
  static TXlsImgType GetImageType(std::span<const uint8_t> data, size_t offset = 0);
  // True when data holds more bytes after offset than the signature is long and they start with it.
  static bool CompareHeader(std::span<const uint8_t> data, std::span<const uint8_t> signature, size_t offset);
  // True when the bytes at offset are a BMP file ("BM") of more than 24 bits per pixel.
  static bool Is32BitBitmap(std::span<const uint8_t> data, size_t offset);
  // The bit count of the bitmap header at headerStart (core headers of 12 bytes keep it at +10,
  // larger headers at +14); 0 when the header is cut short.
  static int32_t CalcBitsPerPixel(std::span<const uint8_t> data, size_t headerStart);
  // A BMP file made from the DIB that starts at start: a 14-byte file header in front, its pixel
  // offset past the bitmap header and colour table. Empty when the DIB is cut short.
  static std::vector<uint8_t> DibToBmp(std::span<const uint8_t> dib, size_t start);
  // The BMP file as a DIB with a 12-byte core header, appended to output; false (output holding
  // nothing usable) when the bitmap cannot take a core header: a header below 12 bytes, a width or
  // height outside 0..32766, compressed pixels, or a file cut short.
  static bool BmpToDibCoreHeader(std::span<const uint8_t> bmp, std::vector<uint8_t>& output);
  // The picture decoded and saved again as PNG, imageType becoming Png; empty and Unknown when it
  // cannot be decoded (or has too many pixels).
  static std::vector<uint8_t> ImgConvert(std::span<const uint8_t> data, TXlsImgType& imageType);
  // The type of up to 256 bytes from the stream's position, which is kept.
  static TXlsImgType GetImageType(morvaine::runtime::TStream& stream);
  // Pictures a workbook cannot store as they are (unknown types, GIF, TIFF, and bitmaps unless
  // kept; 32-bit bitmaps always) are converted to PNG; "Image is invalid." when that fails.
  static void CheckImgValid(std::vector<uint8_t>& data, TXlsImgType& imageType, bool keepBitmaps);
  // The same conversion without the error: the PNG is made in converted and returned, imageType
  // becoming Png; a picture that needs none, or does not decode, is returned as it is, its type kept.
  static std::span<const uint8_t> ToStorable(std::span<const uint8_t> data, TXlsImgType& imageType, bool keepBitmaps,
                                             std::vector<uint8_t>& converted);
  // The orientation in the Exif block of a JPEG; Normal for anything unreadable.
  static TJpegOrientation GetJPEGOrientation(std::span<const uint8_t> data);
  static TJpegOrientation JpegOrientationFromInt(int32_t value);
};

} // namespace sarvex
