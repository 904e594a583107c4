// Reads the public sample statements with the statement-dump tool and compares the transactions
// with those that an independent OFX library (Debian's python3-ofxparse) reads from the same files.
#include "MissingRequirement.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Compares our dump (JSON lines) with ofxparse, file by file: the same number of transactions and,
// matched after sorting, the same ids, amounts, posting days and payees. Only the files listed in
// REJECTED may be unreadable to ofxparse, and at least MIN_COMPARED files must be compared, so
// that a lost corpus or a broken comparison cannot pass. Exit 77 when ofxparse is not installed.
constexpr const char* CompareScript = R"PY(
import json, os, sys
from decimal import Decimal
try:
    from ofxparse import OfxParser
except ImportError:
    sys.exit(77)
import warnings
warnings.filterwarnings("ignore")

# Fields left out for one file: where our reader follows its own rules on purpose.
TIMEZONE = "dates are kept as written in the file's own zone; ofxparse moves them to UTC, which can change the day"
SETTLEMENT = "an investment record takes its date from the settlement date before the trade date; ofxparse uses the trade date"
BLANKS = "runs of blanks in the payee are collapsed to one blank"
SPLIT_VALUE = "a value broken over lines is joined without a separator; ofxparse keeps the line break and the tabs"
EXCLUDE = {
    "gnucash-cibc_checking.qfx": {"date": TIMEZONE},
    "gnucash-cibc_visa.qfx": {"date": TIMEZONE},
    "jgnash-Sample.ofx": {"date": TIMEZONE},
    "ofxparse-investment_medium.ofx": {"date": TIMEZONE},
    "asgrim-ofxdata-investments-oneline-xml.ofx": {"date": SETTLEMENT},
    "libofx-ofx-2.1.1-sect-13.12.ofx": {"date": SETTLEMENT},
    "ofxgo-inv_v202.ofx": {"date": SETTLEMENT},
    "ofxtools-invstmtrs.ofx": {"date": SETTLEMENT},
    "beancountimport-amex.ofx": {"payee": BLANKS},
    "rubyofx-nd-amex-sample.ofx": {"payee": BLANKS},
    "libofx-example-listing2.xml.ofx": {"payee": BLANKS},
    "jgnash-uglyFormat.ofx": {"reference": SPLIT_VALUE},
}

# Files ofxparse (Debian 12's 0.21) cannot read; each is read by our reader all the same.
REJECTED = {
    "asgrim-ofxdata-selfclose.ofx",
    "csv2ofx-default.ofx",
    "csv2ofx-ingesp.ofx",
    "libofx-failing-ofx-file1.xml.ofx",
    "libofx-use-after-free.ofx",
    "moneyguru-desjardins.qfx",
    "ofxgo-wellsfargo.qfx",
    "ofxparse-date_missing.ofx",
    "ofxparse-decimal_error.ofx",
    "ofxparse-ofx-v102-empty-tags.ofx",
    "rubyofx-utf8.ofx",
}
MIN_COMPARED = 49

def theirs(path):
    with open(path, "rb") as f:
        ofx = OfxParser.parse(f)
    out = []
    for acct in getattr(ofx, "accounts", None) or []:
        st = getattr(acct, "statement", None)
        for t in getattr(st, "transactions", None) or []:
            amount = getattr(t, "amount", None)
            if amount is None:
                amount = getattr(t, "total", None)
            d = getattr(t, "date", None) or getattr(t, "tradeDate", None)
            out.append({"reference": t.id or "", "amount": Decimal(str(amount or 0)),
                        "date": d.strftime("%Y-%m-%d") if d else "", "payee": getattr(t, "payee", None)})
    return out

ours = {}
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        o = json.loads(line)
        if o["kind"] == "transaction":
            o["amount"] = Decimal(str(o["amount"]))
            ours.setdefault(os.path.basename(o["file"]), []).append(o)
compared = failures = 0
for path in sys.argv[2:]:
    name = os.path.basename(path)
    try:
        them = theirs(path)
    except Exception as e:
        if name not in REJECTED:
            failures += 1
            print(f"UNEXPECTED {name}: ofxparse cannot read it ({type(e).__name__})")
        continue
    if name in REJECTED:
        failures += 1
        print(f"UNEXPECTED {name}: ofxparse now reads it; take it out of REJECTED")
    compared += 1
    mine = ours.get(name, [])
    skip = EXCLUDE.get(name, {})
    problems = []
    if len(mine) != len(them):
        problems.append(f"{len(mine)} transactions, ofxparse {len(them)}")
    else:
        key = lambda t: (t["reference"], t["date"], t["amount"])
        for a, b in zip(sorted(mine, key=key), sorted(them, key=key)):
            for field in ("reference", "date", "amount", "payee"):
                if field in skip:
                    continue
                x, y = a[field], b[field]
                if field == "amount":
                    same = abs(x - y) < Decimal("0.005")
                elif field == "payee":
                    same = y is None or x == y.strip()
                else:
                    same = x == y
                if not same:
                    problems.append(f"{field} {x!r} vs {y!r} (id {a['reference']})")
    if problems:
        failures += 1
        print(f"DIFFERS {name}: " + "; ".join(problems[:5]))
print(f"{compared} files compared, {failures} differ")
if compared < MIN_COMPARED:
    print(f"only {compared} files compared, fewer than {MIN_COMPARED}")
    sys.exit(1)
sys.exit(1 if failures else 0)
)PY";

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Exit status of a shell command (-1 when it did not end normally).
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StatementInteropTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dump = morvaine::test::ToolsDir() + "/statement-dump";
    if (!fs::exists(morvaine::test::CorpusDir() + "/ofx")) MORVAINE_SKIP_MISSING() << "no sample corpus";
    Work = fs::path(::testing::TempDir()) / ("statement-interop-" + std::to_string(::getpid()));
    fs::create_directories(Work);
  }
  void TearDown() override {
    if (!Work.empty()) fs::remove_all(Work);
  }
  std::vector<std::string> Files(const char* folder) {
    std::vector<std::string> files;
    const fs::path dir = fs::path(morvaine::test::CorpusDir()) / folder;
    if (fs::exists(dir))
      for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string Dump;
  fs::path Work;
};

TEST(StatementDumpTest, PrintsJsonLinesAndFailsOnAFileItCannotOpen) {
  const std::string dump = morvaine::test::ToolsDir() + "/statement-dump";
  const fs::path dir = fs::path(::testing::TempDir()) / ("statement-dump-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "t.ofx", out = dir / "out", err = dir / "err";
  std::ofstream(file) << "<OFX><STMTRS><ACCTID>1234<STMTTRN><DTPOSTED>20240315<TRNAMT>-12.50<FITID>A1"
                         "<NAME>A \"B\" \\ C</STMTTRN><LEDGERBAL><BALAMT>7.5</LEDGERBAL></STMTRS></OFX>\n";
  EXPECT_EQ(Shell(Quote(dump) + " " + Quote(file.string()) + " >" + Quote(out.string())), 0);
  const std::string f = "\"file\":\"" + file.string() + "\"";
  EXPECT_EQ(ReadAll(out),
            "{\"kind\":\"account\"," + f +
                ",\"accountId\":\"1234\",\"bankId\":\"\",\"type\":1,\"rawType\":\"Bank\",\"currency\":\"\","
                "\"balance\":\"7.5\"}\n"
                "{\"kind\":\"transaction\"," +
                f +
                ",\"accountId\":\"1234\",\"row\":1,\"date\":\"2024-03-15\",\"amount\":-12.5,\"reference\":\"A1\","
                "\"payee\":\"A \\\"B\\\" \\\\ C\",\"memo\":\"\",\"checkNum\":\"\",\"transType\":\"\","
                "\"investmentAction\":\"\",\"securityId\":\"\",\"quantity\":0,\"price\":0}\n");
  // A file it cannot open: a message and a failure status, after the files it could read.
  EXPECT_NE(Shell(Quote(dump) + " " + Quote(file.string()) + " " + Quote((dir / "missing.ofx").string()) +
                  " >/dev/null 2>" + Quote(err.string())),
            0);
  EXPECT_NE(ReadAll(err).find("missing.ofx"), std::string::npos);
  fs::remove_all(dir);
}

TEST(StatementDumpTest, SplitPartsFollowTheirParentWithTheirOwnAmounts) {
  const std::string dump = morvaine::test::ToolsDir() + "/statement-dump";
  const fs::path dir = fs::path(::testing::TempDir()) / ("statement-dump-split-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "s.qif", out = dir / "out";
  std::ofstream(file) << "!Type:Bank\nD01/02/2024\nT-30.00\nPSHOP\nSFood\n$-10.00\nSGas\n$-20.00\n^\n"
                         "D01/03/2024\nT5\nPX\n^\n";
  EXPECT_EQ(Shell(Quote(dump) + " " + Quote(file.string()) + " >" + Quote(out.string())), 0);
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(out));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  const std::pair<const char*, bool> expected[] = {
      {"\"amount\":-30,", false}, {"\"amount\":-10,", true}, {"\"amount\":-20,", true}, {"\"amount\":5,", false}};
  for (size_t i = 0; i < 4; ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_NE(line.find(expected[i].first), std::string::npos) << line;
    EXPECT_EQ(line.size() > 18 && line.ends_with(",\"splitPart\":true}"), expected[i].second) << line;
  }
  fs::remove_all(dir);
}

// The lines statement-dump prints after its first for a statement of one transaction (posted
// 2024-03-15, amount -1.25) per payee name; tag names the work folder.
std::vector<std::string> DumpPayees(const std::string& tag, const std::vector<std::string>& payees) {
  const std::string dump = morvaine::test::ToolsDir() + "/statement-dump";
  const fs::path dir = fs::path(::testing::TempDir()) / ("statement-dump-" + tag + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "s.ofx", out = dir / "out";
  {
    std::ofstream ofx(file);
    ofx << "<OFX>\n<STMTRS>\n<ACCTID>9\n";
    for (const std::string& payee : payees)
      ofx << "<STMTTRN>\n<DTPOSTED>20240315\n<TRNAMT>-1.25\n<NAME>" << payee << "\n</STMTTRN>\n";
    ofx << "</STMTRS>\n</OFX>\n";
  }
  EXPECT_EQ(Shell(Quote(dump) + " " + Quote(file.string()) + " >" + Quote(out.string())), 0);
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(out));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  fs::remove_all(dir);
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// The tool writes through a 64 KB buffer: texts that just fit it, just miss it or are far larger,
// plain or needing escapes, come out whole and in order. A name holds at most 32767 units, so the
// long ones are made of characters of three UTF-8 bytes ("\u20AC") and then two ("\u00E9").
TEST(StatementDumpTest, TextsAroundTheOutputBufferSizeComeOutWhole) {
  const size_t buffer = 64 * 1024;
  // A name of bytes UTF-8 bytes in at most units units: ASCII letters while they fit, then two-byte and
  // three-byte characters.
  const auto wide = [](size_t bytes, size_t units, char letter) {
    size_t three = 0, two = 0, one = bytes;
    if (bytes > units) {
      three = bytes > 2 * units ? bytes - 2 * units : 0;
      two = bytes > 2 * units ? units - three : bytes - units;
      one = units - three - two;
    }
    std::string name;
    for (size_t i = 0; i < three; ++i) name += "\xE2\x82\xAC";
    for (size_t i = 0; i < two; ++i) name += "\xC3\xA9";
    return name.append(one, letter);
  };
  // names, and the names as the tool writes them
  std::vector<std::string> names, written;
  for (size_t n : {buffer - 3, buffer - 2, buffer - 1, buffer, buffer + 1, size_t(32767) * 3}) {
    names.push_back(wide(n, 32767, 'n'));
    written.push_back(names.back());
  }
  for (size_t n : {buffer - 2, buffer + 5}) {
    std::string name = wide(n - 1, 32766, 'q');
    name.insert(0, "\\");
    names.push_back(name);
    written.push_back(name.insert(0, "\\"));
  }
  const std::vector<std::string> lines = DumpPayees("large", names);
  ASSERT_EQ(lines.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_NE(line.find(",\"row\":" + std::to_string(i + 1) + ",\"date\":\"2024-03-15\",\"amount\":-1.25,"),
              std::string::npos)
        << i;
    EXPECT_NE(line.find(",\"payee\":\"" + written[i] + "\",\"memo\":\"\",\"checkNum\":\"\","), std::string::npos)
        << i;
    EXPECT_TRUE(line.ends_with(",\"quantity\":0,\"price\":0}")) << i;
  }
}

// Plain texts are written eight units at a time, the last units of a text as its last eight: a unit
// that needs an escape or is beyond ASCII, at any place of a text of any short length, comes out right.
TEST(StatementDumpTest, ShortTextsWithAnEscapeAnywhereComeOutRight) {
  std::vector<std::string> names, written;
  for (size_t n = 1; n <= 20; ++n) {
    names.push_back(std::string(n, 'x'));
    written.push_back(names.back());
    for (size_t at = 0; at < n; ++at)
      for (const auto& [unit, json] : {std::pair<std::string, std::string>{"\"", "\\\""}, {"\xC3\xA9", "\xC3\xA9"}}) {
        names.push_back(std::string(n, 'x').replace(at, 1, unit));
        written.push_back(std::string(n, 'x').replace(at, 1, json));
      }
  }
  const std::vector<std::string> lines = DumpPayees("short", names);
  ASSERT_EQ(lines.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_NE(lines[i].find(",\"payee\":\"" + written[i] + "\",\"memo\":\"\","), std::string::npos) << lines[i];
}

TEST_F(StatementInteropTest, EveryCorpusFileLoads) {
  for (const char* folder : {"ofx", "qif"})
    for (const std::string& file : Files(folder)) {
      const int rc = Shell(Quote(Dump) + " " + Quote(file) + " >/dev/null 2>" + Quote((Work / "err").string()));
      EXPECT_EQ(rc, 0) << file << ": " << ReadAll(Work / "err");
    }
}

TEST_F(StatementInteropTest, TransactionsAgreeWithOfxparse) {
  if (!fs::exists("/usr/bin/python3")) MORVAINE_SKIP_MISSING() << "no /usr/bin/python3";
  // Files with an extension the window offers no reader for (.xml, .sgml) are read under a
  // statement extension, so that their content is compared as well.
  std::string args;
  for (const std::string& file : Files("ofx")) {
    fs::path p(file);
    const std::string ext = p.extension().string();
    if (ext != ".ofx" && ext != ".qfx") {
      const fs::path copy = Work / (p.filename().string() + ".ofx");
      fs::copy_file(p, copy);
      p = copy;
    }
    args += " " + Quote(p.string());
  }
  const fs::path dump = Work / "dump.jsonl", script = Work / "compare.py", report = Work / "report.txt";
  ASSERT_EQ(Shell(Quote(Dump) + args + " >" + Quote(dump.string())), 0);
  std::ofstream(script) << CompareScript;
  const int rc = Shell("/usr/bin/python3 " + Quote(script.string()) + " " + Quote(dump.string()) + args + " >" +
                     Quote(report.string()) + " 2>&1");
  if (rc == 77) MORVAINE_SKIP_MISSING() << "python3-ofxparse is not installed";
  EXPECT_EQ(rc, 0) << ReadAll(report);
}

} // namespace
