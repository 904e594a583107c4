/*
 * Sizes, decodes and writes pictures held in memory. The leading bytes pick the kind; probing then
 * reads headers only, while decoding hands a pixel limit to the reader for that kind, which tests
 * the claimed size with Fits before it allocates the RGBA buffer. PNG, JPEG, GIF and TIFF pixels
 * come from their libraries, each called through a table loaded on demand, and bitmaps are
 * unpacked by hand. The TIFF and GIF libraries pull their input through callbacks over one cursor
 * type. Each decoder answers bad input with false, and the codec class then drops any pixels
 * already filled in.
 */
#include "sarvex/styles/ImageCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "sarvex/core/SharedLibraryTable.h"

namespace sarvex {

namespace {

// The codec libraries, each loaded the first time a picture of its kind is probed, decoded or
// written: reading or writing a workbook without pictures never loads them.
static_assert(PNG_LIBPNG_VER_DLLNUM == 16 && PNG_LIBPNG_VER_SONUM == 16, "the codec loads libpng16.so.16");
// The headers fix the layout of the structs handed to the library, so headers of another ABI must
// stop the build rather than let both sides disagree about memory.
static_assert(JPEG_LIB_VERSION == 62, "the codec loads libjpeg.so.62");
// DGifCloseFile takes its error argument only from 5.1 on.
static_assert(GIFLIB_MAJOR == 5 && GIFLIB_MINOR >= 1, "the codec loads libgif.so.7");
// The TIFFOpenOptions functions used below first appear in 4.5.
static_assert(TIFFLIB_MAJOR_VERSION == 4 && TIFFLIB_MINOR_VERSION >= 5, "the codec loads libtiff.so.6");

// Each list names the functions that are called through its table, so a new library call below
// also needs an entry here.
#define SARVEX_LIBPNG_FUNCTIONS(F)                                                                      \
  F(png_image_begin_read_from_memory) F(png_image_finish_read) F(png_image_free) F(png_image_write_to_memory)
MORVAINE_LIBRARY_TABLE(TLibPng, "libpng16.so.16", SARVEX_LIBPNG_FUNCTIONS)

// jpeg_create_decompress is a macro over jpeg_CreateDecompress.
#define SARVEX_LIBJPEG_FUNCTIONS(F)                                                                     \
  F(jpeg_std_error) F(jpeg_CreateDecompress) F(jpeg_destroy_decompress) F(jpeg_mem_src) F(jpeg_read_header) \
  F(jpeg_start_decompress) F(jpeg_read_scanlines) F(jpeg_finish_decompress)
MORVAINE_LIBRARY_TABLE(TLibJpeg, "libjpeg.so.62", SARVEX_LIBJPEG_FUNCTIONS)

#define SARVEX_LIBGIF_FUNCTIONS(F)                                                                      \
  F(DGifOpen) F(DGifCloseFile) F(DGifGetRecordType) F(DGifGetExtension) F(DGifGetExtensionNext)         \
  F(DGifGetImageDesc) F(DGifGetLine)
MORVAINE_LIBRARY_TABLE(TLibGif, "libgif.so.7", SARVEX_LIBGIF_FUNCTIONS)

#define SARVEX_LIBTIFF_FUNCTIONS(F)                                                                     \
  F(TIFFOpenOptionsAlloc) F(TIFFOpenOptionsFree) F(TIFFOpenOptionsSetErrorHandlerExtR)                  \
  F(TIFFOpenOptionsSetWarningHandlerExtR) F(TIFFClientOpenExt) F(TIFFClose) F(TIFFGetField)             \
  F(TIFFRGBAImageOK) F(TIFFReadRGBAImageOriented)
MORVAINE_LIBRARY_TABLE(TLibTiff, "libtiff.so.6", SARVEX_LIBTIFF_FUNCTIONS)

uint32_t Be32(std::span<const uint8_t> d, size_t p) {
  // The top byte is widened to unsigned before the shift, since a byte of 0x80 or more moved 24
  // places overflows int. The caller must have checked that four bytes exist at p.
  return static_cast<uint32_t>(d[p]) << 24 | d[p + 1] << 16 | d[p + 2] << 8 | d[p + 3];
}
uint32_t Le16(std::span<const uint8_t> d, size_t p) { return d[p] | d[p + 1] << 8; }
uint32_t Le32(std::span<const uint8_t> d, size_t p) {
  return d[p] | d[p + 1] << 8 | d[p + 2] << 16 | static_cast<uint32_t>(d[p + 3]) << 24;
}

// Divides instead of multiplying, so huge claimed sides cannot overflow. With maxPixels 100 and
// width 30 the limit is 100 / 30 = 3 rows: 3 rows make 90 pixels and pass, 4 would make 120 and
// fail. Zero and negative sides fail first, which also keeps the division from dividing by zero.
bool Fits(int64_t width, int64_t height, int64_t maxPixels) {
  return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels / width;
}

// ---- probes

bool ProbePng(std::span<const uint8_t> d, TImageInfo& info) {
  // The 8-byte signature and the 4-byte chunk length come before the IHDR tag at 12; width and
  // height follow it at 16 and 20, hence the 24 bytes required.
  if (d.size() < 24 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
  info.Width = Be32(d, 16);
  info.Height = Be32(d, 20);
  return true;
}

// Walks the segments after the two-byte start marker until a frame header gives the size. Returns
// false when a marker is not where it should be or the data ends before a frame header.
bool ProbeJpeg(std::span<const uint8_t> d, TImageInfo& info) {
  size_t p = 2;
  while (p + 4 <= d.size()) {
    if (d[p] != 0xFF) return false;
    const uint8_t marker = d[p + 1];
    // A marker may be preceded by extra 0xFF fill bytes; step over one and look again.
    if (marker == 0xFF) {
      ++p;
      continue;
    }
    // These markers stand alone, without a length field, so reading one would misplace the walk.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      p += 2;
      continue;
    }
    const size_t length = d[p + 2] << 8 | d[p + 3];
    // The frame headers are C0 to CF except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions), which share the range but hold no size.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // After the marker come a two-byte length and one byte of sample precision, so height sits
      // at p + 5 and width at p + 7.
      if (p + 9 > d.size()) return false;
      info.Height = d[p + 5] << 8 | d[p + 6];
      info.Width = d[p + 7] << 8 | d[p + 8];
      return true;
    }
    // The length counts its own two bytes but not the marker. A smaller value is malformed; a
    // length of 16 moves p on by 18.
    if (length < 2) return false;
    p += 2 + length;
  }
  return false;
}

bool ProbeBmp(std::span<const uint8_t> d, TImageInfo& info) {
  if (d.size() < 26) return false;
  const uint32_t header = Le32(d, 14);
  // The 12-byte core header stores its sides as 16-bit values; the larger headers use signed
  // 32-bit ones.
  if (header == 12) {
    info.Width = Le16(d, 18);
    info.Height = Le16(d, 20);
    return true;
  }
  const int32_t width = static_cast<int32_t>(Le32(d, 18)), height = static_cast<int32_t>(Le32(d, 22));
  info.Width = width;
  // A negative height marks rows stored from the top. It is widened before the negation because
  // the lowest 32-bit value has no positive counterpart in 32 bits.
  info.Height = height < 0 ? -static_cast<int64_t>(height) : height;
  return true;
}

// ---- libtiff over memory

struct TMemorySource {
  // A view only: the picture's bytes must outlive the library handle that reads them.
  std::span<const uint8_t> Data;
  uint64_t Pos = 0;
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
  auto* src = static_cast<TMemorySource*>(h);
  // A seek may leave Pos beyond the end. Testing that first keeps the subtraction below from
  // wrapping, and a read there yields 0 bytes.
  if (size <= 0 || src->Pos >= src->Data.size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), src->Data.size() - src->Pos);
  std::memcpy(buffer, src->Data.data() + src->Pos, n);
  src->Pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* src = static_cast<TMemorySource*>(h);
  uint64_t base = whence == SEEK_CUR ? src->Pos : whence == SEEK_END ? src->Data.size() : 0;
  // The offset is unsigned, so a backward seek arrives as a wrapped value and the addition wraps
  // back: position 10 with an offset of -4 gives 6.
  src->Pos = base + offset;
  return src->Pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TMemorySource*>(h)->Data.size(); }
// Returning 0 declines memory mapping, so libtiff fetches its data through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// A nonzero result tells libtiff the message is handled, so it does not go on to the global
// handler that prints.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A TIFF read from memory, its messages kept from the console; closed with the holder.
class TTiffHandle {
public:
  // libtiff keeps the address of FSource for as long as the file is open, so the source is a
  // member and not a local. A failed open leaves Get() null, which callers must test.
  explicit TTiffHandle(std::span<const uint8_t> data) : FSource{data, 0} {
    TIFFOpenOptions* options = Lib.TIFFOpenOptionsAlloc();
    Lib.TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    Lib.TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    FTiff = Lib.TIFFClientOpenExt("memory", "rm", &FSource, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                  TiffUnmap, options);
    // The options matter only during the open call and can go at once, whether or not it
    // succeeded.
    Lib.TIFFOpenOptionsFree(options);
  }
  ~TTiffHandle() {
    if (FTiff) Lib.TIFFClose(FTiff);
  }
  TIFF* Get() const { return FTiff; }

  // Initialised before the constructor body runs, which already calls through it.
  const TLibTiff& Lib = LoadLibraryTable<TLibTiff>();

private:
  TMemorySource FSource;
  TIFF* FTiff = nullptr;
};

bool ProbeTiff(std::span<const uint8_t> d, TImageInfo& info) {
  TTiffHandle tiff(d);
  uint32_t width = 0, height = 0;
  // Both tags are read from the first directory, which is current after opening; a file that lacks
  // either has no usable size.
  if (!tiff.Get() || !tiff.Lib.TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !tiff.Lib.TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height))
    return false;
  info.Width = width;
  info.Height = height;
  return true;
}

// ---- decoders

bool DecodePng(std::span<const uint8_t> d, int64_t maxPixels, TDecodedImage& image) {
  const TLibPng& lib = LoadLibraryTable<TLibPng>();
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Parses the header only, so the size is known before any pixel memory is allocated.
  if (!lib.png_image_begin_read_from_memory(&png, d.data(), d.size())) return false;
  if (!Fits(png.width, png.height, maxPixels)) {
    lib.png_image_free(&png);
    return false;
  }
  // Asking for RGBA makes libpng convert palette, grey and 16-bit pictures itself. It must be set
  // before PNG_IMAGE_SIZE, which computes the buffer from it.
  png.format = PNG_FORMAT_RGBA;
  image.Width = png.width;
  image.Height = png.height;
  image.Rgba.assign(PNG_IMAGE_SIZE(png), 0);
  // The stride of 0 means tightly packed rows from the top. A successful finish releases libpng's
  // state, so only the early exits free it.
  if (!lib.png_image_finish_read(&png, nullptr, image.Rgba.data(), 0, nullptr)) {
    lib.png_image_free(&png);
    return false;
  }
  return true;
}

struct TJpegError {
  // Must stay the first member: JpegFail turns the library's pointer to the manager back into a
  // pointer to the whole struct.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// libjpeg expects error_exit not to return; its default ends the process. The jump returns control
// to DecodeJpeg instead.
[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
void JpegQuiet(j_common_ptr) {}

// Nothing with a destructor lives in this frame between setjmp and a jump back to it.
bool DecodeJpeg(std::span<const uint8_t> d, int64_t maxPixels, TDecodedImage& image) {
  const TLibJpeg& lib = LoadLibraryTable<TLibJpeg>();
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = lib.jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JpegFail;
  error.Manager.output_message = JpegQuiet;
  // Set before the first call that can fail. A jump from any later library call arrives here,
  // frees the decompressor and reports failure.
  if (setjmp(error.Jump)) {
    lib.jpeg_destroy_decompress(&info);
    return false;
  }
  lib.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  lib.jpeg_mem_src(&info, d.data(), static_cast<unsigned long>(d.size()));
  lib.jpeg_read_header(&info, TRUE);
  if (!Fits(info.image_width, info.image_height, maxPixels)) {
    lib.jpeg_destroy_decompress(&info);
    return false;
  }
  // Reading the header fills in a default output colour space, so this must come after it and
  // before the start of decompression. JCS_EXT_RGBA yields four bytes a pixel with opaque alpha,
  // matching the buffer.
  info.out_color_space = JCS_EXT_RGBA;
  lib.jpeg_start_decompress(&info);
  image.Width = info.output_width;
  image.Height = info.output_height;
  image.Rgba.assign(static_cast<size_t>(image.Width * image.Height * 4), 0);
  while (info.output_scanline < info.output_height) {
    // output_scanline advances as rows are delivered, so the target row is worked out anew on each
    // pass.
    JSAMPROW row = image.Rgba.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 4;
    lib.jpeg_read_scanlines(&info, &row, 1);
  }
  lib.jpeg_finish_decompress(&info);
  lib.jpeg_destroy_decompress(&info);
  return true;
}

// Same contract as TiffRead: a short count at the end of the data, which giflib treats as a read
// error.
int GifRead(GifFileType* gif, GifByteType* buffer, int size) {
  auto* src = static_cast<TMemorySource*>(gif->UserData);
  if (size <= 0 || src->Pos >= src->Data.size()) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(size), src->Data.size() - src->Pos);
  std::memcpy(buffer, src->Data.data() + src->Pos, n);
  src->Pos += n;
  return static_cast<int>(n);
}

// The first frame on the logical screen.
bool DecodeGif(std::span<const uint8_t> d, int64_t maxPixels, TDecodedImage& image) {
  const TLibGif& lib = LoadLibraryTable<TLibGif>();
  TMemorySource source{d, 0};
  int error = 0;
  GifFileType* gif = lib.DGifOpen(&source, GifRead, &error);
  if (!gif) return false;
  struct TClose {
    const TLibGif& Lib;
    GifFileType* Gif;
    ~TClose() {
      int e = 0;
      Lib.DGifCloseFile(Gif, &e);
    }
  } close{lib, gif};
  // Returning is enough from here on, as the guard above closes the GIF on each path out.
  if (!Fits(gif->SWidth, gif->SHeight, maxPixels)) return false;
  image.Width = gif->SWidth;
  image.Height = gif->SHeight;
  // Zero bytes are transparent black, so screen areas the frame does not cover stay transparent.
  image.Rgba.assign(static_cast<size_t>(image.Width * image.Height * 4), 0);
  int transparent = -1;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (lib.DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (lib.DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      // The remaining sub-blocks must be drained before the next record can be read; ext becomes
      // null after the last.
      while (ext) {
        // ext[0] is the block's length. Bit 0 of the flags says whether ext[4] names a transparent
        // colour; -1 matches no index.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
        if (lib.DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (lib.DGifGetImageDesc(gif) == GIF_ERROR) return false;
      const GifImageDesc& desc = gif->Image;
      // A frame's own colour table takes precedence over the screen's.
      const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      // The frame has its own size, separate from the screen's, and the line and row buffers are
      // sized from it, so it has to fit as well.
      if (!map || !Fits(desc.Width, 1, maxPixels) || !Fits(desc.Width, desc.Height, maxPixels)) return false;
      std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
      std::vector<int> rows;
      // Interlaced rows are stored in four passes. For a height of 10 the order is 0, 8, then 4,
      // then 2, 6, then 1, 3, 5, 7, 9; rows lists where each stored line belongs.
      if (desc.Interlace) {
        for (int pass : {0, 1, 2, 3}) {
          static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
          for (int y = start[pass]; y < desc.Height; y += step[pass]) rows.push_back(y);
        }
      } else {
        for (int y = 0; y < desc.Height; ++y) rows.push_back(y);
      }
      for (int y : rows) {
        if (lib.DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
        const int64_t row = static_cast<int64_t>(desc.Top) + y;
        // The frame may reach beyond the screen. The line has already been read, so the stream
        // stays in step when it is skipped.
        if (row < 0 || row >= image.Height) continue;
        for (int x = 0; x < desc.Width; ++x) {
          const int64_t col = static_cast<int64_t>(desc.Left) + x;
          const int index = line[static_cast<size_t>(x)];
          // Pixels off the screen, transparent ones and indexes outside the colour table keep
          // their transparent zero bytes.
          if (col < 0 || col >= image.Width || index == transparent || index >= map->ColorCount) continue;
          uint8_t* px = image.Rgba.data() + (row * image.Width + col) * 4;
          px[0] = map->Colors[index].Red;
          px[1] = map->Colors[index].Green;
          px[2] = map->Colors[index].Blue;
          px[3] = 0xFF;
        }
      }
      return true;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  // The trailer came before any image.
  return false;
}

bool DecodeTiff(std::span<const uint8_t> d, int64_t maxPixels, TDecodedImage& image) {
  TTiffHandle tiff(d);
  uint32_t width = 0, height = 0;
  if (!tiff.Get() || !tiff.Lib.TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !tiff.Lib.TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height) || !Fits(width, height, maxPixels))
    return false;
  // TIFFRGBAImageOK writes its reason here and requires room for 1024 characters.
  char message[1024];
  if (!tiff.Lib.TIFFRGBAImageOK(tiff.Get(), message)) return false;
  image.Width = width;
  image.Height = height;
  image.Rgba.assign(static_cast<size_t>(image.Width * image.Height * 4), 0);
  // ABGR words in memory order are R, G, B, A on a little-endian machine.
  return tiff.Lib.TIFFReadRGBAImageOriented(tiff.Get(), width, height, reinterpret_cast<uint32_t*>(image.Rgba.data()),
                                           ORIENTATION_TOPLEFT, 0) != 0;
}

// Uncompressed bitmaps of 1, 4, 8, 24 and 32 bits per pixel (32 bits also with bit fields).
bool DecodeBmp(std::span<const uint8_t> d, int64_t maxPixels, TDecodedImage& image) {
  // The 14-byte file header plus the 40-byte info header; all fixed offsets read below lie within
  // these bytes.
  if (d.size() < 54) return false;
  const uint32_t header = Le32(d, 14);
  if (header < 40 || 14 + static_cast<uint64_t>(header) > d.size()) return false;
  const int32_t width = static_cast<int32_t>(Le32(d, 18)), rawHeight = static_cast<int32_t>(Le32(d, 22));
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  const uint32_t bits = Le16(d, 28), compression = Le32(d, 30);
  if (!Fits(width, height, maxPixels)) return false;
  if (!(compression == 0 || (compression == 3 && bits == 32))) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // Rows are padded to whole 4-byte words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t pixels = Le32(d, 10);
  // The first test keeps the subtraction from wrapping; together they prove that each row read
  // below lies inside the data.
  if (pixels > d.size() || d.size() - pixels < stride * static_cast<uint64_t>(height)) return false;
  // The layout of plain 32-bit pixels, blue in the lowest byte; bit fields replace it with the
  // file's own masks.
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (compression == 3) {
    if (d.size() < 66) return false;
    for (int i = 0; i < 3; ++i) masks[i] = Le32(d, 54 + 4 * static_cast<size_t>(i));
  }
  const uint64_t table = 14 + static_cast<uint64_t>(header);
  const uint32_t used = Le32(d, 46);
  // A used-colour count of 0 means the full table, 256 entries for 8 bits.
  const uint64_t colours = bits <= 8 ? (used != 0 ? used : 1u << bits) : 0;
  if (table + colours * 4 > d.size()) return false;
  // Moves the masked field down and scales it to 0..255. Mask 0x7C00 gives shift 10 and max 31, so
  // a field of 16 becomes 16 * 255 / 31 = 131. The early return for an empty mask matters, as the
  // shift loop would find no set bit.
  const auto channel = [](uint32_t value, uint32_t mask) -> uint8_t {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((value & mask) >> shift) * 255 / max);
  };
  image.Width = width;
  image.Height = height;
  image.Rgba.assign(static_cast<size_t>(image.Width * image.Height * 4), 0);
  for (int64_t y = 0; y < height; ++y) {
    // Unless the height was negative, the last stored row is the top of the picture.
    const uint8_t* src = d.data() + pixels + stride * static_cast<uint64_t>(topDown ? y : height - 1 - y);
    uint8_t* dst = image.Rgba.data() + y * width * 4;
    for (int64_t x = 0; x < width; ++x, dst += 4) {
      // Bitmaps come out opaque; the fourth byte of a 32-bit pixel is not used as alpha.
      dst[3] = 0xFF;
      if (bits == 24) {
        dst[0] = src[x * 3 + 2], dst[1] = src[x * 3 + 1], dst[2] = src[x * 3];
      } else if (bits == 32) {
        const uint32_t v = Le32(std::span<const uint8_t>(src, static_cast<size_t>(stride)), static_cast<size_t>(x * 4));
        dst[0] = channel(v, masks[0]), dst[1] = channel(v, masks[1]), dst[2] = channel(v, masks[2]);
      } else {
        const uint64_t bit = static_cast<uint64_t>(x) * bits;
        // The leftmost pixel occupies the highest bits. With 4 bits, x = 0 shifts by 4 and takes
        // the high half of the byte, x = 1 shifts by 0 and takes the low half.
        const uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index beyond the table stays opaque black.
        if (index >= colours) continue;
        const uint8_t* c = d.data() + table + index * 4;
        dst[0] = c[2], dst[1] = c[1], dst[2] = c[0];
      }
    }
  }
  return true;
}

class TImageCodec : public IImageCodec {
public:
  bool Probe(std::span<const uint8_t> data, TImageInfo& info) const override {
    // Set before any parsing, so the detected type is available even when the size cannot be read
    // and the result is false.
    info = TImageInfo{TImageUtils::GetImageType(data), 0, 0};
    switch (info.Type) {
    case TXlsImgType::Png: return ProbePng(data, info);
    case TXlsImgType::Jpeg: return ProbeJpeg(data, info);
    case TXlsImgType::Bmp: return ProbeBmp(data, info);
    case TXlsImgType::Gif:
      // The screen size follows the 6-byte signature and version.
      if (data.size() < 10) return false;
      info.Width = Le16(data, 6);
      info.Height = Le16(data, 8);
      return true;
    case TXlsImgType::Tiff: return ProbeTiff(data, info);
    default: return false;
    }
  }

  // Replaces whatever image held. The limit also depends on the input length: a 100-byte file may
  // claim at most 1,048,576 + 102,400 = 1,150,976 pixels, even under a higher maxPixels.
  bool Decode(std::span<const uint8_t> data, int64_t maxPixels, TDecodedImage& image) const override {
    image = TDecodedImage{};
    // A picture never decodes to more pixels than its bytes could plausibly encode, so a few bytes
    // claiming a huge canvas cost no more than their size.
    maxPixels = std::min<int64_t>(maxPixels, (int64_t{1} << 20) + 1024 * static_cast<int64_t>(data.size()));
    bool done = false;
    switch (TImageUtils::GetImageType(data)) {
    case TXlsImgType::Png: done = DecodePng(data, maxPixels, image); break;
    case TXlsImgType::Jpeg: done = DecodeJpeg(data, maxPixels, image); break;
    case TXlsImgType::Gif: done = DecodeGif(data, maxPixels, image); break;
    case TXlsImgType::Tiff: done = DecodeTiff(data, maxPixels, image); break;
    case TXlsImgType::Bmp: done = DecodeBmp(data, maxPixels, image); break;
    default: break;
    }
    // A decoder can fail after it has set the size and some rows; the caller gets an empty image
    // instead.
    if (!done) image = TDecodedImage{};
    return done;
  }

  std::vector<uint8_t> EncodePng(const TDecodedImage& image) const override {
    // libpng reads Width * Height * 4 bytes from the buffer without knowing its size, so the two
    // must agree exactly.
    if (image.Width <= 0 || image.Height <= 0 || image.Width > UINT32_MAX || image.Height > UINT32_MAX ||
        image.Rgba.size() != static_cast<size_t>(image.Width * image.Height * 4))
      return {};
    const TLibPng& lib = LoadLibraryTable<TLibPng>();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width);
    png.height = static_cast<png_uint_32>(image.Height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no buffer and only reports the size needed; the second writes the file
    // and sets size to the bytes used, to which out is then cut.
    if (!lib.png_image_write_to_memory(&png, nullptr, &size, 0, image.Rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!lib.png_image_write_to_memory(&png, out.data(), &size, 0, image.Rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
  }
};

} // namespace

// Built once, on the first call, even when several threads arrive together.
const IImageCodec& BuiltInImageCodec() {
  static const TImageCodec codec;
  return codec;
}

} // namespace sarvex
