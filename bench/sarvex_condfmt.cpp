// Conditional formats shown cell by cell: ConditionallyModifyFormat over the 260,000 cells of one
// sheet (26,000 rows x 10 columns of numbers) under a cell-is rule "> 500", a three-colour scale
// and a top 10, each over the whole block, the statistics gathered again for every pass; beside
// Apache POI's ConditionalFormattingEvaluator on the same workbook built in POI
// (bench/poi/PoiCondFmtEval.java, compiled here with javac into the build tree; Debian's
// libapache-poi-java and a JDK). Goal: at most 0.2 of POI's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchPaths.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/condfmt/DrawingConditionalFormat.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

constexpr int32_t Rows = 26000, Cols = 10;
constexpr const char* PoiJars = "/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:"
                                "/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar";

// The same numbers as PoiCondFmtEval.value.
double Value(int32_t r, int32_t c) { return static_cast<double>((static_cast<int64_t>(r) * Cols + c) * 7919 % 10007) / 10.0; }

std::unique_ptr<TXlsFile> BuildWorkbook() {
  auto xls = std::make_unique<TXlsFile>();
  xls->NewFile(1);
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Cols; ++c) xls->SetCellValue(r + 1, c + 1, TCellValue(Value(r, c)));
  const std::vector<TXlsCellRange> block{TXlsCellRange(1, 1, Rows, Cols)};
  auto cellIs = TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=500", u"");
  cellIs->Get_FormatDef()->ApplyFill = TCondFmtApplyFill(true);
  cellIs->Get_FormatDef()->Fill.Pattern = TVevPatternStyle::Solid;
  cellIs->Get_FormatDef()->Fill.FgColor = TExcelColor::FromArgb(255, 0, 0);
  cellIs->Get_FormatDef()->Fill.BgColor = TExcelColor::FromArgb(255, 0, 0);
  auto scale = TConditionalColorScaleRule_Create(2, u"");
  TConditionalFormatValueAndColorList& stops = *scale->Get_FormatDef()->ValuesAndColors;
  stops.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Min, u""));
  stops.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percentile, u"=50"));
  stops.Values->Add(TConditionalFormatValueObject::Create(true, TCfvoType::Max, u""));
  stops.Colors->Add(TExcelColor::FromArgb(0xF8, 0x69, 0x6B));
  stops.Colors->Add(TExcelColor::FromArgb(0xFF, 0xEB, 0x84));
  stops.Colors->Add(TExcelColor::FromArgb(0x63, 0xBE, 0x7B));
  auto top = TConditionalTopNRule_Create(3, false, 10, false, false);
  top->Get_FormatDef()->ApplyFont.Color = true;
  top->Get_FormatDef()->Font.Color = TExcelColor::FromArgb(0, 0, 255);
  for (const IConditionalFormatRulePtr& rule : std::vector<IConditionalFormatRulePtr>{cellIs, scale, top})
    xls->AddConditionalFormat(TConditionalFormat::Create(block, {rule}, false));
  return xls;
}

struct TRun {
  double Seconds = 0, CpuSeconds = 0;
  int64_t Changed = 0;
};

double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// One pass over every cell, the statistics gathered again first.
TRun Pass(TXlsFile& xls, const TVevFormat& base) {
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuNow();
  xls.Set_NeedsRecalc(true);
  std::unique_ptr<TConditionalFormatDrawingInfo> drawing;
  for (int32_t r = 1; r <= Rows; ++r)
    for (int32_t c = 1; c <= Cols; ++c)
      if (!xls.ConditionallyModifyFormat(base, r, c, false, drawing).IsNull()) ++run.Changed;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.CpuSeconds = CpuNow() - cpu;
  return run;
}

double SarvexSeconds = 0;

void SarvexConditionallyModifyFormat(benchmark::State& state) {
  const std::unique_ptr<TXlsFile> xls = BuildWorkbook();
  const TVevFormat base = xls->GetFormat(0);
  TRun best;
  for (auto _ : state) {
    const TRun run = Pass(*xls, base);
    if (best.Seconds == 0 || run.Seconds < best.Seconds) best = run;
    state.SetIterationTime(run.Seconds);
  }
  SarvexSeconds = best.Seconds;
  state.counters["seconds"] = best.Seconds;
  state.counters["cpu_seconds"] = best.CpuSeconds;
  state.counters["cells"] = static_cast<double>(Rows) * Cols;
  state.counters["formatted"] = static_cast<double>(best.Changed);
}
BENCHMARK(SarvexConditionallyModifyFormat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Compiles POI's side into the build tree when its class is missing or older than its source.
bool CompilePoi(std::string& classDir) {
  const fs::path source = morvaine::bench::SourceDir() + "/bench/poi/PoiCondFmtEval.java";
  const fs::path dir = morvaine::bench::BenchDir() + "/poi";
  classDir = dir.string();
  const fs::path klass = dir / "PoiCondFmtEval.class";
  std::error_code ec;
  if (fs::exists(klass, ec) && fs::last_write_time(klass, ec) >= fs::last_write_time(source, ec)) return true;
  fs::create_directories(dir, ec);
  const std::string cmd = "javac -nowarn -cp " + std::string(PoiJars) + " -d '" + classDir + "' '" +
                          source.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && fs::exists(klass, ec);
}

void PoiConditionalFormattingEvaluator(benchmark::State& state) {
  std::string classDir;
  if (!fs::exists("/usr/share/java/poi.jar") || !CompilePoi(classDir)) {
    state.SkipWithError("Apache POI (libapache-poi-java) or javac is missing");
    return;
  }
  double seconds = 0, cpu = 0;
  long long matches = 0;
  for (auto _ : state) {
    // Three runs in one JVM; the fastest counts, as for the library.
    const std::string cmd = "java -cp " + std::string(PoiJars) + ":'" + classDir + "' PoiCondFmtEval 3";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p || std::fscanf(p, "%lf %lf %lld", &seconds, &cpu, &matches) != 3) {
      if (p) ::pclose(p);
      state.SkipWithError("POI's evaluator did not run");
      return;
    }
    ::pclose(p);
    state.SetIterationTime(seconds);
  }
  state.counters["seconds"] = seconds;
  state.counters["cpu_seconds"] = cpu;
  state.counters["rules_matched"] = static_cast<double>(matches);
  if (SarvexSeconds > 0) state.counters["sarvex_over_poi"] = SarvexSeconds / seconds;
}
BENCHMARK(PoiConditionalFormattingEvaluator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
