// libFuzzer harness of the format-table records: the input is a run of (kind, length, body)
// pieces; each body is read as its record, and a record that reads is written, its size checked
// against the bytes written, and the written body read back to the same value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/model/DataStream.h"
#include "sarvex/model/FontRecord.h"
#include "sarvex/model/FormatRecord.h"
#include "sarvex/model/PaletteRecord.h"
#include "sarvex/model/SaveData.h"
#include "sarvex/model/StyleRecord.h"
#include "sarvex/model/XFExtRecord.h"
#include "sarvex/styles/Biff8GradientConverter.h"

using namespace sarvex;

namespace {

class TBytes : public IDataStream {
public:
  std::vector<uint8_t> Out;
  void WriteHeader(uint16_t id, uint16_t size) override {
    Write16(id);
    Write16(size);
  }
  void WriteRow(int32_t row) override { Write16(static_cast<uint16_t>(row)); }
  void WriteCol(int32_t col) override { Write16(static_cast<uint16_t>(col)); }
  void WriteColByte(int32_t col) override { Out.push_back(static_cast<uint8_t>(col)); }
  void Write16(uint16_t v) override { Out.insert(Out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void Write32(uint32_t v) override {
    for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Write32(int32_t v) override { Write32(static_cast<uint32_t>(v)); }
  void WriteMem(const void* s, int32_t n) override {
    Out.insert(Out.end(), static_cast<const uint8_t*>(s), static_cast<const uint8_t*>(s) + n);
  }
  void Write(std::span<const uint8_t> b, int32_t n) override { Write(b, 0, n); }
  void Write(std::span<const uint8_t> b, int32_t o, int32_t n) override {
    Out.insert(Out.end(), b.begin() + o, b.begin() + o + n);
  }
  void WriteRaw(std::span<const uint8_t> b, int32_t n) override { Write(b, 0, n); }
  void WriteRaw(std::span<const uint8_t> b, int32_t o, int32_t n) override { Write(b, o, n); }
  int64_t Position() override { return static_cast<int64_t>(Out.size()); }
  std::u16string FileName() override { return {}; }
  TEncryptionData* Encryption() override { return nullptr; }
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The bytes written, after checking them against the reported size.
std::vector<uint8_t> Written(const TBaseRecord& record) {
  TBytes stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  record.SaveToStream(stream, saveData, 0);
  Check(static_cast<int32_t>(stream.Out.size()) == record.TotalSize());
  return stream.Out;
}

std::vector<uint8_t> Body(const std::vector<uint8_t>& written) { return {written.begin() + 4, written.end()}; }

void ReadOne(uint8_t kind, const std::vector<uint8_t>& body) {
  try {
    switch (kind % 7) {
    case 0: {
      TFontRecord font(0x31, body);
      const std::vector<uint8_t> out = Written(font);
      // Colour indices outside the palette and the automatic kinds are written as automatic,
      // so the first write is the stable form.
      TFontRecord back(0x31, Body(out));
      Check(back.Name == font.Name && back.Style == font.Style && Written(back) == out);
      break;
    }
    case 1: {
      TFormatRecord format(body);
      const std::vector<uint8_t> out = Written(format);
      TFormatRecord back(Body(out));
      Check(back.FormatId == format.FormatId && back.Format == format.Format);
      break;
    }
    case 2: {
      TStyleRecord style(body, nullptr);
      const std::vector<uint8_t> out = Written(style);
      TStyleRecord back(std::span<const uint8_t>(out).subspan(4), nullptr);
      Check(back.XF == style.XF);
      break;
    }
    case 3: {
      TStyleExRecord ex(0x892, body);
      TStyleRecord style(u"S", 1, -1, -1, false, false, 0);
      style.Name = ex.Get_Name();
      if (style.Name.empty() || style.Name.size() > 255) break;
      style.AddStyleEx(ex);
      Written(style);
      break;
    }
    case 4: {
      TPaletteRecord palette(0x92, body);
      palette.SetColor(body.size() % 56, TUIColor::FromArgb(1, 2, 3));
      Check(palette.ContainsColor(TUIColor::FromArgb(1, 2, 3)));
      Check(Written(palette).size() >= 4u + 226u);
      break;
    }
    case 5: {
      TXFExtRecord ext(body);
      ext.Get_XF();
      ext.GetProps();
      Written(ext);
      break;
    }
    default: {
      std::shared_ptr<IExcelGradient> gradient;
      TBiff8GradientConverter::FromBiff8(body, 0, gradient);
      break;
    }
    }
  } catch (const ERangeError&) {
  } catch (const ESarvexException&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t kind = data[pos];
    const size_t length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    const size_t n = std::min(length, size - pos);
    ReadOne(kind, std::vector<uint8_t>(data + pos, data + pos + n));
    pos += n;
  }
  return 0;
}
