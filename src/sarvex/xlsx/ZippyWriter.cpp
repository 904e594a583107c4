/*
 * Writes a zip archive front to back into one target stream. Add writes a local header with zeros
 * for the CRC and sizes and returns the stream for the entry's data; the next Add or Close
 * finishes that entry and goes back to patch the header. Close then appends the central directory,
 * built from FFiles, and the end record. One entry at most is open, in FStored or FCompressed, and
 * it is the last in FFiles. The reference from Add is valid only until the entry is finished, and
 * the target must allow seeking.
 */
#include "sarvex/xlsx/ZippyWriter.h"

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StreamAux.h"
#include "sarvex/core/VevConsts.h"

#include <array>

namespace sarvex {

namespace {
constexpr uint32_t ZippyWriterLocalSignature = 0x04034B50;
constexpr uint32_t ZippyWriterCentralSignature = 0x02014B50;
constexpr uint32_t ZippyWriterEndSignature = 0x06054B50;
constexpr uint16_t Version = 20;
// Set on each entry because names are written as UTF-8; without it a reader takes them for code
// page 437.
constexpr uint16_t Utf8NameFlag = 0x0800;

// Collects a record in memory, low byte first, and refuses a value too wide for its field instead
// of cutting it. A record that fails this way has put none of its bytes into the target.
class TLeWriter {
public:
  void U16(uint64_t v) {
    if (v > 0xFFFF) throw ERangeError(u"Range check error");
    Bytes.push_back(static_cast<uint8_t>(v));
    Bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint64_t v) {
    if (v > 0xFFFFFFFFu) throw ERangeError(u"Range check error");
    for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Raw(const std::string& s) { Bytes.insert(Bytes.end(), s.begin(), s.end()); }
  void WriteTo(TStream& s) const { StreamWriteAll(s, Bytes.data(), static_cast<int32_t>(Bytes.size())); }
  std::vector<uint8_t> Bytes;
};

int ZLibLevel(TZLibCompressionLevel level) {
  switch (level) {
  case TZLibCompressionLevel::None: return 0;
  case TZLibCompressionLevel::Fastest: return 1;
  case TZLibCompressionLevel::Best: return 9;
  default: return -1; // zlib's default
  }
}

// Folds only A to Z, so 'P' (80) becomes 'p' (112); other characters must match exactly.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}
} // namespace

TZippyWriter::TZippyWriter() = default;

TZippyWriter::~TZippyWriter() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; callers that care call Close first.
  }
}

// The previous archive is finished first. If that throws, the new stream has not been taken over
// and still belongs to the caller.
void TZippyWriter::CreateZip(TStream* stream, bool ownsStream) {
  Close();
  FStream = stream;
  if (ownsStream) FOwnedStream.reset(stream);
}

// Returns 0 (stored) for folder names and for formats that are already compressed, else 8
// (deflate). In "xl/media/image1.PNG" the last dot, at 15, follows the last slash, at 8, so ".PNG"
// is compared and gives 0. In "a.b/c" the dot belongs to the folder, so the result is 8.
int32_t TZippyWriter::GetCompressionMode(std::u16string_view name) {
  if (!name.empty() && name.back() == u'/') return 0;
  const auto slash = name.rfind(u'/');
  const auto dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return 8;
  static constexpr std::array<std::u16string_view, 11> Stored = {u".png",  u".jpg",  u".jpeg", u".xlsx",
                                                                 u".xlsm", u".xlsb", u".xltx", u".xltm",
                                                                 u".7z",   u".rar",  u".zip"};
  const auto ext = name.substr(dot);
  for (const auto s : Stored)
    if (EqualsIgnoringAsciiCase(ext, s)) return 0;
  return 8;
}

TStream& TZippyWriter::Add(std::u16string_view name, int32_t method) {
  return Add(name, method, ZipDateTime(0, 0));
}

TStream& TZippyWriter::Add(std::u16string_view name, int32_t method, TDateTime dateTime) {
  if (!FStream) throw ESarvexException(u"Internal error");
  // Must come before the position is read below, as finishing a deflated entry still writes data.
  FinalizeLocalFile();
  if (method == -1) method = GetCompressionMode(name);
  if (method != 0 && method != 8) throw ESarvexException(u"Compression mode not supported.");
  const std::string utf8 = morvaine::runtime::Utf16ToUtf8(name);
  // The name's length field has 16 bits and counts UTF-8 bytes, not characters: 30000 characters
  // of three bytes each are too long.
  if (utf8.size() > 0xFFFF) throw ESarvexException(u"File name is too long.");
  const int64_t offset = FStream->Position();
  if (offset > 0xFFFFFFFFLL) throw ERangeError(u"Range check error");

  auto info = std::make_unique<TZipFileInfo>();
  info->Name = name;
  info->Method = method;
  info->LocalHeaderOffset = offset;
  info->DateTime = dateTime;
  uint16_t dosDate = 0, dosTime = 0;
  SetFileDateTime(dateTime, dosDate, dosTime);
  FFiles.Add(std::move(info));

  TLeWriter h;
  h.U32(ZippyWriterLocalSignature);
  h.U16(Version);
  h.U16(Utf8NameFlag);
  h.U16(static_cast<uint16_t>(method));
  h.U16(dosTime);
  h.U16(dosDate);
  // CRC-32, compressed and uncompressed size, at bytes 14 to 25 of the header. They are unknown
  // until the data is written, and FinalizeLocalFile fills them in.
  h.U32(0);
  h.U32(0);
  h.U32(0);
  h.U16(utf8.size());
  h.U16(0);
  h.Raw(utf8);
  h.WriteTo(*FStream);

  if (method == 0) {
    FStored = TStoredStream::ForWriting(*FStream, FStream->Position());
    return *FStored;
  }
  FCompressed = std::make_unique<TXCompressStream>(*FStream, ZLibLevel(TVevConsts::XlsxCompressionLevelZLib()));
  return *FCompressed;
}

void TZippyWriter::FinalizeLocalFile() {
  if (!FStored && !FCompressed) return;
  uint32_t crc;
  int64_t uncompressed, start;
  if (FStored) {
    crc = FStored->Crc32();
    uncompressed = FStored->Size();
    // Stored data is as long in the archive as its content, so the start follows from the end: at
    // position 149 with 100 bytes written it is 49. This relies on the target standing at the end
    // of the entry's data.
    start = FStream->Position() - uncompressed;
    FStored.reset();
  } else {
    // Finish writes the last deflate data and completes the CRC, so it precedes both the reads
    // below and the end position.
    FCompressed->Finish();
    crc = FCompressed->Crc32();
    uncompressed = FCompressed->UncompressedCount();
    start = FCompressed->StartPosition();
    FCompressed.reset();
  }
  const int64_t end = FStream->Position();
  const int64_t compressed = end - start;
  if (compressed > 0xFFFFFFFFLL || uncompressed > 0xFFFFFFFFLL) throw ERangeError(u"Range check error");
  TZipFileInfo& info = FFiles.Last();
  info.Crc32 = crc;
  info.CompressedSize = static_cast<uint32_t>(compressed);
  info.UncompressedSize = static_cast<uint32_t>(uncompressed);
  TLeWriter patch;
  patch.U32(crc);
  patch.U32(static_cast<uint64_t>(compressed));
  patch.U32(static_cast<uint64_t>(uncompressed));
  // Overwrites the 12 zero bytes that Add left at offset 14, then returns to the end; otherwise
  // the next record would be written over the entry's data.
  FStream->SetPosition(info.LocalHeaderOffset + 14);
  patch.WriteTo(*FStream);
  FStream->SetPosition(end);
}

void TZippyWriter::FinalizeZipFile() {
  if (!FStream) return;
  FinalizeLocalFile();
  // Taken after the last entry is finished, so it is where the directory begins. The end record
  // stores it, and a reader finds the directory by it.
  const int64_t start = FStream->Position();
  TLeWriter dir;
  for (int32_t i = 0; i < FFiles.Count(); ++i) {
    const TZipFileInfo& f = FFiles[i];
    const std::string utf8 = morvaine::runtime::Utf16ToUtf8(f.Name);
    uint16_t dosDate = 0, dosTime = 0;
    SetFileDateTime(f.DateTime, dosDate, dosTime);
    dir.U32(ZippyWriterCentralSignature);
    dir.U16(Version);
    dir.U16(Version);
    dir.U16(Utf8NameFlag);
    dir.U16(static_cast<uint16_t>(f.Method));
    dir.U16(dosTime);
    dir.U16(dosDate);
    dir.U32(f.Crc32);
    dir.U32(f.CompressedSize);
    dir.U32(f.UncompressedSize);
    dir.U16(utf8.size());
    dir.U16(0);
    dir.U16(0);
    dir.U16(0);
    dir.U16(0);
    dir.U32(0);
    dir.U32(static_cast<uint64_t>(f.LocalHeaderOffset));
    dir.Raw(utf8);
  }
  dir.WriteTo(*FStream);
  const int64_t size = FStream->Position() - start;
  TLeWriter end;
  end.U32(ZippyWriterEndSignature);
  end.U16(0);
  end.U16(0);
  // The count field has 16 bits, so more than 65535 entries raise a range error here, when the
  // directory has already been written.
  end.U16(static_cast<uint64_t>(FFiles.Count()));
  end.U16(static_cast<uint64_t>(FFiles.Count()));
  end.U32(static_cast<uint64_t>(size));
  end.U32(static_cast<uint64_t>(start));
  end.U16(0);
  end.WriteTo(*FStream);
}

void TZippyWriter::Close() {
  // An owned target is freed on leaving, after the archive is finished. Whatever happens, the
  // archive is finished once: a failure is not retried by the destructor.
  const std::unique_ptr<TStream> owned = std::move(FOwnedStream);
  try {
    FinalizeZipFile();
  } catch (...) {
    // The entry streams refer to the target, so they go first; an owned target is freed only when
    // the function is left.
    FStored.reset();
    FCompressed.reset();
    FStream = nullptr;
    FFiles.Clear();
    throw;
  }
  // With no target, a second Close, such as the destructor's, writes nothing.
  FStream = nullptr;
  FFiles.Clear();
}

} // namespace sarvex
