#pragma once
// Pictures into blip-store entries and back: bitmaps are stored nearly as given, metafiles as a
// zlib stream behind a 34-byte metafile header; a WMF read back regains its 22-byte placeable
// header.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

class TEscherBSERecord;
class TEscherDwgCache;
class TEscherDwgGroupCache;

struct EscherGraphToBSE {
  // A new entry for the picture, parented to the group's blip store but not in it yet, without
  // references.
  static std::unique_ptr<TEscherBSERecord> Convert(std::span<const uint8_t> data, TXlsImgType imageType,
                                                   TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache);
  // size zero bytes with the MD5 digest of data at uidOffset.
  static std::vector<uint8_t> GetBSEHeader(std::span<const uint8_t> data, int32_t size, int32_t uidOffset);
  static void LoadDataBitmap(std::span<const uint8_t> data, std::vector<uint8_t>& stream);
  static void LoadDataBmp(std::span<const uint8_t> data, std::vector<uint8_t>& stream);
  static void LoadDataWMF(std::span<const uint8_t> data, TXlsImgType imageType, std::vector<uint8_t>& stream);
};

// The 22-byte placeable header of a WMF file.
class WmfHeader {
public:
  WmfHeader() : FData(22, 0) {}
  void Set_Key(uint32_t value) { Put32(0, value); }
  void Set_Left(int16_t value) { Put16(6, static_cast<uint16_t>(value)); }
  void Set_Top(int16_t value) { Put16(8, static_cast<uint16_t>(value)); }
  void Set_Right(int16_t value) { Put16(10, static_cast<uint16_t>(value)); }
  void Set_Bottom(int16_t value) { Put16(12, static_cast<uint16_t>(value)); }
  void Set_Inch(uint16_t value) { Put16(14, value); }
  void Set_CheckSum(uint16_t value) { Put16(20, value); }
  const std::vector<uint8_t>& Data() const { return FData; }

private:
  void Put16(size_t at, uint16_t v) {
    FData[at] = static_cast<uint8_t>(v);
    FData[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, static_cast<uint16_t>(v));
    Put16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  std::vector<uint8_t> FData;
};

struct XlsMetafiles {
  static constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
  // The metafile as a zlib stream (a WMF without its placeable header).
  static void ToXls(std::span<const uint8_t> data, std::vector<uint8_t>& stream, bool isEmf);
  // The stored metafile whose 34-byte header starts at start, as a file.
  static void ToWMF(std::span<const uint8_t> body, int32_t start, std::vector<uint8_t>& stream, bool isEmf);
  // XOR of the 16-bit words but the last.
  static uint16_t ComputeAldusCheckSum(std::span<const uint8_t> bytes);
};

struct TCompressor {
  // Pictures larger than this are refused when inflated, whatever their header claims.
  static constexpr int64_t MaxInflatedSize = int64_t{512} << 20;
  // 0x78 0x9C, raw deflate of data from start on, Adler-32 big-endian.
  static void Deflate(std::span<const uint8_t> data, int32_t start, std::vector<uint8_t>& stream);
  // Inflates the zlib stream from start to the end of data; output beyond maxSize bytes is
  // "File invalid". A checksum that does not match keeps the bytes and reports to the trace.
  static void Inflate(std::span<const uint8_t> data, int32_t start, std::vector<uint8_t>& stream, int64_t maxSize);
  static uint32_t Adler32(uint32_t adler, std::span<const uint8_t> data, int32_t start, int32_t count);
  static void WriteAdler32(std::span<const uint8_t> data, int32_t start, std::vector<uint8_t>& stream);
  static void WriteAdler32(std::vector<uint8_t>& stream, uint32_t value);
};

} // namespace sarvex
