#pragma once
// The picture codecs the library needs: tell a picture's type and pixel size without decoding it,
// decode it to RGBA under a pixel limit, and encode RGBA pixels as PNG. Built on libpng,
// libjpeg, giflib and libtiff, each loaded when a picture first needs it, with BMP read by hand.
// Where the library a picture needs cannot be loaded, the call raises ESarvexException naming it.
#include <cstdint>
#include <span>
#include <vector>

#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

struct TImageInfo {
  TXlsImgType Type = TXlsImgType::Unknown;
  int64_t Width = 0;
  int64_t Height = 0;
};

// Pixels, four bytes each (red, green, blue, alpha), row after row from the top.
struct TDecodedImage {
  int64_t Width = 0;
  int64_t Height = 0;
  std::vector<uint8_t> Rgba;
};

class IImageCodec {
public:
  virtual ~IImageCodec() = default;
  // The type and pixel size from the picture's headers; false when they cannot be read.
  virtual bool Probe(std::span<const uint8_t> data, TImageInfo& info) const = 0;
  // The pixels; false when the picture cannot be decoded or has more than maxPixels pixels (or
  // more than 2^20 plus 1,024 a byte of the picture).
  virtual bool Decode(std::span<const uint8_t> data, int64_t maxPixels, TDecodedImage& image) const = 0;
  // The pixels as a PNG file; empty when they cannot be written.
  virtual std::vector<uint8_t> EncodePng(const TDecodedImage& image) const = 0;
};

// The library's codec; it holds no state.
const IImageCodec& BuiltInImageCodec();

// The most pixels a picture may have to be decoded (8192 x 4096).
inline constexpr int64_t MaxDecodedPixels = int64_t{1} << 25;

} // namespace sarvex
