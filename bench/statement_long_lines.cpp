// Peak memory of loading a statement of one huge line the way the window does (the file read into a line
// list, the reader dispatch, the host keeping every transaction), measured as the peak resident size of
// a child process that does only that. OFX files often come as one line: one whose bulk is a value the
// reader skips must open, one whose kept value is longer than a field can be is refused, and so is a QIF
// line longer than a field. Each must stay under twice the file's size plus 50 MB.
#include "import/DateHelper.h"
#include "import/ParserHelper.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvaine;

namespace {

constexpr double MB = 1024.0 * 1024.0;

enum class TForm { OfxSkippedValue, OfxSkippedValueUtf8, OfxLongMemo, QifLongLine };

// Writes the file of form with a bulk of size bytes, in pieces: the parent never holds it.
void WriteFile(const std::string& path, TForm form, size_t size) {
  std::ofstream out(path, std::ios::binary);
  const std::string head = "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD"
                           "<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>";
  const std::string record = "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240101<TRNAMT>-1.00<FITID>1<NAME>Shop<MEMO>";
  const std::string tail = "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  const auto bulk = [&](char c) {
    const std::string piece(1 << 20, c);
    for (size_t left = size; left > 0;) {
      const size_t n = std::min(left, piece.size());
      out.write(piece.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  };
  switch (form) {
  case TForm::OfxSkippedValue:
  case TForm::OfxSkippedValueUtf8:
    out << head << record << (form == TForm::OfxSkippedValueUtf8 ? "Caf\xC3\xA9" : "Cafe") << "</STMTTRN><SIGNATURE>";
    bulk('s');
    out << record << "Second</STMTTRN>" << tail;
    break;
  case TForm::OfxLongMemo:
    out << head << record;
    bulk('m');
    out << "</STMTTRN>" << tail;
    break;
  case TForm::QifLongLine:
    out << "!Type:Bank\nD01/02/2024\nT-1.00\nP";
    bulk('p');
    out << "\n^\n";
    break;
  }
}

// Loads path as the window does; exits with 0 when it was read, 1 when it was refused.
[[noreturn]] void LoadInChild(const std::string& path) {
  int code = 0;
  try {
    TParsedAccounts accounts;
    TDateHelper dates;
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    const runtime::TLineList lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage);
    TParserHelper::GetImportTransactions(
        accounts, lines.Lines, runtime::Utf8ToUtf16(path), u"m/d/y", [](int, int) { return true; },
        [&](std::unique_ptr<TParsedTransaction> t) { transactions.push_back(std::move(t)); }, nullptr, nullptr, [] {},
        u"", dates);
    code = transactions.empty() ? 2 : 0;
  } catch (const runtime::EFileError&) {
    code = 1;
  } catch (...) {
    code = 3;
  }
  std::fflush(nullptr);
  ::_exit(code);
}

void LongLineMemory(benchmark::State& state, TForm form, bool refused) {
  const size_t size = static_cast<size_t>(state.range(0)) * (1 << 20);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-long-line-" + std::to_string(::getpid()))).string() +
      (form == TForm::QifLongLine ? ".qif" : ".ofx");
  WriteFile(path, form, size);
  const double fileSize = static_cast<double>(std::filesystem::file_size(path));
  double peak = 0;
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) LoadInChild(path);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
      state.SkipWithError("the child did not finish");
      break;
    }
    const int code = WEXITSTATUS(status);
    if (code != (refused ? 1 : 0)) {
      state.SkipWithError(refused ? "the file was not refused" : "the file was not read");
      break;
    }
    peak = static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes
  }
  std::filesystem::remove(path);
  const double limit = 2 * fileSize + 50 * MB;
  state.counters["file_MB"] = fileSize / MB;
  state.counters["peak_MB"] = peak / MB;
  state.counters["limit_MB"] = limit / MB;
  if (peak >= limit) {
    std::fprintf(stderr, "peak resident size %.0f MB, over %.0f MB\n", peak / MB, limit / MB);
    state.SkipWithError("peak memory is over twice the file plus 50 MB");
  }
}

} // namespace

BENCHMARK_CAPTURE(LongLineMemory, ofx_skipped_value, TForm::OfxSkippedValue, false)
    ->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LongLineMemory, ofx_skipped_value_utf8, TForm::OfxSkippedValueUtf8, false)
    ->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LongLineMemory, ofx_long_memo, TForm::OfxLongMemo, true)
    ->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(LongLineMemory, qif_long_line, TForm::QifLongLine, true)
    ->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
