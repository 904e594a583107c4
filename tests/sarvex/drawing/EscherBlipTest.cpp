// The blip store: pictures kept once with a reference count, and extracted back as files.
#include <gtest/gtest.h>

#include <zlib.h>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherGraphToBSE.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/styles/ImageUtils.h"

using namespace sarvex;

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

std::vector<uint8_t> Png(int64_t width, int64_t height, uint8_t shade) {
  TDecodedImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4), shade)};
  return BuiltInImageCodec().EncodePng(image);
}

// A BMP file: header size 40 or 12, bits per pixel, a 2x2 picture with a full colour table.
std::vector<uint8_t> Bmp(uint32_t headerSize, uint32_t bits) {
  const uint32_t colours = bits < 16 ? 1u << bits : 0;
  const uint32_t entry = headerSize == 12 ? 3 : 4;
  const uint32_t stride = (2 * bits + 31) / 32 * 4;
  const uint32_t offset = 14 + headerSize + colours * entry;
  std::vector<uint8_t> out{'B', 'M'};
  Put32(out, offset + stride * 2);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, headerSize);
  if (headerSize == 12) {
    Put16(out, 2), Put16(out, 2), Put16(out, 1), Put16(out, bits);
  } else {
    Put32(out, 2), Put32(out, 2), Put16(out, 1), Put16(out, bits);
    for (int i = 0; i < 6; ++i) Put32(out, 0);
  }
  out.resize(offset + stride * 2, 0x40);
  return out;
}

// The pixel offset written in an extracted BMP.
uint32_t PixelOffset(const std::vector<uint8_t>& bmp) { return bmp[10] | bmp[11] << 8 | bmp[12] << 16 | bmp[13] << 24; }

struct TStore {
  TDrawingGroup Group{0x00EB, 0};
  TStore() { Group.EnsureDwgGroup(); }
  TEscherBStoreRecord& Store() { return *Group.Get_BStore(); }
  // Adds the picture as a shape would: an equal entry only gains a reference.
  TEscherBSERecord* Add(const std::vector<uint8_t>& data, TXlsImgType type) {
    std::unique_ptr<TEscherBSERecord> entry = EscherGraphToBSE::Convert(data, type, Group.DwgGroupCache.get(), nullptr);
    int32_t index = 0;
    TEscherBSERecord* kept = nullptr;
    if (Store().ContainedRecords->Find(entry.get(), index)) {
      kept = static_cast<TEscherBSERecord*>(Store().ContainedRecords->Get_Item(index));
    } else {
      kept = entry.get();
      Store().ContainedRecords->Insert(index, std::move(entry));
    }
    kept->AddRef();
    return kept;
  }
};

std::vector<uint8_t> Extract(const TEscherBSERecord& entry) {
  std::vector<uint8_t> out;
  TXlsImgType type = TXlsImgType::Unknown;
  entry.SaveGraphicToStream(out, type);
  return out;
}

} // namespace

TEST(EscherBlipTest, EqualPicturesShareOneEntryUntilTheLastReferenceGoes) {
  TStore store;
  const std::vector<uint8_t> png = Png(3, 2, 0x80);
  TEscherBSERecord* first = store.Add(png, TXlsImgType::Png);
  TEscherBSERecord* second = store.Add(png, TXlsImgType::Png);
  EXPECT_EQ(first, second);
  EXPECT_EQ(store.Store().Get_Count(), 1);
  EXPECT_EQ(first->Get_References(), 2);
  EXPECT_EQ(first->ImageType(), TXlsImgType::Png);
  EXPECT_EQ(Extract(*first), png);
  store.Add(Png(3, 2, 0x10), TXlsImgType::Png);
  store.Group.FixBSEPositions();
  EXPECT_EQ(store.Store().Get_Count(), 2);
  first->Release();
  EXPECT_EQ(first->Get_References(), 1);
  first->Release();
  EXPECT_EQ(store.Store().Get_Count(), 1);
  store.Group.FixBSEPositions();
  EXPECT_EQ(static_cast<TEscherBSERecord*>(store.Store().ContainedRecords->Get_Item(0))->BStorePos, 1);
}

TEST(EscherBlipTest, BitmapsRegainTheirFileHeaderWithThePixelOffset) {
  struct TCase {
    uint32_t HeaderSize, Bits, Offset;
  };
  for (const TCase c : {TCase{40, 24, 54}, TCase{40, 8, 1078}, TCase{12, 4, 74}}) {
    TStore store;
    const std::vector<uint8_t> bmp = Bmp(c.HeaderSize, c.Bits);
    const TEscherBSERecord* entry = store.Add(bmp, TXlsImgType::Bmp);
    // Stored without the file header: digest, tag, then the bitmap.
    EXPECT_EQ(entry->TotalDataSize, static_cast<int32_t>(36 + 8 + 16 + 1 + bmp.size() - 14));
    const std::vector<uint8_t> file = Extract(*entry);
    EXPECT_EQ(PixelOffset(file), c.Offset) << c.Bits;
    EXPECT_EQ(file, bmp);
  }
}

TEST(EscherBlipTest, APlaceableMetafileIsStoredCompressedAndComesBackWhole) {
  // Placeable header: key, handle 0, bounds 0,0,400,300, 96 units an inch, reserved, checksum.
  std::vector<uint8_t> wmf;
  Put32(wmf, 0x9AC6CDD7);
  for (uint32_t v : {0u, 0u, 0u, 400u, 300u, 96u}) Put16(wmf, v);
  Put32(wmf, 0);
  Put16(wmf, 0);
  for (int i = 0; i < 500; ++i) wmf.push_back(static_cast<uint8_t>(i % 7));
  // The checksum covers the header's first ten words.
  std::vector<uint8_t> header(wmf.begin(), wmf.begin() + 22);
  const uint16_t sum = XlsMetafiles::ComputeAldusCheckSum(header);
  wmf[20] = static_cast<uint8_t>(sum), wmf[21] = static_cast<uint8_t>(sum >> 8);
  TStore store;
  const TEscherBSERecord* entry = store.Add(wmf, TXlsImgType::Wmf);
  const std::span<const uint8_t> body = entry->GetData();
  // Uncompressed size counts the placeable header although it is not stored.
  EXPECT_EQ(BitOps::GetCardinal(body, 36 + 8 + 16), static_cast<int64_t>(wmf.size()));
  EXPECT_LT(entry->TotalDataSize, static_cast<int32_t>(wmf.size()));
  EXPECT_EQ(Extract(*entry), wmf);
}

// A metafile without the placeable header (one writer names it .emf) is known by its own header
// and measured by the window its first records set; it comes back behind a placeable header.
TEST(EscherBlipTest, AMetafileWithoutPlaceableHeaderIsMeasuredByItsWindow) {
  std::vector<uint8_t> wmf;
  // Header: disk metafile, 9 words, version 0x0300, size, 0 objects, largest record, 0.
  for (uint32_t v : {1u, 9u, 0x0300u}) Put16(wmf, v);
  Put32(wmf, 0);
  Put16(wmf, 0);
  Put32(wmf, 5);
  Put16(wmf, 0);
  // SETWINDOWORG (y, x) = (-20, -10), SETWINDOWEXT (y, x) = (300, 400), then end of file.
  Put32(wmf, 5), Put16(wmf, 0x020B), Put16(wmf, static_cast<uint16_t>(-20)), Put16(wmf, static_cast<uint16_t>(-10));
  Put32(wmf, 5), Put16(wmf, 0x020C), Put16(wmf, 300), Put16(wmf, 400);
  Put32(wmf, 3), Put16(wmf, 0);
  wmf[6] = static_cast<uint8_t>(wmf.size() / 2);
  ASSERT_EQ(TImageUtils::GetImageType(wmf), TXlsImgType::Wmf);
  std::vector<uint8_t> notWmf = wmf;
  notWmf[5] = 0x02; // no such version
  EXPECT_EQ(TImageUtils::GetImageType(notWmf), TXlsImgType::Unknown);

  TStore store;
  const TEscherBSERecord* entry = store.Add(wmf, TXlsImgType::Wmf);
  const std::vector<uint8_t> back = Extract(*entry);
  ASSERT_EQ(back.size(), wmf.size() + 22);
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 22, back.end()), wmf);
  // Placeable bounds: left, top, right, bottom.
  const auto at = [&](size_t p) { return static_cast<int16_t>(back[p] | back[p + 1] << 8); };
  EXPECT_EQ((std::vector<int>{at(6), at(8), at(10), at(12)}), (std::vector<int>{-10, -20, 390, 280}));
}

TEST(EscherBlipTest, NamedEntriesAndSecondUidsAreHonouredAndAnEntryWithoutBlipGivesNothing) {
  const std::vector<uint8_t> png = Png(1, 1, 0x33);
  std::vector<uint8_t> body(36, 0);
  body[0] = 6;
  body[33] = 4; // a name of 4 bytes
  body.insert(body.end(), {'a', 0, 0, 0});
  std::vector<uint8_t> blip(32, 0xAB); // two UIDs
  blip.push_back(0xFF);
  blip.insert(blip.end(), png.begin(), png.end());
  const uint32_t pre = 0x6E1 << 4;
  body.insert(body.end(), {uint8_t(pre), uint8_t(pre >> 8), 0x1E, 0xF0});
  Put32(body, static_cast<uint32_t>(blip.size()));
  body.insert(body.end(), blip.begin(), blip.end());
  std::vector<uint8_t> out;
  TXlsImgType type = TXlsImgType::Unknown;
  TEscherBSERecord::SaveGraphicToStream(body, out, type);
  EXPECT_EQ(type, TXlsImgType::Png);
  EXPECT_EQ(out, png);
  // No blip after the description.
  out.clear();
  TEscherBSERecord::SaveGraphicToStream(std::vector<uint8_t>(body.begin(), body.begin() + 36), out, type);
  EXPECT_TRUE(out.empty());
  // PICT is no type of the library: written as it is, after its UID.
  std::vector<uint8_t> pict = body;
  pict[0] = 4;
  pict[33] = 0;
  pict.erase(pict.begin() + 36, pict.begin() + 40);
  out.clear();
  TEscherBSERecord::SaveGraphicToStream(pict, out, type);
  EXPECT_EQ(type, TXlsImgType::Unknown);
  EXPECT_EQ(out.size(), blip.size() - 32); // both UIDs skipped, the tag byte kept
}

TEST(EscherBlipTest, PicturesAddedOneByOneKeepTheStoreSortedAndEachIsFoundAgain) {
  TStore store;
  TEscherRecordList& list = *store.Store().ContainedRecords;
  // Each new picture goes between earlier ones, at the place the lookup gives.
  const uint8_t shades[] = {50, 10, 90, 30, 70, 20, 80};
  std::vector<TEscherBSERecord*> kept;
  for (const uint8_t shade : shades) kept.push_back(store.Add(Png(2, 3, shade), TXlsImgType::Png));
  EXPECT_TRUE(list.Get_Sorted());
  for (size_t i = 0; i < std::size(shades); ++i) EXPECT_EQ(store.Add(Png(2, 3, shades[i]), TXlsImgType::Png), kept[i]);
  EXPECT_EQ(list.Get_Count(), 7);
  for (int32_t i = 1; i < list.Get_Count(); ++i) EXPECT_LT(list.Get_Item(i - 1)->CompareTo(list.Get_Item(i)), 0);

  // One put out of its place leaves the list to be sorted again, and lookups still find all.
  auto extra = EscherGraphToBSE::Convert(Png(2, 3, 60), TXlsImgType::Png, store.Group.DwgGroupCache.get(), nullptr);
  int32_t index = 0;
  ASSERT_FALSE(list.Find(extra.get(), index));
  TEscherRecord* stray = extra.get();
  list.Insert(index == 0 ? list.Get_Count() : 0, std::move(extra));
  EXPECT_FALSE(list.Get_Sorted());
  EXPECT_TRUE(list.Find(stray, index));
  EXPECT_EQ(list.Get_Item(index), stray);
  for (size_t i = 0; i < std::size(shades); ++i) EXPECT_EQ(store.Add(Png(2, 3, shades[i]), TXlsImgType::Png), kept[i]);
}

TEST(EscherBlipTest, OrdersEntriesByLengthThenDigestThenBytes) {
  TEscherDwgGroupCache cache;
  auto a = EscherGraphToBSE::Convert(Png(1, 1, 1), TXlsImgType::Png, &cache, nullptr);
  auto b = EscherGraphToBSE::Convert(Png(9, 9, 1), TXlsImgType::Png, &cache, nullptr);
  auto a2 = EscherGraphToBSE::Convert(Png(1, 1, 1), TXlsImgType::Png, &cache, nullptr);
  EXPECT_EQ(a->CompareRec(a2.get()), 0);
  EXPECT_EQ(a->CompareRec(b.get()), a->TotalDataSize < b->TotalDataSize ? -1 : 1);
  auto copy = std::unique_ptr<TEscherRecord>(a->DoCopyTo(0, 0, nullptr, &cache, nullptr));
  a->AddRef();
  EXPECT_EQ(static_cast<TEscherBSERecord&>(*copy).Get_References(), 0);
}

namespace {

// A stored metafile: 16-byte UID, 34-byte header claiming `claimed` bytes, zlib stream.
std::vector<uint8_t> StoredMetafile(const std::vector<uint8_t>& data, uint32_t claimed, bool goodChecksum) {
  std::vector<uint8_t> body(16, 0);
  Put32(body, claimed);
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  Put32(body, 0), Put32(body, 0);
  std::vector<uint8_t> z;
  TCompressor::Deflate(data, 0, z);
  if (!goodChecksum) z.back() ^= 0xFF;
  Put32(body, static_cast<uint32_t>(z.size()));
  body.insert(body.end(), {0, 0xFE});
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

struct TRecorder : ISarvexTraceListener {
  std::vector<SarvexError> Kinds;
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
};

} // namespace

// A damaged compressed picture keeps the bytes read, with one trace entry: one larger than its
// header gives is cut there, one whose data break off or do not decompress keeps what did, and
// one with a wrong checksum keeps them all.
TEST(EscherBlipTest, InflatingStopsAtTheClaimedSizeAndADamagedPictureKeepsTheBytesRead) {
  TRecorder recorder;
  TSarvexTrace::TListenerScope scope(recorder);
  const std::vector<SarvexError> once{SarvexError::RecoveryPictureChecksum};
  const std::vector<uint8_t> big(1 << 20, 7);
  std::vector<uint8_t> out;
  XlsMetafiles::ToWMF(StoredMetafile(big, 4096, true), 16, out, true);
  EXPECT_EQ(out, std::vector<uint8_t>(4096, 7));
  EXPECT_EQ(recorder.Kinds, once);

  // The stream cut in its middle, then a byte of it made a reserved block type.
  std::vector<uint8_t> text;
  for (int i = 0; i < 3000; ++i) text.push_back(static_cast<uint8_t>("picture "[i % 8] + i % 13));
  const std::vector<uint8_t> whole = StoredMetafile(text, 3000, true);
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> damaged = whole;
    if (cut) damaged.resize(damaged.size() / 2);
    else damaged[16 + 34 + 2] = 0xFF; // past the zlib header, the first block: type 3, reserved
    recorder.Kinds.clear();
    out.clear();
    XlsMetafiles::ToWMF(damaged, 16, out, true);
    EXPECT_LT(out.size(), text.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin()));
    EXPECT_EQ(recorder.Kinds, once);
  }

  recorder.Kinds.clear();
  const std::vector<uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  out.clear();
  XlsMetafiles::ToWMF(StoredMetafile(small, 9, false), 16, out, true);
  EXPECT_EQ(out, small);
  EXPECT_EQ(recorder.Kinds, once);
  EXPECT_EQ(TCompressor::Adler32(1, small, 0, 9), adler32(1, small.data(), 9));
}
