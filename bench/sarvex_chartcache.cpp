// The values an XLSX chart's data cache is written from, for a reference to a whole column whose
// last row holds a cell: read from the stored cells only (what the chart writer uses), beside the
// dense read of every cell the chart API makes. Time and heap peak per read.
#include <benchmark/benchmark.h>

#include <memory>

#include "HeapCounter.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"

using namespace sarvex;

namespace {

struct TColumn {
  TColumn() {
    Xls.NewFile(1);
    for (int32_t r = 1; r <= 100; ++r) Xls.SetCellValue(r, 1, TCellValue(static_cast<double>(r)), -1);
    Xls.SetCellValue(TVevConsts::Get_Max_Rows() + 1, 1, TCellValue(1.0), -1);
    TFormulaConvertTextToInternal parser(&Xls, 1, false, u"=Sheet1!$A:$A", true);
    parser.Parse();
    Tokens = parser.GetTokens();
  }
  TXlsFile Xls;
  std::unique_ptr<TParsedTokenList> Tokens;
};

TColumn& Column() {
  static TColumn column;
  return column;
}

void BM_WholeColumnStoredCells(benchmark::State& state) {
  TColumn& column = Column();
  double best = 0;
  size_t peak = 0;
  size_t points = 0;
  MeasureRuns(
      state,
      [&](size_t) {
        const TChartStoredValues values = TChartAIRecord::CalcStoredValues(column.Tokens.get(), &column.Xls, 1);
        points = values.Points.size();
      },
      best, peak);
  state.counters["points"] = static_cast<double>(points);
  state.counters["heap_peak_kb"] = static_cast<double>(peak) / 1024;
}

void BM_WholeColumnEveryCell(benchmark::State& state) {
  TColumn& column = Column();
  double best = 0;
  size_t peak = 0;
  MeasureRuns(
      state,
      [&](size_t) {
        bool byRows = true;
        const TChartLinkedValues values = TChartAIRecord::CalcValues(column.Tokens.get(), &column.Xls, 1, true, false,
                                                                     byRows, 0, TChartValueSource{});
        benchmark::DoNotOptimize(values.Values.data());
      },
      best, peak);
  state.counters["heap_peak_kb"] = static_cast<double>(peak) / 1024;
}

} // namespace

BENCHMARK(BM_WholeColumnStoredCells)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WholeColumnEveryCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
