/*
 * Keeps a drawing group's blip store and its entries, and turns an entry back into a picture file.
 * The store registers itself in the group cache, and an entry reaches its store through that cache
 * when its last reference is released. Each entry is one byte buffer: the description, with the
 * reference count in bytes 24 to 27, then an optional name and the embedded blip record. Loading
 * or copying an entry sets the count to zero, after which AddRef and Release keep it. The static
 * SaveGraphicToStream overloads need only the bytes, so they also work on a body that belongs to
 * no record.
 */
#include "sarvex/drawing/EscherBlip.h"

#include <algorithm>

#include "sarvex/drawing/EscherGraphToBSE.h"

namespace sarvex {

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
}

// The top byte is widened to unsigned before its shift, because a value of 128 or more would not
// fit a signed int. The caller must make sure that four bytes exist at p.
uint32_t Get32(std::span<const uint8_t> d, size_t p) {
  return d[p] | d[p + 1] << 8 | d[p + 2] << 16 | static_cast<uint32_t>(d[p + 3]) << 24;
}

// Bytes from the start of a bitmap header to its pixels: the header, the colour masks of a
// 40-byte header with bit fields, and the colour table (the colours used, else the full table
// below 16 bits per pixel).
uint64_t BitmapPixelStart(std::span<const uint8_t> d, size_t p) {
  if (p + 4 > d.size()) return 0;
  const uint32_t headerSize = d[p] | d[p + 1] << 8;
  // A 12-byte header has its bit count at offset 10 and 3-byte colours; the longer ones have it at
  // offset 14 and 4-byte colours.
  const bool core = headerSize <= 12;
  const size_t bitsAt = p + (core ? 10 : 14);
  const uint32_t bits = bitsAt + 2 <= d.size() ? static_cast<uint32_t>(d[bitsAt] | d[bitsAt + 1] << 8) : 0;
  uint64_t colours = bits < 16 ? uint64_t{1} << bits : 0;
  uint64_t masks = 0;
  if (!core && p + 36 <= d.size()) {
    const uint32_t used = Get32(d, p + 32);
    // Below 16 bits the stored count can only shorten the table; from 16 bits up it adds one. With
    // a 40-byte header, 8 bits and 16 colours used, the pixels start at 40 + 16 * 4 = 104.
    if (used != 0 && (bits >= 16 || used < colours)) colours = used;
    const uint32_t compression = Get32(d, p + 16);
    // Only a 40-byte header is followed by separate masks, three or four of 4 bytes each; longer
    // headers hold them inside.
    if (headerSize == 40 && (compression == 3 || compression == 6)) masks = compression == 3 ? 12 : 16;
  }
  return headerSize + masks + colours * (core ? 3 : 4);
}

} // namespace

// ---- store

TEscherBStoreRecord::TEscherBStoreRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                         TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, dwgGroupCache, dwgCache, parent) {
  Register();
}

TEscherBStoreRecord::~TEscherBStoreRecord() {
  // The entries go first: releasing one looks for the store.
  ContainedRecords.reset();
  // A copy refused by Register is destroyed while another store is registered, so only the store's
  // own registration may be cleared.
  if (DwgGroupCache && DwgGroupCache->BStore == this) DwgGroupCache->BStore = nullptr;
}

void TEscherBStoreRecord::Register() {
  if (!DwgGroupCache) return;
  // The throw comes before the assignment, so the store registered first stays in place.
  if (DwgGroupCache->BStore) XlsMessages::ThrowException(XlsErr{21});
  DwgGroupCache->BStore = this;
}

std::unique_ptr<TEscherRecord> TEscherBStoreRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherBStoreRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherBStoreRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                             TEscherDwgGroupCache* dwgGroupCache,
                                                             TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherContainerRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  // The copy constructor does not register, so the copy does it here, in the cache it now belongs
  // to.
  static_cast<TEscherBStoreRecord&>(*result).Register();
  return result;
}

// Positions are 1-based, so the first entry gets 1. Release takes entries out without renumbering
// the rest, so this has to run again before BStorePos is relied on.
void TEscherBStoreRecord::FixBSEPositions() {
  for (int32_t i = 0; i < ContainedRecords->Get_Count(); ++i)
    if (auto* entry = dynamic_cast<TEscherBSERecord*>(ContainedRecords->Get_Item(i))) entry->BStorePos = i + 1;
}

// ---- entries

TEscherBSERecord::TEscherBSERecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, bool allocate)
    : TEscherDataRecord(header, dwgGroupCache, dwgCache, parent, allocate) {}

std::unique_ptr<TEscherRecord> TEscherBSERecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherBSERecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherBSERecord::DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                          TEscherDwgGroupCache* dwgGroupCache,
                                                          TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherBSERecord&>(*result);
  // The count lies in bytes 24 to 27, hence the test for 28 bytes. References to the original say
  // nothing about who uses the copy.
  if (copy.Data.size() >= 28) BitOps::SetCardinal(copy.Data, 24, 0);
  return result;
}

int32_t TEscherBSERecord::CompareFullData(const TEscherBSERecord& other) const {
  if (Data.size() <= DescriptionSize) return 0;
  // The common length decides first; if it is equal, the shorter body sorts first.
  const size_t n = std::min(Data.size(), other.Data.size());
  for (size_t i = DescriptionSize; i < n; ++i)
    if (Data[i] != other.Data[i]) return Data[i] < other.Data[i] ? -1 : 1;
  if (Data.size() != other.Data.size()) return Data.size() < other.Data.size() ? -1 : 1;
  return 0;
}

int32_t TEscherBSERecord::CompareRec(const TEscherRecord* other) const {
  const auto* entry = dynamic_cast<const TEscherBSERecord*>(other);
  if (!entry) return TEscherDataRecord::CompareRec(other);
  if (TotalDataSize != entry->TotalDataSize) return TotalDataSize < entry->TotalDataSize ? -1 : 1;
  // Bytes 18 to 35 are left out, so two entries that differ only in their reference count still
  // compare as equal.
  for (size_t i = 2; i < 18 && i < Data.size() && i < entry->Data.size(); ++i)
    if (Data[i] != entry->Data[i]) return Data[i] < entry->Data[i] ? -1 : 1;
  return CompareFullData(*entry);
}

void TEscherBSERecord::CopyFromData(std::span<const uint8_t> bseData, std::span<const uint8_t> blipHeader,
                                    std::span<const uint8_t> blipBody) {
  // The total size must already be set from the record header: a blip body of 1000 bytes needs a
  // total of 36 + 8 + 1000 = 1044.
  if (bseData.size() != DescriptionSize || blipHeader.size() != 8 ||
      static_cast<int64_t>(TotalDataSize) != DescriptionSize + 8 + static_cast<int64_t>(blipBody.size()))
    XlsMessages::ThrowException(XlsErr::ErrInternal);
  Data.assign(bseData.begin(), bseData.end());
  Data.insert(Data.end(), blipHeader.begin(), blipHeader.end());
  Data.insert(Data.end(), blipBody.begin(), blipBody.end());
  // The body arrives whole instead of being read in pieces, so the loaded size is set by hand. The
  // reference count stays as bseData gives it, since AfterCreate is not called here.
  LoadedDataSize = TotalDataSize;
}

void TEscherBSERecord::AfterCreate() {
  // Keeping a stored count of 3 and then counting the same three users again would give 6, and the
  // entry would never drop to zero.
  if (Data.size() >= 28) BitOps::SetCardinal(Data, 24, 0);
}

void TEscherBSERecord::AddRef() {
  if (Data.size() < 28) XlsMessages::ThrowException(XlsErr{20});
  BitOps::SetCardinal(Data, 24, static_cast<uint32_t>(BitOps::GetCardinal(Data, 24) + 1));
}

void TEscherBSERecord::Release() {
  if (Data.size() < 28) XlsMessages::ThrowException(XlsErr{20});
  const int64_t count = BitOps::GetCardinal(Data, 24);
  // An entry that was never referenced stays at zero instead of wrapping round, and is removed as
  // well.
  const int64_t left = count > 0 ? count - 1 : 0;
  BitOps::SetCardinal(Data, 24, left);
  // Removal frees this object, so nothing may touch its members after this call, and the caller
  // must drop its pointer.
  if (left == 0 && DwgGroupCache && DwgGroupCache->BStore) DwgGroupCache->BStore->ContainedRecords->Remove(this);
}

int64_t TEscherBSERecord::Get_References() const { return Data.size() >= 28 ? BitOps::GetCardinal(Data, 24) : 0; }

TXlsImgType TEscherBSERecord::GetImageType(std::span<const uint8_t> body) {
  if (body.empty()) return TXlsImgType::Unknown;
  // The first byte of the description gives the type; the blip record itself is not consulted.
  switch (body[0]) {
  case 2: return TXlsImgType::Emf;
  case 3: return TXlsImgType::Wmf;
  case 5: return TXlsImgType::Jpeg;
  case 6: return TXlsImgType::Png;
  case 7: return TXlsImgType::Bmp;
  default: return TXlsImgType::Unknown;
  }
}

int32_t TEscherBSERecord::BlipOffset(std::span<const uint8_t> body) {
  if (body.size() < DescriptionSize) return -1;
  // A named entry keeps its blip after the name.
  const int64_t offset = DescriptionSize + body[33];
  // There must be room for the 8-byte blip header: an unnamed body of 44 bytes gives 36, one of 43
  // gives -1.
  if (offset + 8 > static_cast<int64_t>(body.size())) return -1;
  return static_cast<int32_t>(offset);
}

void TEscherBSERecord::SaveGraphicToStream(std::vector<uint8_t>& stream, TXlsImgType& imageType) const {
  SaveGraphicToStream(Data, stream, imageType);
}

void TEscherBSERecord::SaveGraphicToStream(std::span<const uint8_t> body, std::vector<uint8_t>& stream,
                                           TXlsImgType& imageType) {
  imageType = GetImageType(body);
  const int32_t offset = BlipOffset(body);
  // The image type is already set here, so a caller can get a known type and still no bytes.
  if (offset < 0) return;
  SaveGraphicToStream(body, offset, stream, imageType);
}

void TEscherBSERecord::SaveGraphicToStream(std::span<const uint8_t> body, int32_t blipOffset,
                                           std::vector<uint8_t>& stream, TXlsImgType imageType) {
  if (blipOffset < 0 || static_cast<size_t>(blipOffset) + 8 > body.size()) return;
  const TEscherRecordHeader header{body.subspan(static_cast<size_t>(blipOffset), 8)};
  // The blip record ends where its header says, or where the body does.
  const size_t end = std::min<uint64_t>(body.size(), static_cast<uint64_t>(blipOffset) + 8 + header.Size);
  const std::span<const uint8_t> blip = body.first(end);
  // The instance is what lies above the low four bits of the header's first field: 0x6E10 gives
  // 0x6E1, whose low bit announces the second UID.
  const int32_t instance = header.Pre >> 4;
  const bool bitmap = imageType == TXlsImgType::Jpeg || imageType == TXlsImgType::Png || imageType == TXlsImgType::Bmp;
  // A blip whose instance has its low bit set holds a second UID.
  size_t p = static_cast<size_t>(blipOffset) + 8 + 16 + ((instance & 1) ? 16 : 0);
  const bool metafile = imageType == TXlsImgType::Wmf || imageType == TXlsImgType::Emf;
  if (metafile) {
    if (p > blip.size()) return;
    // The converter gets the position right after the UIDs, since metafiles have no tag byte to
    // skip.
    XlsMetafiles::ToWMF(blip, static_cast<int32_t>(p), stream, imageType == TXlsImgType::Emf);
    return;
  }
  // One tag byte stands between the UIDs and a bitmap's data. In an unnamed entry with one UID the
  // picture thus starts at 36 + 8 + 16 + 1 = 61.
  if (bitmap) ++p;
  if (p >= blip.size()) return;
  // A BMP is stored without its 14-byte file header, which is rebuilt here: signature, file
  // length, a reserved zero and the offset of the pixels. For a 24-bit picture with a 40-byte
  // header and no colour table that offset is 54.
  if (imageType == TXlsImgType::Bmp) {
    const uint64_t length = blip.size() - p + 14;
    const uint64_t pixels = 14 + BitmapPixelStart(blip, p);
    stream.insert(stream.end(), {'B', 'M'});
    Put32(stream, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)));
    Put32(stream, 0);
    Put32(stream, static_cast<uint32_t>(std::min<uint64_t>(pixels, UINT32_MAX)));
  }
  stream.insert(stream.end(), blip.begin() + static_cast<std::ptrdiff_t>(p), blip.end());
}

} // namespace sarvex
