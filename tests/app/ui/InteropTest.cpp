// The CSV that Convert writes, read back by independent software: Python's csv module and
// LibreOffice. Both must find the same rows as the window holds.
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "app/StatementFixture.h"
#include "WindowFixture.h"

#include <cstdlib>

using namespace morvaine::test;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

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
