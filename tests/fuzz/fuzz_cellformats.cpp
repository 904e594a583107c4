// libFuzzer harness of the cell-format records: the input is a run of (kind, length, body)
// pieces. XF bodies (BIFF8 and BIFF5) go through the XF index map into a small format store,
// XFEXT bodies are applied to the format at their XF position, DXF bodies are read and written
// back; at the end the XF table is written and its size checked against the bytes written.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/model/DXFRecord.h"
#include "sarvex/model/DataStream.h"
#include "sarvex/model/FontRecord.h"
#include "sarvex/model/FormatRecord.h"
#include "sarvex/model/SaveData.h"
#include "sarvex/model/StyleRecord.h"
#include "sarvex/model/XFExtRecord.h"
#include "sarvex/model/XFRecordList.h"
#include "sarvex/styles/PatternList.h"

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

struct TStore {
  TFontRecordList Fonts;
  TFormatRecordList Formats;
  TStyleRecordList Styles;
  TBorderList Borders;
  TPatternList Patterns;
  TXFRecordList StyleXF, CellXF;
  TXFGlobals Globals;
  TBiff8XFMap Map{StyleXF, CellXF};

  TStore() {
    for (int i = 0; i < 6; ++i) Fonts.Add(std::make_unique<TFontRecord>(TVevFont::Create()));
    Globals.Fonts = &Fonts;
    Globals.Formats = &Formats;
    Globals.Styles = &Styles;
    Globals.Borders = &Borders;
    Globals.Patterns = &Patterns;
    Globals.StyleXF = &StyleXF;
    Globals.CellXF = &CellXF;
  }
};

void ReadOne(TStore& store, uint8_t kind, const std::vector<uint8_t>& body) {
  try {
    switch (kind % 5) {
    case 0:
      if (store.Map.Get_Count() < 200) store.Map.Add(TXFRecord::LoadFromBiff8(body, store.Borders, store.Patterns, &store.Map));
      break;
    case 1:
      if (store.Map.Get_Count() < 200) store.Map.Add(TXFRecord::LoadFromBiff5(body, store.Borders, store.Patterns, &store.Map));
      break;
    case 2: {
      TXFExtRecordList exts;
      exts.Add(std::make_unique<TXFExtRecord>(body));
      store.Map.AddExt(exts, store.Globals);
      break;
    }
    case 3: {
      TDXFRecord dxf(TDXFRecord::RecordId, body);
      TBytes stream;
      TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
      dxf.SaveToStream(stream, saveData, 0);
      Check(static_cast<int32_t>(stream.Out.size()) == dxf.TotalSize());
      TDXFRecord back(TDXFRecord::RecordId, std::span<const uint8_t>(stream.Out).subspan(4));
      Check(back.Body(nullptr) == dxf.Body(nullptr));
      break;
    }
    default: {
      TStyleRecord style(body, &store.Map, nullptr);
      store.Styles.SetStyle(style.Name, style.XF);
      break;
    }
    }
  } catch (const ERangeError&) {
  } catch (const ESarvexException&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStore store;
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t kind = data[pos];
    const size_t length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    const size_t n = std::min(length, size - pos);
    ReadOne(store, kind, std::vector<uint8_t>(data + pos, data + pos + n));
    pos += n;
  }
  try {
    TBytes stream;
    std::vector<int32_t> styleMap;
    int32_t extra = 0;
    store.StyleXF.SaveAllToStream(stream, store.Globals, store.CellXF, styleMap, extra);
    Check(static_cast<int32_t>(stream.Out.size()) == store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF));
  } catch (const ERangeError&) {
  } catch (const ESarvexException&) {
  }
  return 0;
}
