// The CSV that Convert writes, read back by independent software: Python's csv module and
// LibreOffice. Both must find the same rows as the window holds.
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "app/StatementFixture.h"
#include "WindowFixture.h"

#include <algorithm>
#include <cstdlib>

using namespace morvaine::test;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The file's text without the lines Qt prints about its own environment.
std::string ReadWithoutQtNotes(const std::filesystem::path& p) {
  std::string text = ReadAll(p), kept;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.compare(at, 15, "QStandardPaths:") != 0) kept += text.substr(at, end - at);
    at = end;
  }
  return kept;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Reads the converted file with Python's csv module (Windows-1252) and, when given, the
// LibreOffice copy (tab-separated UTF-8); prints the row count and whether both agree with
// the expected payees and amounts.
constexpr const char* CheckScript = R"PY(
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1], encoding='cp1252', newline='')))
want = json.load(open(sys.argv[2], encoding='utf-8'))
assert rows[0][5] == 'Name' and len(rows[0]) == 26, rows[0]
got = [[r[5], r[2], r[18]] for r in rows[1:]]
assert got == want, (got, want)
if len(sys.argv) > 3:
    lo = list(csv.reader(open(sys.argv[3], encoding='utf-8', newline=''), delimiter='\t'))
    assert lo == rows, (lo[:3], rows[:3])
print(len(rows))
)PY";

} // namespace

TEST(Interop, ConvertedCsvReadsTheSameInPythonAndLibreOffice) {
  if (Shell("test -x /usr/bin/python3") != 0) MORVAINE_SKIP_MISSING() << "python3 is not installed";
  TTempDir dir;
  // Payees with a comma, a double quote and an accented letter; references of 15 digits.
  std::string ofx = OfxStatement(3, "1234", "Caf\xC3\xA9, \"Le\" Bon ");
  for (size_t at = 0; (at = ofx.find("<FITID>F", at)) != std::string::npos;) ofx.replace(at + 7, 1, "98765432109876");
  dir.Write("in.ofx", ofx);
  dir.Write("want.json", "[[\"Caf\xC3\xA9, \\\"Le\\\" Bon 0\", \"1.00\", \"987654321098760\"],"
                         "[\"Caf\xC3\xA9, \\\"Le\\\" Bon 1\", \"-2.50\", \"987654321098761\"],"
                         "[\"Caf\xC3\xA9, \\\"Le\\\" Bon 2\", \"3.00\", \"987654321098762\"]]");
  dir.Write("check.py", CheckScript);
  const std::filesystem::path out = dir.Path / "out.CSV";
  ASSERT_EQ(Shell(morvaine::test::ToolsDir() + "/statement-convert --target 'Regular CSV' --dates YYYY-MM-DD --out " +
                Quoted(out) + " " + Quoted(dir.Path / "in.ofx") + " > /dev/null 2>&1"),
            0);
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "check.py") + " " + Quoted(out) + " " +
                Quoted(dir.Path / "want.json") + " > " + Quoted(dir.Path / "py.txt") + " 2>&1"),
            0)
      << ReadAll(dir.Path / "py.txt");
  EXPECT_EQ(ReadAll(dir.Path / "py.txt"), "4\n");

  if (Shell("command -v libreoffice > /dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  // Every column imported as text, so LibreOffice shows the fields exactly as written; the
  // input is Windows-1252 (1), the copy tab-separated UTF-8 (76).
  std::string columns;
  for (int c = 1; c <= 26; ++c) columns += (c > 1 ? "/" : "") + std::to_string(c) + "/2";
  const std::filesystem::path lo = dir.Path / "lo";
  const std::string convert = "cd " + Quoted(dir.Path) + " && libreoffice --headless -env:UserInstallation=file://" +
                              (dir.Path / "profile").string() + " --infilter='CSV:44,34,1,1," + columns +
                              "' --convert-to 'txt:Text - txt - csv (StarCalc):9,34,76,1' --outdir " + Quoted(lo) +
                              " " + Quoted(out) + " > " + Quoted(dir.Path / "lo.txt") + " 2>&1";
  ASSERT_EQ(Shell(convert), 0) << ReadAll(dir.Path / "lo.txt");
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "check.py") + " " + Quoted(out) + " " +
                Quoted(dir.Path / "want.json") + " " + Quoted(lo / "out.txt") + " > " + Quoted(dir.Path / "py2.txt") +
                " 2>&1"),
            0)
      << ReadAll(dir.Path / "py2.txt") << ReadAll(dir.Path / "lo.txt");
}

TEST(Interop, ConvertToolFailsWhenTheOutputCannotBeWritten) {
  TTempDir dir;
  dir.Write("in.ofx", OfxStatement(1));
  // Something that cannot be replaced by a file already stands at the output name.
  dir.Write("out.CSV/keep.txt", "keep");
  const int status = Shell(morvaine::test::ToolsDir() + "/statement-convert --target 'Regular CSV' --dates YYYY-MM-DD --out " +
                           Quoted(dir.Path / "out.CSV") + " " + Quoted(dir.Path / "in.ofx") + " > /dev/null 2>&1");
  EXPECT_NE(status, 0);
  EXPECT_EQ(ReadAll(dir.Path / "out.CSV" / "keep.txt"), "keep");
}

TEST(Interop, ConvertToolWritesAnOutputNameWhoseExtensionDiffersOnlyInCase) {
  TTempDir dir;
  dir.Write("in.ofx", OfxStatement(1));
  const std::string tool = morvaine::test::ToolsDir() + "/statement-convert --target 'Regular CSV' --dates YYYY-MM-DD --out ";
  EXPECT_EQ(Shell(tool + Quoted(dir.Path / "out.csv") + " " + Quoted(dir.Path / "in.ofx") + " > /dev/null 2>&1"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path / "out.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path / "out.CSV"));
  // A name that Convert would change is refused rather than written elsewhere.
  EXPECT_NE(Shell(tool + Quoted(dir.Path / "out.txt") + " " + Quoted(dir.Path / "in.ofx") + " > /dev/null 2>&1"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path / "out.txt"));
}

// Japanese payees survive every CSV layout: statement-convert writes UTF-8 after a byte-order mark,
// which Python's csv module reads back as UTF-8; French accents stay in Windows-1252.
TEST(Interop, ConvertToolKeepsJapanesePayeesInEveryCsvLayout) {
  if (Shell("test -x /usr/bin/python3") != 0) MORVAINE_SKIP_MISSING() << "python3 is not installed";
  TTempDir dir;
  const std::string japanese = "\xE3\x83\x9E\xE3\x82\xA4\xE3\x82\xAF\xE3\x83\xAD\xE3\x82\xBD\xE3\x83\x95"
                               "\xE3\x83\x88\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE"; // マイクロソフト株式会社
  const std::string french = "Cr\xC3\xA9" "dit Agricole \xC3\xA0 Orl\xC3\xA9" "ans ";
  // The payee's text is the memo's too: some layouts show the one, some the other.
  const auto statement = [](const std::string& prefix) {
    std::string ofx = OfxStatement(3, "1234", prefix);
    for (size_t at = 0; (at = ofx.find("<MEMO>Memo, ", at)) != std::string::npos;) ofx.replace(at + 6, 6, prefix);
    return ofx;
  };
  dir.Write("jp.ofx", statement(japanese + " "));
  dir.Write("fr.ofx", statement(french));
  // Prints, for each file, the encoding it reads in and the payees found, one per line.
  dir.Write("read.py", R"PY(
import csv, sys
for path, encoding, payee_column in zip(sys.argv[1::3], sys.argv[2::3], sys.argv[3::3]):
    raw = open(path, 'rb').read()
    assert raw.startswith(b'\xef\xbb\xbf') == (encoding == 'utf-8-sig'), path
    rows = list(csv.reader(open(path, encoding=encoding, newline='')))
    col = rows[0].index(payee_column)
    print(encoding, *[r[col] for r in rows[1:]], sep='|')
)PY");
  const struct {
    const char* Target;
    const char* PayeeColumn;
  } layouts[] = {{"Regular CSV", "Name"}, {"CSV Quickbooks Online", "Description"}, {"CSV Xero", "Payee"},
                 {"Quicken Mac (CSV Mint)", "Description"}, {"POSH", "description"}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.Target);
    std::string args;
    for (const char* input : {"jp", "fr"}) {
      const std::filesystem::path out = dir.Path / (std::string(input) + ".CSV");
      std::filesystem::remove(out);
      ASSERT_EQ(Shell(morvaine::test::ToolsDir() + "/statement-convert --target '" + layout.Target +
                      "' --dates YYYY-MM-DD --out " + Quoted(out) + " " + Quoted(dir.Path / (std::string(input) + ".ofx")) +
                      " > /dev/null 2>&1"),
                0);
      args += " " + Quoted(out) + (input == std::string("jp") ? " utf-8-sig '" : " cp1252 '") + layout.PayeeColumn + "'";
    }
    ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "read.py") + args + " > " + Quoted(dir.Path / "py.txt") +
                    " 2>&1"),
              0)
        << ReadAll(dir.Path / "py.txt");
    const std::string p = japanese + " ", f = french;
    EXPECT_EQ(ReadAll(dir.Path / "py.txt"), "utf-8-sig|" + p + "0|" + p + "1|" + p + "2\ncp1252|" + f + "0|" + f +
                                                "1|" + f + "2\n");
  }
}

// A statement cut short still converts, with a warning on standard error that names the file; a
// statement without transactions converts to nothing, and the tool fails saying so.
TEST(Interop, ConvertToolWarnsOfAStatementCutShortAndRefusesNothingToConvert) {
  TTempDir dir;
  const std::string whole = OfxStatement(5);
  dir.Write("cut.ofx", whole.substr(0, whole.find("<NAME>PAYEE 3")));
  dir.Write("cut.qif", "!Type:Bank\nD3/1/2024\nT-1.00\nPOne\n^\nD3/2/2024\nT-2.00\nPTwo\n");
  dir.Write("empty.ofx", OfxStatement(0));
  const std::string tool = morvaine::test::ToolsDir() + "/statement-convert --target 'Regular CSV' --dates YYYY-MM-DD --out ";
  for (const auto& [input, rows] : {std::pair<std::string, int>{"cut.ofx", 3}, {"cut.qif", 2}}) {
    SCOPED_TRACE(input);
    const std::filesystem::path out = dir.Path / "out.CSV";
    std::filesystem::remove(out);
    ASSERT_EQ(Shell(tool + Quoted(out) + " " + Quoted(dir.Path / input) + " > " + Quoted(dir.Path / "stdout.txt") +
                    " 2> " + Quoted(dir.Path / "stderr.txt")),
              0)
        << ReadAll(dir.Path / "stderr.txt");
    EXPECT_EQ(ReadWithoutQtNotes(dir.Path / "stderr.txt"), "warning: " + (dir.Path / input).string() +
                                                    " ends before its statement closes; the transactions read so far "
                                                    "are shown\n");
    EXPECT_EQ(ReadAll(dir.Path / "stdout.txt"), std::to_string(rows) + " transactions\n");
    const std::string csv = ReadAll(out);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1) << csv;
  }
  const std::filesystem::path none = dir.Path / "none.CSV";
  EXPECT_NE(Shell(tool + Quoted(none) + " " + Quoted(dir.Path / "empty.ofx") + " > /dev/null 2> " +
                  Quoted(dir.Path / "stderr.txt")),
            0);
  EXPECT_EQ(ReadWithoutQtNotes(dir.Path / "stderr.txt"), "There is nothing to convert: no transactions are loaded.\n");
  EXPECT_FALSE(std::filesystem::exists(none));
}
