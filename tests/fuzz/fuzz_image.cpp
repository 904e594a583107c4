// libFuzzer harness of the picture services: the type and pixel size from the headers, decoding
// under a pixel limit, the JPEG orientation, and (for pictures of modest size) the check that
// converts what a workbook cannot store. A picture that decodes is written as PNG, which must decode again to the same pixels.
#include "sarvex/core/SarvexException.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/styles/ImageUtils.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace sarvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const IImageCodec& codec = BuiltInImageCodec();
  TImageInfo info;
  codec.Probe(bytes, info);
  TImageUtils::GetJPEGOrientation(bytes);
  // A small limit keeps each run fast; the limit itself is what is under test.
  TDecodedImage image;
  if (codec.Decode(bytes, int64_t{1} << 20, image)) {
    if (image.Rgba.size() != static_cast<size_t>(image.Width * image.Height * 4)) __builtin_trap();
    const std::vector<uint8_t> png = codec.EncodePng(image);
    TDecodedImage again;
    if (png.empty() || !codec.Decode(png, int64_t{1} << 20, again) || again.Rgba != image.Rgba) __builtin_trap();
  }
  // The conversion of pictures a workbook cannot hold, on those small enough to stay fast.
  // Headers may claim up to 2^32 on each side: compare by division, as the product can overflow.
  if (info.Width > 0 && info.Height > (int64_t{1} << 20) / info.Width) return 0;
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  TXlsImgType type = TImageUtils::GetImageType(copy);
  try {
    TImageUtils::CheckImgValid(copy, type, (size & 1) != 0);
  } catch (const ESarvexCoreException&) {
  }
  return 0;
}
