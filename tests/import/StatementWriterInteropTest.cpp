// The statement-write tool's OFX documents, read by independent software: Debian's python3-ofxparse
// and libofx's ofxdump find the same transactions and amounts in them as our reader does; its QIF
// documents, read by a strict QIF reader. Also the tool's options and the zone offsets it writes
// under a real time zone.
#include "TestPaths.h"
#include "TestTempDir.h"
#include "MissingRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;
using morvaine::test::ReadAll;
using morvaine::test::TTempDir;

namespace {

// Pairs of (written document, our dump of it). ofxparse and ofxdump must find the same number of
// transactions with the same amounts. Exit 77 without ofxparse, 78 without ofxdump.
constexpr const char* CheckScript = R"PY(
import json, re, shutil, subprocess, sys, warnings
from decimal import Decimal
warnings.filterwarnings("ignore")
try:
    from ofxparse import OfxParser
except ImportError:
    sys.exit(77)
if not shutil.which("ofxdump"):
    sys.exit(78)

# Documents ofxparse is not asked to read, with the reason.
UNDATED = "holds a transaction without date, written without DTPOSTED, which ofxparse requires"
EXCLUDE_OFXPARSE = {
    "ofxparse-date_missing.ofx.ofx": UNDATED,
    "ofxparse-decimal_error.ofx.ofx": UNDATED,
}

cent = Decimal("0.01")
failures = checked = 0
args = sys.argv[1:]
for written, dump in zip(args[0::2], args[1::2]):
    name = written.rsplit("/", 1)[-1]
    with open(dump, encoding="utf-8") as f:
        ours = sorted(Decimal(str(o["amount"])).quantize(cent) for o in map(json.loads, f) if o["kind"] == "transaction")
    if name not in EXCLUDE_OFXPARSE:
        try:
            with open(written, "rb") as f:
                ofx = OfxParser.parse(f)
            theirs = []
            for acct in ofx.accounts:
                for t in acct.statement.transactions:
                    amount = getattr(t, "amount", None)
                    if amount is None:
                        amount = getattr(t, "total", None)
                    theirs.append(Decimal(str(amount)).quantize(cent))
            if sorted(theirs) != ours:
                failures += 1
                print(f"{name}: ofxparse reads {sorted(theirs)}, we read {ours}")
        except Exception as e:
            failures += 1
            print(f"{name}: ofxparse cannot read it: {e}")
    out = subprocess.run(["ofxdump", written], capture_output=True).stdout.decode("utf-8", "replace")
    blocks = out.split("ofx_proc_transaction():")[1:]
    dumped = []
    for b in blocks:
        m = re.search(r"Total money amount: (-?[0-9.]+)", b)
        dumped.append(Decimal(m.group(1)).quantize(cent) if m else None)
    if None in dumped or sorted(dumped) != ours:
        failures += 1
        print(f"{name}: ofxdump reads {dumped}, we read {ours}")
    checked += 1
print(f"{checked} documents, {failures} failures")
sys.exit(1 if failures or checked < 10 else 0)
)PY";

int StatementWriterInteropShell(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Quote(const fs::path& p) {
  std::string r = "'";
  for (char c : p.string()) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

const std::string Tools = morvaine::test::ToolsDir();

int TransactionCount(const fs::path& dump) {
  std::ifstream in(dump);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"kind\":\"transaction\"") != std::string::npos) ++n;
  return n;
}

// The regular files of a folder, sorted.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Our reading of a statement into dump; false when the readers load no transaction from it.
bool Dumped(const fs::path& file, const fs::path& dump) {
  return StatementWriterInteropShell(Quote(Tools + "/statement-dump") + " " + Quote(file) + " > " + Quote(dump) + " 2>/dev/null") == 0 &&
         TransactionCount(dump) > 0;
}

TEST(StatementWriterInterop, OFXDocumentsReadByOfxparseAndLibofx) {
  const fs::path corpus = fs::path(morvaine::test::CorpusDir()) / "ofx";
  if (!fs::exists(corpus)) MORVAINE_SKIP_MISSING() << "no sample corpus at " << corpus;
  if (!fs::exists("/usr/bin/python3")) MORVAINE_SKIP_MISSING() << "/usr/bin/python3 is not installed";
  TTempDir tmp;
  std::string pairs;
  for (const fs::path& file : FilesIn(corpus)) {
    const std::string name = file.filename().string();
    const fs::path original = tmp.Path / (name + ".orig.json");
    if (!Dumped(file, original)) continue; // not loaded by the readers
    // A zone with summer time, so that the offsets written differ by date.
    const fs::path written = tmp.Path / (name + ".ofx");
    ASSERT_EQ(StatementWriterInteropShell("TZ=America/New_York " + Quote(Tools + "/statement-write") + " --format ofx --out " + Quote(written) +
                  " " + Quote(file)),
              0)
        << name;
    const fs::path dump = tmp.Path / (name + ".json");
    ASSERT_EQ(StatementWriterInteropShell(Quote(Tools + "/statement-dump") + " " + Quote(written) + " > " + Quote(dump)), 0) << name;
    // An investment record with neither amount nor quantity (a balance update) is not written.
    if (name != "ofxparse-tiaacref.ofx") {
      EXPECT_EQ(TransactionCount(dump), TransactionCount(original)) << name;
    }
    pairs += " " + Quote(written) + " " + Quote(dump);
  }
  const fs::path script = tmp.Write("check.py", CheckScript);
  const fs::path log = tmp.Path / "check.log";
  const int rc = StatementWriterInteropShell("/usr/bin/python3 " + Quote(script) + pairs + " > " + Quote(log) + " 2>&1");
  if (rc == 77) MORVAINE_SKIP_MISSING() << "python3-ofxparse is not installed";
  if (rc == 78) MORVAINE_SKIP_MISSING() << "ofxdump (Debian package ofx) is not installed";
  EXPECT_EQ(rc, 0) << ReadAll(log);
}

// The statement-write tool's QIF documents, read by a strict QIF reader written from the format's
// published line codes (no independent QIF reader is packaged for the test machines): every record
// stands in a section whose type defines each of its lines, and the documents hold what the
// statements held. A statement of an asset section and an investment section without account
// headers, and every sample statement the readers load, OFX ones included.
TEST(StatementWriterInterop, QIFDocumentsReadByAStrictReader) {
  namespace mt = morvaine::test;
  const fs::path corpus = mt::CorpusDir();
  if (!fs::exists(corpus / "qif")) MORVAINE_SKIP_MISSING() << "no sample corpus at " << corpus;
  if (!fs::exists("/usr/bin/python3")) MORVAINE_SKIP_MISSING() << "/usr/bin/python3 is not installed";
  TTempDir tmp;
  std::vector<fs::path> files{tmp.Write("two-kinds.qif", "!Type:Oth A\nD3/1/2024\nT250.00\nPHouse fund\n^\n"
                                                         "!Type:Invst\nD3/4/2024\nNBuy\nYAcme\nI20.00\nQ5\n"
                                                         "O1.50\nT101.50\nPAcme shares\n^\n"
                                                         "!Type:Oth A\nD3/9/2024\nN12\nT-40.00\nPRepair\n^\n")};
  for (const char* folder : {"qif", "ofx"}) {
    const std::vector<fs::path> found = FilesIn(corpus / folder);
    files.insert(files.end(), found.begin(), found.end());
  }
  std::string triples;
  int written = 0;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const fs::path dump = tmp.Path / (name + ".json");
    if (!Dumped(file, dump)) continue; // not loaded by the readers
    const fs::path qif = tmp.Path / (name + ".written.qif");
    ASSERT_EQ(StatementWriterInteropShell(Quote(Tools + "/statement-write") + " --format qif --out " + Quote(qif) + " " + Quote(file)), 0)
        << name;
    triples += " " + Quote(file) + " " + Quote(dump) + " " + Quote(qif);
    ++written;
  }
  EXPECT_GT(written, 50);
  const fs::path log = tmp.Path / "check.log";
  const int rc = StatementWriterInteropShell("/usr/bin/python3 " + Quote(fs::path(mt::SourceDir()) / "tests/import/scripts/qif_check.py") +
                       triples + " > " + Quote(log) + " 2>&1");
  EXPECT_EQ(rc, 0) << ReadAll(log);
}

// The offset written is the one in force at each date, under the system's zone rules, and is not
// limited to 12 hours.
TEST(StatementWriterInterop, ZoneOffsetOfEachDate) {
  if (!fs::exists("/usr/share/zoneinfo/America/New_York") || !fs::exists("/usr/share/zoneinfo/Pacific/Kiritimati"))
    MORVAINE_SKIP_MISSING() << "time-zone data (Debian package tzdata) is not installed";
  TTempDir tmp;
  const fs::path in = tmp.Write("in.ofx", "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
                                          "<CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>42<ACCTTYPE>CHECKING"
                                          "</BANKACCTFROM><BANKTRANLIST>"
                                          "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-1.00<FITID>A<NAME>W"
                                          "</STMTTRN><STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240715<TRNAMT>-2.00<FITID>B"
                                          "<NAME>S</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n");
  struct Case {
    const char* zone;
    const char* winter;
    const char* summer;
  } cases[] = {{"America/New_York", "[-5]", "[-4]"}, {"Pacific/Kiritimati", "[14]", "[14]"}, {"UTC", "[0]", "[0]"}};
  for (const Case& c : cases) {
    const fs::path out = tmp.Path / (std::string(c.zone).substr(std::string(c.zone).find('/') + 1) + ".ofx");
    ASSERT_EQ(StatementWriterInteropShell(std::string("TZ=") + c.zone + " " + Quote(Tools + "/statement-write") + " --format ofx --out " +
                  Quote(out) + " " + Quote(in)),
              0);
    const std::string text = ReadAll(out);
    EXPECT_NE(text.find(std::string("<DTPOSTED>20240115000000.000") + c.winter + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("<DTPOSTED>20240715000000.000") + c.summer + "\r\n"), std::string::npos) << text;
  }
}

TEST(StatementWriterInterop, ToolOptions) {
  TTempDir tmp;
  const fs::path in = tmp.Write("in.qif", "!Type:Bank\nD3/5/2024\nT-12.50\nPShop\n^\n");
  const std::string tool = Quote(Tools + "/statement-write");
  const fs::path out = tmp.Path / "out.qif";
  EXPECT_EQ(StatementWriterInteropShell(tool + " --format qif --target MYOB --out " + Quote(out) + " " + Quote(in)), 0);
  EXPECT_EQ(ReadAll(out), "!Type:Bank\r\nD05/03/24\r\nT-12.50\r\nPShop\r\n^\r\n");
  EXPECT_EQ(StatementWriterInteropShell(tool + " --format qif --out " + Quote(out) + " " + Quote(in)), 0);
  EXPECT_EQ(ReadAll(out), "!Type:Bank\r\nD03/05'2024\r\nT-12.50\r\nPShop\r\n^\r\n");
  const fs::path ofx = tmp.Path / "out.ofx";
  EXPECT_EQ(StatementWriterInteropShell(tool + " --format ofx --target 'Quicken 2018' --out " + Quote(ofx) + " " + Quote(in)), 0); // a QFX target
  EXPECT_NE(ReadAll(ofx).find("<NAME>Shop\r\n"), std::string::npos);

  EXPECT_EQ(StatementWriterInteropShell(tool + " --format qif --target Nowhere --out " + Quote(out) + " " + Quote(in) + " 2>/dev/null"), 2);
  EXPECT_EQ(StatementWriterInteropShell(tool + " --format csv --out " + Quote(out) + " " + Quote(in) + " 2>/dev/null"), 2);
  EXPECT_EQ(StatementWriterInteropShell(tool + " --format ofx " + Quote(in) + " 2>/dev/null"), 2);
  EXPECT_EQ(StatementWriterInteropShell(tool + " --format ofx --out " + Quote(out) + " " + Quote(tmp.Path / "missing.qif") + " 2>/dev/null"), 1);
}

} // namespace
