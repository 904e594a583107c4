/*
 * Packs a picture into a blip-store entry and unpacks stored metafiles. Convert hashes the
 * picture, builds a body of digest plus payload through one of the LoadData methods, then fills
 * the entry's description and record headers, whose sizes depend on the finished body. Metafiles
 * pass through XlsMetafiles to TCompressor, which frames raw deflate data with its own zlib header
 * and checksum; ToWMF takes the way back. The writers append to the caller's vector, so positions
 * are remembered relative to what it already held. Malformed headers throw, while damaged
 * compressed data is kept as far as it could be read and reported to the trace.
 */
#include "sarvex/drawing/EscherGraphToBSE.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "sarvex/core/Md5Stream.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

namespace {

// Overwrites four bytes in little-endian order; the caller must already have made room for them,
// as nothing is checked here.
void Put32At(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}
void EscherGraphToBSEPut32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}
int32_t GetInt32(std::span<const uint8_t> d, size_t p) {
  if (p + 4 > d.size()) throw ERangeError(u"Range check error");
  return static_cast<int32_t>(d[p] | d[p + 1] << 8 | d[p + 2] << 16 | static_cast<uint32_t>(d[p + 3]) << 24);
}
// The cast restores the sign, so the bytes FF FF give -1; metafile bounds can be negative.
int16_t GetInt16(std::span<const uint8_t> d, size_t p) {
  if (p + 2 > d.size()) throw ERangeError(u"Range check error");
  return static_cast<int16_t>(d[p] | d[p + 1] << 8);
}

// Does not return, so callers must release their z_stream before calling it.
[[noreturn]] void ZlibError(int code) {
  const char* text = zError(code);
  std::u16string message;
  for (const char* c = text ? text : "zlib error"; *c; ++c) message += static_cast<char16_t>(*c);
  throw ESarvexException(message);
}

// The picture's size in EMU from an EMF frame in hundredths of a millimetre.
int32_t FrameToEmu(int32_t from, int32_t to) {
  // One hundredth of a millimetre is 360 EMU: a frame from 0 to 2540, one inch, gives 914400. The
  // 64-bit arithmetic lets the range check see an overflow instead of wrapping.
  const int64_t emu = (static_cast<int64_t>(to) - from) * 360;
  if (emu < INT32_MIN || emu > INT32_MAX) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(emu);
}

// The left, top, right and bottom of a metafile: its placeable header's, else the window its
// first records set (zeros when they set none).
std::array<int32_t, 4> WmfBounds(std::span<const uint8_t> data) {
  // The key is compared as unsigned because its top bit is set. A placeable file cut off before
  // its bounds throws in GetInt16.
  if (data.size() >= 4 && static_cast<uint32_t>(GetInt32(data, 0)) == XlsMetafiles::PlaceableKey)
    return {GetInt16(data, 6), GetInt16(data, 8), GetInt16(data, 10), GetInt16(data, 12)};
  // Without the placeable header the bytes must hold the metafile's own: type 1 or 2, 9 words.
  const int32_t type = GetInt16(data, 0);
  if ((type != 1 && type != 2) || GetInt16(data, 2) != 9 || data.size() < 18)
    throw ERangeError(u"Range check error");
  int32_t orgX = 0, orgY = 0, extX = 0, extY = 0;
  // The window is set among the first records; a handful are looked at.
  size_t at = 18;
  for (int records = 0; records < 16 && at + 10 <= data.size(); ++records) {
    const uint32_t words = static_cast<uint32_t>(GetInt32(data, at));
    const uint16_t function = static_cast<uint16_t>(GetInt16(data, at + 4));
    // A record's size counts 16-bit words and includes its own three-word head. A smaller size
    // could stall the loop, and one beyond the data would lead outside it, so either ends the
    // search with what was found.
    if (words < 3 || words > (data.size() - at) / 2) break;
    if (function == 0x020B) {
      // Window records store y before x. An origin of (10, 20) and an extent of (100, 50) return
      // 10, 20, 110, 70.
      orgY = GetInt16(data, at + 6);
      orgX = GetInt16(data, at + 8);
    } else if (function == 0x020C) {
      extY = GetInt16(data, at + 6);
      extX = GetInt16(data, at + 8);
    }
    at += static_cast<size_t>(words) * 2;
  }
  return {orgX, orgY, orgX + extX, orgY + extY};
}

} // namespace

// ---- conversion

std::vector<uint8_t> EscherGraphToBSE::GetBSEHeader(std::span<const uint8_t> data, int32_t size, int32_t uidOffset) {
  // The caller must leave 16 bytes for the digest after uidOffset; the copy does not check this.
  std::vector<uint8_t> header(static_cast<size_t>(size), 0);
  const TMd5Stream::TDigest digest = TMd5Stream::Compute(data);
  std::copy(digest.begin(), digest.end(), header.begin() + uidOffset);
  return header;
}

void EscherGraphToBSE::LoadDataBitmap(std::span<const uint8_t> data, std::vector<uint8_t>& stream) {
  stream.push_back(0xFF);
  stream.insert(stream.end(), data.begin(), data.end());
}

void EscherGraphToBSE::LoadDataBmp(std::span<const uint8_t> data, std::vector<uint8_t>& stream) {
  // Only a file starting with BM loses its 14-byte file header; bytes that already begin with the
  // bitmap's info header are kept whole.
  const size_t skip = data.size() >= 2 && data[0] == 'B' && data[1] == 'M' ? std::min<size_t>(14, data.size()) : 0;
  stream.push_back(0xFF);
  stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
}

void EscherGraphToBSE::LoadDataWMF(std::span<const uint8_t> data, TXlsImgType imageType, std::vector<uint8_t>& stream) {
  if (data.size() > INT32_MAX) throw EIntOverflow(u"Arithmetic overflow");
  // The uncompressed size comes first; ToWMF later hands it to Inflate as the upper limit for the
  // output.
  EscherGraphToBSEPut32(stream, static_cast<uint32_t>(data.size()));
  if (imageType == TXlsImgType::Wmf) {
    for (const int32_t bound : WmfBounds(data)) EscherGraphToBSEPut32(stream, static_cast<uint32_t>(bound));
    EscherGraphToBSEPut32(stream, 0x00FFF018);
    EscherGraphToBSEPut32(stream, 0x00FFF018);
  } else {
    // The EMF header's bounds at bytes 8 to 23 are copied as they are; its frame at bytes 24 to 39
    // gives width and height, hence the minimum of 40 bytes.
    if (data.size() < 40) throw ERangeError(u"Range check error");
    stream.insert(stream.end(), data.begin() + 8, data.begin() + 24);
    EscherGraphToBSEPut32(stream, static_cast<uint32_t>(FrameToEmu(GetInt32(data, 24), GetInt32(data, 32))));
    EscherGraphToBSEPut32(stream, static_cast<uint32_t>(FrameToEmu(GetInt32(data, 28), GetInt32(data, 36))));
  }
  const size_t savedAt = stream.size();
  // Four placeholder bytes for the compressed length, then the compression byte 0, which ToWMF
  // tests, and the filter byte. This completes 4 + 16 + 8 + 4 + 2 = 34 bytes. The length is
  // patched in after ToXls, as it is unknown before.
  stream.insert(stream.end(), {0, 0, 0, 0, 0, 0xFE});
  const size_t before = stream.size();
  XlsMetafiles::ToXls(data, stream, imageType == TXlsImgType::Emf);
  Put32At(stream, savedAt, static_cast<uint32_t>(stream.size() - before));
}

std::unique_ptr<TEscherBSERecord> EscherGraphToBSE::Convert(std::span<const uint8_t> data, TXlsImgType imageType,
                                                            TEscherDwgGroupCache* dwgGroupCache,
                                                            TEscherDwgCache* dwgCache) {
  // The digest covers the picture as given, before any header is stripped or data compressed. The
  // same 16 bytes stand in the description and at the start of the body.
  std::vector<uint8_t> description = GetBSEHeader(data, TEscherBSERecord::DescriptionSize, 2);
  std::vector<uint8_t> body(description.begin() + 2, description.begin() + 18);
  switch (imageType) {
  case TXlsImgType::Jpeg:
  case TXlsImgType::Png: LoadDataBitmap(data, body); break;
  case TXlsImgType::Bmp: LoadDataBmp(data, body); break;
  default: LoadDataWMF(data, imageType, body); break;
  }
  // The margin of 64 covers the 44 bytes of headers added to the size below, so the totals still
  // fit a signed 32-bit integer.
  if (body.size() > static_cast<size_t>(INT32_MAX) - 64) throw EIntOverflow(u"Arithmetic overflow");
  const int32_t windowsType = XlsEscherConsts::XlsImgConv(imageType);
  description[0] = static_cast<uint8_t>(windowsType);
  description[1] = 4;
  description[18] = 0xFF;
  description[19] = 0;
  // The sizes nest: a PNG of 983 bytes makes a body of 16 + 1 + 983 = 1000, a blip of 1008 with
  // its 8-byte header, and an entry of 1044 with the 36-byte description.
  Put32At(description, 20, static_cast<uint32_t>(body.size() + 8));
  const TEscherRecordHeader header((windowsType << 4) | 2, 0xF007, static_cast<int64_t>(body.size()) + 8 + 36);
  TEscherContainerRecord* store = dwgGroupCache ? dwgGroupCache->BStore : nullptr;
  auto entry = std::make_unique<TEscherBSERecord>(header, dwgGroupCache, dwgCache, store);
  const TEscherRecordHeader blip(XlsEscherConsts::XlsBlipSignConv(imageType) << 4,
                                 XlsEscherConsts::XlsBlipHeaderConv(imageType), static_cast<int64_t>(body.size()));
  const uint8_t blipHeader[8] = {uint8_t(blip.Pre),       uint8_t(blip.Pre >> 8),  uint8_t(blip.Id),
                                 uint8_t(blip.Id >> 8),   uint8_t(blip.Size),      uint8_t(blip.Size >> 8),
                                 uint8_t(blip.Size >> 16), uint8_t(blip.Size >> 24)};
  entry->CopyFromData(description, blipHeader, body);
  return entry;
}

// ---- metafiles

void XlsMetafiles::ToXls(std::span<const uint8_t> data, std::vector<uint8_t>& stream, bool isEmf) {
  int32_t start = 0;
  // An EMF is compressed from its first byte; only a WMF can carry the placeable header to be
  // skipped.
  if (!isEmf && data.size() > 4 && static_cast<uint32_t>(GetInt32(data, 0)) == PlaceableKey)
    start = static_cast<int32_t>(std::min<size_t>(22, data.size()));
  TCompressor::Deflate(data, start, stream);
}

// The last word is left out because it is the checksum's own place. For the 22-byte header this
// covers the ten words in bytes 0 to 19, so all other fields must be set before the call.
uint16_t XlsMetafiles::ComputeAldusCheckSum(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 2 < bytes.size(); i += 2) sum ^= static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
  return sum;
}

void XlsMetafiles::ToWMF(std::span<const uint8_t> body, int32_t start, std::vector<uint8_t>& stream, bool isEmf) {
  if (start < 0 || static_cast<size_t>(start) + 34 > body.size()) throw ERangeError(u"Range check error");
  const size_t s = static_cast<size_t>(start);
  if (!isEmf) {
    // The placeable header has 16-bit bounds while the stored ones have 32. A bound that does not
    // fit is replaced on its own: left or top by 0, right or bottom by 4095.
    const auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    const int32_t left = GetInt32(body, s + 4), top = GetInt32(body, s + 8);
    const int32_t right = GetInt32(body, s + 12), bottom = GetInt32(body, s + 16);
    WmfHeader header;
    header.Set_Key(PlaceableKey);
    header.Set_Left(static_cast<int16_t>(fits(left) ? left : 0));
    header.Set_Top(static_cast<int16_t>(fits(top) ? top : 0));
    header.Set_Right(static_cast<int16_t>(fits(right) ? right : 4095));
    header.Set_Bottom(static_cast<int16_t>(fits(bottom) ? bottom : 4095));
    header.Set_Inch(96);
    header.Set_CheckSum(ComputeAldusCheckSum(header.Data()));
    stream.insert(stream.end(), header.Data().begin(), header.Data().end());
  }
  // Byte 32 is the compression flag: 0 means a zlib stream follows the header, other values mean
  // the metafile's bytes are stored plainly and are copied.
  if (body[s + 32] == 0) {
    const int64_t claimed = static_cast<uint32_t>(GetInt32(body, s));
    TCompressor::Inflate(body, start + 34, stream, claimed);
  } else {
    stream.insert(stream.end(), body.begin() + static_cast<std::ptrdiff_t>(s + 34), body.end());
  }
}

// ---- compression

uint32_t TCompressor::Adler32(uint32_t adler, std::span<const uint8_t> data, int32_t start, int32_t count) {
  if (data.empty() && count == 0) return 1;
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  size_t at = static_cast<size_t>(start);
  size_t left = static_cast<size_t>(count);
  // Negative arguments became huge values in the casts above, so this check refuses them too.
  if (at > data.size() || data.size() - at < left) throw ERangeError(u"Range check error");
  while (left > 0) {
    // 5552 bytes is the longest run for which s2 cannot overflow 32 bits, so the costly remainders
    // are taken once per run. Starting from 1, the single byte 0x61 gives s1 = s2 = 98, that is
    // 0x00620062.
    const size_t run = std::min<size_t>(left, 5552);
    for (size_t i = 0; i < run; ++i) {
      s1 += data[at + i];
      s2 += s1;
    }
    s1 %= 65521;
    s2 %= 65521;
    at += run;
    left -= run;
  }
  return s2 << 16 | s1;
}

void TCompressor::WriteAdler32(std::vector<uint8_t>& stream, uint32_t value) {
  stream.insert(stream.end(), {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

void TCompressor::WriteAdler32(std::span<const uint8_t> data, int32_t start, std::vector<uint8_t>& stream) {
  WriteAdler32(stream, Adler32(1, data, start, static_cast<int32_t>(data.size()) - start));
}

void TCompressor::Deflate(std::span<const uint8_t> data, int32_t start, std::vector<uint8_t>& stream) {
  if (start < 0 || static_cast<size_t>(start) > data.size()) throw ERangeError(u"Range check error");
  stream.insert(stream.end(), {0x78, 0x9C});
  z_stream z{};
  // Negative window bits select raw deflate without header or trailer, which is why the two bytes
  // above and the checksum below are written by hand.
  if (int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); rc != Z_OK) ZlibError(rc);
  const std::span<const uint8_t> input = data.subspan(static_cast<size_t>(start));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  uint8_t buffer[4192];
  int rc = Z_OK;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof(buffer);
    rc = deflate(&z, Z_FINISH);
    // zlib's state is freed before the throw, since ZlibError does not come back here.
    if (rc < 0 && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      ZlibError(rc);
    }
    stream.insert(stream.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  // The checksum must cover the same uncompressed range that was deflated, from start to the end.
  WriteAdler32(data, start, stream);
}

void TCompressor::Inflate(std::span<const uint8_t> data, int32_t start, std::vector<uint8_t>& stream, int64_t maxSize) {
  if (start < 0 || static_cast<size_t>(start) + 6 > data.size()) throw ERangeError(u"Range check error");
  const size_t from = static_cast<size_t>(start) + 2;
  // The input leaves out the two header bytes and the last four, reserved for the checksum; that
  // is why at least six bytes are required.
  const std::span<const uint8_t> input = data.subspan(from, data.size() - from - 4);
  const int64_t limit = std::min(maxSize, MaxInflatedSize);
  const size_t begin = stream.size();
  z_stream z{};
  if (int rc = inflateInit2(&z, -15); rc != Z_OK) ZlibError(rc);
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  uint8_t buffer[4192];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = buffer;
    z.avail_out = sizeof(buffer);
    rc = inflate(&z, Z_NO_FLUSH);
    // A damaged picture keeps what was read of it, as a damaged picture shows: the bytes that
    // decompressed, up to the size its header gives (which bounds the memory it takes).
    const size_t produced = sizeof(buffer) - z.avail_out;
    // Room is what the limit still allows. With a limit of 5000, a first full buffer of 4192
    // leaves 808; if the next pass yields 1000 bytes, 808 are kept and the reading stops with a
    // report.
    const auto room = static_cast<size_t>(limit - static_cast<int64_t>(stream.size() - begin));
    stream.insert(stream.end(), buffer, buffer + std::min(produced, room));
    // No further input and no end of the stream: the data were cut short.
    const bool broken = rc < 0 || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0);
    // A full output buffer with no input left is not yet a failure, as zlib may hold more output;
    // another pass decides.
    if (broken || produced > room) {
      inflateEnd(&z);
      const std::u16string why = broken ? u"does not decompress whole"
                                        : u"holds more than the " + Convert::ToString(limit) + u" bytes its header gives";
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryPictureChecksum,
          u"A compressed picture " + why + u"; the " + Convert::ToString(static_cast<int64_t>(stream.size() - begin)) +
              u" bytes read were kept."));
      return;
    }
  }
  // The checksum follows the deflate data.
  const size_t used = input.size() - z.avail_in;
  inflateEnd(&z);
  // The checksum is looked for right after the last byte the decoder used, so extra bytes behind
  // it do no harm. In a 100-byte stream whose deflate data fills bytes 2 to 95, it lies at 96.
  const size_t at = from + used;
  // Only bytes appended by this call are summed; the span is taken after the loop because growing
  // the vector may move its storage.
  const std::span<const uint8_t> out(stream.data() + begin, stream.size() - begin);
  const uint32_t actual = Adler32(1, out, 0, static_cast<int32_t>(out.size()));
  const uint32_t stored = at + 4 <= data.size() ? static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 |
                                                      data[at + 2] << 8 | data[at + 3]
                                                : ~actual;
  if (stored != actual)
    TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
        SarvexError::RecoveryPictureChecksum, u"The checksum of a compressed picture does not match its bytes."));
}

} // namespace sarvex
