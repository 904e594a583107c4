#pragma once
// Chart blocks for tests: records built from ids and bodies, read through the XLS loader into a
// chart definition, and the bytes a chart definition writes (XlsErrorOf comes with them).
#include <cstdint>
#include <memory>
#include <vector>

#include "../core/ErrorOf.h"
#include "../records/RecordingStream.h"
#include "../xls/CfbBuilder.h"
#include "runtime/Stream.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"

namespace sarvex::test {

struct TChartRec {
  uint16_t Id;
  std::vector<uint8_t> Body;
};

inline std::vector<uint8_t> RecordBytes(const std::vector<TChartRec>& recs) {
  std::vector<uint8_t> out;
  for (const TChartRec& r : recs) {
    const size_t n = r.Body.size();
    out.insert(out.end(), {uint8_t(r.Id), uint8_t(r.Id >> 8), uint8_t(n), uint8_t(n >> 8)});
    out.insert(out.end(), r.Body.begin(), r.Body.end());
  }
  return out;
}

// Little-endian 16-bit values as a body.
inline std::vector<uint8_t> Words(std::initializer_list<int> words) {
  std::vector<uint8_t> body;
  for (int w : words) body.insert(body.end(), {uint8_t(w), uint8_t(w >> 8)});
  return body;
}

// A record stream (from its first CHART record on) opened with the XLS loader, as the sheet loader
// hands it to a chart definition.
struct TChartRead {
  TChartRead(std::vector<uint8_t> stream, TWorkbookGlobals* globals)
      : Cfb(BuildCfb({{u"Workbook", 2, std::move(stream)}}).Bytes), Input(Cfb), File(Input, false) {
    File.SelectStream(u"Workbook");
    Loader = std::make_unique<TXlsRecordLoader>(File, nullptr, nullptr, nullptr, globals);
    Loader->ReadHeader();
    Chart = std::make_unique<TChartDef>(globals);
  }
  explicit TChartRead(const std::vector<TChartRec>& recs, TWorkbookGlobals* globals = nullptr)
      : TChartRead(RecordBytes(recs), globals) {}

  void Load() {
    TRCX rcx;
    Chart->LoadFromStream(*Loader, Loader->LoadChartRecord(&rcx));
  }

  std::vector<uint8_t> Cfb;
  morvaine::runtime::TReadOnlyMemoryStream Input;
  TOle2File File;
  std::unique_ptr<TXlsRecordLoader> Loader;
  std::unique_ptr<TChartDef> Chart;
};

inline std::vector<uint8_t> SavedBytes(TChartDef& chart) {
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, chart.Globals, 0);
  chart.SaveToStream(out, save);
  return out.Bytes;
}

} // namespace sarvex::test
