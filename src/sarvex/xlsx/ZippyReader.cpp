/*
 * Loads a zip archive's entry list from its tail, then hands out one read stream per entry on
 * request. TryOpen keeps the archive stream and lets LoadCentralDirectory fill FFiles; GetFile
 * reads an entry's local header to find where its data begins and picks the stream by compression
 * method. FStream is shared by the load and by the entry streams, which hold a reference to it, so
 * an entry stream must not be used once Close or another open has freed an owned archive.
 * FDirectoryStart is the upper bound for entry headers and data.
 */
#include "sarvex/xlsx/ZippyReader.h"

#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StreamAux.h"
#include "sarvex/core/uDictionary.h"
#include "sarvex/xlsx/ZipStreams.h"

#include <algorithm>
#include <vector>

namespace sarvex {

namespace {
constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr int64_t EndRecordSize = 22;
constexpr int64_t CentralHeaderSize = 46;
constexpr int64_t LocalHeaderSize = 30;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The casts come before the shifts because a top byte of 0x80 or more, shifted by 24 as an int,
// would not fit. The bytes 50 4B 03 04 give 0x04034B50.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Names without the UTF-8 flag are in code page 437.
const TEncoding& NameEncoding() {
  static const TEncoding encoding(437);
  return encoding;
}

// Slashes are unified after decoding, so the list holds one form of each name and GetFile can
// match a request by converting it the same way.
std::u16string DecodeName(const uint8_t* bytes, size_t count, bool utf8) {
  std::u16string name =
      utf8 ? morvaine::runtime::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), count))
           : NameEncoding().GetString(std::span<const uint8_t>(bytes, count));
  std::replace(name.begin(), name.end(), u'\\', u'/');
  return name;
}
} // namespace

TZippyReader::TZippyReader(bool caseInsensitiveNames) : FFiles(caseInsensitiveNames) {}

TZippyReader::~TZippyReader() = default;

void TZippyReader::Open(TStream* stream, bool ownsStream) {
  if (!TryOpen(stream, ownsStream)) throw ESarvexException(u"Invalid zip file.");
}

// Ownership is taken before loading, so an owned stream is freed even when the load throws and the
// caller must not free it again. A false result, unlike an exception, leaves the stream attached
// until the next open or Close.
bool TZippyReader::TryOpen(TStream* stream, bool ownsStream) {
  Close();
  FStream = stream;
  if (ownsStream) FOwnedStream.reset(stream);
  try {
    return LoadCentralDirectory();
  } catch (...) {
    Close();
    throw;
  }
}

void TZippyReader::Close() {
  FFiles.Clear();
  FOwnedStream.reset();
  FStream = nullptr;
  FDirectoryStart = 0;
}

bool TZippyReader::LoadCentralDirectory() {
  const int64_t size = FStream->Size();
  // Lengths are passed to StreamReadAll as int32_t; this bound keeps the casts below exact.
  if (size > INT32_MAX) throw ERangeError(u"Range check error");
  if (size < EndRecordSize) return false;

  // The end record, searched backwards through a comment of up to 65535 bytes.
  const int64_t tailSize = std::min<int64_t>(size, EndRecordSize + 0xFFFF);
  std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
  FStream->SetPosition(size - tailSize);
  StreamReadAll(*FStream, tail.data(), static_cast<int32_t>(tailSize));
  int64_t found = -1;
  // The signature bytes may also occur inside the comment or data, so a match counts only if its
  // comment length reaches exactly to the end of the stream. In a 1000-byte archive with a 10-byte
  // comment the record is at 968: 1000 - 968 - 22 = 10.
  for (int64_t at = tailSize - EndRecordSize; at >= 0; --at) {
    const uint8_t* p = tail.data() + at;
    if (U32(p) == EndSignature && U16(p + 20) == tailSize - at - EndRecordSize) {
      found = at;
      break;
    }
  }
  if (found < 0) return false;
  const uint8_t* end = tail.data() + found;
  // For 100000 bytes without a comment, the tail of 65557 starts at 34443 and the record is found
  // at 65535 in it, giving 99978, which is 22 before the end.
  const int64_t limit = size - tailSize + found; // the end record's position
  const int64_t count = U16(end + 10);
  const int64_t dirStart = U32(end + 16);
  if (dirStart >= limit) return false;
  // Every header takes at least 46 bytes, so the count cannot exceed what the directory holds.
  if (count * CentralHeaderSize > limit - dirStart) return false;

  std::vector<uint8_t> dir(static_cast<size_t>(limit - dirStart));
  FStream->SetPosition(dirStart);
  if (!dir.empty()) StreamReadAll(*FStream, dir.data(), static_cast<int32_t>(dir.size()));
  FFiles.Clear();
  size_t at = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (at + CentralHeaderSize > dir.size()) return false;
    const uint8_t* h = dir.data() + at;
    if (U32(h) != CentralSignature) return false;
    const uint16_t flags = U16(h + 8);
    const uint16_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    // The three lengths are 16-bit, so the sum cannot overflow. It is checked against the buffer
    // before DecodeName reads the name behind the fixed header.
    const size_t next = at + CentralHeaderSize + nameLength + extraLength + commentLength;
    if (next > dir.size()) return false;
    auto info = std::make_unique<TZipFileInfo>();
    info->Method = U16(h + 10);
    info->DateTime = ZipDateTime(U16(h + 14), U16(h + 12));
    info->Crc32 = U32(h + 16);
    info->CompressedSize = U32(h + 20);
    info->UncompressedSize = U32(h + 24);
    info->LocalHeaderOffset = U32(h + 42);
    // The entry's header and data must lie before the directory.
    if (info->LocalHeaderOffset + LocalHeaderSize + static_cast<int64_t>(info->CompressedSize) > dirStart)
      return false;
    info->Name = DecodeName(h + CentralHeaderSize, nameLength, (flags & 0x0800) != 0);
    FFiles.Add(std::move(info));
    at = next;
  }
  // Set only once every header has passed. While it is 0, GetFile refuses any entry, since no
  // local header fits before it.
  FDirectoryStart = dirStart;
  return true;
}

std::unique_ptr<TStream> TZippyReader::GetFile(std::u16string_view name) {
  std::u16string n(name);
  std::replace(n.begin(), n.end(), u'\\', u'/');
  const TZipFileInfo* info = FFiles.Find(n);
  if (!info) ThrowKeyNotFound();
  return GetFile(*info);
}

std::unique_ptr<TStream> TZippyReader::GetFile(const TZipFileInfo& entry) {
  if (!FStream) throw ESarvexException(u"Invalid zip file.");
  // A refusal of the entry names it after the text.
  const std::u16string place = u" Zip entry " + entry.Name + u".";
  uint8_t h[LocalHeaderSize];
  const int64_t at = entry.LocalHeaderOffset;
  if (at + LocalHeaderSize > FDirectoryStart) throw ESarvexException(u"Invalid local header in the zip file." + place);
  FStream->SetPosition(at);
  StreamReadAll(*FStream, h, LocalHeaderSize);
  if (U32(h) != LocalSignature) throw ESarvexException(u"Invalid local header in the zip file." + place);
  // The lengths come from the local header, because its extra field may differ in size from the
  // directory's. With the header at 0, a 19-byte name and no extra field, the data starts at 30 +
  // 19 = 49.
  const int64_t dataStart = at + LocalHeaderSize + U16(h + 26) + U16(h + 28);
  if (dataStart + static_cast<int64_t>(entry.CompressedSize) > FDirectoryStart)
    throw ESarvexException(u"Invalid local header in the zip file." + place);
  switch (entry.Method) {
  case 0: {
    // Sizes and CRC-32 are taken from the directory entry, not from the local header, whose copies
    // are not read.
    auto stream = TStoredStream::ForReading(*FStream, dataStart, entry.CompressedSize, entry.Crc32);
    stream->SetEntryName(entry.Name);
    return stream;
  }
  case 8: {
    auto stream = std::make_unique<TXDecompressStream>(*FStream, dataStart, entry.CompressedSize,
                                                       entry.UncompressedSize, entry.Crc32);
    stream->SetBudget(FInflateBudget);
    stream->SetEntryName(entry.Name);
    return stream;
  }
  default:
    throw ESarvexException(u"Compression mode not supported. Zip entry " + entry.Name + u": compression method " +
                           morvaine::runtime::IntToStr(entry.Method) + u".");
  }
}

} // namespace sarvex
