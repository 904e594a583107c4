// Typing 100,000 formulas with references to another sheet and a defined name through the
// workbook object (each text parsed as a user would type it) and saving them as XLS; python3-xlwt
// parsing and writing the same texts in the same run, for the ratio of the two times. xlwt has
// no defined names: its texts use the cell the name stands for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "../tests/TestTempDir.h"
#include "BenchPaths.h"
#include "PythonRun.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxWriterFactory.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;

namespace {

constexpr int32_t Formulas = 100000;
constexpr int32_t DataRows = 60000;

// The formula of Calc's row r (0-based), as xlwt_write_formulas.py writes it.
std::u16string FormulaText(int32_t r) {
  char text[96];
  switch (r % 3) {
  case 0: std::snprintf(text, sizeof(text), "=Data!B%d*2", r % DataRows + 1); break;
  case 1: std::snprintf(text, sizeof(text), "=SUM(Data!B1:B%d)+Prices", r % 500 + 1); break;
  default: std::snprintf(text, sizeof(text), "=Data!B%d-Data!B%d", r % DataRows + 1, (r + 7) % DataRows + 1);
  }
  return morvaine::runtime::Utf8ToUtf16(text);
}

double XlsSeconds = 0, XlsCpuSeconds = 0;

// A workbook object whose model answers the renaming of sheets, which the object itself does not
// offer: the XLSX writer is the one place it hands its model out.
struct TModelOf : IXlsxWriterFactory {
  mutable TWorkbook* Model = nullptr;
  void SaveAsXlsx(TXlsFile&, TWorkbook& workbook, TFileProps&, TStream&, bool, bool) const override {
    Model = &workbook;
  }
};

void BM_TypeFormulasAndSaveXls(benchmark::State& state) {
  bench::TFastest fastest;
  double fileBytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    {
      TXlsFile xls;
      xls.NewFile(2);
      TModelOf model;
      xls.XlsxWriter = &model;
      morvaine::runtime::TMemoryStream unused;
      xls.Save(unused, TFileFormats::Xlsx);
      xls.XlsxWriter = nullptr;
      model.Model->Globals->SetSheetName(0, u"Data");
      model.Model->Globals->SetSheetName(1, u"Calc");
      for (int32_t r = 1; r <= DataRows; ++r) xls.SetCellValue(1, r, 2, TCellValue(static_cast<double>(r - 1)), -1);
      xls.SetNamedRange(TXlsNamedRange::Create(u"Prices", 0, 0, u"=Data!$D$1"));
      xls.Set_ActiveSheet(2);
      for (int32_t r = 0; r < Formulas; ++r)
        xls.SetCellFromString(r % DataRows + 1, r / DataRows + 1, TRichString(FormulaText(r)), -1, {});
      morvaine::runtime::TMemoryStream out;
      xls.Save(out, TFileFormats::Xls);
      fileBytes = static_cast<double>(out.Size());
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    fastest.Add(took, cpu);
  }
  XlsSeconds = fastest.Seconds;
  XlsCpuSeconds = fastest.CpuSeconds;
  state.counters["seconds"] = fastest.Seconds;
  state.counters["cpu_seconds"] = fastest.CpuSeconds;
  state.counters["file_bytes"] = fileBytes;
}

void BM_XlwtSameFormulas(benchmark::State& state) {
  bench::RunPythonWriter(state, "xlwt_write_formulas.py", Formulas, XlsSeconds, XlsCpuSeconds);
}

} // namespace

BENCHMARK(BM_TypeFormulasAndSaveXls)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlwtSameFormulas)->Unit(benchmark::kMillisecond)->Iterations(2);
