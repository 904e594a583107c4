// Peak memory of loading a statement the way the window does (the file read into a line list, the
// reader dispatch, the host keeping every transaction), as a multiple of the file's size: the heap is
// counted by this program's own allocation functions. Every reader must stay under 10 times the file,
// a QIF transaction with a million split lines included.
#include "StatementGenerator.h"

#include "import/DateHelper.h"
#include "import/ParserHelper.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "HeapCounter.h"

using namespace morvaine;

namespace {

constexpr int TransactionCount = 100'000;

// One QIF transaction split into parts of a category line and an amount line each.
std::string SplitHeavyQif(int splitLines) {
  std::string out = "!Type:Bank\nD01/02/2024\nPA shop with many departments\nT-625000.00\n";
  out.reserve(static_cast<size_t>(splitLines) * 12 + 128);
  for (int i = 0; i < splitLines / 2; ++i) out += "SFood:Groceries\n$-1.25\n";
  out += "^\n";
  return out;
}

void MeasureLoad(benchmark::State& state, const std::string& content, const char* extension) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench-memory-" + std::to_string(::getpid()) + extension))
                               .string();
  runtime::WriteFileAtomically(path, content);
  const double fileSize = static_cast<double>(content.size());
  const std::u16string fileName = runtime::Utf8ToUtf16(path);
  double ratio = 0;
  for (auto _ : state) {
    const size_t before = LiveBytes();
    peakBytes = before;
    {
      TParsedAccounts accounts;
      TDateHelper dates;
      std::vector<std::unique_ptr<TParsedTransaction>> transactions;
      const runtime::TLineList lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage);
      TParserHelper::GetImportTransactions(
          accounts, lines.Lines, fileName, u"m/d/y", [](int, int) { return true; },
          [&](std::unique_ptr<TParsedTransaction> t) { transactions.push_back(std::move(t)); }, nullptr, nullptr,
          [] {}, u"", dates);
      if (transactions.empty()) state.SkipWithError("nothing was read");
    }
    ratio = static_cast<double>(peakBytes.load() - before) / fileSize;
  }
  std::remove(path.c_str());
  state.counters["file_MB"] = fileSize / (1024.0 * 1024.0);
  state.counters["peak_x_file"] = ratio;
  if (ratio >= 10) {
    std::fprintf(stderr, "peak memory %.1f times the file\n", ratio);
    state.SkipWithError("peak memory is 10 times the file or more");
  }
}

void StatementMemory(benchmark::State& state, bench::TStatementForm form, const char* extension) {
  MeasureLoad(state, bench::TStatementGenerator().Generate(form, TransactionCount), extension);
}

void SplitHeavyQifMemory(benchmark::State& state) { MeasureLoad(state, SplitHeavyQif(1'000'000), ".qif"); }

} // namespace

BENCHMARK_CAPTURE(StatementMemory, ofx_sgml_crlf, bench::TStatementForm::OfxSgml, ".ofx")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(StatementMemory, ofx_xml, bench::TStatementForm::OfxXml, ".ofx")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(StatementMemory, qif, bench::TStatementForm::Qif, ".qif")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SplitHeavyQifMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
