// Loading 100,000 transactions the way the window does: the file is read, decoded and split into
// lines, then handed to the reader dispatch; the transactions are collected by the host.
// Reports the speed in bytes of statement text per second and the process's peak resident memory.
#include "StatementGenerator.h"

#include "import/DateHelper.h"
#include "import/ParserHelper.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace morvaine;

namespace {

constexpr int TransactionCount = 100'000;

std::string WriteStatement(bench::TStatementForm form, const char* extension) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench-statement-" + std::to_string(::getpid()) + extension))
                               .string();
  runtime::WriteFileAtomically(path, bench::TStatementGenerator().Generate(form, TransactionCount));
  return path;
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Hands the lines to the reader dispatch the way the window does; the host collects the transactions.
int ReadLines(const runtime::TLines& lines, const std::u16string& fileName, TParsedAccounts& accounts,
              std::vector<std::unique_ptr<TParsedTransaction>>& transactions) {
  TDateHelper dates;
  return TParserHelper::GetImportTransactions(
      accounts, lines, fileName, u"m/d/y", [](int, int) { return true; },
      [&](std::unique_ptr<TParsedTransaction> t) { transactions.push_back(std::move(t)); }, nullptr, nullptr, [] {},
      u"", dates);
}

void LoadStatement(benchmark::State& state, bench::TStatementForm form, const char* extension) {
  const std::string path = WriteStatement(form, extension);
  const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(path));
  const std::u16string fileName = runtime::Utf8ToUtf16(path);
  int count = 0;
  for (auto _ : state) {
    auto accounts = std::make_unique<TParsedAccounts>();
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    count = ReadLines(runtime::LoadLineListFromFile(path, runtime::AnsiCodePage).Lines, fileName, *accounts, transactions);
    state.PauseTiming();
    ReleaseTransactions(transactions); // the host releases its transactions before the registry ends
    accounts.reset();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  if (count != TransactionCount) state.SkipWithError("not every transaction was read");
  state.SetBytesProcessed(state.iterations() * fileSize);
  state.counters["file_MB"] = static_cast<double>(fileSize) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = PeakRssMB();
}

// The reader alone: the line list is made once, before timing.
void ReadStatement(benchmark::State& state, bench::TStatementForm form, const char* extension) {
  const std::string path = WriteStatement(form, extension);
  const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(path));
  const std::u16string fileName = runtime::Utf8ToUtf16(path);
  const runtime::TLineList lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage);
  std::remove(path.c_str());
  int count = 0;
  for (auto _ : state) {
    auto accounts = std::make_unique<TParsedAccounts>();
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    count = ReadLines(lines.Lines, fileName, *accounts, transactions);
    state.PauseTiming();
    ReleaseTransactions(transactions);
    accounts.reset();
    state.ResumeTiming();
  }
  if (count != TransactionCount) state.SkipWithError("not every transaction was read");
  state.SetBytesProcessed(state.iterations() * fileSize);
}

// A card statement with a new card number before every record: each card gets an account of its own,
// and the registry must release them all without getting slower as it grows.
void ReadCardAccounts(benchmark::State& state) {
  constexpr int cards = 150'000;
  std::u16string text = u"<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>USD<BANKTRANLIST>";
  for (int i = 0; i < cards; ++i) {
    const std::u16string number = runtime::Utf8ToUtf16(std::to_string(i));
    text += u"<CCACCTTO><ACCTID>" + number + u"</CCACCTTO><STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>-1.00<FITID>" +
            number + u"</STMTTRN>";
  }
  text += u"</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>";
  const runtime::TLineList lines(text);
  int count = 0;
  for (auto _ : state) {
    auto accounts = std::make_unique<TParsedAccounts>();
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    count = ReadLines(lines.Lines, u"cards.ofx", *accounts, transactions);
    ReleaseTransactions(transactions);
    accounts.reset(); // the accounts leave the registry, newest first
  }
  if (count != cards) state.SkipWithError("not every record was read");
}

// Releasing 1,000,000 transactions of one account, as the host does: each leaves its account's list.
// Last first and first to last must both stay linear.
void ReleaseTransactionsInOrder(benchmark::State& state, bool firstToLast) {
  constexpr int count = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    TParsedAccounts accounts;
    TParsedAccount* account = TParsedAccount::Create(accounts, u"big.qif");
    std::vector<std::unique_ptr<TParsedTransaction>> host;
    host.reserve(count);
    for (int i = 0; i < count; ++i) host.push_back(std::make_unique<TParsedTransaction>(account));
    state.ResumeTiming();
    if (firstToLast) {
      for (auto& t : host) t.reset();
    } else {
      ReleaseTransactions(host);
    }
    state.PauseTiming();
    host.clear();
    state.ResumeTiming();
  }
}

// The part of the road before the reader: reading, decoding and splitting the file into the line list the
// readers take, and releasing that list again.
void LoadLines(benchmark::State& state, bench::TStatementForm form, const char* extension) {
  const std::string path = WriteStatement(form, extension);
  const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(path));
  size_t lines = 0;
  for (auto _ : state) lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage).Lines.size();
  std::remove(path.c_str());
  if (lines == 0) state.SkipWithError("no line was read");
  state.SetBytesProcessed(state.iterations() * fileSize);
}

} // namespace

BENCHMARK_CAPTURE(LoadStatement, ofx_sgml_crlf, bench::TStatementForm::OfxSgml, ".ofx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadStatement, ofx_xml, bench::TStatementForm::OfxXml, ".ofx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadStatement, qif, bench::TStatementForm::Qif, ".qif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadStatement, ofx_sgml_crlf, bench::TStatementForm::OfxSgml, ".ofx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadStatement, ofx_xml, bench::TStatementForm::OfxXml, ".ofx")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadCardAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReleaseTransactionsInOrder, last_first, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReleaseTransactionsInOrder, first_to_last, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadLines, ofx_sgml_crlf, bench::TStatementForm::OfxSgml, ".ofx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadLines, qif, bench::TStatementForm::Qif, ".qif")->Unit(benchmark::kMillisecond);
