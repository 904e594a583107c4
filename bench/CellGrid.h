/*
 * Provides the workbook benchmarks with a fixed cell grid and a timed export. The export prepares
 * its account, transactions and output path before the benchmark loop, so the loop times only
 * TCSVHelper::CreateExcel, each pass writing to the same path. Throughput and file size are
 * recorded once the loop has ended.
 */
#pragma once
// What both workbook-writing benchmarks write: the 260,000 cells of the speed comparisons
// (tests/tools/SarvexCellGrid.h) and the converter's export of generated transactions.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/TestTempDir.h"
#include "../tests/tools/SarvexCellGrid.h"
#include "app/CSVHelper.h"
#include "app/ParsedTransactionView.h"

#include "sarvex/api/XlsFile.h"

namespace bench {

constexpr int Rows = morvaine::test::GridRows;
constexpr int Cols = morvaine::test::GridCols;
constexpr double Cells = Rows * Cols;

inline void WriteCells(sarvex::TXlsFile& xls, int32_t dateXF) { morvaine::test::WriteGridCells(xls, dateXF); }

// The converter exporting state.range(0) generated transactions to a workbook target.
inline void ExportTransactions(benchmark::State& state, int32_t target, const char* fileName) {
  using namespace morvaine;
  const int count = static_cast<int>(state.range(0));
  TParsedAccounts accounts{[] { return 1u; }};
  TParsedAccount* account = TParsedAccount::Create(accounts, u"bench.ofx");
  account->AccountID = u"000123456";
  // The list holds plain pointers into these objects, so owned must outlive the loop. Moving a
  // unique_ptr, or growing the vector, leaves the transaction itself at its address.
  std::vector<std::unique_ptr<TParsedTransaction>> owned;
  std::vector<TParsedTransaction*> list;
  for (int i = 0; i < count; ++i) {
    auto t = std::make_unique<TParsedTransaction>(account);
    t->SetRow(i + 1);
    t->SetDate(45000 + i % 365);
    // Odd rows are negative, even rows zero or positive: i = 1 gives -0.25 and i = 2 gives 2.50.
    t->SetAmount(i % 2 ? -(i % 1000) / 4.0 : (i % 700) * 1.25);
    t->SetPayee(u"PAYEE " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    t->SetMemo(u"Memo of the transaction");
    t->SetReference(u"REF" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    list.push_back(t.get());
    owned.push_back(std::move(t));
  }
  morvaine::test::TTempDir dir;
  const std::u16string out = (dir.Path / fileName).u16string();
  TParsedTransactionView view;
  for (auto _ : state) TCSVHelper::CreateExcel(view, target, list, out);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(dir.Path / fileName));
}

} // namespace bench
