#include "sarvex/xlsx/BuiltinTableStyles.h"

#include <cstring>
#include <span>

#include <zlib.h>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex::embedded {
extern const uint8_t PresetTableStyles0[];
extern const size_t PresetTableStylesSize0;
} // namespace sarvex::embedded

namespace sarvex {

namespace {

[[noreturn]] void Internal() { TVevMessages::ThrowException(VevErr::InternalError); }

// Inflates a zlib-format stream (with its header) as it is read. It reads forward only and does
// not own the compressed stream; a broken or short compressed stream is an internal error, since
// only the library's own resource is read this way.
class TZlibInflateStream : public TStream {
public:
  explicit TZlibInflateStream(TStream& source) : FSource(source) {
    if (inflateInit(&FZ) != Z_OK) Internal();
  }
  ~TZlibInflateStream() override { inflateEnd(&FZ); }
  TZlibInflateStream(const TZlibInflateStream&) = delete;
  TZlibInflateStream& operator=(const TZlibInflateStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override {
    if (count <= 0 || FEnded) return 0;
    FZ.next_out = static_cast<Bytef*>(buffer);
    FZ.avail_out = static_cast<uInt>(count);
    while (FZ.avail_out > 0 && !FEnded) {
      if (FZ.avail_in == 0) {
        const int32_t n = FSource.Read(FIn, sizeof FIn);
        if (n <= 0) Internal(); // the compressed data ends before its end mark
        FZ.next_in = FIn;
        FZ.avail_in = static_cast<uInt>(n);
      }
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) FEnded = true;
      else if (rc != Z_OK) Internal();
    }
    const int32_t produced = count - static_cast<int32_t>(FZ.avail_out);
    FPosition += produced;
    return produced;
  }
  int32_t Write(const void*, int32_t) override { Internal(); }
  // Only the position can be asked for.
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override {
    if (offset != 0 || origin != morvaine::runtime::TSeekOrigin::Current) Internal();
    return FPosition;
  }
  int64_t Size() const override { return -1; }

private:
  TStream& FSource;
  z_stream FZ{};
  Bytef FIn[16384];
  bool FEnded = false;
  int64_t FPosition = 0;
};

// Moves to the next element start; the stream must not end first.
void ExpectElement(TOpenXmlReader& reader, std::u16string_view name) {
  if (reader.Eof() || reader.AtEndElement()) Internal();
  if (reader.RecordName() != name) Internal();
}

} // namespace

TBuiltinTableStyle& TBuiltinTableStyleDictionary::Add(std::u16string name) {
  auto style = std::make_unique<TBuiltinTableStyle>();
  TBuiltinTableStyle& result = *style;
  if (!FByName.emplace(LowerCaseForHash(name), style.get()).second) Internal();
  FStyles.emplace_back(std::move(name), std::move(style));
  return result;
}

const TBuiltinTableStyle* TBuiltinTableStyleDictionary::Find(std::u16string_view name) const {
  const auto found = FByName.find(LowerCaseForHash(name));
  return found == FByName.end() ? nullptr : found->second;
}

std::unique_ptr<TStream> BuiltinTableStyles::GetPresetStream(std::unique_ptr<TStream>& resource) {
  resource = std::make_unique<morvaine::runtime::TReadOnlyMemoryStream>(
      std::span<const uint8_t>(embedded::PresetTableStyles0, embedded::PresetTableStylesSize0));
  return std::make_unique<TZlibInflateStream>(*resource);
}

std::unique_ptr<TBuiltinTableStyleDictionary> BuiltinTableStyles::ReadTableStyles() {
  std::unique_ptr<TStream> resource;
  const std::unique_ptr<TStream> xml = GetPresetStream(resource);
  return ReadTableStyles(*xml);
}

std::unique_ptr<TBuiltinTableStyleDictionary> BuiltinTableStyles::ReadTableStyles(TStream& xml) {
  auto result = std::make_unique<TBuiltinTableStyleDictionary>();
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(xml);
  TXlsxRecordLoaderFactory factory;
  const std::unique_ptr<TBaseXlsxRecordLoader> loader = factory.CreateClass(*reader);
  if (!reader->NextTag()) Internal();
  ExpectElement(*reader, u"presetTableStyles");
  const std::u16string rootRaw = reader->RecordRawName();
  if (reader->IsSimpleTag()) return result;
  reader->NextTag();
  for (;;) {
    if (reader->Eof()) Internal();
    if (reader->AtEndElement(rootRaw)) break;
    std::u16string name = reader->RecordRawName();
    if (reader->IsSimpleTag()) Internal();
    reader->NextTag();
    ExpectElement(*reader, u"dxfs");
    TBuiltinTableStyle& style = result->Add(name);
    loader->ReadDxfs(style.Dxfs);
    ExpectElement(*reader, u"tableStyles");
    loader->ReadTableStyles(style.Styles, 0);
    if (style.Styles.Get_Count() != 1) Internal();
    if (reader->Eof() || !reader->AtEndElement(name)) Internal();
  }
  return result;
}

const TBuiltinTableStyleDictionary& BuiltinTableStyles::Styles() {
  static const std::unique_ptr<TBuiltinTableStyleDictionary> styles = ReadTableStyles();
  return *styles;
}

bool BuiltinTableStyles::TryGetValue(std::u16string_view name, const TXlsxTableStyleRecord*& style,
                                     const TDXFRecordList*& dxfs) {
  const TBuiltinTableStyle* found = Styles().Find(name);
  if (!found) {
    style = nullptr;
    dxfs = nullptr;
    return false;
  }
  style = found->Styles.Get_Item(0);
  dxfs = &found->Dxfs;
  return true;
}

} // namespace sarvex
