#pragma once
// What a save leaves out, as the trace reports it, and a workbook object with every layer that
// reads and writes drawings, charts and XLSX packages.
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

namespace sarvex::test {

// Collects the description of each left-out entry on the trace while it listens.
struct TLeftOutEntries : ISarvexTraceListener {
  std::vector<std::string> Lines;
  void OnError(const TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info))
      Lines.push_back(morvaine::runtime::Utf16ToUtf8(left->Description()));
  }
};

inline void WithEveryLayer(TXlsFile& xls) {
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
}

} // namespace sarvex::test
