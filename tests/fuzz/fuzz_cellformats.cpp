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
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/PatternList.h"
#include "RecordFuzz.h"
#include "../sarvex/workbook/XFStore.h"

using namespace sarvex;
using namespace sarvex::fuzz;

namespace {

// The format store with the XF index map over its two XF lists.
struct TStore : sarvex::test::TXFStore {
  TBiff8XFMap Map{StyleXF, CellXF};
  TStore() : TXFStore(6) {}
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
      const std::vector<uint8_t> out = Written(dxf);
      TDXFRecord back(TDXFRecord::RecordId, std::span<const uint8_t>(out).subspan(4));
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
  ForEachPiece(data, size, [&](uint8_t kind, const std::vector<uint8_t>& body) { ReadOne(store, kind, body); });
  try {
    TRecordingStream stream;
    std::vector<int32_t> styleMap;
    int32_t extra = 0;
    store.StyleXF.SaveAllToStream(stream, store.Globals, store.CellXF, styleMap, extra);
    Check(static_cast<int32_t>(stream.Bytes.size()) == store.StyleXF.SizeWithXFExt(store.Globals, store.CellXF));
  } catch (const ERangeError&) {
  } catch (const ESarvexException&) {
  }
  return 0;
}
