// The speed comparisons as a new user would make them: whole processes of ours and of a peer
// program, timed in turn on the same cells, with wall and processor seconds and the peak resident
// memory of each process. The whole table is run Passes times and each side's fastest run counts:
// the runs of one pair lie a full pass apart, so a spell of others' work on a shared machine slows
// one of them, not all. Before a pair reports a time it checks that both sides wrote or
// read the same cells (counts and sum); a pair whose check fails, or whose peer is missing, says so
// in its row instead of a ratio.
//   cells: tests/tools/SarvexCellGrid.h (10,000 rows x 26 columns of texts, amounts and dates);
//   ours: tests/tools/sarvex-cells, xls-dump and statement-dump; peers at their fastest documented
//   paths, named in the table: python3-xlrd (row_values and row_types), -xlwt, -openpyxl (write-only
//   mode; read-only mode with values only), libxlsxwriter (bench/xlsxwriter), SheetJS (node,
//   installed into the build tree by make bench; dense sheets without formatted text) and ofxdump.
// Memory: a read stays within twice the file plus 20 MB; a write within 60 bytes per cell above
// what the same program holds when it does nothing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/TestTempDir.h"
#include "../tests/tools/SarvexCellGrid.h"
#include "BenchPaths.h"
#include "StatementGenerator.h"

namespace fs = std::filesystem;

namespace {

constexpr double MB = 1024.0 * 1024.0;
constexpr double Cells = morvaine::test::GridRows * morvaine::test::GridCols;

struct TProcess {
  int Status = -1;  // exit status; -1 when it did not start or end normally
  double Wall = 0, Cpu = 0, PeakMB = 0;
};

// Runs args with standard output to outFile (standard error dropped) and measures it.
TProcess Run(const std::vector<std::string>& args, const fs::path& outFile) {
  TProcess p;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The previous run's output goes before the clock starts: truncating a large file in the child
  // would charge freeing its pages to the process measured.
  std::error_code ignored;
  fs::remove(outFile, ignored);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return p;
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("/dev/null", O_WRONLY);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return p;
  p.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  p.Cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  p.PeakMB = usage.ru_maxrss * 1024.0 / MB;
  p.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return p;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The number after key in line, added to sum; false without the key.
bool AddNumberAfter(std::string_view line, std::string_view key, double& sum) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return false;
  sum += std::strtod(std::string(line.substr(at + key.size(), 40)).c_str(), nullptr);
  return true;
}

std::string CountAndSum(long long count, const char* what, double sum) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s=%lld sum=%.2f", what, count, sum);
  return buf;
}

// What xls-dump printed, counted as the readers count it (cells, texts and the sum of numbers).
std::string XlsDumpTotals(const fs::path& file) {
  std::ifstream in(file);
  long long cells = 0, texts = 0;
  double sum = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"kind\":\"cell\"") == std::string::npos) continue;
    ++cells;
    if (line.find("\"type\":\"text\"") != std::string::npos) ++texts;
    else AddNumberAfter(line, "\"type\":\"number\",\"value\":", sum);
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "cells=%lld texts=%lld sum=%.2f", cells, texts, sum);
  return buf;
}

// The same counts from sarvex-cells read's line (without the character count xls-dump escapes).
std::string WithoutChars(const std::string& line) {
  const size_t chars = line.find(" chars=");
  const size_t sum = line.find(" sum=");
  if (chars == std::string::npos || sum == std::string::npos) return line;
  return line.substr(0, chars) + line.substr(sum);
}

std::string StatementDumpTotals(const fs::path& file) {
  std::ifstream in(file);
  long long count = 0;
  double sum = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"kind\":\"transaction\"") != std::string::npos && AddNumberAfter(line, "\"amount\":", sum)) ++count;
  return CountAndSum(count, "transactions", sum);
}

std::string OfxdumpTotals(const fs::path& file) {
  std::ifstream in(file);
  long long count = 0;
  double sum = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ofx_proc_transaction():", 0) == 0) ++count;
    else if (count > 0) AddNumberAfter(line, "Total money amount: ", sum);
  }
  return CountAndSum(count, "transactions", sum);
}

class TPairs {
public:
  TPairs()
      : FTools(morvaine::test::ToolsDir()), FScripts(morvaine::bench::SourceDir() + "/bench/scripts"),
        FBench(morvaine::bench::BenchDir()) {}

  int Main() {
    const fs::path dir = FDir.Path;
    const std::string cells = FTools + "/sarvex-cells";
    // What the tool holds doing nothing (its usage message), the base of the write limit.
    const TProcess idle = Run({cells}, dir / "idle.txt");
    const double writeLimit = idle.PeakMB + 60.0 * Cells / MB;

    const fs::path xls = dir / "ours.xls", xlwt = dir / "xlwt.xls";
    const fs::path xlsx = dir / "ours.xlsx", lxw = dir / "lxw.xlsx", opx = dir / "openpyxl.xlsx";
    const fs::path sheetjs = dir / "sheetjs.xlsx";
    const std::string python = "/usr/bin/python3";

    // Writing: ours, then the peer; both files are read back by one reader before the times count.
    Add("write XLS", {cells, "write-xls", xls.string()}, "python3-xlwt",
        {python, FScripts + "/xlwt_write_cells.py", xlwt.string()}, [=] { return writeLimit; },
        [=, this](const TPair&) { return SameCells({cells, "read", xls.string()}, {cells, "read", xlwt.string()}); });
    const std::vector<std::string> writeXlsx{cells, "write-xlsx", xlsx.string()};
    const std::vector<std::string> openpyxlRead{python, FScripts + "/openpyxl_cells.py"};
    Add("write XLSX", writeXlsx, "libxlsxwriter", {FBench + "/bench_xlsxwriter_cells", lxw.string()},
        [=] { return writeLimit; },
        [=, this](const TPair&) { return SameCells(With(openpyxlRead, xlsx), With(openpyxlRead, lxw)); });
    Add("write XLSX", writeXlsx, "openpyxl write_only", {python, FScripts + "/openpyxl_write_cells.py", opx.string()},
        [=] { return writeLimit; },
        [=, this](const TPair&) { return SameCells(With(openpyxlRead, xlsx), With(openpyxlRead, opx)); });
    // SheetJS from the build tree, where make bench installs it.
    ::setenv("NODE_PATH", (morvaine::test::BuildDir() + "/npm/node_modules").c_str(), 1);
    Add("write XLSX", writeXlsx, "SheetJS", {"/usr/bin/node", FScripts + "/sheetjs_write_cells.js", sheetjs.string()},
        [=] { return writeLimit; },
        [=, this](const TPair&) { return SameCells(With(openpyxlRead, xlsx), With(openpyxlRead, sheetjs)); });

    // Reading the XLS file ours wrote (by the first pair, before any read runs): every value
    // through the workbook object, then the dump.
    const auto readLimit = [=] {
      return fs::exists(xls) ? (2.0 * static_cast<double>(fs::file_size(xls)) / MB + 20) : 0;
    };
    const std::vector<std::string> xlrd{python, FScripts + "/xlrd_cells.py", xls.string()};
    const auto sameLine = [](const TPair& p) { return Same(FirstLine(p.OursOut), FirstLine(p.PeerOut)); };
    Add("read XLS (TXlsFile)", {cells, "read", xls.string()}, "xlrd row_values", xlrd, readLimit, sameLine);
    Add("read XLS (xls-dump)", {FTools + "/xls-dump", xls.string()}, "xlrd row_values", xlrd, readLimit,
        [](const TPair& p) { return Same(XlsDumpTotals(p.OursOut), WithoutChars(FirstLine(p.PeerOut))); });

    // Reading the XLSX file ours wrote: it holds the same cells as a write, so the write's limit.
    const std::vector<std::string> readXlsx{cells, "read", xlsx.string()};
    Add("read XLSX (TXlsFile)", readXlsx, "openpyxl read-only", With(openpyxlRead, xlsx), [=] { return writeLimit; },
        sameLine);
    Add("read XLSX (TXlsFile)", readXlsx, "SheetJS dense", {"/usr/bin/node", FScripts + "/sheetjs_cells.js", xlsx.string()},
        [=] { return writeLimit; }, sameLine);

    // A 10,000-transaction OFX statement.
    const fs::path ofx = dir / "statement.ofx";
    {
      std::ofstream out(ofx, std::ios::binary);
      out << morvaine::bench::TStatementGenerator().Generate(morvaine::bench::TStatementForm::OfxSgml, 10'000);
    }
    Add("read OFX (statement-dump)", {FTools + "/statement-dump", ofx.string()}, "ofxdump",
        {"/usr/bin/ofxdump", ofx.string()}, [] { return 0.0; },
        [](const TPair& p) { return Same(StatementDumpTotals(p.OursOut), OfxdumpTotals(p.PeerOut)); });

    std::printf("Whole processes, ours then the peer, on %d cells; the fastest of %d passes over the table; "
                "idle sarvex-cells %.1f MB\n\n",
                static_cast<int>(Cells), Passes, idle.PeakMB);
    for (int pass = 0; pass < Passes; ++pass)
      for (TPair& pair : FPairs) RunOnce(pair);

    std::printf("%-34s %16s  %-22s %16s %6s %6s %8s %8s  %s\n", "work", "ours s (cpu)", "peer", "peer s (cpu)",
                "wall", "cpu", "ours MB", "peer MB", "memory / cells");
    for (const TPair& pair : FPairs) Report(pair);
    std::printf("\nwall, cpu: ours over the peer (below 1: ours is faster)\n");
    return FFailed ? 1 : 0;
  }

private:
  // One row of the table: the two commands, the fastest run of each so far and where their
  // standard output went.
  struct TPair {
    const char* Work;
    std::vector<std::string> Ours;
    const char* PeerName;
    std::vector<std::string> Peer;
    std::function<double()> MemoryLimit;  // MB, 0 for none
    std::function<std::string(const TPair&)> Check;  // empty when both sides did the same
    fs::path OursOut, PeerOut;
    TProcess BestOurs, BestPeer;
    int Runs = 0;
  };

  void Add(const char* work, std::vector<std::string> ours, const char* peerName, std::vector<std::string> peer,
           std::function<double()> memoryLimit, std::function<std::string(const TPair&)> check) {
    const std::string n = std::to_string(FPairs.size());
    FPairs.push_back({work, std::move(ours), peerName, std::move(peer), std::move(memoryLimit), std::move(check),
                      FDir.Path / ("ours" + n + ".out"), FDir.Path / ("peer" + n + ".out"), {}, {}, 0});
  }

  static std::vector<std::string> With(std::vector<std::string> args, const fs::path& file) {
    args.push_back(file.string());
    return args;
  }

  // Empty when both lines are the same, else both.
  static std::string Same(const std::string& ours, const std::string& peer) {
    if (!ours.empty() && ours == peer) return {};
    return "ours \"" + ours + "\" peer \"" + peer + "\"";
  }

  std::string SameCells(const std::vector<std::string>& readOurs, const std::vector<std::string>& readPeer) {
    const fs::path a = FDir.Path / "check-ours.txt", b = FDir.Path / "check-peer.txt";
    if (Run(readOurs, a).Status != 0 || Run(readPeer, b).Status != 0) return "a file could not be read back";
    return Same(FirstLine(a), FirstLine(b));
  }

  static bool PeerRan(const TProcess& p) { return p.Status >= 0 && p.Status != 127; }

  // Runs ours, then the peer, once; a pair whose side failed or whose peer is missing runs no more.
  static void RunOnce(TPair& pair) {
    if (pair.Runs > 0 && (pair.BestOurs.Status != 0 || !PeerRan(pair.BestPeer))) return;
    const TProcess o = Run(pair.Ours, pair.OursOut);
    const TProcess p = Run(pair.Peer, pair.PeerOut);
    pair.BestOurs = pair.Runs == 0 ? o : Fastest(pair.BestOurs, o);
    pair.BestPeer = pair.Runs == 0 ? p : Fastest(pair.BestPeer, p);
    ++pair.Runs;
  }

  // Checks what the last runs of a pair did and prints its row.
  void Report(const TPair& pair) {
    const TProcess &o = pair.BestOurs, &p = pair.BestPeer;
    std::printf("%-34s %7.3f (%6.3f)  %-22s ", pair.Work, o.Wall, o.Cpu, pair.PeerName);
    if (o.Status != 0) return Fail("ours failed");
    // ofxdump ends with status 1 after a complete dump, so a peer counts as run when it printed.
    if (!PeerRan(p) || fs::file_size(pair.PeerOut) == 0) return Note("peer did not run (not installed?)");
    const std::string differs = pair.Check(pair);
    if (!differs.empty()) return Fail("different cells: " + differs);
    std::printf("%7.3f (%6.3f) %6.3f %6.3f %8.1f %8.1f  ", p.Wall, p.Cpu, o.Wall / p.Wall, o.Cpu / p.Cpu, o.PeakMB,
                p.PeakMB);
    const double memoryLimit = pair.MemoryLimit();
    if (memoryLimit > 0) std::printf("%s (limit %.1f)", o.PeakMB <= memoryLimit ? "ok" : "OVER", memoryLimit);
    std::printf("%ssame\n", memoryLimit > 0 ? ", " : "");
  }

  static constexpr int Passes = 5;

  // The run with less processor time, the shorter wall time of the two and the higher peak memory;
  // of two runs that ended differently the one not ending with 0 wins, so that it is reported.
  static TProcess Fastest(const TProcess& a, const TProcess& b) {
    if (a.Status != b.Status) return a.Status != 0 ? a : b;
    TProcess best = a.Cpu <= b.Cpu ? a : b;
    best.Wall = std::min(a.Wall, b.Wall);
    best.PeakMB = std::max(a.PeakMB, b.PeakMB);
    return best;
  }

  void Note(const std::string& text) { std::printf("%s\n", text.c_str()); }
  void Fail(const std::string& text) {
    FFailed = true;
    Note("FAILED: " + text);
  }

  morvaine::test::TTempDir FDir;
  const std::string FTools, FScripts, FBench;
  std::vector<TPair> FPairs;
  bool FFailed = false;
};

} // namespace

int main() { return TPairs().Main(); }
