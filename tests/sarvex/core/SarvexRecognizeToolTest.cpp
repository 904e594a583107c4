// The cell-text recognition as the sarvex-recognize tool prints it, and the same texts typed into
// LibreOffice (a one-column CSV imported with type detection, read back with openpyxl).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "MissingRequirement.h"

using morvaine::test::ReadAll;
using morvaine::test::TTempDir;

namespace {

// Gives back the raw value of std::system. It is 0 exactly when the command ran and exited with 0;
// other results are encoded in a platform-dependent way, so callers only compare with 0.
int SarvexRecognizeToolShell(const std::string& command) { return std::system(command.c_str()); }
// Single quotes stop the shell from splitting or expanding the path. This holds as long as the
// path has no single quote in it.
std::string SarvexRecognizeToolQuoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Feeds the lines to the tool on standard input and returns what it printed. The options go into
// the command unquoted, so "--locale de-DE" reaches the tool as two arguments. The shell truncates
// out.jsonl on each run, so several calls can share one directory. A failing exit is recorded
// without ending the test, and the output is still returned for the caller's comparison.
std::string Recognize(const TTempDir& dir, const std::string& lines, const std::string& options = "") {
  const auto in = dir.Write("in.txt", lines);
  const auto out = dir.Path / "out.jsonl";
  EXPECT_EQ(SarvexRecognizeToolShell(morvaine::test::ToolsDir() + "/sarvex-recognize " + options + " < " + SarvexRecognizeToolQuoted(in) + " > " +
                  SarvexRecognizeToolQuoted(out)),
            0);
  return ReadAll(out);
}

// Pins the exact output text, one JSON object per input line, blank lines included. Dates are day
// serials counted from 1899-12-30, so 3/1/2024 is 45352, and 25:30 is 25.5 / 24 = 1.0625. The
// carriage return after 12,34 does not show up in the text. A comma makes a number only where the
// groups fit: 1,234.5 is one, 12,34 stays text.
TEST(SarvexRecognizeTool, PrintsKindValueAndFormat) {
  TTempDir dir;
  EXPECT_EQ(Recognize(dir, "12%\n1,234.5\n$1,234.50\n1e3\ntrue\n3/1/2024\n25:30\n\n12,34\r\nSay \"hi\"\n"),
            "{\"text\": \"12%\", \"kind\": \"number\", \"value\": 0.12, \"format\": \"0%\"}\n"
            "{\"text\": \"1,234.5\", \"kind\": \"number\", \"value\": 1234.5, \"format\": \"\"}\n"
            "{\"text\": \"$1,234.50\", \"kind\": \"number\", \"value\": 1234.5, \"format\": "
            "\"$###,###.00;[Red]-$###,###.00\"}\n"
            "{\"text\": \"1e3\", \"kind\": \"number\", \"value\": 1000, \"format\": \"0.00E+00\"}\n"
            "{\"text\": \"true\", \"kind\": \"boolean\", \"value\": true, \"format\": \"\"}\n"
            "{\"text\": \"3/1/2024\", \"kind\": \"date\", \"value\": 45352, \"format\": \"m/d/yyyy\"}\n"
            "{\"text\": \"25:30\", \"kind\": \"date\", \"value\": 1.0625, \"format\": \"h:mm\"}\n"
            "{\"text\": \"\", \"kind\": \"empty\", \"value\": null, \"format\": \"\"}\n"
            "{\"text\": \"12,34\", \"kind\": \"text\", \"value\": null, \"format\": \"\"}\n"
            "{\"text\": \"Say \\\"hi\\\"\", \"kind\": \"text\", \"value\": null, \"format\": \"\"}\n");
  // In the German locale point and comma swap roles. 8:15 adds 8.25 / 24 = 0.34375 to the serial
  // 45352. The backslashes are doubled twice, once for JSON and once for C++, so the format itself
  // reads dd\.mm\.yyyy.
  EXPECT_EQ(Recognize(dir, "1.234,5\n01.03.2024 8:15\n12 \xE2\x82\xAC\n", "--locale de-DE"),
            "{\"text\": \"1.234,5\", \"kind\": \"number\", \"value\": 1234.5, \"format\": \"\"}\n"
            "{\"text\": \"01.03.2024 8:15\", \"kind\": \"date\", \"value\": 45352.34375, \"format\": "
            "\"dd\\\\.mm\\\\.yyyy hh:mm\"}\n"
            "{\"text\": \"12 \xE2\x82\xAC\", \"kind\": \"number\", \"value\": 12, \"format\": "
            "\"###,###\\\\ \xE2\x82\xAC;[Red]-###,###\\\\ \xE2\x82\xAC\"}\n");
  // A given pattern takes the place of the default one: 3/1/2024, a date in the first check, is
  // now plain text.
  EXPECT_EQ(Recognize(dir, "2024-03-01\n3/1/2024\n", "--date-pattern yyyy-MM-dd"),
            "{\"text\": \"2024-03-01\", \"kind\": \"date\", \"value\": 45352, \"format\": \"m/d/yyyy h:mm\"}\n"
            "{\"text\": \"3/1/2024\", \"kind\": \"text\", \"value\": null, \"format\": \"\"}\n");
  // An unknown option must end with a non-zero exit. Reading from /dev/null keeps the tool from
  // waiting for input should it accept the option.
  EXPECT_NE(SarvexRecognizeToolShell(morvaine::test::ToolsDir() + "/sarvex-recognize --bogus < /dev/null 2> /dev/null"), 0);
}

// Compares our kinds and values with LibreOffice's for every text. The listed texts differ on
// purpose; the script fails when one of them stops differing, so the list stays true.
constexpr const char* CompareScript = R"PY(
import csv, datetime, json, sys
import openpyxl
texts = [r[0] for r in csv.reader(open(sys.argv[1], encoding='utf-8', newline=''))]
ours = [json.loads(l) for l in open(sys.argv[2], encoding='utf-8')]
ws = openpyxl.load_workbook(sys.argv[3]).active
deliberate = json.load(open(sys.argv[4], encoding='utf-8'))
base = datetime.datetime(1899, 12, 30)
def lo(v):
    if v is None: return ('empty', None)
    if isinstance(v, bool): return ('boolean', v)
    if isinstance(v, (int, float)): return ('number', float(v))
    if isinstance(v, datetime.datetime): return ('date', (v - base).total_seconds() / 86400)
    if isinstance(v, datetime.time): return ('date', (v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400)
    if isinstance(v, datetime.timedelta): return ('date', v.total_seconds() / 86400)
    return ('text', None)
def same(a, b):
    if a[0] != b[0]: return False
    if isinstance(a[1], float) and isinstance(b[1], float): return abs(a[1] - b[1]) <= 1e-9 * max(1.0, abs(b[1]))
    return a[1] == b[1]
assert len(texts) == len(ours), (len(texts), len(ours))
problems = []
for i, text in enumerate(texts):
    o = ours[i]
    assert o['text'] == text, (o, text)
    mine = (o['kind'], float(o['value']) if isinstance(o['value'], (int, float)) and not isinstance(o['value'], bool) else o['value'])
    theirs = lo(ws.cell(row=i + 1, column=1).value)
    if same(mine, theirs) == (text in deliberate):
        problems.append((text, mine, theirs))
assert not problems, problems
print(len(texts))
)PY";

// Sends the same texts down two paths, through the tool into ours.jsonl and through LibreOffice
// into texts.xlsx, and lets the Python script compare them row by row.
TEST(SarvexRecognizeTool, AgreesWithLibreOfficeOnTypedTexts) {
  // The import is tried with the same /usr/bin/python3 that runs the script below, so another
  // Python on the PATH does not count.
  if (SarvexRecognizeToolShell("test -x /usr/bin/python3 && /usr/bin/python3 -c 'import openpyxl' 2> /dev/null") != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  if (SarvexRecognizeToolShell("command -v libreoffice > /dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  TTempDir dir;
  // One text per line, as a one-column CSV (texts with a comma are quoted).
  const char* texts[] = {"42", "-17", "3.25", "1,234", "1,234,567.5", "12,34", ",123", "1e3", "2.5E-2", "E3",
                         "12%", "%12", "12.5%", "$12", "$1,234.50", "-$12", "12$", "($12)", "(12)", "TRUE",
                         "false", "True", "3/1/2024", "12/31/1999", "3/1/2024 13:30", "10:30", "10:30 PM",
                         "10:30:15", "25:30", "100:00:00", "1:30.5", "012:30", "Mar-24", "1-Mar", "2024-03-01",
                         "1.2.3", "12abc", "abc", "0x1F", "1 234", "- 5", "+5", "00123", ".5", "5.", "INF",
                         "1/1/0100"};
  // Both strings hold the same texts in the same order. The script pairs them by row index, so a
  // text added to one only would shift all later pairs.
  std::string csv, plain;
  for (const char* t : texts) {
    const std::string s = t;
    // Without the quotes 1,234 would be split over two columns and only its first part would be
    // compared. No listed text contains a quote, so none has to be doubled.
    csv += s.find(',') != std::string::npos ? "\"" + s + "\"\n" : s + "\n";
    plain += s + "\n";
  }
  const auto in = dir.Write("texts.csv", csv);
  // Recognize works in its own in.txt and out.jsonl, so texts.csv is left untouched for the
  // conversion below.
  dir.Write("ours.jsonl", Recognize(dir, plain));
  // Where the recognition deliberately differs from LibreOffice, and why.
  dir.Write("deliberate.json", R"J({
    "%12": "a leading percent sign is a percent number",
    "($12)": "parentheses do not make a negative number",
    "(12)": "parentheses do not make a negative number",
    "012:30": "an elapsed time refuses hours of three digits with a leading zero",
    "1-Mar": "the date parser reads day and month name without a year",
    "- 5": "no blank between the sign and the digits",
    "1/1/0100": "a date must have a serial in the 1904 system too"
  })J");
  // The script turns the datetime, time and timedelta values of openpyxl into day serials, so
  // 10:30 becomes 0.4375, and compares numbers with a relative tolerance of 1e-9. It tests for
  // bool before int because a Python bool is also an int. For texts only the kind counts, as both
  // values are None.
  dir.Write("compare.py", CompareScript);
  // A separate user profile in the temporary directory keeps the user's own settings and a running
  // LibreOffice out of the conversion. The result takes its name from the input, which is why the
  // next step opens lo/texts.xlsx.
  const std::string convert = "cd " + SarvexRecognizeToolQuoted(dir.Path) + " && libreoffice --headless -env:UserInstallation=file://" +
                              (dir.Path / "profile").string() +
                              " --infilter='CSV:44,34,76,1,,1033,false,true,false,false,true' --convert-to xlsx"
                              " --outdir " + SarvexRecognizeToolQuoted(dir.Path / "lo") + " " + SarvexRecognizeToolQuoted(in) + " > " +
                              SarvexRecognizeToolQuoted(dir.Path / "lo.txt") + " 2>&1";
  // Stops the test on failure, since the comparison needs the converted workbook; the captured
  // output goes into the message.
  ASSERT_EQ(SarvexRecognizeToolShell(convert), 0) << ReadAll(dir.Path / "lo.txt");
  // The four paths must keep this order, as the script reads them by position: texts, our results,
  // workbook, deliberate differences. Standard error joins the same file, so a failed assertion in
  // the script shows up in the message.
  ASSERT_EQ(SarvexRecognizeToolShell("/usr/bin/python3 " + SarvexRecognizeToolQuoted(dir.Path / "compare.py") + " " + SarvexRecognizeToolQuoted(in) + " " +
                  SarvexRecognizeToolQuoted(dir.Path / "ours.jsonl") + " " + SarvexRecognizeToolQuoted(dir.Path / "lo" / "texts.xlsx") + " " +
                  SarvexRecognizeToolQuoted(dir.Path / "deliberate.json") + " > " + SarvexRecognizeToolQuoted(dir.Path / "py.txt") + " 2>&1"),
            0)
      << ReadAll(dir.Path / "py.txt");
  // The script's last act is to print the number of texts compared, so this must change with the
  // list above. Anything else it prints, a warning for example, also fails the check.
  EXPECT_EQ(ReadAll(dir.Path / "py.txt"), "47\n");
}

} // namespace
